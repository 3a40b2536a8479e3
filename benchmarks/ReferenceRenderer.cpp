/*
 * Builds a zita-convolver reference for a speaker layout: each embedded two-ear response is
 * decoded, split into ears and resampled, then registered as one speaker-to-ear path of a
 * single-level convolver. The constructor sizes the convolver to the longest ear and starts it
 * before any process() call. process() gathers host samples into partition-sized periods,
 * convolves each full period at once and queues both outputs in pendingOutput, handing them out as
 * blocks arrive.
 */
#include "ReferenceRenderer.h"

#include "engine/BinauralProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <zita-convolver.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace brisquel::bench
{

// A file that does not decode to exactly two channels throws. Each ear is read and resampled on
// its own, and the buffer takes the resampled length.
std::vector<juce::AudioBuffer<float>> loadLayoutResponses (SpeakerLayoutID layoutId, double sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::vector<juce::AudioBuffer<float>> responses;
    for (const auto& file : GetIRBinaryListOf (layoutId))
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (file.data, (size_t) file.size, false);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
        if (reader == nullptr || reader->numChannels != 2)
            throw std::runtime_error ("reference: an embedded response cannot be decoded");

        // One ear at a time, as the engine loads them (a one-channel response per engine).
        juce::AudioBuffer<float> ears (2, (int) reader->lengthInSamples);
        for (int ear = 0; ear < 2; ++ear)
        {
            juce::AudioBuffer<float> one (1, (int) reader->lengthInSamples);
            reader->read (&one, 0, one.getNumSamples(), 0, ear == 0, ear == 1);
            const auto resampled = resampleLikeTheConvolutionEngine (one, reader->sampleRate, sampleRate);
            ears.setSize (2, resampled.getNumSamples(), true, false, true);
            ears.copyFrom (ear, 0, resampled, 0, 0, resampled.getNumSamples());
        }
        responses.push_back (std::move (ears));
    }
    return responses;
}

// Walks back from the end until some channel is non-zero. For example, 0.5, 0.2, 0, 0 gives 2. An
// all-zero response still gives 1.
int lengthWithoutSilentEnd (const juce::AudioBuffer<float>& response)
{
    for (auto length = response.getNumSamples(); length > 1; --length)
        for (int channel = 0; channel < response.getNumChannels(); ++channel)
            if (response.getSample (channel, length - 1) != 0.0f)
                return length;
    return 1;
}

//==============================================================================
ReferenceRenderer::ReferenceRenderer (SpeakerLayoutID layoutId, double sampleRate, int partition, bool skipSilentEnd)
    : convolver (std::make_unique<Convproc>()),
      partitionSize (partition)
{
    auto responses = loadLayoutResponses (layoutId, sampleRate);
    numSpeakers = (int) responses.size();

    std::vector<int> lengths;
    for (auto& response : responses)
        for (int ear = 0; ear < 2; ++ear)
        {
            // A one-channel view onto this ear's samples, so the silent end is measured per ear.
            // The length of ear e of speaker s lands at index 2 * s + e.
            const juce::AudioBuffer<float> one (response.getArrayOfWritePointers() + ear, 1, response.getNumSamples());
            lengths.push_back (skipSilentEnd ? lengthWithoutSilentEnd (one) : response.getNumSamples());
        }
    const auto length = *std::max_element (lengths.begin(), lengths.end());

    // SIMD multiply-accumulate, and measured FFT plans: the reference at its fastest (its
    // FFTW is the shared library, a copy of its own; the engine's plans are estimated).
    convolver->set_options (Convproc::OPT_VECTOR_MODE | Convproc::OPT_FFTW_MEASURE);

    // minpart == maxpart == quantum: a single level, processed inside process() itself.
    if (convolver->configure ((uint32_t) numSpeakers, 2, (uint32_t) length,
                              (uint32_t) partitionSize, (uint32_t) partitionSize, (uint32_t) partitionSize,
                              1.0f) != 0)
        throw std::runtime_error ("reference: partition size not accepted by zita-convolver");

    // Each speaker input feeds both ear outputs, each path with its own length.
    for (int speaker = 0; speaker < numSpeakers; ++speaker)
        for (int ear = 0; ear < 2; ++ear)
            if (convolver->impdata_create ((uint32_t) speaker, (uint32_t) ear, 1,
                                           responses[(size_t) speaker].getWritePointer (ear), 0,
                                           lengths[(size_t) (2 * speaker + ear)]) != 0)
                throw std::runtime_error ("reference: response not accepted by zita-convolver");

    // Must come after every impdata_create and before any process() call.
    if (convolver->start_process (0, 0) != 0)
        throw std::runtime_error ("reference: zita-convolver did not start");

    pendingOutput.setSize (2, 2 * (Convproc::MAXPART + partitionSize));
    pendingOutput.clear();
}

ReferenceRenderer::~ReferenceRenderer()
{
    convolver->stop_process();
    convolver->cleanup();
}

int ReferenceRenderer::smallestPartition() { return Convproc::MINPART; }
int ReferenceRenderer::largestPartition() { return Convproc::MAXPART; }

// Output comes out only per whole period. With a partition of 256 and 64-sample blocks, the first
// three blocks are silent: a delay of 192 samples. Blocks of the partition size or larger are not
// delayed.
int ReferenceRenderer::latencyFor (int hostBlockSize) const
{
    return juce::jmax (0, partitionSize - hostBlockSize);
}

// All input samples are taken into the convolver before channels 0 and 1 are overwritten, so
// rendering in place loses no input.
void ReferenceRenderer::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = juce::jmin (numSpeakers, buffer.getNumChannels());

    for (int position = 0; position < numSamples;)
    {
        // Takes only what the current period still lacks, so one block may complete several
        // periods or none.
        const auto n = juce::jmin (numSamples - position, partitionSize - fill);

        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            // Speakers without a channel in the buffer get silence.
            auto* destination = convolver->inpdata ((uint32_t) speaker) + fill;
            if (speaker < numInputs)
                std::memcpy (destination, buffer.getReadPointer (speaker, position), sizeof (float) * (size_t) n);
            else
                std::memset (destination, 0, sizeof (float) * (size_t) n);
        }

        fill += n;
        position += n;

        if (fill == partitionSize)
        {
            convolver->process (false);
            for (int ear = 0; ear < 2; ++ear)
                std::memcpy (pendingOutput.getWritePointer (ear, pending), convolver->outdata ((uint32_t) ear),
                             sizeof (float) * (size_t) partitionSize);
            pending += partitionSize;
            fill = 0;
        }
    }

    // Until the first period is complete there is nothing to give out yet.
    const auto ready = juce::jmin (pending, numSamples);
    // When less is queued than the block holds, the block starts with silence and ends with what
    // is ready.
    const auto silent = numSamples - ready;
    for (int ear = 0; ear < juce::jmin (2, buffer.getNumChannels()); ++ear)
    {
        buffer.clear (ear, 0, silent);
        buffer.copyFrom (ear, silent, pendingOutput, ear, 0, ready);
    }
    // Only the two ears carry output; the remaining speaker channels are cleared.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // What was not given out moves to the front of the queue for the next block.
    pending -= ready;
    if (pending > 0)
        for (int ear = 0; ear < 2; ++ear)
            std::memmove (pendingOutput.getWritePointer (ear), pendingOutput.getReadPointer (ear, ready),
                          sizeof (float) * (size_t) pending);
}

} // namespace brisquel::bench
