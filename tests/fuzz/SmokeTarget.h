#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace brisquel::fuzz
{

/** What a fuzz smoke program (FuzzSmokeMain.cpp) runs besides the target's
    LLVMFuzzerTestOneInput: each smoke program links one target and the one definition of
    smokeTarget that goes with it. */
struct SmokeTarget
{
    const char* programName;                        // as the program names itself in messages
    const char* subject;                            // what the target reads, for the summary line
    std::vector<juce::MemoryBlock> (*makeSeeds)();  // the inputs mutations start from
};

extern const SmokeTarget smokeTarget;

} // namespace brisquel::fuzz
