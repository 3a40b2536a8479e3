// The embedded responses: one list per layout, in speaker order, of byte-exact WAV files.
#include "IR_FILES.h"
#include "engine/BinauralProcessor.h"
#include "support/EmbeddedResponses.h"

#include <gtest/gtest.h>

#include <cctype>

namespace brisquel
{
namespace
{
/** The resource prefix of a layout, from its display name. */
std::string prefixOf (const juce::String& displayName)
{
    // Maps one character spelling onto another before the loop, so a layout name using either
    // spelling gives the same prefix.
    const auto name = displayName.replace (juce::CharPointer_UTF8 ("\xe2\x84\x83"), juce::CharPointer_UTF8 ("\xc2\xb0"));
    std::string prefix;
    // Iterating a juce::String yields whole code points, not UTF-8 bytes. The comparisons below
    // therefore test characters, and the (char) cast keeps only the low byte of anything else.
    for (auto c : name)
    {
        if (c == 0xb0)
            prefix += "__";
        else if (c == '.' || c == ' ' || c == '(' || c == ')' || c == '+')
            prefix += '_';
        else
            prefix += (char) c;
    }
    // C++ identifiers cannot start with a digit, so a name such as "7.1ch" becomes "_7_1ch",
    // matching IR_FILES::_7_1ch_05_Lss_wav below.
    return juce::CharacterFunctions::isDigit (name[0]) ? "_" + prefix : prefix;
}

/** The file label of a speaker: its label without the angle, except the two 22.2 subwoofers. */
std::string fileLabelOf (const juce::String& speakerLabel)
{
    // Stripping would give "LFEL" and "LFER"; these files are numbered instead, as
    // _22_2ch_04_LFE1_wav shows.
    if (speakerLabel == "LFEL40") return "LFE1";
    if (speakerLabel == "LFER40") return "LFE2";
    // "L30" → "L", "FLc22p5" → "FLc", "BtFC0" → "BtFC"
    auto label = speakerLabel.toStdString();
    // Pops trailing digits, and pops a 'p' only when a digit precedes it, so a label like "Top"
    // keeps its p. A label made only of digits would shrink to empty.
    while (! label.empty() && (std::isdigit ((unsigned char) label.back()) || (label.back() == 'p' && label.size() > 1 && std::isdigit ((unsigned char) label[label.size() - 2]))))
        label.pop_back();
    return label;
}

std::string expectedResourceName (const SpeakerLayout& layout, size_t position)
{
    auto label = fileLabelOf (layout.speakers[position].label);
    // The first two speakers of both hexagonal layouts have files labelled FL and FR, whatever
    // their speaker labels say.
    if ((layout.name == "Hexagonal" || layout.name == "Hexagonal+SW") && position < 2)
        label = position == 0 ? "FL" : "FR";

    // One-based and two digits wide, so position 4 gives "05". With prefix "_7_1ch" and label
    // "Lss" the name becomes "_7_1ch_05_Lss_wav".
    const auto number = juce::String (position + 1).paddedLeft ('0', 2).toStdString();
    return prefixOf (layout.name) + "_" + number + "_" + label + "_wav";
}

std::vector<juce::uint8> expectedHeader()
{
    // Every byte not written below stays zero, so the comparison also demands zero padding and
    // empty text fields.
    std::vector<juce::uint8> header (test::responseDataOffset, 0);
    auto put = [&] (size_t offset, const char* text) { std::memcpy (&header[offset], text, std::strlen (text)); };
    // Both integer helpers write little-endian, as RIFF requires.
    auto put16 = [&] (size_t offset, juce::uint16 v) { header[offset] = (juce::uint8) v; header[offset + 1] = (juce::uint8) (v >> 8); };
    auto put32 = [&] (size_t offset, juce::uint32 v) { for (int i = 0; i < 4; ++i) header[offset + (size_t) i] = (juce::uint8) (v >> (8 * i)); };

    // The RIFF size is the file size less its first 8 bytes: 262846 - 8 = 262838.
    put (0, "RIFF"); put32 (4, 262838); put (8, "WAVE");
    // A 28-byte payload after the 8-byte header at 12 ends at 48, where fmt begins.
    put (12, "JUNK"); put32 (16, 28);
    // Format 3 is IEEE float. Two channels of 4 bytes give a block align of 8, and 192000 × 8 =
    // 1536000 bytes per second.
    put (48, "fmt "); put32 (52, 16); put16 (56, 3); put16 (58, 2); put32 (60, 192000); put32 (64, 1536000); put16 (68, 8); put16 (70, 32);
    // 32768 frames at 8 bytes each are the 262144 data bytes declared below.
    put (72, "fact"); put32 (76, 4); put32 (80, 32768);
    // A 602-byte payload starting at 92 ends at 694, where the data chunk begins.
    put (84, "bext"); put32 (88, 602);
    // Byte 438 is 346 bytes into the bext payload, the version field in the broadcast-wave layout.
    put16 (438, 1);
    // The data header ends at byte 702, and 702 + 262144 = 262846, the size every file must have.
    put (694, "data"); put32 (698, 262144);
    return header;
}

bool isDateOrTime (const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        // Ten characters must read dddd-dd-dd; any other length must read dd-dd-dd.
        const bool separator = (length == 10 ? (i == 4 || i == 7) : (i == 2 || i == 5));
        if (separator ? text[i] != '-' : ! juce::CharacterFunctions::isDigit (text[i]))
            return false;
    }
    return true;
}
} // namespace

