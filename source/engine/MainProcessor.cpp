/*
 * Renders one loudspeaker layout through a four-node juce::AudioProcessorGraph (input, gain,
 * binaural, output), wired channel by channel, in which only the binaural node changes the channel
 * count. The constructor builds a provisional graph, and prepareToPlay replaces it with one at the
 * host's rate and block size, fixes the size of the two buffers and runs the graph once with no
 * audio. processBlock cuts the host block into pieces no longer than the prepared size. For each
 * piece, processPiece ramps the speaker channels, sets the gain node and the binaural bypass from
 * the parent's parameters, then copies the audio into graphBuffer, runs the graph and copies the
 * result back. prepareToPlay must run before processBlock, because it sets the piece length and
 * the shape of graphBuffer.
 */
#include "engine/MainProcessor.h"

#include "engine/BlockPieces.h"
#include "plugin/AppDefines.h"
#include "plugin/ParameterIds.h"
#include "speakers/Utils.h"

#include <cmath>

namespace brisquel
{

using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

std::unique_ptr<IMainProcessor> MainProcessorFactory::create (juce::AudioProcessor* parent,
                                                              ISpeakerActivityController* speakerActivityController,
                                                              const juce::AudioProcessor::BusesLayout& busesLayout,
                                                              SpeakerLayoutID layoutId)
{
    return std::make_unique<MainProcessor> (parent, speakerActivityController, busesLayout, layoutId);
}

std::unique_ptr<IMainProcessorFactory> createMainProcessorFactory()
{
    return std::make_unique<MainProcessorFactory>();
}

namespace
{
// Enables every bus before setting the layout, so the layout's channel counts land on active
// buses. It returns the raw pointer because the graph takes ownership, and the pointer stays valid
// while the graph holds the node.
template <typename Processor>
Processor* addNode (juce::AudioProcessorGraph& graph, std::unique_ptr<Processor> processor, int numInputs, int numOutputs)
{
    auto* plain = processor.get();
    plain->enableAllBuses();
    plain->setBusesLayout (createCanonicalBusesLayout (numInputs, numOutputs));
    graph.addNode (std::move (processor));
    return plain;
}
} // namespace

std::unique_ptr<GraphData> createGraphData (double sampleRate,
                                            int blockSize,
                                            int numInputChannels,
                                            int numOutputChannels,
                                            SpeakerLayoutID layoutId)
{
    auto data = std::make_unique<GraphData>();
    auto& graph = data->graph;
    // The graph's own play configuration gives the input and output nodes their channel counts.
    graph.setPlayConfigDetails (numInputChannels, numOutputChannels, sampleRate, blockSize);
    graph.enableAllBuses();

    const auto ins = numInputChannels;
    const auto outs = numOutputChannels;
    // With 6 inputs and 2 outputs: input 6→6, gain 6→6, binaural 6→2, output 2→2, and the
    // connections below add 6 + 6 + 2 = 14 channel links.
    data->inputProcessor = addNode (graph, std::make_unique<IOProcessor> (IOProcessor::audioInputNode), ins, ins);
    data->gainProcessor = addNode (graph, std::make_unique<GainProcessor>(), ins, ins);
    data->binauralProcessor = addNode (graph, std::make_unique<BinauralProcessor> (layoutId), ins, outs);
    data->outputProcessor = addNode (graph, std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), outs, outs);

    const auto input = findNode (graph, data->inputProcessor);
    const auto gain = findNode (graph, data->gainProcessor);
    const auto binaural = findNode (graph, data->binauralProcessor);
    const auto output = findNode (graph, data->outputProcessor);
    addConnections (graph, input, gain, ins);
    addConnections (graph, gain, binaural, ins);
    addConnections (graph, binaural, output, outs);
    return data;
}

juce::AudioProcessorGraph::Node::Ptr findNode (const juce::AudioProcessorGraph& graph, juce::AudioProcessor* processor)
{
    // A linear scan that returns the first node whose processor matches, or null if the processor
    // is not in the graph.
    for (auto* node : graph.getNodes())
        if (node->getProcessor() == processor)
            return node;
    return nullptr;
}

void addConnections (juce::AudioProcessorGraph& graph,
                     juce::AudioProcessorGraph::Node::Ptr source,
                     juce::AudioProcessorGraph::Node::Ptr destination,
                     int numChannels)
{
    // Links channel i to channel i. Both nodes must be non-null, since their IDs are read without
    // a check.
    for (int channel = 0; channel < numChannels; ++channel)
        graph.addConnection ({ { source->nodeID, channel }, { destination->nodeID, channel } });
}

//==============================================================================
MainProcessor::MainProcessor (juce::AudioProcessor* parentProcessor,
                              ISpeakerActivityController* controller,
                              const juce::AudioProcessor::BusesLayout& busesLayout,
                              SpeakerLayoutID layoutId)
    : parent (parentProcessor),
      speakerActivityController (controller),
      speakerLayout (getSpeakerLayout (layoutId))
{
    // The buses are set first so that the channel counts read next come from the given layout. The
    // 44100 Hz, 256-sample graph is rebuilt in prepareToPlay.
    setBusesLayout (busesLayout);
    graphData = createGraphData (44100.0, 256, getMainBusChannelCount (*this, true), getMainBusChannelCount (*this, false), speakerLayout.id);

    // The parameters are found by position and confirmed by ID.
    const auto parameters = parent->getParameters();
    // If a parameter has a different type or ID at its position, its pointer stays null, and
    // processPiece then plays unity gain with the binaural stage active.
    if (parameters.size() > 0)
        if (auto* keloOn = dynamic_cast<juce::AudioParameterBool*> (parameters[0]); keloOn != nullptr && keloOn->getParameterID() == ParameterIds::keloOn)
            keloOnParameter = keloOn;

    if (parameters.size() > 1)
        if (auto* gain = dynamic_cast<juce::AudioParameterFloat*> (parameters[1]); gain != nullptr && gain->getParameterID() == ParameterIds::masterGain)
            masterGainParameter = gain;
}

