#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <vector>

namespace brisquel
{

/** A single-channel sample FIFO for one producer thread and one consumer thread.
    Like any AbstractFifo it holds at most capacity - 1 samples.
*/
template <typename T>
class SampleBufferQueue
{
public:
    explicit SampleBufferQueue (int capacity)
        : buffer (1, capacity), fifo (capacity)
    {
        buffer.clear();
    }

    /** Producer side; never blocks or allocates. Samples that do not fit are dropped. */
    void push (const T* source, int count) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (count, start1, size1, start2, size2);
        copyIn (source, start1, size1);
        copyIn (source + size1, start2, size2);
        fifo.finishedWrite (size1 + size2);
    }

    /** Consumer side: takes up to count samples; returns how many it took. */
    int pop (T* destination, int count) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (count, start1, size1, start2, size2);
        copyOut (destination, start1, size1);
        copyOut (destination + size1, start2, size2);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    void copyIn (const T* source, int start, int count) noexcept
    {
        if (count > 0)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (0, start), source, count);
    }

    void copyOut (T* destination, int start, int count) const noexcept
    {
        if (count > 0)
            juce::FloatVectorOperations::copy (destination, buffer.getReadPointer (0, start), count);
    }

    juce::AudioBuffer<T> buffer;
    juce::AbstractFifo fifo;
};

//==============================================================================
/** Turns a stream of multichannel blocks into per-channel peak and RMS levels (linear
    amplitudes, 0 for silence or no data).

    The audio thread pushes blocks into one queue per channel; a 60 Hz tick takes windows
    out of the queues and measures them. When a full window does not arrive within the
    timeout, what did arrive is measured; when nothing arrived, the levels fall to 0.
    The tick is the analyzer's own timer, or the timer of an owner that calls timerCallback
    itself: each timer that falls due on its own wakes the message thread, so analyzers
    with one owner share that owner's wake-ups.

    Threads:
    - push: audio thread. Wait-free and allocation-free: it only try-locks the spin lock
      that guards the queue set and drops the block while the queues are being replaced.
    - timerCallback, getPeakLevels, getRMSLevels: message thread (any non-audio thread is
      safe); they take the analyzer's critical section, the getters allocate the copy.
    - setNumChannels, setInterval: any thread but the audio thread; they take the critical
      section, allocate the new queues and swap them in under the spin lock.
    - destruction: message thread, or with the message manager locked, so that no timer
      callback is running.
*/
class LevelAnalyzer : public juce::Timer
{
public:
    /** Who calls timerCallback. */
    enum class Ticks
    {
        ownTimer, // the analyzer's own timer, from construction to destruction
        byOwner   // the owner, tickFrequencyHz times a second
    };

    static constexpr int tickFrequencyHz = 60;

    /** One channel, a window of 4096 samples, a 60 ms timeout; starts the timer unless the
        owner ticks the analyzer.
    */
    explicit LevelAnalyzer (Ticks ticks = Ticks::ownTimer);
    ~LevelAnalyzer() override;

    /** Replaces every queue with numChannels empty ones and sets every level to 0.
        A count of 0 or less leaves no channel.
    */
    void setNumChannels (int numChannels);

    /** Sets the measuring window (also each queue's capacity) from the sample rate and the
        window length, and the timeout; empties the queues, keeps the levels. A sample rate
        and window that give fewer than two samples, or over 2^20, are ignored.
    */
    void setInterval (double sampleRate, std::chrono::milliseconds window, std::chrono::milliseconds timeoutToUse);

    /** Queues channel c of the block for channel c of the analyzer; extra channels on either
        side are ignored.
    */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Replaces the array with the last peak levels, one per channel. */
    void getPeakLevels (juce::Array<float>& levels) const;

    /** Replaces the array with the last RMS levels, one per channel. */
    void getRMSLevels (juce::Array<float>& levels) const;

    /** Measures a full window, or after the timeout what arrived, or zeroes the levels. */
    void timerCallback() override;

private:
    using Clock = std::chrono::steady_clock;
    using Queue = SampleBufferQueue<float>;

    void replaceQueues (int numChannels);
    void measure (int numSamples);
    void zeroLevels();
    void restartWaiting (Clock::time_point now);

    // Guarded by `lock`; the queue set is also guarded against the audio thread by
    // `queueSwapLock`, which is held only while the set is swapped.
    juce::Array<float> peakLevels;
    juce::Array<float> rmsLevels;
    juce::OwnedArray<Queue> queues;
    std::vector<float> window; // one channel's samples while it is measured, sized ahead
    int windowSize = 4096;     // also each queue's capacity
    std::chrono::milliseconds timeout { 60 };
    std::chrono::milliseconds elapsed { 0 };
    Clock::time_point lastUpdateTime; // the clock's epoch: the first wait counts as long
    juce::CriticalSection lock;
    juce::SpinLock queueSwapLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelAnalyzer)
};

} // namespace brisquel
