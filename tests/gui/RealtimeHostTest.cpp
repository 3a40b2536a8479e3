// The built bundle played in real time as a DAW drives it, with its editor open (run under
// Xvfb, so that the plug-in's timers run on this host's message thread): an audio thread
// plays a looped noise at the real-time pace while the host changes the layout (as automation
// in the process call and from the edit controller), re-activates the plug-in, prepares it
// from another thread, changes the sample rate and varies the block sizes. After each change,
// no level window may rise more than 1 dB above the steady rendered level, and the audio
// thread may allocate nothing inside process from its first block on.
#include "HeadlessHost.h"
#include "RealtimePlayer.h"
#include "support/MessagePump.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace brisquel
{
namespace
{
// The input repeats every loopLength samples, so in steady state the output repeats too and
// each level window has an exact steady level to be compared with, whatever the noise does.
constexpr int loopLength = 32768;
constexpr int windowLength = 256;
constexpr int windowsPerLoop = loopLength / windowLength;
constexpr int maxWindows = 1 << 15;   // about three minutes at 48 kHz
constexpr int maxEvents = 16;

constexpr int announcedBlockSize = 512;
constexpr double checkSeconds = 0.5;
constexpr double allowedRiseDb = 1.0;
constexpr double allowedSettledDb = 0.5;
constexpr double steadyToleranceDb = 0.1;
const std::vector<int> fixedBlocks { announcedBlockSize };

double decibels (double powerRatio) { return 10.0 * std::log10 (juce::jmax (powerRatio, 1.0e-30)); }

/** Pink noise (Paul Kellet's filter on white noise) at about -20 dBFS, independent on each channel. */
juce::AudioBuffer<float> makePinkNoiseLoop (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> loop (numChannels, numSamples);
    juce::Random random (20261214);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto white = 2.0 * random.nextDouble() - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            loop.setSample (channel, i, (float) (0.05 * (b0 + b1 + b2 + white * 0.1848)));
        }
    }
    return loop;
}

/** The audio thread's side of the test: feeds the loop, counts allocations inside
    processBlock per event, and keeps the output level of every window of the playback. */
class PlaybackMonitor : public host::RealtimePlayer::Client
{
public:
    PlaybackMonitor() : loop (makePinkNoiseLoop (2, loopLength)), windowLevels ((size_t) maxWindows, 0.0f) {}

    void fillInput (juce::AudioBuffer<float>& input, juce::int64 position) override
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto at = (int) ((position + i) % loopLength);
            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                input.setSample (channel, i, loop.getSample (channel, at));
        }
    }

    void aboutToProcess() override { guard.emplace(); }

    void processed (const juce::AudioBuffer<float>& output, juce::int64 position) override
    {
        eventAllocations[(size_t) currentEvent.load()] += guard->allocations();
        guard.reset();

        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            for (int channel = 0; channel < 2; ++channel)
                windowEnergy += (double) output.getSample (channel, i) * output.getSample (channel, i);

            const auto at = position + i;
            if ((at + 1) % windowLength == 0)
            {
                const auto window = at / windowLength;
                if (window < maxWindows)
                {
                    windowLevels[(size_t) window] = (float) (windowEnergy / (2.0 * windowLength));
                    completedWindows.store (window + 1);
                }
                windowEnergy = 0.0;
            }
        }
    }

    /** Message thread: allocations from now on count for this event. */
    void beginEvent (int index) { currentEvent.store (index); }
    long allocations (int event) const { return eventAllocations[(size_t) event].load(); }

    juce::int64 getCompletedWindows() const { return completedWindows.load(); }
    double windowLevel (juce::int64 window) const { return windowLevels[(size_t) window]; }

private:
    const juce::AudioBuffer<float> loop;
    std::optional<test::RealtimeGuard> guard;
    std::atomic<int> currentEvent { 0 };
    std::array<std::atomic<long>, maxEvents> eventAllocations {};

    std::vector<float> windowLevels;   // mean square over both outputs; final once completed
    std::atomic<juce::int64> completedWindows { 0 };
    double windowEnergy = 0.0;
};

/** The steady level of every window of the loop, by its place in the loop. */
using SteadyLevels = std::array<double, windowsPerLoop>;

struct EventResult
{
    juce::String name;
    double riseDb = 0.0;                 // loudest window after the event over its steady level
    double dipDb = 0.0;                  // quietest window (shows the event's fade, if any)
    long allocations = 0;                // inside the plug-in's process, until the next event
    std::optional<double> settledDb;     // the new steady level against the same state's before
    bool reachedSteady = false;
};

