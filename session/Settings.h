#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vl
{

/** The per-user settings folder: the user's application-data folder, then "LUMEQ", then "Velmora"
    (~/.config/LUMEQ/Velmora on Linux). Every settings file, "Cache" and "Sessions" live in it. Only
    names the folder; nothing is created. Falls back to the temporary folder when the user's folder
    cannot be determined. Any thread. */
juce::File settingsFolder();

/** The pieces of a settings line between separators: every separator splits, so two in a row leave an
    empty piece between them; an empty text has no pieces. Any thread. */
juce::StringArray splitAtEvery (const juce::String& text, juce::juce_wchar separator);

/** The decimal number at the start of a settings field: leading white space and a sign allowed,
    reading stops at the first other character, 0 without digits. Saturates at the int32 limits
    instead of overflowing. Any thread. */
int32_t leadingInteger (const juce::String& text);

} // namespace vl
