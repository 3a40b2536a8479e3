#include "plugin/SharedApplicationState.h"
#include "views/KeloLookAndFeel.h"

#include <gtest/gtest.h>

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

} // namespace brisquel
