// The key table, fed the key presses an X11 desktop really delivers: with Ctrl a letter arrives as
// its lower-case key code and a control character as its text.

#include "main/Shortcuts.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

using A = KeyAction;
using M = juce::ModifierKeys;

// Modifier flags as plain ints, so they can be combined with | in the table and in the sweep.
constexpr int ctrl = M::ctrlModifier;
constexpr int shift = M::shiftModifier;
constexpr int alt = M::altModifier;

/** Ctrl+letter as X11 sends it: the lower-case key code, the control character as text. */
juce::KeyPress ctrlKey (char letter, int extra = 0)
{
    return juce::KeyPress (letter, M (ctrl | extra), (juce::juce_wchar) (letter - 'a' + 1));
}

// A key with no text and no modifiers unless they are given, for named keys and for presses that
// carry plain text.
juce::KeyPress plain (int keyCode, juce::juce_wchar text = 0, int mods = 0)
{
    return juce::KeyPress (keyCode, M (mods), text);
}

// One row of the table: the key press, whether the session has tracks (the second argument of
// shortcutFor), and the action expected.
struct Case
{
    const char* name;
    juce::KeyPress key;
    bool tracks;
    A action;
};

// Ctrl letters must match by key code in either case or by text alone. Shift and Alt select
// different actions or none. Most actions need tracks, while the ones that make or open something,
// and the help keys, work without them.
TEST (Shortcuts, TableOfKeysAsTheDesktopSendsThem)
{
    const Case cases[] = {
        // With Ctrl: letters by key code in either case or by text.
        { "Ctrl+Z (x11)", ctrlKey ('z'), true, A::undo },
        { "Ctrl+Z upper key code", juce::KeyPress ('Z', M (ctrl), 0), true, A::undo },
        { "Ctrl+Z by text only", juce::KeyPress (0, M (ctrl), 'z'), true, A::undo },
        { "Ctrl+Shift+Z", ctrlKey ('z', shift), true, A::redo },
        { "Ctrl+Y", ctrlKey ('y'), true, A::redo },
        { "Ctrl+Shift+Y", ctrlKey ('y', shift), true, A::redo },
        { "Ctrl+T", ctrlKey ('t'), false, A::newAudioTrack },
        { "Ctrl+Alt+T", ctrlKey ('t', alt), true, A::none },
        { "Ctrl+Shift+T", ctrlKey ('t', shift), true, A::trackInfo },
        { "Ctrl+Shift+T no tracks", ctrlKey ('t', shift), false, A::none },
        { "Ctrl+R", ctrlKey ('r'), false, A::record },
        { "Ctrl+Alt+R", ctrlKey ('r', alt), true, A::record },
        { "Ctrl+Shift+R", ctrlKey ('r', shift), true, A::none },
        { "Ctrl+O", ctrlKey ('o'), false, A::openTracks },
        { "Ctrl+Shift+O", ctrlKey ('o', shift), false, A::openSession },
        { "Ctrl+S", ctrlKey ('s'), true, A::save },
        { "Ctrl+Shift+S", ctrlKey ('s', shift), true, A::saveAs },
        { "Ctrl+S no tracks", ctrlKey ('s'), false, A::none },
        { "Ctrl+E", ctrlKey ('e'), true, A::split },
        { "Ctrl+Shift+E", ctrlKey ('e', shift), true, A::exportDialog },
        { "Ctrl+Shift+I", ctrlKey ('i', shift), true, A::warpMarkerAtPlayhead },
        { "Ctrl+X", ctrlKey ('x'), true, A::cut },
        { "Ctrl+C", ctrlKey ('c'), true, A::copy },
        { "Ctrl+Shift+V", ctrlKey ('v', shift), true, A::paste },
        { "Ctrl+D", ctrlKey ('d'), true, A::duplicate },
        { "Ctrl+4", juce::KeyPress ('4', M (ctrl), 0), true, A::toggleGrid },
        { "Ctrl+Shift+4 (x11 sends $)", juce::KeyPress ('$', M (ctrl | shift), '$'), true, A::toggleGrid },
        { "Ctrl+$ without Shift", juce::KeyPress ('$', M (ctrl), '$'), true, A::none },
        { "Ctrl+Shift+F", ctrlKey ('f', shift), true, A::followPlayhead },
        { "Ctrl+F", ctrlKey ('f'), true, A::none },
        { "Ctrl+Shift+B", ctrlKey ('b', shift), true, A::infoLine },
        { "Ctrl+B", ctrlKey ('b'), true, A::none },
        { "Ctrl+L", ctrlKey ('l'), true, A::loop },
        { "Ctrl+A", ctrlKey ('a'), true, A::selectAll },
        { "Ctrl+A no tracks", ctrlKey ('a'), false, A::none },
        { "Ctrl+/", juce::KeyPress ('/', M (ctrl), 0x1f), false, A::shortcutSheet },
        { "Ctrl+Q", ctrlKey ('q'), true, A::none },
        // Ctrl+Tab is no Tab, Ctrl+Space no Space.
        { "Ctrl+Tab", plain (juce::KeyPress::tabKey, '\t', ctrl), true, A::none },
        { "Ctrl+Space", plain (' ', ' ', ctrl), true, A::none },

        // Without Ctrl: named keys by key code, letters and signs by their text in lower case.
        { "F1", plain (juce::KeyPress::F1Key), false, A::howToUse },
        { "Shift+F1", plain (juce::KeyPress::F1Key, 0, shift), false, A::howToUse },
        { "Backspace", plain (juce::KeyPress::backspaceKey, 8), true, A::deleteSelection },
        { "Delete", plain (juce::KeyPress::deleteKey), true, A::deleteSelection },
        { "Delete no tracks", plain (juce::KeyPress::deleteKey), false, A::none },
        { "Tab", plain (juce::KeyPress::tabKey, '\t'), true, A::switchView },
        { "Return", plain (juce::KeyPress::returnKey, '\r'), true, A::playSelectedLine },
        { "Escape", plain (juce::KeyPress::escapeKey, 0x1b), true, A::selectNone },
        { "Space", plain (' ', ' '), true, A::togglePlay },
        { "Space no tracks", plain (' ', ' '), false, A::none },
        { "End", plain (juce::KeyPress::endKey), true, A::toEnd },
        { "Home", plain (juce::KeyPress::homeKey), true, A::toStart },
        { "Left", plain (juce::KeyPress::leftKey), true, A::previousLine },
        { "Right", plain (juce::KeyPress::rightKey), true, A::nextLine },
        { "+ (Shift+=)", plain ('+', '+', shift), true, A::zoomIn },
        { "=", plain ('=', '='), true, A::zoomIn },
        { "keypad +", plain (juce::KeyPress::numberPadAdd, '+'), true, A::zoomIn },
        { "-", plain ('-', '-'), true, A::zoomOut },
        { "0", plain ('0', '0'), true, A::zoomToFit },
        { "[", plain ('[', '['), true, A::markBefore },
        { "]", plain (']', ']'), true, A::markAfter },
        { "B", plain ('b', 'b'), true, A::bleed },
        { "Shift+B", plain ('B', 'B', shift), true, A::bleed },
        { "G", plain ('g', 'g'), true, A::anchor },
        { "J", plain ('j', 'j'), true, A::join },
        { "R", plain ('r', 'r'), true, A::nextRetake },
        { "T", plain ('t', 't'), true, A::badTake },
        { "Shift+T", plain ('T', 'T', shift), true, A::badTake },
        { "Alt+T", plain ('t', 't', alt), true, A::badTake },
        { "T with no text", plain ('t'), true, A::badTake },
        { "T no tracks", plain ('t', 't'), false, A::none },
        { "Q", plain ('q', 'q'), true, A::none },
        { "F2", plain (juce::KeyPress::F2Key), true, A::none },
    };

    // The row name goes into the failure message, so a failing row can be found by name.
    for (const auto& c : cases)
        EXPECT_EQ (shortcutFor (c.key, c.tracks), c.action) << c.name;
}

