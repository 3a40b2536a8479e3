/*
 * Renders screenshots of the plug-in editor for a list of requests, one after another. For each
 * request, a fresh processor gets its theme, channel layout and optional solo, and then the editor
 * is created. The editor may be shown in a desktop window, and a thread may feed the processor
 * test audio. The message loop then runs for set times before the capture. Teardown follows a
 * fixed order: the audio stops, then the editor is detached and deleted, then the window.
 * prepareXDisplay enables Xlib threading and should run before any other X call.
 */
#include "EditorSnapshots.h"

#include "plugin/ConfigStateProperties.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "views/PluginEditor.h"

#include <X11/Xlib.h>

#include <cmath>
#include <stdexcept>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brisquel::snapshot
{

namespace
{
// Returning 0 ignores X protocol errors; the default Xlib handler would end the process instead.
int forgivingErrorHandler (Display*, XErrorEvent*)
{
    return 0;
}

// Runs the message loop for a fixed wall-clock time, sleeping 2 ms whenever no message was
// dispatched so the loop does not spin.
void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

// For example, width 826, dark, layout LFE2ch and playing give editor-826-dark-lfe2ch-playing; the
// Stereo layout adds nothing to the name.
juce::String nameOf (const SnapshotRequest& request)
{
    juce::String name ("editor-" + juce::String (request.width) + (request.dark ? "-dark" : "-light"));
    if (request.layout != "Stereo")
        name << "-" << request.layout.toLowerCase();
    if (request.aboutOpen)
        name << "-about";
    if (request.soloFirstSpeaker)
        name << "-solo";
    if (request.playing)
        name << "-playing";
    return name;
}

/** Plays a test signal through the processor in real time on its own thread, as a host's
    audio thread does, until destroyed: a low and a mid tone on each input channel, the first
    channel starting with a short square burst above full scale, which lights its clip box. */
class TestSignalPlayer : private juce::Thread
{
public:
    explicit TestSignalPlayer (juce::AudioProcessor& processorToPlay)
        : juce::Thread ("snapshot audio"), processor (processorToPlay)
    {
        // Rate and block size are set before prepareToPlay, and the thread starts last, so
        // processBlock never runs on an unprepared processor.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        startThread();
    }

    ~TestSignalPlayer() override
    {
        // The thread is stopped, waiting up to two seconds, before releaseResources, so no block
        // is still being processed when the resources are released.
        stopThread (2000);
        processor.releaseResources();
    }

private:
    void run() override
    {
        const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        const auto blockMilliseconds = 1000.0 * blockSize / sampleRate;
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            fill (buffer);
            processor.processBlock (buffer, midi);
            // Each block is due 10 ms after the previous one (480 samples at 48 kHz). The thread
            // waits only when it is more than 1 ms early, and after falling behind it runs blocks
            // back to back until it catches up.
            due += blockMilliseconds;
            const auto early = due - juce::Time::getMillisecondCounterHiRes();
            if (early > 1.0)
                wait ((int) early);
        }
    }

    // position keeps counting across blocks, so the tones stay continuous. Channel 0 has 70 Hz and
    // 440 Hz at 0.3 each; channel 1 has 90 Hz and 550 Hz at 0.2.
    void fill (juce::AudioBuffer<float>& buffer)
    {
        const auto burstEnd = (juce::int64) (burstSeconds * sampleRate);
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const auto t = (double) position / sampleRate;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const auto low = std::sin (juce::MathConstants<double>::twoPi * (70.0 + 20.0 * channel) * t);
                const auto mid = std::sin (juce::MathConstants<double>::twoPi * (440.0 + 110.0 * channel) * t);
                auto sample = (0.3 - 0.1 * channel) * (low + mid);
                // burstEnd is 24000 samples, so the burst on channel 0 runs from sample 12000 to
                // 36000 (0.25 s to 0.75 s) and switches sign with the 70 Hz tone.
                if (channel == 0 && position >= burstEnd / 2 && position < burstEnd * 3 / 2)
                    sample = low >= 0.0 ? burstLevel : -burstLevel;
                buffer.setSample (channel, i, (float) sample);
            }
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;
    static constexpr double burstSeconds = 0.5;
    static constexpr double burstLevel = 1.2; // a square wave: its RMS is +1.6 dB

    juce::AudioProcessor& processor;
    juce::int64 position = 0;
};

void chooseLayout (AudioPluginAudioProcessor& processor, const juce::String& layoutName)
{
    // Throws invalid_argument when the parameter is not a choice parameter or has no choice with
    // that name. Otherwise it sets the normalized value and notifies the host.
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.getApvtsManager().getApvts().getParameter (ParameterIds::channelConfig));
    const auto index = parameter != nullptr ? parameter->choices.indexOf (layoutName) : -1;
    if (index < 0)
        throw std::invalid_argument ("no layout " + layoutName.toStdString());

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

// Returns the second ImageButton among the control view's direct children, in child order, or
// nullptr if there are fewer than two.
juce::Button* infoButtonOf (AudioPluginAudioProcessorEditor& editor)
{
    int imageButtons = 0;
    for (auto* child : editor.getControlView().getChildren())
        if (auto* button = dynamic_cast<juce::ImageButton*> (child); button != nullptr && ++imageButtons == 2)
            return button;
    return nullptr;
}

Snapshot render (const SnapshotRequest& request, Surface surface)
{
    AudioPluginAudioProcessor processor;
    processor.configState.setProperty (ConfigStateProperties::isDark, request.dark, nullptr);
    chooseLayout (processor, request.layout);
    if (request.soloFirstSpeaker)
    {
        auto* speakers = processor.getSpeakerActivityController();
        // Layout id 0 is the one this code calls stereo; the first speaker of that layout is
        // soloed.
        const auto stereo = (SpeakerLayoutID) 0;
        speakers->setSolo (stereo, speakers->getSpeakerActivities (stereo)[0].speaker.id);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editorOwner (processor.createEditor());
    auto& editor = dynamic_cast<AudioPluginAudioProcessorEditor&> (*editorOwner);

    std::unique_ptr<juce::DocumentWindow> window;
    if (surface == Surface::desktopWindow)
    {
        window = std::make_unique<juce::DocumentWindow> ("KELO Processor Vesk", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (&editor, true);
        window->setVisible (true);
    }
    // The height keeps a 1652:1078 ratio: 826 wide gives 539 high, and 1652 wide gives 1078.
    editor.setSize (request.width, juce::roundToInt (request.width * 1078.0 / 1652.0));

    std::unique_ptr<TestSignalPlayer> player;
    if (request.playing)
        player = std::make_unique<TestSignalPlayer> (processor);
    // While audio plays, long enough for a layout change to fade in and for the meters to
    // settle after the burst.
    pump (request.playing ? 900 : 100);

    // If no second image button exists, the request is rendered without the about view and no
    // error is raised.
    if (request.aboutOpen)
        if (auto* info = infoButtonOf (editor))
            info->triggerClick();
    pump (150);

    Snapshot result { nameOf (request), editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f) };
    player.reset();
    if (window != nullptr)
        window->clearContentComponent();
    // The window's content is cleared first because the window does not own the editor, and the
    // processor is told before the editor is deleted.
    processor.editorBeingDeleted (&editor);
    editorOwner.reset();
    window.reset();
    // A short pump lets messages posted during teardown run before the next request builds a new
    // processor.
    pump (20);
    return result;
}
} // namespace

void prepareXDisplay()
{
    XInitThreads();
    XSetErrorHandler (forgivingErrorHandler);
}

std::vector<Snapshot> renderSnapshots (const std::vector<SnapshotRequest>& requests, Surface surface)
{
    std::vector<Snapshot> snapshots;
    // Requests run in order; an exception, such as one for an unknown layout name, stops the whole
    // list.
    for (const auto& request : requests)
        snapshots.push_back (render (request, surface));
    return snapshots;
}

// Twelve requests cover the three widths, both themes, and the about view closed or open. Then
// come one 826-wide request with its fourth flag set and three with the last flag set, one per
// layout name: sixteen in all.
std::vector<SnapshotRequest> standardRequests()
{
    std::vector<SnapshotRequest> requests;
    for (auto width : { 826, 1239, 1652 })
        for (auto dark : { false, true })
            for (auto about : { false, true })
                requests.push_back ({ width, dark, about, false });
    requests.push_back ({ 826, false, false, true });
    for (const juce::String layout : { "Stereo", "LFE", "LFE2ch" })
        requests.push_back ({ 826, false, false, false, layout, true });
    return requests;
}

std::vector<SnapshotRequest> manualRequests()
{
    return {
        { 826, false, false, false, "Stereo", true },
        { 826, false, false, false, "LFE", true },
        { 826, false, false, false, "LFE2ch", true },
        { 826, false, false, true, "Stereo", false },
        { 826, true, false, false, "Stereo", false },
        { 826, true, true, false, "Stereo", false },
    };
}

} // namespace brisquel::snapshot
