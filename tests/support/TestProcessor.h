#pragma once

#include "plugin/IAudioStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brisquel::test
{

/** A bare processor to host parameters and state in tests: stereo in and out, no audio work. */
class TestProcessor : public juce::AudioProcessor,
                      public IAudioStateProvider
{
public:
    TestProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "TestProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    double getCurrentSampleRate() const override { return getSampleRate(); }
    int getCurrentBlockSize() const override { return getBlockSize(); }
    juce::AudioProcessor::BusesLayout getBusesLayout() const override { return juce::AudioProcessor::getBusesLayout(); }
};

} // namespace brisquel::test
