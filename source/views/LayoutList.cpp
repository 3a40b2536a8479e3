/*
 * The combo box lists the layouts that getSupportedSpeakerLayouts returns for the main input bus's
 * channel count, with item IDs equal to layout IDs plus 1. Two sources drive it: the provider's
 * change messages rebuild the list through updateList, and the relay on "Channel Config" reselects
 * through applyParameter. Only the combo box's onChange reaches writeSelection, which writes the
 * parameter by the picked item's display text. applyParameter matches by that same text, so the
 * display names link both directions.
 */
#include "views/LayoutList.h"

#include "plugin/ParameterIds.h"

namespace brisquel
{
namespace
{
const juce::Colour colBackground { 0xEE222230 };
const juce::Colour colText { 0xFFFF9898 };
const juce::Colour colHighlightedText { 0xFF232323 };

int mainInputChannelCount (const IAudioStateProvider& provider)
{
    // With no input bus the channel count is 0.
    const auto layout = provider.getBusesLayout();
    return layout.inputBuses.isEmpty() ? 0 : layout.inputBuses.getReference (0).size();
}
} // namespace

int getSpeakerLayoutIdToItemId (SpeakerLayoutID id)
{
    // Stereo, layout 0, becomes item 1.
    return (int) id + 1;
}

SpeakerLayoutID getItemIdToSpeakerLayoutId (int itemId)
{
    return (SpeakerLayoutID) (itemId - 1);
}

LayoutList::LayoutList (IProcessorStateController& controller, IAudioStateProvider& provider)
    : processorStateController (controller),
      audioStateProvider (provider),
      parameterChangeRelay (controller, ParameterIds::channelConfig, [this] { applyParameter(); })
{
    addAndMakeVisible (comboBox);
    // The look and feel is detached in the destructor before either member is destroyed.
    comboBox.setLookAndFeel (&comboBoxLookAndFeel);

    comboBoxLookAndFeel.setColour (juce::ComboBox::outlineColourId, colBackground);
    comboBoxLookAndFeel.setColour (juce::ComboBox::focusedOutlineColourId, colBackground);
    comboBoxLookAndFeel.setColour (juce::ComboBox::backgroundColourId, colBackground);
    comboBoxLookAndFeel.setColour (juce::ComboBox::textColourId, colText);
    comboBoxLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, colText);
    comboBoxLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, colHighlightedText);
    comboBoxLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, colBackground);

    comboBox.setTextWhenNothingSelected ({});
    comboBox.onChange = [this] { writeSelection(); };

    // Removed again in the destructor; the provider must outlive the list.
    audioStateProvider.addChangeListener (this);

    updateList(); // nothing is selected yet, so this also selects what "Channel Config" names
}

LayoutList::~LayoutList()
{
    comboBox.setLookAndFeel (nullptr);
    audioStateProvider.removeChangeListener (this);
}

void LayoutList::resized()
{
    comboBox.setBounds (getLocalBounds());
}

void LayoutList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &audioStateProvider)
        updateList();
}

void LayoutList::updateList()
{
    const auto previousItemId = comboBox.getSelectedId();
    // dontSendNotification keeps the rebuild from reaching writeSelection.
    comboBox.clear (juce::dontSendNotification);

    bool previousIsListed = false;
    for (const auto& layout : getSupportedSpeakerLayouts (mainInputChannelCount (audioStateProvider)))
    {
        comboBox.addItem (layout.name, getSpeakerLayoutIdToItemId (layout.id));
        // Checks whether the previously selected layout is among those now listed.
        previousIsListed = previousIsListed || layout.id == getItemIdToSpeakerLayoutId (previousItemId);
    }

    if (previousIsListed)
        comboBox.setSelectedId (previousItemId, juce::dontSendNotification);
    else
        applyParameter(); // never a stale first entry: that would look chosen and could not be picked
}

void LayoutList::applyParameter()
{
    const auto text = processorStateController.getTextParameterValue (ParameterIds::channelConfig);

    for (int index = 0; index < comboBox.getNumItems(); ++index)
    {
        if (comboBox.getItemText (index) == text)
        {
            // dontSendNotification: following the parameter must not write it back.
            comboBox.setSelectedItemIndex (index, juce::dontSendNotification);
            return;
        }
    }

    // The notification reaches writeSelection with nothing selected, which writes nothing.
    comboBox.setSelectedItemIndex (-1, juce::sendNotificationAsync);
}

void LayoutList::writeSelection()
{
    // ID 0 means nothing is selected, as after applyParameter finds no match.
    if (comboBox.getSelectedId() == 0)
        return;

    // Written by item text, the same text applyParameter compares against.
    processorStateController.setParameterWithChoice (ParameterIds::channelConfig,
                                                     comboBox.getItemText (comboBox.getSelectedItemIndex()));
}

} // namespace brisquel
