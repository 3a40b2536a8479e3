#pragma once

#include "plugin/IOLevelProviderInterface.h"
#include "plugin/IProcessorStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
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
      sets an atomic flag, which the manager's 60 Hz tick picks up on the message thread, so
      it neither locks nor allocates there.
    - setAlsoOnEachTick: any thread but the audio thread; the work runs on the message
      thread.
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

    /** Runs the work on the message thread on each of the meters' 60 Hz ticks (after the
        meters' own), so that a part that must poll the message thread shares these wake-ups
        instead of running a timer of its own. What the work refers to may only be destroyed
        where no tick can run meanwhile (on the message thread, or with the message manager
        locked) or once the work is cleared.
    */
    void setAlsoOnEachTick (std::function<void()> work);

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
