// Tests of the level's spatial grid and render queue: cells by truncation toward zero, the overflow list for
// far and non-finite positions, the per-frame rebuild, full cells, and the heap's pop order.
#include "engine/RenderQueue.h"
#include "engine/SpatialGrid.h"
#include "engine/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Distinct fake ids: the grid and the queue only store and compare the pointers.
SceneObject* Id(int n) { return reinterpret_cast<SceneObject*>(static_cast<std::uintptr_t>(0x1000 + 16 * n)); }

class GridTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Grid->Allocate(16)); }
    std::unique_ptr<SpatialGrid> Grid = std::make_unique<SpatialGrid>();
};

struct CellCase {
    float x, z;
    int index;  // -1: overflow list
};

TEST_F(GridTest, CellsTruncateTowardZeroAndFarOrOddPositionsOverflow)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CellCase cases[] = {
        {40.0f, 100.0f, 1 + 3 * 16},
        {0.0f, 0.0f, 0},
        {-10.0f, 5.0f, 0},        // between -32 and 0 truncates to column 0
        {-31.99f, -31.99f, 0},
        {-32.0f, 5.0f, -1},
        {-32.5f, 5.0f, -1},
        {5.0f, -32.5f, -1},
        {511.9f, 0.0f, 15},
        {0.0f, 511.9f, 15 * 16},
        {512.0f, 0.0f, -1},
        {0.0f, 512.0f, -1},
        {1e30f, 0.0f, -1},
        {-1e30f, 0.0f, -1},
        {inf, 0.0f, -1},
        {0.0f, -inf, -1},
        {nan, 0.0f, -1},
        {0.0f, nan, -1},
    };
    for (const CellCase& c : cases) {
        const Vector position(c.x, 123.0f, c.z);
        EXPECT_EQ(Grid->CellIndex(position), c.index) << "x " << c.x << " z " << c.z;
        GridCell* cell = Grid->CellAt(position);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell, c.index < 0 ? &Grid->Overflow : &Grid->Cells[c.index]) << "x " << c.x << " z " << c.z;
    }
}

TEST_F(GridTest, RebuildForgetsLastFramesCells)
{
    Grid->Insert(Id(1), Vector(-100.0f, 0.0f, 0.0f));
    Grid->Insert(Id(2), Vector(40.0f, 0.0f, 100.0f));
    Grid->Insert(Id(3), Vector(45.0f, 7.0f, 127.0f));
    EXPECT_EQ(Grid->Overflow.Count, 1);
    ASSERT_EQ(Grid->Cells[49].Count, 2);
    EXPECT_EQ(Grid->Cells[49].Ids[0], Id(2));
    EXPECT_EQ(Grid->Cells[49].Ids[1], Id(3));

    Grid->Clear();
    Grid->Insert(Id(1), Vector(10.0f, 0.0f, 10.0f));
    EXPECT_EQ(Grid->Overflow.Count, 0);
    EXPECT_EQ(Grid->Cells[49].Count, 0);
    ASSERT_EQ(Grid->Cells[0].Count, 1);
    EXPECT_EQ(Grid->Cells[0].Ids[0], Id(1));
}

