// The bundle's VST3 client unit: the framework's own, with the sub-category string exactly
// as the plug-in declares it (the framework's build scripts would move "Fx" to the front).
#undef JucePlugin_Vst3Category
#define JucePlugin_Vst3Category "Spatial|Fx|Up-Downmix"

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>

namespace juce
{
// The framework's version copies each input bus's channel mapping, and with it a vector of
// channel indices, on every audio block: an allocation on the audio thread. This one reads
// the mapping in place and otherwise does the same. It can only follow the framework's file
// (whose headers have no include guards); the compilers instantiate the mapper's functions
// at the end of the unit, so it takes their place, and one that had instantiated them
// already would refuse it rather than ignore it.
template <>
void ClientBufferMapperData<float>::setUpInputChannels (Steinberg::Vst::ProcessData& data,
                                                         size_t vstInputs,
                                                         ScratchBuffer<float>& scratchBuffer,
                                                         const std::vector<DynamicChannelMapping>& map,
                                                         std::vector<float*>& channels)
{
    for (size_t busIndex = 0; busIndex < map.size(); ++busIndex)
    {
        const auto& mapping = map[busIndex];
        if (! mapping.isClientActive())
            continue;

        const auto firstChannel = channels.size();
        for (size_t i = 0; i < mapping.size(); ++i)
            channels.push_back (scratchBuffer.getNextChannelBuffer());

        const auto hostProvidesBus = mapping.isHostActive() && busIndex < vstInputs;
        for (size_t i = 0; i < mapping.size(); ++i)
        {
            auto* destination = channels[firstChannel + (size_t) mapping.getJuceChannelForVst3Channel ((int) i)];
            if (hostProvidesBus)
                FloatVectorOperations::copy (destination, data.inputs[busIndex].channelBuffers32[i], (size_t) data.numSamples);
            else
                FloatVectorOperations::clear (destination, (size_t) data.numSamples);
        }
    }
}
} // namespace juce
