#include "views/SpeakerLayoutView.h"
#include "views/DesignRectangles.h"

#include "plugin/ParameterIds.h"
#include "views/ParameterChangeRelay.h"

#include <vector>

namespace brisquel
{
namespace
{
/** The view's height in layout units; speaker positions are given in these units. */
constexpr float layoutUnitsPerHeight = 480.0f;

/** How far the listener's position (the speakers' reference point) lies above the view's centre. */
constexpr float referenceAboveCentre = 38.0f;

/** An icon's size in layout units; the images are twice this size in pixels. */
constexpr float iconWidth = 71.0f;
constexpr float iconHeight = 50.0f;

constexpr float hoverBrightness = 1.7f;

/** Pixels at least this opaque belong to an icon. */
constexpr juce::uint32 minimumOpaqueArgb = 0x81000000;
} // namespace

//==============================================================================
SpeakerUI::SpeakerUI (SpeakerLayoutID layoutIdToUse, const Speaker& speakerToShow, ISpeakerActivityController& controller)
    : layoutId (layoutIdToUse),
      speaker (speakerToShow),
      enabledImage (speaker.enabledIcon != nullptr ? speaker.enabledIcon() : juce::Image()),
      enabledHoverImage (brighten (enabledImage)),
      disabledImage (speaker.disabledIcon != nullptr ? speaker.disabledIcon() : juce::Image()),
      disabledHoverImage (brighten (disabledImage)),
      speakerActivityController (controller)
{
}

SpeakerUI::~SpeakerUI() = default;

juce::Image SpeakerUI::brighten (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    auto copy = image.createCopy();
    const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).withMultipliedBrightness (hoverBrightness));

    return copy;
}

bool SpeakerUI::isSpeakerActive() const
{
    // The store holds every layout that "Channel Config" can name; should it ever lack this
    // speaker, the icon shows as active instead of throwing out of a paint or a click.
    for (const auto& record : speakerActivityController.getSpeakerActivities (layoutId))
        if (record.speaker.id == speaker.id)
            return record.isActive;

    return true;
}

void SpeakerUI::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void SpeakerUI::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void SpeakerUI::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void SpeakerUI::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isShiftDown())
    {
        // The store's notification repaints the whole view.
        speakerActivityController.addSolo (layoutId, speaker.id);
        return;
    }

    if (isSpeakerActive())
        speakerActivityController.toggleSolo (layoutId, speaker.id);
    else
        speakerActivityController.setSolo (layoutId, speaker.id);

    repaint();
}

bool SpeakerUI::hitTest (int x, int y)
{
    // An icon squeezed to no width or height has no area (and nothing to scale by).
    if (getWidth() <= 0 || getHeight() <= 0 || ! enabledImage.isValid())
        return false;

    // The enabled image decides also while the speaker is muted, so the area never changes.
    const auto bounds = getLocalBounds();
    const auto ix = (int) ((float) enabledImage.getWidth() * ((float) x - (float) bounds.getX()) / (float) bounds.getWidth());
    const auto iy = (int) ((float) enabledImage.getHeight() * ((float) y - (float) bounds.getY()) / (float) bounds.getHeight());

    if (! juce::isPositiveAndBelow (ix, enabledImage.getWidth()) || ! juce::isPositiveAndBelow (iy, enabledImage.getHeight()))
        return false;

    return enabledImage.getPixelAt (ix, iy).getARGB() >= minimumOpaqueArgb;
}

void SpeakerUI::paint (juce::Graphics& g)
{
    const auto active = isSpeakerActive();
    const auto& image = isMouseOver (false) ? (active ? enabledHoverImage : disabledHoverImage)
                                            : (active ? enabledImage : disabledImage);

    // Centred, scaled down with its aspect ratio when the icon is smaller, never enlarged.
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement (juce::RectanglePlacement::onlyReduceInSize), false);
}

//==============================================================================
struct SpeakerLayoutView::Impl
{
    Impl (IProcessorStateProvider& provider, ISpeakerActivityController& controller)
        : processorStateProvider (provider),
          speakerActivityController (controller)
    {
    }

    std::vector<std::unique_ptr<SpeakerUI>> speakerUIs;
    IProcessorStateProvider& processorStateProvider;
    ISpeakerActivityController& speakerActivityController;

    /** Listens to "Channel Config" on any thread; rebuilds on the message thread. */
    std::unique_ptr<ParameterChangeRelay> channelConfigRelay;
};

SpeakerLayoutView::SpeakerLayoutView (IProcessorStateProvider& processorStateProvider, ISpeakerActivityController& speakerActivityController)
    : impl (std::make_unique<Impl> (processorStateProvider, speakerActivityController))
{
    impl->channelConfigRelay = std::make_unique<ParameterChangeRelay> (processorStateProvider, ParameterIds::channelConfig,
                                                                       [this] { updateSpeakerList(); });
    speakerActivityController.addSpeakerActivityListener (this);
    updateSpeakerList();
}

SpeakerLayoutView::~SpeakerLayoutView()
{
    impl->channelConfigRelay.reset();
    impl->speakerActivityController.removeSpeakerActivityListener (this);
    impl.reset();
}

void SpeakerLayoutView::updateSpeakerList()
{
    const auto layout = getSpeakerLayout (impl->processorStateProvider.getTextParameterValue (ParameterIds::channelConfig));

    if (layout.id == SpeakerLayoutID::Invalid)
        return;

    for (auto& icon : impl->speakerUIs)
        removeChildComponent (icon.get());

    impl->speakerUIs.clear();

    // Later speakers lie on top where icons overlap, and receive the mouse first.
    for (const auto& speaker : layout.speakers)
    {
        auto icon = std::make_unique<SpeakerUI> (layout.id, speaker, impl->speakerActivityController);
        addAndMakeVisible (*icon);
        impl->speakerUIs.push_back (std::move (icon));
    }

    resized();
}

void SpeakerLayoutView::paint (juce::Graphics&)
{
}

void SpeakerLayoutView::resized()
{
    for (auto& icon : impl->speakerUIs)
        icon->setBounds (getIconBounds (icon->getSpeaker().position, getWidth(), getHeight()));
}

void SpeakerLayoutView::activityChanged (SpeakerLayoutID)
{
    repaint();
}

juce::Rectangle<int> SpeakerLayoutView::getIconBounds (juce::Point<float> position, int viewWidth, int viewHeight)
{
    const auto s = (float) viewHeight / layoutUnitsPerHeight;
    const auto width = iconWidth * s;
    const auto height = iconHeight * s;

    const auto centreX = (float) viewWidth * 0.5f;
    const auto centreY = (float) viewHeight * 0.5f - referenceAboveCentre * s;

    // Offset by half the unrounded size, so that rounding the size does not move the icon.
    const auto baseX = centreX - 0.5f * width;
    const auto baseY = centreY - 0.5f * height;

    return { nearestHalvesToEven (position.x * s + baseX), nearestHalvesToEven (position.y * s + baseY),
             nearestHalvesToEven (width), nearestHalvesToEven (height) };
}

} // namespace brisquel
