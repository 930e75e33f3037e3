/*
 * Adds to a script run's command table the handlers for gestures, editing, markers, panels, menus,
 * pictures and saving. Each handler gets the run and the text after its word, and reads its pieces
 * through arguments and piece. It then acts on the editor's timeline or session, either directly
 * or through simulated pointer gestures, and prints what came of it, so the output records the
 * state after each command. Line numbers index the kept lines of listA, while dupclip's number
 * indexes listB. Failures go through the run's fail and are counted there.
 */
#include "app/KeyScriptRun.h"

#include "session/SessionFile.h"
#include "ui/ClipStrip.h"
#include "ui/ExportDialog.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The script's commands for pointer gestures, selection and line editing, markers, the view and its
// panels, menus and pictures, and the session file.

namespace vl
{

namespace
{
using script::fixed;
using script::integer;
using script::readDouble;
using script::readInt;
using script::utf8;

/** A distance in pixels, held to a million either way (as "warpdrag:" holds its own): what a
    gesture adds to it stays inside int. */
int pixels (const juce::String& text)
{
    return std::clamp (readInt (text), -1'000'000, 1'000'000);
}

juce::Point<int> point (const juce::StringArray& a)
{
    return { readInt (KeyScriptRun::piece (a, 0)), readInt (KeyScriptRun::piece (a, 1)) };
}

void clearTimeSelection (TimelineView& timeline)
{
    timeline.selectionStart = 0;
    timeline.selectionEnd = 0;
    timeline.selectionFirstLane = 0;
    // A last lane below the first leaves no lane selected, and a start equal to the end leaves no
    // time selected.
    timeline.selectionLastLane = -1;
}

//==============================================================================
// Pointer gestures.

void click (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    const auto word = KeyScriptRun::piece (a, 2);
    // Any other third piece, or none at all, clicks with no modifier.
    const int modifiers = word == "shift" ? juce::ModifierKeys::shiftModifier
                        : word == "ctrl"  ? juce::ModifierKeys::ctrlModifier
                                          : 0;
    r.editor.timeline.simulateClick (point (a), modifiers);
    r.print ("selected: " + integer ((int64_t) r.editor.timeline.selectedClipIds.size()) + " clips\n");
}

void doubleClick (KeyScriptRun& r, const juce::String& text)
{
    r.editor.timeline.simulateDoubleClick (point (KeyScriptRun::arguments (text)));

    // Struck clips are counted over the whole session, then each lane's height is listed in track
    // order.
    int struck = 0;
    for (const auto& clip : r.editor.session.edit.clips)
        struck += clip.struck ? 1 : 0;
    std::string heights;
    for (int i = 0; i < r.trackCount(); ++i)
        heights += integer (r.editor.timeline.laneHeight (i)) + " ";
    r.print ("after double-click: " + integer (struck) + " left out, lane heights " + heights + "\n");
}

void mouseDrag (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    // The pieces are from-x, from-y, to-x and to-y; the drag is made with no modifier.
    const juce::Point<int> from { readInt (KeyScriptRun::piece (a, 0)), readInt (KeyScriptRun::piece (a, 1)) };
    const juce::Point<int> to { readInt (KeyScriptRun::piece (a, 2)), readInt (KeyScriptRun::piece (a, 3)) };
    auto& timeline = r.editor.timeline;
    timeline.simulateDrag (from, to, 0);
    // Times print in seconds: a selection of samples 48000 to 96000 at 48 kHz prints 1.000-2.000.
    r.print ("range " + fixed ((double) timeline.selectionStart / r.rate(), 3) + "-"
             + fixed ((double) timeline.selectionEnd / r.rate(), 3) + " lanes " + integer (timeline.selectionFirstLane)
             + "-" + integer (timeline.selectionLastLane) + ", " + integer ((int64_t) timeline.selectedClipIds.size())
             + " clips selected\n");
}

void grab (KeyScriptRun& r, const juce::String& text)
{
    const auto report = r.editor.timeline.simulateGrab (point (KeyScriptRun::arguments (text)));
    r.print ("grab at " + utf8 (text) + ": " + utf8 (report) + "\n");
}

void hover (KeyScriptRun& r, const juce::String& text)
{
    const auto cursor = r.editor.timeline.simulateHover (point (KeyScriptRun::arguments (text)));
    r.print ("cursor at " + utf8 (text) + ": " + utf8 (cursor) + "\n");
}

void glide (KeyScriptRun& r, const juce::String& text)
{
    // A bound on the rounds keeps a mistyped span from running for ever: over four hours at 60 a second.
    constexpr int maxRounds = 1'000'000;
    const auto [from, to] = KeyScriptRun::range (text);
    auto& timeline = r.editor.timeline;
    std::string items;
    int round = 0;
    // Steps of 1/60 second run from the first time to the second. With no dash the end is 0, so
    // "glide:0" gives one step and a positive start alone gives none.
    for (double t = from; t <= to && round < maxRounds; t += 1.0 / 60.0, ++round)
    {
        timeline.setPlayhead (r.samples (t), true);
        // The small addition keeps an x that comes out a hair below a whole pixel, such as
        // 99.9999999, from flooring to the pixel before it.
        const auto x = (int64_t) std::floor (timeline.sampleToX (timeline.playhead) + 0.000001);
        items += integer (x) + "@" + integer (std::llround (timeline.viewStart)) + " ";
    }
    r.print ("glide: " + items + "\n");
}

void laneEdge (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    r.editor.timeline.adjustLaneHeight (readInt (KeyScriptRun::piece (a, 0)), readInt (KeyScriptRun::piece (a, 1)));
}

//==============================================================================
// Selection, line editing and markers.

void select (KeyScriptRun& r, const juce::String& text)
{
    // Text before a colon is the time range and text after it the lanes: "sel:1-3:0-1" selects 1
    // to 3 seconds on lanes 0 and 1. With no colon every lane is selected.
    const int colon = text.indexOfChar (':');
    const auto [a, b] = KeyScriptRun::range (colon < 0 ? text : text.substring (0, colon));
    auto& timeline = r.editor.timeline;
    timeline.selectionStart = r.samples (a);
    timeline.selectionEnd = r.samples (b);
    timeline.selectionFirstLane = 0;
    timeline.selectionLastLane = r.trackCount() - 1;
    if (colon >= 0)
    {
        const auto lanes = text.substring (colon + 1);
        const int dash = lanes.indexOfChar (1, '-');
        // One lane number alone selects that lane. Lanes outside the tracks are not selected: a range
        // wholly past them selects none.
        const int first = readInt (dash < 0 ? lanes : lanes.substring (0, dash));
        const int last = dash < 0 ? first : readInt (lanes.substring (dash + 1));
        // With 3 tracks, "sel:1-2:5-7" clamps to a first lane of 3 and a last lane of 2, so no
        // lane is selected; a last lane of -1 or lower does the same.
        timeline.selectionFirstLane = std::clamp (first, 0, r.trackCount());
        timeline.selectionLastLane = std::clamp (last, -1, r.trackCount() - 1);
    }
    // The selection fields were written directly, so the info line is refreshed here.
    r.editor.updateInfoLine();
}

void moveClip (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    const auto before = r.listA();
    // The pieces are line, seconds and an optional "alt". A line outside listA is ignored without
    // a word.
    const int n = readInt (KeyScriptRun::piece (a, 0));
    if (n < 0 || n >= (int) before.size())
        return;

    const bool alone = KeyScriptRun::piece (a, 2) == "alt";
    const auto& entry = before[(size_t) n];
    const int id = r.editor.session.edit.clips[(size_t) entry.clip].id;
    // The target is the line's listA position moved by the given seconds, so "moveclip:2,-0.5"
    // moves the third line half a second earlier.
    const auto target = entry.position + r.samples (readDouble (KeyScriptRun::piece (a, 1)));

    // With alt, ripple editing is on for this move only and false goes as moveLine's last
    // argument; otherwise ripple stays off and true goes. Ripple is reset after both calls so
    // later tokens find it off.
    r.editor.timeline.rippleEdit = alone;
    // moveLine is called twice to the same target, with false and then true as its third argument.
    r.editor.moveLine (id, target, false, ! alone);
    r.editor.moveLine (id, target, true, ! alone);
    r.editor.timeline.rippleEdit = false;

    std::string text_ = "moved: ";
    const auto& clips = r.editor.session.edit.clips;
    for (const auto& line : before)
    {
        const auto index = (size_t) line.clip;
        // A line that is not placed in the timed layout prints as a start of -1 samples, and a
        // trailing p marks a locked clip.
        const auto start = r.editor.timedLayout.isPlaced ((int64_t) index) ? r.editor.timedLayout.starts[index] : -1;
        const bool locked = index < clips.size() && clips[index].locked;
        text_ += fixed ((double) start / r.rate(), 2) + (locked ? "p " : " ");
    }
    r.print (text_ + "\n");
}

void dragBar (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    // The pieces are line, pixels, grid in milliseconds and an optional "q", which drags with Alt
    // held.
    const int clip = r.lineClip (readInt (KeyScriptRun::piece (a, 0)));
    const int gridMs = readInt (KeyScriptRun::piece (a, 2));
    if (clip < 0)
        return;

    auto& timeline = r.editor.timeline;
    const int id = r.editor.session.edit.clips[(size_t) clip].id;
    timeline.setGridMs (gridMs);
    const auto from = timeline.clipGrabPoint (clip);
    // The drag is horizontal only, starting from the clip's grab point and moving at most a
    // million pixels either way.
    const auto to = from + juce::Point<int> (pixels (KeyScriptRun::piece (a, 1)), 0);
    timeline.simulateDrag (from, to, KeyScriptRun::piece (a, 3) == "q" ? juce::ModifierKeys::altModifier : 0);

    const auto& clips = r.editor.session.edit.clips;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        // The clip is found again by its id, not by the index taken before the drag.
        if (clips[i].id != id || ! r.editor.timedLayout.isPlaced ((int64_t) i))
            continue;
        // The left edge is the placed start less the clip's head, measured against the nearest
        // grid line. With a 250 ms grid and an edge at 1.30 s, 1.30/0.25 = 5.2 rounds to 5, giving
        // 1.25 s, so 50.0 ms off.
        const double t = (double) (r.editor.timedLayout.starts[i] - clips[i].headLength()) / r.rate();
        const double g = gridMs / 1000.0;
        r.print ("dragged: left edge " + fixed (t, 4) + " s, " + fixed (1000.0 * (t - g * std::round (t / g)), 1)
                 + " ms off the grid\n");
    }
}

void anchor (KeyScriptRun& r, const juce::String& text)
{
    const int clip = r.lineClip (readInt (text));
    if (clip < 0)
        return;
    // The time selection is cleared and this one clip becomes the whole selection before
    // toggleAnchor runs.
    clearTimeSelection (r.editor.timeline);
    r.editor.timeline.selectedClipIds = { r.editor.session.edit.clips[(size_t) clip].id };
    r.editor.toggleAnchor();
}

void duplicateClip (KeyScriptRun& r, const juce::String& text)
{
    // This number indexes listB, the timeline order, not listA as the line commands do.
    const auto before = r.listB();
    const int n = readInt (text);
    if (n < 0 || n >= (int) before.size())
        return;

    r.print (printClipList ("before:", r.editor.session, before));
    clearTimeSelection (r.editor.timeline);
    r.editor.timeline.selectedClipIds = { r.editor.session.edit.clips[(size_t) before[(size_t) n].clip].id };
    r.editor.duplicateClips();
    r.print (printClipList ("after: ", r.editor.session, r.listB()));
}

void fadeIn (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    // The pieces are fade length in seconds, shape and bend; every line from linesToActOn(true)
    // gets the same fade.
    const auto length = r.samples (readDouble (KeyScriptRun::piece (a, 0)));
    const auto shape = (float) readDouble (KeyScriptRun::piece (a, 1));
    const auto bend = (float) readDouble (KeyScriptRun::piece (a, 2));
    for (int id : r.idsOf (r.editor.linesToActOn (true)))
    {
        r.editor.setFade (id, false, length, true);
        r.editor.setFadeShape (id, false, shape, bend, true);
    }
}

void clipGain (KeyScriptRun& r, const juce::String& text)
{
    // The argument is a step in dB, applied through stepClipVolume to every line acted on.
    r.editor.stepClipVolume (r.idsOf (r.editor.linesToActOn (true)), (float) readDouble (text));
}

void clipStrip (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    // The pieces are line, control, a distance in pixels (a path for shot) and an optional
    // "shift".
    const auto n = KeyScriptRun::piece (a, 0);
    const int clip = r.lineClip (readInt (n));
    if (clip < 0)
        return;

    const auto& c = r.editor.session.edit.clips[(size_t) clip];
    // c refers into the clip list, which the strip's callbacks can change, so the callbacks
    // capture only the id.
    const int id = c.id;
    ui::ClipStrip strip (c.gainDb, c.pitch);
    // The strip lives only for this token, at a fixed size and outside any window; every change it
    // makes goes to the editor by id.
    strip.setSize (104, 346);
    auto& editor = r.editor;
    strip.onGainChanged = [&editor, id] (float dB, bool final) { editor.setClipVolume ({ id }, dB, final); };
    strip.onPitchChanged = [&editor, id] (int cents) { editor.setClipPitch ({ id }, cents); };

    const auto control = KeyScriptRun::piece (a, 1);
    if (control == "shot")
    {
        // Scale 2 makes the picture twice the strip's size: 208 by 692 pixels.
        r.writePicture (strip.createComponentSnapshot (strip.getLocalBounds(), true, 2.0f), KeyScriptRun::piece (a, 2));
    }
    else
    {
        const int distance = pixels (KeyScriptRun::piece (a, 2));
        const bool shift = KeyScriptRun::piece (a, 3) == "shift";
        if (control == "gain")
            strip.simulateDrag (0, distance, shift);
        else
            strip.simulateDrag (control == "knob" ? 1 : control == "semis" ? 2 : 3, -distance, shift);
    }

    // The clip's index may have changed under an undo step: find it by id.
    for (const auto& after : r.editor.session.edit.clips)
        if (after.id == id)
            r.print ("clip " + utf8 (n) + ": gain " + fixed (after.gainDb, 1) + " dB, pitch " + integer (after.pitch)
                     + " cents (undo: " + utf8 (r.undoLabel()) + ")\n");
}

void listClips (KeyScriptRun& r, const juce::String&)
{
    struct Entry
    {
        int64_t left;
        int index;
    };
    std::vector<Entry> entries;
    const auto& clips = r.editor.session.edit.clips;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        // Placed clips enter at their left edge (start less head). Struck clips that aren't placed
        // enter at -1 and so sort first, and all others are left out. Ties keep session order.
        const auto start = r.editor.timeline.clipTimelineStart ((int) i);
        if (start >= 0)
            entries.push_back ({ start - clips[i].headLength(), (int) i });
        else if (clips[i].struck)
            entries.push_back ({ -1, (int) i });
    }
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               { return a.left != b.left ? a.left < b.left : a.index < b.index; });

    std::string text = "clips:";
    for (const auto& e : entries)
    {
        const auto& clip = clips[(size_t) e.index];
        // Each clip prints as track:start-end in seconds, with x marking a struck one: at 48 kHz,
        // a clip on track 1 with left 96000 and 48000 samples of audio prints 1:2.00-3.00.
        text += " " + integer (clip.track) + ":" + fixed ((double) e.left / r.rate(), 2) + "-"
              + fixed ((double) (e.left + clip.audioEnd - clip.audioStart) / r.rate(), 2) + (clip.struck ? "x" : "");
    }
    r.print (text + "\n");
}

