// The key script against the headless editor, in this process: the language, the report line and
// the commands whose work is the script's own.

#include "app/KeyScript.h"
#include "app/KeyScriptLists.h"
#include "app/ScriptText.h"
#include "analysis/TrackLoader.h"
#include "main/MainComponent.h"
#include "tests/support/Clips.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/SmallSessions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace vl
{
namespace
{

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The variable exists only so that the call runs during static initialisation: googletest takes
// ownership of the environment and sets it up before the first test of the program, so every test
// below runs with the editor's default look in place.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment (new test::GuiEnvironment (test::DefaultLook::editor));

// The outcome of one script: what it printed, cut into lines, and every failure it reported, each
// kept in order.
struct Played
{
    // Each printed line without its line break; text after the last break never lands here.
    std::vector<std::string> lines;
    // Each text the script handed to `fail`, one entry per failure.
    juce::StringArray failures;
};

// Runs `script` against `editor` and collects its output through a ScriptOutput whose two
// callbacks write into `played`. It also checks two rules the script must keep: the count
// `runKeyScript` returns equals the number of failures it reported, and all printed text ends in a
// line break.
Played play (MainComponent& editor, const juce::String& script)
{
    Played played;
    // Holds text printed since the last line break, so a line printed across several calls comes
    // out whole. For example, printing "ab" and then "c\nd\n" gives the lines "abc" and "d" and
    // leaves this empty.
    std::string pending;
    ScriptOutput output;
    output.print = [&] (const std::string& text)
    {
        pending += text;
        // Each pass cuts off one line up to its break and erases the break with it. The loop stops
        // once no break is left, keeping any unfinished tail for the next print.
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            played.lines.push_back (pending.substr (0, end));
            pending.erase (0, end + 1);
        }
    };
    output.fail = [&] (const juce::String& failure) { played.failures.add (failure); };
    // The return value is compared with the failures gathered by `fail`, so a failure counted but
    // never said, or said but never counted, fails the test.
    const int count = runKeyScript (editor, script, output);
    EXPECT_EQ (count, played.failures.size());
    // Left non-empty only when the script's last print had no closing line break.
    EXPECT_TRUE (pending.empty()) << "a line without its line break: " << pending;
    return played;
}

/** The editor of the headless mode with a session in it, as opening leaves it. */
struct Editor
{
    // The default, empty session serves the tests that need no tracks. The session is moved in
    // first, because the history is reset from its edit and the steps after it run on the session
    // that is now installed.
    explicit Editor (Session session = {})
    {
        editor.setSize (1400, 820);
        editor.session = std::move (session);
        editor.history.reset (editor.session.edit);
        editor.retime();
        editor.updateControls();
        editor.updateTitle();
        editor.updateInfoLine();
    }

    // Declared before `editor`: members are built in declaration order and destroyed in reverse,
    // so the temporary home exists before the editor and outlives it.
    test::TempHome home;
    MainComponent editor { false };
};

/** Catches the key presses a script sends. */
struct KeyCatcher : MainComponent
{
    // Built with the same constructor argument as the editors above.
    KeyCatcher() : MainComponent (false) {}
    // Swallows every key: each one is recorded and reported as handled, so no shortcut runs and
    // the test sees exactly the keys the script sent.
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }
    // The keys received, in the order the script sent them.
    juce::Array<juce::KeyPress> keys;
};

