/*
 * Builds the speaker catalogue and the layout catalogue once, on first use, and answers lookups
 * into them by id, label or name. Each table row becomes a Speaker with lazy icon loaders and a
 * position computed from polar coordinates; the last three speakers are then moved onto a fixed
 * row, and both catalogues are sorted by id, keeping the first entry for each id. Layouts copy
 * their speakers out of the speaker catalogue, so that catalogue is built first. Every failed
 * lookup returns a reference to the first entry of the sorted catalogue it searched.
 */
#include "speakers/SpeakerLayout.h"

#include "ICON_DISABLED.h"
#include "ICON_ENABLED.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace brisquel
{

namespace
{
// The embedded PNG data for both states of one icon, as pointer and byte count; the data is read
// only when an icon source is called.
struct IconResources
{
    // Null (as in noIcon) makes the icon source return an empty juce::Image instead of decoding
    // anything.
    const char* enabledData;
    int enabledSize;
    const char* disabledData;
    int disabledSize;
};

// Both states of an icon come from the same file name, one from each namespace.
#define BRISQUEL_ICON(name) \
    IconResources { ICON_ENABLED::name##_png, ICON_ENABLED::name##_pngSize, \
                    ICON_DISABLED::name##_png, ICON_DISABLED::name##_pngSize }

// For the row with no picture; both of its icon sources yield empty images.
constexpr IconResources noIcon { nullptr, 0, nullptr, 0 };

// One row of the speaker table; makeSpeaker turns each row into a catalogue entry.
struct SpeakerRow
{
    SpeakerID id;
    const char* label;
    IconResources icon;
    // Distance from the room centre in layout units; for the last three rows placeLfeSpeakers
    // replaces the computed position, so their radius and azimuth are not used.
    double radius;
    double azimuthDegrees;
};

// Returns a loader rather than an image, so building the catalogue decodes no PNGs; decoding
// happens on the first call of each loader.
std::function<juce::Image()> makeIconSource (const char* data, int size)
{
    if (data == nullptr)
        return [] { return juce::Image(); };

    // The image cache decodes each file once; every speaker sharing the file shares the image.
    return [data, size] { return juce::ImageCache::getFromMemory (data, size); };
}

// Azimuth 0 is straight ahead, positive to the listener's left. Computed in double so that
// every platform stores the same floats.
juce::Point<float> positionFromPolar (double radius, double azimuthDegrees)
{
    // Turns the azimuth into a standard math angle. Azimuth 0 gives 90° and so a point straight up
    // the screen: radius 172.5 gives about (0, -172.5). Azimuth 90 (left) gives 0°, about (-172.5,
    // 0).
    const auto angle = (90.0 - azimuthDegrees) * juce::MathConstants<double>::pi / 180.0;
    // cos and sin of exact right angles are not exactly zero in double. So azimuth -180 gives 270°
    // and a tiny positive x with y = 172.5, where +180 would give a tiny negative x.
    return { (float) (-radius * std::cos (angle)), (float) (-radius * std::sin (angle)) };
}

// Every speaker leaves here with its trailing field zero; placeLfeSpeakers sets isLfe only on the
// last three entries.
Speaker makeSpeaker (const SpeakerRow& row)
{
    return { row.id,
             makeIconSource (row.icon.enabledData, row.icon.enabledSize),
             makeIconSource (row.icon.disabledData, row.icon.disabledSize),
             positionFromPolar (row.radius, row.azimuthDegrees),
             juce::String (row.label),
             0 };
}

// The LFE icons sit in a row below the room rather than on a circle.
void placeLfeSpeakers (std::vector<Speaker>& speakers)
{
    // Fixed points below the room, given in table order: LFE at x -107, LFEL40 at x -139 and
    // LFER40 at x -74, all at y 239.
    const juce::Point<float> lfePositions[] = { { -107.0f, 239.0f }, { -139.0f, 239.0f }, { -74.0f, 239.0f } };
    // Relies on the LFE rows being the last three of the table and on running before sorting. With
    // fewer than three entries this unsigned subtraction would wrap.
    const auto firstLfe = speakers.size() - std::size (lfePositions);

    for (size_t i = 0; i < std::size (lfePositions); ++i)
    {
        speakers[firstLfe + i].isLfe = 1;
        speakers[firstLfe + i].position = lfePositions[i];
    }
}

// Leaves the entries ordered by id with one entry per id. Entry needs an id member ordered by <
// and compared by ==.
template <typename Entry>
void sortByIdKeepingFirstOfEachId (std::vector<Entry>& entries)
{
    const auto idLess = [] (const Entry& a, const Entry& b) { return a.id < b.id; };
    const auto idEqual = [] (const Entry& a, const Entry& b) { return a.id == b.id; };

    // The sort is stable, so entries with equal ids keep their table order. For ids [3, 1, 3'] it
    // gives [1, 3, 3'].
    std::stable_sort (entries.begin(), entries.end(), idLess);
    // std::unique keeps the first of each run of equal ids, so [1, 3, 3'] becomes [1, 3]. A later
    // table row that repeats an id is silently dropped.
    entries.erase (std::unique (entries.begin(), entries.end(), idEqual), entries.end());
}

// The first entry that matches, found by a linear scan, or the fallback. The result is a
// reference, so both the list and the fallback must outlive its use.
template <typename Entry, typename Predicate>
const Entry& findFirstOr (const std::vector<Entry>& entries, const Entry& fallback, Predicate matches)
{
    const auto found = std::find_if (entries.begin(), entries.end(), matches);
    return found != entries.end() ? *found : fallback;
}

// The first entry of the sorted catalogue, which is never empty because the row table is not.
// Every failed speaker lookup returns this same object.
const Speaker& invalidSpeaker()
{
    return getSpeakers().front();
}

// The layout counterpart of invalidSpeaker: the first layout after sorting by id.
const SpeakerLayout& invalidSpeakerLayout()
{
    return getSpeakerLayouts().front();
}

// Copies each speaker's value out of the catalogue as it stands when the layout is built. An id
// that is not in the catalogue copies the fallback speaker.
SpeakerLayout makeLayout (SpeakerLayoutID id, const char* utf8Name, std::initializer_list<SpeakerID> speakerIds)
{
    // The name is read as UTF-8, so the degree signs in the u8 names survive the conversion to
    // juce::String.
    SpeakerLayout layout { id, {}, juce::String (juce::CharPointer_UTF8 (utf8Name)) };
    layout.speakers.reserve (speakerIds.size());

    for (auto speakerId : speakerIds)
        layout.speakers.push_back (getSpeaker (speakerId));

    return layout;
}
} // namespace

//==============================================================================
std::vector<Speaker> createSpeakerDefs()
{
    // Radii in layout units: 172.5 at ear height, 57.5 for the upper ring, 115 for the
    // bottom ring. The speakers straight behind use -180 degrees, which decides the sign
    // of their rounding residue in x. The LFE rows get their places afterwards.
    const SpeakerRow rows[] = {
        { SpeakerID::Invalid, "",        noIcon,                  0.0,    0.0 },
        { SpeakerID::C,       "C",       BRISQUEL_ICON (C),       172.5,  0.0 },
        { SpeakerID::L30,     "L30",     BRISQUEL_ICON (L),       172.5,  30.0 },
        { SpeakerID::R30,     "R30",     BRISQUEL_ICON (R),       172.5,  -30.0 },
        { SpeakerID::L45,     "L45",     BRISQUEL_ICON (L),       172.5,  45.0 },
        { SpeakerID::R45,     "R45",     BRISQUEL_ICON (R),       172.5,  -45.0 },
        { SpeakerID::HL30,    "HL30",    BRISQUEL_ICON (HL),      57.5,   30.0 },
        { SpeakerID::HR30,    "HR30",    BRISQUEL_ICON (HR),      57.5,   -30.0 },
        { SpeakerID::Ls110,   "Ls110",   BRISQUEL_ICON (Ls),      172.5,  110.0 },
        { SpeakerID::Rs110,   "Rs110",   BRISQUEL_ICON (Rs),      172.5,  -110.0 },
        { SpeakerID::Lss110,  "Lss110",  BRISQUEL_ICON (Lss),     172.5,  110.0 },
        { SpeakerID::Rss110,  "Rss110",  BRISQUEL_ICON (Rss),     172.5,  -110.0 },
        { SpeakerID::Lrs150,  "Lrs150",  BRISQUEL_ICON (Lrs),     172.5,  150.0 },
        { SpeakerID::Rrs150,  "Rrs150",  BRISQUEL_ICON (Rrs),     172.5,  -150.0 },
        { SpeakerID::HLs110,  "HLs110",  BRISQUEL_ICON (HLs),     57.5,   110.0 },
        { SpeakerID::HRs110,  "HRs110",  BRISQUEL_ICON (HRs),     57.5,   -110.0 },
        { SpeakerID::Ltr135,  "Ltr135",  BRISQUEL_ICON (Ltr),     57.5,   135.0 },
        { SpeakerID::Rtr135,  "Rtr135",  BRISQUEL_ICON (Rtr),     57.5,   -135.0 },
        { SpeakerID::Ltf45,   "Ltf45",   BRISQUEL_ICON (Ltf),     57.5,   45.0 },
        { SpeakerID::Rtf45,   "Rtf45",   BRISQUEL_ICON (Rtf),     57.5,   -45.0 },
        { SpeakerID::Ltm90,   "Ltm90",   BRISQUEL_ICON (Ltm),     57.5,   90.0 },
        { SpeakerID::Rtm90,   "Rtm90",   BRISQUEL_ICON (Rtm),     57.5,   -90.0 },
        { SpeakerID::T0,      "T0",      BRISQUEL_ICON (T),       0.0,    0.0 },
        { SpeakerID::HC0,     "HC0",     BRISQUEL_ICON (HC),      80.5,   0.0 },
        { SpeakerID::Lw55,    "Lw55",    BRISQUEL_ICON (Lw),      172.5,  55.0 },
        { SpeakerID::Rw55,    "Rw55",    BRISQUEL_ICON (Rw),      172.5,  -55.0 },
        { SpeakerID::SL90,    "SL90",    BRISQUEL_ICON (SL),      172.5,  90.0 },
        { SpeakerID::SR90,    "SR90",    BRISQUEL_ICON (SR),      172.5,  -90.0 },
        { SpeakerID::BL135,   "BL135",   BRISQUEL_ICON (BL),      172.5,  135.0 },
        { SpeakerID::BR135,   "BR135",   BRISQUEL_ICON (BR),      172.5,  -135.0 },
        { SpeakerID::BL150,   "BL150",   BRISQUEL_ICON (BL),      172.5,  150.0 },
        { SpeakerID::BR150,   "BR150",   BRISQUEL_ICON (BR),      172.5,  -150.0 },
        { SpeakerID::BC180,   "BC180",   BRISQUEL_ICON (BC),      172.5,  -180.0 },
        { SpeakerID::BtFL,    "BtFL",    BRISQUEL_ICON (BtFL),    115.0,  45.0 },
        { SpeakerID::BtFR,    "BtFR",    BRISQUEL_ICON (BtFR),    115.0,  -45.0 },
        { SpeakerID::BtBL,    "BtBL",    BRISQUEL_ICON (BtBL),    115.0,  135.0 },
        { SpeakerID::BtBR,    "BtBR",    BRISQUEL_ICON (BtBR),    115.0,  -135.0 },
        { SpeakerID::TpFL,    "TpFL",    BRISQUEL_ICON (TpFL),    57.5,   45.0 },
        { SpeakerID::TpFR,    "TpFR",    BRISQUEL_ICON (TpFR),    57.5,   -45.0 },
        { SpeakerID::TpBL,    "TpBL",    BRISQUEL_ICON (TpBL),    57.5,   135.0 },
        { SpeakerID::TpBR,    "TpBR",    BRISQUEL_ICON (TpBR),    57.5,   -135.0 },
        { SpeakerID::FL45,    "FL45",    BRISQUEL_ICON (FL),      172.5,  45.0 },
        { SpeakerID::FR45,    "FR45",    BRISQUEL_ICON (FR),      172.5,  -45.0 },
        { SpeakerID::FC,      "FC",      BRISQUEL_ICON (FC),      172.5,  0.0 },
        { SpeakerID::FLc22p5, "FLc22p5", BRISQUEL_ICON (FLc),     172.5,  22.5 },
        { SpeakerID::FRc22p5, "FRc22p5", BRISQUEL_ICON (FRc),     172.5,  -22.5 },
        { SpeakerID::SiL90,   "SiL90",   BRISQUEL_ICON (SiL),     172.5,  90.0 },
        { SpeakerID::SiR90,   "SiR90",   BRISQUEL_ICON (SiR),     172.5,  -90.0 },
        { SpeakerID::TpFL45,  "TpFL45",  BRISQUEL_ICON (TpFL),    57.5,   45.0 },
        { SpeakerID::TpFR45,  "TpFR45",  BRISQUEL_ICON (TpFR),    57.5,   -45.0 },
        { SpeakerID::TpFC,    "TpFC",    BRISQUEL_ICON (TpFC),    57.5,   0.0 },
        { SpeakerID::TpC,     "TpC",     BRISQUEL_ICON (TpC),     0.0,    0.0 },
        { SpeakerID::TpBL135, "TpBL135", BRISQUEL_ICON (TpBL),    57.5,   135.0 },
        { SpeakerID::TpBR135, "TpBR135", BRISQUEL_ICON (TpBR),    57.5,   -135.0 },
        { SpeakerID::TpSiL90, "TpSiL90", BRISQUEL_ICON (TpSiL),   57.5,   90.0 },
        { SpeakerID::TpSiR90, "TpSiR90", BRISQUEL_ICON (TpSiR),   57.5,   -90.0 },
        { SpeakerID::TpBC180, "TpBC180", BRISQUEL_ICON (TpBC),    57.5,   -180.0 },
        { SpeakerID::BtFC0,   "BtFC0",   BRISQUEL_ICON (BtFC),    115.0,  0.0 },
        { SpeakerID::BtFL45,  "BtFL45",  BRISQUEL_ICON (BtFL),    115.0,  45.0 },
        { SpeakerID::BtFR45,  "BtFR45",  BRISQUEL_ICON (BtFR),    115.0,  -45.0 },
        { SpeakerID::LFE,     "LFE",     BRISQUEL_ICON (LFE),     0.0,    0.0 },
        { SpeakerID::LFEL40,  "LFEL40",  BRISQUEL_ICON (LFE1),    0.0,    0.0 },
        { SpeakerID::LFER40,  "LFER40",  BRISQUEL_ICON (LFE2),    0.0,    0.0 },
    };

    // One slot per row; after sorting, entries with repeated ids are removed, so the result can
    // end up shorter.
    std::vector<Speaker> speakers;
    speakers.reserve (std::size (rows));

    for (const auto& row : rows)
        speakers.push_back (makeSpeaker (row));

    // Must run before sorting, because it finds the LFE speakers by their place at the end of
    // table order.
    placeLfeSpeakers (speakers);
    // From here on the catalogue's order is id order. The first entry is the lowest id, which is
    // what failed lookups fall back to.
    sortByIdKeepingFirstOfEachId (speakers);
    return speakers;
}

#undef BRISQUEL_ICON

const std::vector<Speaker>& getSpeakers()
{
    // Built on first use, so that other files' static data may use it at any time.
    static const std::vector<Speaker> speakers = createSpeakerDefs();
    // Later calls return the same vector, so references handed out by the lookups stay valid for
    // as long as the static does.
    return speakers;
}

// Searches the shared catalogue; see the overload below.
const Speaker& getSpeaker (SpeakerID id)
{
    return getSpeaker (getSpeakers(), id);
}

// Searches the given list, but the fallback still comes from the shared catalogue. The result may
// therefore refer into either vector.
const Speaker& getSpeaker (const std::vector<Speaker>& speakers, SpeakerID id)
{
    return findFirstOr (speakers, invalidSpeaker(), [id] (const Speaker& s) { return s.id == id; });
}

const Speaker& getSpeaker (const juce::String& label)
{
    return getSpeaker (getSpeakers(), label);
}

// Exact, case-sensitive String comparison; the first speaker in id order with that label wins.
const Speaker& getSpeaker (const std::vector<Speaker>& speakers, const juce::String& label)
{
    return findFirstOr (speakers, invalidSpeaker(), [&label] (const Speaker& s) { return s.label == label; });
}

//==============================================================================
std::vector<SpeakerLayout> createSpeakerLayoutDefs()
{
    using S = SpeakerID;
    using L = SpeakerLayoutID;

    // Display names are UTF-8. Layouts 22 and 23 carry U+2103 after "30" where the others
    // carry U+00B0; saved states and the parameter's choices depend on these exact texts.
    std::vector<SpeakerLayout> layouts {
        makeLayout (L::Invalid, "Invalid", {}),
        makeLayout (L::Stereo, "Stereo", { S::L30, S::R30 }),
        makeLayout (L::LCR, "LCR", { S::L30, S::C, S::R30 }),
        makeLayout (L::Quadraphonic, "Quadraphonic", { S::L45, S::R45, S::BL135, S::BR135 }),
        makeLayout (L::QuadraphonicSW, "Quadraphonic+SW", { S::L45, S::R45, S::BL135, S::BR135, S::LFE }),
        makeLayout (L::Surround50, "5.0ch", { S::L30, S::R30, S::C, S::Ls110, S::Rs110 }),
        makeLayout (L::Surround51, "5.1ch", { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110 }),
        makeLayout (L::Hexagonal, "Hexagonal", { S::L30, S::R30, S::SL90, S::SR90, S::BL150, S::BR150 }),
        makeLayout (L::HexagonalSW, "Hexagonal+SW", { S::L30, S::R30, S::SL90, S::SR90, S::BL150, S::BR150, S::LFE }),
        makeLayout (L::Surround70, "7.0ch", { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150 }),
        makeLayout (L::Surround71, "7.1ch", { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150 }),
        makeLayout (L::Octagonal, "Octagonal", { S::L45, S::R45, S::C, S::BL135, S::BR135, S::BC180, S::SL90, S::SR90 }),
        makeLayout (L::OctagonalSW, "Octagonal+SW",
                    { S::L45, S::R45, S::C, S::BL135, S::BR135, S::BC180, S::SL90, S::SR90, S::LFE }),
        makeLayout (L::Cube, "Cube", { S::BtFL, S::BtFR, S::BtBL, S::BtBR, S::TpFL, S::TpFR, S::TpBL, S::TpBR }),
        makeLayout (L::CubeSW, "Cube+SW",
                    { S::BtFL, S::BtFR, S::BtBL, S::BtBR, S::TpFL, S::TpFR, S::TpBL, S::TpBR, S::LFE }),
        makeLayout (L::Surround90, "9.0ch",
                    { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55 }),
        makeLayout (L::Surround91, "9.1ch",
                    { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55 }),
        makeLayout (L::Surround504Tp30, u8"5.0.4ch (Tp 30°)",
                    { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110 }),
        makeLayout (L::Surround514Tp30, u8"5.1.4ch (Tp 30°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110 }),
        makeLayout (L::Surround504Tp45, u8"5.0.4ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround514Tp45, u8"5.1.4ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround5041Tp30, u8"5.0.4.1ch (Tp 30° 90°)",
                    { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0 }),
        makeLayout (L::Surround5141Tp30, u8"5.1.4.1ch (Tp 30° 90°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110,
                      S::T0 }),
        makeLayout (L::Surround5051Tp30, u8"5.0.5.1ch (Tp 30℃ 90°)",
                    { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0,
                      S::HC0 }),
        makeLayout (L::Surround5151Tp30, u8"5.1.5.1ch (Tp 30℃ 90°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110,
                      S::T0, S::HC0 }),
        makeLayout (L::Surround702Tp45, u8"7.0.2ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltm90, S::Rtm90 }),
        makeLayout (L::Surround712Tp45, u8"7.1.2ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltm90, S::Rtm90 }),
        makeLayout (L::Surround704Tp30, u8"7.0.4ch (Tp 30°)",
                    { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30, S::HLs110,
                      S::HRs110 }),
        makeLayout (L::Surround714Tp30, u8"7.1.4ch (Tp 30°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30,
                      S::HLs110, S::HRs110 }),
        makeLayout (L::Surround704Tp45, u8"7.0.4ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45,
                      S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround714Tp45, u8"7.1.4ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45,
                      S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround7051Tp30, u8"7.0.5.1ch (Tp 30° 90°)",
                    { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30, S::HLs110,
                      S::HRs110, S::T0, S::HC0 }),
        makeLayout (L::Surround7151Tp30, u8"7.1.5.1ch (Tp 30° 90°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30,
                      S::HLs110, S::HRs110, S::T0, S::HC0 }),
        makeLayout (L::Surround706Tp45, u8"7.0.6ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45,
                      S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround716Tp45, u8"7.1.6ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45,
                      S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround904Tp45, u8"9.0.4ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55,
                      S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround914Tp45, u8"9.1.4ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55,
                      S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround906Tp45, u8"9.0.6ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55,
                      S::Ltf45, S::Rtf45, S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround916Tp45, u8"9.1.6ch (Tp 45°)",
                    { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55,
                      S::Ltf45, S::Rtf45, S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 }),
        makeLayout (L::Surround220, "22.0ch",
                    { S::FL45, S::FR45, S::FC, S::BL135, S::BR135, S::FLc22p5, S::FRc22p5, S::BC180, S::SiL90,
                      S::SiR90, S::TpFL45, S::TpFR45, S::TpFC, S::TpC, S::TpBL135, S::TpBR135, S::TpSiL90,
                      S::TpSiR90, S::TpBC180, S::BtFC0, S::BtFL45, S::BtFR45 }),
        makeLayout (L::Surround222, "22.2ch",
                    { S::FL45, S::FR45, S::FC, S::LFEL40, S::BL135, S::BR135, S::FLc22p5, S::FRc22p5, S::BC180,
                      S::LFER40, S::SiL90, S::SiR90, S::TpFL45, S::TpFR45, S::TpFC, S::TpC, S::TpBL135,
                      S::TpBR135, S::TpSiL90, S::TpSiR90, S::TpBC180, S::BtFC0, S::BtFL45, S::BtFR45 }),
        makeLayout (L::Lfe, "LFE", { S::LFE }),
        makeLayout (L::Lfe2ch, "LFE2ch", { S::LFEL40, S::LFER40 }),
    };

    // As with speakers, lookups and getValidSpeakerLayouts see id order, not the order written
    // above. A repeated layout id keeps its first definition.
    sortByIdKeepingFirstOfEachId (layouts);
    return layouts;
}

const std::vector<SpeakerLayout>& getSpeakerLayouts()
{
    // Built on first use, after (and so destroyed before) the speaker catalogue it copies from.
    static const std::vector<SpeakerLayout> layouts = createSpeakerLayoutDefs();
    return layouts;
}

// Returns copies, not references. The multichannel edition gets every layout but the first one
// after sorting, which is the fallback for failed lookups. Any other edition gets exactly three
// layouts, in the order listed here.
std::vector<SpeakerLayout> getValidSpeakerLayouts (Edition edition)
{
    if (edition == Edition::Multichannel)
        return { std::next (getSpeakerLayouts().begin()), getSpeakerLayouts().end() };

    // Each entry is copied from a lookup by id. An id missing from the catalogue would add a copy
    // of the fallback layout instead.
    return { getSpeakerLayout (SpeakerLayoutID::Stereo),
             getSpeakerLayout (SpeakerLayoutID::Lfe),
             getSpeakerLayout (SpeakerLayoutID::Lfe2ch) };
}

const SpeakerLayout& getSpeakerLayout (SpeakerLayoutID id)
{
    return getSpeakerLayout (getSpeakerLayouts(), id);
}

// Linear search by id; if no entry matches, the result refers to the shared fallback, even when
// another list was passed in.
const SpeakerLayout& getSpeakerLayout (const std::vector<SpeakerLayout>& layouts, SpeakerLayoutID id)
{
    return findFirstOr (layouts, invalidSpeakerLayout(), [id] (const SpeakerLayout& l) { return l.id == id; });
}

const SpeakerLayout& getSpeakerLayout (const juce::String& name)
{
    return getSpeakerLayout (getSpeakerLayouts(), name);
}

// The whole name must match character for character, so a saved name with any different character
// resolves to the fallback layout.
const SpeakerLayout& getSpeakerLayout (const std::vector<SpeakerLayout>& layouts, const juce::String& name)
{
    return findFirstOr (layouts, invalidSpeakerLayout(), [&name] (const SpeakerLayout& l) { return l.name == name; });
}

// Every layout except Invalid whose speaker count fits the given channel count, in id order. For 2
// channels this gives Stereo (2 speakers), LFE (1) and LFE2ch (2). Zero or a negative count gives
// an empty list.
std::vector<SpeakerLayout> getSupportedSpeakerLayouts (int numChannels)
{
    std::vector<SpeakerLayout> supported;

    // The check uses the speaker count alone, so a layout with fewer speakers than channels is
    // also offered.
    for (const auto& layout : getSpeakerLayouts())
        if (layout.id != SpeakerLayoutID::Invalid && (int) layout.speakers.size() <= numChannels)
            supported.push_back (layout);

    return supported;
}

} // namespace brisquel
