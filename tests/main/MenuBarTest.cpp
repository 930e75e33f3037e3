// The five menus as a person sees them in a few states, and what some of their items do.

#include "MainTestKit.h"
#include "tests/main/EditorRig.h"

#include "main/SettingsFiles.h"
#include "session/Settings.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/SmallSessions.h"

#include <gtest/gtest.h>

#include <map>

namespace vl
{
namespace
{

// One menu item as shown: text, shortcut text, enabled and ticked state, and a pointer to the item
// so its action can be run; that pointer is only valid while the menu it came from lives.
struct Shown
{
    juce::String text, shortcut;
    bool enabled = false, ticked = false;
    const juce::PopupMenu::Item* item = nullptr;
};

/** One menu's items by id (separators and submenus left out), from a menu kept alive by the caller. */
std::map<int, Shown> itemsOf (const juce::PopupMenu& menu)
{
    // Items with id 0 (separators and submenu entries) are skipped; if an id appeared twice, the
    // later item would replace the earlier.
    std::map<int, Shown> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID != 0)
            items[item.itemID] = { item.text, item.shortcutKeyDescription, item.isEnabled, item.isTicked, &item };
    }
    return items;
}

/** The texts of a menu's items and submenus in order, separators as "-". */
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    // The iterator is not recursive here, so a submenu shows only as its own text and its items
    // are not listed.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.isSeparator ? juce::String ("-") : item.text);
    }
    return texts;
}

// Returns the submenu of the first top-level item with exactly that text, or nullptr when none
// matches; the result lives only as long as menu.
const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Runs an item's action as a click would. Its ASSERTs return from this helper only, so a missing
// id or action stops the chosen item, not the whole test.
void choose (const std::map<int, Shown>& items, int id)
{
    ASSERT_TRUE (items.count (id) != 0) << id;
    ASSERT_NE (items.at (id).item->action, nullptr) << id;
    items.at (id).item->action();
}

TEST (MenuBar, NamesAndShortcutTexts)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    // getMenuForIndex is called with these indexes in this order, 0 for File through 4 for Help.
    EXPECT_EQ (e.getMenuBarNames(), juce::StringArray ({ "File", "Edit", "View", "Options", "Help" }));

    // Separators appear as "-"; Open Recent is a submenu and is listed by its text.
    const auto file = e.getMenuForIndex (0, "File");
    EXPECT_EQ (textsOf (file), juce::StringArray ({ "Open Tracks...", "Open Session...", "Open Recent", "-", "Save Session",
                                                    "Save Session As...", "-", "Export...", "-", "Quit" }));

    // Every shortcut text the menus show, by id.
    const std::map<int, const char*> shortcuts = {
        { 1, "Ctrl+O" },     { 2, "Ctrl+Shift+O" }, { 3, "Ctrl+S" },     { 4, "Ctrl+Shift+S" }, { 5, "Ctrl+Shift+E" },
        { 6, "Alt+F4" },     { 9201, "Ctrl+Z" },    { 9202, "Ctrl+Y" },  { 9236, "Ctrl+T" },      { 9215, "Ctrl+X" },
        { 9216, "Ctrl+C" },  { 9217, "Ctrl+V" },    { 9218, "Ctrl+D" },  { 9219, "Delete" },      { 9203, "T" },
        { 9220, "B" },       { 9221, "" },          { 9204, "Ctrl+E" },  { 9205, "J" },           { 9206, "G" },
        { 9207, "Q + Drag" }, { 9212, "[" },        { 9214, "]" },       { 9210, "R" },           { 9211, "" },
        { 9208, "Ctrl+A" },  { 9209, "Esc" },       { 9230, "Tab" },     { 9231, "Tab" },         { 9222, "Ctrl+L" },
        { 9224, "" },        { 9225, "" },          { 9223, "Ctrl+Shift+T" }, { 9226, "" },       { 9227, "Ctrl+Shift+B" },
        { 9232, "+" },       { 9233, "-" },         { 9234, "0" },       { 9213, "" },            { 9238, "" },
        { 9235, "" },        { 9239, "F1" },        { 9240, "Ctrl+/" },  { 9241, "" },            { 9242, "" },
    };

    // The menus are kept in a vector so that the item pointers copied into all stay valid while it
    // is checked.
    std::map<int, Shown> all;
    std::vector<juce::PopupMenu> menus;
    for (int i = 0; i < 5; ++i)
        menus.push_back (e.getMenuForIndex (i, e.getMenuBarNames()[i]));
    for (const auto& menu : menus)
        for (auto& [id, shown] : itemsOf (menu))
            all[id] = shown;

    // Every listed id must be found in one of the five menus. The rows with empty text check that
    // the item shows no shortcut at all.
    for (const auto& [id, text] : shortcuts)
    {
        ASSERT_TRUE (all.count (id) != 0) << id;
        EXPECT_EQ (all[id].shortcut, text) << id << " " << all[id].text;
    }

    // Every action item does something when chosen; none is left without its action.
    for (const auto& [id, shown] : all)
    {
        // Id 9000 is the only item exempt from needing an action.
        if (id != 9000)
        {
            EXPECT_NE (shown.item->action, nullptr) << id;
        }
    }
}

