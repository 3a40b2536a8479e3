/*
 * Tests the value label that edits a gain parameter. The label shows the parameter's text, follows
 * writes from another thread through the message loop, and turns drags, wheel turns and double
 * clicks into host gestures. The fixture records every host notification from the processor and
 * sends mouse events straight to the label's mouse listener. setGain writes a start value and then
 * clears the record, so only the event under test shows.
 */
#include "views/DraggableLabelView.h"

#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"
#include "support/HostRecorder.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brisquel
{
namespace
{
using test::HostRecorder;


/** The label forwards its mouse events to the view's listener; the tests hand them over the same way. */
class DraggableLabelViewTest : public testing::Test
{
protected:
    DraggableLabelViewTest()
    {
        view.setSize (90, 20);
        processor.addListener (&host);
    }

    // host is declared after processor and destroyed first, so it is removed here while both still
    // exist.
    ~DraggableLabelViewTest() override { processor.removeListener (&host); }

    // The event sits dy pixels below the press position while its press position stays fixed, so
    // dy is the drag distance from the press.
    juce::MouseEvent at (int dy, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        return test::mouseEventInPixels (view.label, pressPosition.translated (0, dy), pressPosition, mods, clicks);
    }

    void setGain (float normalisedValue)
    {
        gain.setValueNotifyingHost (normalisedValue);
        host.clear();
    }

    test::TestProcessor processor;
    ApvtsManager manager { processor, processor };
    juce::RangedAudioParameter& gain { *manager.getApvts().getParameter (ParameterIds::masterGain) };
    DraggableLabelView view { manager.getApvts(), juce::Identifier (ParameterIds::masterGain) };
    CustomizableMouseListener& mouse { view.getLabelMouseListener() };
    HostRecorder host;
    // The centre of the 90 by 20 label.
    const juce::Point<int> pressPosition { 45, 10 };
};
} // namespace

TEST_F (DraggableLabelViewTest, ShowsTheValueTextAndFollowsChangesFromAnyThread)
{
    EXPECT_EQ (view.label.getText(), "0.0 dB");

    std::thread hostThread ([this] { gain.setValueNotifyingHost (gain.convertTo0to1 (-6.0f)); });
    hostThread.join();
    // The write from the other thread reaches the label only through the message loop, so messages
    // are pumped until the text changes.
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return view.label.getText() == "-6.0 dB"; }));
}

TEST_F (DraggableLabelViewTest, EveryDragEventIsOneGestureCountedFromThePress)
{
    struct Case
    {
        const char* name;
        float start;
        bool withCommand;
        std::vector<int> drags;         // vertical distances from the press, in pixels
        std::vector<float> written;     // one gesture with this value per drag
    };
    // Each drag counts from the press, not from the previous drag. 20 pixels move 0.1, so from 0.5
    // a drag of -20 gives 0.6 even after -100 reached 1.0, and results clamp at 0 and 1. With
    // command the base is 0.8, where a zero drag lands, instead of the start 0.3; -40 then gives
    // 1.0 and 10 gives 0.75.
    const Case cases[] = {
        { "up, down and past the ends", 0.5f, false, { -100, -20, 0, 100, 300, -500 }, { 1.0f, 0.6f, 0.5f, 0.0f, 0.0f, 1.0f } },
        { "command counts from the default", 0.3f, true, { 0, -40, 10 }, { 0.8f, 1.0f, 0.75f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setGain (c.start);
        const auto mods = c.withCommand ? juce::ModifierKeys (juce::ModifierKeys::commandModifier) : juce::ModifierKeys();

        mouse.mouseDown (at (0, mods));
        EXPECT_EQ (host.events, "") << "a press writes nothing";

        for (size_t i = 0; i < c.drags.size(); ++i)
        {
            SCOPED_TRACE ("drag " + juce::String (c.drags[i]));
            host.clear();
            mouse.mouseDrag (at (c.drags[i], mods));
            EXPECT_EQ (host.events, "BSE");
            ASSERT_EQ (host.values.size(), 1u);
            EXPECT_NEAR (host.values[0], c.written[i], 1.0e-6f);
        }

        host.clear();
        mouse.mouseUp (at (c.drags.back(), mods));
        EXPECT_EQ (host.events, "") << "a release writes nothing";
    }
}

TEST_F (DraggableLabelViewTest, WheelStepsAndStopsAtTheEnds)
{
    struct Case
    {
        float start, deltaY;
        bool reversed;
        float expected;
    };
    // A wheel delta of 1 moves 0.15 and -0.5 moves -0.075. Reversed flips the sign, and results
    // clamp, as 0.95 plus 0.15 gives 1.
    const Case cases[] = {
        { 0.5f, 1.0f, false, 0.65f }, { 0.5f, 1.0f, true, 0.35f },   { 0.5f, -0.5f, false, 0.425f },
        { 0.95f, 1.0f, false, 1.0f }, { 0.05f, -1.0f, false, 0.0f }, { 0.05f, 1.0f, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("start " + juce::String (c.start) + ", delta " + juce::String (c.deltaY) + (c.reversed ? ", reversed" : ""));
        setGain (c.start);
        mouse.mouseWheelMove (at (0), { 0.0f, c.deltaY, c.reversed, false, false });
        EXPECT_EQ (host.events, "BSE");
        EXPECT_NEAR (gain.getValue(), c.expected, 1.0e-6f);
    }
}

TEST_F (DraggableLabelViewTest, DoubleClickChangesNothing)
{
    setGain (0.3f);
    mouse.mouseDown (at (0));
    mouse.mouseUp (at (0));
    mouse.mouseDown (at (0, {}, 2));
    mouse.mouseDoubleClick (at (0, {}, 2));
    mouse.mouseUp (at (0, {}, 2));

    EXPECT_EQ (host.events, "");
}

TEST_F (DraggableLabelViewTest, ChangeArrivingAfterTheViewIsGoneDoesNothing)
{
    auto other = std::make_unique<DraggableLabelView> (manager.getApvts(), juce::Identifier (ParameterIds::masterGain));
    std::thread hostThread ([this] { gain.setValueNotifyingHost (0.9f); });
    hostThread.join();
    other.reset();
    // Three relay intervals leave time for any write queued for the destroyed view to arrive; the
    // test fails if handling it crashes or changes the value.
    test::pumpMessages (3 * ParameterChangeRelay::intervalMs);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f);
}

} // namespace brisquel
