#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The saved state's XML documents: writing them, and reading them back from a block that
    comes from a project file, which may be damaged or hostile.

    Nothing is parsed before it passes a size cap, a nesting-depth cap and a check that it
    holds no markup but well-formed elements and one leading XML declaration: the framework's
    parser recurses without limit, expands declared entities, and loops forever on a processing
    instruction followed by text. The depth is the real nesting (self-closing elements and end
    tags close their level), so that documents with many sibling elements pass. Only
    recognised, finite, in-range values are applied; everything else is skipped and the rest
    of the state still restores.

    Message thread for the apply functions; any thread for the rest. All of them allocate.
*/
namespace brisquel::StateDocuments
{

/** Largest document (or state block) that is read at all. */
constexpr int maximumDocumentBytes = 1 << 20;

/** Deepest element nesting that is read (a lone root element is depth 1). */
constexpr int maximumNestingDepth = 32;

/** The text of a whole XML document for an element (with the XML declaration). */
juce::String toText (const juce::XmlElement& element);

/** True when the text may be handed to the framework's parser. */
bool isSafeToParse (const juce::String& text);

/** Parses a document text that passes isSafeToParse; null otherwise. */
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);

/** Reads the outer element of a state block made by the framework's copyXmlToBinary. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const juce::MemoryBlock& block);

/** Applies a stored configuration element: only a readable "isDark". */
void applyConfigState (const juce::XmlElement& stored, juce::ValueTree& configState);

/** Applies a stored parameter tree: only known parameters with finite values in their range. */
void applyParameterState (const juce::XmlElement& stored, juce::AudioProcessorValueTreeState& apvts);

} // namespace brisquel::StateDocuments
