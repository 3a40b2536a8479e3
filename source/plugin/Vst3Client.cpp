// The bundle's VST3 client unit: the framework's own, with the sub-category string exactly
// as the plug-in declares it (the framework's build scripts would move "Fx" to the front).
#undef JucePlugin_Vst3Category
#define JucePlugin_Vst3Category "Spatial|Fx|Up-Downmix"

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
