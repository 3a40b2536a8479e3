#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace brisquel::snapshot
{

/** One picture of the editor. */
struct Snapshot
{
    juce::String name;        // e.g. "editor-826-dark-about", "editor-826-light-lfe2ch-playing"
    juce::Image image;
};

/** What a picture shows. */
struct SnapshotRequest
{
    int width = 826;
    bool dark = false;
    bool aboutOpen = false;
    bool soloFirstSpeaker = false;
    /** The "Channel Config" choice shown: "Stereo", "LFE" or "LFE2ch". */
    juce::String layout = "Stereo";
    /** Audio plays through the processor on its own thread while the picture is taken: the
        meters are lit, and a loud start on the first input channel leaves its clip box lit. */
    bool playing = false;
};

/** Where the editor is drawn. */
enum class Surface
{
    desktopWindow, // a real window: needs an X server (Xvfb will do)
    offscreen      // painted into an image without a window: no display needed
};

/** Sets up the framework for a windowed run under an X server without a window manager
    (Xvfb): X threading, and an X error handler that logs instead of aborting. */
void prepareXDisplay();

/** Renders the plug-in's editor, one picture per request. */
std::vector<Snapshot> renderSnapshots (const std::vector<SnapshotRequest>& requests, Surface surface = Surface::desktopWindow);

/** The pictures the project keeps: 826, 1239 and 1652 wide, light and dark, with and
    without the About panel, one after a solo, and at 826 wide each layout while audio plays. */
std::vector<SnapshotRequest> standardRequests();

/** The pictures the user manual shows (resources/manual/index.html names them). */
std::vector<SnapshotRequest> manualRequests();

} // namespace brisquel::snapshot
