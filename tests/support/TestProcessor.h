#pragma once

#include "engine/ProcessorBase.h"
#include "plugin/IAudioStateProvider.h"

#include <stdexcept>

namespace brisquel::test
{

/** A bare processor to host parameters and state in tests and benchmarks: stereo in and
    out, enabled, no audio work. */
class TestProcessor : public ProcessorBase,
                      public IAudioStateProvider
{
public:
    TestProcessor() { enableAllBuses(); }

    const juce::String getName() const override { return "TestProcessor"; }

    double getCurrentSampleRate() const override { return getSampleRate(); }
    int getCurrentBlockSize() const override { return getBlockSize(); }
    juce::AudioProcessor::BusesLayout getBusesLayout() const override { return juce::AudioProcessor::getBusesLayout(); }
};

/** A bare processor whose only content is its main buses. */
class BusOnlyProcessor : public ProcessorBase
{
public:
    BusOnlyProcessor (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        if (! setBusesLayout (layout))
            throw std::logic_error ("the framework refused the test's bus layout");
    }
};

} // namespace brisquel::test
