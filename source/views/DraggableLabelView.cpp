/*
 * Mouse events on the label reach startDrag, dragTo and turnWheel through the callables set on a
 * CustomizableMouseListener, and each of those writes the parameter through setWithOneGesture. The
 * text shown is refreshed by updateLabelStatus, both at construction and whenever the relay
 * reports a change. dragStartValue is captured on the press and read again on every drag event, so
 * each drag value is computed afresh from the press point rather than accumulated step by step.
 */
#include "views/DraggableLabelView.h"
#include "views/ParameterGesture.h"

#include <utility>

namespace brisquel
{
namespace
{
const juce::Colour colDefault { 0xFFFF9898 };

// 200 pixels of vertical travel cover the whole normalised range 0 … 1; a drag 50 pixels up adds
// 0.25.
constexpr double pixelsForFullRange = 200.0;
// One unit of wheel deltaY moves the value by 0.15 of the range.
constexpr double wheelStep = 0.15;
} // namespace

//==============================================================================
CustomizableMouseListener::~CustomizableMouseListener() = default;

void CustomizableMouseListener::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown != nullptr)
        onMouseDown (e);
}

void CustomizableMouseListener::mouseDrag (const juce::MouseEvent& e)
{
    if (onMouseDrag != nullptr)
        onMouseDrag (e);
}

void CustomizableMouseListener::mouseUp (const juce::MouseEvent& e)
{
    if (onMouseUp != nullptr)
        onMouseUp (e);
}

void CustomizableMouseListener::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onMouseDoubleClick != nullptr)
        onMouseDoubleClick (e);
}

void CustomizableMouseListener::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (onMouseWheelMove != nullptr)
        onMouseWheelMove (e, wheel);
}

//==============================================================================
DraggableLabelView::DraggableLabelView (juce::AudioProcessorValueTreeState& tree, juce::Identifier id)
    : parameterID (std::move (id)),
      parameter (tree.getParameter (parameterID.toString())),
      parameterChangeRelay (tree, parameterID.toString(), [this] { updateLabelStatus(); })
{
    addAndMakeVisible (label);
    // false: the listener hears only the label's own events, not those of any child of the label.
    label.addMouseListener (&mouseListener, false);
    label.setColour (juce::Label::textColourId, colDefault);
    label.setJustificationType (juce::Justification::centred);

    // A press only marks where the drag counts from; releases and double-clicks do nothing.
    mouseListener.onMouseDown = [this] (const juce::MouseEvent& e) { startDrag (e); };
    mouseListener.onMouseDrag = [this] (const juce::MouseEvent& e) { dragTo (e); };
    mouseListener.onMouseWheelMove = [this] (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) { turnWheel (wheel); };

    updateLabelStatus();
}

DraggableLabelView::~DraggableLabelView()
{
    // mouseListener is declared after label, so it is destroyed first; unregistering here keeps
    // the label from holding a pointer to a destroyed listener.
    label.removeMouseListener (&mouseListener);
}

void DraggableLabelView::resized()
{
    label.setBounds (getLocalBounds());
}

void DraggableLabelView::updateLabelStatus()
{
    if (parameter != nullptr)
        label.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
}

void DraggableLabelView::setParameterValueNotifyingHost (float normalisedValue)
{
    setWithOneGesture (parameter, normalisedValue);
}

void DraggableLabelView::startDrag (const juce::MouseEvent& e)
{
    // The press itself writes nothing; with Command held the later drag counts from the default
    // value, otherwise from the current value.
    if (parameter != nullptr)
        dragStartValue.store (e.mods.isCommandDown() ? parameter->getDefaultValue() : parameter->getValue());
}

void DraggableLabelView::dragTo (const juce::MouseEvent& e)
{
    // The Y distance grows downwards, so dividing by −200 makes an upward drag raise the value:
    // start 0.4 and drag 30 pixels up gives 0.4 + 30/200 = 0.55, which is then limited to 0 … 1.
    const auto value = (double) dragStartValue.load() + (double) e.getDistanceFromDragStartY() / -pixelsForFullRange;
    setParameterValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (float) value));
}

void DraggableLabelView::turnWheel (const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr)
        return;

    // The value is read fresh from the parameter on each turn; deltaY 0.5 changes it by 0.075, and
    // the sign flips when the wheel reports reversed scrolling.
    auto delta = (double) wheel.deltaY * wheelStep;
    if (wheel.isReversed)
        delta = -delta;

    setParameterValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, (double) parameter->getValue() + delta));
}

} // namespace brisquel
