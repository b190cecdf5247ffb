// Animation clips: keys kept in time order per track, sampled by linear blending between the two keys
// around the clip time, and written into the local frames of the bones whose names the tracks carry.
#include "engine/AnimationClip.h"

#include "engine/Bone.h"
#include "engine/ModelInstance.h"

#include <cmath>
#include <cstring>

// The constructor starts with no tracks allocated, so the destructor's FreeTracks has nothing to
// walk. LastKeyTime starts at tick 1 and only grows as keys are stored, and TimeScale is 3.6 ticks
// per millisecond.
AnimationClip::AnimationClip(Model* owner)
    : Owner(owner),
      Tracks{},
      LastKeys{},
      TrackNames{},
      KeyCounts{},
      TracksUsed(0),
      TracksAllocated(0),
      Name{},
      TimeScale(3.6f),
      LastKeyTime(1)
{
}

AnimationClip::~AnimationClip()
{
    FreeTracks();
}

void AnimationClip::FreeTracks()
{
    // Each allocated track's key list is deleted key by key, reading Next before each delete. The
    // name buffer is deleted and the slot cleared, so AllocateTracks can fill the clip again.
    for (int i = 0; i < TracksAllocated; ++i) {
        AnimationKey* key = Tracks[i];
        while (key != nullptr) {
            AnimationKey* next = key->Next;
            delete key;
            key = next;
        }
        delete[] TrackNames[i];
        Tracks[i] = nullptr;
        LastKeys[i] = nullptr;
        TrackNames[i] = nullptr;
        KeyCounts[i] = 0;
    }
    TracksAllocated = 0;
    TracksUsed = 0;
}

void AnimationClip::AllocateTracks(int count)
{
    // Every earlier track and key is deleted first, so a second call starts from empty track
    // lists.
    FreeTracks();
    if (count < 0)
        count = 0;
    if (count > MaxTracks)
        count = MaxTracks;
    for (int i = 0; i < count; ++i) {
        TrackNames[i] = new char[NameSize]();
        Tracks[i] = nullptr;
        LastKeys[i] = nullptr;
        KeyCounts[i] = 0;
    }
    TracksAllocated = count;
    TracksUsed = 0;
}

int AnimationClip::AddTrack(const char* boneName)
{
    if (TracksUsed >= TracksAllocated)
        return -1;
    // Two tracks may be given the same name. FindTrack always returns the first of them, so the
    // second receives no keys and is never sampled by name.
    int track = TracksUsed++;
    // The buffer is cleared before the copy so the name stays zero-terminated however long
    // boneName is.
    std::memset(TrackNames[track], 0, NameSize);
    if (boneName != nullptr)
        std::strncpy(TrackNames[track], boneName, NameSize - 1);
    return track;
}

int AnimationClip::FindTrack(const char* boneName) const
{
    if (boneName == nullptr)
        return -1;
    for (int i = 0; i < TracksUsed; ++i)
        if (std::strcmp(TrackNames[i], boneName) == 0)
            return i;
    return -1;
}

void AnimationClip::AddKey(const char* boneName, const Orientation& key, std::uint32_t time)
{
    // A key for a bone without a track is dropped before LastKeyTime is touched, so only stored
    // keys lengthen the clip.
    int track = FindTrack(boneName);
    if (track < 0)
        return;
    if (time > LastKeyTime)
        LastKeyTime = time;

    AnimationKey* added = new AnimationKey;
    added->Right.Set(key.right.x, key.right.y, key.right.z);
    added->Up.Set(key.up.x, key.up.y, key.up.z);
    added->Forward.Set(key.forward.x, key.forward.y, key.forward.z);
    added->Position.Set(key.position.x, key.position.y, key.position.z);
    added->Time = time;
    added->Next = nullptr;
    ++KeyCounts[track];

    AnimationKey* first = Tracks[track];
    if (first == nullptr) {
        Tracks[track] = added;
        LastKeys[track] = added;
        return;
    }
    // A key earlier than the head becomes the new head, and the tail pointer stays where it was.
    if (time < first->Time) {
        added->Next = first;
        Tracks[track] = added;
        return;
    }
    // Keys mostly arrive in time order: one later than the last key goes at the end, exactly where the
    // walk below would put it.
    AnimationKey* p = LastKeys[track];
    // The walk stops at the last key earlier than time, or at the first key when it has the same
    // time. A key whose time equals later keys therefore goes in before them, while one equal to
    // the first key goes right after it.
    if (!(p->Time < time)) {
        p = first;
        while (p->Next != nullptr && p->Next->Time < time)
            p = p->Next;
    }
    added->Next = p->Next;
    p->Next = added;
    // Only a key that landed at the end of the list moves the tail pointer.
    if (added->Next == nullptr)
        LastKeys[track] = added;
}

