// kelo-snapshot: renders the plug-in's editor in real windows and writes the pictures as PNG.
// Needs an X server; without a desktop run it as `xvfb-run -a kelo-snapshot <dir>`.
#include "EditorSnapshots.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: kelo-snapshot <output-directory>\n";
        return 2;
    }

    brisquel::snapshot::prepareXDisplay();
    juce::ScopedJuceInitialiser_GUI framework;

    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    directory.createDirectory();

    for (const auto& snapshot : brisquel::snapshot::renderSnapshots (brisquel::snapshot::standardRequests()))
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
