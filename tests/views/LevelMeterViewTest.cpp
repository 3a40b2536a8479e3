/*
 * Tests the level meter view through its static helpers and by feeding levels from a fake
 * provider, calling update with the elapsed seconds and painting snapshots. nextLevel holds the
 * ballistics in decibels, getBarGeometry splits the width into bars and getBarTop maps a level to
 * a row. update reads the side the view was built for, reports whether the display changed and
 * keeps clip flags that a mouse press clears. Painting is checked at chosen pixels against the
 * palette below.
 */
#include "views/LevelMeterView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brisquel
{
namespace
{
// The painting tests expect blue bars at and below 0 dB and red bars above it, each a vertical
// gradient from the top colour to the bottom colour.
constexpr juce::uint32 colBackground = 0xFF2D2D2D;
constexpr juce::uint32 colClip = 0xFFD07965;
constexpr juce::uint32 colBlueTop = 0xFF31D5E1;
constexpr juce::uint32 colBlueBottom = 0xFF24A3BF;
constexpr juce::uint32 colRedTop = 0xFFD06765;
constexpr juce::uint32 colRedBottom = 0xFFF2816F;

// Peak and RMS return the same arrays, so whichever one the view reads, the test controls it
// through input and output.
class FakeLevels : public IOLevelProviderInterface
{
public:
    void getInputPeakLevels (juce::Array<float>& levels) const override { levels = input; }
    void getOutputPeakLevels (juce::Array<float>& levels) const override { levels = output; }
    void getInputRMSLevels (juce::Array<float>& levels) const override { levels = input; }
    void getOutputRMSLevels (juce::Array<float>& levels) const override { levels = output; }

    juce::Array<float> input, output;
};

// Inverse of 20 · log10: −6 dB is about 0.5, 0 dB is 1.
float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

std::vector<float> levelsOf (const LevelMeterView& view)
{
    return std::vector<float> (view.getMeterLevels().begin(), view.getMeterLevels().end());
}

std::vector<bool> clipsOf (const LevelMeterView& view)
{
    return std::vector<bool> (view.getClipFlags().begin(), view.getClipFlags().end());
}

juce::Image paint (LevelMeterView& view)
{
    return view.createComponentSnapshot (view.getLocalBounds());
}

// Allows a per-channel RGB difference for sampling gradients, but the alpha must match exactly.
bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() == b.getAlpha();
}

// A right-button press at (3, 40) built field by field and passed straight to mouseDown; the clip
// test expects it to clear the flags.
void pressMouse (LevelMeterView& view)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position { 3.0f, 40.0f };
    view.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), position,
                      juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                      juce::MouseInputSource::defaultTiltY, &view, &view, now, position, now, 1, false });
}
} // namespace

