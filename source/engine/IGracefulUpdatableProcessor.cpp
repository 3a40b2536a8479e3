#include "engine/IGracefulUpdatableProcessor.h"

#include <cmath>

namespace brisquel
{

namespace
{
constexpr float fadeSeconds = 0.05f;
constexpr float silentAtOrBelowDecibels = -47.9f;
constexpr int silenceWatchIntervalMs = 5;
constexpr int watchTicksWithoutBlocks = 20;   // 100 ms without a block: the host has stopped
} // namespace

IGracefulUpdatableProcessor::IGracefulUpdatableProcessor()
{
    fadeGainDecibels.reset (0);
    fadeGainDecibels.setCurrentAndTargetValue (0.0f);
}

IGracefulUpdatableProcessor::~IGracefulUpdatableProcessor()
{
    silenceWatcher.stopTimer();
    cancelPendingUpdate();
}

float IGracefulUpdatableProcessor::decibelsToGain (float decibels)
{
    return decibels > silenceDecibels ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}

int IGracefulUpdatableProcessor::fadingDurationFor (double sampleRate)
{
    return (int) std::floor (sampleRate * (double) fadeSeconds);
}

int IGracefulUpdatableProcessor::getFadingDuration() const
{
    return fadingDurationFor (getSampleRate());
}

bool IGracefulUpdatableProcessor::isSilent() const
{
    return fadeState.load() == FadeState::Silent;
}

void IGracefulUpdatableProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);

    // Completes a fade in progress: the next block starts from its end level.
    fadeGainDecibels.reset (fadingDurationFor (sampleRate));

    prepareToPlayImpl (sampleRate, maximumExpectedSamplesPerBlock);
}

void IGracefulUpdatableProcessor::releaseResources()
{
    releaseResourcesImpl();
}

void IGracefulUpdatableProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const auto state = fadeState.load();
    if (state == FadeState::Silent)
    {
        buffer.clear();
        return;
    }

    const auto numSamples = buffer.getNumSamples();
    const auto startGain = decibelsToGain (fadeGainDecibels.getCurrentValue());
    fadeGainDecibels.setTargetValue (state == FadeState::FadingIn ? 0.0f : silenceDecibels);
    fadeGainDecibels.skip (numSamples);
    const auto endGain = decibelsToGain (fadeGainDecibels.getCurrentValue());

    processBlockImpl (buffer, midiMessages);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.applyGainRamp (channel, 0, numSamples, startGain, endGain);

    if (state == FadeState::FadingOut && fadeGainDecibels.getCurrentValue() <= silentAtOrBelowDecibels)
    {
        fadeState.exchange (FadeState::Silent);
        silenceReported.store (true);
    }

    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
}

void IGracefulUpdatableProcessor::becomeSilentNow()
{
    fadeGainDecibels.setCurrentAndTargetValue (silenceDecibels);
    fadeState.exchange (FadeState::Silent);

    // Not the audio thread, so the update can be posted from here.
    triggerAsyncUpdate();
}

bool IGracefulUpdatableProcessor::postUpdateIfSilenceReported()
{
    if (! silenceReported.exchange (false))
        return false;

    triggerAsyncUpdate();
    return true;
}

void IGracefulUpdatableProcessor::checkForSilence()
{
    if (postUpdateIfSilenceReported())
        return;

    const auto blocks = blocksProcessed.load (std::memory_order_relaxed);
    const auto blocksArrived = blocks != blocksSeenByCheck;
    blocksSeenByCheck = blocks;

    if (blocksArrived && fadeState.load() == FadeState::FadingOut && ! silenceWatcher.isTimerRunning())
        silenceWatcher.watch();
}

void IGracefulUpdatableProcessor::startFadingOut()
{
    auto expected = fadeState.load();
    while (expected == FadeState::FadingIn)
    {
        if (fadeState.compare_exchange_weak (expected, FadeState::FadingOut))
        {
            silenceWatcher.watch();
            onStartFadingOut();
            return;
        }
    }
}

void IGracefulUpdatableProcessor::startFadingIn()
{
    if (fadeState.exchange (FadeState::FadingIn) != FadeState::FadingIn)
        onStartFadingIn();
}

void IGracefulUpdatableProcessor::handleAsyncUpdate()
{
    // Only the message thread leaves the silent state, so this check cannot go stale
    // before onBecomeSilent runs. An update posted for a silence that an earlier update
    // has already ended must not replace the content that the audio thread now runs.
    if (fadeState.load() != FadeState::Silent)
        return;

    silenceReported.store (false);
    onBecomeSilent();
}

void IGracefulUpdatableProcessor::SilenceWatcher::watch()
{
    blocksSeen = owner.blocksProcessed.load (std::memory_order_relaxed);
    ticksWithoutBlocks = 0;
    startTimer (silenceWatchIntervalMs);
}

void IGracefulUpdatableProcessor::SilenceWatcher::timerCallback()
{
    // The state is read before the flag: a fade-out that ends in between is posted on the
    // next tick.
    const auto fadingOut = owner.fadeState.load() == FadeState::FadingOut;
    if (owner.postUpdateIfSilenceReported() || ! fadingOut)
    {
        stopTimer();
        return;
    }

    const auto blocks = owner.blocksProcessed.load (std::memory_order_relaxed);
    ticksWithoutBlocks = blocks == blocksSeen ? ticksWithoutBlocks + 1 : 0;
    blocksSeen = blocks;

    if (ticksWithoutBlocks >= watchTicksWithoutBlocks)
        stopTimer();
}

} // namespace brisquel
