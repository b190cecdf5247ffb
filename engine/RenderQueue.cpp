// The render queue's heap: the parent of node i is node i / 2, so node 0 has the one child node 1 and every
// later node k the children 2k and 2k + 1. Push and Pop move node contents or node pointers only.
#include "engine/RenderQueue.h"

RenderQueue::RenderQueue(std::uint32_t capacity) : Nodes(nullptr), Capacity(capacity), Count(0)
{
    Nodes = new RenderQueueNode*[capacity];
    for (std::uint32_t i = 0; i < capacity; ++i)
        Nodes[i] = new RenderQueueNode{0.0f, nullptr};
}

RenderQueue::~RenderQueue()
{
    for (std::uint32_t i = 0; i < Capacity; ++i)
        delete Nodes[i];
    delete[] Nodes;
}

void RenderQueue::Push(float key, SceneObject* value)
{
    if (Count >= Capacity)
        return;
    std::uint32_t i = Count++;
    while (i > 0 && Nodes[i / 2]->Key > key) {
        *Nodes[i] = *Nodes[i / 2];
        i /= 2;
    }
    Nodes[i]->Key = key;
    Nodes[i]->Value = value;
}

SceneObject* RenderQueue::Pop()
{
    if (Count == 0)
        return nullptr;
    SceneObject* result = Nodes[0]->Value;
    --Count;
    Swap(0, Count);
    SiftDown(0);
    return result;
}

void RenderQueue::Swap(std::uint32_t i, std::uint32_t j)
{
    RenderQueueNode* node = Nodes[i];
    Nodes[i] = Nodes[j];
    Nodes[j] = node;
}

void RenderQueue::SiftDown(std::uint32_t i)
{
    for (;;) {
        std::uint32_t c = 2 * i;
        if (c >= Count)
            return;
        if (c + 1 >= Count) {
            if (Nodes[c]->Key < Nodes[i]->Key)
                Swap(c, i);
            return;
        }
        if (Nodes[c + 1]->Key < Nodes[c]->Key)
            ++c;
        if (!(Nodes[c]->Key < Nodes[i]->Key))
            return;
        Swap(c, i);
        i = c;
    }
}
