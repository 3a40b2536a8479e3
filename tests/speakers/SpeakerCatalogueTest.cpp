/*
 * Pins the speaker catalogue from getSpeakers against a table of expected rows: id, label, icon
 * resources and stored position, with the invalid speaker first. Helpers turn plain ints into
 * SpeakerID values and fetch that first entry, which every failed lookup must return by address.
 * Lookups by id and by label are tested on the whole catalogue and on a caller's own list of
 * Speaker copies. In such a list a hit returns the list's element, while a miss still returns the
 * catalogue's entry.
 */
#include "speakers/SpeakerLayout.h"

#include "ICON_DISABLED.h"
#include "ICON_ENABLED.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
// Holds the embedded image bytes and sizes of one speaker's enabled and disabled icons. The
// invalid row holds null pointers and zero sizes, and these are never loaded.
struct Icon
{
    const char* enabled;
    int enabledSize;
    const char* disabled;
    int disabledSize;
};

// Pastes a resource name into the matching png symbols of both icon namespaces, so ICON (L) names
// both the enabled and the disabled L image.
#define ICON(name) \
    Icon { ICON_ENABLED::name##_png, ICON_ENABLED::name##_pngSize, ICON_DISABLED::name##_png, ICON_DISABLED::name##_pngSize }

// Row i describes catalogue entry i, so the test checks the catalogue's order along with its
// contents.
struct ExpectedSpeaker
{
    int id;
    const char* label;
    Icon icon;
    float x;
    float y;
};

// Positions are the stored floats, residues of exact zeros included.
const ExpectedSpeaker expectedSpeakers[] = {
    { -1, "", { nullptr, 0, nullptr, 0 }, -0.0f, -0.0f },
    { 0, "C", ICON (C), -1.0562579e-14f, -172.5f },
    { 1, "L30", ICON (L), -86.25f, -149.38939f },
    { 2, "R30", ICON (R), 86.25f, -149.38939f },
    { 3, "L45", ICON (L), -121.97592f, -121.97592f },
    { 4, "R45", ICON (R), 121.97592f, -121.97592f },
    { 5, "HL30", ICON (HL), -28.75f, -49.79646f },
    { 6, "HR30", ICON (HR), 28.75f, -49.79646f },
    { 7, "Ls110", ICON (Ls), -162.09697f, 58.998474f },
    { 8, "Rs110", ICON (Rs), 162.09697f, 58.998474f },
    { 9, "Lss110", ICON (Lss), -162.09697f, 58.998474f },
    { 10, "Rss110", ICON (Rss), 162.09697f, 58.998474f },
    { 11, "Lrs150", ICON (Lrs), -86.25f, 149.38939f },
    { 12, "Rrs150", ICON (Rrs), 86.25f, 149.38939f },
    { 13, "HLs110", ICON (HLs), -54.032326f, 19.666159f },
    { 14, "HRs110", ICON (HRs), 54.032326f, 19.666159f },
    { 15, "Ltr135", ICON (Ltr), -40.65864f, 40.65864f },
    { 16, "Rtr135", ICON (Rtr), 40.65864f, 40.65864f },
    { 17, "Ltf45", ICON (Ltf), -40.65864f, -40.65864f },
    { 18, "Rtf45", ICON (Rtf), 40.65864f, -40.65864f },
    { 19, "Ltm90", ICON (Ltm), -57.5f, -0.0f },
    { 20, "Rtm90", ICON (Rtm), 57.5f, -7.041719e-15f },
    { 21, "T0", ICON (T), -0.0f, -0.0f },
    { 22, "HC0", ICON (HC), -4.929203e-15f, -80.5f },
    { 23, "Lw55", ICON (Lw), -141.30373f, -98.94193f },
    { 24, "Rw55", ICON (Rw), 141.30373f, -98.94193f },
    { 25, "SL90", ICON (SL), -172.5f, -0.0f },
    { 26, "SR90", ICON (SR), 172.5f, -2.1125158e-14f },
    { 27, "BL135", ICON (BL), -121.97592f, 121.97592f },
    { 28, "BR135", ICON (BR), 121.97592f, 121.97592f },
    { 29, "BL150", ICON (BL), -86.25f, 149.38939f },
    { 30, "BR150", ICON (BR), 86.25f, 149.38939f },
    { 31, "BC180", ICON (BC), 3.1687736e-14f, 172.5f },
    { 32, "BtFL", ICON (BtFL), -81.31728f, -81.31728f },
    { 33, "BtFR", ICON (BtFR), 81.31728f, -81.31728f },
    { 34, "BtBL", ICON (BtBL), -81.31728f, 81.31728f },
    { 35, "BtBR", ICON (BtBR), 81.31728f, 81.31728f },
    { 36, "TpFL", ICON (TpFL), -40.65864f, -40.65864f },
    { 37, "TpFR", ICON (TpFR), 40.65864f, -40.65864f },
    { 38, "TpBL", ICON (TpBL), -40.65864f, 40.65864f },
    { 39, "TpBR", ICON (TpBR), 40.65864f, 40.65864f },
    { 40, "FL45", ICON (FL), -121.97592f, -121.97592f },
    { 41, "FR45", ICON (FR), 121.97592f, -121.97592f },
    { 42, "FC", ICON (FC), -1.0562579e-14f, -172.5f },
    { 43, "FLc22p5", ICON (FLc), -66.01289f, -159.36922f },
    { 44, "FRc22p5", ICON (FRc), 66.01289f, -159.36922f },
    { 45, "SiL90", ICON (SiL), -172.5f, -0.0f },
    { 46, "SiR90", ICON (SiR), 172.5f, -2.1125158e-14f },
    { 47, "TpFL45", ICON (TpFL), -40.65864f, -40.65864f },
    { 48, "TpFR45", ICON (TpFR), 40.65864f, -40.65864f },
    { 49, "TpFC", ICON (TpFC), -3.5208595e-15f, -57.5f },
    { 50, "TpC", ICON (TpC), -0.0f, -0.0f },
    { 51, "TpBL135", ICON (TpBL), -40.65864f, 40.65864f },
    { 52, "TpBR135", ICON (TpBR), 40.65864f, 40.65864f },
    { 53, "TpSiL90", ICON (TpSiL), -57.5f, -0.0f },
    { 54, "TpSiR90", ICON (TpSiR), 57.5f, -7.041719e-15f },
    { 55, "TpBC180", ICON (TpBC), 1.0562579e-14f, 57.5f },
    { 56, "BtFC0", ICON (BtFC), -7.041719e-15f, -115.0f },
    { 57, "BtFL45", ICON (BtFL), -81.31728f, -81.31728f },
    { 58, "BtFR45", ICON (BtFR), 81.31728f, -81.31728f },
    { 59, "LFE", ICON (LFE), -107.0f, 239.0f },
    { 60, "LFEL40", ICON (LFE1), -139.0f, 239.0f },
    { 61, "LFER40", ICON (LFE2), -74.0f, 239.0f },
};

#undef ICON

// Lets the tests pass ids that have no catalogue entry, such as 99 or -5, as a SpeakerID.
SpeakerID speakerId (int value)
{
    return static_cast<SpeakerID> (value);
}

// The catalogue's first entry is the one with id -1 and an empty label. Lookups that miss must
// return this very object.
const Speaker& invalidSpeaker()
{
    return getSpeakers().front();
}
} // namespace