// Sweeps every key code from 1 to 127 under three modifier sets with no tracks. This shows that
// nothing outside the allowed group ever acts when the session has no tracks.
TEST (Shortcuts, WithoutTracksOnlyMakingAndOpeningAct)
{
    // Every key the table knows, pressed with no session: the five that need none act.
    int acting = 0;
    for (int mods : { 0, ctrl, ctrl | shift })
        for (int code = 1; code < 128; ++code)
        {
            // Skipping the upper-case codes keeps the sweep to the presses X11 actually sends.
            if (code >= 'A' && code <= 'Z')
                continue;  // X11 sends letters as lower-case key codes
            // With Ctrl down, a letter carries its control character as text, for example 'o'
            // (111) gives 15. Every other key carries its own code as text, so Ctrl+/ carries '/'
            // here, not 0x1f.
            const auto text = (juce::juce_wchar) ((mods & ctrl) != 0 && code >= 'a' && code <= 'z' ? code - 'a' + 1 : code);
            const auto action = shortcutFor (juce::KeyPress (code, M (mods), text), false);
            if (action == A::none)
                continue;
            ++acting;
            EXPECT_TRUE (action == A::newAudioTrack || action == A::record || action == A::openTracks
                         || action == A::openSession || action == A::shortcutSheet)
                << "key " << code << " mods " << mods;
        }
    // Ctrl+Shift+/ is counted because the sweep sends '/' with Shift, and the shortcut sheet
    // matches it.
    EXPECT_EQ (acting, 6);  // Ctrl+T, Ctrl+R, Ctrl+O, Ctrl+Shift+O, and Ctrl+/ with or without Shift
    // F1's key code lies outside 1 to 127, so it is checked on its own.
    EXPECT_EQ (shortcutFor (juce::KeyPress (juce::KeyPress::F1Key), false), A::howToUse);
}

} // namespace
} // namespace vl
