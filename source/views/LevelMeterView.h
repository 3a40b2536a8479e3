#pragma once

#include "plugin/IOLevelProviderInterface.h"
#include "views/IOType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace brisquel
{

/** A multichannel level meter: one vertical bar per channel with a sticky clip box above it.

    A 30 Hz timer polls the provider's RMS levels of one side. The display jumps up to a
    louder level at once and falls at 72 dB per second of real time, between -72 dB (empty
    bar) and +6 dB; levels above 0 dB are drawn in red. A channel reaching 0 dB lights its
    clip box until a mouse press on the view clears all boxes. A change of the channel
    count resets every level to -72 dB and clears the boxes.

    Threads: message thread only (timer, painting, mouse). The provider must outlive the view.
*/
class LevelMeterView : public juce::Component,
                       private juce::Timer
{
public:
    LevelMeterView (const IOLevelProviderInterface& levelProvider, IOType ioType);
    ~LevelMeterView() override;

    /** Any button, anywhere on the view: clears every clip box; the levels stay. */
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The editor sets the bounds; the meter is laid out at paint time. */
    void resized() override;

    /** One poll of the provider, with the seconds since the previous one; the timer calls it
        with the steady clock's time. Returns whether the display changed, in which case it
        has asked for a repaint.
    */
    bool update (double elapsedSeconds);

    /** The displayed level of each channel in dB, -72 … +6; empty before the first poll. */
    const juce::Array<float>& getMeterLevels() const noexcept { return meterLevels; }

    /** The sticky clip flag of each channel. */
    const juce::Array<bool>& getClipFlags() const noexcept { return clipFlags; }

    /** The displayed level after a poll: the louder of the new level in dB and the old level
        fallen by 72 dB per second, kept within -72 … +6 dB. Silence, and anything that is no
        positive number, counts as -100 dB. */
    static float nextLevel (float displayedDb, float linearLevel, double elapsedSeconds);

    /** Where the bars go across a view of this width. */
    struct BarGeometry
    {
        float barWidth = 0.0f;
        float step = 0.0f;      // bar width plus the gap after it
        int numBars = 0;
        bool singleBar = false; // too narrow for one pixel per channel: one bar shows the loudest
    };

    static BarGeometry getBarGeometry (int width, int numChannels);

    /** The top edge of a bar showing this level in a view of this height, below the clip band. */
    static int getBarTop (float levelDb, int height);

    static constexpr int timerHz = 30;
    static constexpr float floorDb = -72.0f;
    static constexpr float ceilingDb = 6.0f;
    static constexpr int clipBandHeight = 8;
    static constexpr int clipBoxHeight = 5;

private:
    void timerCallback() override;

    const IOLevelProviderInterface& levelProvider;
    const IOType ioType;
    juce::Array<float> meterLevels;
    juce::Array<float> linearLevels;
    juce::Array<bool> clipFlags;
    std::chrono::steady_clock::time_point lastTickTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterView)
};

} // namespace brisquel
