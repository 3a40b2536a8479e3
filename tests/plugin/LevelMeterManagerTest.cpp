/*
 * Tests a level meter manager that reads the channel layout from a parameter manager built on a
 * test processor. Audio is pushed as whole buffers, and the RMS and peak readings are read back
 * through the fixture's copying getters. The tests pump the message loop until those readings
 * change, because both the levels and the work set for each tick show up on the message thread.
 * Channel-configuration changes resize only the input meters. When such a change arrives off the
 * message thread, it is applied later on it, without the caller allocating or taking a blocking
 * lock.
 */
#include "plugin/LevelMeterManager.h"

#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"

#include "support/MessagePump.h"
#include "support/RealtimeGuard.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brisquel
{
namespace
{
/** 1322 samples of 0.5, then 117 of 1.0. A 44.1 kHz window (1323) holds only the first
    part, so its peak is 0.5; a 48 kHz window (1440) holds all of it, so its peak is 1.0.
*/
juce::AudioBuffer<float> windowProbe()
{
    // 1322 + 117 = 1439 samples, one fewer than the 1440-sample window at 48 kHz, so a single push
    // fills no more than one such window.
    juce::AudioBuffer<float> block (2, 1439);
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.5f, 1322);
        juce::FloatVectorOperations::fill (block.getWritePointer (channel, 1322), 1.0f, 117);
    }
    return block;
}

class LevelMeterManagerTest : public ::testing::Test
{
protected:
    juce::Array<float> inputRms() const
    {
        juce::Array<float> levels;
        meters.getInputRMSLevels (levels);
        return levels;
    }

    juce::Array<float> inputPeaks() const
    {
        juce::Array<float> levels;
        meters.getInputPeakLevels (levels);
        return levels;
    }

    juce::Array<float> outputRms() const
    {
        juce::Array<float> levels;
        meters.getOutputRMSLevels (levels);
        return levels;
    }

    juce::Array<float> outputPeaks() const
    {
        juce::Array<float> levels;
        meters.getOutputPeakLevels (levels);
        return levels;
    }

    test::TestProcessor processor;
    ApvtsManager parameters { processor, processor };
    // Declared after processor and parameters, so both exist before the meters take the pointer,
    // and the meters are destroyed first.
    LevelMeterManager meters { &parameters };
};
} // namespace

TEST_F (LevelMeterManagerTest, NewManagerMetersTwoInputAndTwoOutputChannelsAtZero)
{
    const juce::Array<float> silentPair (0.0f, 0.0f);
    EXPECT_EQ (inputRms(), silentPair);
    EXPECT_EQ (inputPeaks(), silentPair);
    EXPECT_EQ (outputRms(), silentPair);
    EXPECT_EQ (outputPeaks(), silentPair);
}

TEST_F (LevelMeterManagerTest, WindowsFollowTheSampleRateOfTheLastPrepare)
{
    struct Case
    {
        // The unprepared case comes first and still expects 0.5, so a manager never prepared uses
        // a window that misses the tail of the probe.
        double sampleRate; // 0: not prepared
        float peak;
    };

    // The 44.1 kHz case follows the 48 kHz one, so it also shows that a later prepare shrinks the
    // window again.
    for (const auto c : { Case { 0.0, 0.5f }, Case { 48000.0, 1.0f }, Case { 44100.0, 0.5f } })
    {
        SCOPED_TRACE (c.sampleRate);
        if (c.sampleRate > 0.0)
            meters.prepareToPlay (c.sampleRate, 2, 2);

        meters.pushInputBuffer (windowProbe());
        meters.pushOutputBuffer (windowProbe());

        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return inputPeaks()[1] > 0.0f && outputPeaks()[1] > 0.0f; }));
        EXPECT_EQ (inputPeaks(), juce::Array<float> (c.peak, c.peak));
        EXPECT_EQ (outputPeaks(), juce::Array<float> (c.peak, c.peak));

        // Let the levels fall back to zero before the next case.
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return inputPeaks()[1] == 0.0f && outputPeaks()[1] == 0.0f; }));
    }
}

TEST_F (LevelMeterManagerTest, ChannelConfigResizesTheInputMetersOnly)
{
    struct Case
    {
        const char* layout;
        int inputChannels;
    };

    for (const auto c : { Case { "LFE", 1 }, Case { "LFE2ch", 2 }, Case { "Stereo", 2 } })
    {
        SCOPED_TRACE (c.layout);
        // No pumping is needed here: on the message thread, the new size is read back as soon as
        // the call returns.
        parameters.setParameterWithChoice (ParameterIds::channelConfig, juce::String (c.layout));
        EXPECT_EQ (inputRms().size(), c.inputChannels);
        EXPECT_EQ (inputPeaks().size(), c.inputChannels);
        // The outputs stay at two whatever the layout, even for the single-channel LFE case.
        EXPECT_EQ (outputRms().size(), 2);
    }
}

TEST_F (LevelMeterManagerTest, OtherParametersLeaveTheMetersAlone)
{
    meters.pushInputBuffer (windowProbe());
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return inputRms()[0] > 0.0f; }));
    // This copy is taken once a push has landed, so an unchanged reading below means the unrelated
    // parameters touched nothing.
    const auto measured = inputRms();

    parameters.setParameterWithRangedValue (ParameterIds::masterGain, -12.0f);
    parameters.setBoolValueNotifyingHost (ParameterIds::keloOn, false);
    EXPECT_EQ (inputRms(), measured);

    // A reconfiguration, by contrast, zeroes them.
    meters.parameterChanged (ParameterIds::channelConfig, 0.0f);
    // The call is made on the message thread, so the zeroed levels show without pumping, still two
    // of them.
    EXPECT_EQ (inputRms(), juce::Array<float> (0.0f, 0.0f));
}

TEST_F (LevelMeterManagerTest, ChangeOffTheMessageThreadIsAppliedOnItWithoutBlockingTheCaller)
{
    // As host automation on the audio thread would deliver it.
    std::thread audioThread ([this]
    {
        // The layout is set and the probe built before the guard starts counting, so only the
        // meters' own calls must avoid allocating and blocking.
        parameters.setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE"));
        const auto block = windowProbe();

        test::RealtimeGuard guard;
        meters.parameterChanged (ParameterIds::channelConfig, 1.0f);
        meters.pushInputBuffer (block);
        meters.pushOutputBuffer (block);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.blockingLocks(), 0);
    });
    audioThread.join();

    // Just after the join, the input meters still show two channels, because the resize waits for
    // the message thread.
    EXPECT_EQ (inputRms().size(), 2);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return inputRms().size() == 1; }));
    EXPECT_EQ (outputRms().size(), 2);
}

TEST_F (LevelMeterManagerTest, WorkHungOnTheTickRunsOnTheMessageThreadUntilCleared)
{
    std::atomic<int> ticks { 0 };
    std::atomic<bool> allOnTheMessageThread { true };

    // Set from another thread, as a host constructs the processor there.
    std::thread hostThread ([&]
    {
        meters.setAlsoOnEachTick ([&]
        {
            // A single call off the message thread turns the flag false for good.
            allOnTheMessageThread = allOnTheMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            ++ticks;
        });
    });
    hostThread.join();

    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ticks >= 3; }));
    EXPECT_TRUE (allOnTheMessageThread);

    // An empty function clears the work; from then on, the tick count must stay where it was.
    meters.setAlsoOnEachTick ({});
    const int ticksWhenCleared = ticks;
    test::pumpMessages (100);
    EXPECT_EQ (ticks, ticksWhenCleared);
}

} // namespace brisquel
