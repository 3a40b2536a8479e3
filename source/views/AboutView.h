#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brisquel
{

/** The About panel: plug-in logo, version, credits, product logo and a close button.
    It is 585 × 427 pixels and paints no background of its own (the modal panel lies under
    it). The close button hides the view, which closes the overlay that shows it.

    Message thread only.
*/
class AboutView : public juce::Component
{
public:
    AboutView();
    ~AboutView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The texts drawn by paint, so that their wording can be checked. */
    static juce::String getCreditsText();
    static juce::String getVersionText();

private:
    juce::Image imagePluginLogo;
    juce::Image imageKeloLogo;
    juce::ImageButton btnClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutView)
};

} // namespace brisquel
