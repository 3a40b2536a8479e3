#include "plugin/LevelMeterManager.h"

#include "engine/LevelAnalyzer.h"
#include "plugin/ParameterIds.h"
#include "speakers/SpeakerLayout.h"

#include <atomic>
#include <chrono>

namespace brisquel
{
namespace
{
constexpr std::chrono::milliseconds meterWindow { 30 };
constexpr std::chrono::milliseconds meterTimeout { 60 };
constexpr int numOutputMeterChannels = 2;
constexpr int pendingUpdatePollHz = 60;
} // namespace

/** The manager's state. The timer only picks up layout changes that arrived on threads
    where they could not be applied at once.
*/
class LevelMeterManager::Impl : private juce::Timer
{
public:
    explicit Impl (IProcessorStateProvider* provider)
        : stateProvider (provider)
    {
        jassert (stateProvider != nullptr);
        startTimerHz (pendingUpdatePollHz);
    }

    ~Impl() override
    {
        stopTimer();
    }

    void prepare (double newSampleRate)
    {
        const juce::ScopedLock sl (configLock);
        sampleRate = newSampleRate;
        updateSpeakerLayout();
    }

    void requestUpdate() noexcept
    {
        updatePending = true;
    }

    /** Sizes the input analyzer to the chosen layout and sets both windows. The lock keeps
        concurrent callers (prepare on a host thread, a layout change on the message thread)
        from mixing one's channel count with the other's sample rate.
    */
    void updateSpeakerLayout()
    {
        const juce::ScopedLock sl (configLock);
        currentLayout = getSpeakerLayout (stateProvider->getTextParameterValue (ParameterIds::channelConfig));
        configure (*inputAnalyzer, (int) currentLayout.speakers.size());
        configure (*outputAnalyzer, numOutputMeterChannels);
    }

    IProcessorStateProvider* const stateProvider;
    const std::unique_ptr<LevelAnalyzer> inputAnalyzer = std::make_unique<LevelAnalyzer>();
    const std::unique_ptr<LevelAnalyzer> outputAnalyzer = std::make_unique<LevelAnalyzer>();

private:
    void configure (LevelAnalyzer& analyzer, int numChannels) const
    {
        analyzer.setNumChannels (numChannels);
        analyzer.setInterval (sampleRate, meterWindow, meterTimeout);
    }

    void timerCallback() override
    {
        if (updatePending.exchange (false))
            updateSpeakerLayout();
    }

    SpeakerLayout currentLayout;
    juce::CriticalSection configLock;
    double sampleRate = 44100.0;
    std::atomic<bool> updatePending { false };
};

//==============================================================================
LevelMeterManager::LevelMeterManager (IProcessorStateProvider* stateProvider)
    : impl (std::make_unique<Impl> (stateProvider))
{
    // The analyzers exist before the listener is registered, so a change that arrives
    // right away finds them.
    stateProvider->addParameterListener (ParameterIds::channelConfig, this);
    impl->updateSpeakerLayout();
}

LevelMeterManager::~LevelMeterManager()
{
    // Returns only once no listener call is running (the framework locks its listener list).
    impl->stateProvider->removeParameterListener (ParameterIds::channelConfig, this);
}

void LevelMeterManager::prepareToPlay (double sampleRate, int, int)
{
    impl->prepare (sampleRate);
}

void LevelMeterManager::pushInputBuffer (const juce::AudioBuffer<float>& buffer) noexcept
{
    impl->inputAnalyzer->push (buffer);
}

void LevelMeterManager::pushOutputBuffer (const juce::AudioBuffer<float>& buffer) noexcept
{
    impl->outputAnalyzer->push (buffer);
}

void LevelMeterManager::parameterChanged (const juce::String& parameterId, float)
{
    if (parameterId != ParameterIds::channelConfig)
        return;

    // Host automation arrives on the audio thread, where resizing the analyzer would
    // allocate and lock.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        impl->updateSpeakerLayout();
    else
        impl->requestUpdate();
}

void LevelMeterManager::getInputPeakLevels (juce::Array<float>& levels) const
{
    impl->inputAnalyzer->getPeakLevels (levels);
}

void LevelMeterManager::getOutputPeakLevels (juce::Array<float>& levels) const
{
    impl->outputAnalyzer->getPeakLevels (levels);
}

void LevelMeterManager::getInputRMSLevels (juce::Array<float>& levels) const
{
    impl->inputAnalyzer->getRMSLevels (levels);
}

void LevelMeterManager::getOutputRMSLevels (juce::Array<float>& levels) const
{
    impl->outputAnalyzer->getRMSLevels (levels);
}

} // namespace brisquel
