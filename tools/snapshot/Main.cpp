// kelo-snapshot: renders the plug-in's editor and writes the pictures as PNG.
//   kelo-snapshot [--manual] [--offscreen] <output-directory>
// --manual draws only the pictures of the user manual; --offscreen paints the editor without a
// window, so no display is needed (the build makes the manual's pictures that way). Otherwise
// the editor is shown in a window on the X server of DISPLAY (on a machine without one:
// `xvfb-run -a kelo-snapshot <dir>`); when no X server answers, the framework opens no window
// and the editor is painted without one, as with --offscreen.
#include "EditorSnapshots.h"

#include <iostream>

namespace
{
int usageError (const juce::String& problem)
{
    std::cerr << "kelo-snapshot: " << problem << "\n"
              << "usage: kelo-snapshot [--manual] [--offscreen] <output-directory>\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    using namespace brisquel::snapshot;

    bool manual = false;
    auto surface = Surface::desktopWindow;
    juce::String directoryName;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--manual")
            manual = true;
        else if (argument == "--offscreen")
            surface = Surface::offscreen;
        else if (argument.startsWith ("-"))
            return usageError ("unknown option " + argument);
        else if (directoryName.isNotEmpty())
            return usageError ("one output directory only, not both " + directoryName + " and " + argument);
        else
            directoryName = argument;
    }
    if (directoryName.isEmpty())
        return usageError ("missing output directory");

    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (directoryName);
    if (const auto created = directory.createDirectory(); created.failed())
    {
        std::cerr << "kelo-snapshot: cannot create " << directory.getFullPathName() << ": " << created.getErrorMessage() << "\n";
        return 1;
    }

    if (surface == Surface::desktopWindow)
        prepareXDisplay();
    juce::ScopedJuceInitialiser_GUI framework;

    for (const auto& snapshot : renderSnapshots (manual ? manualRequests() : standardRequests(), surface))
    {
        const auto file = directory.getChildFile (snapshot.name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (snapshot.image, stream))
        {
            std::cerr << "kelo-snapshot: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