void marker (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    const auto trackText = KeyScriptRun::piece (a, 1);
    // The pieces are seconds, an optional track and an optional name. An empty track gives -1, and
    // a track that isn't one of the session's drops the marker without a word.
    const int track = trackText.isEmpty() ? -1 : readInt (trackText);
    if (track != -1 && ! r.isTrack (track))
        return;
    // Never asks for a name: the headless editor has nobody to answer.
    r.editor.addMarker (r.samples (readDouble (KeyScriptRun::piece (a, 0))), track, KeyScriptRun::piece (a, 2), false);
}

void listMarkers (KeyScriptRun& r, const juce::String&)
{
    for (const auto& m : r.editor.session.edit.markers)
        r.print ("marker " + utf8 (m.name) + " track " + integer (m.track) + " at "
                 + fixed ((double) r.editor.timeline.markerTimelinePosition (m) / r.rate(), 3) + "\n");
}

void markersThroughFile (KeyScriptRun& r, const juce::String&)
{
    SavedSession saved;
    // The markers printed are those read back from the session's own file text, so they show what
    // a saved file holds.
    const auto error = readSessionJson (writeSessionJson (r.editor.session), saved);
    // A read error is counted, but whatever was read is still printed.
    if (error.isNotEmpty())
        r.fail ("the session's own file text did not read back: " + error);
    for (const auto& m : saved.edit.markers)
        r.print ("saved marker " + integer (m.id) + " " + utf8 (m.name) + " track " + integer (m.track) + " src "
                 + integer (m.src) + " at " + integer (m.at) + "\n");
}

