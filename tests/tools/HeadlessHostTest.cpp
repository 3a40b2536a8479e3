// Loads the built bundle as a host does and checks what the host sees.
#include "HeadlessHost.h"
#include "engine/BinauralProcessor.h"

#include <gtest/gtest.h>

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

TEST (HeadlessHostState, SavedStateRestoresIntoAFreshInstanceWithIdenticalBytes)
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
    const auto saved = HeadlessHost::saveState (*original);

    auto copy = host.instantiate (bundle, 48000.0, 512);
    HeadlessHost::restoreState (*copy, saved);
    EXPECT_EQ (HeadlessHost::saveState (*copy), saved);
    EXPECT_EQ (HeadlessHost::findParameter (*copy, "Master Gain")->getCurrentValueAsText(), "-7.5 dB");
    EXPECT_EQ (HeadlessHost::findParameter (*copy, "KELO On")->getCurrentValueAsText(), "Off");
    EXPECT_EQ (HeadlessHost::findParameter (*copy, "Channel Config")->getCurrentValueAsText(), "LFE");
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
