#pragma once

#include <juce_core/juce_core.h>

/** Application constants read by several parts of the plug-in. */
namespace AppDefines
{

/** "Master Gain" values at or below this many decibels are played as silence.
    Slightly above the parameter's -48 dB minimum, so that a fader parked at the bottom is silent
    even after a round trip through the host's normalised value.
*/
inline constexpr float masterGainDecibelMin = -47.99f;

/** The manual that the editor's help button opens. */
inline const juce::URL documentURL { "https://brisquel.example/kelo-processor-vesk/manual" };

} // namespace AppDefines
