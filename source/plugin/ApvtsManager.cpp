/*
 * Builds the plug-in's parameter tree: one "Global" group holding a boolean "KELO On" (default
 * on), a "Master Gain" from -48 to +12 dB (default 0), and a channel-configuration choice that is
 * not automatable and defaults to Stereo. MainProcessor relies on the order of the first two. The
 * getters look a parameter up by ID and return 0, false or empty text when the ID is unknown. The
 * setters drop non-finite values and out-of-range choice indices and notify the host through the
 * parameter.
 */
#include "plugin/ApvtsManager.h"

#include "plugin/ParameterIds.h"
#include "speakers/SpeakerLayout.h"

#include <cmath>
#include <typeinfo>

namespace brisquel
{
namespace
{
// Each of the three parameters carries this version hint in its ParameterID.
constexpr int parameterVersionHint = 1;

std::unique_ptr<juce::AudioParameterBool> createKeloOnParameter()
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::keloOn, parameterVersionHint },
                                                       ParameterIds::keloOn,
                                                       true);
}

// Shows one decimal, so -6.02 reads "-6.0 dB". The length limit is not applied.
juce::String masterGainToText (float decibels, int /*maximumLength*/)
{
    return juce::String (decibels, 1, false) + " dB";
}

std::unique_ptr<juce::AudioParameterFloat> createMasterGainParameter()
{
    // A linear range of 60 dB whose default of 0 dB is unity gain in MainProcessor::masterGainFor.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIds::masterGain, parameterVersionHint },
                                                        ParameterIds::masterGain,
                                                        juce::NormalisableRange<float> (-48.0f, 12.0f),
                                                        0.0f,
                                                        juce::AudioParameterFloatAttributes().withStringFromValueFunction (masterGainToText));
}

// An ID missing from the list falls back to index 0, the first layout.
int indexOfLayout (const std::vector<SpeakerLayout>& layouts, SpeakerLayoutID id)
{
    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i].id == id)
            return (int) i;

    return 0;
}

// The choice names follow the order of the TwoChannel edition's layouts, so a choice index is a
// position in that list.
std::unique_ptr<juce::AudioParameterChoice> createChannelConfigParameter()
{
    const auto layouts = getValidSpeakerLayouts (Edition::TwoChannel);

    juce::StringArray names;
    for (const auto& layout : layouts)
        names.add (layout.name);

    return std::make_unique<UnautomatableParameter<juce::AudioParameterChoice>> (juce::ParameterID { ParameterIds::channelConfig, parameterVersionHint },
                                                                                 ParameterIds::channelConfig,
                                                                                 names,
                                                                                 indexOfLayout (layouts, SpeakerLayoutID::Stereo));
}

void selectChoice (juce::AudioParameterChoice& parameter, int choiceIndex)
{
    // The framework would snap a stray index to the nearest end of the list.
    if (juce::isPositiveAndBelow (choiceIndex, parameter.choices.size()))
        parameter = choiceIndex;
}
} // namespace

ApvtsManager::ApvtsManager (juce::AudioProcessor& processor, IAudioStateProvider&)
    : apvts (processor, nullptr, "Parameters", createParameterLayout())
{
}

ApvtsManager::~ApvtsManager() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ApvtsManager::createParameterLayout()
{
    // The engine finds "KELO On" and "Master Gain" by their positions 0 and 1.
    auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("Group", "Global", "|",
                                                                       createKeloOnParameter(),
                                                                       createMasterGainParameter(),
                                                                       createChannelConfigParameter());
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (group));
    return layout;
}

juce::AudioProcessorValueTreeState& ApvtsManager::getApvts()
{
    return apvts;
}

juce::RangedAudioParameter* ApvtsManager::findParameter (const juce::String& parameterId) const
{
    return apvts.getParameter (parameterId);
}

//==============================================================================
float ApvtsManager::getRangedParameterValue (juce::String parameterId) const
{
    // Maps the 0-1 value back to the parameter's range. A Master Gain at 0.8 gives -48 + 0.8 × 60
    // = 0 dB.
    if (auto* parameter = findParameter (parameterId))
        return parameter->getNormalisableRange().convertFrom0to1 (parameter->getValue());

    return 0.0f;
}

