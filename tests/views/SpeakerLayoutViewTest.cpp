/*
 * Checks how SpeakerLayoutView places, rebuilds, hit-tests and draws its SpeakerUI icons. The
 * fixture puts a real ApvtsManager over a TestProcessor and keeps a SpeakerActivityManager as the
 * store, so tests can change "Channel Config" by choice name and read the store's active speakers
 * after clicks. TextProvider replaces the parameters where a test needs text that names no layout.
 * Layout changes reach the view through a parameter listener, and the view applies them later on
 * the message thread. That is why several tests pump messages before checking the icons.
 */
#include "views/SpeakerLayoutView.h"

#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"
#include "plugin/SpeakerActivityManager.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace brisquel
{
namespace
{
// Both the event component and the originator are the target, with a click count of 1. Pressure,
// orientation, rotation and tilt take the mouse source defaults, so only the position and
// modifiers vary between calls.
juce::MouseEvent makeMouseDown (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false };
}

// Only children that cast to SpeakerUI are collected, in child order, so the order of the labels
// reflects the order in which the view added the icons.
std::vector<SpeakerUI*> iconsOf (SpeakerLayoutView& view)
{
    std::vector<SpeakerUI*> icons;
    for (auto* child : view.getChildren())
        if (auto* icon = dynamic_cast<SpeakerUI*> (child))
            icons.push_back (icon);
    return icons;
}

std::vector<juce::String> labelsOf (SpeakerLayoutView& view)
{
    std::vector<juce::String> labels;
    for (auto* icon : iconsOf (view))
        labels.push_back (icon->getSpeaker().label);
    return labels;
}

// Returns nullptr when the current layout shows no icon for that speaker. Callers dereference the
// result directly, so they must only ask for speakers of the chosen layout.
SpeakerUI* iconFor (SpeakerLayoutView& view, SpeakerID id)
{
    for (auto* icon : iconsOf (view))
        if (icon->getSpeaker().id == id)
            return icon;
    return nullptr;
}

/** True when every pixel of the image appears unchanged at this place of the snapshot. */
bool showsImageAt (const juce::Image& snapshot, const juce::Image& image, juce::Point<int> topLeft)
{
    // Compares exact ARGB values, so a match is only expected where the icon is drawn at its
    // image's own size, with no scaling or filtering.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (snapshot.getPixelAt (topLeft.x + x, topLeft.y + y).getARGB() != image.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

/** The plug-in's parameters and speaker store, without the engine. */
class SpeakerLayoutViewTest : public testing::Test
{
protected:
    // Goes through the real parameter. The view only sees the change through its listener, and it
    // rebuilds after messages are delivered.
    void chooseLayout (const juce::String& name)
    {
        parameters.setParameterWithChoice (ParameterIds::channelConfig, name);
    }

    /** A plain or Shift click at a point of the view, delivered to whatever the view's hit
        testing finds there. Returns false when no icon is there. */
    bool clickAt (SpeakerLayoutView& view, juce::Point<int> point, bool shift)
    {
        // getComponentAt honours each child's hitTest, so a transparent part of an icon yields the
        // view itself, and the cast then gives null.
        auto* target = dynamic_cast<SpeakerUI*> (view.getComponentAt (point));
        if (target == nullptr)
            return false;

        const auto modifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                   | (shift ? juce::ModifierKeys::shiftModifier : 0));
        // The point is converted from view coordinates into the icon's own, because mouseDown
        // expects positions local to its component.
        target->mouseDown (makeMouseDown (*target, target->getLocalPoint (&view, point).toFloat(), modifiers));
        return true;
    }

    // Reads the store rather than the view, so the result shows what a click changed in the shared
    // speaker activity.
    std::set<SpeakerID> activeSpeakers (SpeakerLayoutID layoutId) const
    {
        std::set<SpeakerID> active;
        for (const auto& record : store.getSpeakerActivities (layoutId))
            if (record.isActive)
                active.insert (record.speaker.id);
        return active;
    }

    // Declared before parameters, which is built from it, so the members' declaration order
    // guarantees that it exists first.
    test::TestProcessor processor;
    ApvtsManager parameters { processor, processor };
    SpeakerActivityManager store;
};

/** Answers "Channel Config" with any text, so that names outside the choices can be tried. */
class TextProvider : public IProcessorStateProvider
{
public:
    float getRangedParameterValue (juce::String) const override { return 0.0f; }
    int getRangedParameterIntValue (juce::String) const override { return 0; }
    float getNormalizedParameterValue (juce::String) const override { return 0.0f; }
    juce::String getTextParameterValue (juce::String parameterId) const override
    {
        return parameterId == ParameterIds::channelConfig ? text : juce::String();
    }
    float getDefaultParameterValue (juce::String) const override { return 0.0f; }
    bool getBoolParameterValue (juce::String) const override { return false; }
    void addParameterListener (juce::StringRef, juce::AudioProcessorValueTreeState::Listener* l) override { listener = l; }
    void removeParameterListener (juce::StringRef, juce::AudioProcessorValueTreeState::Listener*) override { listener = nullptr; }

    // Notifies synchronously, on the calling thread, as a parameter change would.
    void setText (const juce::String& newText)
    {
        text = newText;
        if (listener != nullptr)
            listener->parameterChanged (ParameterIds::channelConfig, 0.0f);
    }

    juce::String text;
    juce::AudioProcessorValueTreeState::Listener* listener = nullptr;
};
} // namespace

