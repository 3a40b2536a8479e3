#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brisquel
{

/** The look and feel of every component of the editor: the framework's LookAndFeel_V4, with
    a default label text colour of its own and labels drawn by the style that a tag in the
    label's component name selects, the first of these that the name contains
    (case-sensitive, anywhere in the name):

    - "@default-draw": the framework's standard label drawing;
    - "@title", "@indicator", "@control": the text alone in the style's colour;
    - none of them: the text alone in the label's own text colour.

    The text alone means: only the label's stored text, in the default sans-serif typeface at
    a height that follows the label's height, ellipsised when too wide; the label's font,
    border, background, outline, enabled and editing state are ignored.

    Threads: drawLabel runs on the message thread; construction and destruction happen on
    whichever thread makes or drops the SharedApplicationState. No lock.
*/
class KeloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The framework's default colour scheme, with label text in 0xFF726A72. */
    KeloLookAndFeel();
    ~KeloLookAndFeel() override;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloLookAndFeel)
};

} // namespace brisquel
