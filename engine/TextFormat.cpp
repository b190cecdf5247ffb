// FloatToText: a bounded number buffer filled with snprintf.
// The fraction is scaled in float arithmetic and truncated, so 2.96 with one decimal gives "2.9".
#include "engine/TextFormat.h"

#include <cmath>
#include <cstdio>

namespace {
const int kMaxDecimals = 9;  // 10^9 still fits an int
// A sign, the 39 integer digits of the largest float, the point, the decimals and the end.
char numberText[64] = "";
} // namespace

const char* FloatToText(int decimals, float value)
{
    int used = std::snprintf(numberText, sizeof numberText, "%s", value < 0.0f ? "-" : "");
    const float magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) {
        std::snprintf(numberText + used, sizeof numberText - used, "%s", std::isnan(magnitude) ? "nan" : "inf");
        return numberText;
    }
    const float whole = std::trunc(magnitude);
    used += std::snprintf(numberText + used, sizeof numberText - used, "%.0f", static_cast<double>(whole));
    if (decimals <= 0)
        return numberText;
    if (decimals > kMaxDecimals)
        decimals = kMaxDecimals;
    int power = 1;
    for (int i = 0; i < decimals; ++i)
        power *= 10;
    const float fraction = magnitude - whole;
    const float scaled = fraction * static_cast<float>(power);
    int digits = static_cast<int>(scaled);
    if (digits >= power)  // float rounding of a fraction just below 1
        digits = power - 1;
    std::snprintf(numberText + used, sizeof numberText - used, ".%0*d", decimals, digits);
    return numberText;
}