TEST (LevelMeterViewBallistics, RisesAtOnceAndFallsAt72DbPerSecondWithinTheRange)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float displayed, linear;
        double seconds;
        float expected;
    };

    // A rise is taken at once: 0.5 gives 20 · log10 0.5 = −6.0206. A fall is limited to 72 dB per
    // second: from −3 towards −20 dB (0.1 linear), 0.1 s allows only 7.2 dB, giving −10.2. After
    // 0.5 s the 36 dB allowance passes −20, so the target is reached. Results stay within −72 … +6
    // dB, and NaN or negative input counts as silence.
    const Case cases[] = {
        { -72.0f, 1.0f, 1.0 / 30.0, 0.0f },           // a louder level shows at once
        { -40.0f, 0.5f, 1.0 / 30.0, -6.0206f },
        { -3.0f, 0.1f, 0.1, -10.2f },                  // a quieter one only as fast as the fall
        { -3.0f, 0.1f, 0.5, -20.0f },
        { 0.0f, 0.0f, 0.5, -36.0f },                   // a stalled half second falls 36 dB at once
        { 0.0f, 0.0f, 1.0, -72.0f },                   // silence reaches the floor in one second
        { 0.0f, 0.0f, 3.0, -72.0f },
        { -72.0f, 0.0f, 1.0 / 30.0, -72.0f },
        { 6.0f, 0.0f, 0.0, 6.0f },
        { -72.0f, fromDb (10.0f), 1.0 / 30.0, 6.0f },  // +10 dB shows as +6
        { -72.0f, inf, 1.0 / 30.0, 6.0f },
        { 0.0f, nan, 0.5, -36.0f },                    // no number: silence
        { 0.0f, -0.5f, 0.5, -36.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (LevelMeterView::nextLevel (c.displayed, c.linear, c.seconds), c.expected, 1.0e-3f)
            << c.displayed << " dB, linear " << c.linear << ", " << c.seconds << " s";
}

TEST (LevelMeterViewGeometry, BarsShareTheWidthWithGapsWhileThereIsRoom)
{
    struct Case
    {
        int width, channels;
        float barWidth, step;
        int bars;
        bool single;
    };

    // While there are at least two pixels per channel, each bar is width / channels − 1 wide with
    // a one-pixel gap: 56 / 2 gives 27 and step 28. Below that there are no gaps: 47 / 24 for
    // both. Below one pixel per channel, one bar fills the width.
    const Case cases[] = {
        { 56, 2, 27.0f, 28.0f, 2, false },
        { 56, 24, 4.0f / 3.0f, 7.0f / 3.0f, 24, false },
        { 48, 24, 1.0f, 2.0f, 24, false },    // just room for one-pixel gaps
        { 47, 24, 47.0f / 24.0f, 47.0f / 24.0f, 24, false },
        { 28, 24, 7.0f / 6.0f, 7.0f / 6.0f, 24, false },
        { 24, 24, 1.0f, 1.0f, 24, false },
        { 20, 24, 20.0f, 20.0f, 1, true },    // narrower than one pixel a channel
        { 0, 2, 0.0f, 0.0f, 1, true },
    };

    for (const auto& c : cases)
    {
        const auto g = LevelMeterView::getBarGeometry (c.width, c.channels);
        const auto where = testing::Message() << c.width << " px, " << c.channels << " channels";
        EXPECT_FLOAT_EQ (g.barWidth, c.barWidth) << where;
        EXPECT_FLOAT_EQ (g.step, c.step) << where;
        EXPECT_EQ (g.numBars, c.bars) << where;
        EXPECT_EQ (g.singleBar, c.single) << where;
    }
}

TEST (LevelMeterViewGeometry, BarTopRunsFromTheViewBottomUpToTheClipBand)
{
    struct Case
    {
        float level;
        int height, top;
    };

    // top = 8 + round(−level / 72 × (height − 8)), with the level clamped to at most 0 and the
    // first 8 rows kept for the clip band. At 287 high, −36 dB gives 139.5, which rounds to 140,
    // so the top is 148. A view of 8 rows or fewer puts the top at its height.
    const Case cases[] = {
        { -72.0f, 287, 287 },  // empty
        { 0.0f, 287, 8 },      // full up to the clip band
        { 6.0f, 287, 8 },
        { -36.0f, 287, 148 },  // 139.5 rounds away from zero
        { -18.0f, 287, 78 },   // 69.75
        { -36.0f, 8, 8 },      // no meter area at all
        { 0.0f, 5, 5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LevelMeterView::getBarTop (c.level, c.height), c.top) << c.level << " dB, " << c.height << " px";
}

TEST (LevelMeterView, ReadsTheSideItWasMadeFor)
{
    FakeLevels provider;
    provider.input = { 1.0f, 0.0f, 0.0f };
    provider.output = { 0.0f, 0.5f };

    // Both views share one provider; each takes its channel count and levels only from its own
    // side.
    LevelMeterView input (provider, IOType::Input);
    LevelMeterView output (provider, IOType::Output);
    // An elapsed time of 0 still takes rises at once, so 1.0 reads 0 dB and silence reads the −72
    // floor.
    input.update (0.0);
    output.update (0.0);

    EXPECT_EQ (levelsOf (input), (std::vector<float> { 0.0f, -72.0f, -72.0f }));
    ASSERT_EQ (output.getMeterLevels().size(), 2);
    EXPECT_FLOAT_EQ (output.getMeterLevels()[1], 20.0f * std::log10 (0.5f));
}

TEST (LevelMeterView, ClipFlagsStickUntilAClickAndResetWithTheChannelCount)
{
    FakeLevels provider;
    provider.input = { 1.0f, fromDb (-1.0f) };
    LevelMeterView view (provider, IOType::Input);

    // Exactly 0 dB lights the clip flag; −1 dB does not.
    view.update (1.0 / 30.0);
    EXPECT_EQ (clipsOf (view), (std::vector<bool> { true, false }));

    provider.input = { 0.0f, 0.0f };
    view.update (0.5);
    EXPECT_EQ (clipsOf (view), (std::vector<bool> { true, false })); // sticky while the level falls

    const auto levels = levelsOf (view);
    pressMouse (view);
    EXPECT_EQ (clipsOf (view), (std::vector<bool> { false, false }));
    EXPECT_EQ (levelsOf (view), levels);

    provider.input = { fromDb (0.5f), 0.0f };
    view.update (1.0 / 30.0);
    EXPECT_EQ (clipsOf (view), (std::vector<bool> { true, false })); // still loud: lit again

    // Another layout: every channel starts at the floor with its box dark.
    provider.input = { 0.0f, 0.0f, 0.0f };
    // A new channel count resets every level to the floor and every flag.
    view.update (1.0 / 30.0);
    EXPECT_EQ (levelsOf (view), (std::vector<float> { -72.0f, -72.0f, -72.0f }));
    EXPECT_EQ (clipsOf (view), (std::vector<bool> { false, false, false }));
}

TEST (LevelMeterView, ReportsAChangeOnlyWhenTheDisplayChanges)
{
    FakeLevels provider;
    LevelMeterView view (provider, IOType::Output);
    view.setSize (56, 100);

    // Returns true only when something shown changed.
    EXPECT_FALSE (view.update (1.0 / 30.0)); // no channels yet
    provider.output = { 0.0f, 0.0f };
    EXPECT_TRUE (view.update (1.0 / 30.0));  // channels appear
    EXPECT_FALSE (view.update (1.0 / 30.0)); // silent at the floor

    provider.output = { 0.5f, 0.0f };
    EXPECT_TRUE (view.update (1.0 / 30.0));
    EXPECT_FALSE (view.update (1.0 / 30.0)); // steady level

    provider.output.clear();
    EXPECT_TRUE (view.update (1.0 / 30.0));  // channels gone
    EXPECT_FALSE (view.update (1.0 / 30.0));

    // After the channels vanish, the view paints nothing at all.
    const auto image = paint (view);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (LevelMeterView, PaintsBarsClipBoxesAndGaps)
{
    FakeLevels provider;
    LevelMeterView view (provider, IOType::Output);
    view.setSize (56, 100); // two bars of 27 pixels, gaps at x = 27 and 55; meter rows 8 to 99

    struct Pixel
    {
        int x, y;
        juce::uint32 colour;
        int tolerance;
    };

    struct Case
    {
        const char* what;
        std::vector<float> linear;
        std::vector<Pixel> pixels;
    };

    // Rows 0 to 5 hold the clip boxes, row 6 stays transparent and the meter starts at row 8. The
    // gap columns 27 and 55 are transparent beside the boxes but show the background colour in the
    // meter area. Gradient ends get a tolerance of 1 at the bottom and 10 near the top.
    const Case cases[] = {
        { "exactly 0 dB: full, blue, clip lit; the other bar empty",
          { 1.0f, 0.0f },
          { { 5, 2, colClip, 0 }, { 33, 2, colBackground, 0 }, { 27, 2, 0, 0 }, { 5, 6, 0, 0 },
            { 5, 99, colBlueBottom, 1 }, { 5, 9, colBlueTop, 10 }, { 33, 9, colBackground, 0 }, { 33, 99, colBackground, 0 },
            { 27, 50, colBackground, 0 }, { 55, 50, colBackground, 0 } } },
        { "above 0 dB: red",
          { fromDb (3.0f), fromDb (-36.0f) },
          { { 5, 99, colRedBottom, 1 }, { 5, 9, colRedTop, 10 }, { 33, 99, colBlueBottom, 1 }, { 33, 40, colBackground, 0 } } },
    };

    for (const auto& c : cases)
    {
        provider.output = juce::Array<float> (c.linear.data(), (int) c.linear.size());
        view.update (0.0);
        const auto image = paint (view);

        for (const auto& p : c.pixels)
            EXPECT_TRUE (coloursClose (image.getPixelAt (p.x, p.y), juce::Colour (p.colour), p.tolerance))
                << c.what << ": pixel " << p.x << ", " << p.y << " is " << image.getPixelAt (p.x, p.y).toDisplayString (true);
    }
}

TEST (LevelMeterView, TooNarrowShowsTheLoudestChannelInOneBar)
{
    FakeLevels provider;
    // 24 channels with only the last at full scale, so that the single bar has to pick the loudest
    // channel, wherever it is.
    provider.input.insertMultiple (0, 0.0f, 24);
    provider.input.set (23, 1.0f);

    LevelMeterView view (provider, IOType::Input);
    // 20 pixels for 24 channels is under one pixel each, so one bar spans the whole width, clip
    // box included.
    view.setSize (20, 100);
    view.update (0.0);
    const auto image = paint (view);

    EXPECT_EQ (image.getPixelAt (19, 2).getARGB(), colClip);
    EXPECT_TRUE (coloursClose (image.getPixelAt (10, 99), juce::Colour (colBlueBottom), 1));
    EXPECT_TRUE (coloursClose (image.getPixelAt (0, 10), juce::Colour (colBlueTop), 10));
}

TEST (LevelMeterView, LowViewDrawsOnlyTheClipBoxes)
{
    FakeLevels provider;
    provider.output = { 1.0f, 1.0f };
    LevelMeterView view (provider, IOType::Output);
    // Six rows hold only the clip boxes: row 4 is lit wherever a bar is and row 5 stays
    // transparent.
    view.setSize (56, 6);
    view.update (0.0);
    const auto image = paint (view);

    for (int x = 0; x < 56; ++x)
    {
        const auto inBox = x != 27 && x != 55;
        EXPECT_EQ (image.getPixelAt (x, 4).getARGB(), inBox ? colClip : 0u) << x;
        EXPECT_EQ (image.getPixelAt (x, 5).getAlpha(), 0) << x;
    }
}

} // namespace brisquel
