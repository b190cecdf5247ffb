// Tests of bones: world frames from parents with scale and extra turns, attachment of model-space frames,
// and the attachments that are refused (a second parent, a cycle, a seventeenth child).
#include "engine/Bone.h"

#include "tests/support/VectorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const float kNear = 1e-5f;

TEST(Bone, DefaultsAndName)
{
    Bone bone;
    EXPECT_STREQ(bone.Name, "Tobber");
    ExpectVector(bone.BindForward, 0, 0, 1);
    ExpectVector(bone.LocalRight, 1, 0, 0);
    EXPECT_EQ(bone.Parent, nullptr);
    EXPECT_EQ(bone.ChildCount, 0);
    bone.SetName("a name much longer than the thirty-two bytes of the field");
    EXPECT_EQ(std::string(bone.Name).size(), 31u);
}

TEST(Bone, RootTakesBindFrameAndIgnoresLocalFrameAndExtraTurns)
{
    Bone root;
    root.BindPosition.Set(1, 2, 3);
    root.LocalPosition.Set(50, 50, 50);
    root.ExtraYaw = 90;
    root.ExtraPitch = 45;
    root.UpdateWorld(2.0f);
    ExpectVector(root.World.position, 1, 2, 3);
    ExpectVector(root.World.forward, 0, 0, 1);
    // The matrix holds the axes as columns and the position as the fourth column.
    EXPECT_FLOAT_EQ(root.World.matrix.m[3], 1);
    EXPECT_FLOAT_EQ(root.World.matrix.m[7], 2);
    EXPECT_FLOAT_EQ(root.World.matrix.m[11], 3);
    EXPECT_FLOAT_EQ(root.World.matrix.m[15], 1);
}

TEST(Bone, ChildOffsetIsScaledButParentPositionIsNot)
{
    Bone parent;
    parent.BindPosition.Set(5, 0, 0);
    Bone child;
    child.BindPosition.Set(5, 1, 0);
    ASSERT_TRUE(parent.AddChild(&child));
    ExpectVector(child.LocalPosition, 0, 1, 0);
    parent.UpdateTree(2.0f);
    ExpectVector(parent.World.position, 5, 0, 0);
    ExpectVector(child.World.position, 5, 2, 0);
}

TEST(Bone, AttachTurnsModelFrameIntoParentFrame)
{
    // Parent turned 90 degrees about up: its right is -z, its forward +x.
    Bone parent;
    parent.BindPosition.Set(1, 0, 0);
    parent.BindRight.Set(0, 0, -1);
    parent.BindForward.Set(1, 0, 0);
    Bone child;
    child.BindPosition.Set(3, 0, 0);  // 2 along the parent's forward
    child.BindRight.Set(0, 0, -1);
    child.BindForward.Set(1, 0, 0);
    ASSERT_TRUE(parent.AddChild(&child));
    ExpectVector(child.LocalPosition, 0, 0, 2);
    ExpectVector(child.LocalRight, 1, 0, 0);
    ExpectVector(child.LocalUp, 0, 1, 0);
    ExpectVector(child.LocalForward, 0, 0, 1);
    // Moving and turning the parent carries the child with it.
    parent.BindPosition.Set(0, 0, 0);
    parent.BindRight.Set(1, 0, 0);
    parent.BindForward.Set(0, 0, 1);
    parent.UpdateTree(1.0f);
    ExpectVector(child.World.position, 0, 0, 2);
    ExpectVector(child.World.forward, 0, 0, 1);
}

TEST(Bone, ExtraYawTurnsAfterParentTransformAndZeroLeavesItExact)
{
    Bone parent;
    Bone child;
    child.BindPosition.Set(0, 0, 1);
    ASSERT_TRUE(parent.AddChild(&child));
    parent.UpdateTree(1.0f);
    Orientation before;
    before.CopyFrom(&child.World);
    child.ExtraYaw = 0;
    child.ExtraPitch = 0;
    parent.UpdateTree(1.0f);
    EXPECT_EQ(child.World.forward.x, before.forward.x);
    EXPECT_EQ(child.World.forward.z, before.forward.z);

    child.ExtraYaw = 90;
    parent.UpdateTree(1.0f);
    ExpectVector(child.World.forward, -1, 0, 0);
    ExpectVector(child.World.position, 0, 0, 1);  // turns never move the bone
    child.ExtraPitch = 90;
    parent.UpdateTree(1.0f);
    EXPECT_NEAR(std::fabs(child.World.forward.y), 1.0f, kNear);
}

TEST(Bone, RefusedAttachmentsChangeNothing)
{
    Bone a, b, c;
    ASSERT_TRUE(a.AddChild(&b));
    EXPECT_FALSE(c.AddChild(&b));  // b already has a parent
    EXPECT_EQ(b.Parent, &a);
    EXPECT_EQ(c.ChildCount, 0);
    EXPECT_FALSE(b.AddChild(&a));  // a is b's parent: a cycle
    EXPECT_EQ(a.Parent, nullptr);
    EXPECT_FALSE(a.AddChild(&a));  // itself
    EXPECT_FALSE(a.AddChild(nullptr));
    b.AttachTo(nullptr);
    EXPECT_EQ(b.Parent, &a);
}

TEST(Bone, SeventeenthChildIsRefused)
{
    Bone parent;
    Bone children[17];
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(parent.AddChild(&children[i]));
    EXPECT_FALSE(parent.AddChild(&children[16]));
    EXPECT_EQ(parent.ChildCount, 16);
    EXPECT_EQ(children[16].Parent, nullptr);
}

TEST(Bone, TreeUpdatesParentsBeforeChildrenOnADeepChain)
{
    // A long chain (as a file could hold) is updated without recursion.
    const int count = 5000;
    Bone* chain = new Bone[count];
    for (int i = 0; i < count; ++i)
        chain[i].BindPosition.Set(0, static_cast<float>(i), 0);
    for (int i = 1; i < count; ++i)
        ASSERT_TRUE(chain[i - 1].AddChild(&chain[i]));
    chain[0].BindPosition.Set(10, 0, 0);
    chain[0].UpdateTree(1.0f);
    ExpectVector(chain[count - 1].World.position, 10, static_cast<float>(count - 1), 0);
    delete[] chain;
}

} // namespace
