/*
 * Checks ApvtsManager against a test processor's parameters: their layout and defaults, the gain's
 * text, how ranged, normalised, choice and boolean writes are limited or refused, and whom each
 * write notifies. Two recording listeners capture what tree listeners and the host are told. Each
 * test compares these records, or a snapshot of every normalised value, before and after its
 * calls. The fixture's processor is declared before the manager, so it already exists when the
 * manager is built from it, and each test removes the listeners it adds.
 */
#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"

#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <typeinfo>
#include <vector>

namespace brisquel
{
namespace
{
/** Records what the tree's parameter listeners receive. */
struct RecordingListener : juce::AudioProcessorValueTreeState::Listener
{
    // Receives values in the parameter's own range, not normalised: the tests expect -6 for the
    // gain and 2 for the third choice.
    void parameterChanged (const juce::String& parameterId, float newValue) override
    {
        calls.push_back ({ parameterId, newValue });
    }

    struct Call
    {
        juce::String parameterId;
        float value;
    };

    std::vector<Call> calls;
};

/** Records what the host would be told. */
struct HostListener : juce::AudioProcessorListener
{
    // Receives the parameter's index in the processor's list and its normalised value in 0..1.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        changes.push_back ({ index, newValue });
    }

    // Required by the interface; the tests look only at parameter changes and gestures.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestureBegins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestureEnds.push_back (index); }

    struct Change
    {
        int index;
        float normalisedValue;
    };

    std::vector<Change> changes;
    std::vector<int> gestureBegins, gestureEnds;
};

// Non-finite inputs for the test that expects every setter to ignore them.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

class ApvtsManagerTest : public ::testing::Test
{
protected:
    // Snapshot of every parameter's normalised value in processor order; comparing two snapshots
    // shows whether any call changed anything.
    std::vector<float> normalisedValues() const
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    test::TestProcessor processor;
    ApvtsManager manager { processor, processor };
};
} // namespace

TEST_F (ApvtsManagerTest, ProcessorHoldsTheThreeParametersInOrderInOneGroup)
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 3);

    const juce::String ids[] = { ParameterIds::keloOn, ParameterIds::masterGain, ParameterIds::channelConfig };
    // Only the channel configuration is not automatable.
    const bool automatable[] = { true, true, false };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), ids[i]);
        // Each name equals its ID even when 100 characters are allowed.
        EXPECT_EQ (parameter->getName (100), ids[i]);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (parameter->isAutomatable(), automatable[i]);
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[1]), nullptr);
    auto* channelConfig = dynamic_cast<juce::AudioParameterChoice*> (parameters[2]);
    ASSERT_NE (channelConfig, nullptr);
    EXPECT_EQ (channelConfig->choices, juce::StringArray ("Stereo", "LFE", "LFE2ch"));

    const auto groups = processor.getParameterTree().getSubgroups (true);
    ASSERT_EQ (groups.size(), 1);
    EXPECT_EQ (groups[0]->getID(), "Group");
    EXPECT_EQ (groups[0]->getName(), "Global");
    EXPECT_EQ (groups[0]->getSeparator(), "|");
    // The single group holds all three parameters directly, in the same order as the processor's
    // flat list.
    EXPECT_EQ (groups[0]->getParameters (false), parameters);

    EXPECT_EQ (manager.getApvts().state.getType().toString(), "Parameters");
}

