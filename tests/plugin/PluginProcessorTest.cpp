#include "plugin/ConfigStateProperties.h"
#include "plugin/PluginProcessor.h"

#include "support/MessagePump.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace brisquel
{
namespace
{
juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    return layout;
}

struct BusRuleCase
{
    int inputs;
    int outputs;
    bool elsewhere;
    bool inAbletonLive;
};
} // namespace

TEST (PluginProcessor, BusRuleCountsChannelsOnly)
{
    const BusRuleCase cases[] = {
        { 1, 2, true, false },  { 2, 2, true, true },   { 0, 2, false, false },
        { 3, 2, false, false }, { 6, 2, false, false }, { 2, 1, false, false },
        { 1, 1, false, false }, { 2, 3, false, false }, { 2, 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " -> " + juce::String (c.outputs));
        EXPECT_EQ (AudioPluginAudioProcessor::isSupportedBusesLayout (layoutOf (c.inputs, c.outputs), false), c.elsewhere);
        EXPECT_EQ (AudioPluginAudioProcessor::isSupportedBusesLayout (layoutOf (c.inputs, c.outputs), true), c.inAbletonLive);
    }

    // A discrete two-channel set counts like stereo.
    juce::AudioProcessor::BusesLayout discrete;
    discrete.inputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    discrete.outputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    EXPECT_TRUE (AudioPluginAudioProcessor::isSupportedBusesLayout (discrete, true));
}

TEST (PluginProcessor, AbletonLiveIsRecognisedByEveryHostType)
{
    using HostType = juce::PluginHostType::HostType;
    for (auto type : { HostType::AbletonLive6, HostType::AbletonLive7, HostType::AbletonLive8, HostType::AbletonLive9,
                       HostType::AbletonLive10, HostType::AbletonLive11, HostType::AbletonLiveGeneric })
        EXPECT_TRUE (AudioPluginAudioProcessor::isAbletonLive (type));

    for (auto type : { HostType::UnknownHost, HostType::Reaper, HostType::Ardour, HostType::SteinbergCubase10 })
        EXPECT_FALSE (AudioPluginAudioProcessor::isAbletonLive (type));
}

TEST (PluginProcessor, IdentityAndFreshState)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "KELO Processor Vesk");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    EXPECT_EQ (processor.configState.getType().toString(), "ConfigState");
    EXPECT_FALSE ((bool) processor.configState[ConfigStateProperties::isDark]);
    EXPECT_EQ (processor.configState.createXml()->getStringAttribute ("isDark"), "0");
}

namespace
{
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (PluginProcessor, AppliedBusLayoutsSendOneCoalescedChangeMessage)
{
    AudioPluginAudioProcessor processor;
    CountingListener listener;
    processor.addChangeListener (&listener);

    EXPECT_TRUE (processor.setBusesLayout (layoutOf (1, 2)));
    EXPECT_TRUE (processor.setBusesLayout (layoutOf (2, 2)));
    EXPECT_FALSE (processor.setBusesLayout (layoutOf (3, 2)));

    ASSERT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (listener.calls, 1);

    EXPECT_FALSE (processor.setBusesLayout (layoutOf (2, 1)));
    ASSERT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (listener.calls, 1);

    processor.removeChangeListener (&listener);
}

} // namespace brisquel

namespace brisquel
{
namespace
{
constexpr double blockTestRate = 48000.0;
constexpr int responseLength = 2048;
constexpr int guardSamples = 64;
constexpr float guardValue = 12345.0f;

using Response = std::array<std::vector<float>, 2>;

/** Processes an impulse on the first input channel (the left speaker) and then silence, with
    the message loop running between blocks; returns the first samples of each ear. */
Response probeImpulse (AudioPluginAudioProcessor& processor, int blockSize)
{
    Response response { std::vector<float> (responseLength), std::vector<float> (responseLength) };
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto silenceAfter = (int) (0.25 * blockTestRate);   // longer than the responses
    for (int start = 0; start < responseLength + silenceAfter; start += blockSize)
    {
        block.clear();
        if (start == 0)
            block.setSample (0, 0, 1.0f);
        processor.processBlock (block, midi);
        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < blockSize && start + i < responseLength; ++i)
                response[(size_t) ear][(size_t) (start + i)] = block.getSample (ear, i);
        test::dispatchPendingMessages();
    }
    return response;
}

bool isSame (const Response& a, const Response& b)
{
    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < responseLength; ++i)
            if (std::abs (a[(size_t) ear][(size_t) i] - b[(size_t) ear][(size_t) i]) > 1.0e-7f)
                return false;
    return true;
}