// Halves round to even: C's top 4.5 gives 4 and BC180's 349.5 gives 350. At 798 x 960, L30's left
// 155.5 gives 156 and R30's 500.5 gives 500. At 1.5 pixels per unit the width 106.5 gives 106.
TEST (SpeakerLayoutViewGeometry, IconsRoundToTheNearestPixelWithHalvesToEven)
{
    struct Case
    {
        int viewWidth, viewHeight;
        SpeakerID speaker;
        juce::Rectangle<int> expected;
    };

    const Case cases[] = {
        // One layout unit per pixel: icons of 71 x 50.
        { 399, 480, SpeakerID::C, { 164, 4, 71, 50 } },        // top 4.5
        { 399, 480, SpeakerID::L30, { 78, 28, 71, 50 } },
        { 399, 480, SpeakerID::R30, { 250, 28, 71, 50 } },
        { 399, 480, SpeakerID::BC180, { 164, 350, 71, 50 } },  // top 349.5
        { 399, 480, SpeakerID::LFE, { 57, 416, 71, 50 } },
        // Two pixels per unit: the images' own size.
        { 798, 960, SpeakerID::C, { 328, 9, 142, 100 } },
        { 798, 960, SpeakerID::L30, { 156, 55, 142, 100 } },   // left 155.5
        { 798, 960, SpeakerID::R30, { 500, 55, 142, 100 } },   // left 500.5
        { 798, 960, SpeakerID::LFE, { 114, 832, 142, 100 } },
        // 1.5 pixels per unit: width 106.5.
        { 599, 720, SpeakerID::C, { 246, 7, 106, 75 } },
        // No height: everything collapses onto the centre line, left 199.5.
        { 399, 0, SpeakerID::C, { 200, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpeakerLayoutView::getIconBounds (getSpeaker (c.speaker).position, c.viewWidth, c.viewHeight), c.expected)
            << getSpeaker (c.speaker).label << " in " << c.viewWidth << " x " << c.viewHeight;
}

// L30 is added before R30, so R30 has the higher child index and is painted in front where the two
// overlap.
TEST_F (SpeakerLayoutViewTest, ShowsTheChosenLayoutInChannelOrderLaterIconsInFront)
{
    chooseLayout ("Stereo");
    SpeakerLayoutView view (parameters, store);
    view.setBounds (0, 0, 399, 480);

    ASSERT_EQ (labelsOf (view), (std::vector<juce::String> { "L30", "R30" }));
    EXPECT_EQ (iconFor (view, SpeakerID::L30)->getBounds(), juce::Rectangle<int> (78, 28, 71, 50));
    EXPECT_EQ (iconFor (view, SpeakerID::R30)->getBounds(), juce::Rectangle<int> (250, 28, 71, 50));
    EXPECT_GT (view.getIndexOfChildComponent (iconFor (view, SpeakerID::R30)),
               view.getIndexOfChildComponent (iconFor (view, SpeakerID::L30)));
}

// Runs on a background thread, so the listener fires off the message thread. The view still shows
// Stereo after join, and only pumping messages brings in the LFE2ch icons.
TEST_F (SpeakerLayoutViewTest, FollowsChannelConfigOnlyOnTheMessageThread)
{
    chooseLayout ("Stereo");
    auto view = std::make_unique<SpeakerLayoutView> (parameters, store);
    view->setBounds (0, 0, 399, 480);

    // As host automation would: the listener runs on the changing thread and must not rebuild there.
    std::thread host ([this] { chooseLayout ("LFE2ch"); });
    host.join();
    EXPECT_EQ (labelsOf (*view), (std::vector<juce::String> { "L30", "R30" }));

    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return labelsOf (*view) == std::vector<juce::String> { "LFEL40", "LFER40" }; }));
    EXPECT_EQ (iconFor (*view, SpeakerID::LFEL40)->getBounds(),
               SpeakerLayoutView::getIconBounds (getSpeaker (SpeakerID::LFEL40).position, 399, 480));

    // A change still pending when the view goes away reaches nothing.
    chooseLayout ("LFE");
    // The LFE change is still pending here. Pumping after the reset and soloing in the store
    // afterwards must not touch the destroyed view or its icons.
    view.reset();
    test::pumpMessages (60);
    store.setSolo (SpeakerLayoutID::Lfe, SpeakerID::LFE);
}

