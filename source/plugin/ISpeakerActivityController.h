#pragma once

#include "plugin/ISpeakerActivityProvider.h"

#include <utility>

namespace brisquel
{

/** Write side of the speaker mute/solo store, and the audio thread's access to it.

    Threads: the solo operations on the message thread; they store the flags atomically and
    then call the listeners synchronously. getMutableSpeakerActivities and updateGainLevel on
    the audio thread: no lock, no allocation, no exception.
    Not owned through this interface, so it has no public destructor.
*/
class ISpeakerActivityController : public ISpeakerActivityProvider
{
public:
    /** Only this speaker stays active. */
    virtual void setSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    /** Makes this speaker active as well; the others keep their state. */
    virtual void addSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    /** Solos this speaker, or, when it already is the only active one, makes all active. */
    virtual void toggleSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    /** The layout's records; empty for a layout the store does not hold. */
    virtual MutableSpeakerActivities getMutableSpeakerActivities (SpeakerLayoutID layoutId) = 0;

    /** Advances one record's gain by one block towards its active flag (a full swing between
        0 and 1 takes 0.1 s at the given sample rate) and returns the gains at the block's
        start and end, for a linear ramp over the block.
    */
    virtual std::pair<float, float> updateGainLevel (SpeakerActivity& activity, double sampleRate, int numSamples) = 0;

protected:
    ~ISpeakerActivityController() = default;
};

} // namespace brisquel
