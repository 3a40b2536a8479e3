/*
 * Tests the control strip: where its label, skin-mode button and info and help icons go for a
 * given width, and how the skin-mode button toggles "isDark" in the processor's tree and mirrors
 * that property in its image. It also checks how info and help presses reach registered listeners,
 * and which points let presses through to what lies behind. The fixture owns a processor, an empty
 * parameter tree and the config tree, and builds the view last, from the other two. Presses go
 * straight to the component getComponentAt picks, so mouse down and mouse up can be sent
 * separately.
 */
#include "views/ControlView.h"

#include "BinaryData.h"
#include "plugin/ConfigStateProperties.h"
#include "support/TestProcessor.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisquel
{
namespace
{
// The strip's controls at the editor's initial size (strip 377 pixels wide).
const juce::Point<int> skinModeButtonCentre { 240, 36 };
// Both centres lie inside the icon rectangles {309, 25, 20, 20} and {339, 25, 20, 20} of the
// 377-pixel layout.
const juce::Point<int> infoButtonCentre { 319, 35 };
const juce::Point<int> helpButtonCentre { 349, 35 };

// ImageCache hands back one shared image per data block, which is what lets the tests compare
// button images with ==.
juce::Image activeImage (bool dark)
{
    return dark ? juce::ImageCache::getFromMemory (BinaryData::Dark_Mode_Active_png, BinaryData::Dark_Mode_Active_pngSize)
                : juce::ImageCache::getFromMemory (BinaryData::Light_Mode_Active_png, BinaryData::Light_Mode_Active_pngSize);
}

using test::mouseEventAt;

/** Presses at a point of the root component: the component that a window would hand the
    press to gets mouse down and mouse up. Returns that component.
*/
juce::Component* pressAt (juce::Component& root, juce::Point<int> point, bool release = true)
{
    // A null result means no component claims the point; callers that need a press assert on it.
    auto* target = root.getComponentAt (point);
    if (target == nullptr)
        return nullptr;

    const auto local = target->getLocalPoint (&root, point).toFloat();
    target->mouseDown (mouseEventAt (*target, local));
    if (release)
        target->mouseUp (mouseEventAt (*target, local));
    return target;
}

juce::Image skinModeButtonImage (juce::Component& strip)
{
    // Null when the component at the centre is not an image button, so the image comparison fails
    // instead of crashing.
    auto* button = dynamic_cast<juce::ImageButton*> (strip.getComponentAt (skinModeButtonCentre));
    return button != nullptr ? button->getNormalImage() : juce::Image();
}

enum class Press
{
    info,
    help
};

// Each report is kept in order with the view that sent it, so tests check both the count and the
// sender.
struct RecordingListener final : ControlViewListener
{
    void onInfoButtonPressed (ControlView* view) override { presses.push_back ({ Press::info, view }); }
    void onHelpButtonPressed (ControlView* view) override { presses.push_back ({ Press::help, view }); }

    std::vector<std::pair<Press, ControlView*>> presses;
};

class ControlViewTest : public testing::Test
{
protected:
    ControlViewTest()
    {
        view.setBounds (0, 0, 377, 62);
        view.setVisible (true);
    }

    // The strip takes the parameter tree but reads none of it.
    test::TestProcessor processor;
    juce::AudioProcessorValueTreeState parameters { processor, nullptr, "Parameters", {} };
    juce::ValueTree processorState { ConfigStateProperties::configState };
    // Declared after the trees it is built from, so it is constructed after them and destroyed
    // before them.
    ControlView view { parameters, processorState };
};
} // namespace

TEST_F (ControlViewTest, LaysOutItsControlsByTheStripWidth)
{
    // The label and the icons enclose their scaled design rectangles; the skin-mode button
    // takes the nearest pixel of each value (a near half stays on its side).
    struct Case
    {
        int width;
        juce::Rectangle<int> label;
        juce::Rectangle<int> skinMode;
        juce::Rectangle<int> info;
        juce::Rectangle<int> help;
        float fontHeight;
    };

    // The 377 row is the unscaled layout, and the others scale it by width/377. At 1009 the scale
    // is about 2.676. The info icon's top 25 becomes 66.9 and its bottom 45 becomes 120.4,
    // enclosed as 66 to 121, height 55. Its left 309 becomes 827.0 and its right 329 becomes
    // 880.5, enclosed as 827 to 881, width 54.
    const Case cases[] = {
        { 377, { 161, 25, 45, 16 }, { 180, -2, 121, 75 }, { 309, 25, 20, 20 }, { 339, 25, 20, 20 }, 15.0f },
        { 754, { 322, 50, 90, 32 }, { 361, -3, 243, 151 }, { 618, 50, 40, 40 }, { 678, 50, 40, 40 }, 30.0f },
        { 100, { 42, 6, 13, 5 }, { 48, 0, 32, 20 }, { 81, 6, 7, 6 }, { 89, 6, 7, 6 }, 1500.0f / 377.0f },
        { 548, { 234, 36, 66, 24 }, { 262, -3, 177, 110 }, { 449, 36, 30, 30 }, { 492, 36, 30, 30 }, 15.0f * 548.0f / 377.0f },
        { 942, { 402, 62, 113, 41 }, { 450, -4, 303, 188 }, { 772, 62, 51, 51 }, { 847, 62, 51, 51 }, 15.0f * 942.0f / 377.0f },
        { 1009, { 430, 66, 122, 44 }, { 483, -5, 325, 202 }, { 827, 66, 54, 55 }, { 907, 66, 54, 55 }, 15.0f * 1009.0f / 377.0f },
        { 1442, { 615, 95, 173, 62 }, { 690, -7, 464, 289 }, { 1181, 95, 78, 78 }, { 1296, 95, 78, 78 }, 15.0f * 1442.0f / 377.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("strip width " + juce::String (c.width));
        // The height stays 124 in every case, so every rectangle and the font size follow the
        // width alone.
        view.setSize (c.width, 124);
        // Children are expected in the order label, skin-mode button, info, help.
        ASSERT_EQ (view.getNumChildComponents(), 4);
        auto* label = dynamic_cast<juce::Label*> (view.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), c.label);
        EXPECT_NEAR (label->getFont().getHeight(), c.fontHeight, 1.0e-4f);
        EXPECT_EQ (view.getChildComponent (1)->getBounds(), c.skinMode);
        EXPECT_EQ (view.getChildComponent (2)->getBounds(), c.info);
        EXPECT_EQ (view.getChildComponent (3)->getBounds(), c.help);
    }
}

TEST_F (ControlViewTest, ModeLabelUsesTheControlStyle)
{
    // (170, 32) falls inside the label's rectangle {161, 25, 45, 16} at width 377.
    auto* label = dynamic_cast<juce::Label*> (view.getComponentAt (juce::Point<int> (170, 32)));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Mode");
    EXPECT_TRUE (label->getName().contains ("@control"));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);
}

