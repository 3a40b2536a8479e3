// The editor's embedded images as the views decode them: sizes, alpha channel, and the
// places where a skin must agree with the views drawn over it.
#include "BinaryData.h"
#include "views/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
struct Artwork
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
    bool isSkin;
};

const Artwork artworks[] = {
    { "Light Mode Skin", BinaryData::Light_Mode_Skin_png, BinaryData::Light_Mode_Skin_pngSize, 1652, 1078, true },
    { "Dark Mode Skin", BinaryData::Dark_Mode_Skin_png, BinaryData::Dark_Mode_Skin_pngSize, 1652, 1078, true },
    { "Light Mode Active", BinaryData::Light_Mode_Active_png, BinaryData::Light_Mode_Active_pngSize, 264, 164, false },
    { "Dark Mode Active", BinaryData::Dark_Mode_Active_png, BinaryData::Dark_Mode_Active_pngSize, 264, 164, false },
    { "Info Icon", BinaryData::Info_Icon_png, BinaryData::Info_Icon_pngSize, 40, 40, false },
    { "Help Icon", BinaryData::Help_Icon_png, BinaryData::Help_Icon_pngSize, 40, 40, false },
    { "Slider Thumb", BinaryData::Slider_Thumb_png, BinaryData::Slider_Thumb_pngSize, 124, 148, false },
    { "Plugin Logo", BinaryData::Plugin_Logo_png, BinaryData::Plugin_Logo_pngSize, 668, 87, false },
    { "KELO Logo", BinaryData::KELO_Logo_png, BinaryData::KELO_Logo_pngSize, 190, 152, false },
    { "Navigation Close", BinaryData::Navigation_Close_png, BinaryData::Navigation_Close_pngSize, 64, 64, false },
};

juce::Image decode (const Artwork& artwork)
{
    return juce::ImageCache::getFromMemory (artwork.data, artwork.size);
}

/** Smallest and largest alpha over a rectangle of the image. */
std::pair<juce::uint8, juce::uint8> alphaRange (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::uint8 lowest = 255, highest = 0;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto alpha = pixels.getPixelColour (x, y).getAlpha();
            lowest = juce::jmin (lowest, alpha);
            highest = juce::jmax (highest, alpha);
        }
    }

    return { lowest, highest };
}
} // namespace

TEST (EditorArtwork, EveryImageDecodesAtItsDesignSizeWithAnAlphaChannel)
{
    for (const auto& artwork : artworks)
    {
        SCOPED_TRACE (artwork.name);
        const auto image = decode (artwork);

        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), artwork.width);
        EXPECT_EQ (image.getHeight(), artwork.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

// The editor is opaque and paints nothing under the skin; every other image is drawn over
// something else, and the image buttons lay their hover and press overlays on opaque pixels
// only, so each needs a transparent surround and a visible body.
TEST (EditorArtwork, SkinsAreOpaqueAndTheOtherImagesHaveTransparentSurrounds)
{
    for (const auto& artwork : artworks)
    {
        SCOPED_TRACE (artwork.name);
        const auto image = decode (artwork);
        ASSERT_TRUE (image.isValid());

        if (artwork.isSkin)
        {
            EXPECT_EQ (alphaRange (image, image.getBounds()).first, 255);
            continue;
        }

        const auto w = image.getWidth();
        const auto h = image.getHeight();

        for (const auto corner : { juce::Point<int> (0, 0), { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

        EXPECT_EQ (alphaRange (image, image.getBounds()).second, 255);
    }
}

// The level meters leave the rows between their clip boxes and bars, and the gaps between
// bars, unpainted, and paint nothing at all before they know their channel count. Under
// them both skins carry the meters' own background, 0xFF2D2D2D, so none of that shows as
// stripes or holes. Rectangles are the editor's design rectangles of the two meters.
TEST (EditorArtwork, SkinsCarryTheMeterBackgroundUnderBothMeters)
{
    const juce::Rectangle<int> meters[] = { { 174, 274, 56, 574 }, { 1450, 274, 56, 574 } };

    for (const auto& artwork : artworks)
    {
        if (! artwork.isSkin)
            continue;

        SCOPED_TRACE (artwork.name);
        const auto image = decode (artwork);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (const auto& meter : meters)
        {
            int otherPixels = 0;

            for (int y = meter.getY(); y < meter.getBottom(); ++y)
                for (int x = meter.getX(); x < meter.getRight(); ++x)
                    otherPixels += pixels.getPixelColour (x, y).getARGB() != 0xFF2D2D2D ? 1 : 0;

            EXPECT_EQ (otherPixels, 0) << meter.toString();
        }
    }
}

// The fader places the thumb image's centre at the value's position and draws nothing else;
// the value line across the cap must be that centre, or the thumb points beside the scale.
TEST (EditorArtwork, SliderThumbValueLineRunsThroughItsCentre)
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::Slider_Thumb_png, BinaryData::Slider_Thumb_pngSize);
    ASSERT_TRUE (image.isValid());

    const auto centreRow = image.getHeight() / 2;
    auto saturation = [&image] (int row) { return image.getPixelAt (image.getWidth() / 2, row).getSaturation(); };

    EXPECT_GT (saturation (centreRow - 1), 0.3f);
    EXPECT_GT (saturation (centreRow), 0.3f);
    EXPECT_LT (saturation (centreRow - 6), 0.15f);
    EXPECT_LT (saturation (centreRow + 6), 0.15f);
}

// The fader takes presses and wheel turns only inside a strip of the effective width around
// its centre line, and draws the thumb at one design pixel per image pixel. Whatever of the
// cap looks solid must lie in that strip, or grabbing the cap by its edge does nothing; a
// faint shadow may reach further.
TEST (EditorArtwork, SliderThumbCapIsNoWiderThanTheFadersGrabStrip)
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::Slider_Thumb_png, BinaryData::Slider_Thumb_pngSize);
    ASSERT_TRUE (image.isValid());

    int firstSolid = image.getWidth(), lastSolid = -1;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (alphaRange (image, { x, 0, 1, image.getHeight() }).second > 127)
        {
            firstSolid = juce::jmin (firstSolid, x);
            lastSolid = x;
        }
    }

    ASSERT_GE (lastSolid, firstSolid);
    const auto span = lastSolid - firstSolid + 1;
    const auto centreOffset = (firstSolid + lastSolid + 1) * 0.5 - image.getWidth() * 0.5;

    EXPECT_LE (span, AudioPluginAudioProcessorEditor::faderEffectiveWidth + 4);
    EXPECT_LE (std::abs (centreOffset), 2.0) << "solid columns " << firstSolid << " to " << lastSolid;
}
} // namespace brisquel
