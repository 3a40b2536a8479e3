#include "engine/LevelAnalyzer.h"

#include "support/MessagePump.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

namespace brisquel
{
namespace
{
using namespace std::chrono_literals;

constexpr double sampleRate = 48000.0;
constexpr int window = 1440; // 30 ms at 48 kHz
constexpr int fullWindow = window - 1;

/** A block whose channel 0 follows the signal and whose other channels are silent. */
juce::AudioBuffer<float> blockOf (int numSamples, const std::function<float (int)>& signal, int numChannels = 2)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);
    block.clear();
    for (int i = 0; i < numSamples; ++i)
        block.setSample (0, i, signal (i));
    return block;
}

juce::AudioBuffer<float> constantBlock (int numSamples, float value, int numChannels = 2)
{
    return blockOf (numSamples, [value] (int) { return value; }, numChannels);
}

juce::Array<float> peaksOf (const LevelAnalyzer& analyzer)
{
    juce::Array<float> levels;
    analyzer.getPeakLevels (levels);
    return levels;
}

juce::Array<float> rmsOf (const LevelAnalyzer& analyzer)
{
    juce::Array<float> levels;
    analyzer.getRMSLevels (levels);
    return levels;
}

/** Drives the analyzer by hand: its own timer only fires while a test pumps messages. */
class LevelAnalyzerTest : public ::testing::Test
{
protected:
    LevelAnalyzerTest()
    {
        analyzer.setNumChannels (2);
        analyzer.setInterval (sampleRate, 30ms, 60ms);
    }

    /** Sleeps past the timeout and ticks until the analyzer acts on it: the tick after the
        sleep notes the time and the next one acts, unless the tick before the sleep came so
        late that it noted a timeout already. Either way the next tick starts a new wait.
        (An act that leaves the levels as they were cannot be told apart from a wait.)
    */
    void letTimeoutPass()
    {
        const auto levelsBefore = std::pair (peaksOf (analyzer), rmsOf (analyzer));
        juce::Thread::sleep (100);
        analyzer.timerCallback();
        if (std::pair (peaksOf (analyzer), rmsOf (analyzer)) == levelsBefore)
            analyzer.timerCallback();
    }

    LevelAnalyzer analyzer;
};
} // namespace

TEST (LevelAnalyzer, NewAnalyzerHasOneSilentChannel)
{
    LevelAnalyzer analyzer;
    EXPECT_EQ (peaksOf (analyzer), juce::Array<float> (0.0f));
    EXPECT_EQ (rmsOf (analyzer), juce::Array<float> (0.0f));
}

