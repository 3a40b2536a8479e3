#include "engine/LevelAnalyzer.h"

#include <cmath>

namespace brisquel
{
namespace
{
constexpr int minimumWindowSize = 2;       // a FIFO holds one sample less than its size
constexpr int maximumWindowSize = 1 << 20; // over five seconds at 192 kHz

float peakOf (const float* samples, int count) noexcept
{
    if (count < 1)
        return 0.0f;

    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
    return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
}

float rmsOf (const float* samples, int count) noexcept
{
    if (count < 1)
        return 0.0f;

    // Squares in single precision, the sum in double, so long windows do not lose the
    // quiet samples against the loud ones.
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const float square = samples[i] * samples[i];
        sum += square;
    }

    return (float) std::sqrt (sum / count);
}
} // namespace

LevelAnalyzer::LevelAnalyzer (Ticks ticks)
{
    window.resize ((size_t) windowSize);
    setNumChannels (1);

    if (ticks == Ticks::ownTimer)
        startTimerHz (tickFrequencyHz);
}

LevelAnalyzer::~LevelAnalyzer()
{
    stopTimer();
}

void LevelAnalyzer::setNumChannels (int numChannels)
{
    numChannels = juce::jmax (0, numChannels);

    const juce::ScopedLock sl (lock);
    replaceQueues (numChannels);
    peakLevels.clearQuick();
    rmsLevels.clearQuick();
    peakLevels.insertMultiple (0, 0.0f, numChannels);
    rmsLevels.insertMultiple (0, 0.0f, numChannels);
}

void LevelAnalyzer::setInterval (double sampleRate, std::chrono::milliseconds windowLength, std::chrono::milliseconds timeoutToUse)
{
    const auto samples = (double) windowLength.count() * sampleRate * 0.001;

    // Also rejects NaN, and keeps the rounding inside the int range.
    if (! (samples >= minimumWindowSize - 0.5 && samples < maximumWindowSize + 0.5))
        return;

    const juce::ScopedLock sl (lock);
    windowSize = juce::roundToInt (samples);
    timeout = timeoutToUse;
    window.resize ((size_t) windowSize);
    replaceQueues (queues.size());
}

void LevelAnalyzer::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::SpinLock::ScopedTryLockType tryLock (queueSwapLock);

    if (! tryLock.isLocked())
        return;

    const auto numChannels = juce::jmin (queues.size(), buffer.getNumChannels());

    for (int channel = 0; channel < numChannels; ++channel)
        queues.getUnchecked (channel)->push (buffer.getReadPointer (channel), buffer.getNumSamples());
}

void LevelAnalyzer::getPeakLevels (juce::Array<float>& levels) const
{
    const juce::ScopedLock sl (lock);
    levels = peakLevels;
}

void LevelAnalyzer::getRMSLevels (juce::Array<float>& levels) const
{
    const juce::ScopedLock sl (lock);
    levels = rmsLevels;
}

void LevelAnalyzer::timerCallback()
{
    const juce::ScopedLock sl (lock);

    if (queues.isEmpty())
    {
        peakLevels.clearQuick();
        rmsLevels.clearQuick();
        return;
    }

    const auto now = Clock::now();
    const auto ready = queues.getFirst()->getNumReady();
    const auto fullWindow = windowSize - 1; // all a queue can hold

    // `elapsed` is only brought up to date while waiting, so a timeout acts on the tick
    // after the one that saw it pass.
    if (ready <= 0 && elapsed > timeout)
    {
        zeroLevels();
        restartWaiting (now);
    }
    else if (ready >= fullWindow)
    {
        measure (fullWindow);
        restartWaiting (now);
    }
    else if (elapsed > timeout)
    {
        measure (ready);
        restartWaiting (now);
    }
    else
    {
        elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (now - lastUpdateTime);
    }
}

//==============================================================================
void LevelAnalyzer::replaceQueues (int numChannels)
{
    juce::OwnedArray<Queue> replacement;
    for (int channel = 0; channel < numChannels; ++channel)
        replacement.add (new Queue (windowSize));

    {
        const juce::SpinLock::ScopedLockType swapping (queueSwapLock);
        queues.swapWith (replacement);
    }

    // The old queues go with `replacement`, after the audio thread may push again.
}

void LevelAnalyzer::measure (int numSamples)
{
    // A push running meanwhile may have filled queue 0 but not yet the later queues, so
    // each channel is measured over what its own queue gives.
    for (int channel = 0; channel < queues.size(); ++channel)
    {
        const auto count = queues.getUnchecked (channel)->pop (window.data(), numSamples);
        peakLevels.set (channel, peakOf (window.data(), count));
        rmsLevels.set (channel, rmsOf (window.data(), count));
    }
}

void LevelAnalyzer::zeroLevels()
{
    peakLevels.fill (0.0f);
    rmsLevels.fill (0.0f);
}

void LevelAnalyzer::restartWaiting (Clock::time_point now)
{
    elapsed = std::chrono::milliseconds { 0 };
    lastUpdateTime = now;
}

} // namespace brisquel
