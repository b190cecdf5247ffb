// The level's render queue: a min-heap of (key, object) nodes through which the visible objects are drawn
// from the farthest to the nearest. Every node is allocated once with the queue.
#pragma once

#include <cstdint>

class SceneObject;

struct RenderQueueNode {
    float Key;
    SceneObject* Value;
};

class RenderQueue {
public:
    RenderQueueNode** Nodes;    // Capacity pointers to nodes, each node allocated by the constructor
    std::uint32_t Capacity;
    std::uint32_t Count;        // nodes in use

    // Allocates the pointer array and the nodes; Count = 0.
    explicit RenderQueue(std::uint32_t capacity);
    // Frees the nodes.
    ~RenderQueue();
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    // Adds a node; a full queue drops the push silently. An entry stays below a parent of equal key.
    void Push(float key, SceneObject* value);
    // The value of a node with the smallest key, removed from the queue; null when the queue is empty.
    SceneObject* Pop();
    // Exchanges the node pointers at i and j.
    void Swap(std::uint32_t i, std::uint32_t j);
    // Moves the node at i down until no child has a smaller key (node 0's one child is node 1, node k's are
    // 2k and 2k + 1).
    void SiftDown(std::uint32_t i);
};
