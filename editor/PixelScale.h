#pragma once

#include <cmath>

// A display scale at which every window pixel covers a whole square of display pixels (1, 2, 3 ...), so
// that rectangles in window pixels fall on display pixels exactly.
inline bool isWholePixelScale (float scale) noexcept
{
    return scale >= 1.0f && std::abs (scale - std::round (scale)) < 1.0e-4f;
}