TEST (SpeakerCatalogue, EveryEntryMatchesItsRow)
{
    const auto& speakers = getSpeakers();
    // Asserted first, so the loop never reads past the end of the expected table.
    ASSERT_EQ (speakers.size(), std::size (expectedSpeakers));

    for (size_t i = 0; i < speakers.size(); ++i)
    {
        const auto& expected = expectedSpeakers[i];
        const auto& speaker = speakers[i];
        SCOPED_TRACE (expected.label);

        EXPECT_EQ (static_cast<int> (speaker.id), expected.id);
        EXPECT_EQ (speaker.label, juce::String (expected.label));
        // These are exact float comparisons. Residues such as -1.0562579e-14f must match exactly.
        // However, -0.0f compares equal to 0.0f, so the sign of a zero is not checked.
        EXPECT_EQ (speaker.position.x, expected.x);
        EXPECT_EQ (speaker.position.y, expected.y);
        // Rows 59 to 61 are the only LFE speakers, so the id alone decides the expected flag.
        EXPECT_EQ (speaker.isLfe, expected.id >= 59 ? 1 : 0);
    }
}

TEST (SpeakerCatalogue, IconsComeFromTheRowsResourcesAndAreShared)
{
    // Starts at 1 because the invalid row has no icon resources to load.
    for (size_t i = 1; i < std::size (expectedSpeakers); ++i)
    {
        const auto& expected = expectedSpeakers[i];
        const auto& speaker = getSpeakers()[i];
        SCOPED_TRACE (expected.label);

        const auto enabled = speaker.enabledIcon();
        const auto disabled = speaker.disabledIcon();

        // The image cache hands out one image per resource, so equality names the resource.
        EXPECT_EQ (enabled, juce::ImageCache::getFromMemory (expected.icon.enabled, expected.icon.enabledSize));
        EXPECT_EQ (disabled, juce::ImageCache::getFromMemory (expected.icon.disabled, expected.icon.disabledSize));
        // A speaker whose enabled and disabled images came from the same resource would fail here.
        EXPECT_NE (enabled, disabled);

        for (const auto& image : { enabled, disabled })
        {
            // Every icon, enabled or disabled, must be 142 by 100 pixels.
            EXPECT_EQ (image.getWidth(), 142);
            EXPECT_EQ (image.getHeight(), 100);
        }
    }

    // Speakers that use the same ICON name share one image. L30 and L45 both use ICON (L), and
    // BL135 and BL150 both use ICON (BL).
    EXPECT_EQ (getSpeaker ("L30").enabledIcon(), getSpeaker ("L45").enabledIcon());
    EXPECT_EQ (getSpeaker ("BL135").disabledIcon(), getSpeaker ("BL150").disabledIcon());

    // The invalid speaker's null resources yield null images.
    EXPECT_TRUE (invalidSpeaker().enabledIcon().isNull());
    EXPECT_TRUE (invalidSpeaker().disabledIcon().isNull());
}

