/*
 * Pins the speaker-layout catalogue from getSpeakerLayouts against a table of names and speaker
 * labels, with the invalid layout first. It also checks that each layout's speakers are catalogue
 * speakers placed at distinct positions. Small helpers cast ints to SpeakerLayoutID, fetch the
 * invalid entry and build id lists, so results can be compared as plain vectors. The remaining
 * tests cover lookup by id and by name in the catalogue and in a caller's list, the layouts each
 * edition offers, and which layouts fit a given channel count.
 */
#include "speakers/SpeakerLayout.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brisquel
{
namespace
{
// labels lists the layout's speaker labels in channel order, separated by single spaces. An empty
// string means the layout has no speakers.
struct ExpectedLayout
{
    int id;
    const char* utf8Name;
    const char* labels;
};

// Names as UTF-8 bytes: C2 B0 is the degree sign, E2 84 83 the degree Celsius sign.
const ExpectedLayout expectedLayouts[] = {
    { -1, "Invalid", "" },
    { 0, "Stereo", "L30 R30" },
    { 1, "LCR", "L30 C R30" },
    { 2, "Quadraphonic", "L45 R45 BL135 BR135" },
    { 3, "Quadraphonic+SW", "L45 R45 BL135 BR135 LFE" },
    { 4, "5.0ch", "L30 R30 C Ls110 Rs110" },
    { 5, "5.1ch", "L30 R30 C LFE Ls110 Rs110" },
    { 6, "Hexagonal", "L30 R30 SL90 SR90 BL150 BR150" },
    { 7, "Hexagonal+SW", "L30 R30 SL90 SR90 BL150 BR150 LFE" },
    { 8, "7.0ch", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150" },
    { 9, "7.1ch", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150" },
    { 10, "Octagonal", "L45 R45 C BL135 BR135 BC180 SL90 SR90" },
    { 11, "Octagonal+SW", "L45 R45 C BL135 BR135 BC180 SL90 SR90 LFE" },
    { 12, "Cube", "BtFL BtFR BtBL BtBR TpFL TpFR TpBL TpBR" },
    { 13, "Cube+SW", "BtFL BtFR BtBL BtBR TpFL TpFR TpBL TpBR LFE" },
    { 14, "9.0ch", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55" },
    { 15, "9.1ch", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55" },
    { 16, "5.0.4ch (Tp 30\xc2\xb0)", "L30 R30 C Ls110 Rs110 HL30 HR30 HLs110 HRs110" },
    { 17, "5.1.4ch (Tp 30\xc2\xb0)", "L30 R30 C LFE Ls110 Rs110 HL30 HR30 HLs110 HRs110" },
    { 18, "5.0.4ch (Tp 45\xc2\xb0)", "L30 R30 C Ls110 Rs110 Ltf45 Rtf45 Ltr135 Rtr135" },
    { 19, "5.1.4ch (Tp 45\xc2\xb0)", "L30 R30 C LFE Ls110 Rs110 Ltf45 Rtf45 Ltr135 Rtr135" },
    { 20, "5.0.4.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", "L30 R30 C Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0" },
    { 21, "5.1.4.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", "L30 R30 C LFE Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0" },
    { 22, "5.0.5.1ch (Tp 30\xe2\x84\x83 90\xc2\xb0)", "L30 R30 C Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0 HC0" },
    { 23, "5.1.5.1ch (Tp 30\xe2\x84\x83 90\xc2\xb0)", "L30 R30 C LFE Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0 HC0" },
    { 24, "7.0.2ch (Tp 45\xc2\xb0)", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Ltm90 Rtm90" },
    { 25, "7.1.2ch (Tp 45\xc2\xb0)", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Ltm90 Rtm90" },
    { 26, "7.0.4ch (Tp 30\xc2\xb0)", "L30 R30 C Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110" },
    { 27, "7.1.4ch (Tp 30\xc2\xb0)", "L30 R30 C LFE Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110" },
    { 28, "7.0.4ch (Tp 45\xc2\xb0)", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltr135 Rtr135" },
    { 29, "7.1.4ch (Tp 45\xc2\xb0)", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltr135 Rtr135" },
    { 30, "7.0.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", "L30 R30 C Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110 T0 HC0" },
    { 31, "7.1.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", "L30 R30 C LFE Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110 T0 HC0" },
    { 32, "7.0.6ch (Tp 45\xc2\xb0)", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135" },
    { 33, "7.1.6ch (Tp 45\xc2\xb0)", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135" },
    { 34, "9.0.4ch (Tp 45\xc2\xb0)", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltr135 Rtr135" },
    { 35, "9.1.4ch (Tp 45\xc2\xb0)", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltr135 Rtr135" },
    { 36, "9.0.6ch (Tp 45\xc2\xb0)",
      "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135" },
    { 37, "9.1.6ch (Tp 45\xc2\xb0)",
      "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135" },
    { 38, "22.0ch",
      "FL45 FR45 FC BL135 BR135 FLc22p5 FRc22p5 BC180 SiL90 SiR90 TpFL45 TpFR45 TpFC TpC TpBL135 TpBR135 "
      "TpSiL90 TpSiR90 TpBC180 BtFC0 BtFL45 BtFR45" },
    { 39, "22.2ch",
      "FL45 FR45 FC LFEL40 BL135 BR135 FLc22p5 FRc22p5 BC180 LFER40 SiL90 SiR90 TpFL45 TpFR45 TpFC TpC "
      "TpBL135 TpBR135 TpSiL90 TpSiR90 TpBC180 BtFC0 BtFL45 BtFR45" },
    { 40, "LFE", "LFE" },
    { 41, "LFE2ch", "LFEL40 LFER40" },
};

// Lets the tests pass ids that have no catalogue entry, such as 42 or -2.
SpeakerLayoutID layoutId (int value)
{
    return static_cast<SpeakerLayoutID> (value);
}

// The first catalogue entry has id -1, is named Invalid and has no speakers. Every failed lookup
// returns this object by address.
const SpeakerLayout& invalidLayout()
{
    return getSpeakerLayouts().front();
}

// Reduces a layout list to its ids in list order, so any difference in order fails the comparison.
std::vector<int> idsOf (const std::vector<SpeakerLayout>& layouts)
{
    std::vector<int> ids;
    for (const auto& layout : layouts)
        ids.push_back (static_cast<int> (layout.id));
    return ids;
}

// Both ends are inclusive: idRange (0, 41) gives the 42 ids from 0 to 41.
std::vector<int> idRange (int first, int last)
{
    std::vector<int> ids ((size_t) (last - first + 1));
    std::iota (ids.begin(), ids.end(), first);
    return ids;
}

// Takes a by value, so the caller's vector is left unchanged. For example, joined (idRange (0,
// 37), { 40, 41 }) is 0 to 37 followed by 40 and 41.
std::vector<int> joined (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST (SpeakerLayoutCatalogue, EveryEntryMatchesItsRow)
{
    const auto& layouts = getSpeakerLayouts();
    ASSERT_EQ (layouts.size(), std::size (expectedLayouts));

    for (size_t i = 0; i < layouts.size(); ++i)
    {
        const auto& expected = expectedLayouts[i];
        const auto& layout = layouts[i];
        SCOPED_TRACE (expected.utf8Name);

        EXPECT_EQ (static_cast<int> (layout.id), expected.id);
        // Compared as std::string, so the stored name must reproduce the row's UTF-8 bytes
        // exactly.
        EXPECT_EQ (layout.name.toStdString(), std::string (expected.utf8Name));

        // Splits on spaces with no quote characters. An empty labels string gives zero tokens,
        // which matches the invalid layout's empty speaker list.
        const auto labels = juce::StringArray::fromTokens (expected.labels, " ", "");
        ASSERT_EQ ((int) layout.speakers.size(), labels.size());

        for (size_t channel = 0; channel < layout.speakers.size(); ++channel)
        {
            const auto& speaker = layout.speakers[channel];
            // Looks up the label in the speaker catalogue. The layout's speaker must equal that
            // entry field by field.
            const auto& original = getSpeaker (labels[(int) channel]);
            SCOPED_TRACE (labels[(int) channel]);

            // A misspelt label in the table would resolve to the invalid speaker and be caught
            // here.
            EXPECT_NE (original.id, SpeakerID::Invalid);
            EXPECT_EQ (speaker.id, original.id);
            EXPECT_EQ (speaker.label, original.label);
            EXPECT_EQ (speaker.position, original.position);
            EXPECT_EQ (speaker.isLfe, original.isLfe);

            // The view draws one icon per speaker: two at one position would hide each other.
            for (size_t other = 0; other < channel; ++other)
                EXPECT_NE (layout.speakers[other].position, speaker.position);
        }
    }
}

TEST (SpeakerLayoutCatalogue, CatalogueLookupsFindTheEntryOrFallBackToInvalid)
{
    // The catalogue holds ids -1 to 41, so 42, 100 and -2 are all misses.
    for (int id : { -1, 42, 100, -2 })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (&getSpeakerLayout (layoutId (id)), &invalidLayout());
    }

    EXPECT_EQ (getSpeakerLayout (SpeakerLayoutID::Lfe2ch).name, "LFE2ch");

    struct NameCase
    {
        const char* utf8Name;
        int id;
    };

    // Name lookup is exact: a case change, a trailing space or a different degree sign each make
    // it miss.
    const NameCase cases[] = {
        { "Stereo", 0 },
        { "LFE", 40 },
        { "Invalid", -1 },
        { "stereo", -1 },
        { "Stereo ", -1 },
        { "", -1 },
        { "5.0.5.1ch (Tp 30\xe2\x84\x83 90\xc2\xb0)", 22 },
        { "5.0.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", -1 },
        { "7.1.4ch (Tp 30\xc2\xb0)", 27 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.utf8Name);
        // Built with fromUTF8, so the multibyte signs are decoded before the names are compared.
        const auto& found = getSpeakerLayout (juce::String::fromUTF8 (c.utf8Name));
        EXPECT_EQ (static_cast<int> (found.id), c.id);

        // A miss must return the catalogue's own invalid object, which is also what the name
        // Invalid finds.
        if (c.id == -1)
        {
            EXPECT_EQ (&found, &invalidLayout());
        }
    }
}

TEST (SpeakerLayoutCatalogue, ListLookupsReturnTheListsElementOrTheCataloguesInvalidEntry)
{
    // The list's own copy of "Invalid" must never stand in for a miss.
    auto list = getValidSpeakerLayouts (Edition::TwoChannel);
    // The two-channel edition offers ids 0, 40 and 41. After the push, the list holds Stereo, LFE,
    // LFE2ch and Invalid at indices 0 to 3.
    list.push_back (invalidLayout());
    const std::vector<SpeakerLayout> empty;

    EXPECT_EQ (&getSpeakerLayout (list, SpeakerLayoutID::Lfe), &list[1]);
    EXPECT_EQ (&getSpeakerLayout (list, juce::String ("LFE2ch")), &list[2]);
    EXPECT_EQ (&getSpeakerLayout (list, SpeakerLayoutID::Invalid), &list[3]);

    // LCR is in the catalogue but not in this list, so it is a miss.
    EXPECT_EQ (&getSpeakerLayout (list, SpeakerLayoutID::LCR), &invalidLayout());
    EXPECT_EQ (&getSpeakerLayout (list, juce::String ("LCR")), &invalidLayout());
    EXPECT_EQ (&getSpeakerLayout (empty, SpeakerLayoutID::Stereo), &invalidLayout());
    EXPECT_EQ (&getSpeakerLayout (empty, juce::String ("Stereo")), &invalidLayout());
}

TEST (SpeakerLayoutCatalogue, EditionsOfferTheirLayoutsInOrder)
{
    const std::vector<int> twoChannel { 0, 40, 41 };

    EXPECT_EQ (idsOf (getValidSpeakerLayouts (Edition::TwoChannel)), twoChannel);
    // An Edition value cast from 7 gets the two-channel list.
    EXPECT_EQ (idsOf (getValidSpeakerLayouts (static_cast<Edition> (7))), twoChannel);
    // The multichannel edition offers every layout except the invalid one, in catalogue order.
    EXPECT_EQ (idsOf (getValidSpeakerLayouts (Edition::Multichannel)), idRange (0, 41));

    const auto offered = getValidSpeakerLayouts (Edition::TwoChannel);
    // offered holds copies, so the test compares its name and speaker count instead of addresses.
    EXPECT_EQ (offered[2].name, getSpeakerLayout (SpeakerLayoutID::Lfe2ch).name);
    EXPECT_EQ (offered[2].speakers.size(), 2u);
}

TEST (SpeakerLayoutCatalogue, SupportedLayoutsFitTheChannelCountInCatalogueOrder)
{
    struct Case
    {
        int channels;
        std::vector<int> ids;
    };

    // A layout fits when its speaker count is at most the channel count. The invalid layout is
    // never offered, even at 0 channels, where its empty speaker list would fit. At 8 channels,
    // Octagonal+SW (11) and Cube+SW (13) have 9 speakers and drop out. 22.0 (38) needs 22 channels
    // and 22.2 (39) needs 24, so the results for 21 and 22 channels differ only by 38.
    const Case cases[] = {
        { -1, {} },
        { 0, {} },
        { 1, { 40 } },
        { 2, { 0, 40, 41 } },
        { 3, { 0, 1, 40, 41 } },
        { 8, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 40, 41 } },
        { 21, joined (idRange (0, 37), { 40, 41 }) },
        { 22, joined (idRange (0, 38), { 40, 41 }) },
        { 24, idRange (0, 41) },
        { 100, idRange (0, 41) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        // Comparing id vectors checks both which layouts fit and that they come in catalogue
        // order.
        EXPECT_EQ (idsOf (getSupportedSpeakerLayouts (c.channels)), c.ids);
    }
}

} // namespace brisquel
