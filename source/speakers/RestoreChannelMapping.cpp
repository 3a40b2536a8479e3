#include "speakers/RestoreChannelMapping.h"

#include "speakers/Vst3InputChannelMapping.h"
#include "speakers/Utils.h"

#include <numeric>

namespace brisquel
{

namespace
{
// The framework's referring constructor wants a non-null array even for no channels.
float* const noChannels[1] = { nullptr };
} // namespace

void RestoreChannelMapping::prepare (juce::AudioProcessor* processor)
{
    if (processor == nullptr)
    {
        channelMapping.clear();
        channelPointers.clear();
        return;
    }

    channelMapping = juce::getVST3InputChannelMapping (processor);

    // The client cannot place the channels of some sets (discrete ones): its mapper holds -1
    // for them, and the framework's 7.0.5 client indexes its channel list out of range with
    // that -1 rather than keeping the host's order. This check keeps such a map out of our
    // own reordering, which then leaves the block in the order it arrives.
    if (! isPermutation (channelMapping))
        channelMapping = makeIdentity (channelMapping.size());

    const auto numSlots = juce::jmax (getMainBusChannelCount (*processor, true),
                                      getMainBusChannelCount (*processor, false));
    channelPointers.resize ((size_t) numSlots, nullptr);
}

juce::AudioBuffer<float> RestoreChannelMapping::getMappingRestoredBuffer (juce::AudioBuffer<float>& block)
{
    // A block with more channels than slots (or any block before the first prepare) is
    // presented with only as many channels as there are slots: the processor is prepared for
    // no more. A block that lacks some of the main input's channels cannot be reordered
    // without leaving slots unfilled, so it keeps its own order.
    const auto numChannels = juce::jmin (block.getNumChannels(), (int) channelPointers.size());
    const auto restoresOrder = (size_t) numChannels >= channelMapping.size();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto slot = restoresOrder && (size_t) channel < channelMapping.size()
                              ? channelMapping[(size_t) channel]
                              : channel;
        channelPointers[(size_t) slot] = block.getWritePointer (channel);
    }

    float* const* slots = numChannels > 0 ? channelPointers.data() : noChannels;
    return juce::AudioBuffer<float> (slots, numChannels, block.getNumSamples());
}

bool RestoreChannelMapping::isPermutation (const std::vector<int>& mapping)
{
    std::vector<bool> seen (mapping.size(), false);

    for (auto position : mapping)
    {
        if (! juce::isPositiveAndBelow (position, (int) mapping.size()) || seen[(size_t) position])
            return false;

        seen[(size_t) position] = true;
    }

    return true;
}

std::vector<int> RestoreChannelMapping::makeIdentity (size_t size)
{
    std::vector<int> identity (size);
    std::iota (identity.begin(), identity.end(), 0);
    return identity;
}

} // namespace brisquel
