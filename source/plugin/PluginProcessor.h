#pragma once

#include "engine/IGracefulUpdatableMainProcessor.h"
#include "plugin/ApvtsManager.h"
#include "plugin/IAudioStateProvider.h"
#include "plugin/LevelMeterManager.h"
#include "plugin/SharedApplicationState.h"
#include "plugin/SpeakerActivityManager.h"
#include "speakers/RestoreChannelMapping.h"
#include "speakers/SpeakerLayoutConstrainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <mutex>

namespace brisquel
{

/** The object the host talks to: one per plug-in instance. It owns every part of the
    instance and carries each audio block from the host's buffer through the engine and back.

    Threads: bus negotiation, prepareToPlay, releaseResources and getStateInformation come
    from host threads; processBlock from the host's audio thread, where nothing allocates
    or locks; setStateInformation from any thread (the restore itself runs later on the
    message thread); change messages, timers and the editor on the message thread.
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

    /** The buses layout as last applied, safe to read on any thread while the host changes
        the buses on its own (the framework's bus objects are not). */
    juce::AudioProcessor::BusesLayout getBusesLayout() const override;
    double getCurrentSampleRate() const override;
    int getCurrentBlockSize() const override;

    ISpeakerActivityController* getSpeakerActivityController();
    IOLevelProviderInterface* getIOLevelProvider();
    ApvtsManager& getApvtsManager() { return *apvtsManager; }

    /** The bus rule, separated from the host check so that both cases can be tested:
        a main input of one or two channels and a main output of exactly two; Ableton Live
        hosts also need a stereo input. Only channel counts are tested.
    */
    static bool isSupportedBusesLayout (const BusesLayout& layouts, bool hostIsAbletonLive);

    /** True for every host type that the framework identifies as Ableton Live. */
    static bool isAbletonLive (juce::PluginHostType::HostType hostType);

private:
    /** Renders one piece of a block, no longer than prepared; audio thread. */
    void processPiece (juce::AudioBuffer<float>& hostPiece, juce::MidiBuffer& midiMessages);
    void restoreState (const juce::MemoryBlock& block);
    void writeCurrentState (juce::MemoryBlock& destData);
    void setEngineBuses (int numInputChannels, int numOutputChannels);

    std::unique_ptr<ApvtsManager> apvtsManager;
    std::unique_ptr<SpeakerLayoutConstrainer> speakerLayoutConstrainer; // outlives the meters' tick that polls it
    std::unique_ptr<LevelMeterManager> levelMeterManager;
    juce::AudioBuffer<float> workBuffer;
    std::unique_ptr<IGracefulUpdatableMainProcessor> mainProcessor;
    std::unique_ptr<SpeakerActivityManager> speakerActivityManager;
    RestoreChannelMapping restoreChannelMapping;

public:
    /** The editor's saved settings (skin mode); the views read and write it directly. */
    juce::ValueTree configState;

private:
    std::shared_ptr<SharedApplicationState> sharedState;

    mutable std::mutex busesLayoutMutex;
    juce::AudioProcessor::BusesLayout publishedBusesLayout;   // guarded by busesLayoutMutex

    // A state block given by the host and not yet restored on the message thread; saving
    // returns it meanwhile, so that a save right after a load loses nothing.
    std::mutex pendingStateMutex;
    juce::MemoryBlock pendingState;
    int pendingRestores = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};

} // namespace brisquel