//==============================================================================
// The view, panels and switches.

void tools (KeyScriptRun& r, const juce::String& word)
{
    auto& editor = r.editor;
    auto& dock = editor.toolsDock;
    // close shuts the dock, and list opens it with the timing and meter tools closed. meter and
    // warp open those tools, and any other word opens the timing tool.
    if (word == "close")
        dock.setOpen (false);
    else if (word == "list")
    {
        dock.setOpen (true);
        dock.closeTool (editor.timingTab);
        dock.closeTool (editor.meterTab);
    }
    else
        dock.openTool (word == "meter" ? editor.meterTab : word == "warp" ? editor.warpTab : editor.timingTab);
    editor.updateRecommendedTiming();
    r.print ("tools: " + utf8 (dock.stateLine()) + "\n");
}

void timingSwitch (KeyScriptRun& r, const juce::String&)
{
    auto& editor = r.editor;
    // The toggle flips without notification and the handler is called directly, so it runs exactly
    // once, synchronously, before the line is printed.
    editor.timingSwitch.setToggleState (! editor.timingSwitch.getToggleState(), juce::dontSendNotification);
    editor.onTimingSwitchClicked();
    editor.updateRecommendedTiming();
    r.print ("timing switch " + integer (editor.timingSwitch.getToggleState() ? 1 : 0) + ", timed view "
             + integer (editor.timeline.isTimedView() ? 1 : 0) + ", rules enabled "
             + integer (editor.maxPauseRow.slider.isEnabled() ? 1 : 0) + "\n");
}

