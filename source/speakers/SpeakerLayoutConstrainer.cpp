#include "speakers/SpeakerLayoutConstrainer.h"

#include "plugin/ParameterIds.h"
#include "speakers/SpeakerLayout.h"

namespace brisquel
{
SpeakerLayoutConstrainer::SpeakerLayoutConstrainer (IAudioStateProvider* audioStateProviderToUse,
                                                    IProcessorStateController* processorStateControllerToUse)
    : audioStateProvider (audioStateProviderToUse),
      processorStateController (processorStateControllerToUse)
{
    jassert (audioStateProvider != nullptr && processorStateController != nullptr);

    processorStateController->addParameterListener (ParameterIds::channelConfig, this);
    audioStateProvider->addChangeListener (this);
}

SpeakerLayoutConstrainer::~SpeakerLayoutConstrainer()
{
    audioStateProvider->removeChangeListener (this);
    // Returns only once no listener call is running (the framework locks its listener list).
    processorStateController->removeParameterListener (ParameterIds::channelConfig, this);
}

void SpeakerLayoutConstrainer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == audioStateProvider)
        constrain();
}

void SpeakerLayoutConstrainer::parameterChanged (const juce::String&, float)
{
    // Host changes may arrive on the audio thread, where writing a parameter is not allowed.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        constrain();
    else
        checkPending = true;
}

void SpeakerLayoutConstrainer::constrain()
{
    const auto numInputChannels = audioStateProvider->getBusesLayout().getMainInputChannels();
    const auto& chosenLayout = getSpeakerLayout (processorStateController->getTextParameterValue (ParameterIds::channelConfig));

    // Setting the parameter calls parameterChanged again at once; that pass finds "Stereo",
    // and setting the index it already has notifies nobody, so the nesting stops there.
    if ((int) chosenLayout.speakers.size() > numInputChannels)
        processorStateController->setParameterWithChoice (ParameterIds::channelConfig,
                                                          getSpeakerLayout (SpeakerLayoutID::Stereo).name);
}

void SpeakerLayoutConstrainer::runPendingCheck()
{
    if (checkPending.exchange (false))
        constrain();
}

} // namespace brisquel
