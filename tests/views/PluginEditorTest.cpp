// The editor window: size limits, the layout of its views at any width, and the behaviours
// that cross views (About panel, help, skin mode, solo), on the real processor.
#include "plugin/AppDefines.h"
#include "plugin/ConfigStateProperties.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "views/PluginEditor.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
using Editor = AudioPluginAudioProcessorEditor;

/** The image buttons of a view, in child order. */
std::vector<juce::Button*> buttonsOf (juce::Component& parent)
{
    // Only children that cast to ImageButton are kept, in child order. The tests' fixed indices (0
    // skin mode, 1 info, 2 help) therefore depend on the order in which each view adds its image
    // buttons.
    std::vector<juce::Button*> buttons;
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::ImageButton*> (child))
            buttons.push_back (button);
    return buttons;
}

void click (juce::Button& button)
{
    // triggerClick only posts the click, so the button's handler runs when deliverPostedMessages
    // runs. A failed delivery ends only this helper, not the calling test.
    button.triggerClick();   // posts the click
    ASSERT_TRUE (test::deliverPostedMessages());
}

// The processor is declared first, so it is built before the editor that takes it and its
// ApvtsManager, and it is destroyed after the editor.
struct EditorFixture
{
    EditorFixture() : editor (processor, processor.getApvtsManager()) {}

    AudioPluginAudioProcessor processor;
    Editor editor;
};
} // namespace

// Limits are derived from the display with the skin ratio 1652/1078. For 1440 x 875 the height 875
// fits, giving a width of 875 × 1652/1078 ≈ 1340.9, so 1341. Large displays are capped at 1652 x
// 1078, and displays too small for the minimum give minimum and maximum both 826 x 539.
TEST (PluginEditor, SizeLimitsFollowTheMainDisplay)
{
    struct Case { double width, height; Editor::SizeLimits expected; };
    const Case cases[] = {
        { 1440, 875, { 826, 539, 1341, 875 } },
        { 1280, 775, { 826, 539, 1188, 775 } },
        { 2560, 1415, { 826, 539, 1652, 1078 } },
        { 800, 600, { 826, 539, 826, 539 } },
        { 1652, 1078, { 826, 539, 1652, 1078 } },
        { 3000, 500, { 826, 539, 826, 539 } },
    };
    for (const auto& c : cases)
    {
        const auto limits = Editor::computeSizeLimits (c.width, c.height, 1652, 1078, 1652.0 / 1078.0);
        EXPECT_TRUE (limits == c.expected) << c.width << " x " << c.height << " -> " << limits.minimumWidth << ", "
                                           << limits.minimumHeight << ", " << limits.maximumWidth << ", " << limits.maximumHeight;
    }
}

