// Layout changes, host-thread prepares and parameter automation while blocks are processed:
// the whole plug-in under the thread pattern of a Linux host. Also run under the address and
// thread sanitizers (scripts/test-sanitizers.sh).
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brisquel
{
namespace
{
int runningThreadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

int stressLayoutChanges()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KELO_STRESS_LAYOUT_CHANGES", {});
    return fromEnvironment.isNotEmpty() ? fromEnvironment.getIntValue() : 2000;
}

constexpr long minimumBlocks = 1000;

struct HostThreadReport
{
    long blocks = 0;
    long prepares = 0;
    bool outputStayedBounded = true;
};

/** The host's own thread: prepares now and then, processes blocks and automates parameters;
    counts its blocks in `blocksDone` too, for the message thread to see. */
HostThreadReport runHost (AudioPluginAudioProcessor& processor, std::atomic<bool>& keepRunning, std::atomic<long>& blocksDone)
{
    HostThreadReport report;
    juce::Random random (42);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 64, 256, 512, 1024 };
    auto& apvts = processor.getApvtsManager().getApvts();
    auto* gain = apvts.getParameter (ParameterIds::masterGain);
    auto* keloOn = apvts.getParameter (ParameterIds::keloOn);

    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    int blockSize = 512;

    while (keepRunning.load())
    {
        if (report.blocks % 200 == 0)
        {
            blockSize = blockSizes[random.nextInt (4)];
            processor.prepareToPlay (rates[random.nextInt (3)], blockSize);
            ++report.prepares;
        }

        // Automation arrives on the audio thread, as the framework's VST3 client delivers it.
        gain->setValueNotifyingHost (random.nextFloat());
        if (random.nextInt (50) == 0)
            keloOn->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
        if (random.nextInt (200) == 0)
            processor.getApvtsManager().setParameterWithChoice (ParameterIds::channelConfig, random.nextInt (3));

        const auto n = random.nextInt ({ 1, blockSize + 1 });
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (const auto x = buffer.getSample (c, i); ! (x >= -2.0f && x <= 2.0f))
                    report.outputStayedBounded = false;

        blocksDone.store (++report.blocks);
        if (report.blocks % 8 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return report;
}
} // namespace

TEST (Stress, LayoutChangesPreparesAndAutomationWhileProcessing)
{
    {
        AudioPluginAudioProcessor warmUp;     // starts the framework's own long-lived threads
        test::pumpMessages (50);
    }
    test::pumpMessages (200);
    const auto threadsBefore = runningThreadCount();

    {
        AudioPluginAudioProcessor processor;
        std::atomic<bool> keepRunning { true };
        std::atomic<long> blocksDone { 0 };
        HostThreadReport report;
        std::thread host ([&] { report = runHost (processor, keepRunning, blocksDone); });

        // The message thread: the user picks layouts while timers and rebuilds run, until the
        // host has played its share too (the two threads' pace depends on the machine's load).
        juce::Random random (7);
        for (int layoutChanges = 0; layoutChanges < stressLayoutChanges() || blocksDone.load() <= minimumBlocks; ++layoutChanges)
        {
            processor.getApvtsManager().setParameterWithChoice (ParameterIds::channelConfig, random.nextInt (3));
            test::dispatchPendingMessages();
            if (layoutChanges % 16 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            else
                std::this_thread::yield();
        }

        keepRunning.store (false);
        host.join();

        EXPECT_GT (report.blocks, minimumBlocks);
        EXPECT_GT (report.prepares, 3);
        EXPECT_TRUE (report.outputStayedBounded);
        test::pumpMessages (300);
    }

    // Every thread the instance started (convolution loaders) is gone again.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return runningThreadCount() <= threadsBefore; }))
        << runningThreadCount() << " threads, " << threadsBefore << " before";
}

} // namespace brisquel
