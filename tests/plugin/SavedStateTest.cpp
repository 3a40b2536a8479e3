// Saving and restoring the whole state, including blocks from damaged or hostile project files.
#include "plugin/ConfigStateProperties.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateDocuments.h"
#include "support/MessagePump.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brisquel
{
namespace
{
constexpr auto stereo = (SpeakerLayoutID) 0;

// Returns the block a host would store; the tests compare these blocks byte for byte, so equal
// blocks mean equal saved state.
juce::MemoryBlock stateOf (AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Takes the value in the parameter's own plain units: convertTo0to1 maps, say, -12.5 into the
// normalised 0..1 range, and setValueNotifyingHost applies it as a change the host sees.
void setPlain (AudioPluginAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.getApvtsManager().getApvts().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Reads back in the same plain units setPlain takes, so expectations read like the values that
// were set.
float plainValue (AudioPluginAudioProcessor& processor, const juce::String& id)
{
    return processor.getApvtsManager().getRangedParameterValue (id);
}

/** Changes everything that is saved away from its default. */
void makeNonDefault (AudioPluginAudioProcessor& processor)
{
    // A processor that restored only rejected values holds 1 here, 0 for the gain and Stereo for
    // the layout, so each value set below differs from those defaults.
    setPlain (processor, ParameterIds::keloOn, 0.0f);
    setPlain (processor, ParameterIds::masterGain, -12.5f);
    // The channel configuration is chosen by its choice text rather than by an index.
    processor.getApvtsManager().setParameterWithChoice (ParameterIds::channelConfig, juce::String ("LFE2ch"));
    // The undo manager argument is nullptr, so this change is not recorded for undo.
    processor.configState.setProperty (ConfigStateProperties::isDark, true, nullptr);
    auto* speakers = processor.getSpeakerActivityController();
    // Soloing the speaker at index 1 mutes the one at index 0, which the round-trip test checks
    // from both sides.
    speakers->setSolo (stereo, speakers->getSpeakerActivities (stereo)[1].speaker.id);
}

// setStateInformation only posts the restore, so the posted messages must be delivered before
// anything is checked; an ASSERT inside this void helper returns only from the helper, not from
// the calling test.
void restore (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (test::deliverPostedMessages());
}

using test::xmlStateBlock;

/** A state block whose inner documents are the given texts. */
juce::MemoryBlock blockWith (const juce::String& version, const juce::String& config, const juce::String& parameters, const juce::String& activity)
{
    // Builds the same outer form the processor saves: a PluginState element whose attributes carry
    // each inner document as text.
    juce::XmlElement state ("PluginState");
    // An empty version leaves the attribute out entirely, which the version test expects to pass
    // without a report.
    if (version.isNotEmpty())
        state.setAttribute ("Brisquel_KELO_Vesk_Version", version);
    state.setAttribute ("ConfigState", config);
    state.setAttribute ("ProcessorState", parameters);
    state.setAttribute ("SpeakerActivity", activity);
    juce::MemoryBlock block;
    // copyXmlToBinary wraps the element in the framework's binary XML block format.
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// The values are spliced in unescaped, so tests can feed any text, including words and
// non-numbers, as a saved parameter value.
juce::String parameterDocument (const juce::String& keloOn, const juce::String& gain, const juce::String& config)
{
    return "<?xml version=\"1.0\"?><Parameters><PARAM id=\"KELO On\" value=\"" + keloOn + "\"/>"
           "<PARAM id=\"Master Gain\" value=\"" + gain + "\"/><PARAM id=\"Channel Config\" value=\"" + config + "\"/></Parameters>";
}

/** Captures what the framework writes as debug output (standard error on Linux). */
struct DebugOutputCapture
{
    // text is declared before previous, so the stream exists before the initialiser hands its
    // buffer to std::cerr; the destructor body puts the old buffer back before text is destroyed.
    DebugOutputCapture() : previous (std::cerr.rdbuf (text.rdbuf())) {}
    ~DebugOutputCapture() { std::cerr.rdbuf (previous); }
    std::ostringstream text;
    std::streambuf* previous;
};
} // namespace

// Re-saving the restored copy must give the original bytes, so the saved form depends only on the
// state that a restore brings back.
TEST (SavedState, RestoresEverythingIntoAFreshInstanceAndSavesTheSameBytes)
{
    AudioPluginAudioProcessor original;
    makeNonDefault (original);
    const auto saved = stateOf (original);

    AudioPluginAudioProcessor copy;
    restore (copy, saved);

    EXPECT_EQ (plainValue (copy, ParameterIds::keloOn), 0.0f);
    EXPECT_NEAR (plainValue (copy, ParameterIds::masterGain), -12.5f, 1.0e-4f);
    EXPECT_EQ (copy.getApvtsManager().getTextParameterValue (ParameterIds::channelConfig), "LFE2ch");
    EXPECT_TRUE ((bool) copy.configState[ConfigStateProperties::isDark]);
    // Index 1 was soloed in makeNonDefault, so it is the only active speaker of the layout.
    EXPECT_TRUE (copy.getSpeakerActivityController()->getSpeakerActivities (stereo)[1].isActive.load());
    EXPECT_FALSE (copy.getSpeakerActivityController()->getSpeakerActivities (stereo)[0].isActive.load());

    // Byte equality also covers any saved value that the checks above do not name.
    EXPECT_EQ (stateOf (copy), saved);
}

// Between setStateInformation and delivery of the posted restore, a save must already return the
// block just given rather than the instance's untouched state.
TEST (SavedState, SavingWhileARestoreIsPendingReturnsThePendingState)
{
    AudioPluginAudioProcessor original;
    makeNonDefault (original);
    const auto saved = stateOf (original);

    AudioPluginAudioProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (copy), saved);   // before the message thread restored it
    ASSERT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (stateOf (copy), saved);
}

// The processor is destroyed while its restore is still posted; delivering that message afterwards
// must still succeed.
TEST (SavedState, DestroyedBeforeTheRestoreRunsIsHarmless)
{
    AudioPluginAudioProcessor original;
    const auto saved = stateOf (original);
    {
        AudioPluginAudioProcessor doomed;
        doomed.setStateInformation (saved.getData(), (int) saved.getSize());
    }
    EXPECT_TRUE (test::deliverPostedMessages());
}

// A matching version and an absent one are silent, and a different one writes the message once;
// all three cases still apply the config document.
TEST (SavedState, VersionMismatchIsReportedOnceAndRestoredAnyway)
{
    AudioPluginAudioProcessor processor;
    const auto config = juce::String ("<?xml version=\"1.0\"?><ConfigState isDark=\"1\"/>");
    struct Case { juce::String version; bool reported; };
    for (const auto& c : { Case { "3.3.2", false }, Case { "", false }, Case { "9.9.9", true } })
    {
        // Cleared before each case, so the check after it proves that this case's restore set the
        // flag.
        processor.configState.setProperty (ConfigStateProperties::isDark, false, nullptr);
        // Scoped to one iteration, so each case's output is checked on its own.
        DebugOutputCapture capture;
        restore (processor, blockWith (c.version, config, {}, {}));
        const auto output = capture.text.str();
        EXPECT_EQ (output.find ("Plugin versions are diffrent between program and stored setting.") != std::string::npos, c.reported) << c.version;
        EXPECT_TRUE ((bool) processor.configState[ConfigStateProperties::isDark]) << c.version;
    }
}

// A value is applied only if it reads as a number, is finite and lies in range, and for the switch
// and the choice only whole values count (0.5 and 1.5 are refused). Each value is judged alone: in
// the last case, gain 12 is applied while the other two keep their defaults of 1 and Stereo.
TEST (SavedState, OnlyRecognisedFiniteInRangeValuesAreApplied)
{
    struct Case { juce::String keloOn, gain, config; float expectedKelo, expectedGain; juce::String expectedLayout; };
    const Case cases[] = {
        { "0", "-6", "2", 0.0f, -6.0f, "LFE2ch" },
        { "nan", "inf", "7", 1.0f, 0.0f, "Stereo" },
        { "0.5", "1e9", "1.5", 1.0f, 0.0f, "Stereo" },
        { "", "-100", "-1", 1.0f, 0.0f, "Stereo" },
        { "zero", "12", "abc", 1.0f, 12.0f, "Stereo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keloOn + " / " + c.gain + " / " + c.config);
        // A fresh processor per case, so a refused value is checked against the default and not
        // against the previous case's result.
        AudioPluginAudioProcessor processor;
        restore (processor, blockWith ("3.3.2", {}, parameterDocument (c.keloOn, c.gain, c.config), {}));
        EXPECT_EQ (plainValue (processor, ParameterIds::keloOn), c.expectedKelo);
        EXPECT_NEAR (plainValue (processor, ParameterIds::masterGain), c.expectedGain, 1.0e-4f);
        EXPECT_EQ (processor.getApvtsManager().getTextParameterValue (ParameterIds::channelConfig), c.expectedLayout);
    }
}

// Nothing may be partly applied: after each block, a fresh processor must save exactly what an
// untouched one saves.
TEST (SavedState, HostileOrDamagedBlocksChangeNothing)
{
    juce::String deep;
    // 100000 unclosed elements, far deeper than the parser gate's nesting limit.
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    // The entity is defined in terms of itself, so expanding it would never end.
    const juce::String entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>";
    const auto deepConfig = "<?xml version=\"1.0\"?>" + deep;

    // The first two damage the outer block itself, the next three its inner documents, and the
    // last two are raw bytes. 27 is the exact length of the text, with no terminator, and (12,
    // true) gives twelve zero bytes.
    const juce::MemoryBlock blocks[] = {
        xmlStateBlock (entityBomb),
        xmlStateBlock (deep),
        blockWith ("3.3.2", "not xml at all", "<<<>>>", "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL=\"Stereo\">"),
        blockWith ("3.3.2", deepConfig, deepConfig, deepConfig),
        blockWith ("3.3.2", entityBomb.replace ("<r>", "<ConfigState isDark=\"1\">").replace ("</r>", "</ConfigState>"), {}, {}),
        juce::MemoryBlock ("garbage that is not a state", 27),
        juce::MemoryBlock (12, true),
    };

    AudioPluginAudioProcessor reference;
    const auto before = stateOf (reference);
    for (const auto& block : blocks)
    {
        // The trace shows the block's index in blocks, taken by pointer difference.
        SCOPED_TRACE ((int) (&block - blocks));
        AudioPluginAudioProcessor processor;
        restore (processor, block);
        EXPECT_EQ (stateOf (processor), before);
    }
}

TEST (SavedState, FullCatalogueSpeakerDocumentRestoresThisEditionsFlagsAndSkipsTheRest)
{
    // Written by an edition that holds every layout: hundreds of sibling elements, three deep.
    const auto isActive = [] (const SpeakerLayout&, int speakerIndex) { return speakerIndex % 2 == 1; };
    // Odd speaker indices are marked active and even ones inactive, so both directions of every
    // flag are exercised.
    const auto document = test::catalogueActivityDocument (isActive);
    ASSERT_GT (document.length(), 0);
    // The root alone has more children than maximumNestingDepth, so the gate must limit nesting,
    // not element count, or this document would be refused.
    ASSERT_GT (juce::parseXML (document)->getNumChildElements(), StateDocuments::maximumNestingDepth);

    AudioPluginAudioProcessor processor;
    restore (processor, blockWith ("3.3.2", {}, {}, document));

    // Only this edition's layouts have records, and each one's flags must follow the odd and even
    // pattern.
    const auto editionLayouts = getValidSpeakerLayouts (Edition::TwoChannel);
    for (const auto& layout : editionLayouts)
    {
        SCOPED_TRACE (layout.name);
        const auto records = processor.getSpeakerActivityController()->getSpeakerActivities (layout.id);
        ASSERT_EQ (records.size(), layout.speakers.size());
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ (records[i].isActive.load(), isActive (layout, (int) i)) << layout.speakers[i].label;
    }

    // The other layouts were skipped, not added: the next save holds this edition's only.
    const auto saved = StateDocuments::parseStateBlock (stateOf (processor));
    // The saved block must still parse with the state parser after the restore.
    ASSERT_NE (saved, nullptr);
    const auto resaved = StateDocuments::parseDocument (saved->getStringAttribute ("SpeakerActivity"));
    ASSERT_NE (resaved, nullptr);
    // One layout element per edition layout shows that the catalogue's other layouts were never
    // added to the store.
    EXPECT_EQ (resaved->getNumChildElements(), (int) editionLayouts.size());
}

// isSafeToParse refuses empty text, DOCTYPE, entity declarations, nesting over the limit,
// processing instructions, comments, cut-off input, unknown or unfinished references and oversized
// text. It accepts the five predefined entities, numeric references and a leading XML declaration
// after whitespace.
TEST (StateDocuments, ParserGate)
{
    juce::String deep;
    // One level more than maximumNestingDepth, none of them closed.
    for (int i = 0; i < StateDocuments::maximumNestingDepth + 1; ++i)
        deep << "<a>";
    juce::String huge;
    // The six characters before the value and the three after it put the text nine bytes over
    // maximumDocumentBytes.
    huge << "<a b=\"" << juce::String::repeatedString ("x", StateDocuments::maximumDocumentBytes) << "\"/>";

    EXPECT_TRUE (StateDocuments::isSafeToParse ("<?xml version=\"1.0\"?><a><b/><c>text</c></a>"));
    EXPECT_FALSE (StateDocuments::isSafeToParse (""));
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<!DOCTYPE a><a/>"));
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<a><!entity x \"y\"></a>"));
    EXPECT_FALSE (StateDocuments::isSafeToParse (deep));
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<a><?pi x?>text</a>"));          // loops the framework's parser
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<?xml version=\"1.0\"?><a><!-- c --></a>"));
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<?xml version=\"1.0\""));
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<a>text&#X"));                   // the parser reads past the end
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<a b=\"&unknown;\"/>"));
    EXPECT_FALSE (StateDocuments::isSafeToParse ("<a>&#;</a>"));
    EXPECT_TRUE (StateDocuments::isSafeToParse ("<a b=\"&lt;&gt;&amp;&quot;&apos;&#13;&#x1F600;\"/>"));
    EXPECT_TRUE (StateDocuments::isSafeToParse ("\n <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"&lt;?\"/>"));
    EXPECT_FALSE (StateDocuments::isSafeToParse (huge));
}