// The expected values match flooring each start and ceiling each end. At 0.75, the left edge 400
// gives 300 and the right edge 1198 gives 898.5, so 899 and a width of 599. The top edge 250 gives
// 187.5, so 187, and the bottom edge 884 gives 663, so a height of 476.
TEST (PluginEditor, ScaledRectanglesEncloseTheDesign)
{
    struct Case { juce::Rectangle<int> design; float scale; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { { 400, 84, 798, 960 }, 0.5f, { 200, 42, 399, 480 } },
        { { 1312, 250, 124, 634 }, 0.5f, { 656, 125, 62, 317 } },
        { { 174, 274, 56, 574 }, 0.5f, { 87, 137, 28, 287 } },
        { { 1450, 274, 56, 574 }, 0.5f, { 725, 137, 28, 287 } },
        { { 420, 900, 754, 124 }, 0.5f, { 210, 450, 377, 62 } },
        { { 1340, 892, 180, 40 }, 0.5f, { 670, 446, 90, 20 } },
        { { 106, 892, 196, 44 }, 0.5f, { 53, 446, 98, 22 } },
        { { 400, 84, 798, 960 }, 0.75f, { 300, 63, 599, 720 } },
        { { 1312, 250, 124, 634 }, 0.75f, { 984, 187, 93, 476 } },
        { { 420, 900, 754, 124 }, 0.75f, { 315, 675, 566, 93 } },
        { { 400, 84, 798, 960 }, 1.0f, { 400, 84, 798, 960 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::scaleDesignRectangle (c.design, c.scale), c.expected) << c.design.toString() << " at " << c.scale;
}

TEST (PluginEditor, OpensAt826x539AndKeepsTheSkinRatio)
{
    EditorFixture f;
    EXPECT_EQ (f.editor.getWidth(), 826);
    EXPECT_EQ (f.editor.getHeight(), 539);

    auto* constrainer = f.editor.getConstrainer();
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1652.0 / 1078.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 826);
    EXPECT_EQ (constrainer->getMinimumHeight(), 539);

    struct Case { int width; juce::Rectangle<int> speakers; juce::Rectangle<int> fader; int effectiveWidth; };
    for (const auto& c : { Case { 826, { 200, 42, 399, 480 }, { 656, 125, 62, 317 }, 24 },
                           Case { 1239, { 300, 63, 599, 720 }, { 984, 187, 93, 476 }, 36 },
                           Case { 1652, { 400, 84, 798, 960 }, { 1312, 250, 124, 634 }, 48 } })
    {
        // The height follows from the width and the skin ratio. The effective fader width scales
        // with it: 48 at 1652, 36 at 1239 and 24 at 826.
        f.editor.setSize (c.width, juce::roundToInt (c.width * 1078.0 / 1652.0));
        EXPECT_EQ (f.editor.getSpeakerLayoutView().getBounds(), c.speakers) << c.width;
        EXPECT_EQ (f.editor.getMasterGainSlider().getBounds(), c.fader) << c.width;
        EXPECT_EQ (f.editor.getMasterGainSlider().getEffectiveSliderWidth(), c.effectiveWidth) << c.width;
        EXPECT_EQ (f.editor.getModalView().getBounds(), f.editor.getLocalBounds());
    }
}

TEST (PluginEditor, InfoShowsTheAboutPanelEveryTimeAndItClosesItself)
{
    EditorFixture f;
    auto controlButtons = buttonsOf (f.editor.getControlView());
    ASSERT_EQ (controlButtons.size(), 3u);    // skin mode, info, help

    // Two rounds show that the About panel can be reopened after it has closed itself.
    for (int round = 0; round < 2; ++round)
    {
        click (*controlButtons[1]);
        EXPECT_TRUE (f.editor.getModalView().isVisible()) << round;
        EXPECT_EQ (f.editor.getAboutView().getParentComponent(), &f.editor.getModalView());

        auto aboutButtons = buttonsOf (f.editor.getAboutView());
        ASSERT_EQ (aboutButtons.size(), 1u);
        click (*aboutButtons[0]);
        EXPECT_FALSE (f.editor.getModalView().isVisible()) << round;
    }
}

TEST (PluginEditor, HelpOpensTheDocumentationAndChangesNothing)
{
    std::vector<juce::URL> opened;
    // openDocumentation is a replaceable static callable. It is swapped for a recorder so that no
    // browser opens, and the old value is restored once the editor's scope has ended.
    const auto previous = Editor::openDocumentation;
    Editor::openDocumentation = [&] (const juce::URL& url) { opened.push_back (url); };
    {
        EditorFixture f;
        juce::MemoryBlock before;
        f.processor.getStateInformation (before);

        click (*buttonsOf (f.editor.getControlView())[2]);
        ASSERT_EQ (opened.size(), 1u);
        EXPECT_EQ (opened[0].toString (false), AppDefines::documentURL.toString (false));

        juce::MemoryBlock after;
        f.processor.getStateInformation (after);
        // Comparing the processor's saved state before and after the click shows that opening the
        // help changes no state.
        EXPECT_EQ (before, after);
        EXPECT_FALSE (f.editor.getModalView().isVisible());
    }
    Editor::openDocumentation = previous;
}

TEST (PluginEditor, SkinModeButtonWritesTheProcessorsConfiguration)
{
    EditorFixture f;
    EXPECT_FALSE ((bool) f.processor.configState[ConfigStateProperties::isDark]);
    auto* skinMode = buttonsOf (f.editor.getControlView())[0];
    const auto centre = skinMode->getLocalBounds().getCentre().toFloat();
    const auto press = test::mouseEventAt (*skinMode, centre);
    // Cast to Component to call its mouseDown and mouseUp, so the button receives a real press and
    // release rather than triggerClick.
    static_cast<juce::Component*> (skinMode)->mouseDown (press);
    static_cast<juce::Component*> (skinMode)->mouseUp (press);
    ASSERT_TRUE (test::deliverPostedMessages());
    EXPECT_TRUE ((bool) f.processor.configState[ConfigStateProperties::isDark]);
}

TEST (PluginEditor, ClosingWhileTheAboutPanelIsShownAndReopeningRepeatedly)
{
    AudioPluginAudioProcessor processor;
    for (int i = 0; i < 5; ++i)
    {
        // Editors come from the processor itself. Odd rounds close without opening the panel and
        // even rounds close with the About panel open, and every round tells the processor before
        // the unique_ptr deletes the editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<Editor*> (editor.get()), nullptr);
        if (i % 2 == 0)
            click (*buttonsOf (dynamic_cast<Editor*> (editor.get())->getControlView())[1]);
        processor.editorBeingDeleted (editor.get());
    }
    // Gives messages still posted by the closed editors a chance to run after all of them are
    // gone.
    test::pumpMessages (50);
}

} // namespace brisquel