TEST_F (LevelAnalyzerTest, MeasuresPeakAndRmsOfAFullWindowPerChannel)
{
    const auto pi = juce::MathConstants<float>::pi;

    struct Case
    {
        const char* name;
        std::function<float (int)> signal;
        float peak;
        float rms;
    };

    const Case cases[] = {
        { "constant 0.5", [] (int) { return 0.5f; }, 0.5f, 0.5f },
        { "negative constant", [] (int) { return -0.3f; }, 0.3f, 0.3f },
        { "full-scale 1 kHz sine", [pi] (int i) { return std::sin (2.0f * pi * 1000.0f * (float) i / (float) sampleRate + 0.5f * pi); }, 1.0f, 1.0f / std::sqrt (2.0f) },
        { "0.25 sine", [pi] (int i) { return 0.25f * std::sin (2.0f * pi * 750.0f * (float) i / (float) sampleRate + 0.5f * pi); }, 0.25f, 0.25f / std::sqrt (2.0f) },
        { "square 0.8", [] (int i) { return (i / 24) % 2 == 0 ? 0.8f : -0.8f; }, 0.8f, 0.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        analyzer.push (blockOf (fullWindow, c.signal));
        analyzer.timerCallback();

        EXPECT_NEAR (peaksOf (analyzer)[0], c.peak, 1.0e-6f);
        EXPECT_NEAR (rmsOf (analyzer)[0], c.rms, 2.0e-3f);
        EXPECT_EQ (peaksOf (analyzer)[1], 0.0f);
        EXPECT_EQ (rmsOf (analyzer)[1], 0.0f);
    }
}

TEST (LevelAnalyzer, WindowFollowsTheSampleRateAndDropsWhatDoesNotFit)
{
    struct Case
    {
        double sampleRate;
        int window;
    };

    for (const auto c : { Case { 48000.0, 1440 }, Case { 44100.0, 1323 }, Case { 96000.0, 2880 } })
    {
        SCOPED_TRACE (c.sampleRate);
        LevelAnalyzer analyzer;
        analyzer.setInterval (c.sampleRate, 30ms, 60ms);

        // One short of a full window: nothing is measured yet.
        analyzer.push (constantBlock (c.window - 2, 0.5f));
        analyzer.timerCallback();
        EXPECT_EQ (peaksOf (analyzer)[0], 0.0f);

        // The queue takes one more sample (window - 1 in all); the louder second one is lost.
        const float lastTwo[] = { 0.5f, 0.9f };
        analyzer.push (blockOf (2, [&] (int i) { return lastTwo[i]; }));
        analyzer.timerCallback();
        EXPECT_EQ (peaksOf (analyzer)[0], 0.5f);
        EXPECT_EQ (rmsOf (analyzer)[0], 0.5f);
    }
}

TEST_F (LevelAnalyzerTest, AfterTheTimeoutMeasuresWhatArrivedThenFallsToZero)
{
    analyzer.push (constantBlock (fullWindow, 0.25f));
    analyzer.timerCallback();
    ASSERT_EQ (rmsOf (analyzer)[0], 0.25f);

    // A partial window is not measured before the timeout...
    analyzer.push (constantBlock (100, 0.5f));
    analyzer.timerCallback();
    EXPECT_EQ (rmsOf (analyzer)[0], 0.25f);

    // ...but after it, over the 100 samples that arrived.
    letTimeoutPass();
    EXPECT_EQ (peaksOf (analyzer)[0], 0.5f);
    EXPECT_EQ (rmsOf (analyzer)[0], 0.5f);

    // With nothing arriving the levels hold until the timeout, then fall to zero and stay.
    analyzer.timerCallback();
    EXPECT_EQ (rmsOf (analyzer)[0], 0.5f);
    letTimeoutPass();
    EXPECT_EQ (peaksOf (analyzer), juce::Array<float> (0.0f, 0.0f));
    EXPECT_EQ (rmsOf (analyzer), juce::Array<float> (0.0f, 0.0f));
    letTimeoutPass();
    EXPECT_EQ (rmsOf (analyzer), juce::Array<float> (0.0f, 0.0f));

    // Fresh samples are measured again.
    analyzer.push (constantBlock (fullWindow, 0.125f));
    analyzer.timerCallback();
    EXPECT_EQ (rmsOf (analyzer)[0], 0.125f);
}

TEST_F (LevelAnalyzerTest, ChannelCountDecidesWhichChannelsAreMeasured)
{
    // A wider block: its extra channel is ignored.
    auto threeChannels = constantBlock (fullWindow, 0.5f, 3);
    for (int channel = 1; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (threeChannels.getWritePointer (channel), 0.25f * (float) channel, fullWindow);
    analyzer.push (threeChannels);
    analyzer.timerCallback();
    EXPECT_EQ (rmsOf (analyzer), juce::Array<float> (0.5f, 0.25f));

    // A narrower block: the channel it lacks receives nothing.
    analyzer.push (constantBlock (fullWindow, 0.75f, 1));
    analyzer.timerCallback();
    EXPECT_EQ (rmsOf (analyzer), juce::Array<float> (0.75f, 0.0f));

    // A new channel count zeroes the levels and discards what was queued.
    analyzer.push (constantBlock (fullWindow, 0.5f));
    analyzer.setNumChannels (3);
    EXPECT_EQ (rmsOf (analyzer), juce::Array<float> (0.0f, 0.0f, 0.0f));
    analyzer.timerCallback();
    EXPECT_EQ (peaksOf (analyzer), juce::Array<float> (0.0f, 0.0f, 0.0f));

    for (const auto none : { 0, -1 })
    {
        analyzer.setNumChannels (none);
        EXPECT_TRUE (peaksOf (analyzer).isEmpty());
        EXPECT_TRUE (rmsOf (analyzer).isEmpty());
        analyzer.push (constantBlock (fullWindow, 0.5f));
        analyzer.timerCallback();
        EXPECT_TRUE (rmsOf (analyzer).isEmpty());
    }
}

TEST_F (LevelAnalyzerTest, NewIntervalDiscardsTheQueueButKeepsTheLevels)
{
    analyzer.push (constantBlock (fullWindow, 0.5f));
    analyzer.timerCallback();

    analyzer.push (constantBlock (fullWindow, 0.9f));
    analyzer.setInterval (sampleRate, 30ms, 60ms);
    EXPECT_EQ (rmsOf (analyzer)[0], 0.5f);
    analyzer.timerCallback();
    EXPECT_EQ (rmsOf (analyzer)[0], 0.5f);
}

TEST_F (LevelAnalyzerTest, IntervalThatGivesNoUsableWindowIsIgnored)
{
    analyzer.push (constantBlock (fullWindow - 1, 0.5f));

    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    for (const auto rate : { 0.0, -48000.0, nan, infinity, 1.0e12, 33.0 })
        analyzer.setInterval (rate, 30ms, 0ms);
    analyzer.setInterval (sampleRate, 0ms, 0ms);
    analyzer.setInterval (sampleRate, -30ms, 0ms);

    // The queue and its window survived: one silent sample completes the window.
    analyzer.push (constantBlock (1, 0.0f));
    analyzer.timerCallback();
    EXPECT_EQ (peaksOf (analyzer)[0], 0.5f);
}

TEST_F (LevelAnalyzerTest, OwnTimerMeasuresAndLetsLevelsFall)
{
    analyzer.push (constantBlock (fullWindow, 0.5f));
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return rmsOf (analyzer)[0] == 0.5f; }));
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return rmsOf (analyzer)[0] == 0.0f; }));
}

