/*
 * Helpers for main buses: one builds a one-input, one-output layout from two channel counts, and
 * the other reads the channel count of a processor's first bus.
 */
#include "speakers/Utils.h"

namespace brisquel
{

juce::AudioProcessor::BusesLayout createCanonicalBusesLayout (int inputChannels, int outputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputChannels));
    return layout;
}

int getMainBusChannelCount (const juce::AudioProcessor& processor, bool isInput)
{
    const auto* bus = processor.getBus (isInput, 0);
    return bus != nullptr ? bus->getNumberOfChannels() : 0;
}

} // namespace brisquel