TEST (MenuBar, EnabledAndTickedInEachState)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    // needTracks are disabled with no session and enabled once tracks are shown; always are
    // expected to be enabled with no session.
    const std::vector<int> needTracks = { 3, 4, 5, 9215, 9216, 9218, 9203, 9220, 9221, 9204, 9212, 9214, 9208, 9209,
                                          9230, 9231, 9222, 9223, 9232, 9233, 9234, 9213 };
    const std::vector<int> always = { 1, 2, 6, 9236, 9207, 9224, 9225, 9226, 9227, 9238, 9239, 9240, 9241, 9242 };

    struct Menus
    {
        std::vector<juce::PopupMenu> menus;
        std::map<int, Shown> items;
    };
    // The menus and their item map travel together in one shared object, so the item pointers stay
    // valid as long as the caller holds it.
    const auto open = [&]
    {
        auto m = std::make_shared<Menus>();
        for (int i = 0; i < 5; ++i)
            m->menus.push_back (e.getMenuForIndex (i, {}));
        for (const auto& menu : m->menus)
            for (auto& [id, shown] : itemsOf (menu))
                m->items[id] = shown;
        return m;
    };

    // No session.
    {
        auto m = open();
        auto& items = m->items;
        for (int id : needTracks)
            EXPECT_FALSE (items[id].enabled) << id;
        for (int id : always)
            EXPECT_TRUE (items[id].enabled) << id;
        // With no step to undo, the label is "Undo " followed by nothing.
        EXPECT_EQ (items[9201].text, "Undo ");
        EXPECT_FALSE (items[9201].enabled);
        EXPECT_FALSE (items[9202].enabled);
        EXPECT_FALSE (items[9235].enabled);  // no audio in this editor
        EXPECT_FALSE (items[9230].ticked);
        EXPECT_FALSE (items[9231].ticked);
        EXPECT_TRUE (items[9224].ticked);   // overview shown
        EXPECT_TRUE (items[9227].ticked);   // info line shown
        EXPECT_TRUE (items[9223].ticked);   // full header
        EXPECT_EQ (items[9211].text, "Mark All Suggested Retakes as Bad (0)");
    }

    // Tracks, nothing selected, nothing copied.
    auto session = test::smallInterview();
    // Only the first suggestion is not dismissed, so Mark All counts 1.
    session.retakes.push_back ({ session.edit.clips[2].id, -1, 0.5f, false });
    session.retakes.push_back ({ session.edit.clips[3].id, -1, 0.5f, true });
    test::showSession (e, std::move (session));
    {
        auto m = open();
        auto& items = m->items;
        for (int id : needTracks)
            EXPECT_TRUE (items[id].enabled) << id;
        for (int id : { 9217, 9219, 9205, 9206, 9201, 9202 })
            EXPECT_FALSE (items[id].enabled) << id;
        EXPECT_TRUE (items[9231].ticked);
        EXPECT_FALSE (items[9230].ticked);
        EXPECT_TRUE (items[9210].enabled);
        EXPECT_EQ (items[9211].text, "Mark All Suggested Retakes as Bad (1)");
    }

    // A selected clip, a copied one, one edit made, the Original view, an export running.
    e.timeline.selectedClipIds = { e.session.edit.clips[0].id };
    e.clipboard.push_back ({});
    e.session.edit.rules.maxPause = 0.9f;
    e.pushUndo ("Change max pause");
    e.timeline.timedView = false;
    e.exporting = true;
    // Dismissing the last live suggestion brings the Mark All count back to 0 and disables the
    // item before it.
    e.session.retakes[0].dismissed = true;
    {
        auto m = open();
        auto& items = m->items;
        for (int id : { 9217, 9219, 9205, 9206, 9201 })
            EXPECT_TRUE (items[id].enabled) << id;
        EXPECT_EQ (items[9201].text, "Undo Change max pause");
        EXPECT_FALSE (items[9202].enabled);
        EXPECT_TRUE (items[9230].ticked);
        EXPECT_FALSE (items[9231].ticked);
        EXPECT_FALSE (items[5].enabled);  // while exporting
        EXPECT_FALSE (items[9210].enabled);
        EXPECT_EQ (items[9211].text, "Mark All Suggested Retakes as Bad (0)");
    }

    // Undone: redo names the step; a time selection alone enables Delete.
    e.undo();
    e.timeline.selectedClipIds.clear();
    e.timeline.selectionStart = 1000;
    e.timeline.selectionEnd = 50000;
    e.timeline.selectionFirstLane = 0;
    e.timeline.selectionLastLane = 1;
    {
        auto m = open();
        auto& items = m->items;
        EXPECT_EQ (items[9202].text, "Redo Change max pause");
        EXPECT_TRUE (items[9202].enabled);
        EXPECT_FALSE (items[9201].enabled);
        EXPECT_TRUE (items[9219].enabled);
        EXPECT_FALSE (items[9205].enabled);
    }

    // Warp with a tempo: the grid submenu counts in bars; the room tone and metering ticks follow.
    e.session.warpOn = true;
    e.session.tempoOn = true;
    e.timeline.tempoBpm = 120.0;
    e.session.roomTone = true;
    e.meteringPaused = true;
    e.timeline.loopStart = 0;
    e.timeline.loopEnd = 48000;
    e.timeline.loopOn = true;
    {
        auto m = open();
        auto& items = m->items;
        // The grid submenu sits in the View menu at index 2 and is found by its full text, hint
        // included.
        const auto* grid = subMenu (m->menus[2], "Grid (Ctrl+4 on / off)");
        ASSERT_NE (grid, nullptr);
        EXPECT_TRUE (textsOf (*grid).contains ("Grid 1 Bar"));
        EXPECT_TRUE (items[9213].ticked);
        EXPECT_TRUE (items[9238].ticked);
        EXPECT_TRUE (items[9222].ticked);
    }
}

