/*
 * Dims the whole editor and shows one unowned content component centred on a rounded, shadowed
 * panel. setContentComponent attaches the content as a child and registers this view as its
 * listener. show() makes both the content and the overlay visible. The listener callbacks then
 * hide the overlay when the content hides itself or is deleted. detachContent undoes the
 * attachment, and the destructor calls it. The panel's corner and shadow are scaled in paint from
 * the overlay's width, and the panel follows the content's bounds.
 */
#include "views/ModalView.h"

#include <cmath>

namespace brisquel
{
namespace
{
const juce::Colour colContentOutside = juce::Colours::black.withAlpha (0.4f);
const juce::Colour colContentShadow = juce::Colours::black.withAlpha (0.4f);
const juce::Colour colContentBackground = juce::Colour::fromRGB (229, 234, 240);

// Panel corner and shadow grow with the overlay: these are their sizes at this width.
constexpr double referenceWidth = 770.0;
constexpr double referenceCornerSize = 8.0;
constexpr double referenceShadowRadius = 20.0;
} // namespace

ModalView::ModalView()
{
    setWantsKeyboardFocus (true);
}

ModalView::~ModalView()
{
    detachContent();
}

// Detaching first makes a repeated call with the same content remove it and add it again, so it
// never becomes a duplicate child or gets a second listener registration.
void ModalView::setContentComponent (juce::Component* content)
{
    detachContent();

    if (content == nullptr)
        return;

    contentComponent = content;
    addAndMakeVisible (content);
    content->addComponentListener (this);
    content->toFront (true);
    // Centres the new content at once, without waiting for the overlay's next bounds change.
    resized();
}

void ModalView::show()
{
    if (contentComponent == nullptr)
        return;

    // The content first: making it visible hides the overlay through
    // componentVisibilityChanged, so the overlay is shown after it.
    contentComponent->setVisible (true);
    contentComponent->toFront (true);
    setVisible (true);
    // toFront (true) also asks for keyboard focus, which the constructor's setWantsKeyboardFocus
    // allows.
    toFront (true);
    repaint();
}

void ModalView::paint (juce::Graphics& g)
{
    g.fillAll (colContentOutside);

    if (contentComponent == nullptr)
        return;

    const auto width = (double) getWidth();
    // Both values are proportional to the width: at 385 px the corner is 4 and the shadow radius
    // 10, half their sizes at 770 px.
    const auto cornerSize = (float) (width * referenceCornerSize / referenceWidth);
    const auto shadowRadius = (int) std::lround (width * referenceShadowRadius / referenceWidth);

    juce::Path panel;
    panel.addRoundedRectangle (contentComponent->getBounds().toFloat(), cornerSize, cornerSize);
    // lround gives 0 below a width of about 19 px.
    if (shadowRadius > 0) // a shadow needs a radius; only a tiny overlay has none
        juce::DropShadow (colContentShadow, shadowRadius, {}).drawForPath (g, panel);
    g.setColour (colContentBackground);
    g.fillPath (panel);
}

void ModalView::resized()
{
    if (contentComponent == nullptr)
        return;

    // Integer halves: a 301 px content in an 800 px overlay goes to x = 400 - 150 = 250. Content
    // larger than the overlay gets a negative offset and stays centred.
    const auto x = getWidth() / 2 - contentComponent->getWidth() / 2;
    const auto y = getHeight() / 2 - contentComponent->getHeight() / 2;
    contentComponent->setTopLeftPosition (x, y);
}

void ModalView::componentVisibilityChanged (juce::Component& component)
{
    if (&component == contentComponent)
        setVisible (false);
}

void ModalView::componentBeingDeleted (juce::Component& component)
{
    if (&component != contentComponent)
        return;

    component.removeComponentListener (this);
    // Clearing the pointer here means neither detachContent nor paint ever touches the deleted
    // component.
    contentComponent = nullptr;
    setVisible (false);
}

void ModalView::detachContent()
{
    if (contentComponent == nullptr)
        return;

    contentComponent->removeComponentListener (this);
    removeChildComponent (contentComponent);
    contentComponent = nullptr;
}

} // namespace brisquel
