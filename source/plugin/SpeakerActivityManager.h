#pragma once

#include "plugin/ISpeakerActivityController.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace brisquel
{

/** The speaker mute/solo store: one record per speaker of every layout the edition offers,
    each with an atomic active flag and the gain the audio thread applied last.

    The records are made in the constructor and never added, removed or moved afterwards, so
    every thread may walk them without a lock; only their two atomics change.

    Threads:
    - solo operations, load and listener registration: message thread; no lock. The solo
      operations call the listeners synchronously; load and listener registration may allocate;
    - getMutableSpeakerActivities, updateGainLevel: audio thread; no lock, no allocation,
      no exception;
    - save: the host's state thread; allocates the document.
*/
class SpeakerActivityManager final : public ISpeakerActivityController
{
public:
    /** Every speaker of every held layout starts active, with gain 0. */
    SpeakerActivityManager();
    ~SpeakerActivityManager();

    void addSpeakerActivityListener (Listener* listener) override;
    void removeSpeakerActivityListener (Listener* listener) override;
    bool isActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const override;
    ConstSpeakerActivities getSpeakerActivities (SpeakerLayoutID layoutId) const override;

    void setSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    void addSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    void toggleSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    MutableSpeakerActivities getMutableSpeakerActivities (SpeakerLayoutID layoutId) override;
    std::pair<float, float> updateGainLevel (SpeakerActivity& activity, double sampleRate, int numSamples) override;

    /** The active flags as a "SPEAKER-ACTIVITY" document, by layout name and speaker label. */
    std::unique_ptr<juce::XmlElement> save() const;

    /** Applies the flags of a "SPEAKER-ACTIVITY" document. Anything it does not recognise
        (another root, unknown layouts or speakers, a missing or unreadable flag) is skipped;
        unmentioned speakers keep their flags. Listeners are not told; the audio thread ramps
        to the new flags on its own.
    */
    void load (const juce::XmlElement* document);

private:
    using SpeakerActivityList = std::vector<SpeakerActivity>;

    void loadLayout (const juce::XmlElement& layoutElement);
    void notifyListeners (SpeakerLayoutID layoutId);

    std::map<SpeakerLayoutID, std::unique_ptr<SpeakerActivityList>> activities;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerActivityManager)
};

} // namespace brisquel