TEST_F (ApvtsManagerTest, FreshInstanceReadsItsDefaults)
{
    struct Expected
    {
        juce::String id;
        float ranged;
        float normalised;
        juce::String text;
        bool boolean;
    };

    // The gain's default of 0 dB is normalised 0.8 because its range is -48 to 12 dB: (0 + 48) /
    // 60. Both the bool and the gain read true at their default, while the choice at index 0 reads
    // false.
    const Expected cases[] = {
        { ParameterIds::keloOn, 1.0f, 1.0f, "On", true },
        { ParameterIds::masterGain, 0.0f, 0.8f, "0.0 dB", true },
        { ParameterIds::channelConfig, 0.0f, 0.0f, "Stereo", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_FLOAT_EQ (manager.getRangedParameterValue (c.id), c.ranged);
        EXPECT_EQ (manager.getRangedParameterIntValue (c.id), (int) c.ranged);
        EXPECT_FLOAT_EQ (manager.getNormalizedParameterValue (c.id), c.normalised);
        EXPECT_FLOAT_EQ (manager.getDefaultParameterValue (c.id), c.normalised);
        EXPECT_EQ (manager.getTextParameterValue (c.id), c.text);
        EXPECT_EQ (manager.getBoolParameterValue (c.id), c.boolean);
    }
}

TEST_F (ApvtsManagerTest, MasterGainTextHasOneDecimalAndIsNeverShortened)
{
    struct Case
    {
        float decibels;
        juce::String text;
    };

    // Always one decimal, so 12 keeps its ".0" and -0.25 shows as "-0.2".
    const Case cases[] = { { -6.0f, "-6.0 dB" }, { -48.0f, "-48.0 dB" }, { 12.0f, "12.0 dB" }, { 3.14f, "3.1 dB" }, { -0.25f, "-0.2 dB" } };

    auto* masterGain = processor.getParameters()[1];

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        manager.setParameterWithRangedValue (ParameterIds::masterGain, c.decibels);
        EXPECT_EQ (manager.getTextParameterValue (ParameterIds::masterGain), c.text);
        // Even with a limit of 3 characters the parameter's own text is the full string, so the
        // limit is not applied.
        EXPECT_EQ (masterGain->getText (masterGain->getValue(), 3), c.text);
    }

    // The reverse direction: -6 dB is (-6 + 48) / 60 = 0.7 normalised.
    EXPECT_NEAR (masterGain->getValueForText ("-6.0 dB"), 0.7f, 1.0e-6f);
}

TEST_F (ApvtsManagerTest, RangedValuesSnapIntoTheRangeAndRoundToInt)
{
    struct Case
    {
        float set;
        float ranged;
        float normalised;
        int rounded;
        bool boolean;
    };

    // Out-of-range values are clamped to -48 and 12. In range, normalised is (value + 48) / 60,
    // e.g. -6.4 gives 41.6 / 60. The int rounds to nearest, so -6.4 and -5.6 both give -6, and the
    // bool is false only at the bottom, where normalised is 0.
    const Case cases[] = {
        { -60.0f, -48.0f, 0.0f, -48, false },
        { 20.0f, 12.0f, 1.0f, 12, true },
        { -6.4f, -6.4f, 41.6f / 60.0f, -6, true },
        { -5.6f, -5.6f, 42.4f / 60.0f, -6, true },
        { -47.9f, -47.9f, 0.1f / 60.0f, -48, true },
        { -48.0f, -48.0f, 0.0f, -48, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        manager.setParameterWithRangedValue (ParameterIds::masterGain, c.set);
        EXPECT_NEAR (manager.getRangedParameterValue (ParameterIds::masterGain), c.ranged, 1.0e-4f);
        EXPECT_NEAR (manager.getNormalizedParameterValue (ParameterIds::masterGain), c.normalised, 1.0e-6f);
        EXPECT_EQ (manager.getRangedParameterIntValue (ParameterIds::masterGain), c.rounded);
        EXPECT_EQ (manager.getBoolParameterValue (ParameterIds::masterGain), c.boolean);
    }
}

TEST_F (ApvtsManagerTest, ValuesThatAreNotFiniteAreIgnored)
{
    manager.setParameterWithRangedValue (ParameterIds::masterGain, -6.0f);
    RecordingListener listener;
    manager.addParameterListener (ParameterIds::masterGain, &listener);
    const auto before = normalisedValues();

    // Each non-finite value goes through the ranged setter and the normalised setter, on the float
    // and on the bool parameter.
    for (auto value : { nan, infinity, -infinity })
    {
        manager.setParameterWithRangedValue (ParameterIds::masterGain, value);
        manager.setValueNotifyingHost (ParameterIds::masterGain, value);
        manager.setValueNotifyingHost (ParameterIds::keloOn, value);
    }

    // No value moved and no listener call came, so the earlier -6 dB setting survives.
    EXPECT_EQ (normalisedValues(), before);
    EXPECT_TRUE (listener.calls.empty());
    manager.removeParameterListener (ParameterIds::masterGain, &listener);
}

TEST_F (ApvtsManagerTest, ChannelConfigIsChosenByExactTextOrValidIndex)
{
    RecordingListener listener;
    manager.addParameterListener (ParameterIds::channelConfig, &listener);

    manager.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE2ch"));
    EXPECT_EQ (manager.getTextParameterValue (ParameterIds::channelConfig), "LFE2ch");
    EXPECT_EQ (manager.getRangedParameterIntValue (ParameterIds::channelConfig), 2);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].parameterId, ParameterIds::channelConfig);
    // The listener gets the chosen index as a float.
    EXPECT_EQ (listener.calls[0].value, 2.0f);

    // The same choice again, texts that name no choice, indices outside the list: nothing.
    manager.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE2ch"));
    // Matching is exact: a different case, a trailing space or an empty text selects nothing.
    for (const auto* text : { "stereo", "Stereo ", "", "Invalid", "5.1ch" })
        manager.setParameterWithChoice (ParameterIds::channelConfig, juce::String (text));
    // Index 2 is already selected, so it is a repeated choice; 3, -1 and 100 lie outside the three
    // choices.
    for (auto index : { 2, 3, -1, 100 })
        manager.setParameterWithChoice (ParameterIds::channelConfig, index);

    EXPECT_EQ (manager.getTextParameterValue (ParameterIds::channelConfig), "LFE2ch");
    EXPECT_EQ (listener.calls.size(), 1u);

    manager.setParameterWithChoice (ParameterIds::channelConfig, 1);
    EXPECT_EQ (manager.getTextParameterValue (ParameterIds::channelConfig), "LFE");
    EXPECT_EQ (listener.calls.size(), 2u);

    manager.removeParameterListener (ParameterIds::channelConfig, &listener);
    // After removal the listener is not called, although this choice differs from the current one.
    manager.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("Stereo"));
    EXPECT_EQ (listener.calls.size(), 2u);
}