TEST (MenuBar, ItemsActOnTheEditor)
{
    test::TempHome home;
    // The settings folder must exist before a View item can write view.txt there.
    ASSERT_TRUE (settingsFolder().createDirectory());
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    const auto view = settingsFolder().getChildFile ("view.txt");

    auto edit = e.getMenuForIndex (1, "Edit");
    auto editItems = itemsOf (edit);
    // Choosing 9208 selects every clip in the session.
    choose (editItems, 9208);
    EXPECT_EQ (e.timeline.selectedClipIds.size(), e.session.edit.clips.size());

    // Select None keeps a dragged time selection; Escape clears both.
    e.timeline.selectionStart = 100;
    e.timeline.selectionEnd = 9000;
    e.timeline.selectionLastLane = 1;
    choose (editItems, 9209);
    EXPECT_TRUE (e.timeline.selectedClipIds.empty());
    EXPECT_EQ (e.timeline.selectionEnd, 9000);

    auto viewMenu = e.getMenuForIndex (2, "View");
    auto viewItems = itemsOf (viewMenu);

    // Info Line toggles without writing the view settings; Overview and Waveform in dB write them.
    choose (viewItems, 9227);
    EXPECT_FALSE (e.infoLineShown);
    EXPECT_FALSE (view.exists());
    choose (viewItems, 9224);
    EXPECT_FALSE (e.overviewShown);
    ASSERT_TRUE (view.existsAsFile());
    EXPECT_FALSE (parseViewSettings (view.loadFileAsString()).overviewShown);
    choose (viewItems, 9225);
    EXPECT_FALSE (parseViewSettings (view.loadFileAsString()).waveformInDb);

    // 9223 narrows the track header to the width used when its info is hidden.
    choose (viewItems, 9223);
    EXPECT_EQ (e.timeline.headerWidth, TimelineView::infoHiddenWidth);
    // The dock is compared with its own earlier state, so the check holds whichever way it
    // started.
    const bool dockOpen = e.toolsDock.open;
    choose (viewItems, 9226);
    EXPECT_NE (e.toolsDock.open, dockOpen);

    // Zoom In keeps the middle of the timeline where it was.
    const double middle = e.timeline.getWidth() / 2.0;
    const auto timeAtMiddle = [&] { return e.timeline.viewStart + (middle - e.timeline.headerWidth) * e.timeline.samplesPerPixel; };
    // Zoom to fit first, so the zoom starts from a known view.
    e.timeline.zoomToFit();
    const double before = timeAtMiddle();
    const double spp = e.timeline.samplesPerPixel;
    choose (viewItems, 9232);
    // Zoom In scales samples per pixel by 0.6, within 1%; the sample under the middle may drift by
    // at most two pixels' worth.
    EXPECT_NEAR (e.timeline.samplesPerPixel, spp * 0.6, spp * 0.01);
    EXPECT_NEAR (timeAtMiddle(), before, 2.0 * spp);

    auto options = e.getMenuForIndex (3, "Options");
    auto optionItems = itemsOf (options);
    // A higher planVersion shows that the change reaches playback at once, and a due autosave time
    // shows that it will be saved.
    const int version = e.planVersion;
    choose (optionItems, 9213);
    EXPECT_TRUE (e.session.roomTone);
    EXPECT_GT (e.planVersion, version);  // heard at once
    EXPECT_NE (e.autosaveDueTime, 0u);
    EXPECT_EQ (e.statusLine.getText(),
               "Gaps between lines get each speaker's room tone (none where the recording is silent there).");
    // The only entry is the one showSession made by resetting the history.
    EXPECT_EQ (e.history.entries.size(), 1u);  // not an undo step
    // A fresh Options menu is built and 9213 chosen again, which turns room tone back off.
    choose (itemsOf (e.getMenuForIndex (3, "Options")), 9213);
    EXPECT_EQ (e.statusLine.getText(), "Gaps between lines are silent.");
}