// Text that matches no layout name leaves the view empty from the start. The final lowercase
// "stereo" matches no name either, so the same icon objects stay, rather than being rebuilt or
// cleared.
TEST (SpeakerLayoutViewNames, TextThatNamesNoLayoutKeepsTheIcons)
{
    SpeakerActivityManager store;
    TextProvider provider;
    provider.text = "No such layout";
    SpeakerLayoutView view (provider, store);
    EXPECT_TRUE (labelsOf (view).empty());

    provider.setText ("Stereo");
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return labelsOf (view).size() == 2; }));
    const auto icons = iconsOf (view);

    provider.setText ("stereo");
    test::pumpMessages (60);
    EXPECT_EQ (iconsOf (view), icons);
}

TEST_F (SpeakerLayoutViewTest, ClicksOnIconsFollowTheSoloRules)
{
    chooseLayout ("Stereo");
    SpeakerLayoutView view (parameters, store);
    view.setBounds (0, 0, 399, 480);
    view.setVisible (true);

    const auto centreOf = [&view] (SpeakerID id) { return iconFor (view, id)->getBounds().getCentre(); };
    const auto L = SpeakerID::L30;
    const auto R = SpeakerID::R30;

    struct Step
    {
        SpeakerID clicked;
        bool shift;
        std::set<SpeakerID> activeAfter;
    };

    // Each step clicks and then checks the whole active set. For example, a plain click on L while
    // only L is active restores both L and R, and Shift on an already active speaker leaves the
    // set unchanged.
    const Step steps[] = {
        { L, false, { L } },     // plain click on an active speaker solos it
        { L, false, { L, R } },  // ... and again, as the only active one, un-solos all
        { L, false, { L } },
        { R, false, { R } },     // plain click on a muted speaker solos it
        { L, true, { L, R } },   // Shift adds
        { L, true, { L, R } },   // Shift on an active speaker keeps it
        { R, false, { R } },
        { R, false, { L, R } },
    };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (clickAt (view, centreOf (step.clicked), step.shift));
        EXPECT_EQ (activeSpeakers (SpeakerLayoutID::Stereo), step.activeAfter)
            << getSpeaker (step.clicked).label << (step.shift ? " with Shift" : "");
    }

    // The icon's transparent corner is not part of it: the click falls through to the view.
    EXPECT_FALSE (clickAt (view, iconFor (view, L)->getBounds().getTopLeft(), false));
}

