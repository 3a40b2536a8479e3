/*
 * A timer polls the provider's RMS levels for one side. update converts each channel's linear
 * level to decibels, lets the shown level rise at once but fall at 72 dB per second, and latches a
 * channel's clip flag once it reaches 0 dB. A change in channel count resets both arrays. paint
 * draws a clip box and a gradient bar per channel, and a mouse press clears every clip flag. The
 * static helpers getBarGeometry and getBarTop map channel count and level to pixels.
 */
#include "views/LevelMeterView.h"

#include <algorithm>
#include <cmath>

namespace brisquel
{
namespace
{
const juce::Colour colBackground { 0xFF2D2D2D };
const juce::Colour colClip = juce::Colour::fromHSV (11.0f / 360.0f, 0.513f, 0.817f, 1.0f);
const juce::Colour colBlueTop = juce::Colour::fromHSV (184.0f / 360.0f, 0.783f, 0.883f, 1.0f);
const juce::Colour colBlueBottom = juce::Colour::fromHSV (191.0f / 360.0f, 0.81f, 0.75f, 1.0f);
const juce::Colour colRedTop = juce::Colour::fromHSV (1.0f / 360.0f, 0.513f, 0.817f, 1.0f);
const juce::Colour colRedBottom = juce::Colour::fromHSV (8.0f / 360.0f, 0.54f, 0.95f, 1.0f);

/** What silence, or a level that is no positive number, counts as. */
constexpr float silenceDb = -100.0f;

// With 30 ms between ticks a falling level drops 2.16 dB.
constexpr double fallDbPerSecond = 72.0;
} // namespace

LevelMeterView::LevelMeterView (const IOLevelProviderInterface& provider, IOType side)
    : levelProvider (provider),
      ioType (side)
{
    startTimerHz (timerHz);
    // The reference time for the first elapsed-time measurement.
    lastTickTime = std::chrono::steady_clock::now();
}

LevelMeterView::~LevelMeterView()
{
    stopTimer();
}

void LevelMeterView::mouseDown (const juce::MouseEvent&)
{
    // Clip indicators stay lit until any click on the view clears them all.
    for (auto& flag : clipFlags)
        flag = false;

    repaint();
}

void LevelMeterView::resized()
{
}

void LevelMeterView::timerCallback()
{
    // Real elapsed time, so the fall rate holds whatever the timer's actual period.
    const auto now = std::chrono::steady_clock::now();
    // Nanoseconds converted to seconds as a double.
    const auto elapsed = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now - lastTickTime).count() / 1e9;
    lastTickTime = now;

    update (elapsed);
}

bool LevelMeterView::update (double elapsedSeconds)
{
    // The provider fills linearLevels with one value per channel.
    if (ioType == IOType::Input)
        levelProvider.getInputRMSLevels (linearLevels);
    else
        levelProvider.getOutputRMSLevels (linearLevels);

    auto changed = false;
    const auto numChannels = linearLevels.size();

    // A new channel count restarts every meter at the floor and clears every clip flag; changed
    // forces a repaint even if all levels sit at the floor.
    if (numChannels != meterLevels.size())
    {
        meterLevels.clearQuick();
        meterLevels.insertMultiple (0, floorDb, numChannels);
        clipFlags.clearQuick();
        clipFlags.insertMultiple (0, false, numChannels);
        changed = true;
    }

    for (int i = 0; i < numChannels; ++i)
    {
        const auto level = nextLevel (meterLevels.getUnchecked (i), linearLevels.getUnchecked (i), elapsedSeconds);

        if (level != meterLevels.getUnchecked (i))
        {
            meterLevels.set (i, level);
            changed = true;
        }

        // The flag latches once a level reaches 0 dB or more; setting it only when unset avoids
        // needless repaints.
        if (level >= 0.0f && ! clipFlags.getUnchecked (i))
        {
            clipFlags.set (i, true);
            changed = true;
        }
    }

    // A silent meter resting at the floor costs no repaint.
    if (changed)
        repaint();

    return changed;
}

