/*
 * Tests the about panel inside a modal overlay on a window of the editor's size. The panel should
 * open at a fixed place, close only through its close button, scale that button with its width,
 * and paint its credits, version and logos in set rectangles. The fixture installs the plug-in's
 * look and feel and embedded typeface before anything paints, and takes them down again
 * afterwards. Clicks are handed straight to the component a window would pick. Painting is checked
 * by counting exact pixel colours in a snapshot of the window.
 */
#include "views/AboutView.h"

#include "BinaryData.h"
#include "views/KeloLookAndFeel.h"
#include "views/ModalView.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
constexpr juce::uint32 colText = 0xFF726A72;
constexpr juce::uint32 colContentBackground = 0xFFE5EAF0;

// Rectangles are in the panel's own coordinates at its 585 by 427 size; the tests add the panel's
// position before reading window pixels.
const juce::Rectangle<int> creditsArea { 39, 112, 485, 266 };
const juce::Rectangle<int> versionArea { 393, 48, 120, 19 };
const juce::Rectangle<int> pluginLogoArea { 40, 33, 309, 35 };
const juce::Rectangle<int> keloLogoArea { 447, 323, 95, 76 };
const juce::Rectangle<int> closeButtonArea { 516, 27, 32, 32 };

using test::mouseEventAt;

/** A press and release where a window would deliver them. */
void clickAt (juce::Component& root, juce::Point<int> point)
{
    // getComponentAt returns the deepest visible child under the point; the point is then turned
    // into that child's coordinates before the press and release are sent.
    auto* target = root.getComponentAt (point);
    ASSERT_NE (target, nullptr);
    const auto local = target->getLocalPoint (&root, point).toFloat();
    target->mouseDown (mouseEventAt (*target, local));
    target->mouseUp (mouseEventAt (*target, local));
}

/** The editor's arrangement, with the plug-in's look and feel and typeface installed. */
class AboutViewTest : public testing::Test
{
protected:
    AboutViewTest()
    {
        lookAndFeel.setDefaultSansSerifTypeface (
            juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf, (size_t) BinaryData::RobotoMedium_ttfSize));
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        window.setBounds (0, 0, 826, 539);
        window.addChildComponent (modal);
        modal.setBounds (window.getLocalBounds());
        window.setVisible (true);
    }

    // The body runs before the members are destroyed. Clearing the content here keeps the modal
    // from pointing at the panel, which is destroyed first. The global default is reset before the
    // look-and-feel member it points at goes away.
    ~AboutViewTest() override
    {
        modal.setContentComponent (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    /** What the editor does on the info button. */
    void openAbout()
    {
        modal.setContentComponent (&about);
        modal.show();
    }

    KeloLookAndFeel lookAndFeel;
    juce::Component window;
    ModalView modal;
    AboutView about;
};

// Only exact ARGB matches count, so antialiased pixels in blended colours are not counted.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
    return count;
}
} // namespace

TEST_F (AboutViewTest, OpensAndClosesThroughItsCloseButton)
{
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 585, 427));

    // Two rounds, so a close must leave the overlay able to open again the same way.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("opening " + juce::String (round + 1));
        openAbout();
        ASSERT_TRUE (modal.isVisible());
        // The window has 241 spare pixels across and 112 down; the panel sits at 121 and 56, half
        // of each, with the odd pixel on the left.
        EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (121, 56, 585, 427));
        // Reopening must not add the panel to the overlay a second time.
        EXPECT_EQ (modal.getNumChildComponents(), 1);

        // A press on the panel beside the button leaves it open.
        clickAt (window, about.getPosition() + juce::Point<int> (300, 200));
        EXPECT_TRUE (modal.isVisible());

        clickAt (window, about.getPosition() + closeButtonArea.getCentre());
        EXPECT_FALSE (about.isVisible());
        EXPECT_FALSE (modal.isVisible());
    }
}