void peaks (KeyScriptRun& r, const juce::String& text)
{
    std::vector<float> linear;
    for (const auto& value : KeyScriptRun::arguments (text))
    {
        const double dB = readDouble (value);
        // Each piece is a level in dB: -6 gives about 0.501, 0 gives 1, and -100 or lower gives
        // exact silence.
        linear.push_back (dB <= -100.0 ? 0.0f : (float) std::pow (10.0, dB / 20.0));
    }
    r.editor.trackPeaks = linear;
    r.editor.timeline.setMeterPeaks (linear);
    for (int i = 0; i < r.trackCount(); ++i)
        r.print ("metertip " + integer (i) + ": " + utf8 (r.editor.timeline.meterTooltipForTrack (i)) + "\n");
}

//==============================================================================
// Menus, pictures and the session file.

void menuList (KeyScriptRun& r, const juce::String& text)
{
    // Passing false to the iterator keeps the listing to the menu's own items, without entering
    // submenus.
    const auto menu = r.editor.getMenuForIndex (readInt (text), {});
    for (juce::PopupMenu::MenuItemIterator items (menu, false); items.next();)
    {
        const auto& item = items.getItem();
        if (item.isSeparator)
            r.print ("  ---\n");
        else
            r.print ("  " + utf8 (item.text) + (item.shortcutKeyDescription.isNotEmpty() ? "   " : "")
                     + utf8 (item.shortcutKeyDescription) + "\n");
    }
}

