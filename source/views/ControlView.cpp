/*
 * Lays out and wires the control strip: a label and three image buttons, scaled from a
 * 377-pixel-wide design; a skin-mode button that flips isDark in the shared configuration tree;
 * and info and help buttons relayed to listeners. The strip also listens to that tree, so each
 * write of isDark, its own or a restored state's, comes back through valueTreePropertyChanged and
 * swaps the button image.
 */
#include "views/ControlView.h"

#include "BinaryData.h"
#include "views/DesignRectangles.h"
#include "plugin/ConfigStateProperties.h"

#include <cmath>
#include <limits>

namespace brisquel
{
namespace
{
/** Design rectangles in pixels of a strip 377 pixels wide. */
namespace DefaultPositions
{
// Every rectangle below scales by the strip's width divided by this value.
constexpr double designWidth = 377.0;
const juce::Rectangle<int> lblSkinMode { 161, 25, 45, 16 };
// Fractional and starting above the strip's top edge; it is scaled with scaledNearest, not
// enclosed.
const juce::Rectangle<float> btnSkinMode { 180.28f, -1.72f, 121.44f, 75.44f };
const juce::Rectangle<int> btnInfo { 309, 25, 20, 20 };
const juce::Rectangle<int> btnHelp { 339, 25, 20, 20 };
} // namespace DefaultPositions

constexpr double labelFontHeight = 15.0;
// Press and hover tints: faint on the skin-mode button, stronger on the info and help icons.
constexpr float skinModeOverlayAlpha = 0.05f;
constexpr float iconOverlayAlpha = 0.2f;

int roundHalfToEven (float value)
{
    return nearestHalvesToEven ((double) value);
}

/** The skin-mode button is placed to the nearest pixel, not enclosed, so that it keeps the
    artwork's size as the strip grows.
*/
juce::Rectangle<int> scaledNearest (juce::Rectangle<float> r, double s)
{
    // Example at s = 2: 180.28, -1.72, 121.44, 75.44 become 360.56, -3.44, 242.88, 150.88 and
    // round to 361, -3, 243, 151.
    return { roundHalfToEven ((float) (r.getX() * s)), roundHalfToEven ((float) (r.getY() * s)),
             roundHalfToEven ((float) (r.getWidth() * s)), roundHalfToEven ((float) (r.getHeight() * s)) };
}

/** The whole button rectangle is clickable; the image fits the button, proportions kept. */
void setButtonImage (juce::ImageButton& button, const juce::Image& image, float overlayAlpha)
{
    button.setImages (false, true, true,
                      image, 1.0f, juce::Colours::transparentWhite,
                      image, 1.0f, juce::Colours::transparentWhite.withAlpha (overlayAlpha),
                      image, 1.0f, juce::Colours::transparentBlack.withAlpha (overlayAlpha),
                      0.0f);
}
} // namespace

// The parameter tree is unused; the moved-in tree handle shares its data with the caller's.
ControlView::ControlView (juce::AudioProcessorValueTreeState&, juce::ValueTree state)
    : configState (std::move (state))
{
    skinModeButtonImages[0] = juce::ImageCache::getFromMemory (BinaryData::Light_Mode_Active_png, BinaryData::Light_Mode_Active_pngSize);
    skinModeButtonImages[1] = juce::ImageCache::getFromMemory (BinaryData::Dark_Mode_Active_png, BinaryData::Dark_Mode_Active_pngSize);
    const auto infoIcon = juce::ImageCache::getFromMemory (BinaryData::Info_Icon_png, BinaryData::Info_Icon_pngSize);
    const auto helpIcon = juce::ImageCache::getFromMemory (BinaryData::Help_Icon_png, BinaryData::Help_Icon_pngSize);

    addAndMakeVisible (lblSkinMode);
    addAndMakeVisible (btnSkinMode);
    addAndMakeVisible (btnInfo);
    addAndMakeVisible (btnHelp);

    // The strip overlaps the speaker layout view: only its controls take clicks.
    setInterceptsMouseClicks (false, true);

    lblSkinMode.setText ("Mode", juce::dontSendNotification);
    lblSkinMode.setJustificationType (juce::Justification::centredLeft);
    lblSkinMode.setName ("SkinMode@control");

    // The mode flips as the button is pressed, not on release.
    btnSkinMode.setTriggeredOnMouseDown (true);

    // Must follow the loading of both skin-mode images above, since it picks one of them.
    updateSkinModeButtonAppearance();
    setButtonImage (btnInfo, infoIcon, iconOverlayAlpha);
    setButtonImage (btnHelp, helpIcon, iconOverlayAlpha);

    btnSkinMode.onClick = [this] { toggleSkinMode(); };
    // Each listener gets this strip as the sender.
    btnInfo.onClick = [this] { listeners.call ([this] (ControlViewListener& l) { l.onInfoButtonPressed (this); }); };
    btnHelp.onClick = [this] { listeners.call ([this] (ControlViewListener& l) { l.onHelpButtonPressed (this); }); };

    // Registered last, so no tree callback reaches a half-built strip; the destructor removes it.
    configState.addListener (this);
}

ControlView::~ControlView()
{
    configState.removeListener (this);
}

void ControlView::addListener (ControlViewListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void ControlView::removeListener (ControlViewListener* listener)
{
    listeners.remove (listener);
}

void ControlView::resized()
{
    // For a width of 754, s is 2 and the label font becomes 30 pixels high.
    const auto s = getWidth() / DefaultPositions::designWidth;

    lblSkinMode.setFont (juce::Font ((float) (labelFontHeight * s), juce::Font::plain));
    lblSkinMode.setBounds (enclosingScaledRectangle (DefaultPositions::lblSkinMode, s));
    btnSkinMode.setBounds (scaledNearest (DefaultPositions::btnSkinMode, s));
    btnInfo.setBounds (enclosingScaledRectangle (DefaultPositions::btnInfo, s));
    btnHelp.setBounds (enclosingScaledRectangle (DefaultPositions::btnHelp, s));
}

void ControlView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The listener also hears changes in child trees, so only isDark on the tree itself counts.
    if (tree == configState && property == ConfigStateProperties::isDark)
        updateSkinModeButtonAppearance();
}

void ControlView::updateSkinModeButtonAppearance()
{
    const bool isDark = configState.getProperty (ConfigStateProperties::isDark);
    setButtonImage (btnSkinMode, skinModeButtonImages[isDark ? 1 : 0], skinModeOverlayAlpha);
}

void ControlView::toggleSkinMode()
{
    const bool isDark = configState.getProperty (ConfigStateProperties::isDark);
    // No undo manager is used; the write notifies listeners at once, including this strip, which
    // swaps the button image, and the background view, which repaints.
    configState.setProperty (ConfigStateProperties::isDark, ! isDark, nullptr);
}

} // namespace brisquel
