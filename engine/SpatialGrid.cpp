// The level's spatial grid: cell lookup by truncation toward zero, a per-frame rebuild that only resets the
// counts, and the overflow list for positions outside the cells.
#include "engine/SpatialGrid.h"

#include "engine/Vector.h"

#include <new>

GridCell::GridCell() : Count(0), Ids() {}

void GridCell::Clear() { Count = 0; }

void GridCell::Add(SceneObject* id)
{
    if (Count < Capacity - 1)
        Ids[Count++] = id;
}

SpatialGrid::SpatialGrid() : Overflow(), Side(0), Cells(nullptr) {}

SpatialGrid::~SpatialGrid() { delete[] Cells; }

bool SpatialGrid::Allocate(int n)
{
    delete[] Cells;
    Cells = nullptr;
    Side = 0;
    if (n <= 0)
        return false;
    const long long count = static_cast<long long>(n) * n;
    Cells = new (std::nothrow) GridCell[static_cast<std::size_t>(count)];
    if (Cells == nullptr)
        return false;
    Side = n;
    return true;
}

void SpatialGrid::Clear()
{
    Overflow.Clear();
    const int count = Side * Side;
    for (int i = 0; i < count; ++i)
        Cells[i].Clear();
}

int SpatialGrid::CellIndex(const Vector& position) const
{
    // Truncation toward zero gives a column in 0..Side-1 exactly when the quotient lies strictly between -1
    // and Side; testing the quotient first keeps NaN, infinities and huge values from being converted.
    const float side = static_cast<float>(Side);
    const float qx = position.x / CellSize;
    const float qz = position.z / CellSize;
    if (!(qx > -1.0f && qx < side && qz > -1.0f && qz < side))
        return -1;
    const int cx = static_cast<int>(qx);
    const int cz = static_cast<int>(qz);
    return cx + cz * Side;
}

void SpatialGrid::Insert(SceneObject* id, const Vector& position) { CellAt(position)->Add(id); }

GridCell* SpatialGrid::CellAt(const Vector& position)
{
    const int index = CellIndex(position);
    return index < 0 ? &Overflow : &Cells[index];
}
