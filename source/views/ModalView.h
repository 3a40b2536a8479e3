#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brisquel
{

/** An overlay over the whole editor: dims everything under it and shows one content
    component, centred at its own size, on a rounded, shadowed panel. It closes only when
    its content hides itself; clicks on the dimmed area and key presses leave it open.

    The content is not owned. The overlay watches it: hiding it hides the overlay, and a
    content that is deleted while set is forgotten (the overlay hides), so no pointer to it
    is ever kept. Without content, show() does nothing. Destroying the overlay detaches the
    content, which stays usable by its owner.

    Message thread only.
*/
class ModalView : public juce::Component,
                  private juce::ComponentListener
{
public:
    ModalView();
    ~ModalView() override;

    /** Replaces the content: the previous one is detached (no longer a child, no longer
        watched); a non-null one becomes a visible child in front, centred. Setting the same
        content again leaves it a single child.
    */
    void setContentComponent (juce::Component* content);
    juce::Component* getContentComponent() const noexcept { return contentComponent; }

    /** Shows the content and the overlay in front of its siblings, with keyboard focus.
        Does nothing without content.
    */
    void show();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;
    void detachContent();

    juce::Component* contentComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalView)
};

} // namespace brisquel
