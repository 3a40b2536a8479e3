#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>

namespace brisquel
{

/** The smallest whole-pixel rectangle that encloses a design rectangle scaled by `scale`
    (the views' layout rule), computed in the precision of `Scale`; values beyond the int
    range saturate at its ends. */
template <typename Scale>
juce::Rectangle<int> enclosingScaledRectangle (juce::Rectangle<int> design, Scale scale)
{
    const auto toInt = [] (Scale value)
    {
        if (! (value > (Scale) std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        if (value >= (Scale) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        return (int) value;
    };

    const auto x = (Scale) design.getX() * scale;
    const auto y = (Scale) design.getY() * scale;
    const auto w = (Scale) design.getWidth() * scale;
    const auto h = (Scale) design.getHeight() * scale;
    const auto left = toInt (std::floor (x));
    const auto top = toInt (std::floor (y));
    const auto right = toInt (std::ceil (x + w));
    const auto bottom = toInt (std::ceil (y + h));
    return { left, top, right - left, bottom - top };
}

/** The nearest integer, halves to even, whatever floating-point rounding mode a host has set
    (the rule for pixel-placed items such as the speaker icons and the skin-mode button). */
inline int nearestHalvesToEven (double value)
{
    const auto lower = std::floor (value);
    const auto fraction = value - lower;
    auto rounded = lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (lower, 2.0) != 0.0))
        rounded = lower + 1.0;

    if (! (rounded > (double) std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (rounded >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int) rounded;
}

} // namespace brisquel
