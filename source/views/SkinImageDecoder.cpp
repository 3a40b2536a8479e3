#include "views/SkinImageDecoder.h"

#include "BinaryData.h"

#include <chrono>
#include <system_error>

namespace brisquel
{
namespace
{
/** An empty future when no thread can be started: the views then decode the skin themselves. */
std::shared_future<juce::Image> startDecode (const char* data, int size)
{
    try
    {
        // The same call the views make, so the image lands in the cache under the key they look up.
        return std::async (std::launch::async, [data, size] { return juce::ImageCache::getFromMemory (data, size); }).share();
    }
    catch (const std::system_error&)
    {
        return {};
    }
}
} // namespace

SkinImageDecoder::SkinImageDecoder()
    : decodes { startDecode (BinaryData::Light_Mode_Skin_png, BinaryData::Light_Mode_Skin_pngSize),
                startDecode (BinaryData::Dark_Mode_Skin_png, BinaryData::Dark_Mode_Skin_pngSize) }
{
}

SkinImageDecoder::~SkinImageDecoder()
{
    for (auto& decode : decodes)
        if (decode.valid())
            decode.wait();
}

std::array<juce::Image, 2> SkinImageDecoder::waitUntilDecoded() const
{
    std::array<juce::Image, 2> images;
    for (size_t i = 0; i < decodes.size(); ++i)
    {
        if (! decodes[i].valid())
            continue;

        try
        {
            images[i] = decodes[i].get();
        }
        catch (const std::exception&)
        {
            // Out of memory while decoding: the views then try again themselves.
        }
    }
    return images;
}

bool SkinImageDecoder::isFinished() const
{
    for (const auto& decode : decodes)
        if (decode.valid() && decode.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
            return false;
    return true;
}

} // namespace brisquel
