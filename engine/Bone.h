// Bones: the named nodes of a model's hierarchy, with a model-space bind frame, a frame relative to the
// parent (written by animation clips), a world frame recomputed on every pose, and a box for ray picks.
#pragma once

#include "engine/Orientation.h"
#include "engine/Vector.h"

class Bone {
public:
    static constexpr int MaxChildren = 16;
    static constexpr int NameSize = 32;

    Orientation World;        // world axes, position and the matrix built from them
    float BoxMax[3];          // largest influence offset along right, up, forward
    float BoxMin[3];          // magnitude of the most negative influence offset (stored positive)
    float ExtraYaw;           // degrees about the world up axis, after the parent transform
    float ExtraPitch;         // degrees about the world right axis, after the yaw
    char Name[NameSize];
    int InfluenceCount;       // vertex influences that name this bone
    int Index;                // position in its model's bone list
    Bone* Parent;
    Bone* Children[MaxChildren];
    int ChildCount;
    Vector BindForward;       // model-space frame; for a root, the placement
    Vector BindUp;
    Vector BindRight;
    Vector BindPosition;
    Vector LocalPosition;     // relative to the parent, in the parent's axes
    Vector LocalRight;
    Vector LocalUp;
    Vector LocalForward;

    Bone();

    // Recomputes the world frame from the parent (or from the bind frame for a root) and builds the matrix.
    void UpdateWorld(float scale);

    // UpdateWorld of this bone, then of every bone below it, parent before children, children in order.
    void UpdateTree(float scale);

    // The world matrix from the world axes (columns) and the position (fourth column).
    void BuildMatrix();

    // Attaches this bone below parent; nothing when parent is null or the attachment is refused.
    void AttachTo(Bone* parent);

    // Attaches child below this bone and turns its bind frame into a frame relative to this bone. Refused
    // (false, nothing changed) when child is null, already has a parent, is this bone or one of its
    // ancestors (a cycle), or when this bone already has MaxChildren children.
    bool AddChild(Bone* child);

    // Copies name into Name, cut to fit with a terminating zero.
    void SetName(const char* name);
};
