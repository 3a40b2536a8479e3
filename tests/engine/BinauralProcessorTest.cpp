/*
 * Tests LoadIR and BinauralProcessor against responses whose samples are known. The helpers write
 * a two-ear WAV fixture into memory, prepare a processor the way the graph does, and run silence
 * until the convolutions settle. They then render a signal in place, cycling through a chosen list
 * of block sizes. The checks cover the order of LoadIR's engines, rendering from the first block
 * after every prepare, independence from block splits, the bypass cross-fade, layout 40's second
 * input, silence after releaseResources, recovery from non-finite input, and a steady state with
 * no allocations or blocking locks.
 */
#include "engine/BinauralProcessor.h"
#include "support/EmbeddedResponses.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
constexpr double responseRate = 192000.0;

/** A response file like the embedded ones: left ear an impulse at 0, right ear one at `rightDelay`. */
juce::MemoryBlock makeFixtureFile (int rightDelay)
{
    // Channel 0 is the left ear and channel 1 the right, each test::responseFrames long, so
    // `rightDelay` must stay below that length.
    juce::AudioBuffer<float> response (2, test::responseFrames);
    response.clear();
    response.setSample (0, 0, 1.0f);
    response.setSample (1, rightDelay, 0.5f);

    juce::MemoryBlock block;
    {
        // The inner scope destroys the writer, which owns the stream, so the file is complete in
        // `block` before it is returned.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), responseRate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    return block;
}

/** Index of the largest magnitude. */
int peakIndexOf (const float* samples, int numSamples)
{
    // On equal magnitudes the comparator keeps the earliest index, so a later sample of the same
    // size never wins.
    return (int) (std::max_element (samples, samples + numSamples, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - samples);
}

// Feeds silence until the engine has settled, then one block whose only non-zero input is a 1 at
// sample 0, so `output` holds the engine's impulse response for that block; `output` sets the
// length and has one channel, like the input.
void runImpulseThrough (juce::dsp::Convolution& engine, juce::AudioBuffer<float>& output)
{
    juce::AudioBuffer<float> input (1, output.getNumSamples());
    input.clear();
    auto silenceOut = juce::dsp::AudioBlock<float> (output);
    auto in = juce::dsp::AudioBlock<float> (input);
    test::settleConvolutions ([&] { engine.process (juce::dsp::ProcessContextNonReplacing<float> (in, silenceOut)); },
                              responseRate, output.getNumSamples());

    input.setSample (0, 0, 1.0f);
    output.clear();
    engine.process (juce::dsp::ProcessContextNonReplacing<float> (in, silenceOut));
}

/** A binaural processor as the graph prepares it. */
std::unique_ptr<BinauralProcessor> makePrepared (SpeakerLayoutID layout, int numInputs, double sampleRate, int blockSize)
{
    auto processor = std::make_unique<BinauralProcessor> (layout);
    // The channel counts are set before prepareToPlay, so the processor prepares for `numInputs`
    // inputs and two outputs, as in the graph.
    processor->setPlayConfigDetails (numInputs, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void settle (BinauralProcessor& processor, int numChannels, int blockSize)
{
    juce::AudioBuffer<float> silence (numChannels, blockSize);
    juce::MidiBuffer midi;
    // The buffer is cleared on every pass because processBlock renders into it in place; without
    // that, each output would come back as the next input.
    test::settleConvolutions ([&] { silence.clear(); processor.processBlock (silence, midi); },
                              processor.getSampleRate(), blockSize);
}

/** Renders `input` through the processor in blocks of the given sizes (cycled). */
juce::AudioBuffer<float> render (BinauralProcessor& processor, const juce::AudioBuffer<float>& input, std::vector<int> blockSizes)
{
    juce::AudioBuffer<float> output;
    output.makeCopyOf (input);
    juce::MidiBuffer midi;
    for (int start = 0, i = 0; start < output.getNumSamples(); ++i)
    {
        // Block sizes cycle through the pattern, and the last one is cut to what is left: {1, 64,
        // 511} over 12000 samples runs 20 full cycles (11520 samples), then 1, 64 and a final
        // block of 415.
        const auto n = juce::jmin (blockSizes[(size_t) i % blockSizes.size()], output.getNumSamples() - start);
        // This buffer refers to the output's own channel memory from `start`, so processing it
        // writes straight into `output`.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        start += n;
    }
    return output;
}

juce::AudioBuffer<float> noise (int numChannels, int numSamples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}
} // namespace

TEST (LoadIR, AppendsTheLeftEarThenTheRightEar)
{
    const auto file = makeFixtureFile (100);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::vector<std::unique_ptr<juce::dsp::Convolution>> engines;
    LoadIR (formats, { (const char*) file.getData(), (juce::int64) file.getSize() }, responseRate, 512, engines);
    ASSERT_EQ (engines.size(), 2u);

    juce::AudioBuffer<float> output (1, 512);
    runImpulseThrough (*engines[0], output);
    EXPECT_EQ (peakIndexOf (output.getReadPointer (0), 512), 0);
    EXPECT_NEAR (output.getSample (0, 0), 1.0f, 1.0e-4f);

    runImpulseThrough (*engines[1], output);
    EXPECT_EQ (peakIndexOf (output.getReadPointer (0), 512), 100);
    EXPECT_NEAR (output.getSample (0, 100), 0.5f, 1.0e-4f);
}

TEST (LoadIR, UndecodableFileThrowsWithoutAppending)
{
    // The 64 bytes are the text followed by zeros, which the test expects every registered format
    // to reject.
    const char garbage[64] = "not a wave file";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<std::unique_ptr<juce::dsp::Convolution>> engines;
    EXPECT_THROW (LoadIR (formats, { garbage, (juce::int64) sizeof (garbage) }, 48000.0, 256, engines), std::runtime_error);
    EXPECT_TRUE (engines.empty());
}

TEST (BinauralProcessor, StereoSumsEachSpeakerThroughItsOwnEarsFromTheFirstBlockOfEveryPrepare)
{
    // No waiting anywhere: the very first block after a prepare (and after a second one)
    // must already be rendered, never passed through or cross-faded.
    const auto& files = GetIRBinaryListOf ((SpeakerLayoutID) 0);
    auto processor = makePrepared ((SpeakerLayoutID) 0, 2, responseRate, 512);

    for (const auto* when : { "first prepare", "prepared again" })
    {
        if (juce::String (when) == "prepared again")
            processor->prepareToPlay (responseRate, 512);

        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        block.setSample (0, 0, 1.0f);   // L speaker
        block.setSample (1, 7, 0.5f);   // R speaker, later and quieter
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);

        for (int ear = 0; ear < 2; ++ear)
        {
            SCOPED_TRACE (juce::String (when) + ", ear " + juce::String (ear));
            const auto fromLeft = test::earOf (files[0], ear);
            const auto fromRight = test::earOf (files[1], ear);
            for (int i = 0; i < 512; ++i)
            {
                // Each ear should be the left speaker's response plus half the right speaker's,
                // delayed 7 samples; for example, sample 10 is fromLeft[10] + 0.5 * fromRight[3].
                const auto expected = fromLeft[(size_t) i] + (i >= 7 ? 0.5f * fromRight[(size_t) i - 7] : 0.0f);
                // The tolerance is relative: 0.1 % of this ear's peak in the block.
                ASSERT_NEAR (block.getSample (ear, i), expected, 1.0e-3f * block.getMagnitude (ear, 0, 512)) << "sample " << i;
            }
            EXPECT_GT (block.getMagnitude (ear, 0, 512), 1.0e-3f);
        }
    }
}

TEST (BinauralProcessor, SameOutputWhateverTheBlockPattern)
{
    const auto input = noise (2, 12000, 1);
    // Patterns: one 4096 block (4096, 4096, 3808), tiny and uneven sizes, steady 64s, and the
    // announced maximum between odd small blocks.
    const std::vector<std::vector<int>> patterns { { 4096 }, { 1, 64, 511 }, { 64 }, { 300, 4096, 17 } };

    std::vector<juce::AudioBuffer<float>> outputs;
    for (const auto& pattern : patterns)
    {
        // Each pattern gets a new processor, settled the same way, so all of them start from the
        // same state.
        auto processor = makePrepared ((SpeakerLayoutID) 0, 2, 48000.0, 4096);
        settle (*processor, 2, 4096);
        outputs.push_back (render (*processor, input, pattern));
    }

    for (size_t p = 1; p < outputs.size(); ++p)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (outputs[p].getSample (c, i), outputs[0].getSample (c, i), 1.0e-4f)
                    << "pattern " << p << " channel " << c << " sample " << i;
}

TEST (BinauralProcessor, BypassCrossFadesToTheDryInputAndBack)
{
    const double rate = 48000.0;
    auto processor = makePrepared ((SpeakerLayoutID) 0, 2, rate, 480);
    settle (*processor, 2, 480);

    const auto input = noise (2, 480, 2);
    processor->setBypassed (true);
    auto first = render (*processor, input, { 480 });
    EXPECT_TRUE (processor->isBypassed());

    // 0.05 s at 48 kHz: after 2400 samples the output is the dry input.
    for (int block = 0; block < 5; ++block)
        render (*processor, input, { 480 });
    // The seventh bypassed block starts at sample 2880, past the 2400-sample fade, so it must
    // equal the input.
    const auto dry = render (*processor, input, { 480 });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            ASSERT_NEAR (dry.getSample (c, i), input.getSample (c, i), 1.0e-6f);

    // Half-way through the first block the mix is neither dry nor wet.
    EXPECT_GT (std::abs (first.getSample (0, 240) - input.getSample (0, 240)), 1.0e-3f);

    processor->setBypassed (false);
    // Six blocks (2880 samples) after un-bypassing, the same span as on the way in, come before
    // `wet` is checked.
    for (int block = 0; block < 6; ++block)
        render (*processor, input, { 480 });
    const auto wet = render (*processor, input, { 480 });
    EXPECT_GT (wet.getMagnitude (0, 0, 480), 0.0f);
    EXPECT_GT (std::abs (wet.getSample (0, 100) - input.getSample (0, 100)), 1.0e-4f);
}

TEST (BinauralProcessor, LfeSilencesTheSecondInputAlsoWhenBypassed)
{
    // Layout 40 with two inputs: once the bypass fade is over, the first channel must pass dry and
    // the second must be exactly zero, not merely quiet.
    auto processor = makePrepared ((SpeakerLayoutID) 40, 2, 48000.0, 480);
    settle (*processor, 2, 480);
    processor->setBypassed (true);

    const auto input = noise (2, 480, 3);
    juce::AudioBuffer<float> output;
    for (int block = 0; block < 7; ++block)
        output = render (*processor, input, { 480 });

    for (int i = 0; i < 480; ++i)
    {
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i), 1.0e-6f);
        ASSERT_EQ (output.getSample (1, i), 0.0f);
    }
}

