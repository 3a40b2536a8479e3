#include "views/LayoutList.h"

#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace brisquel
{
namespace
{
using Entries = std::vector<std::pair<int, juce::String>>; // item ID, text

class LayoutListTest : public testing::Test
{
protected:
    LayoutListTest() { list->setSize (98, 22); }

    juce::ComboBox& comboBox() { return *dynamic_cast<juce::ComboBox*> (list->getChildComponent (0)); }

    Entries entries()
    {
        Entries result;
        for (int i = 0; i < comboBox().getNumItems(); ++i)
            result.emplace_back (comboBox().getItemId (i), comboBox().getItemText (i));
        return result;
    }

    juce::String channelConfig() const { return controller.getTextParameterValue (ParameterIds::channelConfig); }

    /** Applies a main input of the given channel count the way a host does, then lets the
        processor's change message and the parameter relays run. */
    void setMainInput (int channels)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (channels);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        settle();
    }

    /** The user picks the entry with this text. */
    void pick (const juce::String& text)
    {
        for (int i = 0; i < comboBox().getNumItems(); ++i)
            if (comboBox().getItemText (i) == text)
                comboBox().setSelectedItemIndex (i, juce::sendNotificationSync);
        settle();
    }

    /** Delivers the pending messages (the processor's change message among them), then gives
        the parameter relays time for a few ticks, which a busy machine may not run. */
    static void settle()
    {
        ASSERT_TRUE (test::deliverPostedMessages());
        test::pumpMessages (4 * ParameterChangeRelay::intervalMs);
    }

    AudioPluginAudioProcessor processor;
    IProcessorStateController& controller { processor.getApvtsManager() };
    std::unique_ptr<LayoutList> list { std::make_unique<LayoutList> (controller, processor) };
};
} // namespace

TEST_F (LayoutListTest, ListsTheLayoutsThatFitTheMainInput)
{
    struct Case
    {
        int channels;
        Entries expected;
    };
    const Case cases[] = {
        { 2, { { 1, "Stereo" }, { 41, "LFE" }, { 42, "LFE2ch" } } },
        { 1, { { 41, "LFE" } } },
        { 2, { { 1, "Stereo" }, { 41, "LFE" }, { 42, "LFE2ch" } } },
    };

    EXPECT_EQ (entries(), cases[0].expected) << "at construction";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " input channels");
        setMainInput (c.channels);
        EXPECT_EQ (entries(), c.expected);
    }
}

TEST_F (LayoutListTest, PickingAnEntryWritesChannelConfigByText)
{
    EXPECT_EQ (comboBox().getText(), "Stereo");

    for (const auto* text : { "LFE2ch", "LFE", "Stereo" })
    {
        pick (text);
        EXPECT_EQ (channelConfig(), text);
        EXPECT_EQ (comboBox().getText(), text) << "the list follows its own write and stops there";
    }
}

TEST_F (LayoutListTest, FollowsChannelConfigChangedOnAnyThread)
{
    std::thread hostThread ([this] { controller.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE2ch")); });
    hostThread.join();
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return comboBox().getText() == "LFE2ch"; }));

    controller.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE"));
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return comboBox().getText() == "LFE"; }));
}

TEST_F (LayoutListTest, BusChangeShowsWhatChannelConfigNamesAndWritesNothing)
{
    struct Case
    {
        const char* chosen;          // with a stereo input
        const char* shownWhenMono;   // empty: the chosen layout is not listed
        const char* channelConfigWhenMono;
        const char* shownWhenStereoAgain;
    };
    const Case cases[] = {
        { "LFE", "LFE", "LFE", "LFE" },          // still listed: kept
        { "Stereo", "", "Stereo", "Stereo" },    // not listed, and stays chosen
        { "LFE2ch", "", "Stereo", "Stereo" },    // not listed: the processor resets the parameter
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        setMainInput (2);
        pick (c.chosen);

        setMainInput (1);
        EXPECT_EQ (comboBox().getText(), c.shownWhenMono);
        EXPECT_EQ (channelConfig(), c.channelConfigWhenMono);

        setMainInput (2);
        EXPECT_EQ (comboBox().getText(), c.shownWhenStereoAgain);
        EXPECT_EQ (channelConfig(), c.channelConfigWhenMono);
    }
}

TEST_F (LayoutListTest, UnlistedChannelConfigLeavesEveryEntryPickable)
{
    setMainInput (1);
    ASSERT_EQ (channelConfig(), "Stereo");
    EXPECT_EQ (comboBox().getSelectedId(), 0);

    // A rebuild with nothing selected still shows nothing rather than a layout not in use.
    processor.sendChangeMessage();
    settle();
    EXPECT_EQ (comboBox().getSelectedId(), 0);
    EXPECT_EQ (channelConfig(), "Stereo");

    pick ("LFE");
    EXPECT_EQ (channelConfig(), "LFE");
    EXPECT_EQ (comboBox().getText(), "LFE");
}

TEST_F (LayoutListTest, ChangeArrivingAfterTheListIsGoneDoesNothing)
{
    controller.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE"));
    processor.sendChangeMessage();
    list.reset();
    settle();
    EXPECT_EQ (channelConfig(), "LFE");
}

} // namespace brisquel
