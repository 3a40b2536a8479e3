#include "HeadlessHost.h"
#include "ParameterText.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <stdexcept>

namespace brisquel::host
{

namespace
{
using GetFactoryFunction = Steinberg::IPluginFactory* (*)();
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();

juce::String hexOf (const Steinberg::TUID id)
{
    juce::String hex;
    for (int i = 0; i < 16; ++i)
        hex << juce::String::toHexString ((juce::uint8) id[i]).paddedLeft ('0', 2).toUpperCase();
    return hex;
}

/** Keeps a module loaded and entered for as long as it lives. */
class LoadedModule
{
public:
    explicit LoadedModule (const juce::File& binary)
        : handle (dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            throw std::runtime_error ("cannot load " + binary.getFullPathName().toStdString() + ": " + dlerror());

        if (auto entry = (ModuleEntryFunction) dlsym (handle, "ModuleEntry"); entry == nullptr || ! entry (handle))
        {
            dlclose (handle);
            throw std::runtime_error ("ModuleEntry failed in " + binary.getFullPathName().toStdString());
        }
    }

    ~LoadedModule()
    {
        if (auto exit = (ModuleExitFunction) dlsym (handle, "ModuleExit"))
            exit();
        dlclose (handle);
    }

    Steinberg::IPluginFactory* getFactory() const
    {
        auto getFactoryFunction = (GetFactoryFunction) dlsym (handle, "GetPluginFactory");
        return getFactoryFunction != nullptr ? getFactoryFunction() : nullptr;
    }

private:
    void* handle;
};

ClassReport reportOf (Steinberg::IPluginFactory& factory, Steinberg::int32 index)
{
    ClassReport report;
    Steinberg::PClassInfo info {};
    if (factory.getClassInfo (index, &info) == Steinberg::kResultOk)
    {
        report.classId = hexOf (info.cid);
        report.category = info.category;
        report.name = info.name;
        report.cardinality = info.cardinality;
    }

    Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2 (&factory);
    Steinberg::PClassInfo2 info2 {};
    if (factory2 != nullptr && factory2->getClassInfo2 (index, &info2) == Steinberg::kResultOk)
    {
        report.subCategories = info2.subCategories;
        report.vendor = info2.vendor;
        report.version = info2.version;
        report.sdkVersion = info2.sdkVersion;
        report.classFlags = info2.classFlags;
    }
    return report;
}
} // namespace

juce::File HeadlessHost::findModuleBinary (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

FactoryReport HeadlessHost::readFactory (const juce::File& bundle)
{
    LoadedModule module (findModuleBinary (bundle));
    auto* factory = module.getFactory();
    if (factory == nullptr)
        throw std::runtime_error ("no GetPluginFactory in " + bundle.getFullPathName().toStdString());

    FactoryReport report;
    Steinberg::PFactoryInfo info {};
    if (factory->getFactoryInfo (&info) == Steinberg::kResultOk)
    {
        report.vendor = info.vendor;
        report.url = info.url;
        report.email = info.email;
        report.flags = info.flags;
    }

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        report.classes.push_back (reportOf (*factory, i));

    factory->release();
    return report;
}

std::unique_ptr<juce::AudioPluginInstance> HeadlessHost::instantiate (const juce::File& bundle,
                                                                      double sampleRate,
                                                                      int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());
    if (descriptions.isEmpty())
        throw std::runtime_error ("no plug-in found in " + bundle.getFullPathName().toStdString());

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error ("cannot instantiate: " + error.toStdString());
    return instance;
}

std::vector<BusLayoutReport> HeadlessHost::probeBusLayouts (juce::AudioPluginInstance& instance,
                                                            const std::vector<std::pair<int, int>>& channelCounts)
{
    // Offered the way a VST3 host offers them: one speaker arrangement per main bus
    // (no speakers at all for a count of 0), through the plug-in's own audio processor.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    instance.getExtensions (finder);
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (finder.component);
    if (processor == nullptr)
        throw std::runtime_error ("the instance has no VST3 audio processor");

    auto arrangementFor = [] (int channels)
    {
        return channels == 0 ? Steinberg::Vst::SpeakerArrangement (0)
                             : juce::getVst3SpeakerArrangement (juce::AudioChannelSet::canonicalChannelSet (channels));
    };

    Steinberg::Vst::SpeakerArrangement previousIn = 0, previousOut = 0;
    processor->getBusArrangement (Steinberg::Vst::kInput, 0, previousIn);
    processor->getBusArrangement (Steinberg::Vst::kOutput, 0, previousOut);

    std::vector<BusLayoutReport> reports;
    for (const auto& [inputs, outputs] : channelCounts)
    {
        auto in = arrangementFor (inputs);
        auto out = arrangementFor (outputs);
        reports.push_back ({ inputs, outputs, processor->setBusArrangements (&in, 1, &out, 1) == Steinberg::kResultTrue });
    }

    processor->setBusArrangements (&previousIn, 1, &previousOut, 1);
    return reports;
}

juce::AudioProcessorParameter* HeadlessHost::findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

juce::AudioProcessorParameter& HeadlessHost::parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    auto* parameter = findParameter (instance, name);
    if (parameter == nullptr)
    {
        juce::StringArray names;
        for (auto* each : instance.getParameters())
            names.add ("\"" + each->getName (256) + "\"");
        throw std::runtime_error (("no parameter named \"" + name + "\" (" + names.joinIntoString (", ") + ")").toStdString());
    }
    return *parameter;
}

