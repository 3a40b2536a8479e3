#include "plugin/SharedApplicationState.h"

#include "views/EditorImageDecoder.h"
#include "views/KeloLookAndFeel.h"

#include "BinaryData.h"

#include <mutex>

namespace brisquel
{
namespace
{
// Guards instance, and the install and uninstall of the look and feel (see the destructor).
// Constant-initialised, as is instance, so that both are usable from any static constructor.
std::mutex mtxForSharedApplicationState;
} // namespace

std::weak_ptr<SharedApplicationState> SharedApplicationState::instance;

std::shared_ptr<SharedApplicationState> SharedApplicationState::getInstance()
{
    const std::lock_guard<std::mutex> lock (mtxForSharedApplicationState);

    // No pointer may be dropped in here: dropping the last one would run the destructor,
    // which takes the mutex again. make_shared allocates before it constructs, so a failure
    // destroys no finished object under the lock either.
    if (auto existing = instance.lock())
        return existing;

    auto created = std::make_shared<SharedApplicationState> (ConstructionKey {});
    instance = created;
    return created;
}

std::shared_ptr<SharedApplicationState> SharedApplicationState::getInstanceWithoutCreation()
{
    const std::lock_guard<std::mutex> lock (mtxForSharedApplicationState);
    return instance.lock();
}

SharedApplicationState::SharedApplicationState (ConstructionKey)
    : imageDecoder (std::make_unique<EditorImageDecoder>()),
      lookAndFeel (std::make_unique<KeloLookAndFeel>())
{
    lookAndFeel->setDefaultSansSerifTypeface (
        juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf,
                                                 (size_t) BinaryData::RobotoMedium_ttfSize));
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
}

SharedApplicationState::~SharedApplicationState()
{
    // The last pointer drops outside the mutex, so a getInstance on another thread may already
    // have installed the next object's look and feel; that one must stay.
    const std::lock_guard<std::mutex> lock (mtxForSharedApplicationState);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

        // The framework caches the typeface that default fonts resolved to while ours was
        // installed; without this, fonts made from now on would keep using Roboto Medium.
        juce::Typeface::clearTypefaceCache();
    }

    lookAndFeel.reset();
}

} // namespace brisquel
