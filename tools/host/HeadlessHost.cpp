#include "HeadlessHost.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <dlfcn.h>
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
    std::vector<BusLayoutReport> reports;
    for (const auto& [inputs, outputs] : channelCounts)
    {
        auto layout = instance.getBusesLayout();
        if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
            continue;
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (inputs);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (outputs);
        reports.push_back ({ inputs, outputs, instance.checkBusesLayoutSupported (layout) });
    }
    return reports;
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
    for (const auto& bus : probeBusLayouts (*instance, { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 2, 1 }, { 1, 1 }, { 2, 3 } }))
        text << "  " << bus.inputChannels << " -> " << bus.outputChannels << ": "
             << (bus.accepted ? "accepted" : "refused") << "\n";

    return text;
}

} // namespace brisquel::host
