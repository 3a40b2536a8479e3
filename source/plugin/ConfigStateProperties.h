#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace brisquel::ConfigStateProperties
{

/** Type of the configuration tree that holds the editor's saved settings. */
inline const juce::Identifier configState { "ConfigState" };

/** Skin mode: false shows the light skin, true the dark one. */
inline const juce::Identifier isDark { "isDark" };

} // namespace brisquel::ConfigStateProperties