TEST (MenuBar, AnItemChosenAfterTheEditorWentDoesNothing)
{
    // A menu can outlive the editor it was built for (its window closed meanwhile). Its items then
    // find the editor gone: they touch neither the editor that comes next nor the settings files.
    test::TempHome home;
    // A recent list naming a real file gives the File menu items something to read and act on.
    ASSERT_TRUE (settingsFolder().createDirectory());
    const auto recording = home.folder().getChildFile ("ana.wav");
    ASSERT_TRUE (recording.replaceWithText ("x"));
    // writeSettingsText returns empty text when the write succeeds.
    ASSERT_EQ (writeSettingsText (settingsFolder().getChildFile ("recent.txt"),
                                  formatRecentList ({ recording.getFullPathName() })),
               "");

    auto editor = test::makeEditor();
    test::showSession (*editor, test::smallInterview());
    // The menus are built for the first editor and kept after it is destroyed, so their actions
    // refer to an editor that no longer exists.
    std::vector<juce::PopupMenu> menus;
    for (int i = 0; i < 5; ++i)
        menus.push_back (editor->getMenuForIndex (i, editor->getMenuBarNames()[i]));
    editor.reset();

    auto next = test::makeEditor();
    auto& e = *next;
    // The next editor shows a different interview, so any change made to it by a stale item would
    // show.
    test::showSession (e, test::smallInterview (3));
    // Joins the saved session with the view flags, header width, grid, zoom, selection count,
    // history size and status text into one string, so any change by a stale item makes it differ.
    const auto stateOf = [&]
    {
        juce::String state = test::savedState (e.session);
        state << "|" << (int) e.infoLineShown << (int) e.overviewShown << (int) e.meteringPaused
              << (int) e.toolsDock.open << (int) e.timeline.isTimedView() << (int) e.timeline.loopOn
              << (int) e.timeline.waveformInDb << "|" << e.timeline.headerWidth << "|" << e.timeline.gridMs << "|"
              << e.timeline.samplesPerPixel << "|" << (int) e.timeline.selectedClipIds.size() << "|"
              << (int) e.history.entries.size() << "|" << e.statusLine.getText();
        return state;
    };
    // Lists every file under the settings folder, recursing into subfolders, with its contents,
    // sorted so two listings can be compared as they are.
    const auto settingsFiles = []
    {
        juce::StringArray files;
        for (const auto& entry : juce::RangedDirectoryIterator (settingsFolder(), true))
            files.add (entry.getFile().getFullPathName() + "\n" + entry.getFile().loadFileAsString());
        files.sort (false);
        return files;
    };
    const auto stateBefore = stateOf();
    const auto filesBefore = settingsFiles();

    int chosen = 0;
    for (const auto& menu : menus)
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            // Quit asks the application and the log's item shows a folder: neither holds the editor.
            if (item.action == nullptr || item.text == "Quit" || item.text == "Show Editing Time Log")
                continue;
            item.action();
            ++chosen;
        }

    // More than 40 actions must actually have run, so the checks below cannot pass with the loop
    // doing nothing.
    EXPECT_GT (chosen, 40);
    EXPECT_EQ (stateOf(), stateBefore);
    EXPECT_EQ (settingsFiles(), filesBefore);
}

