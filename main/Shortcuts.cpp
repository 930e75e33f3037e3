/*
 * Maps a key press to an editor action through two ordered tables, one searched when the command
 * modifier is held and one for presses without it. With the modifier, a case must match the key,
 * its Shift rule and its Alt rule; without it, a case matches by key code or by the lower-cased
 * text character, and Shift and Alt are not looked at. In both paths the first matching case
 * decides: when it needs tracks and there are none, the result is none and later cases are not
 * tried.
 */
#include "main/Shortcuts.h"

#include <iterator>

namespace vl
{
namespace
{
// How a case treats Shift: off needs it up, on needs it down, any ignores it.
enum class Shift
{
    off,
    on,
    any
};

struct CtrlCase
{
    char key;  // lower-case letter, or a digit or sign matched by key code
    Shift shift;
    // False only for Ctrl+T, so Ctrl+Alt+T skips that case; the Shift+T case is then the only 't'
    // case left, and it fails without Shift, giving none.
    bool altAllowed;
    // When set and there are no tracks, a match returns none instead of trying the cases after it.
    bool needsTracks;
    KeyAction action;
};

// Tried in order; the first match acts.
constexpr CtrlCase ctrlCases[] = {
    { 't', Shift::off, false, false, KeyAction::newAudioTrack },
    { 'r', Shift::off, true, false, KeyAction::record },
    { 'o', Shift::off, true, false, KeyAction::openTracks },
    { 'o', Shift::on, true, false, KeyAction::openSession },
    { 'z', Shift::off, true, true, KeyAction::undo },
    { 'z', Shift::on, true, true, KeyAction::redo },
    { 'y', Shift::any, true, true, KeyAction::redo },
    { 's', Shift::off, true, true, KeyAction::save },
    { 's', Shift::on, true, true, KeyAction::saveAs },
    { 'e', Shift::off, true, true, KeyAction::split },
    { 'e', Shift::on, true, true, KeyAction::exportDialog },
    { 'i', Shift::any, true, true, KeyAction::warpMarkerAtPlayhead },
    { 'x', Shift::any, true, true, KeyAction::cut },
    { 'c', Shift::any, true, true, KeyAction::copy },
    { 'v', Shift::any, true, true, KeyAction::paste },
    { 'd', Shift::any, true, true, KeyAction::duplicate },
    { '4', Shift::any, true, true, KeyAction::toggleGrid },
    { 'f', Shift::on, true, true, KeyAction::followPlayhead },
    { 'b', Shift::on, true, true, KeyAction::infoLine },
    { 't', Shift::on, true, true, KeyAction::trackInfo },
    { 'l', Shift::any, true, true, KeyAction::loop },
    { 'a', Shift::any, true, true, KeyAction::selectAll },
    { '/', Shift::any, true, false, KeyAction::shortcutSheet },
};

struct PlainCase
{
    int keyCode;      // matched by key code when not 0
    juce::juce_wchar text;  // else by the text character in lower case
    bool needsTracks;
    KeyAction action;
};

// Returns the table and sets count to its length on every call; the function-local static is built
// once.
const PlainCase* plainCases (size_t& count)
{
    // Built on first use: some key codes are platform values, not constants.
    static const PlainCase cases[] = {
        { juce::KeyPress::F1Key, 0, false, KeyAction::howToUse },
        { juce::KeyPress::backspaceKey, 0, true, KeyAction::deleteSelection },
        { juce::KeyPress::deleteKey, 0, true, KeyAction::deleteSelection },
        { juce::KeyPress::tabKey, 0, true, KeyAction::switchView },
        { juce::KeyPress::returnKey, 0, true, KeyAction::playSelectedLine },
        { juce::KeyPress::escapeKey, 0, true, KeyAction::selectNone },
        { juce::KeyPress::spaceKey, 0, true, KeyAction::togglePlay },
        { juce::KeyPress::endKey, 0, true, KeyAction::toEnd },
        { juce::KeyPress::homeKey, 0, true, KeyAction::toStart },
        { juce::KeyPress::leftKey, 0, true, KeyAction::previousLine },
        { juce::KeyPress::rightKey, 0, true, KeyAction::nextLine },
        { 0, '+', true, KeyAction::zoomIn },
        { 0, '=', true, KeyAction::zoomIn },
        { 0, '-', true, KeyAction::zoomOut },
        { 0, '0', true, KeyAction::zoomToFit },
        { 0, '[', true, KeyAction::markBefore },
        { 0, ']', true, KeyAction::markAfter },
        { 0, 'b', true, KeyAction::bleed },
        { 0, 'g', true, KeyAction::anchor },
        { 0, 'j', true, KeyAction::join },
        { 0, 'r', true, KeyAction::nextRetake },
        { 0, 't', true, KeyAction::badTake },
    };
    count = std::size (cases);
    return cases;
}

// Only A to Z are folded, by adding 32 ('Z', 90, becomes 'z', 122); every other character,
// including non-ASCII capitals, is returned unchanged.
juce::juce_wchar lowerAscii (juce::juce_wchar c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool ctrlKeyMatches (const CtrlCase& c, const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool shift = key.getModifiers().isShiftDown();

    // The code < 128 guard keeps larger platform key codes from being narrowed and folded; Ctrl+Z
    // arriving as code 'Z' or 'z' matches here even when its text is a control character.
    if (c.key >= 'a' && c.key <= 'z')
        return (code < 128 && lowerAscii ((juce::juce_wchar) code) == (juce::juce_wchar) c.key)
            || lowerAscii (key.getTextCharacter()) == (juce::juce_wchar) c.key;

    // '$' is accepted only while Shift is down, so a bare '$' code does not act as Ctrl+4.
    if (c.key == '4')  // by key code only; X11 sends Shift+4 as the sign on the key
        return code == '4' || (shift && code == '$');

    // Signs such as '/' match the exact code or text character, with no case folding.
    return code == c.key || key.getTextCharacter() == (juce::juce_wchar) c.key;
}

// For example, wanted on with Shift up gives (true == false), which is false.
bool shiftAllows (Shift wanted, bool shift)
{
    return wanted == Shift::any || (wanted == Shift::on) == shift;
}
} // namespace

KeyAction shortcutFor (const juce::KeyPress& key, bool hasTracks)
{
    const auto mods = key.getModifiers();

    if (mods.isCommandDown())
    {
        for (const auto& c : ctrlCases)
        {
            // A case failing any one of the three tests is skipped, so a later case for the same
            // key (such as Shift+Z after Z) can still match.
            if (! ctrlKeyMatches (c, key) || ! shiftAllows (c.shift, mods.isShiftDown())
                || (! c.altAllowed && mods.isAltDown()))
                continue;
            return c.needsTracks && ! hasTracks ? KeyAction::none : c.action;
        }
        return KeyAction::none;
    }

    // A press with no text (some desktops send none) falls back to the printable key code.
    auto text = key.getTextCharacter();
    // Only codes 33 to 126 are taken; space is left out here because it is matched by its key code
    // below.
    if (text == 0 && key.getKeyCode() > ' ' && key.getKeyCode() < 127)
        text = (juce::juce_wchar) key.getKeyCode();
    // Folding makes Shift+B read as 'b', so Shift does not change a plain shortcut.
    text = lowerAscii (text);

    size_t count = 0;
    const auto* cases = plainCases (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& c = cases[i];
        // Cases with a key code never look at the text, and the key-code cases come first in the
        // table, so they are found before any text case.
        const bool matches = c.keyCode != 0 ? key.getKeyCode() == c.keyCode : text == c.text;
        if (matches)
            return c.needsTracks && ! hasTracks ? KeyAction::none : c.action;
    }
    return KeyAction::none;
}

} // namespace vl
