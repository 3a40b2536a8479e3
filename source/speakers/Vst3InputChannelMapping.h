#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace juce
{

/** For each channel of the processor's main input bus in the framework's order, its position
    in the host's VST3 speaker order, as the framework's VST3 client arranges it. Channels the
    client cannot place (discrete channel sets) have no position: the result is then not a
    permutation, and callers must check it.
*/
std::vector<int> getVST3InputChannelMapping (AudioProcessor* processor);

} // namespace juce