/** Both ears hear the left speaker: the engine renders, rather than passing the input
    through as it does until its first layout is built. */
bool isBinaural (const Response& response)
{
    for (const auto& ear : response)
        if (std::none_of (ear.begin(), ear.end(), [] (float x) { return x != 0.0f; }))
            return false;
    return true;
}

/** Lets the engine settle (its first layout is built on the message thread, then fades in)
    and returns its impulse response: two probes in a row that agree. */
Response settledResponse (AudioPluginAudioProcessor& processor, int blockSize)
{
    Response previous;
    Response current = probeImpulse (processor, blockSize);
    const auto settled = test::pumpMessagesUntil ([&]
    {
        previous = current;
        test::pumpMessages (20);
        current = probeImpulse (processor, blockSize);
        return isBinaural (current) && isSame (previous, current);
    });
    EXPECT_TRUE (settled) << "the engine never rendered a stable response";
    return current;
}

float peakOf (const Response& response)
{
    float peak = 0.0f;
    for (const auto& ear : response)
        for (auto x : ear)
            peak = juce::jmax (peak, std::abs (x));
    return peak;
}

/** A host buffer of two channels whose block sits between guard samples. */
struct GuardedBlock
{
    explicit GuardedBlock (int numSamples)
        : storage (2, guardSamples + numSamples + guardSamples)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            juce::FloatVectorOperations::fill (storage.getWritePointer (channel), guardValue, storage.getNumSamples());
            juce::FloatVectorOperations::clear (storage.getWritePointer (channel, guardSamples), numSamples);
            pointers[(size_t) channel] = storage.getWritePointer (channel, guardSamples);
        }
        block.setDataToReferTo (pointers.data(), 2, numSamples);
    }

    bool guardsAreIntact() const
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < storage.getNumSamples(); ++i)
                if ((i < guardSamples || i >= guardSamples + block.getNumSamples()) && storage.getSample (channel, i) != guardValue)
                    return false;
        return true;
    }

    juce::AudioBuffer<float> storage;
    std::array<float*, 2> pointers {};
    juce::AudioBuffer<float> block;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr int wholeChannel = -1;

struct Sample
{
    int channel;
    int index;   // or wholeChannel
    float value;
};

/** Where the processor stands when the block arrives. */
enum class Stage
{
    rendering,        // prepared, its first layout built and faded in
    passingThrough,   // prepared, its first layout not built yet: the dry input passes
    unprepared        // never prepared
};

/** One block of the host's audio road. The input holds an impulse of the given level on the
    first channel (none for a negative position) and then the listed samples. While rendering,
    the expected output is the settled impulse response at that position and level, limited
    to ±2, where every non-finite input sample and every channel without input counts as
    silence; while passing through, it is the input itself, limited to ±2, with non-finite
    samples silenced; unprepared, it is silence. */
struct BlockCase
{
    const char* what;
    int inputChannels;
    int preparedBlockSize;
    int blockSize;
    int impulseAt;
    float impulseLevel;
    std::vector<Sample> otherSamples;
    Stage stage = Stage::rendering;
};

float expectedPassThrough (float input)
{
    return std::isfinite (input) ? juce::jlimit (-2.0f, 2.0f, input) : 0.0f;
}
} // namespace

