#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace brisquel
{

class ControlView;

/** Receives the control strip's info and help clicks (message thread). Listeners are not
    owned by the strip and are never deleted through this interface.
*/
class ControlViewListener
{
public:
    virtual void onInfoButtonPressed (ControlView* controlView) = 0;
    virtual void onHelpButtonPressed (ControlView* controlView) = 0;

protected:
    ControlViewListener() = default;
    ControlViewListener (const ControlViewListener&) = default;
    ControlViewListener& operator= (const ControlViewListener&) = default;
    ~ControlViewListener() = default;
};

/** The control strip: the "Mode" label, the skin-mode button that toggles the configuration
    tree's "isDark" at mouse down, and the info and help buttons, which it reports to its
    listeners. It paints nothing itself and lets clicks on its empty parts through to the
    component behind it.

    The strip works on its own handle to the processor's configuration tree (the same tree,
    not a copy), so the skin background and the saved state see what it writes, and a
    restored state updates its button.

    Message thread only.
*/
class ControlView : public juce::Component,
                    private juce::ValueTree::Listener
{
public:
    /** The parameter tree is taken for symmetry with the other views; the strip reads none. */
    ControlView (juce::AudioProcessorValueTreeState& apvts, juce::ValueTree configState);
    ~ControlView() override;

    /** A null pointer or one already registered is ignored. Listeners must remove
        themselves before they go.
    */
    void addListener (ControlViewListener* listener);
    void removeListener (ControlViewListener* listener);

    void resized() override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void updateSkinModeButtonAppearance();
    void toggleSkinMode();

    juce::ValueTree configState;
    juce::Label lblSkinMode;
    juce::ImageButton btnSkinMode;
    juce::ImageButton btnInfo;
    juce::ImageButton btnHelp;
    std::array<juce::Image, 2> skinModeButtonImages; // light active, dark active
    juce::ListenerList<ControlViewListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlView)
};

} // namespace brisquel