void HeadlessHost::setParameter (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& valueText)
{
    auto& parameter = parameterNamed (instance, name);
    const auto value = normalisedValueForText (parameter, valueText);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

namespace
{
/** Runs one block of silence (or of an impulse) paced roughly in real time, so that the
    plug-in's own message thread can build its layout while audio flows. */
double runPacedBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& block, bool withImpulse, double blockSeconds)
{
    juce::MidiBuffer midi;
    block.clear();
    if (withImpulse)
        block.setSample (0, 0, 1.0f);
    instance.processBlock (block, midi);
    juce::Thread::sleep (juce::jlimit (1, 20, (int) (1000.0 * blockSeconds)));

    double energy = 0.0;
    for (int channel = 0; channel < juce::jmin (2, block.getNumChannels()); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            energy += (double) block.getSample (channel, i) * block.getSample (channel, i);
    return energy;
}

constexpr int silentPluginWaitMilliseconds = 8000;
constexpr int settleTimeoutMilliseconds = 60000;
constexpr double probeMilliseconds = 250.0;

/** Runs the blocks of one probe, the first with an impulse where asked, and returns their
    energy. A probe lasts at least a quarter of a second of wall-clock time however long its
    blocks are, so that what the plug-in finishes on its own threads meanwhile (a layout built
    on its message thread, a response loaded in the background) shows in the next probe: two
    probes alike then mean a plug-in that has settled, not one whose threads have not yet run. */
double runProbe (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& block, bool withImpulse, int blocks, double blockSeconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + probeMilliseconds;
    double energy = 0.0;
    for (int i = 0; i < blocks; ++i)
        energy += runPacedBlock (instance, block, withImpulse && i == 0, blockSeconds);
    if (const auto left = end - juce::Time::getMillisecondCounterHiRes(); left > 0.0)
        juce::Thread::sleep ((int) std::ceil (left));
    return energy;
}

/** Lets the plug-in settle: it builds its layout on its own message thread while audio runs
    and its convolution engines load in the background. Settled means that two impulses in a
    row give the same response; a plug-in that stays silent (e.g. at minimum gain) is given
    up on after a few seconds. A busy machine may hold the plug-in's threads up for a while,
    so one that sounds is waited for far longer, and one that never settles is an error
    rather than a render of an unfinished state. Ends with silence, so the render starts
    from a clean state. */
void settle (juce::AudioPluginInstance& instance, const RenderSettings& settings, int numChannels)
{
    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    const auto blockSeconds = settings.blockSize / settings.sampleRate;
    const auto blocksPerProbe = (int) std::ceil (0.25 / blockSeconds) + 1;

    runProbe (instance, block, false, blocksPerProbe, blockSeconds);

    double previous = -1.0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        const auto energy = runProbe (instance, block, true, blocksPerProbe, blockSeconds);

        if (energy > 0.0 && std::abs (energy - previous) <= 1.0e-6 * energy)
            break;
        previous = energy;

        const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
        if (energy == 0.0 && waited > silentPluginWaitMilliseconds)
            break;
        if (waited > settleTimeoutMilliseconds)
            throw std::runtime_error ("the plug-in's response to an impulse did not settle within "
                                      + std::to_string (settleTimeoutMilliseconds / 1000) + " s");
    }

    runProbe (instance, block, false, blocksPerProbe, blockSeconds);
}

/** The first sample at or after `seconds`. A time meant to fall on a sample (1.5 s at 48 kHz)
    comes from decimal text and may multiply out a rounding error above it, which ceil would
    put a sample late; so a product within one part in 10^12 of a whole number is that number:
    many times the product's error, and far less than a sample at any length a render can have. */
juce::int64 firstSampleAtOrAfter (double seconds, double sampleRate)
{
    // Beyond any length a render can have: kept within what a sample count holds.
    const auto position = juce::jmin (seconds * sampleRate, 1.0e18);
    const auto nearest = std::round (position);
    if (std::abs (position - nearest) <= 1.0e-12 * std::abs (nearest))
        return juce::jmax ((juce::int64) 0, (juce::int64) nearest);
    return juce::jmax ((juce::int64) 0, (juce::int64) std::ceil (position));
}

/** The render's parameter changes, each at the sample it takes effect from, in the order
    they take effect: by sample, and in the given order at the same sample. */
class ChangeSchedule
{
public:
    ChangeSchedule (const std::vector<Automation>& automation, double sampleRate)
    {
        for (const auto& change : automation)
            changes.push_back ({ firstSampleAtOrAfter (change.seconds, sampleRate), &change });
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    }

    /** The sample of the next change not yet applied; past any block once all are. */
    juce::int64 nextSample() const
    {
        return next < changes.size() ? changes[next].sample : std::numeric_limits<juce::int64>::max();
    }

    /** Applies the changes not yet applied that take effect at or before `sample`. */
    void applyUpTo (juce::AudioPluginInstance& instance, juce::int64 sample)
    {
        for (; next < changes.size() && changes[next].sample <= sample; ++next)
            HeadlessHost::setParameter (instance, changes[next].automation->parameterName, changes[next].automation->valueText);
    }

private:
    struct Change
    {
        juce::int64 sample;
        const Automation* automation;
    };

    std::vector<Change> changes;
    size_t next = 0;
};

/** Processes the block that starts at sample `blockStart`, cut at each change inside it so
    that the change takes effect from its own sample: the pieces are views into the block's
    channels, processed in place, none longer than the block. */
void processSplitAtChanges (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& block, juce::int64 blockStart,
                            ChangeSchedule& schedule, juce::MidiBuffer& midi)
{
    float* const* channels = block.getArrayOfWritePointers();
    const auto numSamples = block.getNumSamples();
    for (int done = 0; done < numSamples;)
    {
        schedule.applyUpTo (instance, blockStart + done);
        const auto end = (int) juce::jmin ((juce::int64) numSamples, schedule.nextSample() - blockStart);
        juce::AudioBuffer<float> piece (channels, block.getNumChannels(), done, end - done);
        instance.processBlock (piece, midi);
        done = end;
    }
}
} // namespace

