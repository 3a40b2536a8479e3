#include "RealtimePlayer.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace brisquel::host
{

namespace
{
using Clock = std::chrono::steady_clock;

Clock::duration durationOf (juce::int64 samples, double sampleRate)
{
    return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) samples / sampleRate));
}

// A block that starts this much after its due time counts as a drop-out: the clock restarts
// from there instead of racing to catch up, as an audio device does after an overrun.
constexpr auto dropOutDelay = std::chrono::milliseconds (100);

Steinberg::Vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& instance)
{
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    instance.getExtensions (finder);

    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (finder.component == nullptr
        || finder.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk)
        throw std::runtime_error ("the instance has no VST3 audio processor");
    return processor;
}
} // namespace

/** What the audio thread hands the plug-in: its process data over the player's buffers. */
struct RealtimePlayer::Vst3Process
{
    Vst3Process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, double sampleRate)
        : processor (audioProcessorOf (instance))
    {
        // The SDK's structure takes non-const pointer lists; the plug-in only reads them.
        inputBus.numChannels = input.getNumChannels();
        inputBus.channelBuffers32 = const_cast<float**> (input.getArrayOfWritePointers());
        outputBus.numChannels = output.getNumChannels();
        outputBus.channelBuffers32 = const_cast<float**> (output.getArrayOfWritePointers());

        // Audio runs with the transport stopped (as while a DAW monitors its inputs): the
        // plug-in then takes parameter changes from its edit controller, on the message thread.
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;

        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.processContext = &context;
    }

    ~Vst3Process() { processor->release(); }

    void process (int numSamples, juce::int64 position)
    {
        context.projectTimeSamples = position;
        context.continousTimeSamples = position;
        data.numSamples = numSamples;
        processor->process (data);
    }

    Steinberg::Vst::IAudioProcessor* processor;
    Steinberg::Vst::AudioBusBuffers inputBus {}, outputBus {};
    Steinberg::Vst::ProcessContext context {};
    Steinberg::Vst::ProcessData data {};
};

RealtimePlayer::RealtimePlayer (juce::AudioPluginInstance& instanceToPlay, Client& clientToCall)
    : juce::Thread ("kelo-host audio"), instance (instanceToPlay), client (clientToCall)
{
}

RealtimePlayer::~RealtimePlayer()
{
    stop();
}

const std::vector<int>& RealtimePlayer::publishPattern (const std::vector<int>& blockPattern)
{
    if (blockPattern.empty())
        throw std::invalid_argument ("a block pattern needs at least one size");
    for (auto size : blockPattern)
        if (size < 1 || size > maxBlockSize)
            throw std::invalid_argument ("block size " + std::to_string (size) + " is outside 1.." + std::to_string (maxBlockSize));

    patterns.push_back (std::make_unique<const std::vector<int>> (blockPattern));
    currentPattern.store (patterns.back().get());
    return *patterns.back();
}

void RealtimePlayer::start (double rate, int maxSamplesPerBlock, const std::vector<int>& blockPattern)
{
    stop();
    if (instance.getBusCount (true) != 1 || instance.getBusCount (false) != 1)
        throw std::runtime_error ("the player plays one input and one output bus");

    sampleRate = rate;
    maxBlockSize = maxSamplesPerBlock;
    input.setSize (instance.getMainBusNumInputChannels(), maxBlockSize);
    output.setSize (instance.getMainBusNumOutputChannels(), maxBlockSize);
    vst3 = std::make_unique<Vst3Process> (instance, input, output, sampleRate);
    publishPattern (blockPattern);
    startThread (juce::Thread::Priority::highest);
}

void RealtimePlayer::stop()
{
    stopThread (10000);
}

void RealtimePlayer::setBlockPattern (const std::vector<int>& blockPattern)
{
    publishPattern (blockPattern);
}

void RealtimePlayer::processBlock (int numSamples, juce::int64 at)
{
    // Views of the first numSamples of each buffer: no allocation for up to 32 channels.
    juce::AudioBuffer<float> inputBlock (input.getArrayOfWritePointers(), input.getNumChannels(), numSamples);
    const juce::AudioBuffer<float> outputBlock (output.getArrayOfWritePointers(), output.getNumChannels(), numSamples);

    client.fillInput (inputBlock, at);
    client.aboutToProcess();
    vst3->process (numSamples, at);
    client.processed (outputBlock, at);
}

void RealtimePlayer::run()
{
    const juce::ScopedNoDenormals noDenormals;

    auto clockStart = Clock::now();
    juce::int64 playedSinceClockStart = 0;
    const std::vector<int>* pattern = nullptr;
    size_t step = 0;

    while (! threadShouldExit())
    {
        if (auto* latest = currentPattern.load(); latest != pattern)
        {
            pattern = latest;
            step = 0;
        }
        const auto numSamples = (*pattern)[step++ % pattern->size()];
        const auto at = position.load();
        processBlock (numSamples, at);
        position.store (at + numSamples);

        // The next block is due when this one has played out.
        playedSinceClockStart += numSamples;
        const auto due = clockStart + durationOf (playedSinceClockStart, sampleRate);
        if (const auto now = Clock::now(); now > due + dropOutDelay)
        {
            ++lateBlocks;
            clockStart = now;
            playedSinceClockStart = 0;
        }
        else
        {
            std::this_thread::sleep_until (due);
        }
    }
}

} // namespace brisquel::host
