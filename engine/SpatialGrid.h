// The level's spatial grid: the live scene objects sorted into 32-unit cells over the ground (x and z), with
// an overflow list for what lies outside, rebuilt every frame so that a shot tests only the objects near it.
#pragma once

#include <cstdint>

class SceneObject;
struct Vector;

// One cell's list of objects.
struct GridCell {
    static constexpr int Capacity = 1024;  // entries; at most Capacity - 1 are ever filled

    std::int32_t Count;           // ids in use, 0..1023
    SceneObject* Ids[Capacity];   // entries 0..Count-1

    // An empty list.
    GridCell();
    // Count = 0.
    void Clear();
    // Appends while Count is below 1023; otherwise the id is dropped silently.
    void Add(SceneObject* id);
};

class SpatialGrid {
public:
    static constexpr float CellSize = 32.0f;  // world units per cell in x and in z

    GridCell Overflow;    // objects whose position lies outside every cell (or is not a number)
    std::int32_t Side;    // cells per side; 0 until allocated
    GridCell* Cells;      // Side x Side cells, owned; cell (cx, cz) is element cx + cz x Side

    // An empty overflow list, no cells.
    SpatialGrid();
    // Frees the cells.
    ~SpatialGrid();
    SpatialGrid(const SpatialGrid&) = delete;
    SpatialGrid& operator=(const SpatialGrid&) = delete;

    // Makes n x n empty cells (replacing any earlier ones). False, with no cells and Side 0, when n is not
    // positive or the cells cannot be allocated; every position then belongs to the overflow list.
    bool Allocate(int n);
    // Empties every cell and the overflow list.
    void Clear();
    // Adds the id to the cell of the position, or to the overflow list.
    void Insert(SceneObject* id, const Vector& position);
    // The cell of the position, or the overflow list; never null.
    GridCell* CellAt(const Vector& position);
    // The element index of the position's cell, or -1 for the overflow list. Each coordinate / 32 is
    // truncated toward zero, so the first column and row reach from just above -32 to just below 32;
    // a coordinate that is not a finite number belongs to no cell.
    int CellIndex(const Vector& position) const;
};
