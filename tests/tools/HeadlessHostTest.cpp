// Loads the built bundle as a host does and checks what the host sees.
#include "HeadlessHost.h"
#include "engine/BinauralProcessor.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brisquel::host
{
namespace
{
const juce::File bundle { juce::File (KELO_TEST_BUNDLE).getLinkedTarget() };

const ClassReport* findClass (const FactoryReport& report, const juce::String& category)
{
    for (const auto& c : report.classes)
        if (c.category == category)
            return &c;
    return nullptr;
}

juce::String hexOfCode (const char* code)
{
    return juce::String::toHexString (code, 4, 0).toUpperCase();
}
} // namespace

TEST (HeadlessHost, FactoryCarriesThePluginIdentity)
{
    const auto report = HeadlessHost::readFactory (bundle);

    EXPECT_EQ (report.vendor, "Brisquel");
    EXPECT_EQ (report.flags, 16);

    for (const auto* category : { "Audio Module Class", "Component Controller Class" })
    {
        SCOPED_TRACE (category);
        const auto* c = findClass (report, category);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->name, "KELO Processor Vesk");
        EXPECT_EQ (c->vendor, "Brisquel");
        EXPECT_EQ (c->version, "3.3.2");
        EXPECT_EQ (c->subCategories, "Spatial|Fx|Up-Downmix");
        EXPECT_EQ (c->cardinality, 0x7FFFFFFF);
        EXPECT_EQ (c->classFlags, 0u);
        // The class ID ends with the manufacturer code and the plug-in code.
        EXPECT_TRUE (c->classId.endsWith (hexOfCode ("Dwix") + hexOfCode ("Doro"))) << c->classId;
    }
}

TEST (HeadlessHost, InstanceShowsNameAndZeroLatency)
{
    HeadlessHost host;
    auto instance = host.instantiate (bundle, 48000.0, 512);
    EXPECT_EQ (instance->getName(), "KELO Processor Vesk");
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST (HeadlessHost, AcceptsMonoOrStereoInAndStereoOutOnly)
{
    HeadlessHost host;
    auto instance = host.instantiate (bundle, 48000.0, 512);

    const std::vector<std::pair<int, int>> offers { { 1, 2 }, { 2, 2 }, { 0, 2 }, { 3, 2 }, { 2, 1 }, { 2, 3 }, { 6, 2 } };
    const std::vector<bool> expected { true, true, false, false, false, false, false };

    const auto reports = HeadlessHost::probeBusLayouts (*instance, offers);
    ASSERT_EQ (reports.size(), offers.size());
    for (size_t i = 0; i < offers.size(); ++i)
        EXPECT_EQ (reports[i].accepted, expected[i]) << offers[i].first << " -> " << offers[i].second;
}

} // namespace brisquel::host

namespace brisquel::host
{
namespace
{
juce::AudioBuffer<float> noise (int numSamples, int seed, float level = 0.25f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

float rmsDecibels (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, start, numSamples));
}

/** The built bundle's response files, decoded as the plug-in embeds them. */
std::vector<float> embeddedEar (int speakerFile, int ear);
} // namespace

TEST (HeadlessHostRender, AutomationOfMasterGainAndKeloOnChangesTheRender)
{
    HeadlessHost host;
    auto instance = host.instantiate (bundle, 48000.0, 512);

    RenderSettings settings;
    settings.automation = { { 1.0, "Master Gain", "-12 dB" }, { 2.0, "KELO On", "Off" } };
    const auto input = noise (3 * 48000, 1);
    const auto output = HeadlessHost::render (*instance, input, settings);

    // The last 0.5 s of each second, after the 50 ms ramps.
    const auto first = rmsDecibels (output, 0, 24000, 24000);
    const auto second = rmsDecibels (output, 0, 72000, 24000);
    EXPECT_NEAR (second - first, -12.0f, 0.5f);

    // "KELO On" off: the dry input at -12 dB.
    for (int i = 120000; i < 144000; i += 97)
        ASSERT_NEAR (output.getSample (1, i), input.getSample (1, i) * juce::Decibels::decibelsToGain (-12.0f), 1.0e-5f);
}

