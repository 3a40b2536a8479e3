#pragma once

#include "plugin/IProcessorStateProvider.h"

namespace brisquel
{

/** Write access to the plug-in's parameters by ID.

    Threads: the message thread (views, restore) or any host thread; never the audio thread,
    since the parameter listeners and the host are notified synchronously on the calling thread.
    No setter opens or closes a gesture by itself: bracket a user edit with beginChangeGesture
    and endChangeGesture. An ID that names no parameter does nothing and throws nothing.
    Values that are not finite are ignored.
*/
class IProcessorStateController : public IProcessorStateProvider
{
public:
    /** Needs a juce::AudioParameterInt; throws std::bad_cast for any other parameter. */
    virtual void setParameterWithRangedValue (juce::String parameterId, int value) = 0;

    /** A value in the parameter's own range; it is first snapped into that range. */
    virtual void setParameterWithRangedValue (juce::String parameterId, float value) = 0;

    /** Needs a juce::AudioParameterChoice (std::bad_cast otherwise). An index outside the
        choices, or the index already chosen, changes nothing. */
    virtual void setParameterWithChoice (juce::String parameterId, int choiceIndex) = 0;

    /** As the index overload, with the first choice whose text is exactly this one; a text
        that names no choice changes nothing. */
    virtual void setParameterWithChoice (juce::String parameterId, juce::String const& choiceText) = 0;

    virtual void beginChangeGesture (juce::String parameterId) = 0;
    virtual void endChangeGesture (juce::String parameterId) = 0;

    /** A normalised value, limited to 0 … 1. */
    virtual void setValueNotifyingHost (juce::String parameterId, float normalisedValue) = 0;

    virtual void setBoolValueNotifyingHost (juce::String parameterId, bool value) = 0;
};

} // namespace brisquel