/** The host: the bundle's instance with its editor open in a window, played in real time. */
class RealtimeSession
{
public:
    RealtimeSession()
        : instance (host.instantiate (juce::File (KELO_TEST_BUNDLE).getLinkedTarget(), sampleRate, announcedBlockSize)),
          player (*instance, monitor)
    {
        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        if (! instance->setBusesLayout (layout))
            throw std::runtime_error ("the plug-in refuses stereo in and out");

        // The editor's frame hands this thread's run loop to the plug-in: from then on its
        // timers and asynchronous work run here, between the audio blocks, as in a DAW.
        editor.reset (instance->createEditorIfNeeded());
        window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::black, 0, true);
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);
        test::pumpMessages (200);
    }

    ~RealtimeSession()
    {
        player.stop();
        window->clearContentComponent();
        window.reset();
        editor.reset();
        instance->releaseResources();
    }

    // Events -------------------------------------------------------------------------------
    void startPlaying()
    {
        instance->setNonRealtime (false);
        instance->prepareToPlay (sampleRate, announcedBlockSize);
        resume();
    }

    /** Through the edit controller, on the message thread. */
    void setLayout (const juce::String& name)
    {
        host::HeadlessHost::setParameter (*instance, "Channel Config", name);
        layoutName = name;
    }

    /** As hosts play automation: in the parameter changes of the next process call. Once the
        plug-in has it, the host tells the edit controller too (which then changes nothing). */
    void automateLayout (const juce::String& name)
    {
        const auto delivered = player.getDeliveredChanges();
        player.automate ("Channel Config", name);
        if (! test::pumpMessagesUntil ([&] { return player.getDeliveredChanges() > delivered; }))
            throw std::runtime_error ("the automation never reached the plug-in");
        host::HeadlessHost::setParameter (*instance, "Channel Config", name);
        layoutName = name;
    }

    /** As a host does for a new buffer size or rate, or for offline rendering: on Linux its
        activation thread is the message thread. */
    void reactivate (double newSampleRate)
    {
        player.stop();
        instance->releaseResources();
        sampleRate = newSampleRate;
        instance->prepareToPlay (sampleRate, announcedBlockSize);
        resume();
    }

    void prepareOnAnotherThread()
    {
        player.stop();
        std::atomic<bool> done { false };
        std::thread activation ([this, &done]
        {
            instance->releaseResources();
            instance->prepareToPlay (sampleRate, announcedBlockSize);
            done = true;
        });
        test::pumpMessagesUntil ([&done] { return done.load(); });
        activation.join();
        resume();
    }

    void setBlockPattern (const std::vector<int>& sizes) { player.setBlockPattern (sizes); }

    // Measuring ----------------------------------------------------------------------------
    /** Applies one event while the audio plays, measures the half second after it, and waits
        for the steady level that follows. */
    EventResult run (int index, const juce::String& name, const std::function<void (RealtimeSession&)>& apply)
    {
        monitor.beginEvent (index);
        const auto before = stateKey();
        const auto eventPosition = player.getPosition();
        apply (*this);
        const auto checkEnd = eventPosition + (juce::int64) (checkSeconds * sampleRate);
        waitForWindows (checkEnd / windowLength + 1);

        EventResult result;
        result.name = name;
        const auto previous = steady.find (stateKey());
        const auto settled = captureSteadyLevels();
        result.reachedSteady = settled.has_value();
        if (! settled)
            return result;

        if (previous != steady.end())
            result.settledDb = decibels (total (*settled) / total (previous->second));

        std::optional<SteadyLevels> levelsBefore;
        if (const auto found = steady.find (before); found != steady.end())
            levelsBefore = found->second;
        steady[stateKey()] = *settled;

        result.riseDb = -300.0;
        result.dipDb = 300.0;
        for (auto w = eventPosition / windowLength; w <= checkEnd / windowLength; ++w)
        {
            const auto place = (size_t) (w % windowsPerLoop);
            const auto steadyLevel = juce::jmax ((*settled)[place], levelsBefore ? (*levelsBefore)[place] : 0.0);
            const auto level = decibels (monitor.windowLevel (w) / steadyLevel);
            result.riseDb = juce::jmax (result.riseDb, level);
            result.dipDb = juce::jmin (result.dipDb, level);
        }
        return result;
    }

    long allocations (int event) const { return monitor.allocations (event); }
    int lateBlocks() const { return player.getLateBlocks(); }

