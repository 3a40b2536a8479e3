#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brisquel
{

/** The views' rule for writing a parameter: one host gesture per mouse event (begin the
    gesture, set the normalised value and notify the host, end it). A missing parameter is
    ignored. Message thread. */
inline void setWithOneGesture (juce::AudioProcessorParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

} // namespace brisquel
