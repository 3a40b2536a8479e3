// How often an idle instance (prepared, no editor, no audio) wakes the message thread. Every
// timer that is due on its own costs one wake-up of the thread from its poll; a session
// holds dozens of instances, so their timers add up. The work that shares a timer to save
// wake-ups is checked here too.
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brisquel
{
namespace
{
constexpr int measuringMilliseconds = 2000;
constexpr double maximumWakeUpsPerSecondPerInstance = 100.0;

/** How often the calling thread has gone to sleep of its own accord (a blocking poll, wait
    or lock), as the kernel counts it. */
long voluntaryContextSwitches()
{
    std::ifstream status ("/proc/thread-self/status");
    const std::string key = "voluntary_ctxt_switches:";

    for (std::string line; std::getline (status, line);)
        if (line.rfind (key, 0) == 0)
            return std::stol (line.substr (key.size()));

    return -1;
}

/** CPU time this thread has used, in milliseconds. */
double threadCpuMilliseconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    const auto toMs = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return toMs (usage.ru_utime) + toMs (usage.ru_stime);
}

struct MessageThreadLoad
{
    long wakeUps = 0;
    double cpuMilliseconds = 0.0;
    double seconds = 0.0;   // as long as the loop ran, which a busy machine may stretch
};

/** Runs the framework's message loop on this, the message thread, blocking in its poll
    between messages as a host's message thread does; returns how often the thread slept
    and was woken meanwhile, the CPU time it used and how long it ran. A helper thread's last
    message ends the loop.
*/
MessageThreadLoad measureMessageThread (int milliseconds)
{
    std::atomic<bool> timeIsUp { false };
    std::thread alarm ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
        timeIsUp = true;
        juce::MessageManager::callAsync ([] {});
    });

    const auto before = voluntaryContextSwitches();
    const auto cpuBefore = threadCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    while (! timeIsUp)
        juce::dispatchNextMessageOnSystemQueue (false);
    const MessageThreadLoad load { voluntaryContextSwitches() - before, threadCpuMilliseconds() - cpuBefore,
                                   std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() };

    alarm.join();
    test::dispatchPendingMessages();
    return load;
}

/** Instances made a few milliseconds apart, as a host loads a session: instances made in
    the same millisecond would have their timers in phase and share every wake-up. */
std::vector<std::unique_ptr<AudioPluginAudioProcessor>> preparedInstances (int count)
{
    std::vector<std::unique_ptr<AudioPluginAudioProcessor>> instances;
    for (int i = 0; i < count; ++i)
    {
        auto& instance = instances.emplace_back (std::make_unique<AudioPluginAudioProcessor>());
        instance->setRateAndBufferSizeDetails (48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        measureMessageThread (3 + (7 * i) % 11);
    }
    return instances;
}
} // namespace

TEST (IdleWakeUps, IdleInstanceWakesTheMessageThreadAtMostAHundredTimesASecond)
{
    ASSERT_GE (voluntaryContextSwitches(), 0) << "the kernel does not count context switches per thread";

    for (const auto numInstances : { 1, 8 })
    {
        SCOPED_TRACE (juce::String (numInstances) + " instances");

        // Whatever earlier tests left running counts in the baseline too.
        measureMessageThread (200);
        const auto baseline = measureMessageThread (measuringMilliseconds);

        auto instances = preparedInstances (numInstances);
        measureMessageThread (500); // the first layout is built and faded in
        const auto withInstances = measureMessageThread (measuringMilliseconds);
        instances.clear();

        const auto rateOf = [] (const MessageThreadLoad& load) { return (double) load.wakeUps / load.seconds; };
        const auto perInstancePerSecond = (rateOf (withInstances) - rateOf (baseline)) / numInstances;

        std::cout << "[ figure   ] " << numInstances << " idle instance(s): "
                  << juce::String (perInstancePerSecond, 1) << " message-thread wake-ups a second per instance, "
                  << juce::String (rateOf (withInstances), 1) << " in all ("
                  << juce::String (rateOf (baseline), 1) << " without any); message thread busy "
                  << juce::String (withInstances.cpuMilliseconds / withInstances.seconds, 2) << " ms a second" << std::endl;

        EXPECT_LE (perInstancePerSecond, maximumWakeUpsPerSecondPerInstance);
    }
}

TEST (IdleWakeUps, LayoutChosenOnTheAudioThreadIsConstrainedOnTheMetersTick)
{
    AudioPluginAudioProcessor processor;
    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add (juce::AudioChannelSet::mono());
    monoIn.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (monoIn));
    test::pumpMessages (50);

    auto& parameters = processor.getApvtsManager();
    auto* channelConfig = parameters.getApvts().getParameter (ParameterIds::channelConfig);

    // As the framework's VST3 client delivers host automation.
    std::thread audioThread ([&] { channelConfig->setValueNotifyingHost (channelConfig->convertTo0to1 (2.0f)); });
    audioThread.join();
    EXPECT_EQ (parameters.getTextParameterValue (ParameterIds::channelConfig), "LFE2ch");

    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return parameters.getTextParameterValue (ParameterIds::channelConfig) == "Stereo"; }));
}

} // namespace brisquel
