#pragma once

#include "plugin/IOLevelProviderInterface.h"
#include "plugin/IProcessorStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brisquel
{

/** The processor's metering front: an input analyzer with one channel per speaker of the
    layout chosen by "Channel Config", and an output analyzer with two channels.

    Threads:
    - pushInputBuffer, pushOutputBuffer: audio thread; no lock beyond a try-lock, no
      allocation; a block that meets a reconfiguration is dropped.
    - parameterChanged: any thread, the audio thread included. On the message thread (or a
      thread holding the message manager lock) it reconfigures at once; elsewhere it only
      sets an atomic flag, which a message-thread timer picks up, so it neither locks nor
      allocates there.
    - prepareToPlay: a host thread; takes the manager's own lock and allocates.
    - the level getters: message thread; they take the analyzers' locks and allocate.
    - construction: any thread; destruction: the message thread, or with the message
      manager locked, so that no timer callback is running.
*/
class LevelMeterManager : public juce::AudioProcessorValueTreeState::Listener,
                          public IOLevelProviderInterface
{
public:
    /** Listens to "Channel Config" through the provider, which must outlive the manager. */
    explicit LevelMeterManager (IProcessorStateProvider* stateProvider);
    ~LevelMeterManager() override;

    /** Sets both analyzers' windows for the sample rate and re-reads "Channel Config".
        The channel counts are not used: the layout decides the input's channels.
    */
    void prepareToPlay (double sampleRate, int numInputChannels, int numOutputChannels);

    void pushInputBuffer (const juce::AudioBuffer<float>& buffer) noexcept;
    void pushOutputBuffer (const juce::AudioBuffer<float>& buffer) noexcept;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

    void getInputPeakLevels (juce::Array<float>& levels) const override;
    void getOutputPeakLevels (juce::Array<float>& levels) const override;
    void getInputRMSLevels (juce::Array<float>& levels) const override;
    void getOutputRMSLevels (juce::Array<float>& levels) const override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterManager)
};

} // namespace brisquel
