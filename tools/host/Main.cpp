// kelo-host: a headless VST3 host for the project's tests, main job and benchmarks.
//   kelo-host describe <bundle.vst3>   prints what a host sees of the plug-in
#include "HeadlessHost.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: kelo-host describe <bundle.vst3>\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return usage();

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String command (argv[1]);
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    try
    {
        if (command == "describe")
        {
            brisquel::host::HeadlessHost host;
            std::cout << host.describe (bundle) << std::flush;
            return 0;
        }
        return usage();
    }
    catch (const std::exception& e)
    {
        std::cerr << "kelo-host: " << e.what() << "\n";
        return 1;
    }
}
