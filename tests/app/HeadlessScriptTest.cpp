// Key scripts played by the real program on a recorded conversation: the lines each command prints,
// the status its report line shows, the files it leaves behind and the exit status.

#include "session/SessionFile.h"
#include "tests/app/HeadlessRun.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <regex>
#include <stdexcept>
#include <string>

namespace vl
{
namespace
{

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string text (const juce::String& s)
{
    return s.toStdString();
}

const std::string& text (const std::string& s)
{
    return s;
}

/** The whole text matches an ECMAScript regular expression. */
MATCHER_P (Fully, pattern, "matches " + std::string (pattern))
{
    return std::regex_match (text (arg), std::regex (pattern));
}

/** How many clips a "clips" or clip list line holds, or how many of them carry the given mark. */
int countEntries (const std::string& line, const char* mark = "[cx]?")
{
    const std::regex entry (std::string (" -?\\d+:-?\\d+\\.\\d\\d--?\\d+\\.\\d\\d") + mark + "(?= |$)");
    return (int) std::distance (std::sregex_iterator (line.begin(), line.end(), entry), std::sregex_iterator());
}

/** Thrown by a run whose output can't be cut into one step per token: the test stops there, with the
    output in the message, instead of reading steps that were never printed. */
struct UnreadableOutput : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** A script played on the conversation (or on nothing) in a fresh home folder. */
class HeadlessScript : public ::testing::Test
{
protected:
    struct Run
    {
        int status = -1;
        std::vector<test::ScriptStep> steps;
        juce::StringArray rest;  // after the last report line
        juce::String errors;

        const test::ScriptStep& operator[] (size_t i) const { return steps.at (i); }
    };

    Run play (const juce::StringArray& tokens, juce::StringArray arguments = {}, bool withConversation = true,
              bool display = false)
    {
        juce::StringArray command { "--snapshot", "shot.png" };
        if (withConversation)
            for (const auto& file : test::conversationFiles())
                command.add (file.getFullPathName());
        command.addArray (arguments);
        if (! tokens.isEmpty())
            command.addArray ({ "--keys", tokens.joinIntoString (" ") });

        const auto outcome = test::runProgram (folder(), command, display);
        Run run;
        run.status = outcome.status;
        run.errors = outcome.errors;
        if (! test::splitIntoSteps (outcome.lines, tokens, run.steps, run.rest))
            throw UnreadableOutput ("status " + std::to_string (outcome.status) + ", no report line for every token in:\n"
                                    + outcome.lines.joinIntoString ("\n").toStdString() + "\n"
                                    + outcome.errors.toStdString());
        return run;
    }

    juce::File folder() const { return home.folder(); }

