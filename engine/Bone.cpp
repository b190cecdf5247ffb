// Bones: world frames from the parent's frame, attachment with the bind frame turned into a local one,
// and the depth-first tree update.
#include "engine/Bone.h"

#include "engine/Log.h"

#include <cstring>
#include <vector>

// Bind and local axes start as identity axes at the origin, so a bone given no frame sits
// unrotated at the origin of its parent.
Bone::Bone()
    : BoxMax{0, 0, 0},
      BoxMin{0, 0, 0},
      ExtraYaw(0),
      ExtraPitch(0),
      Name("Tobber"),
      InfluenceCount(0),
      Index(0),
      Parent(nullptr),
      Children{},
      ChildCount(0),
      BindForward(0, 0, 1),
      BindUp(0, 1, 0),
      BindRight(1, 0, 0),
      BindPosition(0, 0, 0),
      LocalPosition(0, 0, 0),
      LocalRight(1, 0, 0),
      LocalUp(0, 1, 0),
      LocalForward(0, 0, 1)
{
}

void Bone::UpdateWorld(float scale)
{
    // The parent's World must already be current, which UpdateTree ensures by visiting parents
    // first. Scale multiplies only the local offset, not the axes.
    if (Parent != nullptr) {
        const Matrix& m = Parent->World.matrix;
        Vector offset(LocalPosition.x * scale, LocalPosition.y * scale, LocalPosition.z * scale);
        TransformByMatrix(&World.position, m, offset);
        RotateByMatrix(&World.right, m, LocalRight);
        RotateByMatrix(&World.up, m, LocalUp);
        RotateByMatrix(&World.forward, m, LocalForward);
        // The extra angles turn the world frame after the parent transform, yaw before pitch, and
        // are applied only when nonzero.
        if (ExtraYaw != 0)
            World.Yaw(ExtraYaw);
        if (ExtraPitch != 0)
            World.Pitch(ExtraPitch);
    } else {
        // A root ignores its local frame and extra angles and takes its bind frame unchanged.
        World.position.Set(BindPosition.x, BindPosition.y, BindPosition.z);
        World.forward.Set(BindForward.x, BindForward.y, BindForward.z);
        World.up.Set(BindUp.x, BindUp.y, BindUp.z);
        World.right.Set(BindRight.x, BindRight.y, BindRight.z);
    }
    BuildMatrix();
}

void Bone::UpdateTree(float scale)
{
    // Depth first without recursion, so a deep chain from a file cannot exhaust the stack. Children are
    // pushed last to first, so they are visited in their order.
    static std::vector<Bone*> pending;
    // pending is static, so its storage is reused between calls. base marks where this call's
    // entries start, and the loop ends when those are used up. AddChild refuses cycles and second
    // parents, so the loop terminates.
    std::size_t base = pending.size();
    pending.push_back(this);
    while (pending.size() > base) {
        Bone* bone = pending.back();
        pending.pop_back();
        bone->UpdateWorld(scale);
        for (int i = bone->ChildCount - 1; i >= 0; --i)
            if (bone->Children[i] != nullptr)
                pending.push_back(bone->Children[i]);
    }
}

void Bone::BuildMatrix()
{
    // The matrix is filled row by row: the axes form columns 0 to 2, the position column 3, and
    // the bottom row is 0 0 0 1.
    float* m = World.matrix.m;
    m[0] = World.right.x;
    m[1] = World.up.x;
    m[2] = World.forward.x;
    m[3] = World.position.x;
    m[4] = World.right.y;
    m[5] = World.up.y;
    m[6] = World.forward.y;
    m[7] = World.position.y;
    m[8] = World.right.z;
    m[9] = World.up.z;
    m[10] = World.forward.z;
    m[11] = World.position.z;
    m[12] = 0;
    m[13] = 0;
    m[14] = 0;
    m[15] = 1;
}

void Bone::AttachTo(Bone* parent)
{
    // AddChild's result is dropped, so a refused attachment is silent apart from the full-children
    // log line.
    if (parent != nullptr)
        parent->AddChild(this);
}

bool Bone::AddChild(Bone* child)
{
    if (child == nullptr || child->Parent != nullptr)
        return false;
    // The walk starts at this bone itself, so attaching a bone to itself is refused too.
    for (Bone* ancestor = this; ancestor != nullptr; ancestor = ancestor->Parent)
        if (ancestor == child)
            return false;
    if (ChildCount >= MaxChildren) {
        Log("Bone '");
        Log(Name);
        Log("' has no room for another child\n");
        return false;
    }

    // Both world frames are computed before child->Parent is set, so the child still takes the
    // root path and its world frame equals its bind frame.
    UpdateWorld(1.0f);
    child->UpdateWorld(1.0f);
    child->Parent = this;

    // The child's bind position and axes are re-expressed in this bone's bind axes. With this bone
    // at the origin with identity axes and the child at (0, 2, 0), LocalPosition becomes (0, 2,
    // 0).
    Vector d(child->World.position.x - World.position.x, child->World.position.y - World.position.y,
             child->World.position.z - World.position.z);
    const Vector& r = BindRight;
    const Vector& u = BindUp;
    const Vector& f = BindForward;
    child->LocalPosition.Set(d.Dot(r), d.Dot(u), d.Dot(f));
    const Vector& fc = child->BindForward;
    const Vector& uc = child->BindUp;
    const Vector& rc = child->BindRight;
    child->LocalForward.Set(fc.Dot(r), fc.Dot(u), fc.Dot(f));
    child->LocalUp.Set(uc.Dot(r), uc.Dot(u), uc.Dot(f));
    child->LocalRight.Set(rc.Dot(r), rc.Dot(u), rc.Dot(f));

    Children[ChildCount++] = child;
    return true;
}

void Bone::SetName(const char* name)
{
    // The buffer is cleared first, so a name cut at NameSize - 1 bytes still ends in a zero.
    std::memset(Name, 0, sizeof(Name));
    if (name != nullptr)
        std::strncpy(Name, name, sizeof(Name) - 1);
}
