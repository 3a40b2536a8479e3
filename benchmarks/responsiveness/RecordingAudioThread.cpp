/*
 * Plays the part of a host's audio thread. run() calls playBlock once per block period. playBlock
 * copies the next looped input block into a reusable buffer, lets the instance process it in
 * place, and records the first recordedBlocks outputs with their finish times. The counters are
 * atomics that other threads read, and the instance must already be prepared when start() is
 * called.
 */
#include "RecordingAudioThread.h"

#include <chrono>
#include <thread>

namespace brisquel::bench
{

RecordingAudioThread::RecordingAudioThread (juce::AudioPluginInstance& instanceToPlay, const juce::AudioBuffer<float>& inputToPlay,
                                double rate, int samplesPerBlock, int blocksToRecord)
    : juce::Thread ("host audio"),
      instance (instanceToPlay),
      input (inputToPlay),
      sampleRate (rate),
      blockSize (samplesPerBlock),
      recordedBlocks (blocksToRecord),
      block (2, samplesPerBlock),
      recording (2, samplesPerBlock * blocksToRecord),
      blockDoneMs ((size_t) blocksToRecord, 0.0)
{
    jassert (input.getNumChannels() == 2 && input.getNumSamples() >= blockSize);
    // Room for MIDI events is reserved before the thread starts; each block gets the buffer
    // cleared.
    midi.ensureSize (256);
    recording.clear();
}

RecordingAudioThread::~RecordingAudioThread()
{
    // Stops the thread before the members it uses are destroyed.
    stop();
}

void RecordingAudioThread::start()
{
    startThread (juce::Thread::Priority::highest);
}

void RecordingAudioThread::stop()
{
    // Asks run() to exit and waits up to 2000 ms for it to do so.
    stopThread (2000);
}

void RecordingAudioThread::run()
{
    using Clock = std::chrono::steady_clock;
    // One block's duration: 512 samples at 48 kHz is about 10.67 ms.
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    auto due = Clock::now();

    for (int index = 0; ! threadShouldExit(); ++index)
    {
        playBlock (index);

        due += period;
        const auto now = Clock::now();
        // When the next due time is already more than a period past, the schedule restarts from
        // now, so blocks do not burst to catch up. Example with a 10.67 ms period: a block due at
        // 10.67 that finishes at 30 sets due to 30. A smaller delay is caught up by starting the
        // next block at once.
        if (due + period < now)
            due = now;
        std::this_thread::sleep_until (due);
    }
}

void RecordingAudioThread::playBlock (int index)
{
    const auto blocksInInput = input.getNumSamples() / blockSize;
    // The input loops over whole blocks; any samples after its last whole block are never played.
    const auto start = (index % blocksInInput) * blockSize;
    for (int channel = 0; channel < 2; ++channel)
        block.copyFrom (channel, 0, input, channel, start, blockSize);

    midi.clear();
    // Processing happens in place, so after this call block holds the output that is recorded and
    // judged below.
    instance.processBlock (block, midi);
    const auto doneMs = juce::Time::getMillisecondCounterHiRes();

    if (index < recordedBlocks)
    {
        for (int channel = 0; channel < 2; ++channel)
            recording.copyFrom (channel, index * blockSize, block, channel, 0, blockSize);
        blockDoneMs[(size_t) index] = doneMs;
    }

    renderedBlocksInARow.store (isRendered (start) ? renderedBlocksInARow.load() + 1 : 0);
    blocksPlayed.store (index + 1);
}

// Compares the processed block with the input it came from. It counts as rendered when it is not
// silent and some sample differs by more than a tenth of the input's peak.
bool RecordingAudioThread::isRendered (int inputStart) const
{
    float inputPeak = 0.0f, outputPeak = 0.0f, largestChange = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* in = input.getReadPointer (channel, inputStart);
        const auto* out = block.getReadPointer (channel);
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
