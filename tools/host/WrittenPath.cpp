#include "WrittenPath.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

namespace brisquel::host
{
namespace
{
/** How a UTF-8 sequence starts: its length and the bits its lead byte holds. */
struct Utf8Lead
{
    size_t length;
    juce::juce_wchar bits, smallest;   // smallest: below it, the form is overlong
};

std::optional<Utf8Lead> utf8LeadOf (unsigned char lead)
{
    if ((lead & 0xe0) == 0xc0)
        return Utf8Lead { 2, (juce::juce_wchar) (lead & 0x1f), 0x80 };
    if ((lead & 0xf0) == 0xe0)
        return Utf8Lead { 3, (juce::juce_wchar) (lead & 0x0f), 0x800 };
    if ((lead & 0xf8) == 0xf0)
        return Utf8Lead { 4, (juce::juce_wchar) (lead & 0x07), 0x10000 };
    return std::nullopt;
}

/** The code point of the valid UTF-8 sequence at `position` and its length in bytes, or a
    length of 0 where the bytes there are not one (a stray or missing continuation byte, an
    overlong form, a surrogate, a value past U+10FFFF). */
std::pair<juce::juce_wchar, size_t> utf8SequenceAt (const std::string& bytes, size_t position)
{
    const auto first = (unsigned char) bytes[position];
    if (first < 0x80)
        return { (juce::juce_wchar) first, 1 };

    const auto lead = utf8LeadOf (first);
    if (! lead || position + lead->length > bytes.size())
        return { 0, 0 };
    auto value = lead->bits;
    for (size_t i = 1; i < lead->length; ++i)
    {
        const auto next = (unsigned char) bytes[position + i];
        if ((next & 0xc0) != 0x80)
            return { 0, 0 };
        value = (value << 6) | (next & 0x3f);
    }
    if (value < lead->smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return { 0, 0 };
    return { value, lead->length };
}
} // namespace

WrittenPath::WrittenPath (const juce::File& file) : bytes (file.getFullPathName().toStdString()) {}

WrittenPath WrittenPath::getFolder() const
{
    const auto slash = bytes.find_last_of ('/');
    if (slash == std::string::npos)
        return WrittenPath (".");
    return WrittenPath (slash == 0 ? "/" : bytes.substr (0, slash));
}

std::string WrittenPath::getLastPart() const
{
    return bytes.substr (bytes.find_last_of ('/') + 1);   // npos + 1 is 0: a name alone
}

bool WrittenPath::namesAFolder() const
{
    const auto last = getLastPart();
    return last.empty() || last == "." || last == "..";
}

std::optional<juce::File> WrittenPath::resolve() const
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (realpath (bytes.c_str(), nullptr), &std::free);
    if (resolved == nullptr)
        return std::nullopt;
    const auto path = juce::String::fromUTF8 (resolved.get());
    if (path.toStdString() != resolved.get())
    {
        errno = EILSEQ;
        return std::nullopt;
    }
    return juce::File (path);
}

juce::String WrittenPath::textOf (const std::string& bytes)
{
    juce::String text;
    text.preallocateBytes (bytes.size() + 1);
    for (size_t position = 0; position < bytes.size();)
    {
        const auto [character, length] = utf8SequenceAt (bytes, position);
        if (length == 0)
        {
            text += juce::String::charToString ((juce::juce_wchar) (0xdc00 + (unsigned char) bytes[position]));
            ++position;
            continue;
        }
        text += juce::String::charToString (character);
        position += length;
    }
    return text;
}

} // namespace brisquel::host
