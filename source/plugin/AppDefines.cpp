#include "plugin/AppDefines.h"

#include <dlfcn.h>

namespace AppDefines
{
namespace
{
/** Percent-encodes a local path for a file:// URL. The framework's own escaping leaves "$",
    "(" and ")" alone, and its browser launch hands the URL to a shell in double quotes, where
    "$(…)" would run: a bundle installed under such a folder name must not run anything.
*/
juce::String encodePath (const juce::String& path)
{
    juce::String encoded;
    for (const auto* byte = path.toRawUTF8(); *byte != 0; ++byte)
    {
        const auto c = (unsigned char) *byte;
        const auto keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep)
            encoded << (char) c;
        else
            encoded << '%' << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
    }
    return encoded;
}
} // namespace

juce::File currentModuleFile()
{
    // The address of a function in this module names the module that holds it, whether the
    // module is the plug-in's shared object or a program.
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&currentModuleFile), &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == 0)
        return {};

    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (info.dli_fname)));
}

juce::URL manualURLForModule (const juce::File& moduleFile)
{
    if (moduleFile == juce::File())
        return {};

    // <bundle>/Contents/<architecture>-linux/<module>.so
    const auto contents = moduleFile.getParentDirectory().getParentDirectory();
    const auto manual = contents.getChildFile (manualPathInContents);
    return juce::URL::createWithoutParsing ("file://" + encodePath (manual.getFullPathName()));
}

} // namespace AppDefines
