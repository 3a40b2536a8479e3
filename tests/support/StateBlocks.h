#pragma once

#include <juce_core/juce_core.h>

namespace brisquel::test
{

/** A state block in the framework's XML-in-binary layout holding any text, well formed or
    not: magic number, text length, the UTF-8 text and its terminator. */
inline juce::MemoryBlock xmlStateBlock (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

} // namespace brisquel::test