// Each press toggles "isDark" in the processor's tree at mouse down, and the button shows
// the active image of the new mode.
TEST_F (ControlViewTest, SkinModeButtonTogglesIsDarkAtMouseDown)
{
    ASSERT_FALSE (processorState.hasProperty (ConfigStateProperties::isDark));
    EXPECT_TRUE (skinModeButtonImage (view) == activeImage (false));

    for (const bool expectedDark : { true, false, true })
    {
        SCOPED_TRACE (expectedDark ? "to dark" : "to light");
        // Mouse down only: the property must already hold the new value before any release.
        ASSERT_NE (pressAt (view, skinModeButtonCentre, false), nullptr);
        const auto stored = processorState[ConfigStateProperties::isDark];
        // Stored as a bool, not as a number.
        EXPECT_TRUE (stored.isBool());
        EXPECT_EQ ((bool) stored, expectedDark);
        EXPECT_TRUE (skinModeButtonImage (view) == activeImage (expectedDark));

        auto* button = view.getComponentAt (skinModeButtonCentre);
        const auto local = button->getLocalPoint (&view, skinModeButtonCentre).toFloat();
        // The release must not toggle a second time.
        button->mouseUp (mouseEventAt (*button, local));
        EXPECT_EQ ((bool) processorState[ConfigStateProperties::isDark], expectedDark);
    }
}

