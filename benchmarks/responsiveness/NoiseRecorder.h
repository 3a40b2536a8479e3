#pragma once

#include "RealtimePlayer.h"

#include <atomic>
#include <vector>

namespace brisquel::bench
{

/** The audio side of a run, for the host's real-time player: feeds the instance an input
    (looped) in blocks of one size and records what comes out of the first blocks, with the
    time each block was done (juce::Time::getMillisecondCounterHiRes). Everything is allocated
    at construction; the player calls it on its audio thread.
*/
class NoiseRecorder : public host::RealtimePlayer::Client
{
public:
    /** Plays `input` (two channels) in blocks of `blockSize`, recording the first
        `recordedBlocks` of them. */
    NoiseRecorder (const juce::AudioBuffer<float>& input, int blockSize, int recordedBlocks);

    void fillInput (juce::AudioBuffer<float>& block, juce::int64 position) override;
    void processed (const juce::AudioBuffer<float>& output, juce::int64 position) override;

    /** Blocks played so far. Any thread. */
    int getBlocksPlayed() const { return blocksPlayed.load(); }

    /** How many of the latest blocks in a row came out rendered: neither silent nor the dry
        input (the plug-in passes its input through until its first layout is built). Any
        thread. */
    int getRenderedBlocksInARow() const { return renderedBlocksInARow.load(); }

    /** What came out of the recorded blocks; read once the player has stopped. */
    const juce::AudioBuffer<float>& getRecording() const { return recording; }

    /** When each recorded block was done; read once the player has stopped. */
    double getBlockDoneMs (int index) const { return blockDoneMs[(size_t) index]; }

private:
    int inputStartOf (juce::int64 position) const;
    bool isRendered (const juce::AudioBuffer<float>& output, int inputStart) const;

    const juce::AudioBuffer<float>& input;
    const int blockSize;
    const int recordedBlocks;

    juce::AudioBuffer<float> recording;
    std::vector<double> blockDoneMs;
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<int> renderedBlocksInARow { 0 };
};

} // namespace brisquel::bench
