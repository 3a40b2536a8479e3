/*
 * Tests the fader bound to the master gain parameter by calling its mouse handlers directly and
 * recording what the host hears. The fixture registers a recorder on the test processor, sets the
 * gain to 0.5 and clears the recording, so each test starts from a known value with an empty log.
 * The press helper stores the press point, which drag and release reuse as the event's mouse-down
 * position. In these tests "BSE" is one begin, set and end sequence. Other tests cover the thumb
 * travel geometry, the value-to-position mapping, the painted thumb and a change that arrives
 * after the fader is destroyed.
 */
#include "views/KeloSlider.h"

#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"
#include "support/HostRecorder.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/TestProcessor.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace brisquel
{
namespace
{
using test::HostRecorder;


// Fills deltaX, deltaY, reversal, smooth and inertial in that order: only vertical movement, with
// no smooth or inertial scrolling.
juce::MouseWheelDetails wheel (float deltaY, bool reversed)
{
    return { 0.0f, deltaY, reversed, false, false };
}

const juce::ModifierKeys command { juce::ModifierKeys::commandModifier };

/** The smallest rectangle holding every pixel that is not fully transparent. */
juce::Rectangle<int> visibleBounds (const juce::Image& image)
{
    // An empty rectangle means nothing has been found yet. The first visible pixel seeds it and
    // later ones grow it by union, so a fully transparent image gives an empty result.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

class KeloSliderTest : public testing::Test
{
protected:
    KeloSliderTest()
    {
        // Registered before the setup write and then cleared, so the starting 0.5 never appears in
        // a test's recording.
        processor.addListener (&host);
        gain.setValueNotifyingHost (0.5f);
        host.clear();
    }

    // Members are destroyed in reverse order and host comes after processor, so without this the
    // recorder would die while still registered.
    ~KeloSliderTest() override { processor.removeListener (&host); }

    void press (KeloSlider& fader, juce::Point<int> at, juce::ModifierKeys mods = {})
    {
        pressPosition = at;
        fader.mouseDown (test::mouseEventInPixels (fader, at, at, mods));
    }

    // Both pass the stored press point as the mouse-down position, so drag distances are measured
    // from the latest press; release also happens at that point.
    void drag (KeloSlider& fader, juce::Point<int> to) { fader.mouseDrag (test::mouseEventInPixels (fader, to, pressPosition)); }
    void release (KeloSlider& fader) { fader.mouseUp (test::mouseEventInPixels (fader, pressPosition, pressPosition)); }

    test::TestProcessor processor;
    // Declaration order matters: the manager needs the processor, and apvts and gain are read from
    // the manager, so they must stay below it.
    ApvtsManager manager { processor, processor };
    juce::AudioProcessorValueTreeState& apvts { manager.getApvts() };
    juce::RangedAudioParameter& gain { *apvts.getParameter (ParameterIds::masterGain) };
    HostRecorder host;
    juce::Point<int> pressPosition;
};

// effectiveWidth is the width of the strip around the centre that accepts input; 0 leaves it
// unset.
std::unique_ptr<KeloSlider> makeFader (juce::AudioProcessorValueTreeState& apvts, int width, int height, int effectiveWidth)
{
    auto fader = std::make_unique<KeloSlider> (apvts, juce::Identifier (ParameterIds::masterGain));
    fader->setSize (width, height);
    fader->setEffectiveSliderWidth (effectiveWidth);
    return fader;
}
} // namespace

TEST_F (KeloSliderTest, ThumbTravelFollowsTheScaledThumb)
{
    struct Case
    {
        int width, height;
        float range, offset;
    };
    // Travel is the height less the thumb scaled to the width, never below 0, and the offset is
    // half the scaled thumb. At design width 124 the thumb is 148 high: 634 − 148 = 486, offset
    // 74. At width 93 the scale is 0.75: 476 − 111 = 365, offset 55.5.
    const Case cases[] = {
        { 124, 634, 486.0f, 74.0f }, // design size
        { 62, 317, 243.0f, 37.0f },  // half size
        { 93, 476, 365.0f, 55.5f },  // three quarters
        { 124, 148, 0.0f, 74.0f },   // exactly the thumb's height
        { 124, 100, 0.0f, 74.0f },   // shorter than the thumb: no travel, never negative
        { 0, 50, 50.0f, 0.0f },      // no width: no thumb
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto fader = makeFader (apvts, c.width, c.height, 0);
        EXPECT_FLOAT_EQ (fader->getSliderPosRange(), c.range);
        EXPECT_FLOAT_EQ (fader->getSliderPosOffset(), c.offset);
    }
}

TEST_F (KeloSliderTest, MapsValuesToThumbCentresAndBack)
{
    struct Case
    {
        int width, height;
        // position = offset + (1 − value) × range, with value clamped to 0 … 1. At 634 high, 0.25
        // gives 74 + 0.75 × 486 = 438.5. At 317 high, 0.8 gives 37 + 0.2 × 243 = 85.6.
        float value, position;
    };

    // Value to position; values outside 0 … 1 stay on the travel.
    const Case toPosition[] = {
        { 124, 634, 1.0f, 74.0f },   { 124, 634, 0.0f, 560.0f },  { 124, 634, 0.5f, 317.0f },
        { 124, 634, 0.25f, 438.5f }, { 124, 634, 1.5f, 74.0f },   { 124, 634, -0.5f, 560.0f },
        { 62, 317, 0.8f, 85.6f },    { 124, 100, 0.0f, 74.0f },   { 124, 100, 1.0f, 74.0f },
    };
    for (const auto& c : toPosition)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", value " + juce::String (c.value));
        EXPECT_NEAR (makeFader (apvts, c.width, c.height, 0)->normalisedToSliderPos (c.value), c.position, 1.0e-4f);
    }

    // Position to value; positions beyond the travel give 0 or 1, no travel gives 0.
    const Case toValue[] = {
        { 124, 634, 1.0f, 74.0f },  { 124, 634, 0.0f, 560.0f }, { 124, 634, 0.5f, 317.0f },
        { 124, 634, 1.0f, 0.0f },   { 124, 634, 0.0f, 634.0f }, { 62, 317, 0.8f, 85.6f },
        { 124, 148, 0.0f, 0.0f },   { 124, 100, 0.0f, 74.0f },  { 124, 100, 0.0f, -20.0f },
    };
    // The inverse: value = 1 − (position − offset) / range, clamped. At 317 high, 85.6 gives 1 −
    // 48.6 / 243 = 0.8. With no travel, at 148 or 100 high, the result is 0 for any position.
    for (const auto& c : toValue)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", position " + juce::String (c.position));
        EXPECT_NEAR (makeFader (apvts, c.width, c.height, 0)->sliderPosToNormalised (c.position), c.value, 1.0e-6f);
    }
}