void menuShot (KeyScriptRun& r, const juce::String& path)
{
    // The four fixed items, 28 pixels each, fill the 112-pixel height, and the second one is drawn
    // highlighted.
    juce::Image image (juce::Image::ARGB, 420, 112, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1b1d20));
        auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
        look.drawPopupMenuBackground (g, 420, 112);
        const std::pair<const char*, const char*> items[] = { { "Mark as bad take", "T" },
                                                              { "Mark as Speaker Bleed", "B" },
                                                              { "Split at playhead", "Ctrl+E" },
                                                              { "Join Clips", "J" } };
        for (int i = 0; i < 4; ++i)
            look.drawPopupMenuItem (g, { 0, i * 28, 420, 28 }, false, true, i == 1, false, false, items[i].first,
                                    items[i].second, nullptr, nullptr);
    }
    r.writePicture (image, path);
}

/** A picture of a component that is in no window, painted whole on the window's black; `what`
    names it, and `why` says why, when there is none to picture. */
void componentShot (KeyScriptRun& r, const juce::String& path, juce::Component* component, const juce::String& what,
                    const juce::String& why = {})
{
    // A missing or zero-sized component fails the token, with why appended, such as ": no tracks
    // are open".
    if (component == nullptr || component->getWidth() <= 0 || component->getHeight() <= 0)
    {
        r.fail ("no " + what + " to picture" + why);
        return;
    }
    juce::Image image (juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (ui::palette::bg);
        // Passing true draws the component ignoring its alpha level.
        component->paintEntireComponent (g, true);
    }
    r.writePicture (image, path);
}