TEST (ImpulseResponseCatalogue, EveryLayoutListsItsFilesInSpeakerOrder)
{
    int files = 0;
    for (int id = 0; id <= 41; ++id)
    {
        const auto& layout = getSpeakerLayout ((SpeakerLayoutID) id);
        const auto& list = GetIRBinaryListOf ((SpeakerLayoutID) id);
        SCOPED_TRACE (layout.name);
        // Stopping on a count mismatch keeps expectedResourceName from indexing speakers past
        // their end.
        ASSERT_EQ (list.size(), layout.speakers.size());

        for (size_t k = 0; k < list.size(); ++k)
        {
            const auto name = expectedResourceName (layout, k);
            int size = 0;
            // Checks pointer identity: the list must hand out the embedded resource itself, found
            // under its derived name.
            EXPECT_EQ (list[k].data, IR_FILES::getNamedResource (name.c_str(), size)) << name;
            EXPECT_EQ (list[k].size, 262846);
        }
        files += (int) list.size();
    }
    // Both totals must agree, so no embedded file sits outside every layout list.
    EXPECT_EQ (files, 414);
    EXPECT_EQ (IR_FILES::namedResourceListSize, 414);
}

TEST (ImpulseResponseCatalogue, NamedExamples)
{
    EXPECT_EQ (GetIRBinaryListOf ((SpeakerLayoutID) 9)[4].data, IR_FILES::_7_1ch_05_Lss_wav);
    EXPECT_EQ (IR_FILES::_7_1ch_05_Lss_wavSize, 262846);
    EXPECT_EQ (GetIRBinaryListOf ((SpeakerLayoutID) 40)[0].data, IR_FILES::LFE_01_LFE_wav);
    EXPECT_EQ (GetIRBinaryListOf ((SpeakerLayoutID) 6)[0].data, IR_FILES::Hexagonal_01_FL_wav);
    EXPECT_EQ (GetIRBinaryListOf ((SpeakerLayoutID) 6)[1].data, IR_FILES::Hexagonal_02_FR_wav);
    EXPECT_EQ (GetIRBinaryListOf ((SpeakerLayoutID) 39)[3].data, IR_FILES::_22_2ch_04_LFE1_wav);
    EXPECT_EQ (GetIRBinaryListOf ((SpeakerLayoutID) 39)[9].data, IR_FILES::_22_2ch_10_LFE2_wav);
    EXPECT_EQ (GetIRBinaryListOf ((SpeakerLayoutID) 22)[10].data, IR_FILES::_5_0_5_1ch__Tp_30___90____11_HC_wav);
}

TEST (ImpulseResponseCatalogue, UnknownLayoutsThrow)
{
    for (int id : { -1, 42, -5, 1000 })
    {
        try
        {
            // Ids below 0 or above 41 must throw this exact runtime_error. ADD_FAILURE runs only
            // when the call returns normally.
            GetIRBinaryListOf ((SpeakerLayoutID) id);
            ADD_FAILURE() << id << " did not throw";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "Invalid SpeakerLayoutID is specified.");
        }
    }
}

TEST (ImpulseResponseCatalogue, EveryFileHasTheExactHeaderAndFiniteSamples)
{
    const auto header = expectedHeader();
    for (int i = 0; i < IR_FILES::namedResourceListSize; ++i)
    {
        const char* name = IR_FILES::namedResourceList[i];
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = (const juce::uint8*) IR_FILES::getNamedResource (name, size);
        ASSERT_EQ (size, 262846);

        for (size_t offset = 0; offset < header.size(); ++offset)
        {
            // The 18 bytes from 412 hold a 10-character date and an 8-character time, which differ
            // from file to file.
            if (offset >= 412 && offset < 430)
                continue; // origination date and time: checked for their form below
            ASSERT_EQ (data[offset], header[offset]) << "byte " << offset;
        }
        EXPECT_TRUE (isDateOrTime ((const char*) data + 412, 10));
        EXPECT_TRUE (isDateOrTime ((const char*) data + 422, 8));

        // Reads the samples through the engine's metadata type and requires every sample of both
        // ears to be finite.
        const IrBinaryMetaData file { (const char*) data, size };
        for (int ear = 0; ear < 2; ++ear)
            for (auto sample : test::earOf (file, ear))
                ASSERT_TRUE (std::isfinite (sample));
    }
}

} // namespace brisquel
