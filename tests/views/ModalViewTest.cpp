#include "views/ModalView.h"

#include <gtest/gtest.h>

#include <memory>

namespace brisquel
{
namespace
{
constexpr juce::uint32 colContentOutside = 0x66000000;
constexpr juce::uint32 colContentBackground = 0xFFE5EAF0;

/** The editor's arrangement: views in front of each other and the overlay, hidden, over the
    whole window. The content paints nothing, so the panel shows through it.
*/
class ModalViewTest : public testing::Test
{
protected:
    ModalViewTest()
    {
        window.addAndMakeVisible (control);
        window.addChildComponent (modal);
        window.addAndMakeVisible (laterControl);
        content.setSize (585, 427);
        setWindowSize (826, 539);
        window.setVisible (true);
    }

    void setWindowSize (int width, int height)
    {
        window.setSize (width, height);
        control.setBounds (window.getLocalBounds());
        laterControl.setBounds (0, 0, 50, 50);
        modal.setBounds (window.getLocalBounds());
    }

    juce::Image paintOverlay() { return modal.createComponentSnapshot (modal.getLocalBounds()); }

    juce::Component window, control, laterControl, content;
    ModalView modal;
};

juce::uint32 argb (const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt (p.x, p.y).getARGB();
}
} // namespace

TEST_F (ModalViewTest, WithoutContentShowDoesNothingAndPaintOnlyDims)
{
    modal.show();
    EXPECT_FALSE (modal.isVisible());

    const auto image = paintOverlay();
    for (int y = 0; y < image.getHeight(); y += 13)
        for (int x = 0; x < image.getWidth(); x += 13)
            ASSERT_EQ (argb (image, { x, y }), colContentOutside) << x << ", " << y;
}

// The content keeps its size, centred by whole-pixel halves, also in a window smaller than it.
TEST_F (ModalViewTest, ShowsTheContentCentredInFrontOfEverything)
{
    struct Case
    {
        int width;
        int height;
        juce::Point<int> contentPosition;
    };

    for (const auto& c : { Case { 826, 539, { 121, 56 } }, Case { 1652, 1078, { 534, 326 } },
                           Case { 1239, 809, { 327, 191 } }, Case { 600, 400, { 8, -13 } } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        setWindowSize (c.width, c.height);
        modal.setContentComponent (&content);
        modal.show();

        EXPECT_TRUE (modal.isVisible());
        EXPECT_TRUE (content.isVisible());
        EXPECT_EQ (content.getParentComponent(), &modal);
        EXPECT_EQ (window.getChildComponent (window.getNumChildComponents() - 1), &modal);
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (c.contentPosition.x, c.contentPosition.y, 585, 427));

        content.setVisible (false);
        EXPECT_FALSE (modal.isVisible());
    }
}

TEST_F (ModalViewTest, ResizingWhileShownRecentresTheContent)
{
    modal.setContentComponent (&content);
    modal.show();
    setWindowSize (1652, 1078);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (534, 326, 585, 427));
    EXPECT_TRUE (modal.isVisible());
}

// Closing only happens when the content hides: the dimmed area takes every press (the views
// under it get none), and neither presses nor keys close it.
TEST_F (ModalViewTest, PressesAndKeysLeaveItOpen)
{
    modal.setContentComponent (&content);
    modal.show();

    EXPECT_EQ (window.getComponentAt (juce::Point<int> (10, 10)), &modal);
    EXPECT_EQ (window.getComponentAt (juce::Point<int> (400, 250)), &content);

    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press { juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                   juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   &modal, &modal, now, { 10.0f, 10.0f }, now, 1, false };
    modal.mouseDown (press);
    modal.mouseUp (press);
    modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

    EXPECT_TRUE (modal.isVisible());
    EXPECT_TRUE (modal.getWantsKeyboardFocus());
}

