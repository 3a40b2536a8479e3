#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace brisquel::host
{

/** The normalised value that a parameter's text stands for, accepted only when the parameter
    itself recognises the text: for a switch or a choice, one of its own value names (in any
    case); otherwise a number within its range, optionally followed by its unit ("-6",
    "-6 dB", "-6.0 dB"). Throws std::invalid_argument naming the accepted values. Call on the
    message thread.
*/
float normalisedValueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text);

/** Reads a decimal number ("-6", "0.5", "+12.25"): digits with an optional sign and fraction,
    nothing else around them. */
std::optional<double> parseDecimal (const juce::String& text);

} // namespace brisquel::host
