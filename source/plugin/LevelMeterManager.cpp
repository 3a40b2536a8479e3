#include "plugin/LevelMeterManager.h"

#include "engine/LevelAnalyzer.h"
#include "plugin/ParameterIds.h"
#include "speakers/SpeakerLayout.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace brisquel
{
namespace
{
constexpr std::chrono::milliseconds meterWindow { 30 };
constexpr std::chrono::milliseconds meterTimeout { 60 };
constexpr int numOutputMeterChannels = 2;
} // namespace

/** The manager's state and its one timer. Each 60 Hz tick applies a layout change that
    arrived on a thread where it could not be applied at once, measures both analyzers and
    runs the work others hang on the tick: one wake-up of the message thread for all of
    them, where separate timers would each wake it on their own.
*/
class LevelMeterManager::Impl : private juce::Timer
{
public:
    explicit Impl (IProcessorStateProvider* provider)
        : stateProvider (provider)
    {
        jassert (stateProvider != nullptr);
        startTimerHz (LevelAnalyzer::tickFrequencyHz);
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

    void setAlsoOnEachTick (std::function<void()> work)
    {
        const juce::ScopedLock sl (tickWorkLock);
        alsoOnEachTick = std::move (work);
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
    const std::unique_ptr<LevelAnalyzer> inputAnalyzer = std::make_unique<LevelAnalyzer> (LevelAnalyzer::Ticks::byOwner);
    const std::unique_ptr<LevelAnalyzer> outputAnalyzer = std::make_unique<LevelAnalyzer> (LevelAnalyzer::Ticks::byOwner);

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

        inputAnalyzer->timerCallback();
        outputAnalyzer->timerCallback();

        const juce::ScopedLock sl (tickWorkLock);
        if (alsoOnEachTick)
            alsoOnEachTick();
    }

    SpeakerLayout currentLayout;
    juce::CriticalSection configLock;
    double sampleRate = 44100.0;
    std::atomic<bool> updatePending { false };

    juce::CriticalSection tickWorkLock; // the work may be set on another thread while the timer runs
    std::function<void()> alsoOnEachTick;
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

void LevelMeterManager::setAlsoOnEachTick (std::function<void()> work)
{
    impl->setAlsoOnEachTick (std::move (work));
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
