/*
 * The fader derives all of its geometry from the component's width relative to the 124 × 148 thumb
 * image, and every conversion between value and position goes through that geometry. Mouse
 * handlers turn a pointer y into a normalised value and write it through setWithOneGesture. Paint
 * reads the parameter's value each time it draws, and the relay triggers that repaint when the
 * value changes elsewhere. isDragging and dragOffset carry state from a press to the drags that
 * follow it.
 */
#include "views/KeloSlider.h"

#include "BinaryData.h"
#include "views/ParameterGesture.h"

#include <cstdlib>
#include <utility>

namespace brisquel
{
namespace
{
// One unit of wheel deltaY moves the value by 0.15 of the range.
constexpr double wheelStep = 0.15;
} // namespace

KeloSlider::KeloSlider (juce::AudioProcessorValueTreeState& tree, juce::Identifier id)
    : parameterID (std::move (id)),
      parameter (tree.getParameter (parameterID.toString())),
      thumbImage (juce::ImageCache::getFromMemory (BinaryData::Slider_Thumb_png, BinaryData::Slider_Thumb_pngSize)),
      parameterChangeRelay (tree, parameterID.toString(), [this] { repaint(); })
{
}

KeloSlider::~KeloSlider() = default;

void KeloSlider::setEffectiveSliderWidth (int width)
{
    effectiveSliderWidth = width;
}

int KeloSlider::getEffectiveSliderWidth() const
{
    return effectiveSliderWidth;
}

float KeloSlider::getSliderPosRange() const
{
    // Width 62 gives scale 0.5 and a scaled thumb 74 pixels tall; a height of 300 then leaves a
    // travel of 226.
    const auto scale = (float) getWidth() / thumbWidth;
    return juce::jmax (0.0f, (float) getHeight() - thumbHeight * scale);
}

float KeloSlider::getSliderPosOffset() const
{
    const auto scale = (float) getWidth() / thumbWidth;
    // In the same example the offset is 37.
    return thumbHeight * scale * 0.5f;
}

float KeloSlider::normalisedToSliderPos (float normalisedValue) const
{
    const auto range = getSliderPosRange();
    // Value 1 maps to 0 (top) and value 0 to the full travel; value 0.5 with travel 226 gives 113,
    // plus the offset 37, for a centre at 150.
    const auto pos = (float) ((double) range * (1.0 - (double) normalisedValue));
    return juce::jlimit (0.0f, range, pos) + getSliderPosOffset();
}

float KeloSlider::sliderPosToNormalised (float sliderPos) const
{
    const auto range = getSliderPosRange();
    // With no travel, dividing by the range would fail, so 0 is returned instead.
    if (range <= 0.0f)
        return 0.0f;

    // The inverse of normalisedToSliderPos: y 150 gives (150 − 37) / 226 = 0.5, and 1 − 0.5 = 0.5.
    return 1.0f - juce::jlimit (0.0f, 1.0f, (sliderPos - getSliderPosOffset()) / range);
}

void KeloSlider::setParameterValueNotifyingHost (float normalisedValue)
{
    setWithOneGesture (parameter, normalisedValue);
}

bool KeloSlider::isInsideEffectiveStrip (int x) const
{
    // The centre uses integer division (width 61 gives 30); with a strip width of 0 only x equal
    // to that centre passes.
    return (float) std::abs (x - getWidth() / 2) <= (float) effectiveSliderWidth * 0.5f;
}

void KeloSlider::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr || ! isInsideEffectiveStrip (e.x))
        return;

    float value = 0.0f;
    if (e.mods.isCommandDown())
    {
        // The thumb jumps to the default; remember where the pointer sits on it so that a
        // following drag moves the thumb without a jump.
        value = parameter->getDefaultValue();
        // Default 0.5 sits at 150 in the example; a press at 160 stores offset 10, so a later drag
        // to 170 asks for position 160 and the thumb keeps its grip.
        dragOffset = (float) e.y - normalisedToSliderPos (value);
    }
    else
    {
        // Without Command the thumb centre jumps to the pointer.
        value = sliderPosToNormalised ((float) e.y);
        dragOffset = 0.0f;
    }

    setParameterValueNotifyingHost (value);
    // Set only after an accepted press, so drags that start outside the strip or with no parameter
    // are ignored.
    isDragging = true;
}

void KeloSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events with no vertical movement from the start, such as purely horizontal ones, write
    // nothing.
    if (! isDragging || e.getOffsetFromDragStart().y == 0)
        return;

    setParameterValueNotifyingHost (sliderPosToNormalised ((float) e.y - dragOffset));
}

void KeloSlider::mouseUp (const juce::MouseEvent&)
{
    isDragging = false;
}

void KeloSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr || ! isInsideEffectiveStrip (e.x))
        return;

    auto delta = (double) wheel.deltaY * wheelStep;
    if (wheel.isReversed)
        delta = -delta;

    setParameterValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, (double) parameter->getValue() + delta));
}

void KeloSlider::paint (juce::Graphics& g)
{
    if (parameter == nullptr || ! thumbImage.isValid())
        return;

    const auto scale = (float) getWidth() / thumbWidth;
    // The scaled thumb is centred horizontally and placed vertically by the current value.
    const auto area = juce::Rectangle<float> (thumbWidth * scale, thumbHeight * scale)
                          .withCentre ({ (float) getWidth() * 0.5f, normalisedToSliderPos (parameter->getValue()) });

    // A zero-size target would give the placement a singular transform.
    if (area.isEmpty())
        return;

    // The target area keeps the image's aspect ratio, so stretching does not distort the thumb.
    g.drawImage (thumbImage, area, juce::RectanglePlacement::stretchToFit);
}

void KeloSlider::resized()
{
}

} // namespace brisquel
