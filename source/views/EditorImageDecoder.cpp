/*
 * Two background tasks each decode a list of embedded images through
 * juce::ImageCache::getFromMemory and return them; the object keeps their shared futures so that
 * the decoded images stay referenced. startDecoding reads the current test gate under a mutex, and
 * the task waits on that gate before it decodes anything. getResult turns a missing future or a
 * thrown exception into an empty list, and waitUntilDecoded maps an empty list to invalid images.
 * A StartGate publishes its future on construction; open clears it and fulfils it exactly once.
 */
#include "views/EditorImageDecoder.h"

#include "BinaryData.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

namespace brisquel
{
namespace
{
// One embedded resource: the address of its bytes and their count, exactly as getFromMemory takes
// them.
struct EmbeddedImage
{
    const char* data;
    int size;
};

// Guards closedStartGate, which StartGate writes and currentStartGate reads, possibly on different
// threads.
std::mutex startGateMutex;
std::shared_future<void> closedStartGate; // valid while a test's StartGate lives

// Returns a copy taken under the lock, so a task keeps its gate even after open clears the shared
// one.
std::shared_future<void> currentStartGate()
{
    const std::lock_guard<std::mutex> lock (startGateMutex);
    return closedStartGate;
}

/** An empty future when no thread can be started: the views then decode the images themselves. */
std::shared_future<std::vector<juce::Image>> startDecoding (std::vector<EmbeddedImage> sources)
{
    // The sources are captured by value so they outlive this call, and the gate is fixed at start:
    // a decoder made after the gate opened gets an invalid future and does not wait.
    const auto decodeAll = [sources, gate = currentStartGate()]
    {
        if (gate.valid())
            gate.wait();

        std::vector<juce::Image> images;
        images.reserve (sources.size());

        // The same call the views make, so each image lands in the cache under the key they
        // look up (the address of its bytes).
        for (const auto& source : sources)
            images.push_back (juce::ImageCache::getFromMemory (source.data, source.size));

        return images;
    };

    try
    {
        // std::launch::async needs a new thread; when one cannot be made, std::system_error is
        // caught below and an empty future is returned.
        return std::async (std::launch::async, decodeAll).share();
    }
    catch (const std::system_error&)
    {
        return {};
    }
}
} // namespace

EditorImageDecoder::EditorImageDecoder()
    : lightSkinDecode (startDecoding ({ { BinaryData::Light_Mode_Skin_png, BinaryData::Light_Mode_Skin_pngSize } })),
      otherImagesDecode (startDecoding ({ { BinaryData::Slider_Thumb_png, BinaryData::Slider_Thumb_pngSize },
                                          { BinaryData::Light_Mode_Active_png, BinaryData::Light_Mode_Active_pngSize },
                                          { BinaryData::Dark_Mode_Active_png, BinaryData::Dark_Mode_Active_pngSize },
                                          { BinaryData::Info_Icon_png, BinaryData::Info_Icon_pngSize },
                                          { BinaryData::Help_Icon_png, BinaryData::Help_Icon_pngSize },
                                          { BinaryData::Plugin_Logo_png, BinaryData::Plugin_Logo_pngSize },
                                          { BinaryData::KELO_Logo_png, BinaryData::KELO_Logo_pngSize },
                                          { BinaryData::Navigation_Close_png, BinaryData::Navigation_Close_pngSize },
                                          { BinaryData::Dark_Mode_Skin_png, BinaryData::Dark_Mode_Skin_pngSize } }))
{
}

EditorImageDecoder::~EditorImageDecoder()
{
    // Each valid future is waited on, so no task still runs once the members go away.
    for (const auto* decode : { &lightSkinDecode, &otherImagesDecode })
        if (decode->valid())
            decode->wait();
}

EditorImageDecoder::Decoded EditorImageDecoder::getResult (const std::shared_future<Decoded>& decode)
{
    if (! decode.valid())
        return {};

    try
    {
        // get rethrows whatever the task threw, such as an allocation failure.
        return decode.get();
    }
    catch (const std::exception&)
    {
        return {}; // out of memory while decoding: the views then try again themselves
    }
}

std::array<juce::Image, 2> EditorImageDecoder::waitUntilDecoded() const
{
    const auto light = getResult (lightSkinDecode);
    const auto others = getResult (otherImagesDecode);
    // The light list holds only the light skin, and the other list ends with the dark skin, so
    // front and back pick out the two skins; getResult blocks until each list is ready.
    return { light.empty() ? juce::Image() : light.front(), others.empty() ? juce::Image() : others.back() };
}

bool EditorImageDecoder::isFinished() const
{
    // A zero wait polls without blocking; an invalid future counts as finished.
    for (const auto* decode : { &lightSkinDecode, &otherImagesDecode })
        if (decode->valid() && decode->wait_for (std::chrono::seconds (0)) != std::future_status::ready)
            return false;

    return true;
}

EditorImageDecoder::StartGate::StartGate()
{
    const std::lock_guard<std::mutex> lock (startGateMutex);
    jassert (! closedStartGate.valid());
    closedStartGate = opening.get_future().share();
}

EditorImageDecoder::StartGate::~StartGate()
{
    open();
}

void EditorImageDecoder::StartGate::open()
{
    const std::lock_guard<std::mutex> lock (startGateMutex);
    // exchange makes open idempotent, so the destructor after an explicit open, or a second open,
    // does not set the promise twice.
    if (std::exchange (isOpen, true))
        return;

    // Cleared before the promise is fulfilled, so decoders made from here on start without
    // waiting.
    closedStartGate = {};
    opening.set_value();
}

} // namespace brisquel
