#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** The per-user settings folder: the user's application-data folder, then "LUMEQ", then "Velmora"
    (~/.config/LUMEQ/Velmora on Linux). Every settings file, "Cache" and "Sessions" live in it. Only
    names the folder; nothing is created. Falls back to the temporary folder when the user's folder
    cannot be determined. Any thread. */
juce::File settingsFolder();

} // namespace vl
