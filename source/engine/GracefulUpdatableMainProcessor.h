#pragma once

#include "engine/IGracefulUpdatableMainProcessor.h"
#include "plugin/ISpeakerActivityController.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace brisquel
{

/** The rendering engine: runs the main processor of the layout chosen in "Channel Config"
    and changes layouts without clicks.

    Every 100 ms the message thread looks the chosen layout up; a new one starts a 50 ms
    fade-out, and once the audio thread has gone silent the message thread builds and
    prepares a main processor for the layout requested last, swaps it in without a lock
    (the silent audio thread does not touch it) and fades in. Until the first main processor
    exists the engine passes its input through.

    Graphs are only built, prepared and destroyed on the message thread. A prepare there
    prepares the current main processor again in place, unless its buses have changed. A
    prepare from another thread (hosts on Linux prepare from their own threads) only records
    the new settings. Either way, when the main processor no longer fits, the engine goes
    silent and the message thread rebuilds it with them. A mutex, never taken by the audio
    thread, keeps such a prepare from racing a rebuild.

    A "Channel Config" text that names no layout is ignored: the engine keeps its layout.
*/
class GracefulUpdatableMainProcessor : public IGracefulUpdatableMainProcessor,
                                       private juce::Timer
{
public:
    GracefulUpdatableMainProcessor (juce::AudioProcessor* parent,
                                    ISpeakerActivityController* speakerActivityController,
                                    std::unique_ptr<IMainProcessorFactory> mainProcessorFactory);
    ~GracefulUpdatableMainProcessor() override;

    void onStartFadingOut() override {}
    void onStartFadingIn() override {}
    void prepareToPlayImpl (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlockImpl (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void releaseResourcesImpl() override;
    void onBecomeSilent() override;
    const IMainProcessor* getMainProcessor() const override;
    IMainProcessor* getMainProcessor() override;

    /** Message thread: requests a layout; a new one starts the fade-out. */
    void setCurrentSpeakerLayout (SpeakerLayoutID layoutId);

    /** The layout requested last; -1 before the first request. Message thread. */
    SpeakerLayoutID getRequestedSpeakerLayout() const { return currentSpeakerLayoutId; }

private:
    /** What a main processor is prepared with. */
    struct Settings
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        juce::AudioProcessor::BusesLayout buses;

        bool isValid() const { return sampleRate > 0.0 && blockSize > 0; }
        bool operator== (const Settings& other) const;
    };

    void timerCallback() override;
    Settings currentSettings() const;

    juce::AudioProcessor* parent;
    ISpeakerActivityController* speakerActivityController;
    std::unique_ptr<IMainProcessor> mainProcessor;
    std::unique_ptr<IMainProcessorFactory> mainProcessorFactory;
    std::atomic<bool> isMainProcessorReady { false };
    SpeakerLayoutID currentSpeakerLayoutId = SpeakerLayoutID::Invalid;
    juce::AudioParameterChoice* channelConfigParameter = nullptr;

    std::mutex preparationMutex;
    Settings requestedSettings;                  // guarded by preparationMutex
    std::optional<Settings> mainProcessorSettings;  // guarded by preparationMutex

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GracefulUpdatableMainProcessor)
};

/** Creates the engine; it starts its timer at once. */
std::unique_ptr<IGracefulUpdatableMainProcessor> createGracefulUpdatableMainProcessor (
    juce::AudioProcessor* parent,
    ISpeakerActivityController* speakerActivityController,
    std::unique_ptr<IMainProcessorFactory> mainProcessorFactory);

} // namespace brisquel
