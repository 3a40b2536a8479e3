// Where the help button's manual is looked for: beside the module that holds the code, as a
// file:// URL that survives the framework's browser launch.
#include "plugin/AppDefines.h"

#include <gtest/gtest.h>

namespace brisquel
{

TEST (AppDefines, ManualUrlNamesTheBundlesResourcesAndEscapesTheWholePath)
{
    struct Case { const char* module; const char* url; };
    const Case cases[] = {
        { "/home/u/.vst3/KELO Processor Vesk.vst3/Contents/x86_64-linux/KELO Processor Vesk.so",
          "file:///home/u/.vst3/KELO%20Processor%20Vesk.vst3/Contents/Resources/manual/index.html" },
        // Characters a shell would act on inside double quotes, and non-ASCII names.
        { "/opt/$(touch x)/`id`/\"q\"/K.vst3/Contents/x86_64-linux/K.so",
          "file:///opt/%24%28touch%20x%29/%60id%60/%22q%22/K.vst3/Contents/Resources/manual/index.html" },
        { "/srv/plug-ins/Gr\xc3\xbc\xc3\x9f" "e.vst3/Contents/x86_64-linux/K.so",
          "file:///srv/plug-ins/Gr%C3%BC%C3%9Fe.vst3/Contents/Resources/manual/index.html" },
    };

    for (const auto& c : cases)
    {
        const juce::File module (juce::String::fromUTF8 (c.module));
        const auto url = AppDefines::manualURLForModule (module);

        EXPECT_EQ (url.toString (true), c.url);
        EXPECT_TRUE (url.isLocalFile());
        EXPECT_EQ (url.getLocalFile(),
                   module.getParentDirectory().getParentDirectory().getChildFile ("Resources/manual/index.html"))
            << url.getLocalFile().getFullPathName();
    }
}

TEST (AppDefines, NoModuleGivesNoUrl)
{
    EXPECT_TRUE (AppDefines::manualURLForModule ({}).isEmpty());
}

// Linked into this program, the code's module is the program itself; inside the plug-in it is
// the bundle's shared object, found the same way.
TEST (AppDefines, DocumentUrlIsTheManualBesideTheModuleHoldingTheCode)
{
    const auto module = AppDefines::currentModuleFile();

    EXPECT_EQ (module, juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    EXPECT_EQ (AppDefines::documentURL.toString (true), AppDefines::manualURLForModule (module).toString (true));
}

} // namespace brisquel
