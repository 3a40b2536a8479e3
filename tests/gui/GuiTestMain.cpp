// Entry point of the windowed tests: X threading and a forgiving X error handler come first
// (without a window manager Xvfb lacks some atoms, and the default handler aborts).
#include "EditorSnapshots.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    brisquel::snapshot::prepareXDisplay();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
