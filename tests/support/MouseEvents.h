#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brisquel::test
{

/** A mouse event on a component, as a window would deliver it (headless tests call the
    component's mouse functions with it directly). */
inline juce::MouseEvent mouseEvent (juce::Component& component,
                                    juce::Point<float> position,
                                    juce::Point<float> pressPosition,
                                    juce::ModifierKeys mods = {},
                                    int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component, &component, now, pressPosition, now, clicks, position != pressPosition };
}

/** The same at whole-pixel positions. */
inline juce::MouseEvent mouseEventInPixels (juce::Component& component,
                                            juce::Point<int> position,
                                            juce::Point<int> pressPosition,
                                            juce::ModifierKeys mods = {},
                                            int clicks = 1)
{
    return mouseEvent (component, position.toFloat(), pressPosition.toFloat(), mods, clicks);
}

/** A left-button event at one point (press position and position alike). */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    return mouseEvent (component, position, position, juce::ModifierKeys::leftButtonModifier);
}

} // namespace brisquel::test
