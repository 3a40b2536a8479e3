#include "plugin/ConfigStateProperties.h"
#include "plugin/PluginProcessor.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    return layout;
}

struct BusRuleCase
{
    int inputs;
    int outputs;
    bool elsewhere;
    bool inAbletonLive;
};
} // namespace

TEST (PluginProcessor, BusRuleCountsChannelsOnly)
{
    const BusRuleCase cases[] = {
        { 1, 2, true, false },  { 2, 2, true, true },   { 0, 2, false, false },
        { 3, 2, false, false }, { 6, 2, false, false }, { 2, 1, false, false },
        { 1, 1, false, false }, { 2, 3, false, false }, { 2, 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " -> " + juce::String (c.outputs));
        EXPECT_EQ (AudioPluginAudioProcessor::isSupportedBusesLayout (layoutOf (c.inputs, c.outputs), false), c.elsewhere);
        EXPECT_EQ (AudioPluginAudioProcessor::isSupportedBusesLayout (layoutOf (c.inputs, c.outputs), true), c.inAbletonLive);
    }

    // A discrete two-channel set counts like stereo.
    juce::AudioProcessor::BusesLayout discrete;
    discrete.inputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    discrete.outputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    EXPECT_TRUE (AudioPluginAudioProcessor::isSupportedBusesLayout (discrete, true));
}

TEST (PluginProcessor, AbletonLiveIsRecognisedByEveryHostType)
{
    using HostType = juce::PluginHostType::HostType;
    for (auto type : { HostType::AbletonLive6, HostType::AbletonLive7, HostType::AbletonLive8, HostType::AbletonLive9,
                       HostType::AbletonLive10, HostType::AbletonLive11, HostType::AbletonLiveGeneric })
        EXPECT_TRUE (AudioPluginAudioProcessor::isAbletonLive (type));

    for (auto type : { HostType::UnknownHost, HostType::Reaper, HostType::Ardour, HostType::SteinbergCubase10 })
        EXPECT_FALSE (AudioPluginAudioProcessor::isAbletonLive (type));
}

TEST (PluginProcessor, IdentityAndFreshState)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "KELO Processor Vesk");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    EXPECT_EQ (processor.configState.getType().toString(), "ConfigState");
    EXPECT_FALSE ((bool) processor.configState[ConfigStateProperties::isDark]);
    EXPECT_EQ (processor.configState.createXml()->getStringAttribute ("isDark"), "0");
}

namespace
{
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (PluginProcessor, AppliedBusLayoutsSendOneCoalescedChangeMessage)
{
    AudioPluginAudioProcessor processor;
    CountingListener listener;
    processor.addChangeListener (&listener);

    EXPECT_TRUE (processor.setBusesLayout (layoutOf (1, 2)));
    EXPECT_TRUE (processor.setBusesLayout (layoutOf (2, 2)));
    EXPECT_FALSE (processor.setBusesLayout (layoutOf (3, 2)));

    test::pumpMessages (50);
    EXPECT_EQ (listener.calls, 1);

    EXPECT_FALSE (processor.setBusesLayout (layoutOf (2, 1)));
    test::pumpMessages (50);
    EXPECT_EQ (listener.calls, 1);

    processor.removeChangeListener (&listener);
}

} // namespace brisquel
