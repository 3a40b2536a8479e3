#pragma once

#include "MessageThreadProbe.h"
#include "NoiseRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace brisquel::bench
{

/** The first instance of the plug-in in this process, driven as a DAW drives it with the
    editor open: created from the description of an earlier scan (the module loads here), its
    editor opened in a desktop window (which hands the plug-in this thread's run loop, so its
    timers run here), prepared and played in real time by the host's player, then switched to
    "LFE" and back to "Stereo". Measures the longest message-thread stall per step and how
    long after the first prepareToPlay the output is steady (equal to a settled render of the
    same input from then on).

    Needs an X display (run under xvfb-run) and this thread as the framework's message thread.
*/
class FirstInstanceRun
{
public:
    struct Options
    {
        juce::PluginDescription plugin;    // from a scan made beforehand, as a DAW keeps it
        bool editorBeforePrepare = true;   // otherwise the editor opens once the output is steady
        double sampleRate = 48000.0;
        int blockSize = 512;
        double longestPlaySeconds = 20.0;  // before the output must have become steady
    };

    struct Result
    {
        std::vector<MessageThreadProbe::Phase> phases;
        double steadyAfterPrepareMs = -1.0;    // first block from which the output is settled
    };

    explicit FirstInstanceRun (Options options);

    /** Runs the steps; throws std::runtime_error when the plug-in cannot be driven. */
    Result run();

private:
    void openEditor();
    void prepareAndPlay();
    void changeLayout (const juce::String& layoutName);
    void closeEditorAndStop();
    Result analyse();
    juce::AudioBuffer<float> renderSettled (int numBlocks);

    Options options;
    juce::VST3PluginFormat format;
    juce::AudioBuffer<float> input;
    MessageThreadProbe probe;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<NoiseRecorder> recorder;
    std::unique_ptr<host::RealtimePlayer> player;
    double prepareStartMs = 0.0;
    int playedBeforeLayoutChanges = 0;
};

} // namespace brisquel::bench
