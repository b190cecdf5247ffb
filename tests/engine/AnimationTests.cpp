// Tests of animation clips: key order, the last key time, sampling between and outside keys, the time
// scale and its guards, exact track names, and application to bones.
#include "engine/AnimationClip.h"
#include "engine/Bone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Tolerance for interpolated values; samples that land exactly on a key or outside the keys are
// compared with EXPECT_EQ instead.
const float kNear = 1e-5f;

// Builds an orientation that differs from the default only in its position, so a sample's x tells
// which keys it came from.
Orientation At(float x, float y, float z)
{
    Orientation o;
    o.position.Set(x, y, z);
    return o;
}

// Returns only the position's x. The EXPECT_TRUE marks the test failed when Sample reports no
// value; out then keeps its default x.
float SampleX(const AnimationClip& clip, int track, std::uint32_t time)
{
    Orientation out;
    EXPECT_TRUE(clip.Sample(track, time, &out));
    return out.position.x;
}

TEST(AnimationClip, SamplesBetweenBeforeAndAfterKeys)
{
    AnimationClip clip(nullptr);
    clip.AllocateTracks(1);
    ASSERT_EQ(clip.AddTrack("arm"), 0);
    clip.AddKey("arm", At(0, 0, 0), 100);
    clip.AddKey("arm", At(10, 0, 0), 200);
    // 125 is a quarter of the way from 100 to 200, so linear blending gives 0 + 0.25 * 10 = 2.5.
    EXPECT_NEAR(SampleX(clip, 0, 125), 2.5f, kNear);
    EXPECT_EQ(SampleX(clip, 0, 100), 0.0f);   // exactly a key
    EXPECT_EQ(SampleX(clip, 0, 200), 10.0f);
    // Before the first key and after the last, the sample holds that key's value rather than
    // extrapolating.
    EXPECT_EQ(SampleX(clip, 0, 0), 0.0f);     // before the first key
    EXPECT_EQ(SampleX(clip, 0, 5000), 10.0f); // after the last key
}

TEST(AnimationClip, KeysStayInTimeOrderAndRaiseTheLastKeyTime)
{
    AnimationClip clip(nullptr);
    // Preset so the test can show that keys at or below this time leave it unchanged.
    clip.LastKeyTime = 300;
    clip.AllocateTracks(1);
    clip.AddTrack("arm");
    clip.AddKey("arm", At(1, 0, 0), 100);
    clip.AddKey("arm", At(3, 0, 0), 300);
    clip.AddKey("arm", At(2, 0, 0), 200);  // into the middle
    clip.AddKey("arm", At(0, 0, 0), 50);   // earlier than the first: becomes the first
    EXPECT_EQ(clip.LastKeyTime, 300u);     // no key beyond the file's value
    std::uint32_t times[4];
    int n = 0;
    for (AnimationKey* key = clip.Tracks[0]; key != nullptr; key = key->Next)
        times[n++] = key->Time;
    ASSERT_EQ(n, 4);
    EXPECT_EQ(times[0], 50u);
    EXPECT_EQ(times[1], 100u);
    EXPECT_EQ(times[2], 200u);
    EXPECT_EQ(times[3], 300u);
    EXPECT_EQ(clip.KeyCounts[0], 4);
    // At the default scale of 3.6 ticks per millisecond, 7200 ticks give a duration of 7200 / 3.6
    // = 2000 ms.
    clip.AddKey("arm", At(4, 0, 0), 7200);
    EXPECT_EQ(clip.LastKeyTime, 7200u);
    EXPECT_EQ(clip.GetDuration(), 2000u);
    // A key whose time equals later keys goes before them.
    clip.AddKey("arm", At(9, 0, 0), 200);
    // The result is 2, the earlier key's value at 200, because the new key was placed before it.
    EXPECT_EQ(SampleX(clip, 0, 200), 2.0f);
}

TEST(AnimationClip, TracksMatchBoneNamesExactly)
{
    AnimationClip clip(nullptr);
    clip.AllocateTracks(2);
    EXPECT_EQ(clip.AddTrack("Bone01"), 0);
    EXPECT_EQ(clip.AddTrack("Bone02"), 1);
    // AddTrack returns the new track's index, or -1 once TracksUsed has reached the number
    // allocated.
    EXPECT_EQ(clip.AddTrack("Bone03"), -1);  // every allocated track is in use
    EXPECT_EQ(clip.TracksUsed, 2);
    EXPECT_EQ(clip.FindTrack("Bone01"), 0);
    // Track names are compared case-sensitively.
    EXPECT_EQ(clip.FindTrack("bone01"), -1);
    clip.AddKey("bone01", At(5, 0, 0), 0);   // no such track: dropped
    EXPECT_EQ(clip.KeyCounts[0], 0);
    clip.AddKey("Bone01", At(5, 0, 0), 0);

    Bone bones[2];
    bones[0].SetName("bone01");
    bones[1].SetName("Bone01");
    // Bones find their tracks by exact name, so only bones[1] takes the key; bones[0] keeps its
    // default x of 0.
    clip.ApplyToBones(bones, 2, 0);
    EXPECT_EQ(bones[0].LocalPosition.x, 0.0f);
    EXPECT_EQ(bones[1].LocalPosition.x, 5.0f);
}