TEST_F (KeloSliderTest, PressesAndWheelTurnsCountOnlyInsideTheEffectiveStrip)
{
    struct Case
    {
        int width, effectiveWidth, x;
        bool accepted;
    };
    // In these cases the accepted columns are centre ± strip / 2 with integer halves. Width 62 and
    // strip 24 give 31 ± 12, columns 19 to 43. A strip of 25 accepts the same columns, and a strip
    // of 0 accepts only column 31.
    const Case cases[] = {
        { 62, 24, 31, true }, { 62, 24, 43, true },  { 62, 24, 44, false }, { 62, 24, 19, true },
        { 62, 24, 18, false }, { 63, 24, 43, true }, { 63, 24, 44, false }, // centre 63 / 2 = 31
        { 62, 25, 43, true }, { 62, 25, 44, false }, { 62, 25, 18, false },
        { 62, 0, 31, true },  { 62, 0, 32, false },  { 62, 0, 30, false }, // not set yet: centre column only
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " wide, strip " + juce::String (c.effectiveWidth) + ", x " + juce::String (c.x));
        const auto fader = makeFader (apvts, c.width, 317, c.effectiveWidth);
        // An accepted press jumps the value to the pointer, which logs one sequence; a refused
        // press logs nothing.
        const auto expected = std::string (c.accepted ? "BSE" : "");

        host.clear();
        press (*fader, { c.x, 100 });
        EXPECT_EQ (host.events, expected);

        // A drag after a refused press writes nothing either.
        host.clear();
        drag (*fader, { c.x, 150 });
        EXPECT_EQ (host.events, expected);
        release (*fader);

        host.clear();
        // The wheel is refused at the same columns as a press.
        fader->mouseWheelMove (test::mouseEventInPixels (*fader, { c.x, 100 }, { c.x, 100 }), wheel (0.1f, false));
        EXPECT_EQ (host.events, expected);
    }
}

