// Test helper for shadow pictures: how the lower half of a frame (the ground below the horizon) gets darker
// from one picture of it to another.
#pragma once

#include "platform/GraphicsTypes.h"

#include <vector>

namespace PictureShade {

// The pixels of the lower half that are darker in the second picture by more than a tenth of their brightness
// (and by more than minimumDrop of the 0..765 sum of red, green and blue), and the median ratio of their
// brightness after to before.
struct Darkening {
    int Darker = 0;
    int Total = 0;
    double MedianRatio = 1.0;
    // The darker pixels' share of the lower half, in per cent.
    double Share() const { return Total > 0 ? 100.0 * double(Darker) / double(Total) : 0.0; }
};

// Two pictures of width x height ARGB words, top row first; pictures of other sizes compare as unchanged.
Darkening LowerHalf(const std::vector<DWORD>& before, const std::vector<DWORD>& after, UINT width, UINT height,
                    int minimumDrop = 0);

} // namespace PictureShade
