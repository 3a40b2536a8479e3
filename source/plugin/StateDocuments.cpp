#include "plugin/StateDocuments.h"

#include "plugin/ConfigStateProperties.h"

#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <optional>

namespace brisquel::StateDocuments
{

namespace
{
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

/** True when the text at p (an '&') is a character reference or one of the five predefined
    entities, ended by ';'. The framework's parser can step past the end of the text on a
    broken reference such as "&#x" at the end, and the documents never hold anything else. */
bool isWellFormedReference (const char* p)
{
    for (const auto* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (std::strncmp (p, name, std::strlen (name)) == 0)
            return true;

    if (p[1] != '#')
        return false;

    const bool hex = p[2] == 'x' || p[2] == 'X';
    const auto* digits = p + (hex ? 3 : 2);
    int count = 0;
    while (hex ? std::isxdigit ((unsigned char) digits[count]) : std::isdigit ((unsigned char) digits[count]))
        if (++count > 7)
            return false;
    return count > 0 && digits[count] == ';';
}

/** Checks the markup without parsing it: elements nest at most maximumNestingDepth deep,
    apart from one leading XML declaration there is no "<?" or "<!" markup (processing
    instructions, comments, CDATA, document types), which the documents never contain and
    on which the framework's parser can loop forever, and every '&' starts a well-formed
    reference. '<' cannot occur unescaped in
    attribute values. Works on the bytes: no byte of a multi-byte UTF-8 sequence is ASCII. */
bool hasSimpleMarkup (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;

    if (std::strncmp (p, "<?xml", 5) == 0)
    {
        const auto* end = std::strstr (p, "?>");
        if (end == nullptr)
            return false;
        p = end + 2;
    }

    int depth = 0;
    for (; *p != 0; ++p)
    {
        if (*p == '&' && ! isWellFormedReference (p))
            return false;

        if (*p != '<')
            continue;

        const auto next = p[1];
        if (next == '?' || next == '!')
            return false;
        if (next == '/')
            --depth;
        else if (++depth > maximumNestingDepth)
            return false;
    }
    return true;
}

std::optional<bool> readBool (const juce::String& text)
{
    const auto t = text.trim();
    if (t == "1" || t.equalsIgnoreCase ("true"))
        return true;
    if (t == "0" || t.equalsIgnoreCase ("false"))
        return false;
    return std::nullopt;
}

std::optional<double> readNumber (const juce::String& text)
{
    const auto t = text.trim().toStdString();
    if (t.empty())
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (t.c_str(), &end);
    if (end != t.c_str() + t.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

bool acceptsPlainValue (const juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    if (value < (double) range.start || value > (double) range.end)
        return false;

    const bool isDiscrete = dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr
                            || dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr
                            || dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr;
    return ! isDiscrete || value == std::round (value);
}
} // namespace

juce::String toText (const juce::XmlElement& element)
{
    juce::MemoryOutputStream stream (2048);
    element.writeTo (stream, juce::XmlElement::TextFormat());
    return stream.toUTF8();
}

bool isSafeToParse (const juce::String& text)
{
    return text.isNotEmpty()
           && (int) text.getNumBytesAsUTF8() <= maximumDocumentBytes
           && hasSimpleMarkup (text);
}

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text)
{
    return isSafeToParse (text) ? juce::parseXML (text) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const juce::MemoryBlock& block)
{
    const auto size = block.getSize();
    if (size <= 8 || size > (size_t) maximumDocumentBytes + 9)
        return nullptr;

    const auto* data = static_cast<const char*> (block.getData());
    if (juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return nullptr;

    const auto stringLength = juce::ByteOrder::littleEndianInt (data + 4);
    const auto available = size - 8;
    auto length = (size_t) juce::jmin ((juce::uint64) stringLength, (juce::uint64) available);
    length = ::strnlen (data + 8, length);   // the text ends at its terminator
    // Malformed UTF-8 would make the framework's string functions read past the text.
    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (data + 8, (int) length))
        return nullptr;

    return parseDocument (juce::String::fromUTF8 (data + 8, (int) length));
}

void applyConfigState (const juce::XmlElement& stored, juce::ValueTree& configState)
{
    const auto attribute = ConfigStateProperties::isDark.toString();
    if (! stored.hasAttribute (attribute))
        return;

    if (const auto isDark = readBool (stored.getStringAttribute (attribute)))
        configState.setProperty (ConfigStateProperties::isDark, *isDark, nullptr);
}

void applyParameterState (const juce::XmlElement& stored, juce::AudioProcessorValueTreeState& apvts)
{
    auto state = apvts.copyState();

    for (const auto* element : stored.getChildIterator())
    {
        if (element->getTagName() != "PARAM")
            continue;

        const auto id = element->getStringAttribute ("id");
        auto* parameter = apvts.getParameter (id);
        auto child = state.getChildWithProperty ("id", id);
        const auto value = readNumber (element->getStringAttribute ("value"));

        if (parameter != nullptr && child.isValid() && value && acceptsPlainValue (*parameter, *value))
            child.setProperty ("value", *value, nullptr);
    }

    apvts.replaceState (state);
}

} // namespace brisquel::StateDocuments