TEST(AnimationClip, TrackWithoutKeysLeavesTheBoneAlone)
{
    AnimationClip clip(nullptr);
    clip.AllocateTracks(1);
    clip.AddTrack("arm");
    Orientation out;
    // Sample returns false for a track without keys and for indices above or below the allocated
    // range.
    EXPECT_FALSE(clip.Sample(0, 10, &out));
    EXPECT_FALSE(clip.Sample(5, 10, &out));
    EXPECT_FALSE(clip.Sample(-1, 10, &out));
    Bone bone;
    bone.SetName("arm");
    bone.LocalPosition.Set(1, 2, 3);
    // With nothing to sample, the bone keeps the local position set above.
    clip.ApplyToBones(&bone, 1, 10);
    EXPECT_EQ(bone.LocalPosition.y, 2.0f);
}

TEST(AnimationClip, TimeScaleTurnsMillisecondsIntoTicks)
{
    AnimationClip clip(nullptr);
    EXPECT_FLOAT_EQ(clip.TimeScale, 3.6f);
    // 1000 ms * 3.6 = 3600 ticks; GetDuration goes the other way, 3600 / 3.6 = 1000 ms.
    EXPECT_EQ(clip.TicksAt(1000), 3600u);
    clip.LastKeyTime = 3600;
    EXPECT_EQ(clip.GetDuration(), 1000u);
}

TEST(AnimationClip, ZeroNegativeAndBrokenTimeScalesGiveTimeZero)
{
    // Each of these scales makes both conversions return 0.
    const float scales[] = {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::infinity()};
    for (float scale : scales) {
        AnimationClip clip(nullptr);
        clip.TimeScale = scale;
        clip.LastKeyTime = 3600;
        EXPECT_EQ(clip.GetDuration(), 0u) << scale;
        EXPECT_EQ(clip.TicksAt(12345), 0u) << scale;
    }
    // A huge scale saturates instead of overflowing the tick count.
    AnimationClip clip(nullptr);
    clip.TimeScale = std::numeric_limits<float>::infinity();
    // An infinite scale clamps the result to the largest 32-bit tick count.
    EXPECT_EQ(clip.TicksAt(5), 0xFFFFFFFFu);
    clip.TimeScale = 1e-30f;
    clip.LastKeyTime = 0xFFFFFFFFu;
    // 0xFFFFFFFF / 1e-30 is far beyond 32 bits, so the duration clamps to the same maximum.
    EXPECT_EQ(clip.GetDuration(), 0xFFFFFFFFu);
}

TEST(AnimationClip, AllocateTracksIsBounded)
{
    AnimationClip clip(nullptr);
    // Requests above MaxTracks are cut to MaxTracks, and negative counts become zero.
    clip.AllocateTracks(5000);
    EXPECT_EQ(clip.TracksAllocated, AnimationClip::MaxTracks);
    clip.AllocateTracks(-3);
    EXPECT_EQ(clip.TracksAllocated, 0);
    EXPECT_EQ(clip.AddTrack("x"), -1);
    std::string longName(3000, 'n');
    clip.AllocateTracks(1);
    clip.AddTrack(longName.c_str());
    // A long name is cut to fit the fixed field, with one byte left for the terminator.
    EXPECT_EQ(std::string(clip.TrackNames[0]).size(), static_cast<std::size_t>(AnimationClip::NameSize - 1));
}

TEST(AnimationClip, ApplyWritesLocalFramesAtTheClipTime)
{
    AnimationClip clip(nullptr);
    clip.AllocateTracks(1);
    clip.AddTrack("arm");
    Orientation turned = At(0, 0, 0);
    turned.forward.Set(1, 0, 0);
    turned.right.Set(0, 0, -1);
    clip.AddKey("arm", At(0, 0, 0), 0);
    clip.AddKey("arm", turned, 360);
    Bone bone;
    bone.SetName("arm");
    // 50 ms * 3.6 = 180 ticks, half of the 360-tick span between the keys.
    clip.ApplyToBones(&bone, 1, 50);  // 50 ms = 180 ticks, halfway
    EXPECT_NEAR(bone.LocalForward.x, 0.5f, kNear);
    // Halfway from (0,0,1) to (1,0,0), each component is 0.5 and the vector's length is about
    // 0.707. A value of 0.5 therefore shows the result is not rescaled to length 1.
    EXPECT_NEAR(bone.LocalForward.z, 0.5f, kNear);  // blended, not normalised
    EXPECT_NEAR(bone.LocalRight.x, 0.5f, kNear);
    EXPECT_NEAR(bone.LocalRight.z, -0.5f, kNear);
}

} // namespace
