#include "views/AboutView.h"

#include "BinaryData.h"
#include "views/DesignRectangles.h"

#include <cmath>
#include <limits>

namespace brisquel
{
namespace
{
const juce::Rectangle<int> originalSize { 0, 0, 585, 427 };
const juce::Colour colText = juce::Colour::fromRGB (114, 106, 114);

/** Design rectangles in pixels of the 585 × 427 view. The credits' height is only a guide:
    the text starts at its top left and wraps at its width.
*/
namespace DefaultPositions
{
const juce::Rectangle<int> pluginLogo { 40, 33, 309, 35 };
const juce::Rectangle<int> version { 393, 48, 120, 19 };
const juce::Rectangle<int> navigationClose { 516, 27, 32, 32 };
const juce::Rectangle<int> credits { 39, 112, 485, 266 };
const juce::Rectangle<int> keloLogo { 447, 323, 95, 76 };
} // namespace DefaultPositions

constexpr float textHeight = 15.0f;
constexpr float creditsLeading = 3.0f;
constexpr float closeOverlayAlpha = 0.2f;

// Product, vendor and version come from the build, so the panel always names what was built.
const juce::String textCredits = juce::String::fromUTF8 (
    JucePlugin_Name "\n"
    "\xc2\xa9 " JucePlugin_Manufacturer ". Free software under the GNU GPL v3.\n"
    "\n"
    "Head-related impulse responses: the MIT KEMAR measurements by Bill Gardner\n"
    "and Keith Martin, MIT Media Lab, 1994, as shipped in Debian's libmysofa.\n"
    "\n"
    "Typeface Roboto Medium, licensed under the Apache License 2.0.\n"
    "\n"
    "Built with the JUCE framework, licensed under the GPL-3.0.\n"
    "VST is a trademark of Steinberg Media Technologies GmbH.");

const juce::String textVersion = juce::String ("Version ") + JucePlugin_VersionString;

} // namespace

AboutView::AboutView()
{
    setBounds (originalSize);

    imagePluginLogo = juce::ImageCache::getFromMemory (BinaryData::Plugin_Logo_png, BinaryData::Plugin_Logo_pngSize);
    imageKeloLogo = juce::ImageCache::getFromMemory (BinaryData::KELO_Logo_png, BinaryData::KELO_Logo_pngSize);
    const auto closeIcon = juce::ImageCache::getFromMemory (BinaryData::Navigation_Close_png, BinaryData::Navigation_Close_pngSize);

    addAndMakeVisible (btnClose);
    btnClose.setImages (false, true, true,
                        closeIcon, 1.0f, juce::Colours::transparentWhite,
                        closeIcon, 1.0f, juce::Colours::transparentWhite.withAlpha (closeOverlayAlpha),
                        closeIcon, 1.0f, juce::Colours::transparentBlack.withAlpha (closeOverlayAlpha),
                        0.0f);
    btnClose.onClick = [this] { setVisible (false); };
}

AboutView::~AboutView() = default;

juce::String AboutView::getCreditsText()
{
    return textCredits;
}

juce::String AboutView::getVersionText()
{
    return textVersion;
}

void AboutView::paint (juce::Graphics& g)
{
    const auto s = getWidth() / (double) originalSize.getWidth();

    g.drawImage (imagePluginLogo, enclosingScaledRectangle (DefaultPositions::pluginLogo, s).toFloat(), juce::RectanglePlacement::stretchToFit);
    g.drawImage (imageKeloLogo, enclosingScaledRectangle (DefaultPositions::keloLogo, s).toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour (colText);
    g.setFont (textHeight);

    // Only the top left and the width of the credits rectangle matter: the text wraps at
    // that width and runs down from there.
    const auto credits = enclosingScaledRectangle (DefaultPositions::credits, s);
    g.drawMultiLineText (textCredits, credits.getX(), credits.getY(), credits.getWidth(), juce::Justification::topLeft, creditsLeading);

    g.drawText (textVersion, enclosingScaledRectangle (DefaultPositions::version, s), juce::Justification::topLeft, true);
}

void AboutView::resized()
{
    const auto s = getWidth() / (double) originalSize.getWidth();
    btnClose.setBounds (enclosingScaledRectangle (DefaultPositions::navigationClose, s));
}

} // namespace brisquel
