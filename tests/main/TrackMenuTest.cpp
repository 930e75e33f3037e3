/*
 * Tests the track popup menu in two halves. makeTrackMenu turns a TrackMenuFacts into a
 * juce::PopupMenu, whose items are looked up by id with findItem. Each menu choice is then passed
 * to a headless editor's onTrackMenuResult, and the tests check the session, the undo history, the
 * labels and the status line. The TrackMenuResults fixture seeds its second track with the same
 * unsure sync as unsureSecondTrack but only two alternatives, so alternative ids there refer to a
 * shorter list.
 */
#include "analysis/SyncDescription.h"
#include "main/TrackMenu.h"
#include "tests/main/TracksTestKit.h"

namespace
{
using vl::test::findItem;
using vl::test::TracksTest;
namespace ids = vl::trackMenuIds;

/** A second track synced from the turn-taking, unsure and not confirmed. */
vl::TrackMenuFacts unsureSecondTrack()
{
    vl::TrackMenuFacts facts;
    facts.track = 1;
    facts.name = "Bob";
    facts.syncInfo.method = (int32_t) vl::SyncMethod::TurnTaking;
    facts.syncInfo.confidence = 0.4f;
    facts.syncInfo.offsetSeconds = 1.25;
    // The first alternative equals the chosen offset and the second lies within 50 ms of it, so
    // neither is offered. The other matches take ids 201 plus their index, so -3.5, 0.8 and 2.0
    // become 203 to 205, and 7.0 at 206 falls past the fifth.
    facts.syncInfo.alternatives = { 1.25, 1.27, -3.5, 0.8, 2.0, 7.0, 9.0 };
    // 60000 samples is 1.25 s at 48 kHz, the same rate the result tests use, where -3.5 s becomes
    // -168000.
    facts.sync.offset = 60000;
    return facts;
}

// The iterator is not asked to search submenus, so this yields only the top-level item ids, in the
// order they are shown.
std::vector<int> topLevelIds (const juce::PopupMenu& menu)
{
    std::vector<int> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        result.push_back (it.getItem().itemID);
    return result;
}

TEST (TrackMenu, AnUnsureSyncIsOfferedForCheckingAndOtherMatchesListed)
{
    const auto facts = unsureSecondTrack();
    const auto menu = vl::makeTrackMenu (facts);

    const auto top = topLevelIds (menu);
    // Guards the indexing below; top[0] is the track's name item.
    ASSERT_GE (top.size(), 3u);
    EXPECT_EQ (top[1], ids::useRecommendedSync) << "right under the name";
    EXPECT_EQ (top[2], ids::turnOffSyncWarning);
    EXPECT_EQ (findItem (menu, ids::useRecommendedSync).text, "Use the Recommended Sync: +1.25 s (the best match)");

    const auto recommended = findItem (menu, ids::recommendedSync);
    // The recommended entry embeds the text describeSync gives for the same sync info, so a change
    // in that wording is followed here.
    EXPECT_EQ (recommended.text, "Recommended (the best match): +1.25 s (" + vl::describeSync (facts.syncInfo) + ")");
    EXPECT_TRUE (recommended.isTicked);

    // The chosen match and one within 50 ms are not offered again; nor anything past the fifth.
    EXPECT_EQ (findItem (menu, 201).itemID, 0);
    EXPECT_EQ (findItem (menu, 202).itemID, 0);
    EXPECT_EQ (findItem (menu, 203).text, "Other match: -3.50 s");
    EXPECT_EQ (findItem (menu, 204).text, "Other match: +0.80 s");
    EXPECT_EQ (findItem (menu, 205).text, "Other match: +2.00 s");
    EXPECT_EQ (findItem (menu, 206).itemID, 0);

    const auto warning = findItem (menu, ids::syncWarning);
    EXPECT_TRUE (warning.isEnabled);
    EXPECT_TRUE (warning.isTicked);
}

TEST (TrackMenu, TheFirstTrackHasNoSyncChoices)
{
    auto facts = unsureSecondTrack();
    facts.track = 0;
    const auto menu = vl::makeTrackMenu (facts);

    // Relies on every sync choice id lying between recommendedSync and turnOffSyncWarning.
    for (int id = ids::recommendedSync; id <= ids::turnOffSyncWarning; ++id)
        EXPECT_EQ (findItem (menu, id).itemID, 0) << id;
}

TEST (TrackMenu, TicksShowTheTracksPauseColourInputAndState)
{
    auto facts = unsureSecondTrack();
    facts.track = 2;
    facts.sync.maxPause = 1.5f;
    facts.hasRecording = true;
    facts.muted = true;
    facts.recording = true;

    auto menu = vl::makeTrackMenu (facts);
    // The track has its own 1.5 s pause, so the session's 0.50 s choice shows but stays unticked.
    EXPECT_EQ (findItem (menu, ids::sessionMaxPause).text, "The session's (0.50 s)");
    EXPECT_FALSE (findItem (menu, ids::sessionMaxPause).isTicked);
    EXPECT_EQ (findItem (menu, 106).text, "1.50 s");
    EXPECT_TRUE (findItem (menu, 106).isTicked);
    EXPECT_EQ (findItem (menu, 101).text, "0.25 s");

    // An uncoloured third track shows the third colour.
    for (int id = ids::firstColour; id < ids::firstColour + 10; ++id)
        EXPECT_EQ (findItem (menu, id).isTicked, id == 502) << id;
    EXPECT_EQ (findItem (menu, 502).text, "Yellow");
    // With colour 0 the track already uses its automatic colour, so the usual-colour choice has
    // nothing to restore.
    EXPECT_FALSE (findItem (menu, ids::usualColour).isEnabled);

    EXPECT_EQ (findItem (menu, ids::importAudio).text, "Import Audio (replaces this track's)...");
    for (int id : { ids::importAudio, ids::newTrack, ids::deleteTrack })
        EXPECT_FALSE (findItem (menu, id).isEnabled) << "not while recording: " << id;
    EXPECT_EQ (findItem (menu, ids::newTrack).shortcutKeyDescription, "Ctrl+T");
    EXPECT_EQ (findItem (menu, ids::mute).text, "Unmute");
    EXPECT_EQ (findItem (menu, ids::solo).text, "Solo");
    // withAudio is false here, so no input ids exist at all.
    EXPECT_EQ (findItem (menu, ids::noInput).itemID, 0) << "no Input submenu without audio";

    // 0xff6fd3ff is the colour of item 508, so giving it explicitly ticks that item and enables
    // the usual-colour choice.
    facts.colour = 0xff6fd3ff;
    facts.withAudio = true;
    facts.input = 3;
    facts.inputs = { { 0, "Mic A" }, { 3, "" } };
    menu = vl::makeTrackMenu (facts);
    EXPECT_TRUE (findItem (menu, 508).isTicked);
    EXPECT_TRUE (findItem (menu, ids::usualColour).isEnabled);
    // Input ids are 701 plus the input index, so input 3 maps to 704; an empty name drops the ":
    // name" part.
    EXPECT_EQ (findItem (menu, 701).text, "In 1: Mic A");
    EXPECT_EQ (findItem (menu, 704).text, "In 4");
    EXPECT_TRUE (findItem (menu, 704).isTicked);
    EXPECT_FALSE (findItem (menu, ids::noInput).isTicked);
    EXPECT_EQ (findItem (menu, ids::audioSetup).text, "Audio Setup...");
}

TEST (TrackMenu, AutomaticColoursAreTheTimelinesOwn)
{
    // TimelineView is a component and needs the JUCE GUI initialised before it is built.
    const juce::ScopedJuceInitialiser_GUI gui;
    vl::TimelineView timeline;
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ (vl::shownTrackColour (0, t), timeline.trackColour (t).getARGB()) << t;
    // A nonzero stored colour is returned unchanged, whatever the track index.
    EXPECT_EQ (vl::shownTrackColour (0xff123456, 2), 0xff123456u);
}

class TrackMenuResults : public TracksTest
{
protected:
    void SetUp() override
    {
        TracksTest::SetUp();
        makeTracks (2);
        auto& info = session().tracks[1].syncInfo;
        info = unsureSecondTrack().syncInfo;
        // With only two alternatives, 202 is -3.5 s and 203 refers to nothing.
        info.alternatives = { 1.25, -3.5 };
    }

