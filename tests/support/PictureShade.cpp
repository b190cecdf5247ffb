// Test helper for shadow pictures: how the lower half of a frame gets darker from one picture of it to
// another.
#include "tests/support/PictureShade.h"

#include <algorithm>
#include <cstddef>

namespace PictureShade {

namespace {

int Brightness(DWORD argb)
{
    // Red, green and blue summed, alpha ignored: 0..765, so 0xFF808080 gives 384.
    return int(argb >> 16 & 0xFF) + int(argb >> 8 & 0xFF) + int(argb & 0xFF);
}

} // namespace

Darkening LowerHalf(const std::vector<DWORD>& before, const std::vector<DWORD>& after, UINT width, UINT height,
                    int minimumDrop)
{
    Darkening result;
    const std::size_t size = std::size_t(width) * height;
    // Empty or mismatched pictures give the defaults: nothing counted, median ratio 1.0.
    if (size == 0 || before.size() != size || after.size() != size)
        return result;
    std::vector<double> ratios;
    for (UINT y = height / 2; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            const int was = Brightness(before[i]);
            const int now = Brightness(after[i]);
            ++result.Total;
            // 300 to 265 counts (35 * 10 > 300), 300 to 275 does not; a pixel that was 0 never
            // counts, so the ratio never divides by zero.
            if ((was - now) * 10 > was && was - now > minimumDrop)
                ratios.push_back(double(now) / double(was));
        }
    result.Darker = int(ratios.size());
    if (!ratios.empty()) {
        // With an even count the element at size / 2 is the upper of the two middle values.
        std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
        result.MedianRatio = ratios[ratios.size() / 2];
    }
    return result;
}

} // namespace PictureShade