MainProcessor::~MainProcessor() = default;

void MainProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Sets this processor's own rate, which applySpeakerGainRamps reads through getSampleRate.
    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);

    // Frees the old graph before building the new one, so two graphs never exist at once.
    graphData.reset();
    graphData = createGraphData (sampleRate, maximumExpectedSamplesPerBlock,
                                 getMainBusChannelCount (*this, true), getMainBusChannelCount (*this, false), speakerLayout.id);
    graphData->graph.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    // Only the sample count of workBuffer is read: it is the piece length that processBlock uses.
    workBuffer.setSize (2, maximumExpectedSamplesPerBlock);
    // graphBuffer must hold both the input channels and the binaural output. With 6 in and 2 out
    // it has 6 channels.
    graphBuffer.setSize (juce::jmax (getMainBusChannelCount (*this, true), getMainBusChannelCount (*this, false)),
                         maximumExpectedSamplesPerBlock);
    graphBuffer.clear();
    runGraph (0);
}

void MainProcessor::runGraph (int numActiveSamples)
{
    // The framework's graph resizes (reallocates) its output buffer whenever a block's channel
    // count or length differs from the last one, and its first block after a rebuild always
    // does. It therefore always runs on `graphBuffer`, whose shape never changes, and its own
    // nodes process only the samples that carry audio. The silent run at the end of prepare
    // (no active samples: the nodes stay as new) makes that first allocation here, on the
    // preparing thread, and installs the graph's render sequence before the audio thread
    // runs it.
    graphData->gainProcessor->activeSamples = numActiveSamples;
    graphData->binauralProcessor->setActiveSamples (numActiveSamples);
    graphData->graph.processBlock (graphBuffer, graphMidi);
}

void MainProcessor::releaseResources()
{
    graphData->graph.releaseResources();
}

void MainProcessor::reset()
{
    graphData->graph.reset();
}

float MainProcessor::masterGainFor (float decibels)
{
    // The negated comparison also sends NaN to silence. For example, -48 dB gives 0, 0 dB gives
    // 1.0, +6 dB gives about 1.995, and +12 dB gives 3.98, which is limited to 2.0.
    if (! (decibels > AppDefines::masterGainDecibelMin))
        return 0.0f;
    return juce::jlimit (0.0f, 2.0f, std::pow (10.0f, 0.05f * decibels));
}

void MainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // No MIDI leaves this processor.
    midiMessages.clear();

    // A buffer with fewer channels than the smaller of the two buses is left as it came. With 6 in
    // and 2 out, it needs at least 2 channels.
    if (buffer.getNumChannels() < juce::jmin (getMainBusChannelCount (*this, true), getMainBusChannelCount (*this, false)))
        return;

    // A block longer than prepared is rendered in prepared-size pieces, as the graph itself
    // would split it.
    forEachPiece (buffer, workBuffer.getNumSamples(), [this] (juce::AudioBuffer<float>& piece) { processPiece (piece); });
}

void MainProcessor::processPiece (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    // Channels past the layout's speakers are silenced. A 2-speaker layout in a 6-channel buffer
    // clears channels 2 to 5.
    for (int channel = (int) speakerLayout.speakers.size(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // The mute and solo ramps act on the raw speaker channels, before the graph's master gain.
    applySpeakerGainRamps (buffer, numSamples);

    // Without the parameters (a parent that is not this plug-in) the layout plays at unity, rendered.
    graphData->gainProcessor->gain = masterGainParameter != nullptr ? masterGainFor (masterGainParameter->get()) : 1.0f;
    // Bypassed only when the parameter exists and is off.
    graphData->binauralProcessor->setBypassed (keloOnParameter != nullptr && ! keloOnParameter->get());

    // Channels past graphBuffer's count are neither sent to the graph nor overwritten afterwards.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), graphBuffer.getNumChannels());
    for (int channel = 0; channel < numChannels; ++channel)
        graphBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);
    for (int channel = numChannels; channel < graphBuffer.getNumChannels(); ++channel)
        graphBuffer.clear (channel, 0, numSamples);

    runGraph (numSamples);

    // Channels past numChannels keep whatever they held before the graph ran.
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, graphBuffer, channel, 0, numSamples);
}

void MainProcessor::applySpeakerGainRamps (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto activities = speakerActivityController->getMutableSpeakerActivities (speakerLayout.id);
    // Ramps reach only channels that exist both in the buffer and in the activity list.
    const auto numChannels = juce::jmin ((size_t) buffer.getNumChannels(), activities.size());

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        // The controller receives the rate and the piece length so each activity's ramp advances
        // by this piece's duration. It returns the gains for the piece's first and last sample.
        const auto [startGain, endGain] = speakerActivityController->updateGainLevel (activities[channel], getSampleRate(), numSamples);
        buffer.applyGainRamp ((int) channel, 0, numSamples, startGain, endGain);
    }
}

} // namespace brisquel
