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

/** Skips the leading white space and the one XML declaration the documents may start with;
    null when the declaration is not closed. */
const char* skipDeclaration (const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;

    if (std::strncmp (p, "<?xml", 5) != 0)
        return p;

    const auto* end = std::strstr (p, "?>");
    return end != nullptr ? end + 2 : nullptr;
}

/** Apart from the declaration there is no "<?" or "<!" markup (processing instructions,
    comments, CDATA, document types), which the documents never contain and on which the
    framework's parser can loop forever, and every '&' starts a well-formed reference.
    Works on the bytes: no byte of a multi-byte UTF-8 sequence is ASCII. */
bool hasOnlyElementMarkup (const char* p)
{
    for (; *p != 0; ++p)
    {
        if (*p == '&' && ! isWellFormedReference (p))
            return false;

        if (*p == '<' && (p[1] == '?' || p[1] == '!'))
            return false;
    }
    return true;
}

bool isSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/** ASCII only, whatever the locale: a name with other characters is refused, not guessed at. */
bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

const char* skipSpace (const char* p)
{
    while (isSpace (*p))
        ++p;
    return p;
}

const char* skipName (const char* p)
{
    while (isNameChar (*p))
        ++p;
    return p;
}

enum class StartTag { opens, closesItself, malformed };

/** Reads the start tag at p (its '<') the way the framework's parser reads it: a name, then
    name="value" or name='value' attributes, then "/>" or ">". Sets p past the tag. Anything
    else is malformed: the parser would carry on after it in ways a scan cannot follow (it
    reads the rest of the tag as text, and markup in that text as elements). */
StartTag readStartTag (const char*& p)
{
    auto* q = skipName (p + 1);
    if (q == p + 1)
        return StartTag::malformed;

    for (;;)
    {
        q = skipSpace (q);
        if (q[0] == '/' && q[1] == '>')
        {
            p = q + 2;
            return StartTag::closesItself;
        }
        if (*q == '>')
        {
            p = q + 1;
            return StartTag::opens;
        }

        const auto* nameEnd = skipName (q);
        if (nameEnd == q)
            return StartTag::malformed;

        q = skipSpace (nameEnd);
        if (*q != '=')
            return StartTag::malformed;

        q = skipSpace (q + 1);
        const auto quote = *q;
        if (quote != '"' && quote != '\'')
            return StartTag::malformed;

        q = std::strchr (q + 1, quote);   // entities hold no quotes (see isWellFormedReference)
        if (q == nullptr)
            return StartTag::malformed;
        ++q;
    }
}

/** True when elements nest at most maximumNestingDepth deep. Self-closing elements and end
    tags close their level; a '<' inside an attribute value is text, as it is to the parser.
    A document that closes more than it opens, or whose start tags are malformed, is refused
    rather than counted: the count would no longer bound the parser's recursion. */
bool nestsWithinLimit (const char* p)
{
    int depth = 0;
    while ((p = std::strchr (p, '<')) != nullptr)
    {
        if (p[1] == '/')
        {
            if (--depth < 0)
                return false;
            p = std::strchr (p, '>');   // the parser skips to the end tag's '>' likewise
            if (p == nullptr)
                return true;
            ++p;
            continue;
        }

        if (depth + 1 > maximumNestingDepth)
            return false;

        switch (readStartTag (p))
        {
            case StartTag::opens:        ++depth; break;
            case StartTag::closesItself: break;
            case StartTag::malformed:    return false;
        }
    }
    return true;
}

/** Checks the markup without parsing it (see the header). */
bool hasSimpleMarkup (const juce::String& text)
{
    const auto* body = skipDeclaration (text.toRawUTF8());
    return body != nullptr && hasOnlyElementMarkup (body) && nestsWithinLimit (body);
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