bool AnimationClip::Sample(int track, std::uint32_t time, Orientation* out) const
{
    if (track < 0 || track >= TracksUsed || Tracks[track] == nullptr || out == nullptr)
        return false;
    const AnimationKey* previous = nullptr;
    const AnimationKey* next = Tracks[track];
    // This leaves previous at the last key with Time <= time and next at the first later key, so
    // next->Time - previous->Time below is never 0.
    while (next != nullptr && !(next->Time > time)) {
        previous = next;
        next = next->Next;
    }
    const AnimationKey* only = nullptr;
    if (next == nullptr)
        only = previous;  // no key after the time: the last key
    else if (previous == nullptr)
        only = next;      // the first key is already later: the first key
    if (only != nullptr) {
        out->right.Set(only->Right.x, only->Right.y, only->Right.z);
        out->up.Set(only->Up.x, only->Up.y, only->Up.z);
        out->forward.Set(only->Forward.x, only->Forward.y, only->Forward.z);
        out->position.Set(only->Position.x, only->Position.y, only->Position.z);
        return true;
    }
    // f is the weight of the previous key. With keys at ticks 100 and 200, sampling at 150 gives f
    // = 0.5, and at 175 gives f = 0.25 (a quarter previous, three quarters next). Axes are blended
    // per component and not renormalised.
    double f = 1.0 - static_cast<double>(time - previous->Time) / static_cast<double>(next->Time - previous->Time);
    auto blend = [f](Vector& result, const Vector& a, const Vector& b) {
        result.Set(static_cast<float>(a.x * f + b.x * (1.0 - f)), static_cast<float>(a.y * f + b.y * (1.0 - f)),
                   static_cast<float>(a.z * f + b.z * (1.0 - f)));
    };
    blend(out->right, previous->Right, next->Right);
    blend(out->up, previous->Up, next->Up);
    blend(out->forward, previous->Forward, next->Forward);
    blend(out->position, previous->Position, next->Position);
    return true;
}

namespace {

// A value truncated toward zero into the unsigned 32-bit range (negative and not-a-number give 0). The
// arithmetic is single precision, so 1000 ms at 3.6 ticks per millisecond is tick 3600.
std::uint32_t TruncatedTicks(float value)
{
    // The negated comparison also catches not-a-number.
    if (!(value > 0))
        return 0;
    // 4294967040 is the largest float below 2^32, so any value from there up returns the top value
    // instead of a cast that could leave the range.
    if (value >= 4294967040.0f)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::uint32_t AnimationClip::GetDuration() const
{
    if (!(TimeScale > 0))
        return 0;
    // A last key at tick 3600 with the scale 3.6 gives a duration of 1000 ms.
    return TruncatedTicks(static_cast<float>(LastKeyTime) / TimeScale);
}

std::uint32_t AnimationClip::TicksAt(std::uint32_t milliseconds) const
{
    if (!(TimeScale > 0))
        return 0;
    return TruncatedTicks(static_cast<float>(milliseconds) * TimeScale);
}

void AnimationClip::Apply(ModelInstance* instance, std::uint32_t milliseconds) const
{
    if (instance != nullptr)
        ApplyToBones(instance->Bones, instance->BoneCount, milliseconds);
}

void AnimationClip::ApplyToBones(Bone* bones, int count, std::uint32_t milliseconds) const
{
    if (bones == nullptr)
        return;
    // The tick count is computed once, so every bone is sampled at the same tick.
    std::uint32_t ticks = TicksAt(milliseconds);
    Orientation sample;
    for (int i = 0; i < count; ++i) {
        Bone& bone = bones[i];
        // Each bone is matched by name through FindTrack, a linear scan of the used tracks, on
        // every call.
        int track = FindTrack(bone.Name);
        if (track < 0 || !Sample(track, ticks, &sample))
            continue;
        // Only the local frame is written, so world frames change only when Bone::UpdateWorld or
        // UpdateTree runs. A root bone takes its world frame from its bind frame, so values
        // written to a root have no visible effect.
        bone.LocalForward.Set(sample.forward.x, sample.forward.y, sample.forward.z);
        bone.LocalUp.Set(sample.up.x, sample.up.y, sample.up.z);
        bone.LocalRight.Set(sample.right.x, sample.right.y, sample.right.z);
        bone.LocalPosition.Set(sample.position.x, sample.position.y, sample.position.z);
    }
}

void AnimationClip::SetName(const char* name)
{
    // The buffer is cleared first, so a name cut at sizeof(Name) - 1 bytes still ends in a zero.
    std::memset(Name, 0, sizeof(Name));
    if (name != nullptr)
        std::strncpy(Name, name, sizeof(Name) - 1);
}
