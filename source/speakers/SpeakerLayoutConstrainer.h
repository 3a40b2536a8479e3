#pragma once

#include "plugin/IAudioStateProvider.h"
#include "plugin/IProcessorStateController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace brisquel
{

/** Keeps "Channel Config" on a layout the main input bus can feed: whenever the chosen
    layout has more speakers than the bus has channels, the parameter is set to "Stereo".
    It checks when the processor announces a new bus layout and whenever "Channel Config"
    changes, and acts only through the parameter, so every other listener sees an ordinary
    change.

    Threads:
    - changeListenerCallback, constrain: message thread (constrain may be called on any
      thread but the audio thread); they read the buses layout and write the parameter,
      which allocates and takes the framework's locks.
    - parameterChanged: any thread, the audio thread included. On the message thread (or a
      thread holding the message manager lock) it checks at once; elsewhere it only sets an
      atomic flag, which runPendingCheck picks up, so it neither locks nor allocates.
    - runPendingCheck: message thread, called periodically by the owner. The constrainer
      has no timer of its own: the owner calls it on a tick that runs anyway, so an idle
      instance does not wake the message thread for it.
    - construction: any thread; destruction: the message thread, or with the message
      manager locked, so that no periodic call is running.
    Both the provider and the controller must outlive the constrainer.
*/
class SpeakerLayoutConstrainer : public juce::ChangeListener,
                                 public juce::AudioProcessorValueTreeState::Listener
{
public:
    SpeakerLayoutConstrainer (IAudioStateProvider* audioStateProvider, IProcessorStateController* processorStateController);
    ~SpeakerLayoutConstrainer() override;

    /** Reacts to the provider's change messages only. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Listens to "Channel Config" only, so neither argument is looked at. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    /** Resets "Channel Config" to "Stereo" when the chosen layout has more speakers than the
        main input bus has channels. "Stereo" itself is never compared, and a text that
        names no layout is left alone.
    */
    void constrain();

    /** Runs the check that a "Channel Config" change off the message thread asked for, if
        one arrived since the last call. Call it well inside the engine's 100 ms look at
        "Channel Config", so that a layout that does not fit is normally replaced before the
        engine starts building it.
    */
    void runPendingCheck();

private:
    IAudioStateProvider* const audioStateProvider;
    IProcessorStateController* const processorStateController;
    std::atomic<bool> checkPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutConstrainer)
};

} // namespace brisquel