juce::int64 HeadlessHost::render (juce::AudioPluginInstance& instance, const BlockSource& source, const BlockSink& sink,
                                  const RenderSettings& settings)
{
    // The framework's VST3 client copies each block into buffers sized for the announced
    // maximum: a longer block would write past them.
    if (settings.blockSize < 1 || settings.blockSize > settings.announcedBlockSize)
        throw std::invalid_argument ("blocks of " + std::to_string (settings.blockSize) + " samples with "
                                     + std::to_string (settings.announcedBlockSize) + " announced: a host never sends more than it announced");

    auto layout = instance.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (settings.inputChannels);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (! instance.setBusesLayout (layout))
        throw std::runtime_error ("the plug-in refuses " + std::to_string (settings.inputChannels) + " input channels");

    for (const auto& parameter : settings.parameters)
        setParameter (instance, parameter.parameterName, parameter.valueText);

    instance.setNonRealtime (false);
    instance.prepareToPlay (settings.sampleRate, settings.announcedBlockSize);

    const auto numChannels = juce::jmax (settings.inputChannels, 2);
    settle (instance, settings, numChannels);

    ChangeSchedule schedule (settings.automation, settings.sampleRate);
    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    juce::int64 start = 0;
    for (;;)
    {
        block.clear();
        const auto n = source (block, settings.blockSize);
        if (n <= 0)
            break;

        block.setSize (numChannels, n, true, false, true);   // shorter only for the last block; keeps the samples where they are
        processSplitAtChanges (instance, block, start, schedule, midi);
        sink (block, n);
        start += n;
        if (n < settings.blockSize)
            break;
    }

    instance.releaseResources();
    return start;
}

