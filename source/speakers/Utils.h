#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brisquel
{

/** One input bus and one output bus, each with the framework's canonical channel set for its
    count; a count of 0 gives a present but disabled bus.
*/
juce::AudioProcessor::BusesLayout createCanonicalBusesLayout (int inputChannels, int outputChannels);

/** The channel count of a processor's main input or output bus; 0 when it has none. */
int getMainBusChannelCount (const juce::AudioProcessor& processor, bool isInput);

} // namespace brisquel
