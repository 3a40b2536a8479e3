#include "StateSeeds.h"
#include "SmokeTarget.h"

#include "plugin/ConfigStateProperties.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "support/StateBlocks.h"

#include <cstring>

namespace brisquel::fuzz
{

namespace
{
juce::MemoryBlock stateWith (float gainDb, bool keloOn, const juce::String& layout, bool dark, bool soloRight)
{
    AudioPluginAudioProcessor processor;
    auto& apvts = processor.getApvtsManager().getApvts();
    auto* gain = apvts.getParameter (ParameterIds::masterGain);
    gain->setValueNotifyingHost (gain->convertTo0to1 (gainDb));
    apvts.getParameter (ParameterIds::keloOn)->setValueNotifyingHost (keloOn ? 1.0f : 0.0f);
    processor.getApvtsManager().setParameterWithChoice (ParameterIds::channelConfig, layout);
    processor.configState.setProperty (ConfigStateProperties::isDark, dark, nullptr);
    if (soloRight)
    {
        auto* speakers = processor.getSpeakerActivityController();
        const auto stereo = (SpeakerLayoutID) 0;
        speakers->setSolo (stereo, speakers->getSpeakerActivities (stereo)[1].speaker.id);
    }

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Speaker flags as an edition holding the whole layout catalogue saves them. */
juce::MemoryBlock catalogueSpeakerState()
{
    juce::XmlElement state ("PluginState");
    state.setAttribute ("Brisquel_KELO_Vesk_Version", "3.3.2");
    state.setAttribute ("SpeakerActivity", test::catalogueActivityDocument ([] (const SpeakerLayout&, int i) { return i % 2 == 0; }));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

/** The block with one more byte inside its text, before the terminator. */
juce::MemoryBlock withTrailingByte (juce::MemoryBlock block, juce::uint8 byte)
{
    block.insert (&byte, 1, block.getSize() - 1);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4) + 1;
    std::memcpy (bytes + 4, &length, 4);
    return block;
}
} // namespace

std::vector<juce::MemoryBlock> makeStateSeeds()
{
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";

    return {
        stateWith (0.0f, true, "Stereo", false, false),
        stateWith (-12.5f, false, "LFE2ch", true, true),
        stateWith (12.0f, true, "LFE", true, false),
        catalogueSpeakerState(),
        test::xmlStateBlock ("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>"),
        test::xmlStateBlock (deep),
        test::xmlStateBlock ("<PluginState Brisquel_KELO_Vesk_Version=\"0.0.1\" ConfigState=\"&lt;ConfigState isDark=&quot;1&quot;/&gt;\"/>"),
        // A processing instruction followed by text: the framework's parser loops forever.
        test::xmlStateBlock ("<?xml version=\"1.0\"?><PluginState SpeakerActivity=\"&lt;a&gt;&lt;?pi x?&gt;text&lt;/a&gt;\"/>"),
        // A broken character reference at the end: the framework's parser steps past the text.
        test::xmlStateBlock ("<?xml version=\"1.0\"?><PluginState>text&#X"),
        // Malformed UTF-8 at the end of the text: the framework's string functions read past it.
        withTrailingByte (test::xmlStateBlock ("<PluginState ConfigState=\"x\"/>"), 0xf7),
    };
}

const SmokeTarget smokeTarget { "kelo_state_fuzz_smoke", "state", makeStateSeeds };

} // namespace brisquel::fuzz
