#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** The view choices kept in "view.txt" between runs. */
struct ViewSettings
{
    static constexpr int minOverviewHeight = 22;
    static constexpr int maxOverviewHeight = 240;

    int overviewHeight = minOverviewHeight;  // px, 22..240
    bool overviewShown = true;
    bool waveformInDb = true;
    bool meteringPaused = false;
    juce::String tools;  // the tools dock's state line; empty: the Timing tool opens
    int meterTarget = -16;  // LUFS, kept as read

    bool operator== (const ViewSettings&) const = default;
};

/** Reads the text of "view.txt" over the defaults: each line starting with a known key (the key
    includes its blank, compared case-sensitively) sets that value, a later line overriding an
    earlier one; numbers are read from the value's start with an optional sign ("+50" is 50, no
    digits 0); the overview height is clamped; unknown lines are ignored. */
ViewSettings parseViewSettings (const juce::String& text);

/** The six lines of "view.txt", each ended by CR LF. */
juce::String formatViewSettings (const ViewSettings& settings);

/** The entries of "recent.txt": its lines (ended by LF or CR LF) without blank ones. */
juce::StringArray parseRecentList (const juce::String& text);

/** list with entry moved (or added) to the front, each text once, at most maxRecentEntries. */
juce::StringArray withRecentEntry (juce::StringArray list, const juce::String& entry);

constexpr int maxRecentEntries = 10;

/** The text of "recent.txt": the entries joined by CR LF, with no line end after the last. */
juce::String formatRecentList (const juce::StringArray& list);

/** The files of one recent entry (paths joined by "|"). A file name may itself hold "|", so the
    entry is split back only where every piece is an existing file named by an absolute path; empty
    when no such split exists (a file moved or deleted, or a damaged line). */
juce::Array<juce::File> splitRecentEntry (const juce::String& entry);

/** The Open Recent item's text for one entry: a single session file ("vl" or "velmora") reads as its
    name and "  (session)", else the recordings' names joined by " + "; then three blanks and the
    name of the folder that holds the first file. An entry that cannot be split back into existing
    files is shown from its plain pieces. */
juce::String recentMenuText (const juce::String& entry);

/** Reads a small settings file whole; "" when it is missing, not a regular file or unreadable. */
juce::String readSettingsText (const juce::File& file);

/** Replaces a settings file through a complete temporary file, only while its folder exists.
    Returns "" or why it failed; the old file is whole after a failure. */
juce::String writeSettingsText (const juce::File& file, const juce::String& text);

} // namespace vl
