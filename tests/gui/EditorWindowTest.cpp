// The editor in real windows (run under Xvfb): pictures at three widths in both skins with
// known pixels checked, and the built bundle's editor opened and closed through a host.
#include "EditorSnapshots.h"
#include "HeadlessHost.h"
#include "speakers/SpeakerLayout.h"
#include "support/MessagePump.h"
#include "views/SpeakerLayoutView.h"

#include <gtest/gtest.h>

#include <map>

namespace brisquel
{
namespace
{
using snapshot::SnapshotRequest;

// Renders every standard snapshot request only on the first call, since the static is initialised
// once; later calls return the same map. Each image is also written as a PNG into
// KELO_SNAPSHOT_DIR so that a failing picture can be looked at.
const std::map<juce::String, juce::Image>& pictures()
{
    static const auto rendered = []
    {
        std::map<juce::String, juce::Image> images;
        const auto directory = juce::File (KELO_SNAPSHOT_DIR);
        directory.createDirectory();
        for (const auto& s : snapshot::renderSnapshots (snapshot::standardRequests()))
        {
            images[s.name] = s.image;
            const auto file = directory.getChildFile (s.name + ".png");
            // The old file is deleted first because juce::FileOutputStream writes after the end of
            // an existing file rather than replacing it.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (s.image, stream);
        }
        return images;
    }();
    return rendered;
}

// Throws for a name the renderer did not produce, so a misnamed picture fails its test with the
// name rather than dereferencing the map's end.
const juce::Image& picture (const juce::String& name)
{
    const auto found = pictures().find (name);
    if (found == pictures().end())
        throw std::runtime_error ("no picture " + name.toStdString());
    return found->second;
}

// Mean of the three colour channels scaled to 0..1, ignoring alpha; e.g. white gives 1 and (51,
// 51, 51) gives 0.2.
float brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / (3.0f * 255.0f); }

/** The centre of speaker `index` of "Stereo" in an editor of the given width. */
juce::Point<int> iconCentre (int index, int width)
{
    // Positions are given for a 1652-pixel-wide editor and scaled; at width 826 the scale is 0.5
    // and the rectangle becomes (200, 42, 399, 480).
    const auto scale = (float) width / 1652.0f;
    const auto view = juce::Rectangle<float> (400, 84, 798, 960) * scale;
    const auto viewBounds = view.getSmallestIntegerContainer();
    const auto& speaker = getSpeakerLayout ((SpeakerLayoutID) 0).speakers[(size_t) index];
    // The icon bounds are relative to the view, so the view's top-left corner is added to get
    // window coordinates.
    return viewBounds.getPosition() + SpeakerLayoutView::getIconBounds (speaker.position, viewBounds.getWidth(), viewBounds.getHeight()).getCentre();
}
} // namespace

TEST (EditorWindow, PicturesHaveTheWindowSizes)
{
    for (auto width : { 826, 1239, 1652 })
        for (const juce::String skin : { "light", "dark" })
        {
            const auto& image = picture ("editor-" + juce::String (width) + "-" + skin);
            EXPECT_EQ (image.getWidth(), width);
            // At width 826 this gives 539, the size the bundle's editor is expected to open at
            // below.
            EXPECT_EQ (image.getHeight(), juce::roundToInt (width * 1078.0 / 1652.0));
        }
}

TEST (EditorWindow, SkinFollowsTheMode)
{
    for (auto width : { 826, 1239, 1652 })
    {
        const auto& light = picture ("editor-" + juce::String (width) + "-light");
        const auto& dark = picture ("editor-" + juce::String (width) + "-dark");
        // Two points per width: the corner and one near the top middle, e.g. (413, 41) at 826. At
        // each, the light skin must be more than 0.4 brighter than the dark one.
        for (auto point : { juce::Point<int> (5, 5), juce::Point<int> (width / 2, width / 20) })
            EXPECT_GT (brightness (light.getPixelAt (point.x, point.y)) - brightness (dark.getPixelAt (point.x, point.y)), 0.4f)
                << width << " at " << point.toString();
    }
}

TEST (EditorWindow, AMutedSpeakerIconIsGrey)
{
    const auto& normal = picture ("editor-826-light");
    const auto& solo = picture ("editor-826-light-solo");
    // Beside the label, on the speaker's cone.
    const auto right = iconCentre (1, 826) + juce::Point<int> (12, 0);
    const auto left = iconCentre (0, 826) + juce::Point<int> (12, 0);

    // Blue minus red: a lit icon must exceed 60, while a grey one has nearly equal channels and so
    // stays within 20 of zero.
    auto blueness = [] (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); };
    EXPECT_GT (blueness (normal.getPixelAt (right.x, right.y)), 60);
    EXPECT_LT (std::abs (blueness (solo.getPixelAt (right.x, right.y))), 20);
    EXPECT_GT (blueness (solo.getPixelAt (left.x, left.y)), 60);   // the soloed one stays lit
}

TEST (EditorWindow, AboutPanelShowsItsColoursOverADimmedWindow)
{
    for (auto width : { 826, 1239, 1652 })
        for (const juce::String skin : { "light", "dark" })
        {
            const auto name = "editor-" + juce::String (width) + "-" + skin;
            const auto& closed = picture (name);
            const auto& open = picture (name + "-about");

            // A point of the panel that holds no text or logo: just under its top edge.
            const auto panelPoint = juce::Point<int> (width / 2, juce::roundToInt (open.getHeight() * 0.5 - width * 0.12));
            // At 826 the open image is 539 high, so the point is (413, 170): 269.5 minus 99.12,
            // rounded. Both skins must show this same exact colour there.
            EXPECT_EQ (open.getPixelAt (panelPoint.x, panelPoint.y).getARGB(), 0xffe5eaf0u) << name << " " << panelPoint.toString();

            // Outside the panel the window is dimmed.
            EXPECT_LT (brightness (open.getPixelAt (5, 5)), brightness (closed.getPixelAt (5, 5))) << name;
        }
}

TEST (EditorWindow, BundleEditorOpensAndClosesRepeatedly)
{
    host::HeadlessHost host;
    auto instance = host.instantiate (juce::File (KELO_TEST_BUNDLE).getLinkedTarget(), 48000.0, 512);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 3; ++round)
    {
        // A fresh editor each round, owned here. The window takes it non-owned, so the content is
        // cleared before the window is destroyed and the editor is deleted only afterwards.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            juce::DocumentWindow window ("host", juce::Colours::black, 0, true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            test::pumpMessages (200);
            EXPECT_EQ (editor->getWidth(), 826) << round;
            EXPECT_EQ (editor->getHeight(), 539) << round;
            window.clearContentComponent();
        }
        editor.reset();
    }
}

} // namespace brisquel
