#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brisquel::bench
{

/** The built bundle (KELO_BENCHMARK_BUNDLE, set by the build). */
const juce::File& pluginBundle();

/** Feeds blocks of noise to the left input of a prepared stereo instance until the right
    output carries it, that is until the plug-in has built its layout on its own message
    thread and renders binaurally. Returns the seconds it took, or a negative number after
    `timeoutSeconds`.
*/
double secondsUntilSound (juce::AudioPluginInstance& instance, int blockSize, double timeoutSeconds = 10.0);

} // namespace brisquel::bench
