#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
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

/** A parameter change at a point of a render. */
struct Automation
{
    double seconds = 0.0;
    juce::String parameterName;
    juce::String valueText;     // as the plug-in writes it, e.g. "-6.0 dB", "Off", "LFE" (see normalisedValueForText)
};

/** How a render drives the plug-in. */
struct RenderSettings
{
    double sampleRate = 48000.0;
    int announcedBlockSize = 512;   // what prepareToPlay is told
    int blockSize = 512;            // what each processBlock gets
    int inputChannels = 2;
    std::vector<Automation> parameters;   // set before the render (seconds ignored)
    std::vector<Automation> automation;   // each from the first sample at or after its time (see HeadlessHost::render)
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

    /** Sets a parameter by its name from the text the plug-in would show for the value.
        Throws std::runtime_error for an unknown name and std::invalid_argument for a text the
        parameter does not recognise (see normalisedValueForText). */
    static void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& valueText);

    /** The parameter with that name, or null. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

    /** The parameter with that name. Throws std::runtime_error for an unknown name, naming
        the instance's parameters. */
    static juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name);

    /** Fills the first `frames` samples of the block's input channels with the next input
        and returns how many it filled: fewer only at the end of the input. */
    using BlockSource = std::function<int (juce::AudioBuffer<float>& block, int frames)>;

    /** Takes the next `frames` rendered samples, in the block's first two channels. */
    using BlockSink = std::function<void (const juce::AudioBuffer<float>& block, int frames)>;

    /** Prepares the instance, lets it settle (its layout is built on its own message thread
        while audio runs) and renders the input block by block as it comes, in blocks of the
        settings' size (the last may be shorter); returns the number of samples per channel
        rendered. Each automated change takes effect from the first sample at or after its
        time (a time within a rounding error of a sample counts as that sample): a block that
        holds changes is processed in pieces cut at them, the changes at one sample applied in
        the given order, and handed to the sink whole. A change at a block's first sample is
        applied before the block, uncut; one after the input's last sample is not applied.
        Memory does not grow with the input's length. Throws std::invalid_argument when the
        block size exceeds the announced one, std::runtime_error when the plug-in does not
        settle within a minute, and whatever the source or the sink throws. */
    static juce::int64 render (juce::AudioPluginInstance& instance, const BlockSource& source, const BlockSink& sink,
                               const RenderSettings& settings);

    /** A source that gives the first `channels` channels of the buffer, block by block; the
        buffer must outlive it. */
    static BlockSource bufferSource (const juce::AudioBuffer<float>& input, int channels);

    /** A sink that writes the rendered blocks one after another into the first two channels
        of the buffer, which must outlive it and hold them all. */
    static BlockSink bufferSink (juce::AudioBuffer<float>& output);

    /** render() from a buffer into a buffer: the result has two channels and the input's length. */
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                            const juce::AudioBuffer<float>& input,
                                            const RenderSettings& settings);

    /** The instance's saved state. */
    static juce::MemoryBlock saveState (juce::AudioPluginInstance& instance);

    /** Gives the instance a saved state and waits until its deferred restore has run, as the
        host sees it: until the instance's parameters hold the given values (normalised, in
        parameter order, as they were when the state was saved); the plug-in applies the rest
        of the state in the same step. Parameters that the state leaves as they are give no
        sign. Throws std::runtime_error, naming a parameter that did not arrive, when that
        takes longer than the timeout. */
    static void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state,
                              const std::vector<float>& restoredParameterValues, int timeoutMilliseconds = 60000);

    /** The report that `kelo-host describe` prints. */
    juce::String describe (const juce::File& bundle);

private:
    juce::VST3PluginFormat format;
};

} // namespace brisquel::host