TEST_F (KeloSliderTest, EveryPressAndDragEventIsOneGesture)
{
    const auto fader = makeFader (apvts, 124, 634, 48);

    enum Action { pressAt, dragTo, releaseIt };
    struct Step
    {
        Action action;
        int y;
        std::optional<float> written; // one begin, set, end with this value, or nothing
    };
    // A press jumps the value to the pointer's thumb position and writes it even when unchanged. A
    // drag sets the value at the press plus the pixels moved up over the travel, clamped, and
    // writes nothing at the press height. For example, 398 gives 74 + (1 − 1/3) × 486, and 236 is
    // 162 pixels higher: 1/3 + 162/486 = 2/3.
    const Step steps[] = {
        { pressAt, 317, 0.5f },   // the thumb centre jumps to the pointer
        { dragTo, 74, 1.0f },
        { dragTo, 317, {} },      // back at the press height: nothing
        { dragTo, 560, 0.0f },
        { dragTo, 700, 0.0f },    // beyond the travel
        { releaseIt, 0, {} },
        { dragTo, 200, {} },      // released
        { pressAt, 398, 1.0f / 3.0f },
        { dragTo, 236, 2.0f / 3.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE ("step at y " + juce::String (step.y));
        host.clear();
        switch (step.action)
        {
            case pressAt: press (*fader, { 62, step.y }); break;
            case dragTo: drag (*fader, { 62, step.y }); break;
            case releaseIt: release (*fader); break;
        }

        EXPECT_EQ (host.events, step.written ? "BSE" : "");
        if (step.written)
        {
            // Asserted so the index below is in range.
            ASSERT_EQ (host.values.size(), 1u);
            EXPECT_NEAR (host.values[0], *step.written, 1.0e-6f);
        }
    }
}

TEST_F (KeloSliderTest, CommandPressResetsToTheDefaultAndDragsOnWithoutAJump)
{
    const auto fader = makeFader (apvts, 124, 634, 48);
    // Read from the parameter, so the test holds for whatever default it is registered with.
    const auto defaultValue = gain.getDefaultValue();

    press (*fader, { 62, 400 }, command);
    EXPECT_EQ (host.events, "BSE");
    EXPECT_FLOAT_EQ (gain.getValue(), defaultValue);

    host.clear();
    // A drag still at the press point changes nothing, so the first drag event does not undo the
    // reset.
    drag (*fader, { 62, 400 });
    EXPECT_EQ (host.events, "");

    // 49 pixels up from wherever the pointer pressed: the default plus 49 pixels of travel.
    drag (*fader, { 62, 351 });
    EXPECT_EQ (host.events, "BSE");
    // 49 / 486 is 49 pixels as a share of the 486-pixel travel at the design size.
    EXPECT_NEAR (gain.getValue(), defaultValue + 49.0f / 486.0f, 1.0e-5f);
}

TEST_F (KeloSliderTest, FaderWithoutTravelSetsZero)
{
    // Height 100 is below the 148-pixel thumb, so the travel is 0 and a press at any height maps
    // to 0.
    const auto fader = makeFader (apvts, 124, 100, 48);
    for (const auto y : { 0, 74, 99 })
    {
        gain.setValueNotifyingHost (0.5f);
        press (*fader, { 62, y });
        release (*fader);
        EXPECT_EQ (gain.getValue(), 0.0f) << "y " << y;
    }
}

TEST_F (KeloSliderTest, WheelStepsAndStopsAtTheEnds)
{
    struct Case
    {
        float start, deltaY;
        bool reversed;
        float expected;
    };
    // In these cases one wheel unit moves 0.15, negated when reversed, and the result is clamped
    // to 0 … 1: −0.5 from 0.5 gives 0.5 − 0.075 = 0.425, and 0.95 + 0.15 stops at 1.
    const Case cases[] = {
        { 0.5f, 1.0f, false, 0.65f }, { 0.5f, 1.0f, true, 0.35f },   { 0.5f, -0.5f, false, 0.425f },
        { 0.95f, 1.0f, false, 1.0f }, { 0.05f, -1.0f, false, 0.0f }, { 0.05f, 1.0f, true, 0.0f },
    };

    const auto fader = makeFader (apvts, 124, 634, 48);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("start " + juce::String (c.start) + ", delta " + juce::String (c.deltaY) + (c.reversed ? ", reversed" : ""));
        gain.setValueNotifyingHost (c.start);
        host.clear();
        fader->mouseWheelMove (test::mouseEventInPixels (*fader, { 62, 10 }, { 62, 10 }), wheel (c.deltaY, c.reversed));
        EXPECT_EQ (host.events, "BSE");
        EXPECT_NEAR (gain.getValue(), c.expected, 1.0e-6f);
    }
}

