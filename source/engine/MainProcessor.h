#pragma once

#include "engine/BinauralProcessor.h"
#include "engine/GainProcessor.h"
#include "engine/ProcessorBase.h"
#include "plugin/ISpeakerActivityController.h"
#include "speakers/SpeakerLayout.h"

#include <memory>

namespace brisquel
{

/** The per-layout main processor, as the engine holds and drives it. */
class IMainProcessor : public ProcessorBase
{
public:
    ~IMainProcessor() override = default;
};

/** Makes main processors; the engine asks it for one on every layout change. */
class IMainProcessorFactory
{
public:
    virtual ~IMainProcessorFactory() = default;

    /** Message thread; allocates. */
    virtual std::unique_ptr<IMainProcessor> create (juce::AudioProcessor* parent,
                                                    ISpeakerActivityController* speakerActivityController,
                                                    const juce::AudioProcessor::BusesLayout& busesLayout,
                                                    SpeakerLayoutID layoutId) = 0;
};

class MainProcessorFactory : public IMainProcessorFactory
{
public:
    std::unique_ptr<IMainProcessor> create (juce::AudioProcessor* parent,
                                            ISpeakerActivityController* speakerActivityController,
                                            const juce::AudioProcessor::BusesLayout& busesLayout,
                                            SpeakerLayoutID layoutId) override;
};

std::unique_ptr<IMainProcessorFactory> createMainProcessorFactory();

/** One processing graph: input node → gain → binaural → output node. The graph owns the
    node processors; the pointers stay valid as long as the graph lives.
*/
struct GraphData
{
    juce::AudioProcessorGraph graph;
    juce::AudioProcessor* inputProcessor = nullptr;
    BinauralProcessor* binauralProcessor = nullptr;
    GainProcessor* gainProcessor = nullptr;
    juce::AudioProcessor* outputProcessor = nullptr;
};

/** Builds (but does not prepare) the graph of one layout. */
std::unique_ptr<GraphData> createGraphData (double sampleRate,
                                            int blockSize,
                                            int numInputChannels,
                                            int numOutputChannels,
                                            SpeakerLayoutID layoutId);

/** The first node of the graph whose processor is the given one, or null. */
juce::AudioProcessorGraph::Node::Ptr findNode (const juce::AudioProcessorGraph& graph, juce::AudioProcessor* processor);

/** Connects channel i of the source to channel i of the destination, for i below numChannels. */
void addConnections (juce::AudioProcessorGraph& graph,
                     juce::AudioProcessorGraph::Node::Ptr source,
                     juce::AudioProcessorGraph::Node::Ptr destination,
                     int numChannels);

/** Renders one loudspeaker layout: per-speaker mute/solo ramps on the raw speaker channels,
    then the master gain, then the binaural rendering.

    Threads: constructed, prepared, released and destroyed on the message thread (or the
    host's prepare thread), never while a block runs; processBlock on the audio thread,
    where it allocates nothing and takes no lock of its own.
*/
class MainProcessor : public IMainProcessor
{
public:
    MainProcessor (juce::AudioProcessor* parent,
                   ISpeakerActivityController* speakerActivityController,
                   const juce::AudioProcessor::BusesLayout& busesLayout,
                   SpeakerLayoutID layoutId);
    ~MainProcessor() override;

    const juce::String getName() const override { return "MainProcessor"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using IMainProcessor::processBlock;
    void reset() override;

    /** The linear master gain for a "Master Gain" value in decibels: 0 at or below the
        silence threshold, at most 2.0.
    */
    static float masterGainFor (float decibels);

private:
    void applySpeakerGainRamps (juce::AudioBuffer<float>& buffer, int numSamples);
    void processPiece (juce::AudioBuffer<float>& buffer);
    void runGraph (int numActiveSamples);

    juce::AudioProcessor* parent;
    ISpeakerActivityController* speakerActivityController;
    std::unique_ptr<GraphData> graphData;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> graphBuffer;   // what the graph runs on: one shape from prepare to prepare
    juce::MidiBuffer graphMidi;
    juce::AudioParameterFloat* masterGainParameter = nullptr;
    juce::AudioParameterBool* keloOnParameter = nullptr;
    SpeakerLayout speakerLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainProcessor)
};

} // namespace brisquel
