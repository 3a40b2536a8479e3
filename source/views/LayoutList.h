#pragma once

#include "plugin/IAudioStateProvider.h"
#include "plugin/IProcessorStateController.h"
#include "speakers/SpeakerLayout.h"
#include "views/ParameterChangeRelay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brisquel
{

/** Combo box item IDs are layout IDs plus 1, so that the framework's item ID 0 keeps its
    meaning of "nothing selected" ("Stereo", layout 0, is item 1).
*/
int getSpeakerLayoutIdToItemId (SpeakerLayoutID id);
SpeakerLayoutID getItemIdToSpeakerLayoutId (int itemId);

/** The drop-down list of speaker layouts. It offers the catalogue layouts that the main input
    bus can feed, writes the user's choice to "Channel Config" by its display name, and shows
    whatever "Channel Config" names, or nothing when that layout is not listed (so that every
    listed layout can be picked).

    The entries are rebuilt when the processor announces a new buses layout. The selection
    follows the parameter; the list writes the parameter only when the user picks an entry.

    Threads: everything runs on the message thread: construction, the provider's change
    messages, the user's picks. Parameter changes from any thread (a host thread, the
    constrainer, a restored state) reach the list through a ParameterChangeRelay.
    Both the controller and the provider must outlive the list.
*/
class LayoutList : public juce::Component,
                   public juce::ChangeListener
{
public:
    LayoutList (IProcessorStateController& processorStateController, IAudioStateProvider& audioStateProvider);
    ~LayoutList() override;

    void resized() override;

    /** Rebuilds the list on the provider's change message; other broadcasters are ignored. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Rebuilds the entries for the main input's channel count. Keeps the selected layout
        when it is still listed, otherwise shows the layout that "Channel Config" names, or
        nothing. Never writes the parameter.
    */
    void updateList();

    /** Selects the entry whose text is the text of "Channel Config", without notification;
        shows nothing when no entry has that text.
    */
    void applyParameter();

private:
    void writeSelection();

    juce::LookAndFeel_V4 comboBoxLookAndFeel;
    juce::ComboBox comboBox;
    IProcessorStateController& processorStateController;
    IAudioStateProvider& audioStateProvider;
    ParameterChangeRelay parameterChangeRelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutList)
};

} // namespace brisquel
