#include "views/BackgroundImageView.h"

#include "BinaryData.h"
#include "plugin/ConfigStateProperties.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
juce::Image lightSkin()
{
    return juce::ImageCache::getFromMemory (BinaryData::Light_Mode_Skin_png, BinaryData::Light_Mode_Skin_pngSize);
}

juce::Image darkSkin()
{
    return juce::ImageCache::getFromMemory (BinaryData::Dark_Mode_Skin_png, BinaryData::Dark_Mode_Skin_pngSize);
}

/** Pixels on a coarse grid that differ between two images of one size. */
int countDifferences (const juce::Image& a, const juce::Image& b)
{
    int differences = 0;
    for (int y = 0; y < a.getHeight(); y += 7)
        for (int x = 0; x < a.getWidth(); x += 7)
            differences += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differences;
}

/** The view inside a parent at the skin's full size, painted the way a window paints it:
    through the view's cached image.
*/
class BackgroundImageViewTest : public testing::Test
{
protected:
    BackgroundImageViewTest()
    {
        parent.setBounds (0, 0, 1652, 1078);
        parent.addAndMakeVisible (view);
        view.setBounds (parent.getLocalBounds());
        parent.setVisible (true);
    }

    juce::Image paint() { return parent.createComponentSnapshot (parent.getLocalBounds()); }

    juce::ValueTree processorState { ConfigStateProperties::configState };
    juce::Component parent;
    BackgroundImageView view { processorState };
};
} // namespace

TEST_F (BackgroundImageViewTest, ReportsTheLightSkinSizeAsDesignSize)
{
    EXPECT_EQ (view.getSkinWidth(), 1652);
    EXPECT_EQ (view.getSkinHeight(), 1078);
}

// Every write, through any handle to the tree, redraws the cached skin.
TEST_F (BackgroundImageViewTest, SkinFollowsIsDark)
{
    ASSERT_GT (countDifferences (lightSkin(), darkSkin()), 1000);

    juce::ValueTree otherHandle = processorState;
    const juce::var absent;

    struct Step
    {
        juce::var isDark;
        bool dark;
    };

    for (const auto& step : { Step { absent, false }, Step { true, true }, Step { false, false },
                              Step { 1, true }, Step { absent, false } })
    {
        SCOPED_TRACE ("isDark " + step.isDark.toString());
        if (step.isDark.isVoid())
            otherHandle.removeProperty (ConfigStateProperties::isDark, nullptr);
        else
            otherHandle.setProperty (ConfigStateProperties::isDark, step.isDark, nullptr);

        const auto painted = paint();
        EXPECT_EQ (countDifferences (painted, step.dark ? darkSkin() : lightSkin()), 0);
    }
}

// The processor's handle may be pointed at another tree (a restored state); the view keeps
// listening to that handle and shows the new tree's skin.
TEST_F (BackgroundImageViewTest, FollowsTheHandleToAnotherTree)
{
    paint();
    juce::ValueTree restored { ConfigStateProperties::configState };
    restored.setProperty (ConfigStateProperties::isDark, true, nullptr);
    processorState = restored;
    EXPECT_EQ (countDifferences (paint(), darkSkin()), 0);

    restored.setProperty (ConfigStateProperties::isDark, false, nullptr);
    EXPECT_EQ (countDifferences (paint(), lightSkin()), 0);
}

// Proportions are not kept: a view of another shape is covered edge to edge (kept proportions
// would leave bands empty), and nothing is drawn beyond it.
TEST_F (BackgroundImageViewTest, StretchesTheSkinOverTheWholeView)
{
    const auto skin = lightSkin();
    for (const auto& corner : { juce::Point<int> (0, 0), { 1651, 0 }, { 0, 1077 }, { 1651, 1077 } })
        ASSERT_EQ (skin.getPixelAt (corner.x, corner.y).getAlpha(), 255);

    struct Case
    {
        int width;
        int height;
    };

    for (const auto& c : { Case { 826, 1078 }, Case { 1652, 300 }, Case { 413, 269 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        view.setBounds (0, 0, c.width, c.height);
        const auto painted = paint();

        for (const auto& inside : { juce::Point<int> (0, 0), { c.width - 1, 0 }, { 0, c.height - 1 },
                                    { c.width - 1, c.height - 1 }, { c.width / 2, c.height / 2 } })
            EXPECT_GE (painted.getPixelAt (inside.x, inside.y).getAlpha(), 240) << inside.toString(); // resampled edges

        for (const auto& outside : { juce::Point<int> (c.width, 0), { 0, c.height }, { c.width, c.height } })
            EXPECT_EQ (painted.getPixelAt (outside.x, outside.y).getAlpha(), 0) << outside.toString();
    }
}

} // namespace brisquel
