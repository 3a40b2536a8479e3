#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <future>
#include <vector>

namespace brisquel
{

/** Decodes the editor's fixed images into juce::ImageCache on two threads of its own (the
    light skin on one; the buttons, logos and slider thumb, then the dark skin on the other)
    and holds the decoded images while it lives, so that the cache keeps them and every later
    juce::ImageCache::getFromMemory on the same embedded bytes returns them without decoding.
    The skins are the costly ones: 1652 × 1078 each, some 60 to 90 ms of decoding apiece.

    The cache does not lock while it decodes: a lookup made while a decode runs finds nothing
    and decodes a second copy. Whoever fetches these images from the cache calls
    waitUntilDecoded first.

    Threads: construction, waitUntilDecoded, isFinished and destruction may happen on any
    thread. The destructor waits for the decodes under way (a decode cannot be interrupted),
    so no thread of it outlives the object.
*/
class EditorImageDecoder
{
public:
    /** Starts both threads; images whose thread cannot be started are left to the views. */
    EditorImageDecoder();

    /** Waits for the decodes still running. */
    ~EditorImageDecoder();

    /** Blocks until every image is in the cache; returns the skins (light, dark). A failed
        decode gives an invalid image, as the cache itself would.
    */
    std::array<juce::Image, 2> waitUntilDecoded() const;

    /** True once both threads have ended. */
    bool isFinished() const;

    /** For tests: decoders made while a StartGate lives hold their threads before the first
        image until the gate opens, so that a test can act while the whole decode is certainly
        still ahead. Open the gate (or destroy it) before destroying such a decoder, whose
        destructor would otherwise wait for ever. One gate at a time; any thread.
    */
    class StartGate
    {
    public:
        StartGate();
        ~StartGate();

        void open();

    private:
        std::promise<void> opening;
        bool isOpen = false;

        JUCE_DECLARE_NON_COPYABLE (StartGate)
    };

private:
    using Decoded = std::vector<juce::Image>;

    static Decoded getResult (const std::shared_future<Decoded>& decode);

    std::shared_future<Decoded> lightSkinDecode, otherImagesDecode; // the dark skin comes last

    JUCE_DECLARE_NON_COPYABLE (EditorImageDecoder)
};

} // namespace brisquel
