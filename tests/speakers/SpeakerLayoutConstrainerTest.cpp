/*
 * Checks that SpeakerLayoutConstrainer sets the channel-config choice back to "Stereo" when the
 * chosen layout needs more speakers than the main input bus has, and leaves it alone otherwise.
 * The fixture builds a TestProcessor, an ApvtsManager on it and a constrainer watching both. Its
 * helpers change the bus without sending a change message, and read or write the choice by name.
 * The tests drive the check through each way in: the processor's change message, a choice made on
 * the message thread, a choice made on another thread followed by runPendingCheck, and a direct
 * call to constrain.
 */
#include "speakers/SpeakerLayoutConstrainer.h"

#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"

#include "support/MessagePump.h"
#include "support/RealtimeGuard.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace brisquel
{
namespace
{
// Counts every change of the parameter it is added to, so a test can tell how many times the
// choice was set.
struct NotificationCounter : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float) override { ++count; }

    int count = 0;
};

class SpeakerLayoutConstrainerTest : public ::testing::Test
{
protected:
    /** Sets the main input bus without the change message the plug-in would send. */
    void setMainInputChannels (int numChannels)
    {
        auto layout = processor.getBusesLayout();
        layout.getChannelSet (true, 0) = numChannels == 0 ? juce::AudioChannelSet::disabled()
                                                          : juce::AudioChannelSet::canonicalChannelSet (numChannels);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        ASSERT_EQ (processor.getBusesLayout().getMainInputChannels(), numChannels);
    }

    void chooseLayout (const juce::String& name)
    {
        parameters.setParameterWithChoice (ParameterIds::channelConfig, name);
    }

    juce::String chosenLayout() const
    {
        return parameters.getTextParameterValue (ParameterIds::channelConfig);
    }

    test::TestProcessor processor;
    ApvtsManager parameters { processor, processor };
    // Declared last so that it is built after the processor and parameters it points to, and
    // destroyed before them.
    SpeakerLayoutConstrainer constrainer { &processor, &parameters };
};
} // namespace

TEST_F (SpeakerLayoutConstrainerTest, NewBusLayoutResetsOnlyLayoutsWithMoreSpeakersThanInputs)
{
    struct Case
    {
        int inputChannels;
        const char* chosen;
        const char* expected;
    };

    // Read each row as input channels, choice, result: a layout survives while the input has
    // enough channels. "LFE" is kept at 1 input but reset at 0, "LFE2ch" is kept at 2 but reset at
    // 1, and "Stereo" is kept even with the input disabled.
    const Case cases[] = {
        { 2, "Stereo", "Stereo" }, { 2, "LFE", "LFE" }, { 2, "LFE2ch", "LFE2ch" },
        { 1, "Stereo", "Stereo" }, { 1, "LFE", "LFE" }, { 1, "LFE2ch", "Stereo" },
        { 0, "Stereo", "Stereo" }, { 0, "LFE", "Stereo" }, { 0, "LFE2ch", "Stereo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputChannels) + " channels, " + c.chosen);
        // The layout is chosen with two inputs so the choice itself is allowed; only the later bus
        // change makes it too large.
        setMainInputChannels (2);
        chooseLayout (c.chosen);
        setMainInputChannels (c.inputChannels);
        // Changing the bus alone does not reset the choice; only the change message below does.
        ASSERT_EQ (chosenLayout(), c.chosen);

        processor.sendSynchronousChangeMessage();
        EXPECT_EQ (chosenLayout(), c.expected);
    }
}

TEST_F (SpeakerLayoutConstrainerTest, ChoiceOnTheMessageThreadIsResetAtOnceAndOnlyOnce)
{
    NotificationCounter notifications;
    parameters.addParameterListener (ParameterIds::channelConfig, &notifications);
    setMainInputChannels (1);

    chooseLayout ("LFE");
    EXPECT_EQ (chosenLayout(), "LFE");

    notifications.count = 0;
    chooseLayout ("LFE2ch");
    EXPECT_EQ (chosenLayout(), "Stereo");
    EXPECT_EQ (notifications.count, 2); // "LFE2ch", then the reset; the nested pass sends none

    parameters.removeParameterListener (ParameterIds::channelConfig, &notifications);
}

TEST_F (SpeakerLayoutConstrainerTest, OnlyTheProcessorsChangeMessagesCount)
{
    chooseLayout ("LFE2ch");
    setMainInputChannels (1);

    juce::ChangeBroadcaster someoneElse;
    // A change message from any other broadcaster is ignored, even though the choice no longer
    // fits.
    constrainer.changeListenerCallback (&someoneElse);
    EXPECT_EQ (chosenLayout(), "LFE2ch");

    processor.sendChangeMessage();
    // sendChangeMessage posts asynchronously, so the reset shows only once the message queue is
    // pumped.
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return chosenLayout() == "Stereo"; }));
}

TEST_F (SpeakerLayoutConstrainerTest, ChoiceOffTheMessageThreadIsResetByThePendingCheckWithoutBlockingTheCaller)
{
    setMainInputChannels (1);

    // As host automation on the audio thread would deliver it.
    std::thread audioThread ([this]
    {
        // Chosen before the guard exists, so only the constrainer's own reaction is measured for
        // allocations and locks.
        chooseLayout ("LFE2ch");

        test::RealtimeGuard guard;
        // 2.0f is the value that the last test reads back as the index of "LFE2ch".
        constrainer.parameterChanged (ParameterIds::channelConfig, 2.0f);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.blockingLocks(), 0);
    });
    audioThread.join();

    // Nothing happens until the owner's periodic call on the message thread.
    test::pumpMessages (50);
    // No message was posted either: pumping the queue leaves the choice as it was.
    EXPECT_EQ (chosenLayout(), "LFE2ch");

    constrainer.runPendingCheck();
    EXPECT_EQ (chosenLayout(), "Stereo");

    // The check ran once: a later call has nothing to do.
    setMainInputChannels (2);
    chooseLayout ("LFE2ch");
    setMainInputChannels (1);
    constrainer.runPendingCheck();
    // "LFE2ch" was chosen while it fitted, and the bus then shrank without a change message, so
    // nothing is pending and the choice stays.
    EXPECT_EQ (chosenLayout(), "LFE2ch");
}

TEST (SpeakerLayoutConstrainer, TextNamingNoLayoutIsLeftUnchanged)
{
    /** Parameters whose "Channel Config" reads as a name the catalogue lacks. */
    struct ParametersWithUnknownLayoutName : ApvtsManager
    {
        using ApvtsManager::ApvtsManager;

        juce::String getTextParameterValue (juce::String parameterId) const override
        {
            // Any read of channelConfig's text gives a name with no layout behind it; other
            // parameters read as usual.
            return parameterId == ParameterIds::channelConfig ? "7.1ch (unknown)" : ApvtsManager::getTextParameterValue (parameterId);
        }
    };

    test::TestProcessor processor;
    ParametersWithUnknownLayoutName parameters { processor, processor };
    SpeakerLayoutConstrainer constrainer { &processor, &parameters };

    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor.setBusesLayout (layout));

    parameters.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE2ch"));
    // With the input disabled, "LFE2ch" would be reset. The constrainer cannot look up the name it
    // reads, though, so neither this direct call nor the change message alters the stored index.
    constrainer.constrain();
    processor.sendSynchronousChangeMessage();

    EXPECT_EQ (parameters.getRangedParameterIntValue (ParameterIds::channelConfig), 2);
}

} // namespace brisquel
