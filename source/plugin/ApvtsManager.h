#pragma once

#include "plugin/IAudioStateProvider.h"
#include "plugin/IProcessorStateController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace brisquel
{

/** A framework parameter class that the host may not automate; everything else is the base's. */
template <typename Base>
class UnautomatableParameter : public Base
{
public:
    template <typename... Args>
    explicit UnautomatableParameter (Args&&... args)
        : Base (std::forward<Args> (args)...)
    {
    }

    bool isAutomatable() const override { return false; }
};

/** Owns the plug-in's parameter tree ("KELO On", "Master Gain", "Channel Config", in this
    order, in one group "Global") and gives the rest of the code access by parameter ID.

    Threads: constructed and destroyed on the message thread with the processor. Reads may
    come from any thread; writes from the message thread or host threads, never the audio
    thread (the audio path uses the parameter objects directly). No lock of its own; the
    write operations and listener calls are the framework's, which may allocate.
*/
class ApvtsManager : public IProcessorStateController
{
public:
    /** Registers the parameters with the processor. The audio state provider is not used. */
    ApvtsManager (juce::AudioProcessor& processor, IAudioStateProvider& audioStateProvider);
    ~ApvtsManager() override;

    /** The tree itself, for attachments and the saved state. */
    juce::AudioProcessorValueTreeState& getApvts();

    float getRangedParameterValue (juce::String parameterId) const override;
    int getRangedParameterIntValue (juce::String parameterId) const override;
    float getNormalizedParameterValue (juce::String parameterId) const override;
    juce::String getTextParameterValue (juce::String parameterId) const override;
    float getDefaultParameterValue (juce::String parameterId) const override;
    bool getBoolParameterValue (juce::String parameterId) const override;
    void addParameterListener (juce::StringRef parameterId, juce::AudioProcessorValueTreeState::Listener* listener) override;
    void removeParameterListener (juce::StringRef parameterId, juce::AudioProcessorValueTreeState::Listener* listener) override;

    void setParameterWithRangedValue (juce::String parameterId, int value) override;
    void setParameterWithRangedValue (juce::String parameterId, float value) override;
    void setParameterWithChoice (juce::String parameterId, int choiceIndex) override;
    void setParameterWithChoice (juce::String parameterId, juce::String const& choiceText) override;
    void beginChangeGesture (juce::String parameterId) override;
    void endChangeGesture (juce::String parameterId) override;
    void setValueNotifyingHost (juce::String parameterId, float normalisedValue) override;
    void setBoolValueNotifyingHost (juce::String parameterId, bool value) override;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const;

    juce::AudioProcessorValueTreeState apvts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApvtsManager)
};

} // namespace brisquel