//==============================================================================
TEST (KeyScriptLanguage, TokensSplitAtBlanksOnly)
{
    // Tokens split at single blanks only, so two blanks give an empty token and a lone blank gives
    // two. Tabs and line breaks stay inside a token, while a blank inside double quotes does not
    // split.
    const struct
    {
        // Both the script and the expected tokens are read with fromUTF8, so multi-byte characters
        // compare as characters.
        const char* script;  // UTF-8
        std::vector<const char*> tokens;
    } cases[] = {
        { "", {} },
        { "a  b", { "a", "", "b" } },
        { "marker:1,0,\"two words\" clips", { "marker:1,0,\"two words\"", "clips" } },
        { "a\tb\nc", { "a\tb\nc" } },
        { " ", { "", "" } },
        { "a ", { "a", "" } },
        { "\xc3\xa9t\xc3\xa9 \"\xe2\x86\x92 \xc3\xbc\" \xc3\xbc", { "\xc3\xa9t\xc3\xa9", "\"\xe2\x86\x92 \xc3\xbc\"", "\xc3\xbc" } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray tokens;
        for (const auto* token : c.tokens)
            tokens.add (juce::String::fromUTF8 (token));
        EXPECT_EQ (splitScript (juce::String::fromUTF8 (c.script)), tokens) << c.script;
    }
}

// A quote left open names only its own token, which still ends at the next blank. In "a \"b\"c\"d
// e" the third quote opens and never closes, so the named token is "\"b\"c\"d".
TEST (KeyScriptLanguage, AQuoteNeverClosedIsNamedByItsToken)
{
    const struct
    {
        const char* script;
        const char* named;  // empty: every quote is closed
    } cases[] = {
        { "savesession:\"unterminated clips", "savesession:\"unterminated" },
        { "marker:1,0,\"two words\" clips \"", "\"" },
        { "a \"b\"c\"d e", "\"b\"c\"d" },
        { "marker:1,0,\"two words\" clips", "" },
        { "\"\"", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tokenWithUnclosedQuote (c.script), c.named) << c.script;
}

// "clips  nosuchcommand" splits into "clips", an empty token and "nosuchcommand". Each token gets
// a report line after whatever it printed itself, and an unknown command is not a failure. A
// report line is the token left-justified in eight columns, a blank, then the position and status:
// "clips" takes 5 + 4 blanks, the empty token 9 blanks, and "nosuchcommand" (13 characters) keeps
// a single blank.
TEST (KeyScriptLanguage, EveryTokenHasOneReportLineAfterItsOwnOutput)
{
    Editor e;
    // Both values are read before the script runs, since none of these tokens is expected to move
    // the position or change the status line.
    const auto position = e.editor.positionText().toStdString();
    const auto status = e.editor.statusLine.getText().toStdString();

    const auto played = play (e.editor, "clips  nosuchcommand");
    ASSERT_EQ (played.lines.size(), 4u);
    EXPECT_EQ (played.lines[0], "clips:");
    EXPECT_EQ (played.lines[1], "clips    " + position + " | " + status);
    EXPECT_EQ (played.lines[2], "         " + position + " | " + status);  // the empty token, padded
    EXPECT_EQ (played.lines[3], "nosuchcommand " + position + " | " + status);
    EXPECT_TRUE (played.failures.isEmpty());
}

// Shows how a token becomes key presses. "^" adds Ctrl and "^+" adds Ctrl+Shift, and the letter
// that follows is upper-cased and sent with no text character. A bare "^" is typed as itself. The
// lower-case names "tab", "esc" and "del" are single keys, while "Tab" is typed letter by letter.
// "@1.5" and "clips" send no keys.
TEST (KeyScriptLanguage, KeyForms)
{
    KeyCatcher editor;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto ctrlShift = ctrl | juce::ModifierKeys::shiftModifier;

    const struct
    {
        const char* token;
        std::vector<juce::KeyPress> keys;
    } cases[] = {
        { "^Z", { juce::KeyPress ('Z', ctrl, 0) } },
        { "^+Z", { juce::KeyPress ('Z', ctrlShift, 0) } },
        { "^e", { juce::KeyPress ('E', ctrl, 0) } },
        { "^+", { juce::KeyPress ('+', ctrlShift, 0) } },
        { "^", { juce::KeyPress ('^', 0, '^') } },
        { "tab", { juce::KeyPress (juce::KeyPress::tabKey) } },
        { "esc", { juce::KeyPress (juce::KeyPress::escapeKey) } },
        { "del", { juce::KeyPress (juce::KeyPress::deleteKey) } },
        { "Tab", { juce::KeyPress ('T', 0, 'T'), juce::KeyPress ('a', 0, 'a'), juce::KeyPress ('b', 0, 'b') } },
        { "clip", { juce::KeyPress ('c', 0, 'c'), juce::KeyPress ('l', 0, 'l'), juce::KeyPress ('i', 0, 'i'),
                    juce::KeyPress ('p', 0, 'p') } },
        { "@1.5", {} },
        { "clips", {} },
    };
    for (const auto& c : cases)
    {
        // One catcher serves every case, so its keys are cleared before each token.
        editor.keys.clear();
        play (editor, c.token);
        // The count is asserted before indexing, so a short list stops the test instead of reading
        // past the end of `keys`.
        ASSERT_EQ (editor.keys.size(), (int) c.keys.size()) << c.token;
        for (size_t i = 0; i < c.keys.size(); ++i)
        {
            const auto& got = editor.keys.getReference ((int) i);
            EXPECT_EQ (got.getKeyCode(), c.keys[i].getKeyCode()) << c.token;
            EXPECT_EQ (got.getModifiers(), c.keys[i].getModifiers()) << c.token;
            EXPECT_EQ (got.getTextCharacter(), c.keys[i].getTextCharacter()) << c.token;
        }
    }
}

// With String::formatted the report line of a token with an accent came out with an empty token.
TEST (KeyScriptLanguage, RegressionReportLinesKeepNonAsciiTokens)
{
    Editor e;
    const auto played = play (e.editor, juce::String::fromUTF8 ("Zoë"));
    ASSERT_EQ (played.lines.size(), 1u);
    // The padding counts characters rather than bytes: the three characters of "Zoë" are followed
    // by six blanks to reach nine columns, although "ë" takes two bytes.
    EXPECT_THAT (played.lines[0], StartsWith ("Zo\xc3\xab      "));
}

// Tokens were handed to a printf-style formatter as its format: "%s%n" read memory it was never given.
TEST (KeyScriptLanguage, RegressionTokensAreNeverFormats)
{
    Editor e (test::smallInterview());
    // "grab:" echoes its argument in its own output line, so that line is checked too. The three
    // lines are the first token's report line, grab's own line and grab's report line.
    const auto played = play (e.editor, "%s%n%d grab:%s,%n");
    ASSERT_EQ (played.lines.size(), 3u);
    EXPECT_THAT (played.lines[0], StartsWith ("%s%n%d "));
    EXPECT_THAT (played.lines[1], StartsWith ("grab at %s,%n: "));
}

//==============================================================================
TEST (KeyScriptLists, KeptLinesInTimedOrderAndByLeftEdge)
{
    // Clip 2 is struck, and clip 3 is pasted and has no timed start (-1). Neither is among the
    // kept entries that follow.
    Session session;
    session.sampleRate = 1000.0;
    session.edit.clips = { test::makeClip (0, 100, 300, 900, 1000, 1), test::makeClip (1, 0, 50, 500, 600, 2),
                           test::makeClip (0, 0, 10, 20, 30, 3), test::makeClip (1, 0, 400, 800, 900, 4) };
    session.edit.clips[2].struck = true;
    session.edit.clips[3].pasted = true;

    TimedLayout layout;
    layout.starts = { 1000, 990, 0, -1 };  // clip 3 is not placed

    // Ordered by timed start, with clip 1 (990) ahead of clip 0 (1000).
    const auto a = keptLinesInTimedOrder (session, layout);
    ASSERT_EQ (a.size(), 2u);
    EXPECT_EQ (a[0].clip, 1);  // by timed start 990, then 1000
    EXPECT_EQ (a[1].clip, 0);

    // Ordered instead by left edge, which can reverse the order of timed starts.
    const auto b = keptClipsInTimelineOrder (session, layout);
    ASSERT_EQ (b.size(), 2u);
    EXPECT_EQ (b[0].clip, 0);  // left edges 1000 - 200 = 800 and 990 - 50 = 940
    EXPECT_EQ (b[0].position, 800);
    EXPECT_EQ (b[1].position, 940);

    // Marking clip 1 pasted after `b` was built still adds the trailing "c" to its entry, so the
    // print reads the flag from the session rather than from the list. At 1000 samples a second,
    // position 800 prints as 0.80.
    session.edit.clips[1].pasted = true;
    EXPECT_EQ (printClipList ("after: ", session, b), "after:  0:0.80-1.70 1:0.94-1.54c\n");
}

// The struck clip is listed before the others with start "-0.00" and an "x" suffix. Its length is
// (audioEnd - audioStart - 1) / 48000 s to two places, and four clips plus "clips:" make the five
// items.
TEST (KeyScriptCommands, ClipsListsLeftOutLinesFirstInTheTimedView)
{
    auto session = test::smallInterview (4);
    session.edit.clips[2].struck = true;
    Editor e (std::move (session));

    const auto played = play (e.editor, "clips");
    ASSERT_EQ (played.lines.size(), 2u);
    const auto items = juce::StringArray::fromTokens (juce::String (played.lines[0]), " ", {});
    ASSERT_EQ (items.size(), 5);
    EXPECT_EQ (items[0], "clips:");
    const auto& struck = e.editor.session.edit.clips[2];
    EXPECT_EQ (items[1], juce::String (struck.track) + ":-0.00-"
                             + juce::String ((double) (struck.audioEnd - struck.audioStart - 1) / 48000.0, 2) + "x");
}

// Each of the ten tokens names a clip, track or line outside the small interview. Each prints only
// its report line, adds no failure and leaves the edit equal to the copy taken before.
TEST (KeyScriptCommands, LineNumbersOutsideTheListDoNothing)
{
    Editor e (test::smallInterview (4));
    const auto before = e.editor.session.edit;

    const auto played = play (e.editor, "dupclip:9 anchor:-1 moveclip:4,1 warpinfo:99 clipstrip:7,gain,10 colour:0,10 "
                                        "colour:5,1 arm:2,0 deltrack:-1 import:7,x.wav");
    EXPECT_EQ (played.lines.size(), 10u);  // report lines only
    EXPECT_TRUE (e.editor.session.edit == before);
    EXPECT_TRUE (played.failures.isEmpty());
}

// The expected lines are the report lines of "colour" and "arm", then the two meter-tip lines that
// "peaks" prints, then its own report line. A peak of -6.02 dB comes out near a gain of 0.5, and
// -200 dB comes out as exactly zero.
TEST (KeyScriptCommands, TrackColourArmAndMeterTips)
{
    Editor e (test::smallInterview (4));
    const auto played = play (e.editor, "colour:1,4 arm:0,3 peaks:-6.02,-200");
    EXPECT_EQ (e.editor.session.tracks[1].colour, 0xff3ddc6au);
    EXPECT_TRUE (e.editor.session.tracks[0].armed);
    EXPECT_EQ (e.editor.session.tracks[0].input, 3);
    ASSERT_EQ (e.editor.trackPeaks.size(), 2u);
    EXPECT_NEAR (e.editor.trackPeaks[0], 0.5f, 0.001f);
    EXPECT_EQ (e.editor.trackPeaks[1], 0.0f);
    ASSERT_EQ (played.lines.size(), 5u);
    EXPECT_THAT (played.lines[2], StartsWith ("metertip 0: "));
    EXPECT_THAT (played.lines[3], StartsWith ("metertip 1: "));
}

// At 48000 Hz, 1 s and 2.5 s become samples 48000 and 120000, and ":1-1" selects only lane 1. A
// selection with no lanes given spans both tracks, lanes 0 to 1.
TEST (KeyScriptCommands, TimeSelectionAndGlide)
{
    Editor e (test::smallInterview (4));
    play (e.editor, "sel:1-2.5:1-1");
    EXPECT_EQ (e.editor.timeline.selectionStart, 48000);
    EXPECT_EQ (e.editor.timeline.selectionEnd, 120000);
    EXPECT_EQ (e.editor.timeline.selectionFirstLane, 1);
    EXPECT_EQ (e.editor.timeline.selectionLastLane, 1);

    play (e.editor, "sel:0.5-1");
    EXPECT_EQ (e.editor.timeline.selectionFirstLane, 0);
    EXPECT_EQ (e.editor.timeline.selectionLastLane, 1);

    auto played = play (e.editor, "glide:2-1");
    // A range whose end comes before its start prints nothing after the label.
    EXPECT_EQ (played.lines[0], "glide: ");
    played = play (e.editor, "glide:0-0.04");
    auto items = juce::StringArray::fromTokens (juce::String (played.lines[0]), " ", {});
    // Blanks between items can repeat, so the empty strings are removed before counting.
    items.removeEmptyStrings();
    EXPECT_EQ (items.size(), 4);  // "glide:" and the rounds at 0, 1/60 and 2/60 s
}

// "sel:a-b:N" with one lane number used to select from lane N to lane 0, which is no lanes at all.
TEST (KeyScriptCommands, RegressionOneLaneNumberSelectsThatLane)
{
    // A single lane number selects that lane alone. Its end of 2 s is 96000 samples at 48000 Hz.
    Editor e (test::smallInterview (4));  // two tracks
    for (const int lane : { 0, 1 })
    {
        play (e.editor, "sel:1-2:" + juce::String (lane));
        EXPECT_EQ (e.editor.timeline.selectionFirstLane, lane);
        EXPECT_EQ (e.editor.timeline.selectionLastLane, lane);
        EXPECT_EQ (e.editor.timeline.selectionEnd, 96000);
    }
}

// Lanes are clamped to the two tracks, 0 and 1. A range wholly past them leaves first above last
// (2 and 1), which selects nothing. The extreme int values parse without overflow: -2147483648
// alone gives 0 to -1.
TEST (KeyScriptCommands, LanesOutsideTheTracksAreNotSelected)
{
    Editor e (test::smallInterview (4));  // two tracks
    const struct
    {
        const char* lanes;
        int first, last;
    } cases[] = {
        { "-1-5", 0, 1 },                   // cut to the tracks
        { "1-2147483647", 1, 1 },
        { "2", 2, 1 },                      // wholly past them: none
        { "3300000-3300000", 2, 1 },
        { "-2147483648", 0, -1 },
        { "-2147483648-2147483647", 0, 1 },
    };
    for (const auto& c : cases)
    {
        play (e.editor, juce::String ("sel:1-2:") + c.lanes);
        EXPECT_EQ (e.editor.timeline.selectionFirstLane, c.first) << c.lanes;
        EXPECT_EQ (e.editor.timeline.selectionLastLane, c.last) << c.lanes;
    }
}

// With no grid set (gridMs 0), the drag's offset from the grid prints as "nan" rather than as a
// number.
TEST (KeyScriptCommands, DragWithoutAGridPrintsANonNumericOffset)
{
    Editor e (test::smallInterview (4));
    const auto played = play (e.editor, "dragbar:0,30,0");
    ASSERT_EQ (played.lines.size(), 2u);
    EXPECT_THAT (played.lines[0], StartsWith ("dragged: left edge "));
    EXPECT_THAT (played.lines[0], HasSubstr (" s, nan ms off the grid"));
    EXPECT_EQ (e.editor.timeline.gridMs, 0);
}

// "savesession:" with no path used to fall through to the save chooser, which the headless editor
// can never show: the script hung or failed unseen.
TEST (KeyScriptCommands, RegressionSaveWithoutAPathSaysSoWithoutAChooser)
{
    // Two lines are expected: "saved 0" and the report line. No file chooser is created and no
    // failure is counted.
    Editor e (test::smallInterview (4));
    const auto played = play (e.editor, "savesession:");
    ASSERT_EQ (played.lines.size(), 2u);
    EXPECT_EQ (played.lines[0], "saved 0");
    EXPECT_EQ (e.editor.fileChooser, nullptr);
    EXPECT_TRUE (played.failures.isEmpty());
}

// A refused export used to print "export: done" and nothing else: the caller could not tell.
TEST (KeyScriptCommands, RegressionARefusedExportIsAFailure)
{
    // The empty session has no tracks, so the export is refused. The refusal prints one line and
    // counts one failure, and no export thread is left running.
    Editor e;
    const auto folder = e.home.folder().getChildFile ("out");
    const auto played = play (e.editor, "exportwith:" + folder.getFullPathName() + "|together");
    ASSERT_EQ (played.lines.size(), 2u);
    EXPECT_EQ (played.lines[0], "export: nothing was exported: no tracks are open");
    EXPECT_EQ (played.failures.size(), 1);
    EXPECT_EQ (e.editor.exportThread, nullptr);
    EXPECT_FALSE (e.editor.exporting);
}

// Nothing is armed, so the fake recording records zero seconds on zero tracks and leaves the
// recorder stopped.
TEST (KeyScriptCommands, ARefusedFakeRecordingFeedsNothing)
{
    Editor e (test::smallInterview (4));
    const auto played = play (e.editor, "fakerec:2");
    ASSERT_EQ (played.lines.size(), 2u);
    EXPECT_EQ (played.lines[0], "fakerec: 0.00 s recorded on 0 tracks");
    EXPECT_FALSE (e.editor.recorder.isRecording());
}

// The recording folder is set before arming, and each case stops with "recstop". "Contains" is
// used because the report lines of the other tokens surround the counted line; one track takes the
// singular "track".
TEST (KeyScriptCommands, AFakeRecordingCountsItsTracks)
{
    const struct
    {
        const char* arms;
        const char* said;
    } cases[] = {
        { "arm:0,0", "fakerec: 1.00 s recorded on 1 track" },
        { "arm:0,0 arm:1,1", "fakerec: 1.00 s recorded on 2 tracks" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arms);
        Editor e (test::smallInterview (4));
        const auto takes = e.home.folder().getChildFile ("takes");
        const auto played = play (e.editor, "recdir:" + takes.getFullPathName() + " " + c.arms + " fakerec:1 recstop");
        EXPECT_THAT (played.lines, ::testing::Contains (std::string (c.said)));
    }
}

// A take cut short by a full disk was said only in the status line after "recstop", and after Ctrl+R
// or Space (a blank typed in quotes) nowhere at all (its takes were left to be read by an event loop
// that a script never runs): no failure was counted, and the run ended in success.
TEST (KeyScriptCommands, RegressionATakeCutShortByAFullDiskIsAFailure)
{
    // The three ways to stop are the "recstop" command, Ctrl+R, and a quoted blank typed as Space.
    for (const char* stop : { "recstop", "^R", "\" \"" })
    {
        SCOPED_TRACE (stop);
        Editor e (test::smallInterview (4));
        const auto takes = e.home.folder().getChildFile ("takes");
        {
            // The limit is held only in this block, while the take is being written, so stopping
            // and reading the take in run without it.
            const test::ScopedFileSizeLimit limit (4096);
            ASSERT_TRUE (limit.isActive());
            const auto recording = play (e.editor, "recdir:" + takes.getFullPathName() + " arm:0,0 fakerec:2");
            // Recording itself counts no failure; the lost write must be said when the take is
            // stopped.
            EXPECT_TRUE (recording.failures.isEmpty()) << recording.failures.joinIntoString ("\n");
            // A safety net, never a measure of speed: the writer meets the limit at its next write.
            for (int i = 0; i < 10000 && ! e.editor.recorder.writeFailed.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            // Only this atomic flag shows that the writer thread met the limit, so the test waits
            // on it rather than on time.
            ASSERT_TRUE (e.editor.recorder.writeFailed.load());
        }

        const auto stopped = play (e.editor, stop);
        ASSERT_EQ (stopped.failures.size(), 1);
        const auto& failure = stopped.failures[0];
        // What the take kept is said, not the length recorded.
        const auto take = juce::File (e.editor.session.tracks[0].audio->path);
        // The kept length is the take's size in samples divided by the session rate, to two
        // places. The recorded length of 0:02.00 comes from "fakerec:2".
        EXPECT_EQ (failure, "Kept " + juce::String ((double) e.editor.session.tracks[0].audio->size() / e.editor.session.sampleRate, 2)
                                + " s of Anna.wav in " + take.getParentDirectory().getFullPathName()
                                + " (0:02.00 recorded). Couldn't write Anna.wav (it is larger than this process may write).");
        EXPECT_TRUE (take.isAChildOf (takes)) << take.getFullPathName();
        EXPECT_EQ (failure, e.editor.statusLine.getText());
        EXPECT_FALSE (e.editor.recorder.isRecording());
        EXPECT_TRUE (e.editor.session.tracks[0].audio->path.endsWith ("/Anna.wav")) << "the take is read in at once";
    }
}

// A take of some of the tracks that couldn't be read in (here the cache of decoded audio can't be
// written) was said only in the status line: "recstop", Ctrl+R and Space counted no failure, and the
// run ended in success with the track's old audio.
TEST (KeyScriptCommands, RegressionATakeThatCouldNotBeReadInIsAFailure)
{
    for (const char* stop : { "recstop", "^R", "\" \"" })
    {
        SCOPED_TRACE (stop);
        Editor e (test::smallInterview (4));
        const auto takes = e.home.folder().getChildFile ("takes");
        const auto cache = cacheFolder();
        // A file put where the cache folder should be keeps the decoded audio of the take from
        // being written.
        ASSERT_TRUE (cache.getParentDirectory().createDirectory() && cache.replaceWithText ("in the way"));
        const auto before = e.editor.session.tracks[1].audio;

        const auto played = play (e.editor, "recdir:" + takes.getFullPathName() + " arm:1,1 fakerec:1 " + stop);
        // The take itself is whole, so the one failure is about reading it in. The track's audio
        // must still compare equal to the value taken before recording.
        ASSERT_EQ (played.failures.size(), 1) << "the take is whole: only its reading fails";
        const auto& failure = played.failures[0];
        EXPECT_TRUE (failure.startsWith ("Recorded 0:01.00 to " + takes.getFullPathName() + "/")) << failure;
        EXPECT_TRUE (failure.contains (". The take Ben.wav was kept in its folder but couldn't be read into its track: "))
            << failure;
        EXPECT_EQ (failure, e.editor.statusLine.getText());
        EXPECT_EQ (e.editor.session.tracks[1].audio, before) << "the track keeps what it had";
    }
}

// Ctrl+S to a session file that couldn't be written said so only in the status line, where
// "savesession:" to the same file is a failure.
TEST (KeyScriptCommands, RegressionASaveByCtrlSThatCouldNotWriteIsAFailure)
{
    // A folder at the session file's path makes the Ctrl+S write fail. The failure message is the
    // path followed by the status line's own text.
    for (const bool blocked : { true, false })
    {
        SCOPED_TRACE (blocked ? "a folder at the session file's name" : "a session file that can be written");
        Editor e (test::smallInterview (4));
        const auto file = e.home.folder().getChildFile ("show.vl");
        if (blocked)
            ASSERT_TRUE (file.createDirectory());
        // Set directly, so Ctrl+S saves to this path.
        e.editor.sessionFile = file.getFullPathName();

        const auto played = play (e.editor, "^S");
        if (blocked)
        {
            ASSERT_EQ (played.failures.size(), 1);
            EXPECT_EQ (played.failures[0], "couldn't save the session to " + file.getFullPathName() + ": "
                                               + e.editor.statusLine.getText());
            EXPECT_TRUE (e.editor.statusLine.getText().startsWith ("Couldn't save show.vl"));
        }
        else
        {
            EXPECT_TRUE (played.failures.isEmpty()) << played.failures.joinIntoString ("\n");
            EXPECT_TRUE (file.existsAsFile());
        }
    }
}

// After "measureshow" the whole show is measured and not still measuring. The measured plan
// version equals the current one and the loudness due time is 0. The integrated figure lies
// between -60 and 0 LUFS and is printed with script::fixed to two places.
TEST (KeyScriptCommands, WholeShowMeasurementLeavesTheEditorMeasured)
{
    Editor e (test::smallInterview (4));
    const auto played = play (e.editor, "measureshow");
    ASSERT_EQ (played.lines.size(), 2u);
    const auto& show = e.editor.wholeShow;
    EXPECT_TRUE (show.measured);
    EXPECT_FALSE (show.measuring);
    EXPECT_EQ (e.editor.measuredPlanVersion, e.editor.planVersion);
    EXPECT_EQ (e.editor.loudnessDueTime, 0u);
    EXPECT_GT (show.integrated, -60.0f);
    EXPECT_LT (show.integrated, 0.0f);
    EXPECT_THAT (played.lines[0], StartsWith ("whole show: integrated " + script::fixed (show.integrated, 2) + " LUFS"));
}

TEST (KeyScriptCommands, MasterPeakPlaysPrivatelyAndHearsSpeech)
{
    Editor e (test::smallInterview (4));
    // Read before either run, so the last check can show that playing for a peak never moves the
    // session's read position.
    const auto position = e.editor.sessionSource.getNextReadPosition();

    // A 0.6 s peak over the interview's speech is above -100 dB. The three lines are the peak, the
    // loudness heard while playing, and the report line.
    auto played = play (e.editor, "masterpeak:0.6");
    ASSERT_EQ (played.lines.size(), 3u);
    EXPECT_THAT (played.lines[0], StartsWith ("master peak L "));
    EXPECT_THAT (played.lines[0], ::testing::Not (HasSubstr ("L -100.0 dB")));
    EXPECT_THAT (played.lines[1], StartsWith ("playing loudness: momentary "));

    // At 3600 s there is nothing to hear, and every level prints as -100.0 dB.
    played = play (e.editor, "masterpeak:3600");
    EXPECT_EQ (played.lines[0], "master peak L -100.0 dB  R -100.0 dB  (buffer L -100.0 dB)");
    EXPECT_EQ (e.editor.sessionSource.getNextReadPosition(), position);
}

} // namespace
} // namespace vl
