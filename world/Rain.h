// Rain: 1024 streaks kept in a box around the camera, drifting with the wind, drawn as thin triangles that
// fade out towards their tops.
#pragma once
#include "engine/Vector.h"
#include <cstdint>

class Engine;
class GameWorld;
class Renderer;

// One vertex of a streak: position and diffuse colour, 16 bytes.
struct RainVertex {
    float x;
    float y;
    float z;
    std::uint32_t Colour;
};

class Rain {
public:
    static constexpr int DropCount = 1024;
    static constexpr int VertexCount = 3 * DropCount;
    static constexpr float BoxHalfSide = 50.0f;              // drops stay within -50..50 of the camera
    static constexpr std::uint32_t TopColour = 0x00FFFFFFu;
    static constexpr std::uint32_t BottomColour = 0x60FFFFFFu;

    // Random drops in the box, the streak colours, the wind (0.04, 0, 0.04).
    explicit Rain(GameWorld* app);
    Rain(const Rain&) = delete;
    Rain& operator=(const Rain&) = delete;

    // Moves the drops with the camera and draws them.
    void Draw(Vector camera);
    // The drop motion; called by Draw only.
    void Move();

    Vector Drops[DropCount];          // positions relative to the camera
    ::Engine* App;                    // the application object (frame-time factor)
    ::Renderer* Renderer;             // the application's renderer
    Vector Wind;                      // drift per frame unit
    Vector LastCamera;                // camera position at the last draw
    RainVertex Vertices[VertexCount]; // three per drop, in drop order
};
