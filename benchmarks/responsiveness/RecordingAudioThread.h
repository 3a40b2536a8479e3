#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace brisquel::bench
{

/** The audio thread of a host: calls processBlock on a prepared instance once per block
    period, in real time, with the blocks of an input (looped), and records what comes out of
    the first blocks with the time each block was done (juce::Time::getMillisecondCounterHiRes).

    A block that comes late does not make the next ones come early: like a device after a
    dropout, it goes on from the current time. Everything is allocated before the
    thread starts.
*/
class RecordingAudioThread : private juce::Thread
{
public:
    /** Plays `input` (two channels) in blocks of `blockSize` and records the first
        `recordedBlocks` of them. */
    RecordingAudioThread (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                    double sampleRate, int blockSize, int recordedBlocks);
    ~RecordingAudioThread() override;

    void start();
    void stop();

    /** Blocks played so far. Any thread. */
    int getBlocksPlayed() const { return blocksPlayed.load(); }

    /** How many of the latest blocks in a row came out rendered: neither silent nor the
        dry input (the plug-in passes its input through until its first layout is built).
        Any thread. */
    int getRenderedBlocksInARow() const { return renderedBlocksInARow.load(); }

    /** What the instance gave back for the recorded blocks; read after stop(). */
    const juce::AudioBuffer<float>& getRecording() const { return recording; }

    /** When each recorded block was done; read after stop(). */
    double getBlockDoneMs (int index) const { return blockDoneMs[(size_t) index]; }

    int getBlockSize() const { return blockSize; }

private:
    void run() override;
    void playBlock (int index);
    bool isRendered (int inputStart) const;

    juce::AudioPluginInstance& instance;
    const juce::AudioBuffer<float>& input;
    const double sampleRate;
    const int blockSize;
    const int recordedBlocks;

    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> recording;
    std::vector<double> blockDoneMs;
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<int> renderedBlocksInARow { 0 };
};

} // namespace brisquel::bench
