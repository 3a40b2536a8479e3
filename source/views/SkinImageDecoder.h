#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <future>

namespace brisquel
{

/** Decodes the editor's two skins (light and dark, the only large images of the editor) into
    juce::ImageCache, each on a thread of its own, and holds the decoded images while it
    lives, so that the cache keeps them and every later juce::ImageCache::getFromMemory on the
    same embedded bytes returns them without decoding.

    The cache does not lock while it decodes: a lookup made while a decode runs finds nothing
    and decodes a second copy. Whoever fetches the skins from the cache calls waitUntilDecoded
    first.

    Threads: construction, waitUntilDecoded and destruction may happen on any thread. The
    destructor waits for decodes under way (a decode cannot be interrupted; a skin takes some
    60 to 90 ms), so no thread of it outlives the object.
*/
class SkinImageDecoder
{
public:
    /** Starts both decodes; a skin whose thread cannot be started is left to the views. */
    SkinImageDecoder();

    /** Waits for the decodes still running. */
    ~SkinImageDecoder();

    /** Blocks until both skins are in the cache and returns them (light, dark). A failed
        decode gives an invalid image, as the cache itself would.
    */
    std::array<juce::Image, 2> waitUntilDecoded() const;

    /** True once both decodes have ended. */
    bool isFinished() const;

private:
    std::array<std::shared_future<juce::Image>, 2> decodes; // light, dark

    JUCE_DECLARE_NON_COPYABLE (SkinImageDecoder)
};

} // namespace brisquel
