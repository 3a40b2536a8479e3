#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace brisquel::host
{

/** One class of a VST3 module's factory, as a host reads it. */
struct ClassReport
{
    juce::String classId;        // 32 hex digits
    juce::String category;
    juce::String name;
    juce::String subCategories;
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion;
    int cardinality = 0;
    juce::uint32 classFlags = 0;
};

/** What a host learns from a VST3 module's factory. */
struct FactoryReport
{
    juce::String vendor;
    juce::String url;
    juce::String email;
    int flags = 0;
    std::vector<ClassReport> classes;
};

/** A bus arrangement offered to the plug-in and whether it took it. */
struct BusLayoutReport
{
    int inputChannels = 0;
    int outputChannels = 0;
    bool accepted = false;
};

/** A small VST3 host on the framework's own VST3 hosting, for tests, tools and benchmarks.

    All calls belong on the message thread of the process (the thread that created the
    framework's MessageManager).
*/
class HeadlessHost
{
public:
    /** The shared library inside a bundle: Contents/x86_64-linux/<name>.so */
    static juce::File findModuleBinary (const juce::File& bundle);

    /** Reads the module's factory directly through its entry points. Throws std::runtime_error
        with a readable message when the module cannot be loaded. */
    static FactoryReport readFactory (const juce::File& bundle);

    /** Creates an instance through the framework's VST3 hosting. Throws std::runtime_error on failure. */
    std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::File& bundle,
                                                            double sampleRate,
                                                            int blockSize);

    /** Offers each pair of canonical channel counts to an instance that is not playing. */
    static std::vector<BusLayoutReport> probeBusLayouts (juce::AudioPluginInstance& instance,
                                                         const std::vector<std::pair<int, int>>& channelCounts);

    /** The report that `kelo-host describe` prints. */
    juce::String describe (const juce::File& bundle);

private:
    juce::VST3PluginFormat format;
};

} // namespace brisquel::host