// Each setting detaches the previous content; the same content twice stays a single child.
TEST_F (ModalViewTest, ContentIsReplacedAndDetached)
{
    juce::Component other;
    other.setSize (100, 80);

    modal.setContentComponent (&content);
    modal.setContentComponent (&content);
    EXPECT_EQ (modal.getNumChildComponents(), 1);

    modal.setContentComponent (&other);
    EXPECT_EQ (content.getParentComponent(), nullptr);
    EXPECT_EQ (other.getParentComponent(), &modal);
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (363, 229, 100, 80));

    // The detached content no longer closes the overlay.
    modal.show();
    content.setVisible (false);
    EXPECT_TRUE (modal.isVisible());

    modal.setContentComponent (nullptr);
    EXPECT_EQ (other.getParentComponent(), nullptr);
    EXPECT_EQ (modal.getNumChildComponents(), 0);
    modal.show();
    EXPECT_TRUE (modal.isVisible()); // show without content changes nothing
}

TEST_F (ModalViewTest, ContentDeletedWhileShownIsForgotten)
{
    auto owned = std::make_unique<juce::Component>();
    owned->setSize (200, 100);
    modal.setContentComponent (owned.get());
    modal.show();

    owned.reset();
    EXPECT_EQ (modal.getContentComponent(), nullptr);
    EXPECT_EQ (modal.getNumChildComponents(), 0);
    EXPECT_FALSE (modal.isVisible());

    modal.show();
    EXPECT_FALSE (modal.isVisible());
    modal.setSize (700, 500); // lays out and paints without the content
    EXPECT_EQ (argb (paintOverlay(), { 350, 250 }), colContentOutside);
}

// The editor goes while the panel is open: the content outlives the overlay, detached and
// usable again.
TEST_F (ModalViewTest, OverlayDestroyedWhileShownReleasesTheContent)
{
    {
        ModalView closing;
        closing.setSize (826, 539);
        closing.setContentComponent (&content);
        closing.show();
    }
    EXPECT_EQ (content.getParentComponent(), nullptr);
    content.setVisible (false); // would reach the dead overlay if it still listened
    content.setVisible (true);

    modal.setContentComponent (&content);
    modal.show();
    EXPECT_TRUE (modal.isVisible());
}

TEST_F (ModalViewTest, PaintsARoundedShadowedPanelUnderTheContent)
{
    modal.setContentComponent (&content);
    modal.show();
    const auto topLeft = content.getPosition();
    const auto image = paintOverlay();

    EXPECT_EQ (argb (image, { 2, 2 }), colContentOutside);
    EXPECT_EQ (argb (image, content.getBounds().getCentre()), colContentBackground);
    EXPECT_EQ (argb (image, topLeft + juce::Point<int> (20, 0)), colContentBackground);
    EXPECT_EQ (argb (image, topLeft + juce::Point<int> (4, 4)), colContentBackground);
    EXPECT_NE (argb (image, topLeft), colContentBackground); // the corner is rounded off

    // Around the panel the shadow darkens the dimming.
    const auto beside = image.getPixelAt (topLeft.x - 2, topLeft.y + 200);
    EXPECT_EQ (beside.getARGB() & 0x00FFFFFF, 0u);
    EXPECT_GT (beside.getAlpha(), 0x66);
}

// Corner and shadow grow with the overlay's width; the content keeps its size.
TEST_F (ModalViewTest, CornerAndShadowScaleWithTheWidth)
{
    modal.setContentComponent (&content);
    modal.show();

    const auto shadeAt = [this] (juce::Point<int> offsetFromTopLeft)
    {
        const auto image = paintOverlay();
        const auto p = content.getPosition() + offsetFromTopLeft;
        return image.getPixelAt (p.x, p.y);
    };

    // (4, 2) lies inside a corner of radius 8.6 but outside one of radius 17.2.
    const auto cornerSmall = shadeAt ({ 4, 2 });
    const auto shadowSmall = shadeAt ({ -8, 200 });
    setWindowSize (1652, 1078);
    const auto cornerLarge = shadeAt ({ 4, 2 });
    const auto shadowLarge = shadeAt ({ -8, 200 });

    EXPECT_EQ (content.getBounds().getWidth(), 585);
    EXPECT_EQ (cornerSmall.getARGB(), colContentBackground);
    EXPECT_NE (cornerLarge.getARGB(), colContentBackground);
    EXPECT_GT (shadowLarge.getAlpha(), shadowSmall.getAlpha());
}

} // namespace brisquel
