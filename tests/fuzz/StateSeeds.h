#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace brisquel::fuzz
{

/** Seed inputs for the saved-state fuzzer: real states of the plug-in with different
    settings, and blocks that once crashed the framework's XML parser.
    Message thread; creates plug-in processors.
*/
std::vector<juce::MemoryBlock> makeStateSeeds();

} // namespace brisquel::fuzz
