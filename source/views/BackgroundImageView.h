#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace brisquel
{

/** The editor's full-size skin, light or dark as the configuration tree's "isDark" says
    (absent means light), stretched over the whole view. Its pixel size is the editor's
    design size.

    Both skins come from juce::ImageCache, where the editor has them decoded off the message
    thread (EditorImageDecoder) before it makes this view.

    The skin is drawn through a cached image, so the views in front of it repaint without
    scaling the skin again; any change of the tree redraws the cache.

    Message thread only. The tree is the processor's own handle and must outlive the view.
*/
class BackgroundImageView : public juce::Component,
                            private juce::ValueTree::Listener
{
public:
    explicit BackgroundImageView (juce::ValueTree& configState);
    ~BackgroundImageView() override;

    /** The light skin's size in pixels: the editor's design size. */
    int getSkinWidth() const;
    int getSkinHeight() const;

    /** The light or the dark skin as held, for tests. */
    const juce::Image& getSkin (bool dark) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    std::array<juce::Image, 2> skinImages; // light, dark
    juce::ValueTree& configState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImageView)
};

} // namespace brisquel