TEST_F(GridTest, FullCellDropsFurtherIds)
{
    for (int i = 0; i < 1100; ++i)
        Grid->Insert(Id(i), Vector(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Grid->Cells[0].Count, 1023);
    EXPECT_EQ(Grid->Cells[0].Ids[1022], Id(1022));
    for (int i = 0; i < 1100; ++i)
        Grid->Insert(Id(i), Vector(-1000.0f, 0.0f, 1.0f));
    EXPECT_EQ(Grid->Overflow.Count, 1023);
}

TEST(SpatialGrid, WithoutCellsEverythingOverflows)
{
    auto grid = std::make_unique<SpatialGrid>();
    EXPECT_EQ(grid->CellAt(Vector(1.0f, 0.0f, 1.0f)), &grid->Overflow);
    EXPECT_FALSE(grid->Allocate(0));
    EXPECT_EQ(grid->Side, 0);
    grid->Clear();
    grid->Insert(Id(1), Vector(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(grid->Overflow.Count, 1);
}

// Pops until empty; the keys of the popped ids (Id(n) was pushed with key keys[n]).
std::vector<int> PopAll(RenderQueue& queue, int pushed)
{
    std::vector<int> order;
    while (SceneObject* value = queue.Pop()) {
        for (int n = 0; n < pushed; ++n)
            if (value == Id(n))
                order.push_back(n);
    }
    return order;
}

TEST(RenderQueue, PopsSmallestKeyFirstThenNull)
{
    RenderQueue queue(1024);
    const float keys[] = {5.0f, 3.0f, 8.0f, 1.0f};
    for (int n = 0; n < 4; ++n)
        queue.Push(keys[n], Id(n));
    EXPECT_EQ(queue.Pop(), Id(3));
    EXPECT_EQ(queue.Pop(), Id(1));
    EXPECT_EQ(queue.Pop(), Id(0));
    EXPECT_EQ(queue.Pop(), Id(2));
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Count, 0u);
}

TEST(RenderQueue, ManyKeysComeOutSortedAndEqualKeysBothCome)
{
    RenderQueue queue(1024);
    std::vector<float> keys;
    unsigned state = 12345;
    for (int n = 0; n < 300; ++n) {
        state = state * 1103515245u + 12345u;
        keys.push_back(static_cast<float>((state >> 16) % 50));  // many equal keys
        queue.Push(keys.back(), Id(n));
    }
    std::vector<int> order = PopAll(queue, 300);
    ASSERT_EQ(order.size(), 300u);
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LE(keys[static_cast<std::size_t>(order[i - 1])], keys[static_cast<std::size_t>(order[i])]);
    std::sort(order.begin(), order.end());
    for (int n = 0; n < 300; ++n)
        EXPECT_EQ(order[static_cast<std::size_t>(n)], n);

    // Two equal keys: both come out, one after the other, before the larger key.
    queue.Push(2.0f, Id(0));
    queue.Push(7.0f, Id(1));
    queue.Push(2.0f, Id(2));
    SceneObject* first = queue.Pop();
    SceneObject* second = queue.Pop();
    EXPECT_TRUE((first == Id(0) && second == Id(2)) || (first == Id(2) && second == Id(0)));
    EXPECT_EQ(queue.Pop(), Id(1));
}

TEST(RenderQueue, EqualKeysFollowTheHeapShapeNotThePushOrder)
{
    // Pushing a, b, c with keys 1, 1, 0: c climbs to the root, a moves to node 1 and b to node 2. Popping c
    // moves b (the last node) to the root; b against a with equal keys does not exchange, so b comes before
    // a although a was pushed first.
    RenderQueue queue(8);
    queue.Push(1.0f, Id(0));
    queue.Push(1.0f, Id(1));
    queue.Push(0.0f, Id(2));
    EXPECT_EQ(queue.Pop(), Id(2));
    EXPECT_EQ(queue.Pop(), Id(1));
    EXPECT_EQ(queue.Pop(), Id(0));
}

TEST(RenderQueue, FullQueueDropsPushesAndNodesAreKept)
{
    RenderQueue queue(3);
    RenderQueueNode* nodes[3] = {queue.Nodes[0], queue.Nodes[1], queue.Nodes[2]};
    for (int n = 0; n < 5; ++n)
        queue.Push(static_cast<float>(10 - n), Id(n));
    EXPECT_EQ(queue.Count, 3u);
    EXPECT_EQ(queue.Pop(), Id(2));
    EXPECT_EQ(queue.Pop(), Id(1));
    EXPECT_EQ(queue.Pop(), Id(0));
    EXPECT_EQ(queue.Pop(), nullptr);
    // The same three nodes, only in another order.
    for (RenderQueueNode* node : nodes)
        EXPECT_TRUE(node == queue.Nodes[0] || node == queue.Nodes[1] || node == queue.Nodes[2]);
}

} // namespace
