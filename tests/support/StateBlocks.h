#pragma once

#include "speakers/SpeakerLayout.h"

#include <juce_core/juce_core.h>

#include <functional>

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

/** A "SPEAKER-ACTIVITY" document as an edition holding the whole layout catalogue writes it
    (every layout, 22.2 included, with all its speakers), each flag as the function says. */
inline juce::String catalogueActivityDocument (const std::function<bool (const SpeakerLayout&, int speakerIndex)>& isActive)
{
    juce::XmlElement document ("SPEAKER-ACTIVITY");
    for (const auto& layout : getSpeakerLayouts())
    {
        if (layout.id == SpeakerLayoutID::Invalid)
            continue;

        auto* layoutElement = document.createNewChildElement ("SPEAKER-LAYOUT");
        layoutElement->setAttribute ("LABEL", layout.name);
        for (size_t i = 0; i < layout.speakers.size(); ++i)
        {
            auto* speakerElement = layoutElement->createNewChildElement ("SPEAKER");
            speakerElement->setAttribute ("LABEL", layout.speakers[i].label);
            speakerElement->setAttribute ("ACTIVE", isActive (layout, (int) i) ? 1 : 0);
        }
    }
    return document.toString();
}

} // namespace brisquel::test