TEST_F (ApvtsManagerTest, SettersForAnotherParameterClassThrowBadCastAndChangeNothing)
{
    const auto before = normalisedValues();

    // Choice setters throw std::bad_cast when the ID names a float or bool parameter, whether
    // given an index or a text, even a text that names no choice.
    EXPECT_THROW (manager.setParameterWithChoice (ParameterIds::masterGain, 1), std::bad_cast);
    EXPECT_THROW (manager.setParameterWithChoice (ParameterIds::masterGain, juce::String ("LFE")), std::bad_cast);
    EXPECT_THROW (manager.setParameterWithChoice (ParameterIds::keloOn, 0), std::bad_cast);
    EXPECT_THROW (manager.setParameterWithChoice (ParameterIds::keloOn, juce::String ("no such choice")), std::bad_cast);

    // The int overload of the ranged setter throws for all three parameters, although the float
    // overload writes the gain in the other tests.
    for (const auto& id : { ParameterIds::keloOn, ParameterIds::masterGain, ParameterIds::channelConfig })
        EXPECT_THROW (manager.setParameterWithRangedValue (id, 1), std::bad_cast) << id;

    // Every throw leaves all values as they were.
    EXPECT_EQ (normalisedValues(), before);
}

TEST_F (ApvtsManagerTest, UnknownParameterIdDoesNothing)
{
    const juce::String unknown { "No Such Parameter" };
    RecordingListener listener;
    HostListener host;
    processor.addListener (&host);
    const auto before = normalisedValues();

    // With an unknown ID none of these calls throws, not even the int overload of the ranged
    // setter that throws for every known parameter.
    EXPECT_NO_THROW ({
        manager.addParameterListener (unknown, &listener);
        manager.setParameterWithRangedValue (unknown, 1);
        manager.setParameterWithRangedValue (unknown, 1.0f);
        manager.setParameterWithChoice (unknown, 1);
        manager.setParameterWithChoice (unknown, juce::String ("LFE"));
        manager.beginChangeGesture (unknown);
        manager.endChangeGesture (unknown);
        manager.setValueNotifyingHost (unknown, 0.5f);
        manager.setBoolValueNotifyingHost (unknown, true);
        manager.removeParameterListener (unknown, &listener);
    });

    EXPECT_EQ (normalisedValues(), before);
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_TRUE (host.changes.empty());
    EXPECT_TRUE (host.gestureBegins.empty());
    // Getters fall back to 0, an empty string and false.
    EXPECT_EQ (manager.getRangedParameterValue (unknown), 0.0f);
    EXPECT_EQ (manager.getTextParameterValue (unknown), juce::String());
    EXPECT_FALSE (manager.getBoolParameterValue (unknown));
    processor.removeListener (&host);
}