TEST_F (KeloSliderTest, DoubleClickDoesNothingBeyondItsPresses)
{
    const auto fader = makeFader (apvts, 124, 634, 48);
    const juce::Point<int> at { 62, 317 };

    fader->mouseDown (test::mouseEventInPixels (*fader, at, at));
    fader->mouseUp (test::mouseEventInPixels (*fader, at, at));
    // The second press carries a click count of 2, as a real double click would.
    fader->mouseDown (test::mouseEventInPixels (*fader, at, at, {}, 2));
    fader->mouseDoubleClick (test::mouseEventInPixels (*fader, at, at, {}, 2));
    fader->mouseUp (test::mouseEventInPixels (*fader, at, at, {}, 2));

    // Two presses give two sequences; the double-click handler adds none.
    EXPECT_EQ (host.events, "BSEBSE");
}

TEST_F (KeloSliderTest, PaintsTheThumbAtTheValue)
{
    const auto thumb = juce::ImageCache::getFromMemory (BinaryData::Slider_Thumb_png, BinaryData::Slider_Thumb_pngSize);
    // The expected tops below assume this 124 x 148 size.
    ASSERT_EQ (thumb.getWidth(), 124);
    ASSERT_EQ (thumb.getHeight(), 148);

    // At the thumb's own width the thumb is drawn pixel for pixel, its top at the thumb
    // centre less half its height.
    struct Case
    {
        int height;
        float value;
        int top;
    };
    // The top is the thumb centre less 74: value 0.5 gives 317 − 74 = 243, value 0 gives 560 − 74
    // = 486. With no travel the centre is 74, so the top is 0.
    const Case cases[] = {
        { 634, 1.0f, 0 }, { 634, 0.0f, 486 }, { 634, 0.5f, 243 },
        { 100, 0.0f, 0 }, { 100, 1.0f, 0 }, // no travel: always centred at half the thumb height
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("height " + juce::String (c.height) + ", value " + juce::String (c.value));
        const auto fader = makeFader (apvts, 124, c.height, 48);
        gain.setValueNotifyingHost (c.value);
        // Scale 1, so each snapshot pixel is one component pixel and lines up with the thumb
        // image.
        const auto image = fader->createComponentSnapshot (fader->getLocalBounds(), true, 1.0f);

        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < 124; ++x)
            {
                const auto inThumb = y >= c.top && y < c.top + 148;
                const auto expected = inThumb ? thumb.getPixelAt (x, y - c.top) : juce::Colours::transparentBlack;
                const auto actual = image.getPixelAt (x, y);
                // Opaque thumb pixels must match exactly; elsewhere only the alpha is compared,
                // within 1.
                const auto differs = expected.getAlpha() == 255 ? actual.getARGB() != expected.getARGB()
                                                                : std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) > 1;
                mismatches += differs ? 1 : 0;
            }
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST_F (KeloSliderTest, ScalesTheThumbToTheFaderWidth)
{
    const auto thumb = juce::ImageCache::getFromMemory (BinaryData::Slider_Thumb_png, BinaryData::Slider_Thumb_pngSize);

    // Half size: the thumb is 62 x 74, at value 0 its top is at the travel 243.
    const auto fader = makeFader (apvts, 62, 317, 24);
    gain.setValueNotifyingHost (0.0f);
    const auto drawn = visibleBounds (fader->createComponentSnapshot (fader->getLocalBounds(), true, 1.0f));
    // At half size the thumb is 62 x 74, and value 0 puts its centre at 37 + 243, so its top is at
    // 243. The halved visible rectangle moved down by 243 is where the drawing should appear.
    const auto expected = (visibleBounds (thumb).toFloat() * 0.5f).translated (0.0f, 243.0f).getSmallestIntegerContainer();

    ASSERT_FALSE (expected.isEmpty());
    EXPECT_TRUE (expected.expanded (1).contains (drawn)) << drawn.toString() << " in " << expected.toString();
    // Together the two containments allow the rectangles to differ by at most one pixel on each
    // edge, which covers resampling at half scale.
    EXPECT_TRUE (drawn.expanded (1).contains (expected)) << drawn.toString() << " covers " << expected.toString();
}

TEST_F (KeloSliderTest, ChangeArrivingAfterTheFaderIsGoneDoesNothing)
{
    auto fader = makeFader (apvts, 124, 634, 48);
    // The write happens on another thread and the fader is destroyed before any message is
    // delivered.
    std::thread hostThread ([this] { gain.setValueNotifyingHost (0.9f); });
    hostThread.join();
    fader.reset();
    // Pumps three relay intervals so that any queued callback gets its chance to run; the value
    // must stay at 0.9.
    test::pumpMessages (3 * ParameterChangeRelay::intervalMs);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f);
}

} // namespace brisquel
