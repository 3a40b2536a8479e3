#pragma once

#include "plugin/IProcessorStateProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace brisquel
{

/** Turns changes of one parameter, reported on any thread (host automation arrives on the
    audio thread), into calls of `onChange` on the message thread.

    The listener only sets an atomic flag: posting a message from the audio thread would
    allocate and lock. A message-thread timer runs the update, at most once per tick however
    many changes arrived. Owned by the view it updates, so no call can reach a deleted view.

    Construct and destroy on the message thread.
*/
class ParameterChangeRelay : private juce::AudioProcessorValueTreeState::Listener,
                             private juce::Timer
{
public:
    static constexpr int intervalMs = 15;

    ParameterChangeRelay (IProcessorStateProvider& provider, const juce::String& parameterId, std::function<void()> onChange);
    ParameterChangeRelay (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, std::function<void()> onChange);
    ~ParameterChangeRelay() override;

    /** Message thread: runs a pending update now. */
    void flush();

private:
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void timerCallback() override;

    std::function<void (juce::AudioProcessorValueTreeState::Listener*)> removeListener;
    std::function<void()> onChange;
    std::atomic<bool> changed { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeRelay)
};

} // namespace brisquel