namespace
{
/** An automated change and the sample it must take effect from. */
struct ChangeAtSample
{
    Automation change;
    int sample;
};

/** Renders through a fresh instance as a host that changes parameters only between blocks:
    each change is set just before the block that starts at its sample, which must be a
    block boundary of these settings. */
juce::AudioBuffer<float> renderChangingBetweenBlocks (const juce::AudioBuffer<float>& input, const RenderSettings& settings,
                                                      const std::vector<ChangeAtSample>& changes)
{
    for (const auto& c : changes)
        if (c.sample % settings.blockSize != 0)
            throw std::logic_error ("sample " + std::to_string (c.sample) + " is not a block boundary");

    HeadlessHost host;
    auto instance = host.instantiate (bundle, settings.sampleRate, settings.announcedBlockSize);
    auto source = HeadlessHost::bufferSource (input, settings.inputChannels);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    int read = 0;
    HeadlessHost::render (
        *instance,
        [&] (juce::AudioBuffer<float>& block, int frames)
        {
            for (const auto& c : changes)
                if (c.sample == read)
                    HeadlessHost::setParameter (*instance, c.change.parameterName, c.change.valueText);
            const auto n = source (block, frames);
            read += n;
            return n;
        },
        HeadlessHost::bufferSink (output), settings);
    return output;
}

/** The first sample at which either channel of the two differs; their length when none does. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return i;
    return a.getNumSamples();
}
} // namespace

TEST (HeadlessHostRender, AChangeTakesEffectFromTheFirstSampleAtOrAfterItsTime)
{
    // Each render is compared, bit for bit, with one by a host that sets the changes between
    // blocks, in blocks that start at the changes' samples. With "KELO On" off the output is
    // the input times the master gain, which ramps over the piece it changes in: where the
    // piece after a cut is as long as the reference's block the bits agree, and a change a
    // sample early or late, or at its block's start, ramps elsewhere. With "KELO On" on and
    // the same blocks, the whole plug-in: a change at a block's start leaves the block uncut.
    struct Case
    {
        const char* what;
        double sampleRate;
        int blockSize;              // announced and delivered
        bool keloOn;
        std::vector<ChangeAtSample> changes;
        int referenceBlockSize;
    };
    const Case cases[] {
        { "0.56 s, 120 samples into a block of 512, whose product with the rate comes out above 24696", 44100.0, 512, false,
          { { { 0.56, "Master Gain", "-12 dB" }, 24696 } }, 392 },
        { "a block of 65536 cut three times, two changes at one sample in the given order", 48000.0, 65536, false,
          { { { 16384 / 48000.0, "Master Gain", "-6 dB" }, 16384 },
            { { 32768 / 48000.0, "Master Gain", "6 dB" }, 32768 },
            { { 32768 / 48000.0, "Master Gain", "-12 dB" }, 32768 },
            { { 1.024, "Master Gain", "0 dB" }, 49152 } },
          16384 },
        { "0.544 s, a rounding error above a boundary of blocks of 512", 48000.0, 512, true,
          { { { 0.544, "Master Gain", "-12 dB" }, 26112 } }, 512 },
        { "a boundary of blocks of 65536", 48000.0, 65536, true, { { { 65536 / 48000.0, "KELO On", "Off" }, 65536 } }, 65536 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderSettings settings;
        settings.sampleRate = c.sampleRate;
        settings.announcedBlockSize = settings.blockSize = c.blockSize;
        if (! c.keloOn)
            settings.parameters = { { 0.0, "KELO On", "Off" } };
        const auto input = noise (c.changes.back().sample + 2 * c.blockSize, 3);

        auto reference = settings;
        reference.announcedBlockSize = reference.blockSize = c.referenceBlockSize;
        const auto expected = renderChangingBetweenBlocks (input, reference, c.changes);

        for (const auto& change : c.changes)
            settings.automation.push_back (change.change);
        HeadlessHost host;
        auto instance = host.instantiate (bundle, settings.sampleRate, settings.announcedBlockSize);
        const auto output = HeadlessHost::render (*instance, input, settings);

        EXPECT_EQ (firstDifference (output, expected), input.getNumSamples());
    }
}

TEST (HeadlessHostRender, ChannelConfigIsNotAutomatable)
{
    HeadlessHost host;
    auto instance = host.instantiate (bundle, 48000.0, 512);
    const char* names[] = { "KELO On", "Master Gain", "Channel Config" };
    const bool automatable[] = { true, true, false };
    for (int i = 0; i < 3; ++i)
    {
        auto* parameter = HeadlessHost::findParameter (*instance, names[i]);
        ASSERT_NE (parameter, nullptr) << names[i];
        EXPECT_EQ (parameter->isAutomatable(), automatable[i]) << names[i];
        EXPECT_EQ (parameter->getParameterIndex(), i);
    }
}

TEST (HeadlessHostRender, SmallBlocksUnderALargeAnnouncedMaximumRenderTheSame)
{
    HeadlessHost host;
    const auto input = noise (48000, 2);

    RenderSettings plain;
    auto first = host.instantiate (bundle, 48000.0, 512);
    const auto reference = HeadlessHost::render (*first, input, plain);

    RenderSettings announced;
    announced.announcedBlockSize = 4096;
    announced.blockSize = 64;
    auto second = host.instantiate (bundle, 48000.0, 4096);
    const auto output = HeadlessHost::render (*second, input, announced);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); i += 13)
            ASSERT_NEAR (output.getSample (c, i), reference.getSample (c, i), 1.0e-4f) << c << ":" << i;
}

namespace
{
/** The parts of a host's saved state: the framework's VST3 hosting keeps the component's
    state as base64 in "IComponent", where the plug-in's own block (XML in the framework's
    binary layout) comes first and the framework's VST3 client appends its private data. */
struct HostState
{
    explicit HostState (const juce::MemoryBlock& saved)
        : host (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
    {
        if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
            throw std::runtime_error ("not a host state");
        component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
        plugin = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
        if (plugin == nullptr)
            throw std::runtime_error ("no plug-in state in the component's state");
    }

    /** The host state with the plug-in's block replaced, the client's data kept. */
    juce::MemoryBlock withPluginState (const juce::XmlElement& newPluginState) const
    {
        const auto pluginBlockSize = 8 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4) + 1;
        juce::MemoryBlock newComponent;
        juce::AudioProcessor::copyXmlToBinary (newPluginState, newComponent);
        newComponent.append (static_cast<const char*> (component.getData()) + pluginBlockSize, component.getSize() - pluginBlockSize);

        juce::XmlElement newHost (*host);
        newHost.getChildByName ("IComponent")->deleteAllTextElements();
        newHost.getChildByName ("IComponent")->addTextElement (newComponent.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (newHost, block);
        return block;
    }

    /** One of the plug-in's inner documents ("ConfigState", "ProcessorState", "SpeakerActivity"). */
    std::unique_ptr<juce::XmlElement> document (const juce::String& name) const
    {
        return juce::parseXML (plugin->getStringAttribute (name));
    }

    std::unique_ptr<juce::XmlElement> host;
    juce::MemoryBlock component;
    std::unique_ptr<juce::XmlElement> plugin;
};

const juce::StringArray innerDocuments { "ConfigState", "ProcessorState", "SpeakerActivity" };

/** The plug-in state with the dark skin, the first speaker of every layout muted, and the
    version of an earlier release, which a restored instance replaces with its own. */
std::unique_ptr<juce::XmlElement> darkSoloedOlderRelease (const HostState& state)
{
    auto plugin = std::make_unique<juce::XmlElement> (*state.plugin);
    plugin->setAttribute ("Brisquel_KELO_Vesk_Version", "3.3.1");

    auto config = state.document ("ConfigState");
    config->setAttribute ("isDark", 1);
    plugin->setAttribute ("ConfigState", config->toString());

    auto activity = state.document ("SpeakerActivity");
    for (auto* layout : activity->getChildIterator())
        layout->getFirstChildElement()->setAttribute ("ACTIVE", 0);
    plugin->setAttribute ("SpeakerActivity", activity->toString());
    return plugin;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** How long the plug-in's own message thread may take to run a deferred restore before the
    test calls it a hang: a busy machine may hold that thread up for a while. */
constexpr int restoreTimeoutMilliseconds = 60000;

/** Saves the instance's state until the instance writes it itself (rather than returning
    the block of a restore that has not finished), or until the restore's time is up. */
HostState ownStateOf (juce::AudioPluginInstance& instance)
{
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + restoreTimeoutMilliseconds;
    for (;;)
    {
        HostState state (HeadlessHost::saveState (instance));
        if (state.plugin->getStringAttribute ("Brisquel_KELO_Vesk_Version") == "3.3.2"
            || juce::Time::getMillisecondCounterHiRes() > giveUpAt)
            return state;
        juce::Thread::sleep (2);
    }
}
} // namespace

TEST (HeadlessHostState, ARestoredStateIsWhatTheInstanceSavesNext)
{
    HeadlessHost host;
    auto original = host.instantiate (bundle, 48000.0, 512);
    HeadlessHost::setParameter (*original, "Master Gain", "-7.5 dB");
    HeadlessHost::setParameter (*original, "KELO On", "Off");
    HeadlessHost::setParameter (*original, "Channel Config", "LFE");
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    original->prepareToPlay (48000.0, 512);
    original->processBlock (block, midi);   // delivers the parameter changes to the plug-in
    const HostState saved (HeadlessHost::saveState (*original));

    // Skin and speaker flags can only be changed in the editor: they come from an edited state.
    const auto restoredPlugin = darkSoloedOlderRelease (saved);
    const auto restored = saved.withPluginState (*restoredPlugin);

    auto copy = host.instantiate (bundle, 48000.0, 512);
    const auto defaults = ownStateOf (*copy);
    for (const auto& name : innerDocuments)
        ASSERT_FALSE (juce::parseXML (restoredPlugin->getStringAttribute (name))->isEquivalentTo (defaults.document (name).get(), false)) << name;

    HeadlessHost::restoreState (*copy, restored, parameterValues (*original), restoreTimeoutMilliseconds);
    EXPECT_EQ (HeadlessHost::findParameter (*copy, "Master Gain")->getCurrentValueAsText(), "-7.5 dB");
    EXPECT_EQ (HeadlessHost::findParameter (*copy, "KELO On")->getCurrentValueAsText(), "Off");
    EXPECT_EQ (HeadlessHost::findParameter (*copy, "Channel Config")->getCurrentValueAsText(), "LFE");

    // Written by the instance itself (this release's version), so it shows what it restored.
    const auto resaved = ownStateOf (*copy);
    EXPECT_EQ (resaved.plugin->getStringAttribute ("Brisquel_KELO_Vesk_Version"), "3.3.2");
    for (const auto& name : innerDocuments)
        EXPECT_TRUE (resaved.document (name)->isEquivalentTo (juce::parseXML (restoredPlugin->getStringAttribute (name)).get(), false))
            << name << ":\n" << resaved.plugin->getStringAttribute (name);
}

TEST (HeadlessHostRender, ImpulseThroughTheWholePlugInIsTheEmbeddedResponse)
{
    HeadlessHost host;
    auto instance = host.instantiate (bundle, 192000.0, 512);
    RenderSettings settings;
    settings.sampleRate = 192000.0;

    juce::AudioBuffer<float> input (2, 4096);
    input.clear();
    input.setSample (0, 0, 1.0f);
    const auto output = HeadlessHost::render (*instance, input, settings);

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto expected = embeddedEar (0, ear);
        double error = 0.0, energy = 0.0;
        for (int i = 0; i < 4096; ++i)
        {
            const auto e = (double) output.getSample (ear, i) - (double) expected[(size_t) i];
            error += e * e;
            energy += (double) expected[(size_t) i] * expected[(size_t) i];
        }
        EXPECT_LT (std::sqrt (error / energy), 1.0e-4) << "ear " << ear;
    }
}

namespace
{
std::vector<float> embeddedEar (int speakerFile, int ear)
{
    // The test program shares the plug-in's code: the same embedded files.
    const auto& file = brisquel::GetIRBinaryListOf ((brisquel::SpeakerLayoutID) 0)[(size_t) speakerFile];
    std::vector<float> samples (32768);
    for (size_t i = 0; i < samples.size(); ++i)
        std::memcpy (&samples[i], file.data + 702 + (2 * i + (size_t) ear) * 4, 4);
    return samples;
}
} // namespace

} // namespace brisquel::host
