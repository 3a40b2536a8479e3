#pragma once

#include "plugin/IAudioStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brisquel
{

/** The object the host talks to: one per plug-in instance.

    Threads: bus negotiation, prepareToPlay, releaseResources and state calls come from host
    threads; processBlock from the host's audio thread; change messages, timers and the
    editor run on the message thread.
*/
class AudioPluginAudioProcessor : public juce::AudioProcessor,
                                  public IAudioStateProvider
{
public:
    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool applyBusLayouts (const BusesLayout& layouts) override;

    juce::AudioProcessor::BusesLayout getBusesLayout() const override;
    double getCurrentSampleRate() const override;
    int getCurrentBlockSize() const override;

    /** The bus rule, separated from the host check so that both cases can be tested:
        a main input of one or two channels and a main output of exactly two; Ableton Live
        hosts also need a stereo input. Only channel counts are tested.
    */
    static bool isSupportedBusesLayout (const BusesLayout& layouts, bool hostIsAbletonLive);

    /** True for every host type that the framework identifies as Ableton Live. */
    static bool isAbletonLive (juce::PluginHostType::HostType hostType);

    juce::ValueTree configState;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};

} // namespace brisquel
