#pragma once

#include "views/ParameterChangeRelay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brisquel
{

/** A vertical fader for one parameter of the tree, drawn as the thumb image alone over the
    skin's fader track. It keeps no copy of the value: painting reads the parameter and every
    mouse action writes it back as one complete host gesture.

    The thumb is scaled to the fader's width. Its centre travels from the top (value 1) to the
    bottom (value 0) over the height left below the scaled thumb. Presses and wheel turns count
    only inside a vertical strip of the effective slider width, centred in the fader; the editor
    sets that width on every resize (0 until then: only the centre column).

    Threads: everything runs on the message thread. Parameter changes from any thread (host
    automation arrives on the audio thread) reach the fader through a ParameterChangeRelay,
    which repaints it on the message thread.
*/
class KeloSlider : public juce::Component
{
public:
    /** The tree must outlive the fader. */
    KeloSlider (juce::AudioProcessorValueTreeState& apvts, juce::Identifier parameterID);
    ~KeloSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Width in pixels of the centred strip that accepts presses and wheel turns. */
    void setEffectiveSliderWidth (int width);
    int getEffectiveSliderWidth() const;

    /** Travel of the thumb centre in pixels: the height left below the scaled thumb, never
        negative. */
    float getSliderPosRange() const;

    /** Distance of the thumb centre from the top at value 1: half the scaled thumb height. */
    float getSliderPosOffset() const;

    /** Thumb centre y for a normalised value (limited to the travel). */
    float normalisedToSliderPos (float normalisedValue) const;

    /** Normalised value for a thumb centre y, limited to 0 … 1; 0 when there is no travel. */
    float sliderPosToNormalised (float sliderPos) const;

    /** Writes a normalised value as one host gesture: begin, set and notify, end. */
    void setParameterValueNotifyingHost (float normalisedValue);

    /** Pixel size of the unscaled thumb image. */
    static constexpr float thumbWidth = 124.0f;
    static constexpr float thumbHeight = 148.0f;

private:
    bool isInsideEffectiveStrip (int x) const;

    bool isDragging = false;
    float dragOffset = 0.0f;
    juce::Identifier parameterID;
    juce::RangedAudioParameter* const parameter; // null when the tree has no such ID
    juce::Image thumbImage;
    int effectiveSliderWidth = 0;
    ParameterChangeRelay parameterChangeRelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloSlider)
};

} // namespace brisquel
