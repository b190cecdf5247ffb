// The per-frame script the engine runs once per frame while a level is played; the game's mission classes
// derive from it and fill in the three operations.
#pragma once

class Mission {
public:
    virtual ~Mission() = default;

    // Slot 0: the script's start, once when the mission begins.
    virtual void Start() {}
    // Slot 1: the script's per-frame step, called by the engine's frame loop after the level's update.
    virtual void Update() {}
    // Slot 2: the script's end.
    virtual void End() {}
};
