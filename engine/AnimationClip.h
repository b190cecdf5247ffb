// Animation clips: one named animation of a model, a track of timed keys per animated bone (matched to
// bones by exact name), sampled by linear blending and applied to an instance's bones.
#pragma once

#include "engine/Orientation.h"
#include "engine/Vector.h"

#include <cstdint>

class Bone;
class Model;
class ModelInstance;

// One key of a track: a frame relative to the bone's parent at a time in clip ticks.
struct AnimationKey {
    Vector Right;
    Vector Up;
    Vector Forward;
    Vector Position;
    std::uint32_t Time;
    AnimationKey* Next;
};

class AnimationClip {
public:
    static constexpr int MaxTracks = 1024;
    static constexpr int NameSize = 1024;

    Model* Owner;
    AnimationKey* Tracks[MaxTracks];     // first key of each track, in time order
    AnimationKey* LastKeys[MaxTracks];   // last key of each track
    char* TrackNames[MaxTracks];         // one NameSize buffer per allocated track
    int KeyCounts[MaxTracks];
    int TracksUsed;
    int TracksAllocated;
    char Name[NameSize];
    float TimeScale;                     // ticks per millisecond
    std::uint32_t LastKeyTime;           // ticks

    explicit AnimationClip(Model* owner);
    ~AnimationClip();
    AnimationClip(const AnimationClip&) = delete;
    AnimationClip& operator=(const AnimationClip&) = delete;

    // Prepares count tracks (cut to 0..MaxTracks) with empty key lists; earlier tracks are dropped.
    void AllocateTracks(int count);

    // The next allocated track not in use, now named name; -1 when every allocated track is in use.
    int AddTrack(const char* boneName);

    // The first used track whose name equals boneName exactly (case matters); -1 when none.
    int FindTrack(const char* boneName) const;

    // Adds a key to the bone's track in time order; dropped when no track has that name.
    void AddKey(const char* boneName, const Orientation& key, std::uint32_t time);

    // The frame of the track at the time in ticks, blended between the keys around it. False (out left as
    // it was) for a track index outside the used tracks or a track without keys.
    bool Sample(int track, std::uint32_t time, Orientation* out) const;

    // Last key time / time scale in milliseconds, truncated; 0 for a time scale of 0 or less.
    std::uint32_t GetDuration() const;

    // Clip ticks for a playing time in milliseconds; 0 for a time scale of 0 or less.
    std::uint32_t TicksAt(std::uint32_t milliseconds) const;

    // Writes the local frames of the instance's bones that have a track, sampled at the playing time.
    void Apply(ModelInstance* instance, std::uint32_t milliseconds) const;

    // The same for an array of bones.
    void ApplyToBones(Bone* bones, int count, std::uint32_t milliseconds) const;

    // Copies name into Name, cut to fit with a terminating zero.
    void SetName(const char* name);

private:
    void FreeTracks();
};
