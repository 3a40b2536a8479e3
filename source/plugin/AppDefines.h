#pragma once

#include <juce_core/juce_core.h>

/** Application constants read by several parts of the plug-in. */
namespace AppDefines
{

/** "Master Gain" values at or below this many decibels are played as silence.
    Slightly above the parameter's -48 dB minimum, so that a fader parked at the bottom is silent
    even after a round trip through the host's normalised value.
*/
inline constexpr float masterGainDecibelMin = -47.99f;

/** Where the user manual lies relative to the bundle's Contents folder. */
inline constexpr const char* manualPathInContents = "Resources/manual/index.html";

/** The file of the loaded module that holds this code: the plug-in's shared object inside
    its bundle ("<bundle>/Contents/x86_64-linux/<name>.so"), or the program when the code is
    linked into one (tests, tools). Empty when the loader cannot tell.
*/
juce::File currentModuleFile();

/** The manual of the bundle that holds this module file, as a file:// URL; every character
    but letters, digits, "-._~" and the path's slashes is percent-encoded (spaces as %20), so
    the URL passes through a shell command line unchanged. An empty module file gives an
    empty URL.
*/
juce::URL manualURLForModule (const juce::File& moduleFile);

/** The manual that the editor's help button opens: the page shipped inside the bundle this
    module was loaded from, found once when the module is loaded.
*/
inline const juce::URL documentURL = manualURLForModule (currentModuleFile());

} // namespace AppDefines
