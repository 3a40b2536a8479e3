#include "speakers/Vst3InputChannelMapping.h"

// The client's channel mapper lives in the framework's VST3 headers; only declarations are
// needed here, the SDK's definitions come with the framework's own units.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

namespace juce
{

std::vector<int> getVST3InputChannelMapping (AudioProcessor* processor)
{
    if (processor == nullptr)
        return {};

    ClientBufferMapper mapper;
    mapper.updateFromProcessor (*processor);
    mapper.prepare (256);

    const auto& inputBuses = mapper.getInputMap();

    if (inputBuses.empty())
        return {};

    // The mapper knows, for each host position, the framework channel it fills; invert that.
    // A position the mapper cannot place (-1) leaves its framework channel without one.
    const auto& mainInput = inputBuses.front();
    const auto numChannels = (int) mainInput.size();
    std::vector<int> hostPositions ((size_t) numChannels, -1);

    for (int hostPosition = 0; hostPosition < numChannels; ++hostPosition)
    {
        const auto frameworkChannel = mainInput.getJuceChannelForVst3Channel (hostPosition);

        if (juce::isPositiveAndBelow (frameworkChannel, numChannels))
            hostPositions[(size_t) frameworkChannel] = hostPosition;
    }

    return hostPositions;
}

} // namespace juce
