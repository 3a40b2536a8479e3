#include "views/KeloLookAndFeel.h"

namespace brisquel
{
namespace
{
const juce::Colour colTextDefault = juce::Colour::fromRGB (114, 106, 114);
const juce::Colour colTextTitle = juce::Colour::fromRGB (34, 34, 34);
const juce::Colour colTextIndicator = juce::Colour::fromRGB (255, 152, 152);
const juce::Colour colTextControlName = juce::Colour::fromRGB (155, 166, 175);

const juce::String tagDefaultDraw { "@default-draw" };
const juce::String tagTitle { "@title" };
const juce::String tagIndicator { "@indicator" };
const juce::String tagControl { "@control" };

/** The text height for a label height: about 0.93 of it, computed in single precision and
    truncated, so that every build draws the same whole-pixel size (19 pixels give 17).
*/
int labelFontHeight (int labelHeight)
{
    const auto height = (float) labelHeight * 0.84210527f * 1.1f;
    return (int) height;
}
} // namespace

KeloLookAndFeel::KeloLookAndFeel()
{
    setColour (juce::Label::textColourId, colTextDefault);
}

KeloLookAndFeel::~KeloLookAndFeel() = default;

void KeloLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The label's own colour, else this look and feel's; never a parent's.
    auto colour = label.findColour (juce::Label::textColourId);
    const auto& name = label.getName();

    if (name.contains (tagDefaultDraw))
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    if (name.contains (tagTitle))
        colour = colTextTitle;
    else if (name.contains (tagIndicator))
        colour = colTextIndicator;
    else if (name.contains (tagControl))
        colour = colTextControlName;

    g.setColour (colour);
    g.setFont (juce::Font ((float) labelFontHeight (label.getHeight()), juce::Font::plain));
    g.drawText (label.getText(), label.getLocalBounds().toFloat(), label.getJustificationType(), true);
}

} // namespace brisquel
