/*
 * Builds the menu bar's five menus from the editor's state each time one opens, so enabled and
 * ticked flags follow the session as it stands. Each item gets its action through act, which wraps
 * a lambda on the editor behind a safe pointer, so an item picked after the editor is gone does
 * nothing. The helper menus read editor members directly: history, the timeline's selection, the
 * tools dock and the recorder. The bar names and the index switch share one order, and since items
 * carry their own callbacks, menuItemSelected has nothing to do.
 */
#include "main/MainComponent.h"

#include "main/MenuItems.h"
#include "main/SettingsFiles.h"
#include "session/Settings.h"

// The menu bar: five menus built afresh each time one opens, every item with its own action.

namespace
{
using vl::addMenuItem;

/** An item's action: runs body on the editor if the editor is still there when the item is chosen. */
std::function<void()> act (MainComponent& editor, std::function<void (MainComponent&)> body)
{
    // A safe pointer, not a reference, is captured because the choice arrives later; if the editor
    // has been deleted by then the choice is dropped.
    return [self = juce::Component::SafePointer<MainComponent> (&editor), body = std::move (body)]
    {
        if (auto* e = self.getComponent())
        {
            // A menu closed by choosing an item stays drawn on the window (the framework doesn't
            // redraw what it covered): the editor paints itself afresh.
            e->repaint();
            body (*e);
        }
    };
}

juce::PopupMenu recentMenu (MainComponent& e)
{
    juce::PopupMenu menu;
    // Read on every opening, so entries added since the last time show up.
    const auto entries = e.readRecentList();

    if (entries.isEmpty())
    {
        // A disabled placeholder with no action keeps the submenu from being empty.
        addMenuItem (menu, 9000, "(nothing opened yet)", {}, false, nullptr);
        return menu;
    }

    // Ids run from 9000 upwards in list order; each item captures its own entry by value, so it
    // still opens the right one after the loop ends.
    for (int i = 0; i < entries.size(); ++i)
        addMenuItem (menu, 9000 + i, vl::recentMenuText (entries[i]), {}, true,
                     act (e, [entry = entries[i]] (MainComponent& m) { m.openRecent (entry); }));

    menu.addSeparator();
    addMenuItem (menu, 7, "Clear the List", {}, true, act (e, [] (MainComponent& m) { m.clearRecentList(); }));
    return menu;
}

juce::PopupMenu fileMenu (MainComponent& e)
{
    // Saving and exporting need tracks; opening never does.
    const bool tracks = ! e.session.tracks.empty();
    juce::PopupMenu menu;

    addMenuItem (menu, 1, "Open Tracks...", "Ctrl+O", true, act (e, [] (MainComponent& m) { m.chooseTracksToOpen(); }));
    addMenuItem (menu, 2, "Open Session...", "Ctrl+Shift+O", true,
                 act (e, [] (MainComponent& m) { m.chooseSessionToOpen(); }));
    menu.addSubMenu ("Open Recent", recentMenu (e));
    menu.addSeparator();
    addMenuItem (menu, 3, "Save Session", "Ctrl+S", tracks, act (e, [] (MainComponent& m) { m.saveSession (false, nullptr); }));
    addMenuItem (menu, 4, "Save Session As...", "Ctrl+Shift+S", tracks,
                 act (e, [] (MainComponent& m) { m.saveSession (true, nullptr); }));
    menu.addSeparator();
    // Greyed out while an export is running, so a second one can't be started from here.
    addMenuItem (menu, 5, "Export...", "Ctrl+Shift+E", tracks && ! e.exporting,
                 act (e, [] (MainComponent& m) { m.showExportDialog(); }));
    menu.addSeparator();
    addMenuItem (menu, 6, "Quit", "Alt+F4", true, []
    {
        // The same road as closing the window: the application asks the editor first.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
    return menu;
}

juce::PopupMenu editMenu (MainComponent& e)
{
    const bool tracks = ! e.session.tracks.empty();
    const bool clipSelected = ! e.timeline.selectedClipIds.empty();
    // A time selection counts only with a positive length and at least one lane; the reset in
    // selectNoClips (end equal to start, last lane -1) fails both.
    const bool timeSelected = e.timeline.selectionEnd > e.timeline.selectionStart
                           && e.timeline.selectionLastLane >= e.timeline.selectionFirstLane;
    const int retakes = e.session.openRetakeCount();
    const auto& history = e.history;
    juce::PopupMenu menu;

    // Undo needs a step before the current one: with current at 0 there is nothing to undo.
    addMenuItem (menu, 9201, "Undo " + history.undoLabel(), "Ctrl+Z", history.current > 0,
                 act (e, [] (MainComponent& m) { m.undo(); }));
    // Redo needs an entry after the current one: with three entries and current at 2 it is greyed
    // out.
    addMenuItem (menu, 9202, "Redo " + history.redoLabel(), "Ctrl+Y",
                 history.current + 1 < (int32_t) history.entries.size(), act (e, [] (MainComponent& m) { m.redo(); }));
    menu.addSeparator();
    addMenuItem (menu, 9236, "New Audio Track", "Ctrl+T", ! e.recorder.isRecording(),
                 act (e, [] (MainComponent& m) { m.newAudioTrack(); }));
    menu.addSeparator();
    addMenuItem (menu, 9215, "Cut", "Ctrl+X", tracks, act (e, [] (MainComponent& m) { m.cutSelection (true); }));
    addMenuItem (menu, 9216, "Copy", "Ctrl+C", tracks, act (e, [] (MainComponent& m) { m.copySelection(); }));
    addMenuItem (menu, 9217, "Paste at the Playhead", "Ctrl+V", tracks && ! e.clipboard.empty(),
                 act (e, [] (MainComponent& m) { m.pasteClips ((int64_t) m.sessionSource.getNextReadPosition(), false); }));
    addMenuItem (menu, 9218, "Duplicate", "Ctrl+D", tracks, act (e, [] (MainComponent& m) { m.duplicateClips(); }));
    addMenuItem (menu, 9219, "Delete", "Delete", tracks && (timeSelected || clipSelected),
                 act (e, [] (MainComponent& m) { m.cutSelection (false); }));
    menu.addSeparator();
    addMenuItem (menu, 9203, "Bad Take / Bring Back", "T", tracks, act (e, [] (MainComponent& m) { m.toggleBadTake(); }));
    addMenuItem (menu, 9220, "Speaker Bleed / Bring Back", "B", tracks, act (e, [] (MainComponent& m) { m.toggleBleed(); }));
    addMenuItem (menu, 9221, "Cut Out All the Coloured Bleed", {}, tracks,
                 act (e, [] (MainComponent& m) { m.cutOutBleed (-1); }));
    addMenuItem (menu, 9204, "Split (at the playhead, or the selection's edges)", "Ctrl+E", tracks,
                 act (e, [] (MainComponent& m) { m.splitSelection(); }));
    addMenuItem (menu, 9205, "Join Clips", "J", tracks && clipSelected, act (e, [] (MainComponent& m) { m.joinClips(); }));
    addMenuItem (menu, 9206, "Anchor / Remove Anchor", "G", tracks && clipSelected,
                 act (e, [] (MainComponent& m) { m.toggleAnchor(); }));
    // Always enabled and only a pointer: choosing it opens the shortcut sheet, while the Q-drag
    // itself is done on the timeline.
    addMenuItem (menu, 9207, "Move Just One Clip, Off the Grid (hold while dragging)", "Q + Drag", true,
                 act (e, [] (MainComponent& m) { m.showShortcutSheet(); }));
    menu.addSeparator();
    addMenuItem (menu, 9212, "Mark Everything Before the Playhead as Bad", "[", tracks,
                 act (e, [] (MainComponent& m) { m.markBeforeOrAfterPlayhead (true); }));
    addMenuItem (menu, 9214, "Mark Everything After the Playhead as Bad", "]", tracks,
                 act (e, [] (MainComponent& m) { m.markBeforeOrAfterPlayhead (false); }));
    menu.addSeparator();
    addMenuItem (menu, 9210, "Next Suggested Retake", "R", tracks && retakes > 0,
                 act (e, [] (MainComponent& m) { m.nextSuggestion(); }));
    // The count is put into the text when the menu is built; the next opening shows the new
    // number.
    addMenuItem (menu, 9211, "Mark All Suggested Retakes as Bad (" + juce::String (retakes) + ")", {},
                 tracks && retakes > 0, act (e, [] (MainComponent& m) { m.markSuggestedRetakes(); }));
    menu.addSeparator();
    addMenuItem (menu, 9208, "Select All Clips", "Ctrl+A", tracks, act (e, [] (MainComponent& m) { m.selectAllClips(); }));
    // Passes false, so a time selection stays; the Escape key's selectNone action passes true and
    // clears that too.
    addMenuItem (menu, 9209, "Select None", "Esc", tracks, act (e, [] (MainComponent& m) { m.selectNoClips (false); }));
    return menu;
}

juce::PopupMenu viewMenu (MainComponent& e)
{
    const bool tracks = ! e.session.tracks.empty();
    const bool timed = e.timeline.isTimedView();
    auto& timeline = e.timeline;
    juce::PopupMenu menu;

    // The last argument ticks the item: exactly one of Original and Timed is ticked while tracks
    // are open, and neither without them.
    addMenuItem (menu, 9230, "Original", "Tab", tracks, act (e, [] (MainComponent& m) { m.setTimedView (false); }),
                 tracks && ! timed);
    addMenuItem (menu, 9231, "Timed", "Tab", tracks, act (e, [] (MainComponent& m) { m.setTimedView (true); }),
                 tracks && timed);
    menu.addSeparator();
    addMenuItem (menu, 9222, "Loop On / Off (or loop the selected clip or stretch)", "Ctrl+L", tracks,
                 act (e, [] (MainComponent& m) { m.toggleLoop(); }), timeline.loopOn);

    // The timeline fills the grid submenu itself.
    juce::PopupMenu grid;
    timeline.addGridMenu (grid);
    menu.addSubMenu ("Grid (Ctrl+4 on / off)", grid);

    addMenuItem (menu, 9224, "Overview (the whole session above the ruler)", {}, true,
                 act (e, [] (MainComponent& m) { m.setOverviewShown (! m.overviewShown, true); }), e.overviewShown);
    addMenuItem (menu, 9225, "Waveform in dB (shows breaths and quiet sounds)", {}, true, act (e, [] (MainComponent& m)
    {
        // Flipped, redrawn and then saved with the view settings.
        m.timeline.waveformInDb = ! m.timeline.waveformInDb;
        m.timeline.repaint();
        m.saveViewSettings();
    }), timeline.waveformInDb);
    // The info column counts as shown only at exactly infoShownWidth; the action flips it by the
    // same test.
    const bool infoShown = timeline.headerWidth == vl::TimelineView::infoShownWidth;
    addMenuItem (menu, 9223, "Track Info", "Ctrl+Shift+T", tracks,
                 act (e, [] (MainComponent& m)
                 { m.timeline.setTrackInfoShown (m.timeline.headerWidth != vl::TimelineView::infoShownWidth); }),
                 infoShown);
    addMenuItem (menu, 9226, "Tools (Timing, Meter: the dock at the right)", {}, true, act (e, [] (MainComponent& m)
    {
        // The flag is flipped first, then update() is called so the dock follows it.
        m.toolsDock.open = ! m.toolsDock.open;
        m.toolsDock.update();
    }), e.toolsDock.open);
    addMenuItem (menu, 9227, "Info Line", "Ctrl+Shift+B", true,
                 act (e, [] (MainComponent& m) { m.setInfoLineShown (! m.infoLineShown); }), e.infoLineShown);
    menu.addSeparator();
    // Menu zoom holds the middle of the timeline, not the playhead point that the + and - keys
    // use.
    addMenuItem (menu, 9232, "Zoom In", "+", tracks,
                 act (e, [] (MainComponent& m) { m.timeline.zoomAround (0.6, m.timeline.getWidth() / 2.0); }));
    addMenuItem (menu, 9233, "Zoom Out", "-", tracks,
                 act (e, [] (MainComponent& m) { m.timeline.zoomAround (1.6, m.timeline.getWidth() / 2.0); }));
    addMenuItem (menu, 9234, "Zoom to Fit", "0", tracks, act (e, [] (MainComponent& m) { m.timeline.zoomToFit(); }));
    return menu;
}

void toggleRoomTone (MainComponent& e)
{
    // Kept in the session file but not an undo step.
    e.session.roomTone = ! e.session.roomTone;
    // Marked unsaved and autosaved, and playback is refreshed so the gaps change at once.
    e.markUnsaved();
    e.scheduleAutosave();
    e.refreshPlayback();
    e.statusLine.setText (e.session.roomTone
                              ? "Gaps between lines get each speaker's room tone (none where the recording is silent there)."
                              : "Gaps between lines are silent.",
                          juce::dontSendNotification);
}

juce::PopupMenu optionsMenu (MainComponent& e)
{
    juce::PopupMenu menu;
    // Ticked while room tone is on; enabled only with tracks.
    addMenuItem (menu, 9213, "Fill Gaps with Room Tone", {}, ! e.session.tracks.empty(),
                 act (e, [] (MainComponent& m) { toggleRoomTone (m); }), e.session.roomTone);
    addMenuItem (menu, 9238, "Pause Metering", {}, true, act (e, [] (MainComponent& m) { m.togglePauseMetering(); }),
                 e.meteringPaused);
    menu.addSeparator();
    // Enabled only when the editor runs with audio, the same test showAudioSetup makes.
    addMenuItem (menu, 9235, "Audio Setup...", {}, e.withAudio, act (e, [] (MainComponent& m) { m.showAudioSetup(); }));
    return menu;
}

juce::PopupMenu helpMenu (MainComponent& e)
{
    juce::PopupMenu menu;
    addMenuItem (menu, 9239, "How to Use Velmora", "F1", true, act (e, [] (MainComponent& m) { m.showHowToUse(); }));
    addMenuItem (menu, 9240, "Keyboard Shortcuts", "Ctrl+/", true, act (e, [] (MainComponent& m) { m.showShortcutSheet(); }));
    // Bypasses act: it needs no editor, only the settings folder, and reveals the log file in the
    // system's file browser.
    addMenuItem (menu, 9241, "Show Editing Time Log", {}, true,
                 [] { vl::settingsFolder().getChildFile ("editing-time-log.csv").revealToUser(); });
    addMenuItem (menu, 9242, "About", {}, true, act (e, [] (MainComponent& m) { m.showAbout(); }));
    return menu;
}
} // namespace

juce::StringArray MainComponent::getMenuBarNames()
{
    // The order here must match the index switch in getMenuForIndex.
    return { "File", "Edit", "View", "Options", "Help" };
}

juce::PopupMenu MainComponent::getMenuForIndex (int index, const juce::String&)
{
    switch (index)
    {
        case 0: return fileMenu (*this);
        case 1: return editMenu (*this);
        case 2: return viewMenu (*this);
        case 3: return optionsMenu (*this);
        case 4: return helpMenu (*this);
        // Any index past the five names gets an empty menu.
        default: return {};
    }
}

// Every item carries its own action.
void MainComponent::menuItemSelected (int, int) {}
