// Fuzz target: arbitrary bytes as the saved state a host hands to the plug-in. The restore
// runs (on this, the message thread) and the plug-in must keep working: its state saves
// again and every parameter stays in its range.
#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct FuzzEnvironment
{
    juce::ScopedJuceInitialiser_GUI framework;
    brisquel::AudioPluginAudioProcessor processor;
};

FuzzEnvironment* env = nullptr;

void destroyEnvironment()
{
    delete env;
    env = nullptr;
}

/** Made on the first input; torn down at exit, before the framework's own statics. */
FuzzEnvironment& environment()
{
    if (env == nullptr)
    {
        env = new FuzzEnvironment();
        std::atexit (destroyEnvironment);
    }
    return *env;
}

void runPendingMessages()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void checkInvariants (brisquel::AudioPluginAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (const auto value = parameter->getValue(); ! (value >= 0.0f && value <= 1.0f))
            std::abort();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()) == nullptr)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = environment().processor;
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    runPendingMessages();
    checkInvariants (processor);
    return 0;
}
