// Numbers as text for the screen: FloatToText truncates (never rounds) to the decimals asked for.
// The result lives in one buffer that the next call overwrites.
#pragma once

// "-" when below 0, the truncated integer part, then "." and the truncated fraction padded with leading "0"
// to the number of decimals (at most 9 are written; 0 or less gives no point). Never returns null.
const char* FloatToText(int decimals, float value);
