#pragma once

#include "views/ParameterChangeRelay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace brisquel
{

/** A mouse listener that hands each event to an assignable callable; an empty callable
    ignores the event. Message thread.
*/
class CustomizableMouseListener : public juce::MouseListener
{
public:
    ~CustomizableMouseListener() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void (const juce::MouseEvent&)> onMouseDrag;
    std::function<void (const juce::MouseEvent&)> onMouseUp;
    std::function<void (const juce::MouseEvent&)> onMouseDoubleClick;
    std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onMouseWheelMove;
};

/** A label that shows one parameter's value text and changes the value by vertical dragging
    (200 pixels up sweep the whole range; with Command held the drag counts from the default)
    and by the mouse wheel. Each drag event and each wheel turn is one complete host gesture;
    a press alone writes nothing.

    Threads: everything runs on the message thread. Parameter changes from any thread (host
    automation arrives on the audio thread) reach the view through a ParameterChangeRelay,
    which re-reads the text on the message thread.
*/
class DraggableLabelView : public juce::Component
{
public:
    /** The tree must outlive the view. */
    DraggableLabelView (juce::AudioProcessorValueTreeState& apvts, juce::Identifier parameterID);
    ~DraggableLabelView() override;

    void resized() override;

    /** Shows the parameter's current value text. */
    void updateLabelStatus();

    /** Writes a normalised value as one host gesture: begin, set and notify, end. */
    void setParameterValueNotifyingHost (float normalisedValue);

    /** The listener registered on the label; the label forwards its mouse events to it. */
    CustomizableMouseListener& getLabelMouseListener() { return mouseListener; }

    /** Public so that the editor can name it (for its label style) and set its justification. */
    juce::Label label;

private:
    void startDrag (const juce::MouseEvent& e);
    void dragTo (const juce::MouseEvent& e);
    void turnWheel (const juce::MouseWheelDetails& wheel);

    std::atomic<float> dragStartValue { 0.0f };
    CustomizableMouseListener mouseListener;
    juce::Identifier parameterID;
    juce::RangedAudioParameter* const parameter; // null when the tree has no such ID
    ParameterChangeRelay parameterChangeRelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableLabelView)
};

} // namespace brisquel