//==============================================================================
TEST (MenuBar, OpenRecentNamesEachEntry)
{
    test::TempHome home;
    ASSERT_TRUE (settingsFolder().createDirectory());
    const auto rec = home.folder().getChildFile ("Rec");
    const auto shows = home.folder().getChildFile ("Shows");
    ASSERT_TRUE (rec.createDirectory() && shows.createDirectory());
    // The files exist so the recent list keeps the entries that name them.
    for (const auto& f : { rec.getChildFile ("ana.wav"), rec.getChildFile ("ben.flac"), shows.getChildFile ("ep1.vl") })
        ASSERT_TRUE (f.replaceWithText ("x"));

    auto editor = test::makeEditor();
    auto& e = *editor;

    // Without any earlier opening.
    {
        auto file = e.getMenuForIndex (0, "File");
        const auto* recent = subMenu (file, "Open Recent");
        ASSERT_NE (recent, nullptr);
        EXPECT_EQ (textsOf (*recent), juce::StringArray ({ "(nothing opened yet)" }));
        EXPECT_FALSE (itemsOf (*recent).begin()->second.enabled);
    }

    // The second entry joins two audio paths with "|", so one entry stands for opening both files
    // together.
    const juce::StringArray entries { shows.getChildFile ("ep1.vl").getFullPathName(),
                                      rec.getChildFile ("ana.wav").getFullPathName() + "|"
                                          + rec.getChildFile ("ben.flac").getFullPathName() };
    ASSERT_EQ (writeSettingsText (settingsFolder().getChildFile ("recent.txt"), formatRecentList (entries)), "");

    auto file = e.getMenuForIndex (0, "File");
    const auto* recent = subMenu (file, "Open Recent");
    ASSERT_NE (recent, nullptr);
    // A session entry shows its name, "(session)" and its folder; a multi-file entry joins the
    // base names with " + " and then shows the folder. A separator and Clear the List follow.
    EXPECT_EQ (textsOf (*recent), juce::StringArray ({ "ep1  (session)   Shows", "ana + ben   Rec", "-", "Clear the List" }));
    const auto items = itemsOf (*recent);
    // 9000 and 9001 are the entries in list order, and 7 is Clear the List.
    ASSERT_TRUE (items.count (9000) != 0 && items.count (9001) != 0 && items.count (7) != 0);
    EXPECT_EQ (items.at (9001).text, "ana + ben   Rec");

    choose (items, 7);
    // Clearing removes recent.txt rather than leaving an empty file.
    EXPECT_FALSE (settingsFolder().getChildFile ("recent.txt").exists());
}

