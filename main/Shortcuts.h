#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

/** What a keyboard shortcut asks the editor to do. */
enum class KeyAction
{
    none,
    // With Ctrl.
    newAudioTrack,
    record,
    openTracks,
    openSession,
    undo,
    redo,
    save,
    saveAs,
    split,
    exportDialog,
    warpMarkerAtPlayhead,
    cut,
    copy,
    paste,
    duplicate,
    toggleGrid,
    followPlayhead,
    infoLine,
    trackInfo,
    loop,
    selectAll,
    shortcutSheet,
    // Without Ctrl.
    howToUse,
    deleteSelection,
    switchView,
    playSelectedLine,
    selectNone,
    togglePlay,
    toEnd,
    toStart,
    previousLine,
    nextLine,
    zoomIn,
    zoomOut,
    zoomToFit,
    markBefore,
    markAfter,
    bleed,
    anchor,
    join,
    nextRetake,
    badTake
};

/** The editor's fixed shortcut table: the action of a key press, or none when the key is not the
    editor's (then it is passed on). Without tracks only the keys that make or open something act.

    Keys are compared as the desktop delivers them: a letter with Ctrl matches its key code in either
    case or its text character (X11 gives Ctrl+Z as the key code 'z' with the text 0x1a), and Shift+4
    with Ctrl counts as Ctrl+4 also when it arrives as '$'. Without Ctrl, letters and signs match by
    their text character in lower case, so Shift does not matter. */
KeyAction shortcutFor (const juce::KeyPress& key, bool hasTracks);

} // namespace vl
