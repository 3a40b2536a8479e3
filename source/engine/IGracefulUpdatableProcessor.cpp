#include "engine/IGracefulUpdatableProcessor.h"

#include <cmath>

namespace brisquel
{

namespace
{
constexpr float fadeSeconds = 0.05f;
constexpr float silentAtOrBelowDecibels = -47.9f;
constexpr int silenceWatchIntervalMs = 5;
} // namespace

IGracefulUpdatableProcessor::IGracefulUpdatableProcessor()
{
    fadeGainDecibels.reset (0);
    fadeGainDecibels.setCurrentAndTargetValue (0.0f);
    silenceWatcher.startTimer (silenceWatchIntervalMs);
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
}

void IGracefulUpdatableProcessor::becomeSilentNow()
{
    fadeGainDecibels.setCurrentAndTargetValue (silenceDecibels);
    fadeState.exchange (FadeState::Silent);
    silenceReported.store (true);
}

void IGracefulUpdatableProcessor::startFadingOut()
{
    auto expected = fadeState.load();
    while (expected == FadeState::FadingIn)
    {
        if (fadeState.compare_exchange_weak (expected, FadeState::FadingOut))
        {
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
    onBecomeSilent();
}

void IGracefulUpdatableProcessor::SilenceWatcher::timerCallback()
{
    if (owner.silenceReported.exchange (false))
        owner.triggerAsyncUpdate();
}

} // namespace brisquel
