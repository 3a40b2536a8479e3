/*
 * Builds the plug-in's parts and renders audio through them. The constructor creates the parameter
 * tree, the speaker activity store, the meters, the layout constrainer and the main engine, in an
 * order where each part's dependencies already exist. Audio is copied from the host into a work
 * buffer in pieces of the prepared size, metered, run through the engine, limited, metered again
 * and copied back to at most two output channels. Saved state is one XML element with a version
 * and three text documents as attributes. Restores run later on the message thread, and until each
 * one has run, a save returns the block the host last set.
 */
#include "plugin/PluginProcessor.h"

#include "engine/BlockPieces.h"
#include "engine/GracefulUpdatableMainProcessor.h"
#include "plugin/ConfigStateProperties.h"
#include "plugin/StateDocuments.h"
#include "speakers/Utils.h"
#include "views/PluginEditor.h"

namespace brisquel
{

namespace
{
// These attribute names are the keys of the saved format, so renaming one means a state saved with
// the old name no longer restores that part.
const juce::String versionAttribute { "Brisquel_KELO_Vesk_Version" };
const juce::String configStateAttribute { "ConfigState" };
const juce::String processorStateAttribute { "ProcessorState" };
const juce::String speakerActivityAttribute { "SpeakerActivity" };
// 2.0 linear is about +6 dBFS, the ceiling for every sample written back to the host.
constexpr float outputLimit = 2.0f;

/** Limits to ±2 and turns anything non-finite into silence. */
void clipAndSanitise (float* samples, int numSamples)
{
    // For example 3.5 becomes 2.0, -0.4 stays, and NaN or infinity becomes 0.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        samples[i] = std::isfinite (x) ? juce::jlimit (-outputLimit, outputLimit, x) : 0.0f;
    }
}
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (2), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      configState (ConfigStateProperties::configState)
{
    // Starts on the light skin; a restored config state may change it.
    configState.setProperty (ConfigStateProperties::isDark, false, nullptr);
    // Seeded before the managers are built, since ApvtsManager receives this object as its audio
    // state provider and getBusesLayout returns only this copy.
    publishedBusesLayout = juce::AudioProcessor::getBusesLayout();

    // ApvtsManager must come first because the meters and the constrainer keep its pointer, and
    // the meters must exist before the tick work is attached.
    apvtsManager = std::make_unique<ApvtsManager> (*this, *this);
    speakerActivityManager = std::make_unique<SpeakerActivityManager>();
    levelMeterManager = std::make_unique<LevelMeterManager> (apvtsManager.get());
    speakerLayoutConstrainer = std::make_unique<SpeakerLayoutConstrainer> (this, apvtsManager.get());
    // Layout choices made off the message thread are picked up on the meters' tick, which
    // runs anyway, rather than on a timer of the constrainer's own.
    levelMeterManager->setAlsoOnEachTick ([constrainer = speakerLayoutConstrainer.get()] { constrainer->runPendingCheck(); });
    mainProcessor = createGracefulUpdatableMainProcessor (this, speakerActivityManager.get(), createMainProcessorFactory());

    // The engine gets at least two inputs, so a mono input (1) still gives a two-channel engine,
    // and 3 or more are passed unchanged.
    const auto inputs = getMainBusChannelCount (*this, true);
    setEngineBuses (inputs >= 3 ? inputs : 2, getMainBusChannelCount (*this, false));

    // Held for the processor's lifetime and released first in the destructor.
    sharedState = SharedApplicationState::getInstance();
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    sharedState.reset();
    // Invalidates every weak reference to this processor, so a restore still queued on the message
    // thread finds null and does nothing.
    masterReference.clear();
}

void AudioPluginAudioProcessor::setEngineBuses (int numInputChannels, int numOutputChannels)
{
    mainProcessor->setBusesLayout (createCanonicalBusesLayout (numInputChannels, numOutputChannels));
}

const juce::String AudioPluginAudioProcessor::getName() const { return JucePlugin_Name; }
double AudioPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool AudioPluginAudioProcessor::acceptsMidi() const { return false; }
bool AudioPluginAudioProcessor::producesMidi() const { return false; }
bool AudioPluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    // The caller (the host wrapper) owns the returned editor.
    return new AudioPluginAudioProcessorEditor (*this, *apvtsManager);
}

bool AudioPluginAudioProcessor::hasEditor() const { return true; }

// A single fixed program, so the program calls below do nothing.
int AudioPluginAudioProcessor::getNumPrograms() { return 1; }
int AudioPluginAudioProcessor::getCurrentProgram() { return 0; }
void AudioPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String AudioPluginAudioProcessor::getProgramName (int) { return {}; }
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

