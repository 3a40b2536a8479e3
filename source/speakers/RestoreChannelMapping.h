#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace brisquel
{

/** Presents each block with the main input's channels in the host's own order, undoing the
    framework VST3 client's rearrangement into its channel-type order, without copying samples.

    prepare() runs where prepareToPlay runs; getMappingRestoredBuffer() on the audio thread,
    never at the same time.
*/
class RestoreChannelMapping
{
public:
    /** Reads the processor's current input order and sizes the slots for its main buses. */
    void prepare (juce::AudioProcessor* processor);

    /** A buffer referring to the block's channels, channel i being the host's channel i of the
        main input; channels beyond the main input keep their index. Allocates nothing for
        fewer than 32 channels.
    */
    juce::AudioBuffer<float> getMappingRestoredBuffer (juce::AudioBuffer<float>& block);

private:
    static bool isPermutation (const std::vector<int>& mapping);
    static std::vector<int> makeIdentity (size_t size);

    /** For each framework channel of the main input, its host position. */
    std::vector<int> channelMapping;

    /** One slot per channel a block may have; each block overwrites the slots it uses. */
    std::vector<float*> channelPointers;
};

} // namespace brisquel
