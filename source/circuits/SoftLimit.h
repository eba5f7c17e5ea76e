#pragma once

#include <cmath>

namespace vorn
{

/** The output swing of the analog stages: signals pass untouched up to 98.5 % of the level, then
    bend over a quadratic knee (slope falling from 1 to 0) and stop exactly at the level, 1.5 %
    above it. Value and slope are continuous, so the curve adds no edge of its own. */
inline double softLimit (double x, double level) noexcept
{
    const double c = level * 0.015;
    const double magnitude = std::abs (x);

    if (magnitude <= level - c)
        return x;

    if (magnitude >= level + c)
        return std::copysign (level, x);

    const double over = level + c - magnitude;
    return std::copysign (level - over * over / (c * 4.0), x);
}

/** The levels of the four limiting points, in digital full scale. The input and gain stages clip
    around 2 (the op-amp rails relative to the nominal level); both outputs share one level. */
namespace headroom
{
    constexpr double inputStageLevel = 1.9583798152464744;
    constexpr double gainStageLevel = 1.8185266761681933;
    constexpr double outputLevel = 0.8719454716844319;
} // namespace headroom

} // namespace vorn
