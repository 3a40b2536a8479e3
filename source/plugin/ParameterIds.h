#pragma once

#include <juce_core/juce_core.h>

/** IDs of the plug-in's host parameters; every part of the code names a parameter through these.
    The parameter list itself holds them in the order "KELO On", "Master Gain", "Channel Config"
    (see ApvtsManager), which the engine relies on.
*/
namespace brisquel::ParameterIds
{

inline const juce::String masterGain { "Master Gain" };
inline const juce::String keloOn { "KELO On" };
inline const juce::String channelConfig { "Channel Config" };

} // namespace brisquel::ParameterIds
