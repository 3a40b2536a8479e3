#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisquel::test
{

/** A new, empty folder that belongs to this object alone, deleted with everything in it when
    the object goes. mkdtemp creates it under a name nobody else can have chosen, so test
    processes started at the same moment never share one (a name picked first and created
    afterwards can be picked twice). The folder lies in TMPDIR, or /tmp.
*/
class ScratchFolder
{
public:
    explicit ScratchFolder (const std::string& prefix)
    {
        const auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back ('\0');
        if (mkdtemp (name.data()) == nullptr)
            throw std::runtime_error ("cannot create a folder like " + pattern);
        folder = juce::File (juce::String (name.data()));
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& getFolder() const { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

} // namespace brisquel::test
