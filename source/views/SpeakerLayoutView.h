#pragma once

#include "plugin/IProcessorStateProvider.h"
#include "plugin/ISpeakerActivityController.h"
#include "speakers/SpeakerLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace brisquel
{

/** One speaker icon of the layout view: the speaker's active or muted image, brightened while
    the mouse is over it. Only its opaque pixels count as its area, so clicks on transparent
    parts reach the icon below or the view.

    A click solos through the speaker activity store: Shift adds the speaker to the active
    set; a plain click on an active speaker toggles solo, on a muted one solos it.

    Threads: message thread only.
*/
class SpeakerUI : public juce::Component
{
public:
    SpeakerUI (SpeakerLayoutID layoutId, const Speaker& speaker, ISpeakerActivityController& speakerActivityController);
    ~SpeakerUI() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    const Speaker& getSpeaker() const noexcept { return speaker; }

    /** A copy of the image with every pixel's brightness multiplied by 1.7; the source, which
        may be the image cache's shared image, stays untouched. */
    static juce::Image brighten (const juce::Image& image);

private:
    bool isSpeakerActive() const;

    const SpeakerLayoutID layoutId;
    const Speaker speaker;
    const juce::Image enabledImage;
    const juce::Image enabledHoverImage;
    const juce::Image disabledImage;
    const juce::Image disabledHoverImage;
    ISpeakerActivityController& speakerActivityController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerUI)
};

//==============================================================================
/** The speakers of the layout chosen by "Channel Config", as icons around the listener.
    The view paints nothing itself; the editor's skin shows through around the icons.

    Icons are placed in layout units (the view's height / 480) around a reference point 38
    units above the view's centre, each 71 x 50 units, rounded to the nearest pixel with
    halves to even.

    Threads: constructed, used and destroyed on the message thread. Changes of "Channel Config"
    may be reported on any thread (automation on the audio thread); they only raise a flag,
    and the icons are rebuilt later on the message thread. activityChanged comes from the
    store on the message thread (the icons' clicks).
*/
class SpeakerLayoutView : public juce::Component,
                          public ISpeakerActivityProvider::Listener
{
public:
    /** Both objects must outlive the view. */
    SpeakerLayoutView (IProcessorStateProvider& processorStateProvider, ISpeakerActivityController& speakerActivityController);
    ~SpeakerLayoutView() override;

    /** Rebuilds the icons for the current "Channel Config" layout; a text that names no
        layout leaves the icons as they are. */
    void updateSpeakerList();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void activityChanged (SpeakerLayoutID layoutId) override;

    /** The pixel rectangle of an icon at a speaker's icon position in a view of this size. */
    static juce::Rectangle<int> getIconBounds (juce::Point<float> position, int viewWidth, int viewHeight);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutView)
};

} // namespace brisquel
