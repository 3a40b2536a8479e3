/*
 * Holds both skins and paints the one that the configuration tree's isDark flag selects, stretched
 * to the view's bounds; the tree callbacks only repaint.
 */
#include "views/BackgroundImageView.h"

#include "BinaryData.h"
#include "plugin/ConfigStateProperties.h"

namespace brisquel
{

BackgroundImageView::BackgroundImageView (juce::ValueTree& state)
    : configState (state)
{
    // Slot 0 is light and slot 1 dark; getSkin and paint index by the same rule.
    skinImages[0] = juce::ImageCache::getFromMemory (BinaryData::Light_Mode_Skin_png, BinaryData::Light_Mode_Skin_pngSize);
    skinImages[1] = juce::ImageCache::getFromMemory (BinaryData::Dark_Mode_Skin_png, BinaryData::Dark_Mode_Skin_pngSize);
    setBufferedToImage (true);
    configState.addListener (this);
}

BackgroundImageView::~BackgroundImageView()
{
    configState.removeListener (this);
}

const juce::Image& BackgroundImageView::getSkin (bool dark) const
{
    return skinImages[dark ? 1 : 0];
}

int BackgroundImageView::getSkinWidth() const
{
    // Both size getters read only the light skin.
    return skinImages[0].getWidth();
}

int BackgroundImageView::getSkinHeight() const
{
    return skinImages[0].getHeight();
}

void BackgroundImageView::paint (juce::Graphics& g)
{
    // A missing property converts to false, so the light skin is drawn.
    const bool isDark = configState.getProperty (ConfigStateProperties::isDark);
    g.drawImage (skinImages[isDark ? 1 : 0], getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void BackgroundImageView::resized()
{
}

void BackgroundImageView::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Every property change repaints, isDark or not, which redraws the buffered image.
    repaint();
}

void BackgroundImageView::valueTreeRedirected (juce::ValueTree&)
{
    repaint();
}

} // namespace brisquel