TEST (BinauralProcessor, SilentAfterResetUntilPreparedAgain)
{
    auto processor = makePrepared ((SpeakerLayoutID) 0, 2, 48000.0, 256);
    settle (*processor, 2, 256);
    // After releaseResources the next block must be silent; getMagnitude (start, count) measures
    // across every channel.
    processor->releaseResources();

    const auto output = render (*processor, noise (2, 256, 4), { 256 });
    EXPECT_EQ (output.getMagnitude (0, 256), 0.0f);
}

TEST (BinauralProcessor, RecoversFromNonFiniteInput)
{
    auto processor = makePrepared ((SpeakerLayoutID) 0, 2, 48000.0, 256);
    settle (*processor, 2, 256);

    auto poisoned = noise (2, 256, 5);
    poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 20, std::numeric_limits<float>::infinity());
    const auto first = render (*processor, poisoned, { 256 });

    // A following clean block shows that the non-finite values left nothing behind that reaches
    // later output.
    const auto next = render (*processor, noise (2, 256, 6), { 256 });
    for (const auto* buffer : { &first, &next })
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer->getSample (c, i)));
}

TEST (BinauralProcessor, SteadyStateTakesNoLockAndAllocatesNothing)
{
    struct Case { int announced; int delivered; };
    for (const auto& c : { Case { 512, 512 }, Case { 4096, 64 }, Case { 64, 64 }, Case { 256, 1024 } })
    {
        SCOPED_TRACE (juce::String (c.announced) + "/" + juce::String (c.delivered));
        auto processor = makePrepared ((SpeakerLayoutID) 0, 2, 48000.0, c.announced);
        // Settling uses the smaller size, so it never feeds a block larger than the one announced.
        settle (*processor, 2, juce::jmin (c.announced, c.delivered));

        juce::AudioBuffer<float> block (2, c.delivered);
        juce::MidiBuffer midi;
        const test::RealtimeGuard guard;
        for (int i = 0; i < 100; ++i)
        {
            block.clear();
            // Bypass is on at blocks 0, 20, 40, 60 and 80 and off on the block after each, so
            // cross-fades in both directions run inside the guarded loop.
            processor->setBypassed (i % 20 == 0);
            processor->processBlock (block, midi);
        }
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.blockingLocks(), 0);
    }
}

} // namespace brisquel