TEST (PluginProcessor, AudioBlockRoad)
{
    const BlockCase cases[] = {
        { "mono input, the second host channel full of junk", 1, 512, 512, 100, 1.0f, { { 1, wholeChannel, 1000.0f } } },
        { "a block longer than prepared", 2, 256, 1000, 600, 1.0f, {} },
        { "a 0-sample block", 2, 512, 0, -1, 0.0f, {} },
        { "an output beyond ±2 is limited", 2, 512, 512, 10, 1000.0f, {} },
        { "NaN input", 2, 512, 512, 0, 1.0f, { { 0, 50, nan }, { 1, wholeChannel, nan } } },
        { "+Inf input", 2, 512, 512, 0, 1.0f, { { 0, 50, inf }, { 1, 3, inf } } },
        { "-Inf input", 2, 512, 512, 0, 1.0f, { { 0, 50, -inf }, { 1, 3, -inf } } },
        { "the start-up pass-through: non-finite input silenced, the rest limited", 2, 512, 512, 10, 0.5f,
          { { 1, wholeChannel, 0.25f }, { 0, 50, inf }, { 1, 3, -inf }, { 1, 7, nan }, { 0, 20, 3.0f }, { 1, 21, -3.0f } },
          Stage::passingThrough },
        { "before any prepare: silence, whatever the input", 2, 512, 512, 10, 0.5f,
          { { 1, wholeChannel, 0.5f }, { 0, 50, inf } }, Stage::unprepared },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioPluginAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layoutOf (c.inputChannels, 2)));
        if (c.stage != Stage::unprepared)
            processor.prepareToPlay (blockTestRate, c.preparedBlockSize);
        const auto response = c.stage == Stage::rendering ? settledResponse (processor, c.preparedBlockSize) : Response {};
        if (c.impulseLevel > 1.0f)   // the limit is reached, not merely respected
        {
            ASSERT_GT (c.impulseLevel * peakOf (response), 2.0f);
        }

        GuardedBlock host (c.blockSize);
        if (c.impulseAt >= 0)
            host.block.setSample (0, c.impulseAt, c.impulseLevel);
        for (const auto& sample : c.otherSamples)
        {
            if (sample.index == wholeChannel)
                juce::FloatVectorOperations::fill (host.block.getWritePointer (sample.channel), sample.value, c.blockSize);
            else
                host.block.setSample (sample.channel, sample.index, sample.value);
        }

        juce::AudioBuffer<float> input;
        input.makeCopyOf (host.block);

        juce::MidiBuffer midi;
        {
            test::RealtimeGuard guard;
            processor.processBlock (host.block, midi);
            EXPECT_EQ (guard.allocations(), 0);   // (the engine's tests count its graph's locks)
        }

        EXPECT_TRUE (host.guardsAreIntact());
        int outOfRange = 0, wrong = 0;
        juce::String firstWrong;
        for (int ear = 0; ear < 2; ++ear)
        {
            for (int i = 0; i < c.blockSize; ++i)
            {
                const auto delay = i - c.impulseAt;
                auto expected = 0.0f;
                if (c.stage == Stage::passingThrough)
                    expected = ear < c.inputChannels ? expectedPassThrough (input.getSample (ear, i)) : 0.0f;
                else if (c.stage == Stage::rendering && c.impulseAt >= 0 && delay >= 0)
                    expected = juce::jlimit (-2.0f, 2.0f, c.impulseLevel * response[(size_t) ear][(size_t) delay]);
                const auto x = host.block.getSample (ear, i);
                outOfRange += x >= -2.0f && x <= 2.0f ? 0 : 1;
                if (! (std::abs (x - expected) <= 2.0e-5f * juce::jmax (1.0f, c.impulseLevel)) && wrong++ == 0)
                    firstWrong << "ear " << ear << ", sample " << i << ": " << x << " instead of " << expected;
            }
        }
        EXPECT_EQ (outOfRange, 0) << "samples not finite or beyond ±2";
        EXPECT_EQ (wrong, 0) << "wrong samples, the first at " << firstWrong;

        if (c.stage != Stage::rendering)
            continue;

        // The engine carries on: the next impulse renders the response again.
        juce::AudioBuffer<float> tail (2, c.preparedBlockSize);
        for (int start = 0; start < responseLength + (int) blockTestRate / 4; start += c.preparedBlockSize)
        {
            tail.clear();
            processor.processBlock (tail, midi);
        }
        EXPECT_TRUE (isSame (probeImpulse (processor, c.preparedBlockSize), response));
    }
}

} // namespace brisquel