HeadlessHost::BlockSource HeadlessHost::bufferSource (const juce::AudioBuffer<float>& input, int channels)
{
    return [&input, channels = juce::jmin (channels, input.getNumChannels()), position = 0] (juce::AudioBuffer<float>& block, int frames) mutable
    {
        const auto n = juce::jmin (frames, input.getNumSamples() - position);
        for (int channel = 0; channel < channels; ++channel)
            block.copyFrom (channel, 0, input, channel, position, n);
        position += n;
        return n;
    };
}

HeadlessHost::BlockSink HeadlessHost::bufferSink (juce::AudioBuffer<float>& output)
{
    return [&output, position = 0] (const juce::AudioBuffer<float>& block, int frames) mutable
    {
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, position, block, channel, 0, frames);
        position += frames;
    };
}

juce::AudioBuffer<float> HeadlessHost::render (juce::AudioPluginInstance& instance,
                                              const juce::AudioBuffer<float>& input,
                                              const RenderSettings& settings)
{
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    render (instance, bufferSource (input, settings.inputChannels), bufferSink (output), settings);
    return output;
}

juce::MemoryBlock HeadlessHost::saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

void HeadlessHost::restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state,
                                 const std::vector<float>& restoredParameterValues, int timeoutMilliseconds)
{
    const auto& parameters = instance.getParameters();
    if ((size_t) parameters.size() != restoredParameterValues.size())
        throw std::runtime_error ("expected " + std::to_string (restoredParameterValues.size()) + " parameter values, the instance has "
                                  + std::to_string (parameters.size()));

    // The plug-in restores later, on its own message thread (and meanwhile saves the block it
    // was given); the host sees its parameters change when it does.
    const auto firstStrayParameter = [&]() -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : parameters)
            if (std::abs (parameter->getValue() - restoredParameterValues[(size_t) parameter->getParameterIndex()]) > 1.0e-6f)
                return parameter;
        return nullptr;
    };

    instance.setStateInformation (state.getData(), (int) state.getSize());

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (auto* stray = firstStrayParameter())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            throw std::runtime_error ("the plug-in did not restore its state within " + std::to_string (timeoutMilliseconds) + " ms: \""
                                      + stray->getName (64).toStdString() + "\" is " + std::to_string (stray->getValue()) + ", not "
                                      + std::to_string (restoredParameterValues[(size_t) stray->getParameterIndex()]));
        juce::Thread::sleep (2);
    }
}

juce::String HeadlessHost::describe (const juce::File& bundle)
{
    juce::String text;
    const auto factory = readFactory (bundle);
    text << "Factory\n"
         << "  vendor: " << factory.vendor << "\n"
         << "  url: " << factory.url << "\n"
         << "  email: " << factory.email << "\n"
         << "  flags: " << factory.flags << "\n";

    for (const auto& c : factory.classes)
        text << "Class " << c.classId << "\n"
             << "  name: " << c.name << "\n"
             << "  category: " << c.category << "\n"
             << "  subCategories: " << c.subCategories << "\n"
             << "  vendor: " << c.vendor << "\n"
             << "  version: " << c.version << "\n"
             << "  sdkVersion: " << c.sdkVersion << "\n"
             << "  cardinality: " << juce::String::toHexString (c.cardinality) << "\n"
             << "  classFlags: " << (int) c.classFlags << "\n";

    auto instance = instantiate (bundle, 48000.0, 512);
    text << "Instance\n"
         << "  name: " << instance->getName() << "\n"
         << "  latency: " << instance->getLatencySamples() << "\n"
         << "  tail: " << instance->getTailLengthSeconds() << "\n"
         << "  hasEditor: " << (instance->hasEditor() ? "yes" : "no") << "\n";

    text << "Parameters\n";
    for (auto* parameter : instance->getParameters())
        text << "  " << parameter->getParameterIndex() << ": \"" << parameter->getName (64) << "\""
             << " value=" << parameter->getCurrentValueAsText()
             << " default=" << parameter->getDefaultValue()
             << (parameter->isAutomatable() ? "" : " (not automatable)") << "\n";

    text << "Bus layouts (input -> output)\n";
    for (const auto& bus : probeBusLayouts (*instance, { { 1, 2 }, { 2, 2 }, { 0, 2 }, { 3, 2 }, { 2, 1 }, { 2, 3 } }))
        text << "  " << bus.inputChannels << " -> " << bus.outputChannels << ": "
             << (bus.accepted ? "accepted" : "refused") << "\n";

    return text;
}

} // namespace brisquel::host
