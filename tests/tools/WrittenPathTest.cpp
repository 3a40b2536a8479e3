// A path as written: its parts as the system reads them, and its bytes as text for messages,
// where each byte that is not part of valid UTF-8 stands for itself.
#include "WrittenPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::host
{
namespace
{
std::vector<juce::juce_wchar> charactersOf (const juce::String& text)
{
    std::vector<juce::juce_wchar> characters;
    for (auto character : text)
        characters.push_back (character);
    return characters;
}

struct TextCase
{
    const char* name;
    std::string bytes;
    std::vector<juce::juce_wchar> characters;
};

const TextCase textCases[] = {
    { "Ascii", "out.wav", { 'o', 'u', 't', '.', 'w', 'a', 'v' } },
    { "TwoThreeAndFourBytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa7", { 0xe9, 0x20ac, 0x1f3a7 } },
    { "Latin1", "caf\xe9.wav", { 'c', 'a', 'f', 0xdce9, '.', 'w', 'a', 'v' } },
    { "StrayContinuation", "\x80x", { 0xdc80, 'x' } },
    { "Overlong", "\xc0\xaf", { 0xdcc0, 0xdcaf } },
    { "EncodedSurrogate", "\xed\xa0\x80", { 0xdced, 0xdca0, 0xdc80 } },
    { "PastTheLastCodePoint", "\xf4\x90\x80\x80", { 0xdcf4, 0xdc90, 0xdc80, 0xdc80 } },
    { "CutShortAtTheEnd", "a\xe2\x82", { 'a', 0xdce2, 0xdc82 } },
    { "LeadWithoutItsContinuation", "\xe2x\x82", { 0xdce2, 'x', 0xdc82 } },
};
} // namespace

TEST (WrittenPath, TextForMessagesKeepsEveryByte)
{
    for (const auto& row : textCases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (charactersOf (WrittenPath::textOf (row.bytes)), row.characters);
    }
}

TEST (WrittenPath, PartsAreTakenAsWritten)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* lastPart;
        bool namesAFolder;
    };
    const Case cases[] = {
        { "out.wav", ".", "out.wav", false },
        { "/out.wav", "/", "out.wav", false },
        { "lk/../out.wav", "lk/..", "out.wav", false },
        { "~/t.wav", "~", "t.wav", false },
        { "~x.wav", ".", "~x.wav", false },
        { "dir/", "dir", "", true },
        { "dir/.", "dir", ".", true },
        { "lk/..", "lk", "..", true },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.path);
        const WrittenPath path (row.path);
        EXPECT_EQ (path.getFolder().getBytes(), row.folder);
        EXPECT_EQ (path.getLastPart(), row.lastPart);
        EXPECT_EQ (path.namesAFolder(), row.namesAFolder);
    }
}

} // namespace brisquel::host