void exportShot (KeyScriptRun& r, const juce::String& path)
{
    const auto dialog = r.editor.makeExportDialog();
    // The reason is only used when no dialog is made.
    const auto why = r.trackCount() == 0 ? juce::String (": no tracks are open")
                   : r.editor.exporting ? juce::String (": an export is running")
                                        : juce::String();
    componentShot (r, path, dialog.get(), "export dialog", why);
}

void unsaved (KeyScriptRun& r, const juce::String&)
{
    r.print ("unsaved " + integer (r.editor.titleMarkedUnsaved ? 1 : 0) + " label "
             + utf8 (r.editor.titleLabel.getText()) + "\n");
}

void saveSession (KeyScriptRun& r, const juce::String& argument)
{
    // A path with a blank in it comes in double quotes, which keep it one token.
    const auto path = script::unquoted (argument);

    // With no path the editor would ask for one in a chooser, which nobody can answer here.
    const auto file = path.isEmpty() ? juce::File() : r.fileNamed (path);
    if (file == juce::File())
    {
        r.print ("saved 0\n");
        return;
    }

    auto& editor = r.editor;
    const auto previous = editor.sessionFile;
    // The file becomes the session's before saving, and the previous one is put back below if the
    // save fails.
    editor.sessionFile = file.getFullPathName();
    bool saved = false, answered = false;
    // The callback only records the answer; if no answer has come by the time saveSession returns,
    // that is a failure below.
    editor.saveSession (false, [&] (bool ok)
    {
        saved = ok;
        answered = true;
    });
    // "saved 1" or "saved 0" is printed before any failure.
    r.print ("saved " + integer (saved ? 1 : 0) + "\n");
    if (saved)
        return;

    // A file that couldn't be written doesn't become the session's file, as with the editor's own save.
    const auto failed = std::exchange (editor.sessionFile, previous);
    editor.updateTitle();
    // With no tracks open, a refused save is not counted as a failure.
    if (! answered)
        r.fail ("the session was not saved to " + failed + " before the script went on");
    else if (r.trackCount() > 0)
        r.fail ("couldn't save the session to " + failed + ": " + editor.statusLine.getText());
}


} // namespace

