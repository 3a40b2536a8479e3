#include "RealtimePlayer.h"
#include "ParameterText.h"

#include "HeadlessHost.h"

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

// The SDK's interfaces have no virtual destructors; the host never deletes through them.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** The input parameter changes of one process call: at most one point for each of a fixed
    number of parameters, in storage of its own, so filling it allocates nothing. The host
    owns it, so its reference count is not used. */
class RealtimePlayer::ParameterChangeList : public Steinberg::Vst::IParameterChanges
{
public:
    /** Holds as many changes as the player's queue, so nothing waiting is ever left out. */
    void add (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        if (count < (Steinberg::int32) queues.size())
            queues[(size_t) count++].set (id, value);
    }

    void clear() { count = 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return juce::isPositiveAndBelow (index, count) ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
    {
        return answerFor (this, Steinberg::Vst::IParameterChanges::iid, requested, object);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    /** One parameter's change, at the block's first sample. */
    class Queue : public Steinberg::Vst::IParamValueQueue
    {
    public:
        void set (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue newValue)
        {
            parameterId = id;
            value = newValue;
        }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& result) override
        {
            if (index != 0)
                return Steinberg::kResultFalse;
            sampleOffset = 0;
            result = value;
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
        {
            return answerFor (this, Steinberg::Vst::IParamValueQueue::iid, requested, object);
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        Steinberg::Vst::ParamID parameterId = 0;
        Steinberg::Vst::ParamValue value = 0.0;
    };

    template <typename Interface>
    static Steinberg::tresult answerFor (Interface* self, const Steinberg::TUID ownIid, const Steinberg::TUID requested, void** object)
    {
        if (Steinberg::FUnknownPrivate::iidEqual (requested, ownIid) || Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::FUnknown::iid))
        {
            *object = self;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    std::array<Queue, maxPendingChanges> queues;
    Steinberg::int32 count = 0;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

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
        data.inputParameterChanges = &parameterChanges;   // as hosts do, also when it is empty
    }

    ~Vst3Process() { processor->release(); }

    void process (int numSamples, juce::int64 samplePosition)
    {
        context.projectTimeSamples = samplePosition;
        context.continousTimeSamples = samplePosition;
        data.numSamples = numSamples;
        processor->process (data);
    }

    Steinberg::Vst::IAudioProcessor* processor;
    Steinberg::Vst::AudioBusBuffers inputBus {}, outputBus {};
    Steinberg::Vst::ProcessContext context {};
    Steinberg::Vst::ProcessData data {};
    ParameterChangeList parameterChanges;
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

void RealtimePlayer::automate (const juce::String& parameterName, const juce::String& valueText)
{
    auto* parameter = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (&HeadlessHost::parameterNamed (instance, parameterName));
    if (parameter == nullptr)
        throw std::runtime_error ("\"" + parameterName.toStdString() + "\" is not a hosted plug-in's parameter");

    // The framework's VST3 hosting names each parameter by its VST3 ID, in decimal.
    const PendingChange change { (juce::uint32) parameter->getParameterID().getLargeIntValue(),
                                 (double) normalisedValueForText (*parameter, valueText) };

    const auto write = pendingChangesFifo.write (1);
    if (write.blockSize1 + write.blockSize2 != 1)
        throw std::runtime_error ("too many parameter changes are waiting for the audio thread");
    pendingChanges[(size_t) (write.blockSize1 == 1 ? write.startIndex1 : write.startIndex2)] = change;
}

void RealtimePlayer::takePendingChanges()
{
    const auto read = pendingChangesFifo.read (pendingChangesFifo.getNumReady());
    read.forEach ([this] (int index)
    {
        const auto& change = pendingChanges[(size_t) index];
        vst3->parameterChanges.add (change.parameterId, change.normalisedValue);
    });
}

void RealtimePlayer::processBlock (int numSamples, juce::int64 at)
{
    // Views of the first numSamples of each buffer: no allocation for up to 32 channels.
    juce::AudioBuffer<float> inputBlock (input.getArrayOfWritePointers(), input.getNumChannels(), numSamples);
    const juce::AudioBuffer<float> outputBlock (output.getArrayOfWritePointers(), output.getNumChannels(), numSamples);

    client.fillInput (inputBlock, at);
    takePendingChanges();
    client.aboutToProcess();
    vst3->process (numSamples, at);
    client.processed (outputBlock, at);
    deliveredChanges.fetch_add (vst3->parameterChanges.getParameterCount());
    vst3->parameterChanges.clear();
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
