#include "plugin/PluginProcessor.h"

#include "plugin/ConfigStateProperties.h"

namespace brisquel
{

namespace
{
int channelCountOf (const juce::AudioChannelSet& set)
{
    return set.size();
}
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (2), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      configState (ConfigStateProperties::configState)
{
    configState.setProperty (ConfigStateProperties::isDark, false, nullptr);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    masterReference.clear();
}

const juce::String AudioPluginAudioProcessor::getName() const { return JucePlugin_Name; }
double AudioPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool AudioPluginAudioProcessor::acceptsMidi() const { return false; }
bool AudioPluginAudioProcessor::producesMidi() const { return false; }
bool AudioPluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor() { return nullptr; }
bool AudioPluginAudioProcessor::hasEditor() const { return false; }

int AudioPluginAudioProcessor::getNumPrograms() { return 1; }
int AudioPluginAudioProcessor::getCurrentProgram() { return 0; }
void AudioPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String AudioPluginAudioProcessor::getProgramName (int) { return {}; }
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void AudioPluginAudioProcessor::prepareToPlay (double, int) {}
void AudioPluginAudioProcessor::releaseResources() {}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void AudioPluginAudioProcessor::setStateInformation (const void*, int) {}

bool AudioPluginAudioProcessor::isAbletonLive (juce::PluginHostType::HostType hostType)
{
    using HostType = juce::PluginHostType::HostType;
    switch (hostType)
    {
        case HostType::AbletonLive6:
        case HostType::AbletonLive7:
        case HostType::AbletonLive8:
        case HostType::AbletonLive9:
        case HostType::AbletonLive10:
        case HostType::AbletonLive11:
        case HostType::AbletonLiveGeneric:
            return true;
        default:
            return false;
    }
}

bool AudioPluginAudioProcessor::isSupportedBusesLayout (const BusesLayout& layouts, bool hostIsAbletonLive)
{
    const auto in = channelCountOf (layouts.getMainInputChannelSet());
    const auto out = channelCountOf (layouts.getMainOutputChannelSet());

    if (in < 1 || in > 2 || out != 2)
        return false;

    return ! (hostIsAbletonLive && (in == 1 || out == 1));
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isSupportedBusesLayout (layouts, isAbletonLive (juce::PluginHostType().type));
}

bool AudioPluginAudioProcessor::applyBusLayouts (const BusesLayout& layouts)
{
    const auto applied = juce::AudioProcessor::applyBusLayouts (layouts);
    if (applied)
        sendChangeMessage();
    return applied;
}

juce::AudioProcessor::BusesLayout AudioPluginAudioProcessor::getBusesLayout() const
{
    return juce::AudioProcessor::getBusesLayout();
}

double AudioPluginAudioProcessor::getCurrentSampleRate() const { return getSampleRate(); }
int AudioPluginAudioProcessor::getCurrentBlockSize() const { return getBlockSize(); }

} // namespace brisquel

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brisquel::AudioPluginAudioProcessor();
}
