#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace brisquel::snapshot
{

/** One picture of the editor. */
struct Snapshot
{
    juce::String name;        // e.g. "editor-826-dark-about"
    juce::Image image;
};

/** What a picture shows. */
struct SnapshotRequest
{
    int width = 826;
    bool dark = false;
    bool aboutOpen = false;
    bool soloFirstSpeaker = false;
};

/** Sets up the framework for a windowed run under an X server without a window manager
    (Xvfb): X threading, and an X error handler that logs instead of aborting. */
void prepareXDisplay();

/** Renders the plug-in's editor in a real desktop window, one picture per request. */
std::vector<Snapshot> renderSnapshots (const std::vector<SnapshotRequest>& requests);

/** The pictures the project keeps: 826, 1239 and 1652 wide, light and dark, with and
    without the About panel, and one after a solo. */
std::vector<SnapshotRequest> standardRequests();

} // namespace brisquel::snapshot