void KeyScriptRun::addEditingCommands (std::vector<Command>& table)
{
    // Words ending in a colon take the rest of the token, while the others must be the whole
    // token.
    const std::vector<Command> own {
        { "click:", click },
        { "dclick:", doubleClick },
        { "mousedrag:", mouseDrag },
        { "grab:", grab },
        { "hover:", hover },
        { "glide:", glide },
        { "laneedge:", laneEdge },
        { "sel:", select },
        { "moveclip:", moveClip },
        { "dragbar:", dragBar },
        { "anchor:", anchor },
        { "dupclip:", duplicateClip },
        { "fadein:", fadeIn },
        { "clipgain:", clipGain },
        { "clipstrip:", clipStrip },
        { "clips", listClips },
        { "marker:", marker },
        { "markers", listMarkers },
        { "markerjson", markersThroughFile },
        { "hideoverview", [] (KeyScriptRun& r, const juce::String&) { r.editor.setOverviewShown (false, false); } },
        { "overviewh:", [] (KeyScriptRun& r, const juce::String& t) { r.editor.overview.setHeight (readInt (t), false); } },
        { "overview:",
          [] (KeyScriptRun& r, const juce::String& t)
          {
              // overview: takes a start and an end in seconds and passes them to showSeconds.
              const auto a = arguments (t);
              r.editor.overview.showSeconds (readDouble (piece (a, 0)), readDouble (piece (a, 1)));
          } },
        { "peaks:", peaks },
        { "tools:", tools },
        { "timingswitch", timingSwitch },
        { "infobtn",
          [] (KeyScriptRun& r, const juce::String&)
          {
              // As with the timing switch, the toggle flips silently and its handler is called
              // once.
              r.editor.infoButton.setToggleState (! r.editor.infoButton.getToggleState(), juce::dontSendNotification);
              r.editor.onInfoButtonClicked();
          } },
        { "playlit",
          [] (KeyScriptRun& r, const juce::String&)
          {
              r.editor.playButton.setEnabled (true);
              r.editor.playButton.setToggleState (true, juce::dontSendNotification);
          } },
        { "fades:",
          [] (KeyScriptRun& r, const juce::String& t)
          { r.editor.fadeRow.slider.setValue (readDouble (t), juce::sendNotificationSync); } },
        { "volume:",
          [] (KeyScriptRun& r, const juce::String& t)
          {
              auto& slider = r.editor.volumeRow.slider;
              // The synchronous notification runs the slider's listeners at once, and the value
              // printed is the slider's own after its range limits, not the typed text.
              slider.setValue (readDouble (t), juce::sendNotificationSync);
              r.print ("volume " + fixed (slider.getValue(), 1) + " dB\n");
          } },
        { "menulist:", menuList },
        { "menushot:", menuShot },
        { "shortcutsshot:",
          [] (KeyScriptRun& r, const juce::String& t)
          { componentShot (r, t, MainComponent::shortcutSheet().get(), "keyboard shortcut sheet"); } },
        { "exportshot:", exportShot },
        { "aboutshot:",
          [] (KeyScriptRun& r, const juce::String& t) { componentShot (r, t, MainComponent::aboutBox().get(), "About box"); } },
        { "unsaved", unsaved },
        { "savesession:", saveSession },
    };
    // These entries are appended after whatever the table already holds, in this order, and the
    // first match wins.
    table.insert (table.end(), own.begin(), own.end());
}

} // namespace vl