    test::TempHome home;
};

// A run whose output had no report line for some token used to leave its steps empty, and the test
// then read the first line of step 0, which crashed the whole test program. Now the test stops there.
TEST_F (HeadlessScript, RegressionOutputWithoutItsReportLinesStopsTheTest)
{
    EXPECT_THROW (play ({ "clips" }, { "--size", "0x0" }, false), UnreadableOutput);
}

TEST_F (HeadlessScript, WithoutASessionEveryCommandSaysSoAndChangesNothing)
{
    const auto run = play ({ "t", "^Z", "@5", "clips", "unsaved", "savesession:x.vl", "fakerec:1", "exportwith:out" },
                           {}, false);
    EXPECT_EQ (run.status, 1) << "the refused export is a failure";
    EXPECT_EQ (run.errors, "velmora: nothing was exported: no tracks are open\n");

    for (size_t i : { 0u, 1u, 2u, 3u, 4u, 5u })
    {
        EXPECT_EQ (run[i].position, "0:00.00") << i;
        EXPECT_EQ (run[i].status, "No session open.") << i;
    }
    EXPECT_THAT (run[3].output, ElementsAre ("clips:"));
    EXPECT_THAT (run[4].output, ElementsAre ("unsaved 0 label No session"));
    EXPECT_THAT (run[5].output, ElementsAre ("saved 0"));
    EXPECT_FALSE (folder().getChildFile ("x.vl").exists());
    EXPECT_THAT (run[6].output, ElementsAre ("fakerec: 0.00 s recorded on 0 tracks"));
    EXPECT_THAT (text (run[6].status), StartsWith ("No audio tracks yet: Ctrl+T"));
    EXPECT_THAT (run[7].output, ElementsAre ("export: nothing was exported: no tracks are open"));
}

TEST_F (HeadlessScript, ABadTakeIsUndoneAndRedone)
{
    const auto run = play ({ "clips", "r", "t", "clips", "^Z", "clips", "^+Z", "^Y", "clips" });
    EXPECT_EQ (run.status, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty());

    const auto lines = countEntries (run[0].output[0]);
    EXPECT_GE (lines, 10);
    EXPECT_EQ (countEntries (run[0].output[0], "x"), 0);
    EXPECT_THAT (text (run[0].position), Fully ("0:00\\.00 / \\d:\\d\\d\\.\\d\\d"));

    // R visits the first suggestion (a count-in word); T leaves it out, first in the Timed list.
    EXPECT_EQ (run[1].status, "3 suggestions left: Enter plays it, T marks it bad, R goes to the next.");
    EXPECT_THAT (text (run[2].status), HasSubstr (juce::String (lines).toStdString() + " lines, 1 bad take"));
    EXPECT_EQ (countEntries (run[3].output[0], "x"), 1);
    EXPECT_THAT (text (run[3].output[0]), StartsWith ("clips: 0:-0.00-"));
    EXPECT_NE (run[2].position, run[1].position) << "the Timed layout is shorter by the left-out line";

    EXPECT_EQ (run[4].status, "Undid: Mark bad take");
    EXPECT_EQ (run[4].position, run[1].position);
    EXPECT_EQ (run[5].output, run[0].output);
    EXPECT_EQ (run[6].status, "Redid: Mark bad take");
    EXPECT_EQ (run[6].position, run[2].position);
    EXPECT_EQ (run[7].status, "Redid: Mark bad take") << "nothing more to redo";
    EXPECT_EQ (run[8].output, run[3].output);
}

TEST_F (HeadlessScript, RetakeSuggestionsAreVisitedAndMarkedInTurn)
{
    const auto run = play ({ "menulist:1", "r", "t", "r", "t", "r", "t", "r", "menulist:1" });
    EXPECT_EQ (run.status, 0) << run.errors;
    EXPECT_THAT (run[0].output, Contains ("  Mark All Suggested Retakes as Bad (3)"));
    EXPECT_EQ (run[1].status, "3 suggestions left: Enter plays it, T marks it bad, R goes to the next.");
    EXPECT_EQ (run[3].status, "2 suggestions left: Enter plays it, T marks it bad, R goes to the next.");
    EXPECT_EQ (run[5].status, "1 suggestion left: Enter plays it, T marks it bad, R goes to the next.");
    EXPECT_THAT (text (run[6].status), HasSubstr (" lines, 3 bad takes"));
    EXPECT_EQ (run[7].status, "No suggested retakes left.");
    EXPECT_THAT (run[8].output, Contains ("  Mark All Suggested Retakes as Bad (0)"));
}

TEST_F (HeadlessScript, SelectionCopyPasteAndDuplicate)
{
    const auto run = play ({ "clips", "sel:2-12", "^C", "@40", "^V", "clips", "dupclip:0", "dupclip:999" });
    EXPECT_EQ (run.status, 0) << run.errors;
    const auto lines = countEntries (run[0].output[0]);

    EXPECT_THAT (text (run[1].status), HasSubstr ("|   10.00 s selected (Delete cuts it out, Ctrl+C copies, Ctrl+E splits)"));
    const std::regex copied ("Copied (\\d+) clips \\(10\\.00 s\\)\\. Ctrl\\+V pastes at the playhead \\(in the Timed view\\)\\.");
    std::smatch match;
    const auto status = text (run[2].status);
    ASSERT_TRUE (std::regex_match (status, match, copied)) << status;
    const int pieces = std::stoi (match[1]);
    EXPECT_GE (pieces, 2);

    EXPECT_THAT (text (run[3].position), StartsWith ("0:40.00 / "));
    EXPECT_EQ (countEntries (run[5].output[0]), lines + pieces);

    // The duplicate follows its original at once; the list before it is the list A of the Timed view.
    ASSERT_EQ (run[6].output.size(), 2);
    EXPECT_THAT (text (run[6].output[0]), StartsWith ("before: "));
    EXPECT_THAT (text (run[6].output[1]), StartsWith ("after:  "));
    EXPECT_EQ (countEntries (run[6].output[0], "c"), pieces);
    EXPECT_EQ (countEntries (run[6].output[1]), lines + pieces + 1);
    EXPECT_EQ (countEntries (run[6].output[1], "c"), pieces + 1);
    EXPECT_THAT (text (run[6].status), HasSubstr (juce::String (lines + pieces + 1).toStdString() + " lines"));

    EXPECT_TRUE (run[7].output.empty()) << "a line outside the list prints and changes nothing";
    EXPECT_EQ (run[7].position, run[6].position);
}

// "clipgain:" and "fadein:" used to hand the editor clip indices where it takes clip ids: they changed
// the clip whose id happened to equal the line's index, or none.
TEST_F (HeadlessScript, RegressionClipGainAndPitchThroughTheStripAndTheKeys)
{
    const auto run = play ({ "clipstrip:1,gain,20", "clipstrip:1,knob,10", "^Z", "clipstrip:1,semis,0", "r",
                             "clipgain:-3", "clipstrip:0,semis,0", "clipstrip:99,gain,20", "clipstrip:1,shot,strip.png" });
    EXPECT_EQ (run.status, 0) << run.errors;

    EXPECT_THAT (run[0].output, ElementsAre ("clip 1: gain -1.6 dB, pitch 0 cents (undo: Clip volume -1.6 dB)"));
    EXPECT_EQ (run[0].status, "1 clip: gain -1.6 dB.");
    EXPECT_THAT (run[1].output, ElementsAre ("clip 1: gain -1.6 dB, pitch 200 cents (undo: Clip pitch +2 st)"));
    EXPECT_EQ (run[1].status, "1 clip: pitch +2 st (the length stays the same).");
    EXPECT_EQ (run[2].status, "Undid: Clip pitch +2 st");
    EXPECT_THAT (run[3].output, ElementsAre ("clip 1: gain -1.6 dB, pitch 0 cents (undo: Clip volume -1.6 dB)"));

    // R selects the first count-in word, line 0; the key step turns it down.
    EXPECT_EQ (run[5].status, "1 clip turned down by 3.0 dB.");
    EXPECT_THAT (run[6].output, ElementsAre ("clip 0: gain -3.0 dB, pitch 0 cents (undo: Clip volume -3 dB)"));
    EXPECT_TRUE (run[7].output.empty());

    const auto strip = juce::ImageFileFormat::loadFrom (folder().getChildFile ("strip.png"));
    EXPECT_EQ (strip.getWidth(), 208);
    EXPECT_EQ (strip.getHeight(), 692);
}

TEST_F (HeadlessScript, SavingClearsTheUnsavedMarkAndTheFileOpensAgain)
{
    // R puts the playhead in the first count-in word: the fade and the bad take are that line's.
    const auto run = play ({ "unsaved", "r", "fadein:0.2,0.5,0.25", "t", "unsaved", "savesession:talk.vl", "unsaved", "clips" });
    EXPECT_EQ (run.status, 0) << run.errors;
    EXPECT_THAT (run[0].output, ElementsAre ("unsaved 0 label Untitled"));
    EXPECT_THAT (run[4].output, ElementsAre ("unsaved 1 label Untitled*"));
    EXPECT_THAT (run[5].output, ElementsAre ("saved 1"));
    EXPECT_EQ (run[5].status, "Saved talk.vl");
    EXPECT_THAT (run[6].output, ElementsAre ("unsaved 0 label talk"));

    const auto file = folder().getChildFile ("talk.vl");
    SavedSession saved;
    ASSERT_EQ (readSessionJson (file.loadFileAsString(), saved), "");
    EXPECT_EQ (saved.tracks.size(), 2u);
    int struck = 0;
    for (const auto& clip : saved.edit.clips)
        if (clip.struck)
        {
            ++struck;
            EXPECT_EQ (clip.fadeIn, 9600);
            EXPECT_FLOAT_EQ (clip.fadeInCurve, 0.5f);
            EXPECT_FLOAT_EQ (clip.fadeInPivot, 0.25f);
        }
        else
        {
            EXPECT_EQ (clip.fadeIn, 0) << "only the line at the playhead";
        }
    EXPECT_EQ (struck, 1);

    // The saved session opens with the same lines, the bad take still left out.
    const auto again = test::runProgram (folder(), { "--snapshot", "shot.png", "talk.vl", "--keys", "clips" }, false);
    EXPECT_EQ (again.status, 0) << again.errors;
    ASSERT_FALSE (again.lines.isEmpty());
    EXPECT_EQ (text (again.lines[0]), run[7].output[0]);
}

TEST_F (HeadlessScript, TracksAreMadeImportedAndDeleted)
{
    // A recording whose path holds a comma: everything after the track's comma is the path.
    const auto copy = folder().getChildFile ("a,b.wav");
    ASSERT_TRUE (test::conversationFiles()[0].copyFileTo (copy));

    const auto run = play ({ "^T", "colour:2,4", "colour:2,10", "deltrack:2", "deltrack:7", "import:1,a,b.wav",
                             "import:0,missing.wav", "recstop" });
    EXPECT_EQ (run.status, 1) << "the failed import is a failure";
    EXPECT_THAT (text (run.errors), HasSubstr ("missing.wav"));

    EXPECT_EQ (run[0].status, "New audio track (speaker 3): arm it (the circle by M and S) and press Record, or right-click it > Import Audio.");
    EXPECT_EQ (run[3].status, "Deleted speaker 3.");
    EXPECT_EQ (run[4].status, run[3].status) << "a track outside the session is left alone";
    EXPECT_THAT (text (run[5].status), Fully ("Imported into a,b: \\d+ lines found\\."));

    ASSERT_EQ (run[7].output.size(), 2);
    EXPECT_THAT (text (run[7].output[0]), Fully ("track 0 Ana: Ana\\.wav, 7\\d\\.\\d\\d s, \\d+ lines, offset 0\\.000 s"));
    EXPECT_THAT (text (run[7].output[1]), Fully ("track 1 a,b: a,b\\.wav, 7\\d\\.\\d\\d s, \\d+ lines, offset -?\\d+\\.\\d\\d\\d s"));
}

TEST_F (HeadlessScript, RecordingRefusalsATooShortTakeAndATakeOfTheTracksOwnSound)
{
    folder().getChildFile ("afile").replaceWithText ("");
    const auto run = play ({ "fakerec:1", "arm:0,0", "arm:1,1", "recdir:afile/takes", "fakerec:1", "recdir:takes",
                             "fakerec:0.00001", "recstop", "fakerec:2", "recstop" });
    // The refusal is no failure; the folder that can't be made is the run's one.
    const auto couldNotRecord = "Couldn't record: Couldn't write "
                              + folder().getChildFile ("afile/takes").getFullPathName()
                              + " (the path goes through a file: " + folder().getChildFile ("afile").getFullPathName()
                              + ")";
    EXPECT_EQ (run.status, 1);
    EXPECT_EQ (run.errors, "velmora: " + couldNotRecord + "\n");

    EXPECT_THAT (run[0].output, ElementsAre ("fakerec: 0.00 s recorded on 0 tracks"));
    EXPECT_EQ (run[0].status, "Arm a track to record into: the circle next to its M and S.");
    EXPECT_THAT (run[4].output, ElementsAre ("fakerec: 0.00 s recorded on 0 tracks"));
    EXPECT_EQ (run[4].status, couldNotRecord);

    // Shorter than a sample: nothing is fed, and the empty take is not kept.
    EXPECT_THAT (run[6].output, ElementsAre ("fakerec: 0.00 s recorded on 2 tracks"));
    EXPECT_THAT (text (run[6].status), StartsWith ("Recording Ana, Ben. Stop (or Space) ends it."));
    EXPECT_EQ (run[7].status, "Too short to keep: nothing recorded.");
    ASSERT_EQ (run[7].output.size(), 2);
    EXPECT_THAT (text (run[7].output[0]), StartsWith ("track 0 Ana: Ana.wav, 7"));

    EXPECT_THAT (run[8].output, ElementsAre ("fakerec: 2.00 s recorded on 2 tracks"));
    EXPECT_THAT (run[9].output, ElementsAre ("track 0 Ana: Ana.wav, 2.00 s, 0 lines, offset 0.000 s",
                                             "track 1 Ben: Ben.wav, 2.00 s, 0 lines, offset 0.000 s"));
    EXPECT_THAT (text (run[9].status), Fully ("Recorded 0:02\\.00 to .*/takes/[^/]+\\."));

    // One folder of takes; each take is its track's first two seconds, sample for sample.
    const auto takes = folder().getChildFile ("takes").findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (takes.size(), 1);
    for (int t = 0; t < 2; ++t)
    {
        const auto take = test::readAudioFile (takes[0].getChildFile (t == 0 ? "Ana.wav" : "Ben.wav"));
        const auto original = test::readAudioFile (test::conversationFiles()[t]);
        ASSERT_EQ (take.size(), 1u);
        ASSERT_EQ (take[0].size(), 96000u);
        for (size_t i = 0; i < take[0].size(); i += 97)
            ASSERT_NEAR (take[0][i], original[0][i], 1.0e-4f) << "track " << t << " sample " << i;
    }
}

TEST_F (HeadlessScript, TempoAndWarp)
{
    // Where the words of line 3 start, from a first run.
    const auto first = play ({ "warpinfo:3" });
    ASSERT_EQ (first[0].output.size(), 2);
    auto words = juce::StringArray::fromTokens (juce::String (first[0].output[0]).fromFirstOccurrenceOf ("word starts: ", false, false), " ", "");
    words.removeEmptyStrings();
    ASSERT_GE (words.size(), 5);
    EXPECT_THAT (text (first[0].output[1]), Fully ("clip 3 \\(\\d+\\.\\d\\d s long, \\d+\\.\\d ms a pixel\\): 0 markers: \\(undo: \\)"));
    const auto word = words[words.size() / 2];  // clear of the fade handles at the clip's ends

    const auto run = play ({ "tempo:120,0.5", "tempo:off", "tempo:100", "warp:on", "warpsel:3", "warpwords", "warpgrid", "^Z",
                             "warpremoveall", "warpremove", "warp:off" });
    EXPECT_EQ (run.status, 0) << run.errors;

    // The grid step doubles until it spans 8 px at the zoom that fits the show beside the dock.
    EXPECT_THAT (run[0].output, ElementsAre ("tempo 1, 120.0 BPM, bar 1 at 0.500 s; grid step 1.0000 s; snap(1.03 s) = 1.5000 s"));
    EXPECT_EQ (run[0].status, "Bar 1 starts at 0:00.50.");
    EXPECT_THAT (run[1].output, ElementsAre ("tempo 0, 120.0 BPM, bar 1 at 0.500 s; grid step 1.0000 s; snap(1.03 s) = 1.0000 s"));
    EXPECT_EQ (run[1].status, "Tempo off: the grid and the ruler in plain time.");
    EXPECT_THAT (run[2].output, ElementsAre ("tempo 1, 100.0 BPM, bar 1 at 0.500 s; grid step 1.2000 s; snap(1.03 s) = 0.5000 s"))
        << "bar one kept through tempo off";
    EXPECT_THAT (run[3].output, ElementsAre ("warp 1 (timeline 1)"));

    const auto markers = words.size() + 2;  // one at each word start and the clip's two ends
    EXPECT_THAT (run[5].output, ElementsAre (text ("warpwords: " + juce::String (markers)
                                                   + " markers in the show, 0 moved (undo: Add warp markers at the words)")));
    EXPECT_THAT (text (run[6].output[0]), Fully ("warpgrid: " + std::to_string (markers)
                                                        + " markers in the show, [1-9]\\d* moved \\(undo: Warp to the grid\\)"));
    EXPECT_EQ (run[7].status, "Undid: Warp to the grid");
    EXPECT_THAT (run[8].output, ElementsAre ("warpremoveall: 0 markers in the show, 0 moved (undo: Remove all warp markers)"));
    EXPECT_EQ (run[8].status, juce::String (markers) + " warp markers removed: every clip plays as recorded.");

    EXPECT_THAT (run[9].output, ElementsAre ("warpremove: 0 markers in the show, 0 moved (undo: Remove all warp markers)"))
        << "nothing left to remove: no step";
    EXPECT_THAT (run[10].output, ElementsAre ("warp 0 (timeline 0)"));

    // Without a grid, dragging a word start makes markers there and moves that word half a second on.
    const auto dragged = play ({ "warp:on", "warpdrag:3," + word + ",500" });
    const auto drag = dragged[1].output.at (0);
    EXPECT_THAT (drag, StartsWith ("cursor there: hand; clip 3 ("));
    EXPECT_THAT (drag, HasSubstr (" markers: "));
    const std::regex moved (" " + text (word) + ">(\\d+\\.\\d{3}) ");
    std::smatch match;
    ASSERT_TRUE (std::regex_search (drag, match, moved)) << drag;
    EXPECT_NEAR (std::stod (match[1]) - word.getDoubleValue(), 0.5, 0.06);
}

TEST_F (HeadlessScript, MarkersTiedAndUntiedSaveAndUndo)
{
    const auto run = play ({ "marker:3", "marker:5,1,Intro", "marker:70,5", "marker:65", "markers", "markerjson", "^Z", "markers" });
    EXPECT_EQ (run.status, 0) << run.errors;
    ASSERT_EQ (run[4].output.size(), 3) << "a track outside the session adds nothing";
    EXPECT_THAT (text (run[4].output[0]), Fully ("marker Marker 1 track (0|1) at 3\\.000"));
    EXPECT_THAT (text (run[4].output[1]), Fully ("marker Intro track (1|-1) at 5\\.000"));
    EXPECT_EQ (run[4].output[2], "marker Marker 3 track -1 at 65.000") << "after every line: not tied";

    ASSERT_EQ (run[5].output.size(), 3);
    EXPECT_THAT (text (run[5].output[0]), Fully ("saved marker \\d+ Marker 1 track (0|1) src [1-9]\\d* at 144000"));
    EXPECT_THAT (text (run[5].output[2]), Fully ("saved marker \\d+ Marker 3 track -1 src 0 at 3120000"));

    EXPECT_EQ (run[6].status, "Undid: Add marker");
    EXPECT_EQ (run[7].output.size(), 2);
}

TEST_F (HeadlessScript, MenuListsNameEveryItemAndItsShortcut)
{
    const auto run = play ({ "menulist:0", "menulist:4", "menulist:9" });
    EXPECT_EQ (run.status, 0) << run.errors;
    EXPECT_THAT (run[0].output, ElementsAre ("  Open Tracks...   Ctrl+O", "  Open Session...   Ctrl+Shift+O", "  Open Recent", "  ---",
                                             "  Save Session   Ctrl+S", "  Save Session As...   Ctrl+Shift+S", "  ---",
                                             "  Export...   Ctrl+Shift+E", "  ---", "  Quit   Alt+F4"));
    EXPECT_THAT (run[1].output, ElementsAre ("  How to Use Velmora   F1", "  Keyboard Shortcuts   Ctrl+/", "  Show Editing Time Log",
                                             "  About"));
    EXPECT_TRUE (run[2].output.empty());
}

// The headless export used to log two rows for one export (the export's own and its own line's), and
// a row for an export that failed part-way, which it reported as a success ("export:" and the
// editing time, as after a clean export).
TEST_F (HeadlessScript, RegressionExportWritesItsFilesAndOneLogRowOnlyWhenWhole)
{
    const auto log = folder().getChildFile (".config/LUMEQ/Velmora/editing-time-log.csv");

    for (const bool display : { false, true })
    {
        log.deleteFile();
        const auto run = play ({ "clips" }, { "--strike", "0,2", "--export", "out" + juce::String ((int) display) }, true, display);
        EXPECT_EQ (run.status, 0) << run.errors;
        ASSERT_EQ (run.rest.size(), 1);
        EXPECT_THAT (text (run.rest[0]),
                     Fully ("export:  Editing took 0:00\\.00 \\(1 edits\\) for 1:1\\d\\.\\d\\d of recording \\(Help > Show Editing Time Log\\)\\."));
        EXPECT_EQ (countEntries (run[0].output[0], "x"), 2);

        const auto out = folder().getChildFile ("out" + juce::String ((int) display));
        for (const auto* name : { "Ana_vl.wav", "Ben_vl.wav" })
            EXPECT_TRUE (out.getChildFile (name).existsAsFile()) << name;

        const auto rows = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
        ASSERT_EQ (rows.size(), 2) << log.loadFileAsString();
        EXPECT_EQ (rows[0], "date,speakers,recording (min),result (min),editing time (min),edits,lines,bad takes,files");
        EXPECT_THAT (text (rows[1]), Fully ("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d,2,1\\.\\d\\d,0\\.\\d\\d,0\\.00,1,\\d+,2,Ana\\.wav \\+ Ben\\.wav"));
    }

    // A folder standing where Ben's file belongs: Ana's file is written, the run fails, no row.
    log.deleteFile();
    const auto out = folder().getChildFile ("broken");
    out.getChildFile ("Ben_vl.wav").createDirectory();
    const auto run = play ({}, { "--export", "broken" });
    EXPECT_EQ (run.status, 1);
    const auto failed = "the export failed: Couldn't write " + text (out.getChildFile ("Ben_vl.wav").getFullPathName())
                        + " (Is a directory). Exported Ana_vl.wav";
    EXPECT_THAT (text (run.errors), StartsWith ("velmora: " + failed));
    ASSERT_EQ (run.rest.size(), 1);
    EXPECT_THAT (text (run.rest[0]), StartsWith ("export: " + failed));
    EXPECT_TRUE (out.getChildFile ("Ana_vl.wav").existsAsFile());
    EXPECT_FALSE (log.exists());
}

TEST_F (HeadlessScript, ExportWithAMixTicksAndAFormat)
{
    const auto run = play ({ "exportwith:mix|together", "exportwith:flac|mono|1|2,44100,16,1", "exportwith:none|mono|5" });
    EXPECT_EQ (run.status, 1) << "the last export has nothing to write";
    EXPECT_EQ (run.errors, "velmora: Nothing exported: none of the ticked tracks has a recording.\n");
    for (size_t i = 0; i < 2; ++i)
        EXPECT_THAT (run[i].output, ElementsAre ("export: done"));
    EXPECT_THAT (run[2].output, ElementsAre ("export: Nothing exported: none of the ticked tracks has a recording."));
    EXPECT_EQ (run[0].status, "Exporting...") << "the finish is never delivered during a script";

    const auto mix = folder().getChildFile ("mix").findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (mix.size(), 1);
    EXPECT_EQ (test::readAudioFile (mix[0]).size(), 2u);

    const auto flac = folder().getChildFile ("flac").findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (flac.size(), 1);
    EXPECT_EQ (flac[0].getFileName(), "Ben_vl.flac");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (flac[0]));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);

    EXPECT_FALSE (folder().getChildFile ("none").getChildFile ("Ana_vl.wav").exists());
}

TEST_F (HeadlessScript, StrikeOriginalAndSize)
{
    // "--strike 1,,3": the empty piece is clip 0; two options add up.
    const auto run = play ({ "clips", "tab", "clips" }, { "--strike", "1,,3", "--strike", "5", "--original", "--size", "800x500" });
    EXPECT_EQ (run.status, 0) << run.errors;
    EXPECT_EQ (countEntries (run[0].output[0], "x"), 4);
    EXPECT_THAT (text (run[0].output[0]), Not (HasSubstr ("-0.00"))) << "struck lines keep their places in the Original view";
    EXPECT_THAT (text (run[2].output[0]), StartsWith ("clips: 0:-0.00-")) << "and come first in the Timed view";

    const auto picture = juce::ImageFileFormat::loadFrom (folder().getChildFile ("shot.png"));
    EXPECT_EQ (picture.getWidth(), 800);
    EXPECT_EQ (picture.getHeight(), 500);
}

} // namespace
} // namespace vl