    int64_t offset() { return session().edit.syncs[1].offset; }
    // The label of the newest history entry, which each undoable choice is expected to append.
    juce::String lastLabel() { return editor->history.entries.back().label; }
};

TEST_F (TrackMenuResults, SyncChoicesAreUndoableEdits)
{
    struct Case
    {
        int id;
        int64_t offset;
        const char* label;
    };
    // The cases run in order and each starts from the previous offset. From 0, 100 ms later gives
    // 4800, 10 ms earlier twice gives 4320 then 3840, 100 ms earlier gives -960, and 10 ms later
    // gives -480.
    const Case cases[] = {
        { ids::recommendedSync, 60000, "Recommended sync" },
        { 202, -168000, "Try another sync" },
        { ids::startedTogether, 0, "Started together" },
        { ids::nudge100Later, 4800, "Nudge sync" },
        { ids::nudge10Earlier, 4320, "Nudge sync" },
        { ids::nudge10Earlier, 3840, "Nudge sync" },
        { ids::nudge100Earlier, -960, "Nudge sync" },
        { ids::nudge10Later, -480, "Nudge sync" },
    };

    size_t steps = editor->history.entries.size();
    for (const auto& c : cases)
    {
        editor->onTrackMenuResult (c.id, 1);
        EXPECT_EQ (offset(), c.offset) << c.id;
        // Each choice must add exactly one history entry, including repeated nudges with the same
        // label.
        EXPECT_EQ (editor->history.entries.size(), ++steps) << c.id;
        EXPECT_EQ (lastLabel(), c.label);
    }
    EXPECT_EQ (editor->timedLayout.starts.size(), session().edit.clips.size()) << "re-timed";

    // Undo reverts only the last nudge, from -480 back to -960.
    editor->undo();
    EXPECT_EQ (offset(), -960);

    // An alternative that no longer exists (the track was read again meanwhile) does nothing.
    editor->onTrackMenuResult (203, 1);
    EXPECT_EQ (offset(), -960);
    // After the undo, current sits one entry before the end, and the ignored choice added no
    // entry.
    EXPECT_EQ (editor->history.current + 1, (int) steps - 1);
}

TEST_F (TrackMenuResults, MaxPauseIsTheSpeakersOwnOrTheSessions)
{
    // Item 104 stores 0.75 s; the label counts tracks from 1.
    editor->onTrackMenuResult (104, 1);
    EXPECT_EQ (session().edit.syncs[1].maxPause, 0.75f);
    EXPECT_EQ (lastLabel(), "Max pause for speaker 2");

    editor->onTrackMenuResult (ids::sessionMaxPause, 1);
    // -1 marks the track as following the session's pause. Two edits on top of the starting entry
    // make three.
    EXPECT_EQ (session().edit.syncs[1].maxPause, -1.0f);
    EXPECT_EQ (editor->history.entries.size(), 3u);
}

TEST_F (TrackMenuResults, UsingTheRecommendedSyncConfirmsIt)
{
    editor->onTrackMenuResult (ids::useRecommendedSync, 1);

    EXPECT_TRUE (session().tracks[1].syncInfo.checked);
    EXPECT_EQ (offset(), 60000);
    EXPECT_EQ (lastLabel(), "Recommended sync");
    EXPECT_EQ (status(), "speaker 2: the recommended sync (+1.25 s). Not right? Right-click > Sync for the other matches, "
                         "or drag a clip's top bar in the Original view.");
}

TEST_F (TrackMenuResults, WarningColourAndInputAreSavedButNotUndoable)
{
    const auto steps = editor->history.entries.size();

    editor->onTrackMenuResult (ids::turnOffSyncWarning, 1);
    EXPECT_TRUE (session().tracks[1].syncInfo.checked);
    EXPECT_TRUE (editor->titleMarkedUnsaved);
    // The facts are rebuilt from the session, so the menu reflects the changed checked flag.
    auto facts = vl::trackMenuFacts (session(), 1, false, false, {});
    auto menu = vl::makeTrackMenu (facts);
    EXPECT_EQ (findItem (menu, ids::useRecommendedSync).itemID, 0) << "the question is gone";
    EXPECT_EQ (findItem (menu, ids::turnOffSyncWarning).itemID, 0);
    EXPECT_FALSE (findItem (menu, ids::syncWarning).isTicked);

    editor->onTrackMenuResult (ids::syncWarning, 1);
    EXPECT_FALSE (session().tracks[1].syncInfo.checked);

    // Colour 507 and input 703 change the track directly; 703 minus 701 gives input 2.
    editor->onTrackMenuResult (507, 1);
    EXPECT_EQ (session().tracks[1].colour, 0xffff5c8au);
    editor->onTrackMenuResult (ids::usualColour, 1);
    EXPECT_EQ (session().tracks[1].colour, 0u);

    editor->onTrackMenuResult (703, 1);
    EXPECT_EQ (session().tracks[1].input, 2);
    editor->onTrackMenuResult (ids::noInput, 1);
    EXPECT_EQ (session().tracks[1].input, -1);

    // None of these choices touched the history, yet each marks the title unsaved and schedules an
    // autosave.
    EXPECT_EQ (editor->history.entries.size(), steps);
    EXPECT_NE (editor->autosaveDueTime, 0u);
}

TEST_F (TrackMenuResults, DismissedStaleOrUnknownChoicesDoNothing)
{
    const auto edit = session().edit;
    // Both flags are cleared first so that any edit by the choices below would show.
    editor->titleMarkedUnsaved = editor->editedSinceOpen = false;
    // Id 0 is a dismissed menu; tracks 2 and -1 lie outside the two-track session; 150 and 400 are
    // ids the menu does not use.
    for (const auto& [id, track] : std::vector<std::pair<int, int>> { { 0, 1 }, { ids::startedTogether, 2 },
                                                                       { ids::startedTogether, -1 }, { 150, 1 },
                                                                       { 400, 1 } })
        editor->onTrackMenuResult (id, track);

    EXPECT_EQ (session().edit, edit);
    EXPECT_EQ (editor->history.entries.size(), 1u);
    EXPECT_FALSE (editor->editedSinceOpen);
}

TEST_F (TrackMenuResults, TrackCommandsOfTheMenu)
{
    editor->onTrackMenuResult (ids::newTrack, 0);
    EXPECT_EQ (session().tracks.size(), 3u);
    // Deleting track 0 removes the first track, so the former second track, speaker 2, now comes
    // first.
    editor->onTrackMenuResult (ids::deleteTrack, 0);
    ASSERT_EQ (session().tracks.size(), 2u);
    EXPECT_EQ (trackName (0), "speaker 2");
}

} // namespace
