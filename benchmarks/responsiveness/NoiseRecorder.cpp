/*
 * Feeds a looped two-channel input to the player block by block and checks each returned block.
 * The outputs of the first recordedBlocks blocks are copied, along with the time each finished.
 * Every block updates the played count and the run of rendered blocks, both atomics that other
 * threads can read. Positions are sample counts, turned into block indices by dividing by
 * blockSize.
 */
#include "NoiseRecorder.h"

namespace brisquel::bench
{

NoiseRecorder::NoiseRecorder (const juce::AudioBuffer<float>& inputToPlay, int samplesPerBlock, int blocksToRecord)
    : input (inputToPlay),
      blockSize (samplesPerBlock),
      recordedBlocks (blocksToRecord),
      recording (2, samplesPerBlock * blocksToRecord),
      blockDoneMs ((size_t) blocksToRecord, 0.0)
{
    jassert (input.getNumChannels() == 2 && input.getNumSamples() >= blockSize);
    recording.clear();
}

// Input start for a stream position, looping over whole blocks only. With 2048 input samples and
// blocks of 512, position 2560 is block 5, and 5 % 4 = 1, so reading starts at sample 512.
int NoiseRecorder::inputStartOf (juce::int64 position) const
{
    const auto blocksInInput = input.getNumSamples() / blockSize;
    return (int) ((position / blockSize) % blocksInInput) * blockSize;
}

void NoiseRecorder::fillInput (juce::AudioBuffer<float>& block, juce::int64 position)
{
    jassert (block.getNumSamples() == blockSize);
    const auto start = inputStartOf (position);
    block.clear();
    for (int channel = 0; channel < juce::jmin (2, block.getNumChannels()); ++channel)
        block.copyFrom (channel, 0, input, channel, start, blockSize);
}

// Blocks past the recorded ones are not stored, but they still update both counters.
void NoiseRecorder::processed (const juce::AudioBuffer<float>& output, juce::int64 position)
{
    const auto doneMs = juce::Time::getMillisecondCounterHiRes();
    const auto index = (int) (position / blockSize);
    if (index < recordedBlocks)
    {
        for (int channel = 0; channel < 2; ++channel)
            recording.copyFrom (channel, index * blockSize, output, channel, 0, blockSize);
        blockDoneMs[(size_t) index] = doneMs;
    }

    renderedBlocksInARow.store (isRendered (output, inputStartOf (position)) ? renderedBlocksInARow.load() + 1 : 0);
    blocksPlayed.store (index + 1);
}

// A block counts as rendered when it is not silent and some sample differs from the dry input by
// more than a tenth of the input's peak. With an input peak of 0.5, the largest change must exceed
// 0.05.
bool NoiseRecorder::isRendered (const juce::AudioBuffer<float>& output, int inputStart) const
{
    float inputPeak = 0.0f, outputPeak = 0.0f, largestChange = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* in = input.getReadPointer (channel, inputStart);
        const auto* out = output.getReadPointer (channel);
        for (int i = 0; i < blockSize; ++i)
        {
            inputPeak = juce::jmax (inputPeak, std::abs (in[i]));
            outputPeak = juce::jmax (outputPeak, std::abs (out[i]));
            largestChange = juce::jmax (largestChange, std::abs (out[i] - in[i]));
        }
    }
    return outputPeak > 0.0f && largestChange > 0.1f * inputPeak;
}

} // namespace brisquel::bench
