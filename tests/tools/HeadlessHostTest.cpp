// Loads the built bundle as a host does and checks what the host sees.
#include "HeadlessHost.h"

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

    const std::vector<std::pair<int, int>> offers { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 2, 1 }, { 6, 2 }, { 2, 6 } };
    const std::vector<bool> expected { true, true, false, false, false, false };

    const auto reports = HeadlessHost::probeBusLayouts (*instance, offers);
    ASSERT_EQ (reports.size(), offers.size());
    for (size_t i = 0; i < offers.size(); ++i)
        EXPECT_EQ (reports[i].accepted, expected[i]) << offers[i].first << " -> " << offers[i].second;
}

} // namespace brisquel::host
