/*
 * Builds the fixed catalogue of loudspeaker positions and speaker layouts from two constant
 * tables, and from them the list of impulse-response files to write. Both catalogues are built
 * once, on first call, into function-local statics. Building the layouts looks speakers up by
 * label, so the first call to allLayouts also builds the speaker list. A layout's file labels come
 * either from its own row or from the icons of its speakers. allIrFiles pairs each layout position
 * with a numbered file name and a pointer into the speaker catalogue, which is a const static and
 * so is never changed after it is built.
 */
#include "Layouts.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace kelo::irgen
{

namespace
{
    // Cube corners sit on the diagonals: atan(1 / sqrt(2)).
    constexpr double cubeElevation = 35.26;

    // One row of the speaker table. The label is the key that layout rows and speakerByLabel
    // match, and the icon is the default file-name label. Several rows share an icon, such as BL
    // for both BL135 and BL150.
    struct SpeakerRow
    {
        const char* label;
        const char* icon;
        double azimuth;
        double elevation;
    };

    // Only the azimuth is compared with this value when the speaker list is built. An LFE speaker
    // keeps the Speaker defaults of zero azimuth and elevation.
    constexpr double noDirection = 1.0e9; // marks the low-frequency channels

    // Order matters only for lookups: speakerByLabel returns the first row whose label matches,
    // and allSpeakers keeps this order.
    constexpr SpeakerRow speakerRows[] = {
        // ear level
        { "C", "C", 0.0, 0.0 },
        { "L30", "L", 30.0, 0.0 },          { "R30", "R", -30.0, 0.0 },
        { "L45", "L", 45.0, 0.0 },          { "R45", "R", -45.0, 0.0 },
        { "Ls110", "Ls", 110.0, 0.0 },      { "Rs110", "Rs", -110.0, 0.0 },
        { "Lss110", "Lss", 110.0, 0.0 },    { "Rss110", "Rss", -110.0, 0.0 },
        { "Lrs150", "Lrs", 150.0, 0.0 },    { "Rrs150", "Rrs", -150.0, 0.0 },
        { "Lw55", "Lw", 55.0, 0.0 },        { "Rw55", "Rw", -55.0, 0.0 },
        { "SL90", "SL", 90.0, 0.0 },        { "SR90", "SR", -90.0, 0.0 },
        { "SiL90", "SiL", 90.0, 0.0 },      { "SiR90", "SiR", -90.0, 0.0 },
        { "BL135", "BL", 135.0, 0.0 },      { "BR135", "BR", -135.0, 0.0 },
        { "BL150", "BL", 150.0, 0.0 },      { "BR150", "BR", -150.0, 0.0 },
        { "BC180", "BC", -180.0, 0.0 },
        { "FL45", "FL", 45.0, 0.0 },        { "FR45", "FR", -45.0, 0.0 },
        { "FC", "FC", 0.0, 0.0 },
        { "FLc22p5", "FLc", 22.5, 0.0 },    { "FRc22p5", "FRc", -22.5, 0.0 },
        // height 30
        { "HL30", "HL", 30.0, 30.0 },       { "HR30", "HR", -30.0, 30.0 },
        { "HLs110", "HLs", 110.0, 30.0 },   { "HRs110", "HRs", -110.0, 30.0 },
        { "HC0", "HC", 0.0, 30.0 },
        // height 45
        { "Ltf45", "Ltf", 45.0, 45.0 },     { "Rtf45", "Rtf", -45.0, 45.0 },
        { "Ltm90", "Ltm", 90.0, 45.0 },     { "Rtm90", "Rtm", -90.0, 45.0 },
        { "Ltr135", "Ltr", 135.0, 45.0 },   { "Rtr135", "Rtr", -135.0, 45.0 },
        // overhead
        { "T0", "T", 0.0, 90.0 },
        { "TpC", "TpC", 0.0, 90.0 },
        // cube corners
        { "TpFL", "TpFL", 45.0, cubeElevation },     { "TpFR", "TpFR", -45.0, cubeElevation },
        { "TpBL", "TpBL", 135.0, cubeElevation },    { "TpBR", "TpBR", -135.0, cubeElevation },
        { "BtFL", "BtFL", 45.0, -cubeElevation },    { "BtFR", "BtFR", -45.0, -cubeElevation },
        { "BtBL", "BtBL", 135.0, -cubeElevation },   { "BtBR", "BtBR", -135.0, -cubeElevation },
        // upper layer of 22.2
        { "TpFL45", "TpFL", 45.0, 35.0 },   { "TpFR45", "TpFR", -45.0, 35.0 },
        { "TpFC", "TpFC", 0.0, 35.0 },
        { "TpBL135", "TpBL", 135.0, 35.0 }, { "TpBR135", "TpBR", -135.0, 35.0 },
        { "TpSiL90", "TpSiL", 90.0, 35.0 }, { "TpSiR90", "TpSiR", -90.0, 35.0 },
        { "TpBC180", "TpBC", -180.0, 35.0 },
        // lower layer of 22.2
        { "BtFC0", "BtFC", 0.0, -20.0 },
        { "BtFL45", "BtFL", 45.0, -20.0 },  { "BtFR45", "BtFR", -45.0, -20.0 },
        // low-frequency channels
        { "LFE", "LFE", noDirection, noDirection },
        { "LFEL40", "LFE1", noDirection, noDirection },
        { "LFER40", "LFE2", noDirection, noDirection },
    };

    // One layout. Its channel order is the order of the labels in the speakers string, and
    // fileLabels, when present, must hold the same number of words.
    struct LayoutRow
    {
        const char* prefix;
        const char* speakers;
        const char* fileLabels; // nullptr: the speakers' icon names
    };

    // When fileLabels is null, each file is named after its speaker's icon. The Hexagonal rows
    // give their own list instead, so for example L30 is written as FL rather than L.
    constexpr LayoutRow layoutRows[] = {
        { "Stereo", "L30 R30", nullptr },
        { "LCR", "L30 C R30", nullptr },
        { "Quadraphonic", "L45 R45 BL135 BR135", nullptr },
        { "Quadraphonic_SW", "L45 R45 BL135 BR135 LFE", nullptr },
        { "_5_0ch", "L30 R30 C Ls110 Rs110", nullptr },
        { "_5_1ch", "L30 R30 C LFE Ls110 Rs110", nullptr },
        { "Hexagonal", "L30 R30 SL90 SR90 BL150 BR150", "FL FR SL SR BL BR" },
        { "Hexagonal_SW", "L30 R30 SL90 SR90 BL150 BR150 LFE", "FL FR SL SR BL BR LFE" },
        { "_7_0ch", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150", nullptr },
        { "_7_1ch", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150", nullptr },
        { "Octagonal", "L45 R45 C BL135 BR135 BC180 SL90 SR90", nullptr },
        { "Octagonal_SW", "L45 R45 C BL135 BR135 BC180 SL90 SR90 LFE", nullptr },
        { "Cube", "BtFL BtFR BtBL BtBR TpFL TpFR TpBL TpBR", nullptr },
        { "Cube_SW", "BtFL BtFR BtBL BtBR TpFL TpFR TpBL TpBR LFE", nullptr },
        { "_9_0ch", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55", nullptr },
        { "_9_1ch", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55", nullptr },
        { "_5_0_4ch__Tp_30___", "L30 R30 C Ls110 Rs110 HL30 HR30 HLs110 HRs110", nullptr },
        { "_5_1_4ch__Tp_30___", "L30 R30 C LFE Ls110 Rs110 HL30 HR30 HLs110 HRs110", nullptr },
        { "_5_0_4ch__Tp_45___", "L30 R30 C Ls110 Rs110 Ltf45 Rtf45 Ltr135 Rtr135", nullptr },
        { "_5_1_4ch__Tp_45___", "L30 R30 C LFE Ls110 Rs110 Ltf45 Rtf45 Ltr135 Rtr135", nullptr },
        { "_5_0_4_1ch__Tp_30___90___", "L30 R30 C Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0", nullptr },
        { "_5_1_4_1ch__Tp_30___90___", "L30 R30 C LFE Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0", nullptr },
        { "_5_0_5_1ch__Tp_30___90___", "L30 R30 C Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0 HC0", nullptr },
        { "_5_1_5_1ch__Tp_30___90___", "L30 R30 C LFE Ls110 Rs110 HL30 HR30 HLs110 HRs110 T0 HC0", nullptr },
        { "_7_0_2ch__Tp_45___", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Ltm90 Rtm90", nullptr },
        { "_7_1_2ch__Tp_45___", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Ltm90 Rtm90", nullptr },
        { "_7_0_4ch__Tp_30___", "L30 R30 C Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110", nullptr },
        { "_7_1_4ch__Tp_30___", "L30 R30 C LFE Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110", nullptr },
        { "_7_0_4ch__Tp_45___", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltr135 Rtr135", nullptr },
        { "_7_1_4ch__Tp_45___", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltr135 Rtr135", nullptr },
        { "_7_0_5_1ch__Tp_30___90___", "L30 R30 C Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110 T0 HC0", nullptr },
        { "_7_1_5_1ch__Tp_30___90___", "L30 R30 C LFE Ls110 Rs110 Lrs150 Rrs150 HL30 HR30 HLs110 HRs110 T0 HC0", nullptr },
        { "_7_0_6ch__Tp_45___", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135", nullptr },
        { "_7_1_6ch__Tp_45___", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135", nullptr },
        { "_9_0_4ch__Tp_45___", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltr135 Rtr135", nullptr },
        { "_9_1_4ch__Tp_45___", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltr135 Rtr135", nullptr },
        { "_9_0_6ch__Tp_45___", "L30 R30 C Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135", nullptr },
        { "_9_1_6ch__Tp_45___", "L30 R30 C LFE Lss110 Rss110 Lrs150 Rrs150 Lw55 Rw55 Ltf45 Rtf45 Ltm90 Rtm90 Ltr135 Rtr135", nullptr },
        { "_22_0ch",
          "FL45 FR45 FC BL135 BR135 FLc22p5 FRc22p5 BC180 SiL90 SiR90 TpFL45 TpFR45 TpFC TpC "
          "TpBL135 TpBR135 TpSiL90 TpSiR90 TpBC180 BtFC0 BtFL45 BtFR45",
          nullptr },
        { "_22_2ch",
          "FL45 FR45 FC LFEL40 BL135 BR135 FLc22p5 FRc22p5 BC180 LFER40 SiL90 SiR90 TpFL45 TpFR45 "
          "TpFC TpC TpBL135 TpBR135 TpSiL90 TpSiR90 TpBC180 BtFC0 BtFL45 BtFR45",
          nullptr },
        { "LFE", "LFE", nullptr },
        { "LFE2ch", "LFEL40 LFER40", nullptr },
    };

    // Splits on any run of whitespace with stream extraction, so repeated spaces give no empty
    // words, and an empty string gives an empty vector.
    std::vector<std::string> splitWords (const char* text)
    {
        std::vector<std::string> words;
        std::istringstream in (text);
        for (std::string w; in >> w;)
            words.push_back (w);
        return words;
    }

    // Copies each table row into a Speaker, keeping table order.
    std::vector<Speaker> buildSpeakers()
    {
        std::vector<Speaker> speakers;
        for (const auto& row : speakerRows)
        {
            Speaker s;
            s.label = row.label;
            s.icon = row.icon;
            s.lfe = row.azimuth == noDirection;
            // Angles are copied only for directional rows, so the sentinel value never reaches
            // callers.
            if (! s.lfe)
            {
                s.azimuth = row.azimuth;
                s.elevation = row.elevation;
            }
            speakers.push_back (s);
        }
        return speakers;
    }

    // Resolves each row into a Layout. Without explicit file labels it looks up every speaker
    // label, so an unknown label throws invalid_argument from speakerByLabel. With explicit
    // labels, the speaker labels are not checked here; they are checked only when allIrFiles
    // resolves them.
    std::vector<Layout> buildLayouts()
    {
        std::vector<Layout> layouts;
        for (const auto& row : layoutRows)
        {
            Layout layout;
            layout.prefix = row.prefix;
            layout.speakers = splitWords (row.speakers);
            if (row.fileLabels != nullptr)
                layout.fileLabels = splitWords (row.fileLabels);
            else
                for (const auto& label : layout.speakers)
                    layout.fileLabels.push_back (speakerByLabel (label).icon);

            // Explicit file labels are counted against the speakers, for example seven each in
            // Hexagonal_SW. A mismatch throws logic_error, and because this happens inside a
            // static initializer, the next call to allLayouts tries again.
            if (layout.fileLabels.size() != layout.speakers.size())
                throw std::logic_error ("file labels do not match speakers in layout " + layout.prefix);
            layouts.push_back (std::move (layout));
        }
        return layouts;
    }
} // namespace

// Built on first call. C++ runs this initialization once even with concurrent callers, and the
// returned reference stays valid for the rest of the program.
const std::vector<Speaker>& allSpeakers()
{
    static const std::vector<Speaker> speakers = buildSpeakers();
    return speakers;
}

// A linear search over the whole list on every call. It returns the first match or throws
// invalid_argument naming the label.
const Speaker& speakerByLabel (const std::string& label)
{
    for (const auto& s : allSpeakers())
        if (s.label == label)
            return s;
    throw std::invalid_argument ("unknown speaker label: " + label);
}

// Building the layouts calls speakerByLabel and so allSpeakers, which makes the speaker list ready
// before the first layout is made.
const std::vector<Layout>& allLayouts()
{
    static const std::vector<Layout> layouts = buildLayouts();
    return layouts;
}

// Builds a new vector on every call, layout by layout and then channel by channel; nothing is
// cached.
std::vector<IrFile> allIrFiles()
{
    std::vector<IrFile> files;
    for (const auto& layout : allLayouts())
    {
        for (std::size_t i = 0; i < layout.speakers.size(); ++i)
        {
            char number[24];
            // Channel numbers start at 1 and have at least two digits. For example, index 3 of
            // _5_1ch prints 04, and since the speaker there is LFE, the file becomes
            // _5_1ch_04_LFE.wav.
            std::snprintf (number, sizeof number, "%02zu", i + 1);
            IrFile file;
            file.fileName = layout.prefix + "_" + number + "_" + layout.fileLabels[i] + ".wav";
            file.layout = layout.prefix;
            // speakerByLabel throws for a label missing from the speaker table, which ends the
            // whole listing. The stored pointer refers into the static speaker vector.
            file.speaker = &speakerByLabel (layout.speakers[i]);
            files.push_back (std::move (file));
        }
    }
    return files;
}

} // namespace kelo::irgen