private:
    // Every (re)start plays blocks of the announced size.
    void resume() { player.start (sampleRate, announcedBlockSize, fixedBlocks); }

    juce::String stateKey() const { return juce::String (sampleRate) + " Hz " + layoutName; }

    /** Runs the message loop until the audio thread has played that many windows. */
    void waitForWindows (juce::int64 count)
    {
        if (! test::pumpMessagesUntil ([&] { return monitor.getCompletedWindows() >= count; }))
            throw std::runtime_error ("the audio thread stopped playing");
    }

    SteadyLevels loopLevelsFrom (juce::int64 firstWindow)
    {
        waitForWindows (firstWindow + windowsPerLoop);
        SteadyLevels levels {};
        for (auto w = firstWindow; w < firstWindow + windowsPerLoop; ++w)
            levels[(size_t) (w % windowsPerLoop)] = monitor.windowLevel (w);
        return levels;
    }

    /** Waits until two loops in a row give the same level in every window; gives up after
        about ten seconds. */
    std::optional<SteadyLevels> captureSteadyLevels()
    {
        auto first = monitor.getCompletedWindows();
        auto previous = loopLevelsFrom (first);
        for (int attempt = 0; attempt < 15; ++attempt)
        {
            first += windowsPerLoop;
            auto current = loopLevelsFrom (first);
            auto worst = 0.0;
            for (size_t i = 0; i < current.size(); ++i)
                worst = juce::jmax (worst, std::abs (decibels (current[i] / previous[i])));
            if (total (current) > 0.0 && worst < steadyToleranceDb)
                return current;
            previous = current;
        }
        return std::nullopt;
    }

    static double total (const SteadyLevels& levels)
    {
        double sum = 0.0;
        for (auto level : levels)
            sum += level;
        return sum;
    }

    host::HeadlessHost host;
    double sampleRate = 48000.0;
    juce::String layoutName { "Stereo" };
    std::unique_ptr<juce::AudioPluginInstance> instance;
    PlaybackMonitor monitor;
    host::RealtimePlayer player;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    std::map<juce::String, SteadyLevels> steady;
};

struct Event
{
    const char* name;
    std::function<void (RealtimeSession&)> apply;
};

const std::vector<Event> events {
    { "start of playback, 48 kHz, Stereo", [] (RealtimeSession& s) { s.startPlaying(); } },
    // The audio thread's first parameter change, inside the counted blocks.
    { "Stereo -> LFE2ch, automation in process", [] (RealtimeSession& s) { s.automateLayout ("LFE2ch"); } },
    { "LFE2ch -> Stereo, from the controller", [] (RealtimeSession& s) { s.setLayout ("Stereo"); } },
    { "re-activation on the message thread", [] (RealtimeSession& s) { s.reactivate (48000.0); } },
    { "prepare on another thread", [] (RealtimeSession& s) { s.prepareOnAnotherThread(); } },
    { "sample rate 48 -> 44.1 kHz", [] (RealtimeSession& s) { s.reactivate (44100.0); } },
    { "sample rate 44.1 -> 48 kHz", [] (RealtimeSession& s) { s.reactivate (48000.0); } },
    { "blocks 512/480/512/300/511/64", [] (RealtimeSession& s) { s.setBlockPattern ({ 512, 480, 512, 300, 511, 64 }); } },
};
} // namespace

TEST (RealtimeHost, EventsNeitherBurstNorAllocateOnTheAudioThread)
{
    static_assert (maxEvents >= 8);
    std::vector<EventResult> results;
    int lateBlocks = 0;
    {
        RealtimeSession session;
        for (size_t i = 0; i < events.size(); ++i)
            results.push_back (session.run ((int) i, events[i].name, events[i].apply));

        for (size_t i = 0; i < results.size(); ++i)
            results[i].allocations = session.allocations ((int) i);
        lateBlocks = session.lateBlocks();
    }

    std::printf ("%-40s %10s %10s %12s %12s\n", "event", "rise (dB)", "dip (dB)", "allocations", "settled (dB)");
    for (const auto& r : results)
        std::printf ("%-40s %10s %10s %12ld %12s\n", r.name.toRawUTF8(),
                     r.reachedSteady ? juce::String (r.riseDb, 2).toRawUTF8() : "no steady",
                     juce::String (r.dipDb, 1).toRawUTF8(),
                     r.allocations,
                     r.settledDb ? juce::String (*r.settledDb, 2).toRawUTF8() : "-");
    std::printf ("late blocks (the machine was too busy): %d\n", lateBlocks);

    for (const auto& r : results)
    {
        EXPECT_TRUE (r.reachedSteady) << r.name;
        EXPECT_LE (r.riseDb, allowedRiseDb) << r.name;
        EXPECT_EQ (r.allocations, 0) << r.name;
        if (r.settledDb)
        {
            EXPECT_LE (std::abs (*r.settledDb), allowedSettledDb) << r.name;
        }
    }
}

} // namespace brisquel
