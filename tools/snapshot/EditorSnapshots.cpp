#include "EditorSnapshots.h"

#include "plugin/ConfigStateProperties.h"
#include "plugin/PluginProcessor.h"
#include "views/PluginEditor.h"

#include <X11/Xlib.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brisquel::snapshot
{

namespace
{
int forgivingErrorHandler (Display*, XErrorEvent*)
{
    return 0;
}

void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

juce::String nameOf (const SnapshotRequest& request)
{
    juce::String name ("editor-" + juce::String (request.width) + (request.dark ? "-dark" : "-light"));
    if (request.aboutOpen)
        name << "-about";
    if (request.soloFirstSpeaker)
        name << "-solo";
    return name;
}

juce::Button* infoButtonOf (AudioPluginAudioProcessorEditor& editor)
{
    int imageButtons = 0;
    for (auto* child : editor.getControlView().getChildren())
        if (auto* button = dynamic_cast<juce::ImageButton*> (child); button != nullptr && ++imageButtons == 2)
            return button;
    return nullptr;
}

Snapshot render (const SnapshotRequest& request)
{
    AudioPluginAudioProcessor processor;
    processor.configState.setProperty (ConfigStateProperties::isDark, request.dark, nullptr);
    if (request.soloFirstSpeaker)
    {
        auto* speakers = processor.getSpeakerActivityController();
        const auto stereo = (SpeakerLayoutID) 0;
        speakers->setSolo (stereo, speakers->getSpeakerActivities (stereo)[0].speaker.id);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editorOwner (processor.createEditor());
    auto& editor = dynamic_cast<AudioPluginAudioProcessorEditor&> (*editorOwner);

    juce::DocumentWindow window ("KELO Processor Vesk", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&editor, true);
    window.setVisible (true);
    editor.setSize (request.width, juce::roundToInt (request.width * 1078.0 / 1652.0));
    pump (100);

    if (request.aboutOpen)
        if (auto* info = infoButtonOf (editor))
            info->triggerClick();
    pump (150);

    Snapshot result { nameOf (request), editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f) };
    window.clearContentComponent();
    processor.editorBeingDeleted (&editor);
    editorOwner.reset();
    pump (20);
    return result;
}
} // namespace

void prepareXDisplay()
{
    XInitThreads();
    XSetErrorHandler (forgivingErrorHandler);
}

std::vector<Snapshot> renderSnapshots (const std::vector<SnapshotRequest>& requests)
{
    std::vector<Snapshot> snapshots;
    for (const auto& request : requests)
        snapshots.push_back (render (request));
    return snapshots;
}

std::vector<SnapshotRequest> standardRequests()
{
    std::vector<SnapshotRequest> requests;
    for (auto width : { 826, 1239, 1652 })
        for (auto dark : { false, true })
            for (auto about : { false, true })
                requests.push_back ({ width, dark, about, false });
    requests.push_back ({ 826, false, false, true });
    return requests;
}

} // namespace brisquel::snapshot
