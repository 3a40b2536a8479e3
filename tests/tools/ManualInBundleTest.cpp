// The user manual in the built bundle: the help button's URL, computed for the bundle's own
// module file, names a page that is there, and every picture the page shows lies beside it.
#include "plugin/AppDefines.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
const juce::File bundle { juce::File (KELO_TEST_BUNDLE).getLinkedTarget() };

juce::File bundleModule()
{
    const auto modules = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    return modules.size() == 1 ? modules.getFirst() : juce::File();
}

/** The values of every src="…" attribute in the page, in order. */
juce::StringArray pictureSources (const juce::String& page)
{
    juce::StringArray sources;
    for (auto rest = page.fromFirstOccurrenceOf ("src=\"", false, true); rest.isNotEmpty();
         rest = rest.fromFirstOccurrenceOf ("src=\"", false, true))
        sources.add (rest.upToFirstOccurrenceOf ("\"", false, false));
    return sources;
}
} // namespace

TEST (ManualInBundle, HelpUrlNamesThePageInTheBundle)
{
    const auto module = bundleModule();
    ASSERT_TRUE (module.existsAsFile()) << bundle.getFullPathName();

    const auto url = AppDefines::manualURLForModule (module);
    EXPECT_TRUE (url.toString (true).startsWith ("file:///"));
    EXPECT_FALSE (url.toString (true).containsChar (' '));

    const auto page = url.getLocalFile();
    EXPECT_EQ (page, bundle.getChildFile ("Contents/Resources/manual/index.html"));
    EXPECT_TRUE (page.existsAsFile()) << page.getFullPathName();
}

TEST (ManualInBundle, EveryPictureOfThePageLiesBesideItAndDecodes)
{
    const auto page = AppDefines::manualURLForModule (bundleModule()).getLocalFile();
    ASSERT_TRUE (page.existsAsFile()) << page.getFullPathName();

    const auto sources = pictureSources (page.loadFileAsString());
    EXPECT_GE (sources.size(), 3);

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.toStdString());
        EXPECT_FALSE (source.contains ("/") || source.contains (":")) << "pictures are referenced by file name";

        const auto picture = page.getSiblingFile (source);
        ASSERT_TRUE (picture.existsAsFile());
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture).isValid());
    }
}

} // namespace brisquel
