#include "engine/GracefulUpdatableMainProcessor.h"

#include "plugin/ParameterIds.h"

namespace brisquel
{

namespace
{
constexpr int layoutPollIntervalMs = 100;

bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

bool GracefulUpdatableMainProcessor::Settings::operator== (const Settings& other) const
{
    return sampleRate == other.sampleRate && blockSize == other.blockSize && buses == other.buses;
}

GracefulUpdatableMainProcessor::GracefulUpdatableMainProcessor (juce::AudioProcessor* parentProcessor,
                                                                ISpeakerActivityController* controller,
                                                                std::unique_ptr<IMainProcessorFactory> factory)
    : parent (parentProcessor),
      speakerActivityController (controller),
      mainProcessorFactory (std::move (factory))
{
    // Found by position and confirmed by ID.
    const auto parameters = parent->getParameters();
    if (parameters.size() > 2)
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters[2]);
            choice != nullptr && choice->getParameterID() == ParameterIds::channelConfig)
            channelConfigParameter = choice;

    startTimer (layoutPollIntervalMs);
}

GracefulUpdatableMainProcessor::~GracefulUpdatableMainProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    mainProcessorFactory.reset();
    mainProcessor.reset();
}

GracefulUpdatableMainProcessor::Settings GracefulUpdatableMainProcessor::currentSettings() const
{
    return { getSampleRate(), getBlockSize(), getBusesLayout() };
}

void GracefulUpdatableMainProcessor::timerCallback()
{
    checkForSilence();

    if (channelConfigParameter == nullptr)
        return;

    const auto& choices = channelConfigParameter->choices;
    const auto index = channelConfigParameter->getIndex();
    if (! juce::isPositiveAndBelow (index, choices.size()))
        return;

    const auto& layout = getSpeakerLayout (choices[index]);
    if (layout.id == SpeakerLayoutID::Invalid)
        return;

    setCurrentSpeakerLayout (layout.id);
}

void GracefulUpdatableMainProcessor::setCurrentSpeakerLayout (SpeakerLayoutID layoutId)
{
    if (layoutId == currentSpeakerLayoutId || layoutId == SpeakerLayoutID::Invalid)
        return;

    currentSpeakerLayoutId = layoutId;
    startFadingOut();
}

void GracefulUpdatableMainProcessor::prepareToPlayImpl (double, int)
{
    const std::lock_guard<std::mutex> lock (preparationMutex);
    requestedSettings = currentSettings();

    if (! requestedSettings.isValid())
        return;

    if (mainProcessor == nullptr)
    {
        // A build that found no settings yet is asked for again.
        if (isSilent())
            becomeSilentNow();
        return;
    }

    // On the message thread the current main processor is prepared again in place, unless its
    // buses no longer fit. Another thread must not touch the graph: unchanged settings keep
    // the main processor as it is. Anything else makes the message thread rebuild it.
    const auto onMessageThread = isMessageThread();
    if (onMessageThread && mainProcessor->getBusesLayout() == requestedSettings.buses)
    {
        mainProcessor->prepareToPlay (requestedSettings.sampleRate, requestedSettings.blockSize);
        mainProcessorSettings = requestedSettings;
        isMainProcessorReady.store (true);
        return;
    }

    if (! onMessageThread && mainProcessorSettings == requestedSettings)
        return;

    isMainProcessorReady.store (false);
    becomeSilentNow();
}

void GracefulUpdatableMainProcessor::processBlockImpl (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    if (mainProcessor != nullptr && isMainProcessorReady.load())
        mainProcessor->processBlock (buffer, midiMessages);
}

void GracefulUpdatableMainProcessor::releaseResourcesImpl()
{
    const std::lock_guard<std::mutex> lock (preparationMutex);
    if (mainProcessor != nullptr)
        mainProcessor->releaseResources();

    // The next prepare must prepare it again, whatever its settings.
    mainProcessorSettings.reset();
}

void GracefulUpdatableMainProcessor::onBecomeSilent()
{
    const std::lock_guard<std::mutex> lock (preparationMutex);

    // Without a requested layout or without settings there is nothing to build yet; the
    // engine stays silent until a prepare or the layout poll asks again.
    if (currentSpeakerLayoutId == SpeakerLayoutID::Invalid || ! requestedSettings.isValid())
        return;

    const auto settings = requestedSettings;
    auto newProcessor = mainProcessorFactory->create (parent, speakerActivityController, settings.buses, currentSpeakerLayoutId);
    newProcessor->setBusesLayout (settings.buses);
    newProcessor->prepareToPlay (settings.sampleRate, settings.blockSize);

    mainProcessor = std::move (newProcessor);
    mainProcessorSettings = settings;
    isMainProcessorReady.store (true);
    startFadingIn();
}

const IMainProcessor* GracefulUpdatableMainProcessor::getMainProcessor() const
{
    return mainProcessor.get();
}

IMainProcessor* GracefulUpdatableMainProcessor::getMainProcessor()
{
    return mainProcessor.get();
}

std::unique_ptr<IGracefulUpdatableMainProcessor> createGracefulUpdatableMainProcessor (
    juce::AudioProcessor* parent,
    ISpeakerActivityController* speakerActivityController,
    std::unique_ptr<IMainProcessorFactory> mainProcessorFactory)
{
    return std::make_unique<GracefulUpdatableMainProcessor> (parent, speakerActivityController, std::move (mainProcessorFactory));
}

} // namespace brisquel
