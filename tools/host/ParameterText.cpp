/*
 * Turns a value written as text, the way a plug-in displays it, into the parameter's normalised
 * value. normalisedValueForText picks the route. A discrete parameter with 2 to 128 steps is
 * matched by name against the text the parameter gives at each step. Any other parameter must get
 * a number, which is checked against the texts shown at its two ends before the plug-in's own
 * getValueForText converts it. parseDecimal decides what counts as a number.
 */
#include "ParameterText.h"

#include <stdexcept>

namespace brisquel::host
{
namespace
{
// Discrete parameters with more values than this are numbers, not names.
constexpr int maximumNamedSteps = 128;

struct NumberWithUnit
{
    double number = 0.0;
    juce::String unit;
};

/** Splits "-6.0 dB" into -6 and "dB"; nothing when the text does not start with a number. */
std::optional<NumberWithUnit> splitNumberAndUnit (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The number ends at the first blank, letter or percent sign: in "-6.0 dB" that is index 4,
    // giving "-6.0" and then "dB"; "12dB" splits the same way.
    const auto numberLength = trimmed.indexOfAnyOf (" \tabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%");
    const auto numberText = numberLength < 0 ? trimmed : trimmed.substring (0, numberLength);
    const auto number = parseDecimal (numberText);
    if (! number)
        return std::nullopt;
    return NumberWithUnit { *number, trimmed.substring (numberText.length()).trim() };
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::StringArray valueNamesOf (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray names;
    const auto steps = parameter.getNumSteps();
    for (int step = 0; step < steps; ++step)
        names.add (parameter.getText ((float) step / (float) (steps - 1), 256));
    return names;
}

float valueForName (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto names = valueNamesOf (parameter);
    for (int step = 0; step < names.size(); ++step)
        if (names[step].equalsIgnoreCase (text.trim()))
            return (float) step / (float) (names.size() - 1);

    throw std::invalid_argument ((quoted (parameter.getName (256)) + " accepts " + names.joinIntoString (", ")
                                  + "; not " + quoted (text)).toStdString());
}

float valueForNumber (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto lowest = splitNumberAndUnit (parameter.getText (0.0f, 256));
    const auto highest = splitNumberAndUnit (parameter.getText (1.0f, 256));
    const auto given = splitNumberAndUnit (text);

    if (lowest && highest)
    {
        const auto& unit = lowest->unit;
        // Ordering the ends lets a parameter whose shown number falls as its value rises still get
        // a valid range.
        const auto low = juce::jmin (lowest->number, highest->number);
        const auto high = juce::jmax (lowest->number, highest->number);
        // The unit may be left out, so "-6" is accepted where the ends read in dB.
        const bool unitMatches = given && (given->unit.isEmpty() || given->unit.equalsIgnoreCase (unit));
        if (! unitMatches || given->number < low || given->number > high)
            throw std::invalid_argument ((quoted (parameter.getName (256)) + " accepts a number from "
                                          + juce::String (low) + " to " + juce::String (high)
                                          + (unit.isEmpty() ? juce::String() : " " + unit) + "; not " + quoted (text))
                                             .toStdString());
    }
    else if (! given || given->unit.isNotEmpty())
    {
        throw std::invalid_argument ((quoted (parameter.getName (256)) + " accepts a number; not " + quoted (text)).toStdString());
    }

    return parameter.getValueForText (text.trim());
}
} // namespace

std::optional<double> parseDecimal (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            ++digits;

    // The text must be one optional sign and at least one digit around an optional point: "1.",
    // ".5" and "-3" pass, while " 1", "1e3" and "." do not.
    if (digits == 0 || ! p.isEmpty())
        return std::nullopt;
    return text.getDoubleValue();
}

float normalisedValueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    // A parameter that is not discrete, or that has fewer than 2 or more than 128 steps, is
    // treated as a number.
    const bool named = parameter.isDiscrete() && parameter.getNumSteps() >= 2 && parameter.getNumSteps() <= maximumNamedSteps;
    return named ? valueForName (parameter, text) : valueForNumber (parameter, text);
}

} // namespace brisquel::host