TEST_F (AboutViewTest, CloseButtonScalesWithTheViewWidth)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> button;
    };

    // Only the width sets the scale; the height stays 427. At 1170 every value doubles. At 400 the
    // scale is 400/585, so the left edge 516 becomes 352.8 and the right edge 548 becomes 374.7;
    // the enclosing pixels 352 to 375 give a width of 23.
    for (const auto& c : { Case { 585, closeButtonArea }, Case { 1170, { 1032, 54, 64, 64 } },
                           Case { 400, { 352, 18, 23, 23 } } })
    {
        SCOPED_TRACE (c.width);
        about.setSize (c.width, 427);
        ASSERT_EQ (about.getNumChildComponents(), 1);
        EXPECT_EQ (about.getChildComponent (0)->getBounds(), c.button);
    }
}

// Painted over its panel: text in 0xFF726A72, logos in their places, and the panel's own
// colour wherever nothing is drawn.
TEST_F (AboutViewTest, PaintsItsTextsAndLogosOnThePanel)
{
    openAbout();
    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    const auto offset = about.getPosition();
    const auto at = [&] (juce::Rectangle<int> area) { return area + offset; };

    // A negative trim grows the area 14 pixels upward, so glyphs reaching above the credits' top
    // edge still count.
    EXPECT_GT (countPixels (image, at (creditsArea.withTrimmedTop (-14)), colText), 500);
    EXPECT_GT (countPixels (image, at (versionArea), colText), 20);

    // The logos cover their rectangles in other colours than the panel's.
    for (const auto& logo : { pluginLogoArea, keloLogoArea })
    {
        SCOPED_TRACE (logo.toString());
        const auto area = at (logo);
        // Fewer than nine in ten pixels may show the panel colour, so most of each logo rectangle
        // must be covered.
        EXPECT_LT (countPixels (image, area, colContentBackground), area.getWidth() * area.getHeight() * 9 / 10);
    }

    for (const auto& blank : { juce::Point<int> (10, 10), { 570, 200 }, { 20, 410 }, { 380, 80 }, { 560, 410 } })
        EXPECT_EQ (image.getPixelAt (offset.x + blank.x, offset.y + blank.y).getARGB(), colContentBackground)
            << blank.toString();
}

// The credits wrap inside their area and keep clear of the product logo and the panel's
// edges; the version fits its box without an ellipsis.
TEST_F (AboutViewTest, TextsFitTheirAreas)
{
    const juce::Font font (15.0f);
    juce::GlyphArrangement credits;
    // Lays the credits out in the credits rectangle with 3 pixels of extra leading, then takes the
    // box of every glyph, whitespace included.
    credits.addJustifiedText (font, AboutView::getCreditsText(), 39.0f, 112.0f, 485.0f, juce::Justification::topLeft, 3.0f);
    const auto bounds = credits.getBoundingBox (0, -1, true);

    EXPECT_GE (bounds.getX(), 39.0f);
    EXPECT_LE (bounds.getRight(), 524.0f);
    EXPECT_LE (bounds.getBottom(), (float) keloLogoArea.getY());
    // At least one pixel wide, so an empty version string fails as well.
    EXPECT_GE (font.getStringWidthFloat (AboutView::getVersionText()), 1.0f);
    EXPECT_LE (font.getStringWidthFloat (AboutView::getVersionText()), (float) versionArea.getWidth());
}

TEST_F (AboutViewTest, NamesTheProductAndItsSources)
{
    EXPECT_EQ (AboutView::getVersionText(), "Version 3.3.2");

    const auto credits = AboutView::getCreditsText();
    for (const char* name : { "KELO Processor Vesk", "Brisquel", "MIT KEMAR", "Bill Gardner", "Keith Martin",
                              "MIT Media Lab", "1994", "libmysofa", "Roboto Medium", "Apache License 2.0", "JUCE",
                              "GPL-3.0" })
        EXPECT_TRUE (credits.contains (name)) << name;
    // fromUTF8 reads the two bytes as one character, which the credits must contain.
    EXPECT_TRUE (credits.contains (juce::String::fromUTF8 ("\xc2\xa9")));
}

} // namespace brisquel