ISpeakerActivityController* AudioPluginAudioProcessor::getSpeakerActivityController() { return speakerActivityManager.get(); }
IOLevelProviderInterface* AudioPluginAudioProcessor::getIOLevelProvider() { return levelMeterManager.get(); }

//==============================================================================
void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Unlike the constructor, outputs are capped at two here. With a mono input and stereo output
    // the engine gets 2 in and 2 out, and the work buffer gets max(1, 2) = 2 channels.
    const auto inputs = getMainBusChannelCount (*this, true);
    const auto outputs = juce::jmin (getMainBusChannelCount (*this, false), 2);

    setEngineBuses (inputs >= 3 ? inputs : 2, outputs);
    mainProcessor->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    // The work buffer's sample count doubles as the prepared flag that processBlock checks, and it
    // is the largest piece processPiece can handle.
    workBuffer.setSize (juce::jmax (inputs, outputs), maximumExpectedSamplesPerBlock, false, false, false);
    levelMeterManager->prepareToPlay (sampleRate, inputs, outputs);
    restoreChannelMapping.prepare (this);
}

void AudioPluginAudioProcessor::releaseResources()
{
    mainProcessor->releaseResources();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Unprepared, there is nothing to render with (the channel view below has no channels
    // yet, and the work buffer no samples), and the input must not pass.
    if (workBuffer.getNumSamples() == 0)
    {
        buffer.clear();
        return;
    }

    auto hostBuffer = restoreChannelMapping.getMappingRestoredBuffer (buffer);
    juce::ScopedNoDenormals noDenormals;

    const auto ins = getTotalNumInputChannels();
    const auto stereoOuts = juce::jmin (getTotalNumOutputChannels(), 2);
    const auto numSamples = hostBuffer.getNumSamples();

    // Host channels that carry no input may hold anything.
    for (int channel = ins; channel < juce::jmin (stereoOuts, hostBuffer.getNumChannels()); ++channel)
        hostBuffer.clear (channel, 0, numSamples);

    // A block longer than prepared is rendered in prepared-size pieces (the work buffer holds
    // no more).
    forEachPiece (hostBuffer, workBuffer.getNumSamples(), [this, &midiMessages] (juce::AudioBuffer<float>& piece) { processPiece (piece, midiMessages); });

    // Output channels beyond the first two get no signal. With six outputs, channels 2 to 5 are
    // zeroed.
    for (int channel = stereoOuts; channel < hostBuffer.getNumChannels(); ++channel)
        hostBuffer.clear (channel, 0, numSamples);
}

void AudioPluginAudioProcessor::processPiece (juce::AudioBuffer<float>& hostPiece, juce::MidiBuffer& midiMessages)
{
    const auto ins = getTotalNumInputChannels();
    const auto stereoOuts = juce::jmin (getTotalNumOutputChannels(), 2);
    // With one input and stereo out this is min(max(2, 1), 2) = 2, and the cap keeps it within the
    // work buffer even if the host's counts grew after prepare.
    const auto workChannels = juce::jmin (juce::jmax (stereoOuts, ins), workBuffer.getNumChannels());
    const auto numSamples = hostPiece.getNumSamples();

    // Wraps the work buffer's existing channel pointers, so no memory is allocated on the audio
    // thread.
    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), workChannels, numSamples);
    // Cleared first so work channels with no host input enter the engine as silence, not as the
    // last piece's samples.
    work.clear();
    for (int channel = 0; channel < juce::jmin (hostPiece.getNumChannels(), workChannels); ++channel)
        work.copyFrom (channel, 0, hostPiece, channel, 0, numSamples);

    // The input meter sees the signal before the engine changes it, and the output meter below
    // sees it after limiting.
    levelMeterManager->pushInputBuffer (work);
    mainProcessor->processBlock (work, midiMessages);

    const auto outputChannels = juce::jmin (stereoOuts, workChannels);
    for (int channel = 0; channel < outputChannels; ++channel)
        clipAndSanitise (work.getWritePointer (channel), numSamples);

    levelMeterManager->pushOutputBuffer (work);

    for (int channel = 0; channel < juce::jmin (outputChannels, hostPiece.getNumChannels()); ++channel)
        hostPiece.copyFrom (channel, 0, work, channel, 0, numSamples);
}