TEST (MenuBar, RegressionRecentEntryWithABarInAFileName)
{
    // Entries join their paths with "|", which a Linux file name may hold: such an entry used to be
    // cut at every "|", so its files read as missing and the entry was dropped from the list.
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("Take|2");
    ASSERT_TRUE (folder.createDirectory());
    const auto a = folder.getChildFile ("a|b.wav"), c = folder.getChildFile ("c.wav");
    ASSERT_TRUE (a.replaceWithText ("x") && c.replaceWithText ("x"));

    const auto entry = a.getFullPathName() + "|" + c.getFullPathName();
    // The entry is split back into files that exist, so the "|" inside "a|b.wav" and "Take|2"
    // stays part of those names.
    const auto files = splitRecentEntry (entry);
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0], a);
    EXPECT_EQ (files[1], c);
    // The menu text uses base names without extensions and the parent folder's name.
    EXPECT_EQ (recentMenuText (entry), "a|b + c   Take|2");

    // Files that have gone cannot be split back; the entry still reads safely and opens nothing.
    const auto gone = entry + "|" + folder.getChildFile ("gone.wav").getFullPathName();
    EXPECT_TRUE (splitRecentEntry (gone).isEmpty());
    // A relative path and bare bars split into no files at all.
    EXPECT_TRUE (splitRecentEntry ("relative.wav").isEmpty());
    EXPECT_TRUE (splitRecentEntry ("||").isEmpty());
    EXPECT_TRUE (recentMenuText (gone).contains ("gone"));
    // recentMenuText still builds text for any entry, with an empty folder part when a path has no
    // folder.
    EXPECT_EQ (recentMenuText ("relative|x.wav"), "relative + x   ");
}

TEST (MenuBar, AGoneRecentEntryIsSaidInTheEditorsOwnAlertAndDropped)
{
    // The rig collects alerts in rig.alerts instead of showing them.
    test::EditorRig rig (false);
    const auto kept = rig.home.folder().getChildFile ("kept.vl");
    ASSERT_TRUE (kept.replaceWithText ("x"));
    const auto gone = rig.home.folder().getChildFile ("gone.wav").getFullPathName();
    const auto recent = settingsFolder().getChildFile ("recent.txt");
    ASSERT_TRUE (settingsFolder().createDirectory());
    // The list holds an existing session first and a path that was never written second.
    ASSERT_EQ (writeSettingsText (recent, formatRecentList ({ kept.getFullPathName(), gone })), "");

    // Opening the missing entry gives exactly one alert, rewrites recent.txt with only the kept
    // entry, and loads no tracks.
    rig.editor().openRecent (gone);

    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Couldn't open");
    EXPECT_EQ (rig.alerts[0].text, gone + " isn't there any more (moved or deleted). It's been taken off the list.");
    EXPECT_EQ (parseRecentList (recent.loadFileAsString()), juce::StringArray (kept.getFullPathName()));
    EXPECT_TRUE (rig.editor().session.tracks.empty());
}

} // namespace
} // namespace vl