// At 798 x 960 each icon is its image's own size, so showsImageAt can compare pixels exactly.
TEST_F (SpeakerLayoutViewTest, MutedIconIsDrawnWithTheDisabledImage)
{
    chooseLayout ("Stereo");
    SpeakerLayoutView view (parameters, store);
    view.setBounds (0, 0, 798, 960); // icons at the images' own size, drawn pixel for pixel
    view.setVisible (true);

    const auto& left = getSpeaker (SpeakerID::L30);
    const auto& right = getSpeaker (SpeakerID::R30);
    const auto leftAt = iconFor (view, SpeakerID::L30)->getPosition();
    const auto rightAt = iconFor (view, SpeakerID::R30)->getPosition();

    auto snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_TRUE (showsImageAt (snapshot, right.enabledIcon(), rightAt));
    EXPECT_FALSE (showsImageAt (snapshot, right.disabledIcon(), rightAt));

    // A plain click on L while both speakers are active solos L, which mutes R, so R should now be
    // drawn with its disabled image.
    ASSERT_TRUE (clickAt (view, iconFor (view, SpeakerID::L30)->getBounds().getCentre(), false));

    snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_TRUE (showsImageAt (snapshot, right.disabledIcon(), rightAt));
    EXPECT_TRUE (showsImageAt (snapshot, left.enabledIcon(), leftAt));
}

// The icon counts a pixel as inside only when its alpha is above 128. At half size, a point maps
// onto the image at twice its coordinates: (10, 10) reads (20, 20), which has alpha 129 and is
// inside, while (5, 5) reads (10, 10), which has alpha 128 and is outside. A zero width or height
// gives no area.
TEST (SpeakerLayoutViewIcon, OnlyPixelsAboveHalfOpacityBelongToTheIcon)
{
    // A 142 x 100 image, transparent but for two pixels just below and at the threshold.
    juce::Image image (juce::Image::ARGB, 142, 100, true);
    image.setPixelAt (10, 10, juce::Colour (0x80FFFFFFu));
    image.setPixelAt (20, 20, juce::Colour (0x81FFFFFFu));

    Speaker speaker = getSpeaker (SpeakerID::C);
    speaker.enabledIcon = [image] { return image; };
    speaker.disabledIcon = [] { return juce::Image(); };

    SpeakerActivityManager store;
    SpeakerUI icon (SpeakerLayoutID::Stereo, speaker, store);

    struct Case
    {
        int width, height, x, y;
        bool inside;
    };

    const Case cases[] = {
        { 142, 100, 10, 10, false }, // alpha 128
        { 142, 100, 20, 20, true },  // alpha 129
        { 142, 100, 0, 0, false },
        { 142, 100, 142, 100, false }, // beyond the image
        { 142, 100, -1, 20, false },
        { 71, 50, 10, 10, true },    // half size: maps onto image pixel (20, 20)
        { 71, 50, 5, 5, false },
        { 0, 50, 10, 10, false },    // no width: no area
        { 71, 0, 10, 10, false },    // no height: no area
        { 0, 0, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        icon.setSize (c.width, c.height);
        EXPECT_EQ (icon.hitTest (c.x, c.y), c.inside) << c.width << " x " << c.height << " at " << c.x << ", " << c.y;
    }
}

// brighten must return a new image of the same bounds and leave the cached disabled icon pixel for
// pixel unchanged, compared against a copy taken beforehand.
TEST (SpeakerLayoutViewIcon, BrightensACopyAndLeavesTheSharedImageAlone)
{
    const auto cached = getSpeaker (SpeakerID::C).disabledIcon();
    const auto original = cached.createCopy();
    const auto bright = SpeakerUI::brighten (cached);

    ASSERT_EQ (bright.getBounds(), cached.getBounds());
    EXPECT_TRUE (showsImageAt (cached, original, {}));

    // An opaque pixel of middling brightness, which the factor 1.7 does not clip.
    std::optional<juce::Point<int>> probe;
    // Searches for an opaque pixel with brightness between 0.2 and 0.5, so that multiplying by 1.7
    // stays below 0.85 and the result can be checked without clipping.
    for (int y = 0; y < cached.getHeight() && ! probe; ++y)
        for (int x = 0; x < cached.getWidth() && ! probe; ++x)
            if (const auto c = cached.getPixelAt (x, y); c.getAlpha() == 255 && c.getBrightness() > 0.2f && c.getBrightness() < 0.5f)
                probe = juce::Point<int> (x, y);

    ASSERT_TRUE (probe.has_value());
    const auto before = cached.getPixelAt (probe->x, probe->y);
    const auto after = bright.getPixelAt (probe->x, probe->y);
    EXPECT_EQ (after.getAlpha(), 255);
    EXPECT_NEAR (after.getBrightness(), before.getBrightness() * 1.7f, 0.01f);
}

} // namespace brisquel