//==============================================================================
bool AudioPluginAudioProcessor::isAbletonLive (juce::PluginHostType::HostType hostType)
{
    using HostType = juce::PluginHostType::HostType;
    switch (hostType)
    {
        // Every Ableton Live version the framework names, plus its generic entry.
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
    const auto in = layouts.getMainInputChannelSet().size();
    const auto out = layouts.getMainOutputChannelSet().size();

    // Only mono or stereo input into stereo output is accepted. For example 1 in and 2 out passes
    // here, while 3 in or 1 out is refused.
    if (in < 1 || in > 2 || out != 2)
        return false;

    // Live is also refused a mono input, so 1 in and 2 out is supported by other hosts only.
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
    {
        {
            // Readers on other threads take this copy under the same mutex instead of the
            // framework's layout while it changes.
            const std::lock_guard<std::mutex> lock (busesLayoutMutex);
            publishedBusesLayout = juce::AudioProcessor::getBusesLayout();
        }
        // Listeners are told asynchronously and then re-read through getBusesLayout.
        sendChangeMessage();
    }
    return applied;
}

juce::AudioProcessor::BusesLayout AudioPluginAudioProcessor::getBusesLayout() const
{
    const std::lock_guard<std::mutex> lock (busesLayoutMutex);
    return publishedBusesLayout;
}

double AudioPluginAudioProcessor::getCurrentSampleRate() const { return getSampleRate(); }
int AudioPluginAudioProcessor::getCurrentBlockSize() const { return getBlockSize(); }

//==============================================================================
void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    {
        const std::lock_guard<std::mutex> lock (pendingStateMutex);
        // A restore is still queued, so the current parameters are not yet what the host set;
        // returning the pending block keeps save and restore consistent.
        if (pendingRestores > 0)
        {
            destData = pendingState;
            return;
        }
    }
    writeCurrentState (destData);
}

void AudioPluginAudioProcessor::writeCurrentState (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("PluginState");
    state.setAttribute (versionAttribute, JucePlugin_VersionString);
    // Each part is stored as text inside an attribute, so a part can be parsed, or skipped,
    // independently on restore.
    state.setAttribute (configStateAttribute, StateDocuments::toText (*configState.createXml()));
    state.setAttribute (processorStateAttribute, StateDocuments::toText (*apvtsManager->getApvts().copyState().createXml()));
    state.setAttribute (speakerActivityAttribute, StateDocuments::toText (*speakerActivityManager->save()));
    copyXmlToBinary (state, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // An empty or null block queues nothing and leaves the state as it is.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryBlock block (data, (size_t) sizeInBytes);
    {
        const std::lock_guard<std::mutex> lock (pendingStateMutex);
        pendingState = block;
        // Counts queued restores. After two quick calls the count is 2 and pendingState holds the
        // second block; both restores then run in order.
        ++pendingRestores;
    }

    juce::WeakReference<AudioPluginAudioProcessor> weakThis (this);
    // The restore runs on the message thread, where applying parameters and config notifies
    // listeners and views.
    juce::MessageManager::callAsync ([weakThis, block]
    {
        if (auto* processor = weakThis.get())
            processor->restoreState (block);
    });
}

void AudioPluginAudioProcessor::restoreState (const juce::MemoryBlock& block)
{
    // A block that fails to parse applies nothing, but still counts down pendingRestores below.
    if (const auto state = StateDocuments::parseStateBlock (block))
    {
        const auto version = state->getStringAttribute (versionAttribute);
        // A missing version is accepted silently; a different one is only logged, and the restore
        // goes on.
        if (version.isNotEmpty() && version != JucePlugin_VersionString)
            juce::Logger::outputDebugString ("Plugin versions are diffrent between program and stored setting.\n");

        // A missing or unreadable part leaves that part's current values in place.
        if (const auto config = StateDocuments::parseDocument (state->getStringAttribute (configStateAttribute)))
            StateDocuments::applyConfigState (*config, configState);

        if (const auto parameters = StateDocuments::parseDocument (state->getStringAttribute (processorStateAttribute)))
            StateDocuments::applyParameterState (*parameters, apvtsManager->getApvts());

        if (const auto activity = StateDocuments::parseDocument (state->getStringAttribute (speakerActivityAttribute)))
            speakerActivityManager->load (activity.get());
    }

    const std::lock_guard<std::mutex> lock (pendingStateMutex);
    // The block is dropped only when the last queued restore has run, so later saves write the
    // live state again.
    if (--pendingRestores == 0)
        pendingState.reset();
}

} // namespace brisquel

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host calls this to create the plug-in and owns the returned processor.
    return new brisquel::AudioPluginAudioProcessor();
}