TEST_F (ApvtsManagerTest, NormalisedWritesAreLimitedAndReachHostAndListeners)
{
    RecordingListener listener;
    HostListener host;
    manager.addParameterListener (ParameterIds::masterGain, &listener);
    processor.addListener (&host);

    // One normalised write reaches both sides in its own form: the tree listener gets -6 dB, and
    // the host gets index 1 with 0.7.
    manager.setValueNotifyingHost (ParameterIds::masterGain, 0.7f);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_NEAR (listener.calls[0].value, -6.0f, 1.0e-4f);
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].index, 1);
    EXPECT_FLOAT_EQ (host.changes[0].normalisedValue, 0.7f);

    struct Case
    {
        juce::String id;
        float written;
        float stored;
    };

    // Normalised writes are clamped to 0..1 for both the float and the bool parameter, and the
    // host is told the clamped value.
    const Case cases[] = {
        { ParameterIds::masterGain, 1.5f, 1.0f },
        { ParameterIds::masterGain, -1.0f, 0.0f },
        { ParameterIds::keloOn, 7.0f, 1.0f },
        { ParameterIds::keloOn, -0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " " + juce::String (c.written));
        manager.setValueNotifyingHost (c.id, c.written);
        EXPECT_EQ (manager.getNormalizedParameterValue (c.id), c.stored);
        EXPECT_EQ (host.changes.back().normalisedValue, c.stored);
    }

    // The bool setter reports index 0, the bool's place in the processor's list.
    manager.setBoolValueNotifyingHost (ParameterIds::keloOn, true);
    EXPECT_TRUE (manager.getBoolParameterValue (ParameterIds::keloOn));
    EXPECT_EQ (host.changes.back().index, 0);
    manager.setBoolValueNotifyingHost (ParameterIds::keloOn, false);
    EXPECT_FALSE (manager.getBoolParameterValue (ParameterIds::keloOn));
    EXPECT_EQ (manager.getTextParameterValue (ParameterIds::keloOn), "Off");

    processor.removeListener (&host);
    manager.removeParameterListener (ParameterIds::masterGain, &listener);
}

TEST_F (ApvtsManagerTest, GesturesComeOnlyFromTheGestureCalls)
{
    HostListener host;
    processor.addListener (&host);

    // Each setter tells the host of one change but opens no gesture.
    manager.setParameterWithRangedValue (ParameterIds::masterGain, -3.0f);
    manager.setParameterWithChoice (ParameterIds::channelConfig, 1);
    manager.setBoolValueNotifyingHost (ParameterIds::keloOn, false);
    EXPECT_TRUE (host.gestureBegins.empty());
    EXPECT_TRUE (host.gestureEnds.empty());
    EXPECT_EQ (host.changes.size(), 3u);

    // Gestures reach the host only from these calls, with the parameter's index, here 2.
    manager.beginChangeGesture (ParameterIds::channelConfig);
    manager.endChangeGesture (ParameterIds::channelConfig);
    EXPECT_EQ (host.gestureBegins, std::vector<int> { 2 });
    EXPECT_EQ (host.gestureEnds, std::vector<int> { 2 });

    processor.removeListener (&host);
}

} // namespace brisquel
