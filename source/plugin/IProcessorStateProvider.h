#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brisquel
{

/** Read access to the plug-in's parameters by ID (see ParameterIds).

    Threads: any. The values are the framework's atomic parameter values; nothing here locks
    or allocates except the String returned by getTextParameterValue. Listener registration
    belongs to the thread that owns the listener (normally the message thread); listeners are
    called synchronously on whichever thread changed the parameter.
    An ID that names no parameter reads as 0, false or empty text, and is ignored by the
    listener functions.
*/
class IProcessorStateProvider
{
public:
    virtual ~IProcessorStateProvider() = default;

    /** The current value in the parameter's own range (dB for "Master Gain", the choice index
        for "Channel Config", 0 or 1 for "KELO On"). */
    virtual float getRangedParameterValue (juce::String parameterId) const = 0;

    /** getRangedParameterValue rounded to the nearest integer, halves to even. */
    virtual int getRangedParameterIntValue (juce::String parameterId) const = 0;

    /** The current value normalised to 0 … 1. */
    virtual float getNormalizedParameterValue (juce::String parameterId) const = 0;

    /** The current value as the host shows it; for "Channel Config" the layout's display name. */
    virtual juce::String getTextParameterValue (juce::String parameterId) const = 0;

    /** The default value, normalised. */
    virtual float getDefaultParameterValue (juce::String parameterId) const = 0;

    /** True when the normalised value is not 0. */
    virtual bool getBoolParameterValue (juce::String parameterId) const = 0;

    virtual void addParameterListener (juce::StringRef parameterId, juce::AudioProcessorValueTreeState::Listener* listener) = 0;
    virtual void removeParameterListener (juce::StringRef parameterId, juce::AudioProcessorValueTreeState::Listener* listener) = 0;
};

} // namespace brisquel
