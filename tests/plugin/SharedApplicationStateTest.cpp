#include "plugin/PluginProcessor.h"
#include "plugin/SharedApplicationState.h"
#include "views/BackgroundImageView.h"
#include "views/EditorImageDecoder.h"
#include "views/KeloLookAndFeel.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brisquel
{
namespace
{
juce::LookAndFeel& defaultLookAndFeel()
{
    return juce::LookAndFeel::getDefaultLookAndFeel();
}

bool keloLookAndFeelInstalled()
{
    return dynamic_cast<KeloLookAndFeel*> (&defaultLookAndFeel()) != nullptr;
}

int countThreadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// Every test starts and ends with no object alive (nothing of ours installed); a share
// leaked by another test would falsify them all.
class SharedApplicationStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (keloLookAndFeelInstalled());
    }

    void TearDown() override
    {
        EXPECT_EQ (SharedApplicationState::getInstanceWithoutCreation(), nullptr);
        EXPECT_FALSE (keloLookAndFeelInstalled());
    }
};
} // namespace

TEST_F (SharedApplicationStateTest, SharesOneObjectAndLookAndFeelUntilTheLastShareGoes)
{
    auto first = SharedApplicationState::getInstance();
    auto second = SharedApplicationState::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    ASSERT_TRUE (keloLookAndFeelInstalled());
    auto* installed = &defaultLookAndFeel();

    first.reset();
    EXPECT_EQ (&defaultLookAndFeel(), installed);
    EXPECT_EQ (SharedApplicationState::getInstanceWithoutCreation(), second);

    second.reset();
    EXPECT_FALSE (keloLookAndFeelInstalled());
    EXPECT_EQ (SharedApplicationState::getInstanceWithoutCreation(), nullptr);

    auto next = SharedApplicationState::getInstance();
    EXPECT_TRUE (keloLookAndFeelInstalled());
}

TEST_F (SharedApplicationStateTest, LookupWithoutCreationCreatesNothing)
{
    EXPECT_EQ (SharedApplicationState::getInstanceWithoutCreation(), nullptr);
    EXPECT_FALSE (keloLookAndFeelInstalled());
}

TEST_F (SharedApplicationStateTest, DefaultFontsUseTheEmbeddedRobotoMediumWhileAlive)
{
    auto state = SharedApplicationState::getInstance();
    const auto typeface = juce::Font().getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto");
    EXPECT_EQ (typeface->getStyle(), "Medium");
    EXPECT_EQ (juce::Font (37.0f, juce::Font::plain).getTypefacePtr(), typeface);

    state.reset();

    // The framework's own typeface again, not a cached Roboto Medium.
    EXPECT_NE (juce::Font().getTypefacePtr(), typeface);
}

// The same check guards against a destruction that overlaps the next object's creation on
// another thread: the destructor must not uninstall what it did not install.
TEST_F (SharedApplicationStateTest, LeavesALookAndFeelInstalledByOthers)
{
    juce::LookAndFeel_V4 other;
    auto state = SharedApplicationState::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel (&other);

    state.reset();
    EXPECT_EQ (&defaultLookAndFeel(), &other);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The editor's images decode on threads of their own from the moment the object exists. The
// tests hold that decode at its start with a gate and open it when they choose, so the decode
// is certainly under way (or still ahead) when they act, however busy the machine is. The
// cache is emptied first, or an earlier test's images would make the decode instant.

// A processor made and dropped at once waits for the decode: the drop cannot end before the
// gate opens, no thread outlives it, and the sanitizer builds check that nothing touches
// freed memory.
TEST_F (SharedApplicationStateTest, ProcessorDroppedWhileTheImagesDecodeLeavesNoThreadBehind)
{
    // The framework's own threads (its timer thread) start with the first processor and stay.
    std::make_unique<AudioPluginAudioProcessor>().reset();
    const auto threadsBefore = countThreadsOfThisProcess();

    juce::ImageCache::releaseUnusedImages();
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    EditorImageDecoder::StartGate gate; // opens first should an assertion end the test early
    processor = std::make_unique<AudioPluginAudioProcessor>();
    {
        const auto state = SharedApplicationState::getInstanceWithoutCreation();
        ASSERT_NE (state, nullptr);
        ASSERT_FALSE (state->getImageDecoder().isFinished());
    }

    std::atomic<bool> dropped { false };
    std::atomic<bool> droppedBeforeTheGateOpened { false };
    std::thread opener ([&]
                        {
                            juce::Thread::sleep (50);
                            droppedBeforeTheGateOpened = dropped.load();
                            gate.open();
                        });
    processor.reset();
    dropped = true;
    opener.join();

    EXPECT_FALSE (droppedBeforeTheGateOpened);
    EXPECT_EQ (countThreadsOfThisProcess(), threadsBefore);
}

// An editor opened while the images decode waits for that decode and shows its skins rather
// than decoding copies of its own; the cache keeps them while the object lives.
TEST_F (SharedApplicationStateTest, EditorMadeWhileTheImagesDecodeShowsTheDecodedSkins)
{
    juce::ImageCache::releaseUnusedImages();
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    EditorImageDecoder::StartGate gate; // opens first should an assertion end the test early
    processor = std::make_unique<AudioPluginAudioProcessor>();
    const auto& decoder = SharedApplicationState::getInstanceWithoutCreation()->getImageDecoder();
    ASSERT_FALSE (decoder.isFinished());

    {
        // The gate opens from another thread once the editor is being made (or about to be).
        std::thread opener ([&gate]
                            {
                                juce::Thread::sleep (50);
                                gate.open();
                            });
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        opener.join();
        EXPECT_TRUE (decoder.isFinished());

        auto* view = dynamic_cast<BackgroundImageView*> (editor->getChildComponent (0));
        ASSERT_NE (view, nullptr);
        const auto decoded = decoder.waitUntilDecoded();
        for (const bool dark : { false, true })
        {
            ASSERT_TRUE (decoded[dark ? 1 : 0].isValid());
            EXPECT_EQ (view->getSkin (dark).getPixelData(), decoded[dark ? 1 : 0].getPixelData());
        }
    }

    juce::ImageCache::releaseUnusedImages();
    const auto held = decoder.waitUntilDecoded();
    EXPECT_EQ (juce::ImageCache::getFromMemory (BinaryData::Light_Mode_Skin_png, BinaryData::Light_Mode_Skin_pngSize).getPixelData(),
               held[0].getPixelData());
    EXPECT_EQ (juce::ImageCache::getFromMemory (BinaryData::Dark_Mode_Skin_png, BinaryData::Dark_Mode_Skin_pngSize).getPixelData(),
               held[1].getPixelData());
}

} // namespace brisquel