float LevelMeterView::nextLevel (float displayedDb, float linearLevel, double elapsedSeconds)
{
    // A level of 0.5 gives about −6.02 dB; 1e-6 would give −120 and is raised to −100; zero,
    // negative and NaN levels all fail the test and count as −100.
    const auto target = linearLevel > 0.0f ? std::max (20.0f * std::log10 (linearLevel), silenceDb) : silenceDb;
    const auto fallen = (float) ((double) displayedDb - fallDbPerSecond * elapsedSeconds);

    // The meter jumps up to the target but falls no faster than the rate: shown −10, target −40
    // and 0.05 s give −13.6; the result is then held between floorDb and ceilingDb.
    return juce::jlimit (floorDb, ceilingDb, std::max (target, fallen));
}

LevelMeterView::BarGeometry LevelMeterView::getBarGeometry (int width, int numChannels)
{
    BarGeometry geometry;

    if (numChannels <= 0)
        return geometry;

    // Width 20 and 4 channels: (20 − 4) / 4 = 4-pixel bars with a step of 5, filling exactly 20.
    if (2 * numChannels <= width)
    {
        // Each bar is followed by a one-pixel gap; together they are exactly the view's width.
        geometry.barWidth = (float) (width - numChannels) / (float) numChannels;
        geometry.step = geometry.barWidth + 1.0f;
        geometry.numBars = numChannels;
    }
    else if (numChannels <= width)
    {
        // Fewer than 2 pixels per channel leaves no room for gaps: width 6 and 4 channels give
        // 1.5-pixel bars.
        geometry.barWidth = (float) width / (float) numChannels;
        geometry.step = geometry.barWidth;
        geometry.numBars = numChannels;
    }
    else
    {
        // More channels than pixels: one full-width bar that paint fills with the loudest channel.
        geometry.barWidth = (float) width;
        geometry.step = geometry.barWidth;
        geometry.numBars = 1;
        geometry.singleBar = true;
    }

    return geometry;
}

int LevelMeterView::getBarTop (float levelDb, int height)
{
    // The clip band is capped at the view height, so the meter height is never negative.
    const auto clipBand = std::min (clipBandHeight, height);
    const auto meterHeight = height - clipBand;
    const auto range = (double) -floorDb;
    // dB maps linearly from floorDb at the bottom to 0 dB at the top: with a floor of −60 dB and
    // 120 meter pixels, −15 dB leaves 30 pixels empty; levels above 0 dB give a negative part,
    // limited next.
    const auto emptyPart = (double) meterHeight * (1.0 - ((double) levelDb + range) / range);

    return juce::jlimit (clipBand, height, clipBand + (int) std::round (emptyPart));
}

void LevelMeterView::paint (juce::Graphics& g)
{
    const auto numChannels = meterLevels.size();

    if (numChannels == 0)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto clipBand = std::min (clipBandHeight, height);
    const auto meterHeight = height - clipBand;
    const auto geometry = getBarGeometry (width, numChannels);

    g.setColour (colBackground);
    // The background covers only the span of the drawn bars.
    g.fillRect (juce::Rectangle<float> (0.0f, (float) clipBand, (float) geometry.numBars * geometry.step, (float) meterHeight));

    // Gradients are fixed to the view, not to the bar, so every bar shows the same colour at a
    // given height.
    const juce::ColourGradient blue (colBlueTop, 0.0f, 0.0f, colBlueBottom, 0.0f, (float) meterHeight, false);
    const juce::ColourGradient red (colRedTop, 0.0f, 0.0f, colRedBottom, 0.0f, (float) meterHeight, false);

    for (int bar = 0; bar < geometry.numBars; ++bar)
    {
        auto level = meterLevels.getUnchecked (bar);
        auto clipped = clipFlags.getUnchecked (bar);

        if (geometry.singleBar)
        {
            // In the single-bar case the bar shows the loudest channel, and its clip box lights if
            // any channel clipped.
            level = *std::max_element (meterLevels.begin(), meterLevels.end());
            clipped = clipFlags.contains (true);
        }

        const auto x = (float) bar * geometry.step;

        // The rows below the clip box and the gaps between boxes are left to the skin.
        g.setColour (clipped ? colClip : colBackground);
        g.fillRect (juce::Rectangle<float> (x, 0.0f, geometry.barWidth, (float) clipBoxHeight));

        // Above 0 dB the bar uses the red gradient.
        g.setGradientFill (level > 0.0f ? red : blue);
        const auto top = getBarTop (level, height);
        // The rectangle may run past the bottom edge; drawing outside the view is clipped away.
        g.fillRect (juce::Rectangle<float> (x, (float) top, geometry.barWidth, (float) meterHeight));
    }
}

} // namespace brisquel