TEST (LevelAnalyzer, AnalyzerTickedByItsOwnerRunsNoTimer)
{
    LevelAnalyzer analyzer (LevelAnalyzer::Ticks::byOwner);
    analyzer.setInterval (sampleRate, 30ms, 60ms);
    EXPECT_FALSE (analyzer.isTimerRunning());

    analyzer.push (constantBlock (fullWindow, 0.5f));
    test::pumpMessages (100);
    EXPECT_EQ (rmsOf (analyzer)[0], 0.0f);

    analyzer.timerCallback();
    EXPECT_EQ (rmsOf (analyzer)[0], 0.5f);
}

TEST_F (LevelAnalyzerTest, PushesNeverBlockOrAllocateWhileTheAnalyzerIsReconfigured)
{
    std::atomic<bool> stop { false };
    std::atomic<long> allocations { 0 }, blockingLocks { 0 }, pushes { 0 };

    std::thread audioThread ([&]
    {
        auto block = constantBlock (64, 0.5f, 4);
        test::RealtimeGuard guard;

        while (! stop)
        {
            analyzer.push (block);
            ++pushes;
        }

        allocations = guard.allocations();
        blockingLocks = guard.blockingLocks();
    });

    while (pushes == 0)
        std::this_thread::yield();

    for (int i = 0; i < 2000; ++i)
    {
        analyzer.setNumChannels (1 + i % 4);
        analyzer.setInterval (i % 2 == 0 ? 44100.0 : 48000.0, std::chrono::milliseconds (1 + i % 30), 60ms);
        analyzer.timerCallback();
        EXPECT_EQ (rmsOf (analyzer).size(), 1 + i % 4);
    }

    stop = true;
    audioThread.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (blockingLocks, 0);
}

} // namespace brisquel