TEST (SpeakerCatalogue, CatalogueLookupsFindTheEntryOrFallBackToTheInvalidSpeaker)
{
    struct IdCase
    {
        int id;
        const char* label;
    };

    // Ids 99, -5 and 62 lie outside the catalogue's range of -1 to 61, and they come back with an
    // empty label. Id -1 finds the invalid entry itself.
    for (const auto& c : { IdCase { 1, "L30" }, IdCase { 61, "LFER40" }, IdCase { -1, "" },
                           IdCase { 99, "" }, IdCase { -5, "" }, IdCase { 62, "" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (getSpeaker (speakerId (c.id)).label, juce::String (c.label));
    }

    // The miss returns the catalogue's invalid entry itself, not a copy, so the addresses match.
    EXPECT_EQ (&getSpeaker (speakerId (99)), &invalidSpeaker());

    struct LabelCase
    {
        const char* label;
        int id;
    };

    // Label matching is exact: a lower-case letter or a trailing space gives id -1, and so does
    // the empty string.
    for (const auto& c : { LabelCase { "L30", 1 }, LabelCase { "TpBC180", 55 }, LabelCase { "l30", -1 },
                           LabelCase { "L30 ", -1 }, LabelCase { "stereo", -1 }, LabelCase { "", -1 } })
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (static_cast<int> (getSpeaker (juce::String (c.label)).id), c.id);
    }

    EXPECT_EQ (&getSpeaker (juce::String ("l30")), &invalidSpeaker());
}

TEST (SpeakerCatalogue, ListLookupsReturnTheListsElementOrTheCataloguesInvalidSpeaker)
{
    // The list's own invalid copy must never stand in for a miss.
    const std::vector<Speaker> list { getSpeaker (SpeakerID::L30), getSpeaker (SpeakerID::R30), invalidSpeaker() };
    const std::vector<Speaker> empty;

    // On a hit, a lookup in the caller's list returns a reference into that list.
    EXPECT_EQ (&getSpeaker (list, SpeakerID::R30), &list[1]);
    EXPECT_EQ (&getSpeaker (list, juce::String ("R30")), &list[1]);
    // Invalid is in the list, so asking for it is a hit and returns the list's copy at index 2.
    EXPECT_EQ (&getSpeaker (list, SpeakerID::Invalid), &list[2]);

    // C is not in the list, so this is a miss.
    EXPECT_EQ (&getSpeaker (list, SpeakerID::C), &invalidSpeaker());
    EXPECT_EQ (&getSpeaker (list, juce::String ("C")), &invalidSpeaker());
    // An empty list misses for every id and every label.
    EXPECT_EQ (&getSpeaker (empty, SpeakerID::L30), &invalidSpeaker());
    EXPECT_EQ (&getSpeaker (empty, juce::String ("L30")), &invalidSpeaker());
}

} // namespace brisquel