// An unknown ID gives 0. A value of 2.5 gives 2.
int ApvtsManager::getRangedParameterIntValue (juce::String parameterId) const
{
    // nearbyint rounds halves to even under the default rounding mode.
    return (int) std::nearbyint (getRangedParameterValue (parameterId));
}

float ApvtsManager::getNormalizedParameterValue (juce::String parameterId) const
{
    if (auto* parameter = findParameter (parameterId))
        return parameter->getValue();

    return 0.0f;
}

juce::String ApvtsManager::getTextParameterValue (juce::String parameterId) const
{
    if (auto* parameter = findParameter (parameterId))
        return parameter->getCurrentValueAsText();

    return {};
}

float ApvtsManager::getDefaultParameterValue (juce::String parameterId) const
{
    if (auto* parameter = findParameter (parameterId))
        return parameter->getDefaultValue();

    return 0.0f;
}

// Any nonzero normalised value counts as true.
bool ApvtsManager::getBoolParameterValue (juce::String parameterId) const
{
    if (auto* parameter = findParameter (parameterId))
        return parameter->getValue() != 0.0f;

    return false;
}

void ApvtsManager::addParameterListener (juce::StringRef parameterId, juce::AudioProcessorValueTreeState::Listener* listener)
{
    apvts.addParameterListener (parameterId, listener);
}

void ApvtsManager::removeParameterListener (juce::StringRef parameterId, juce::AudioProcessorValueTreeState::Listener* listener)
{
    apvts.removeParameterListener (parameterId, listener);
}

//==============================================================================
void ApvtsManager::setParameterWithRangedValue (juce::String parameterId, int value)
{
    // The ID must name an AudioParameterInt, or the reference cast throws std::bad_cast.
    if (auto* parameter = findParameter (parameterId))
        dynamic_cast<juce::AudioParameterInt&> (*parameter) = value;
}

void ApvtsManager::setParameterWithRangedValue (juce::String parameterId, float value)
{
    // NaN and infinities are dropped before they reach the range conversion.
    if (! std::isfinite (value))
        return;

    if (auto* parameter = findParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void ApvtsManager::setParameterWithChoice (juce::String parameterId, int choiceIndex)
{
    // The ID must name an AudioParameterChoice, or the cast throws std::bad_cast.
    if (auto* parameter = findParameter (parameterId))
        selectChoice (dynamic_cast<juce::AudioParameterChoice&> (*parameter), choiceIndex);
}

void ApvtsManager::setParameterWithChoice (juce::String parameterId, juce::String const& choiceText)
{
    if (auto* parameter = findParameter (parameterId))
    {
        auto& choiceParameter = dynamic_cast<juce::AudioParameterChoice&> (*parameter);
        // Unknown text gives an index of -1, which selectChoice ignores, so the parameter stays as
        // it was.
        selectChoice (choiceParameter, choiceParameter.choices.indexOf (choiceText));
    }
}

void ApvtsManager::beginChangeGesture (juce::String parameterId)
{
    if (auto* parameter = findParameter (parameterId))
        parameter->beginChangeGesture();
}

void ApvtsManager::endChangeGesture (juce::String parameterId)
{
    if (auto* parameter = findParameter (parameterId))
        parameter->endChangeGesture();
}

void ApvtsManager::setValueNotifyingHost (juce::String parameterId, float normalisedValue)
{
    // A boolean parameter would store a stray value as it is and pass it on to the host.
    if (! std::isfinite (normalisedValue))
        return;

    // Out-of-range values are clamped, so 1.3 is sent as 1.0.
    if (auto* parameter = findParameter (parameterId))
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

void ApvtsManager::setBoolValueNotifyingHost (juce::String parameterId, bool value)
{
    // A boolean is stored as exactly 0 or 1.
    if (auto* parameter = findParameter (parameterId))
        parameter->setValueNotifyingHost (value ? 1.0f : 0.0f);
}

} // namespace brisquel
