#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace brisquel
{

/** Every loudspeaker position the system knows, named by its label. Invalid is what a failed
    lookup yields.
*/
enum class SpeakerID : std::int32_t
{
    Invalid = -1,
    C, L30, R30, L45, R45, HL30, HR30, Ls110, Rs110, Lss110, Rss110, Lrs150, Rrs150,
    HLs110, HRs110, Ltr135, Rtr135, Ltf45, Rtf45, Ltm90, Rtm90, T0, HC0, Lw55, Rw55,
    SL90, SR90, BL135, BR135, BL150, BR150, BC180, BtFL, BtFR, BtBL, BtBR,
    TpFL, TpFR, TpBL, TpBR, FL45, FR45, FC, FLc22p5, FRc22p5, SiL90, SiR90,
    TpFL45, TpFR45, TpFC, TpC, TpBL135, TpBR135, TpSiL90, TpSiR90, TpBC180,
    BtFC0, BtFL45, BtFR45, LFE, LFEL40, LFER40
};

/** One loudspeaker of the catalogue; layouts and the activity store hold copies. */
struct Speaker
{
    SpeakerID id = SpeakerID::Invalid;
    std::function<juce::Image()> enabledIcon;
    std::function<juce::Image()> disabledIcon;

    /** Offset of the icon's centre from the layout view's reference point, in layout units;
        the front of the room is at negative y, the listener's left at negative x.
    */
    juce::Point<float> position;
    juce::String label;
    int isLfe = 0;
};

/** Builds the speaker catalogue: the invalid speaker first, then the speakers in ID order. */
std::vector<Speaker> createSpeakerDefs();

/** The speaker catalogue, built on first use and never changed afterwards. */
const std::vector<Speaker>& getSpeakers();

/** Lookups return the first match, or the catalogue's invalid speaker (never an element of
    a given list that lacks the ID or label).
*/
const Speaker& getSpeaker (SpeakerID id);
const Speaker& getSpeaker (const std::vector<Speaker>& speakers, SpeakerID id);
const Speaker& getSpeaker (const juce::String& label);
const Speaker& getSpeaker (const std::vector<Speaker>& speakers, const juce::String& label);

//==============================================================================
enum class SpeakerLayoutID : std::int32_t
{
    Invalid = -1,
    Stereo, LCR, Quadraphonic, QuadraphonicSW, Surround50, Surround51, Hexagonal, HexagonalSW,
    Surround70, Surround71, Octagonal, OctagonalSW, Cube, CubeSW, Surround90, Surround91,
    Surround504Tp30, Surround514Tp30, Surround504Tp45, Surround514Tp45,
    Surround5041Tp30, Surround5141Tp30, Surround5051Tp30, Surround5151Tp30,
    Surround702Tp45, Surround712Tp45, Surround704Tp30, Surround714Tp30,
    Surround704Tp45, Surround714Tp45, Surround7051Tp30, Surround7151Tp30,
    Surround706Tp45, Surround716Tp45, Surround904Tp45, Surround914Tp45,
    Surround906Tp45, Surround916Tp45, Surround220, Surround222, Lfe, Lfe2ch
};

/** A loudspeaker layout: speaker i is channel i. The name is the text by which the rest of
    the system (the "Channel Config" choices, saved state) refers to the layout.
*/
struct SpeakerLayout
{
    SpeakerLayoutID id = SpeakerLayoutID::Invalid;
    std::vector<Speaker> speakers;
    juce::String name;
};

/** Which layouts a user may choose; fixed when the product is built. */
enum class Edition : std::int32_t
{
    TwoChannel = 0,
    Multichannel = 1
};

/** Builds the layout catalogue: "Invalid" first, then the layouts in ID order. */
std::vector<SpeakerLayout> createSpeakerLayoutDefs();

/** The layout catalogue, built on first use (after the speaker catalogue) and never changed. */
const std::vector<SpeakerLayout>& getSpeakerLayouts();

/** The layouts an edition offers; any value but Multichannel offers the two-channel set. */
std::vector<SpeakerLayout> getValidSpeakerLayouts (Edition edition);

/** Lookups return the first match, or the catalogue's entry "Invalid" (never an element of
    a given list that lacks the ID or name). Names compare exactly, case and blanks included.
*/
const SpeakerLayout& getSpeakerLayout (SpeakerLayoutID id);
const SpeakerLayout& getSpeakerLayout (const std::vector<SpeakerLayout>& layouts, SpeakerLayoutID id);
const SpeakerLayout& getSpeakerLayout (const juce::String& name);
const SpeakerLayout& getSpeakerLayout (const std::vector<SpeakerLayout>& layouts, const juce::String& name);

/** Every layout (without "Invalid") with no more speakers than the given channel count,
    in catalogue order.
*/
std::vector<SpeakerLayout> getSupportedSpeakerLayouts (int numChannels);

} // namespace brisquel