// A restored state switches the button without a click; other properties, and "isDark" of a
// child tree, leave it alone.
TEST_F (ControlViewTest, ButtonFollowsTheTreeOnly)
{
    // A second handle to the same shared tree data; writes through it reach the view's listener
    // like any other write.
    juce::ValueTree restoringHandle = processorState;
    restoringHandle.setProperty (ConfigStateProperties::isDark, true, nullptr);
    EXPECT_TRUE (skinModeButtonImage (view) == activeImage (true));

    restoringHandle.setProperty ("somethingElse", 3, nullptr);
    EXPECT_TRUE (skinModeButtonImage (view) == activeImage (true));

    // A property change in a child also reaches listeners of its parent tree, so the view has to
    // check which tree changed.
    juce::ValueTree child ("Child");
    processorState.appendChild (child, nullptr);
    child.setProperty (ConfigStateProperties::isDark, false, nullptr);
    EXPECT_TRUE (skinModeButtonImage (view) == activeImage (true));

    restoringHandle.setProperty (ConfigStateProperties::isDark, false, nullptr);
    EXPECT_TRUE (skinModeButtonImage (view) == activeImage (false));
}

TEST_F (ControlViewTest, InfoAndHelpReportToEachListenerOnce)
{
    RecordingListener first, second, removed;
    view.addListener (&first);
    // Adding the same listener twice, and adding null, must still give one report per press.
    view.addListener (&first);
    view.addListener (nullptr);
    view.addListener (&second);
    view.addListener (&removed);
    view.removeListener (&removed);

    pressAt (view, infoButtonCentre);
    pressAt (view, helpButtonCentre);
    pressAt (view, infoButtonCentre, false); // reports at release only

    // Only the first info press and the help press count, and each report carries the view itself.
    const std::vector<std::pair<Press, ControlView*>> expected { { Press::info, &view }, { Press::help, &view } };
    EXPECT_EQ (first.presses, expected);
    EXPECT_EQ (second.presses, expected);
    EXPECT_TRUE (removed.presses.empty());
    // Info and help must not touch the skin property.
    EXPECT_FALSE (processorState.hasProperty (ConfigStateProperties::isDark));
}

TEST_F (ControlViewTest, ButtonsWithoutListenersDoNothing)
{
    pressAt (view, infoButtonCentre);
    pressAt (view, helpButtonCentre);
    // Passes as long as the presses neither crash nor write the skin property.
    EXPECT_FALSE (processorState.hasProperty (ConfigStateProperties::isDark));
}

// The strip overlaps the speaker layout view: presses on its empty parts reach what lies
// behind it, presses on its controls do not.
TEST_F (ControlViewTest, EmptyPartsLetPressesThrough)
{
    juce::Component window, behind;
    window.setBounds (0, 0, 377, 62);
    window.addAndMakeVisible (behind);
    behind.setBounds (window.getLocalBounds());
    // Added after behind, so the view lies on top and getComponentAt asks it first.
    window.addAndMakeVisible (view);
    window.setVisible (true);

    struct Case
    {
        juce::Point<int> point;
        bool reachesBehind;
    };

    // (100, 50) lies inside the strip's bounds but on no control, so it must fall through just as
    // the corners do.
    for (const auto& c : { Case { { 5, 5 }, true }, Case { { 100, 50 }, true }, Case { { 370, 55 }, true },
                           Case { { 170, 32 }, false }, Case { skinModeButtonCentre, false },
                           Case { infoButtonCentre, false }, Case { helpButtonCentre, false } })
    {
        SCOPED_TRACE (c.point.toString());
        EXPECT_EQ (window.getComponentAt (c.point) == &behind, c.reachesBehind);
    }
}

} // namespace brisquel