TEST (StateDocuments, ParserGateCountsRealNestingDepth)
{
    // Returns levels opening tags, then innermost, then the same number of closing tags.
    const auto nested = [] (int levels, const juce::String& innermost)
    {
        return juce::String::repeatedString ("<a>", levels) + innermost + juce::String::repeatedString ("</a>", levels);
    };
    const auto limit = StateDocuments::maximumNestingDepth;

    struct Case { const char* what; juce::String text; bool safe; };
    // A self-closing element counts as a level, so limit - 1 open elements plus one self-closing
    // element is exactly at the limit. Quoted values are skipped when counting depth, and surplus
    // end tags give no extra room.
    const Case cases[] = {
        { "open elements at the limit", nested (limit, {}), true },
        { "a self-closing element at the limit", nested (limit - 1, "<b/>"), true },
        { "a self-closing element beyond the limit", nested (limit, "<b/>"), false },
        { "open elements beyond the limit", nested (limit + 1, {}), false },
        { "unclosed elements beyond the limit", juce::String::repeatedString ("<a>", limit + 1), false },
        { "many siblings", "<a>" + juce::String::repeatedString ("<b c=\"1\" d='2'/>\n<e>x</e>", 5000) + "</a>", true },
        { "attributes without blanks between them", "<a b=\"1\"c='2' />", true },
        { "'<' and '>' inside attribute values", "<a b=\"<c>x</c>\"><d e='/>'/></a>", true },
        { "end tags in a value do not close levels",
          "<a b=\"" + juce::String::repeatedString ("</a>", limit) + "\">" + nested (limit, {}) + "</a>", false },
        { "more end tags than start tags", "<a/></a></a>" + nested (limit, {}), false },
        { "no tag name", "< a/>", false },
        { "an unquoted attribute value", "<a b=1/>", false },
        { "a character the parser stops at", juce::String (juce::CharPointer_UTF8 ("<a\xe2\x86\x92 b=\"</a></a>\"/>")), false },
        { "an unclosed attribute value", "<a b=\"1/>", false },
    };

    // The case's description is printed on failure to identify which input was judged wrongly.
    for (const auto& c : cases)
        EXPECT_EQ (StateDocuments::isSafeToParse (c.text), c.safe) << c.what;
}

} // namespace brisquel
