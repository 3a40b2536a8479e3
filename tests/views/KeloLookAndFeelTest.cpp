/*
 * Checks how the custom look and feel draws labels by painting a label straight into a transparent
 * image and inspecting its pixels. The fixture installs one look and feel as the framework default
 * with a typeface from embedded data, then resets the default and clears the typeface cache on
 * teardown, so each test starts from the same fonts. One test reads the tag after '@' in a label's
 * name to choose the text colour or the framework's own drawing. The other compares the look and
 * feel's own drawing pixel for pixel against text drawn directly at an expected font height.
 */
#include "views/KeloLookAndFeel.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace brisquel
{
namespace
{
// Palette the tags are expected to select; pixels are compared as exact ARGB values, so a palette
// change must be mirrored here.
constexpr juce::uint32 colTextDefault = 0xFF726A72;
constexpr juce::uint32 colTextTitle = 0xFF222222;
constexpr juce::uint32 colTextIndicator = 0xFFFF9898;
constexpr juce::uint32 colTextControlName = 0xFF9BA6AF;
// Colours set only by the test and distinct from the palette, so a pixel of one of them can only
// come from the label's own colour, its background or its parent.
constexpr juce::uint32 ownText = 0xFF20A040;
constexpr juce::uint32 ownBackground = 0xFF1030C0;
constexpr juce::uint32 parentText = 0xFFC08020;

/** Installed the way the plug-in installs it: the framework's default, with Roboto Medium as
    default sans-serif typeface, so that the label's own look and feel and the fonts agree.
*/
class KeloLookAndFeelTest : public testing::Test
{
protected:
    KeloLookAndFeelTest()
    {
        // The typeface comes from embedded binary data, so the pixels compared below do not depend
        // on the fonts installed on the machine.
        lookAndFeel.setDefaultSansSerifTypeface (
            juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf,
                                                     (size_t) BinaryData::RobotoMedium_ttfSize));
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    ~KeloLookAndFeelTest() override
    {
        // Clears the default before the member look and feel is destroyed, so the framework keeps
        // no pointer to it once the fixture is gone.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    // Calls drawLabel directly instead of painting the component, so only the look and feel's
    // drawing is tested; the image starts fully transparent, so untouched pixels can be told from
    // drawn ones by their alpha.
    juce::Image paint (juce::Label& label)
    {
        juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g (image);
        lookAndFeel.drawLabel (g, label);
        return image;
    }

    KeloLookAndFeel lookAndFeel;
};

// Keeps only fully opaque colours, so antialiased glyph edges, which blend with transparency, drop
// out; a set of exactly one colour means every solid glyph pixel has that colour.
std::set<juce::uint32> opaqueColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() == 255)
                colours.insert (pixel.getARGB());
    return colours;
}

// Walks only the dimensions of a, so both images must have the same size.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int differences = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differences += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return differences;
}
} // namespace

TEST_F (KeloLookAndFeelTest, NameTagChoosesTheLabelDrawing)
{
    struct Case
    {
        const char* name;
        // Empty leaves the label's text colour unset; a value sets it on the label itself.
        std::optional<juce::uint32> labelColour;
        bool enabled;
        juce::uint32 textColour;
        // True where the name carries '@default-draw', which hands the label to the framework's
        // drawing and so fills the background.
        bool frameworkDrawing;
    };

    // The cases fix the precedence: a recognised tag's colour beats the label's own colour, which
    // beats the default. Tags match with exact case, so '@Indicator' falls back. Of two colour
    // tags the later one decides. With '@default-draw' the label keeps its own or the default
    // colour, whatever other tag it has.
    const Case cases[] = {
        { "Plain", std::nullopt, true, colTextDefault, false },
        { "Plain", ownText, true, ownText, false },
        { "Heading@title", std::nullopt, true, colTextTitle, false },
        { "GainVolumeLabel@indicator", ownText, true, colTextIndicator, false },
        { "SkinMode@control", std::nullopt, false, colTextControlName, false },
        { "@control@title", std::nullopt, true, colTextTitle, false },
        { "x@control @indicator", std::nullopt, true, colTextIndicator, false },
        { "Gain@Indicator", std::nullopt, true, colTextDefault, false },
        { "Gain@Indicator", ownText, true, ownText, false },
        { "Both@default-draw@title", ownText, true, ownText, true },
        { "@title@default-draw", std::nullopt, true, colTextDefault, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.labelColour ? " with own colour" : "")
                      + (c.enabled ? "" : " disabled"));
        // A label never takes its text colour from its parent.
        juce::Component parent;
        parent.setColour (juce::Label::textColourId, juce::Colour (parentText));
        juce::Label label (c.name, "HIH");
        parent.addAndMakeVisible (label);
        label.setBounds (0, 0, 160, 62);
        // An opaque background that only the framework drawing fills, so the pixel at (0, 0) tells
        // the two drawings apart.
        label.setColour (juce::Label::backgroundColourId, juce::Colour (ownBackground));
        label.setEnabled (c.enabled);
        if (c.labelColour)
            label.setColour (juce::Label::textColourId, juce::Colour (*c.labelColour));

        const auto image = paint (label);
        const auto colours = opaqueColours (image);
        EXPECT_EQ (colours.count (c.textColour), 1u);

        if (c.frameworkDrawing)
        {
            EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), ownBackground);
        }
        else
        {
            // The text alone: no background, no outline, no other colour at full strength.
            EXPECT_EQ (colours, std::set<juce::uint32> { c.textColour });
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        }
    }
}

// The text height follows the label's height only; long text ends in an ellipsis on one line.
TEST_F (KeloLookAndFeelTest, OwnDrawingSizesTheTextByTheLabelHeight)
{
    // Each label height maps to one font height in these cases: 16 gives 14, 19 gives 17, 40 gives
    // 37 and 62 gives 57. Width plays no part, because the long text in a 120-wide box gets the
    // same 37 as the 200-wide one.
    struct Case
    {
        int width;
        int height;
        float fontHeight;
        const char* text;
        juce::Justification justification;
    };

    const Case cases[] = {
        { 200, 16, 14.0f, "Stereo", juce::Justification::centred },
        { 200, 19, 17.0f, "Stereo", juce::Justification::centred },
        { 200, 40, 37.0f, "-12.5 dB", juce::Justification::centredRight },
        { 300, 62, 57.0f, "Dark", juce::Justification::left },
        { 120, 40, 37.0f, "A label text far too long for its box", juce::Justification::left },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " in height " + juce::String (c.height));
        juce::Label label ("Value@indicator", c.text);
        label.setBounds (0, 0, c.width, c.height);
        // A tiny bold font on the label, so an exact match proves the drawing ignores the label's
        // font and uses a plain one sized by the height.
        label.setFont (juce::Font (5.0f, juce::Font::bold));
        label.setJustificationType (c.justification);

        juce::Image expected (juce::Image::ARGB, c.width, c.height, true);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colour (colTextIndicator));
            g.setFont (juce::Font (c.fontHeight, juce::Font::plain));
            // The last argument asks drawText for an ellipsis when the text does not fit, which
            // the long case relies on.
            g.drawText (c.text, juce::Rectangle<float> (0.0f, 0.0f, (float) c.width, (float) c.height),
                        c.justification, true);
        }

        EXPECT_EQ (countDifferentPixels (paint (label), expected), 0);
    }
}

} // namespace brisquel
