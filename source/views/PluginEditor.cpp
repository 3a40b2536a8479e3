/*
 * Builds the plug-in window. The constructor creates every child view, fixes the skin's aspect
 * ratio and size limits, and opens the window at its minimum height. resized places each view at
 * its design rectangle, scaled by the window width over the skin width. The overlay gets the full
 * bounds. ControlView's info and help buttons reach the editor through the listener callbacks.
 * Info puts the about view into the overlay, and help opens the documentation URL.
 */
#include "views/PluginEditor.h"

#include "plugin/AppDefines.h"
#include "plugin/ParameterIds.h"
#include "plugin/SharedApplicationState.h"
#include "views/DesignRectangles.h"
#include "views/EditorImageDecoder.h"

#include <cmath>
#include <limits>

namespace brisquel
{

namespace
{
namespace DefaultPositions
{
// Design rectangles in skin pixels; resized scales them to the window.
const juce::Rectangle<int> speakerLayoutView { 400, 84, 798, 960 };
const juce::Rectangle<int> slMasterGain { 1312, 250, 124, 634 };
const juce::Rectangle<int> levelMeterInput { 174, 274, 56, 574 };
const juce::Rectangle<int> levelMeterOutput { 1450, 274, 56, 574 };
const juce::Rectangle<int> controlView { 420, 900, 754, 124 };
const juce::Rectangle<int> gainVolumeLabelView { 1340, 892, 180, 40 };
const juce::Rectangle<int> layoutList { 106, 892, 196, 44 };
} // namespace DefaultPositions

/** Nearest integer, halves away from zero. */
int nearest (double x)
{
    return (int) std::round (x);
}

} // namespace

// Static, so one replacement applies to every editor instance.
std::function<void (const juce::URL&)> AudioPluginAudioProcessorEditor::openDocumentation =
    [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

bool AudioPluginAudioProcessorEditor::SizeLimits::operator== (const SizeLimits& other) const
{
    return minimumWidth == other.minimumWidth && minimumHeight == other.minimumHeight
           && maximumWidth == other.maximumWidth && maximumHeight == other.maximumHeight;
}

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& owner, ApvtsManager& manager)
    : juce::AudioProcessorEditor (&owner),
      pluginProcessor (owner),
      apvtsManager (manager)
{
    // The views' images have been decoding off the message thread since the first processor
    // was made; fetching them before that ends would decode second copies here.
    if (const auto shared = SharedApplicationState::getInstanceWithoutCreation())
        shared->getImageDecoder().waitUntilDecoded();

    auto& apvts = apvtsManager.getApvts();
    setOpaque (true);

    backgroundImageView = std::make_unique<BackgroundImageView> (pluginProcessor.configState);
    addAndMakeVisible (*backgroundImageView);

    speakerLayoutView = std::make_unique<SpeakerLayoutView> (apvtsManager, *pluginProcessor.getSpeakerActivityController());
    addAndMakeVisible (*speakerLayoutView);

    levelMeterInput = std::make_unique<LevelMeterView> (*pluginProcessor.getIOLevelProvider(), IOType::Input);
    addAndMakeVisible (*levelMeterInput);
    levelMeterOutput = std::make_unique<LevelMeterView> (*pluginProcessor.getIOLevelProvider(), IOType::Output);
    addAndMakeVisible (*levelMeterOutput);

    layoutList = std::make_unique<LayoutList> (apvtsManager, pluginProcessor);
    addAndMakeVisible (*layoutList);

    gainVolumeLabelView = std::make_unique<DraggableLabelView> (apvts, juce::Identifier (ParameterIds::masterGain));
    addAndMakeVisible (*gainVolumeLabelView);
    gainVolumeLabelView->label.setName ("GainVolumeLabel@indicator");
    gainVolumeLabelView->label.setJustificationType (juce::Justification::centred);

    slMasterGain = std::make_unique<KeloSlider> (apvts, juce::Identifier (ParameterIds::masterGain));
    addAndMakeVisible (*slMasterGain);

    modalView = std::make_unique<ModalView>();
    addChildComponent (*modalView);

    // Not added as a child here; the overlay adopts it when the info button is pressed.
    aboutView = std::make_unique<AboutView>();

    controlView = std::make_unique<ControlView> (apvts, pluginProcessor.configState);
    addAndMakeVisible (*controlView);
    controlView->addListener (this);

    // The ratio must be set before setEditorSizeLimitToDisplay, which reads it back from the
    // constrainer to derive the widths.
    const auto ratio = (double) backgroundImageView->getSkinWidth() / (double) backgroundImageView->getSkinHeight();
    getConstrainer()->setFixedAspectRatio (ratio);
    setResizable (true, true);
    setEditorSizeLimitToDisplay();

    const auto height = getConstrainer()->getMinimumHeight();
    // Opens at the minimum limits: a height of 539 and a width of nearest (ratio × 539).
    setSize (nearest (ratio * height), height);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Detaches the about view from the overlay while both still exist, then stops listening before
    // the control view is destroyed.
    modalView->setContentComponent (nullptr);
    controlView->removeListener (this);

    gainVolumeLabelView.reset();
    controlView.reset();
    aboutView.reset();
    modalView.reset();
    levelMeterOutput.reset();
    levelMeterInput.reset();
    speakerLayoutView.reset();
    layoutList.reset();
    slMasterGain.reset();
    backgroundImageView.reset();
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics&)
{
}

AudioPluginAudioProcessorEditor::SizeLimits AudioPluginAudioProcessorEditor::computeSizeLimits (double userWidth,
                                                                                             double userHeight,
                                                                                             int skinWidth,
                                                                                             int skinHeight,
                                                                                             double ratio)
{
    // The scale only shrinks: it fits the skin into the user area and never enlarges it. Example:
    // skin 2000 × 1000, ratio 2, area 1000 × 800. The scale is 0.5, and 500 ≤ 800 keeps it. The
    // maximum height becomes max (500, 539) = 539. The limits are therefore 1078, 539, 1078, 539,
    // so on a small display the minimum wins.
    auto scale = (double) skinWidth > userWidth ? userWidth / skinWidth : 1.0;
    if (scale * skinHeight > userHeight)
        scale = userHeight / skinHeight;

    const auto maximumHeight = juce::jmax (scale * skinHeight, (double) minimumHeight);
    return { nearest (minimumHeight * ratio), minimumHeight, nearest (ratio * maximumHeight), nearest (maximumHeight) };
}

void AudioPluginAudioProcessorEditor::setEditorSizeLimitToDisplay()
{
    const auto skinWidth = backgroundImageView->getSkinWidth();
    const auto skinHeight = backgroundImageView->getSkinHeight();

    // Without a display (a headless host) the skin's own size is the limit.
    auto userArea = juce::Rectangle<int> (skinWidth, skinHeight);
    // The display containing the desktop's top-left pixel.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect ({ 0, 0, 1, 1 }))
        userArea = display->userArea;

    const auto limits = computeSizeLimits (userArea.getWidth(), userArea.getHeight(), skinWidth, skinHeight,
                                           getConstrainer()->getFixedAspectRatio());
    getConstrainer()->setSizeLimits (limits.minimumWidth, limits.minimumHeight, limits.maximumWidth, limits.maximumHeight);
}

juce::Rectangle<int> AudioPluginAudioProcessorEditor::scaleDesignRectangle (juce::Rectangle<int> design, float scale)
{
    return enclosingScaledRectangle (design, scale);
}

void AudioPluginAudioProcessorEditor::resized()
{
    backgroundImageView->setBounds (getLocalBounds());

    // Example: a window half as wide as the skin gives a scale of 0.5. Then {400, 84, 798, 960}
    // becomes {200, 42, 399, 480}, and the fader's effective width becomes 24.
    const auto scale = (float) getWidth() / (float) backgroundImageView->getSkinWidth();
    speakerLayoutView->setBounds (scaleDesignRectangle (DefaultPositions::speakerLayoutView, scale));
    slMasterGain->setBounds (scaleDesignRectangle (DefaultPositions::slMasterGain, scale));
    slMasterGain->setEffectiveSliderWidth ((int) std::round ((float) faderEffectiveWidth * scale));
    levelMeterInput->setBounds (scaleDesignRectangle (DefaultPositions::levelMeterInput, scale));
    levelMeterOutput->setBounds (scaleDesignRectangle (DefaultPositions::levelMeterOutput, scale));
    controlView->setBounds (scaleDesignRectangle (DefaultPositions::controlView, scale));
    gainVolumeLabelView->setBounds (scaleDesignRectangle (DefaultPositions::gainVolumeLabelView, scale));
    layoutList->setBounds (scaleDesignRectangle (DefaultPositions::layoutList, scale));

    // Covers the whole editor so its dimming and click blocking reach every view.
    modalView->setBounds (getLocalBounds());
}

void AudioPluginAudioProcessorEditor::onInfoButtonPressed (ControlView*)
{
    // Attaching on each press is harmless: the same content stays a single child.
    modalView->setContentComponent (aboutView.get());
    modalView->show();
}

void AudioPluginAudioProcessorEditor::onHelpButtonPressed (ControlView*)
{
    // Tests may clear the function, and then the help button does nothing.
    if (openDocumentation != nullptr)
        openDocumentation (AppDefines::documentURL);
}

} // namespace brisquel
