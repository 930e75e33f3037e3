#include "session/Json.h"
#include "tests/support/Clips.h"
#include "session/SafeFile.h"
#include "session/SessionFile.h"
#include "session/TextBytes.h"
#include "session/WarpMap.h"
#include "tests/support/SessionFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vl;

namespace
{
const juce::String notASession = "This isn't a Velmora session.";
const juce::String noTracks = "The session has no tracks.";
const juce::String noSampleRate = "The session has no usable sample rate.";

std::shared_ptr<TrackAudio> recording (const juce::String& path, const juce::String& name)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->path = path;
    audio->name = name;
    return audio;
}

/** A session in which every saved field differs from its default. */
Session richSession()
{
    Session s;
    s.sampleRate = 44100.0;
    s.roomTone = s.exportMix = s.warpOn = s.tempoOn = true;
    s.bpm = 97.5;
    s.barOne = 12345;
    s.workSeconds = 3.25;
    s.edits = 17;
    s.edit.nextId = 50;
    s.edit.rules = { 0.61f, 0.12f, 0.44f, 0.27f, 0.3f, 0.7f, 0.015f };

    Track host;
    host.audio = recording ("/recordings/host.wav", "host");
    host.syncInfo = { 1, 0.8f, 1.25, { 1.25, -3.5 }, 50.0, true };
    host.threshold = -41.5f;
    host.bleed = host.muted = host.solo = true;
    host.gain = -3.5f;
    host.pan = -0.25f;
    host.colour = 0xff336699;
    host.input = 2;

    Track guest;
    guest.audio = recording (juce::String::fromUTF8 ("/recordings/G\xc3\xa4st \xf0\x9f\x8e\x99.wav"),
                             juce::String::fromUTF8 ("G\xc3\xa4st \xf0\x9f\x8e\x99"));

    s.tracks = { host, guest };
    s.edit.syncs = { { 60000, 0.8f, 0.00005, 240000 }, {} };

    Clip locked;
    locked.id = 7;
    locked.track = 0;
    locked.audioStart = 1000;
    locked.start = 1500;
    locked.end = 90000;
    locked.audioEnd = 91000;
    locked.locked = locked.detached = locked.pinned = locked.pasted = true;
    locked.lockedAt = 77777;
    locked.fadeIn = 300;
    locked.fadeOut = 400;
    locked.fadeInCurve = 0.25f;
    locked.fadeOutCurve = -0.5f;
    locked.fadeInPivot = 0.2f;
    locked.fadeOutPivot = 0.8f;
    locked.gainDb = -6.5f;
    locked.pitch = -250;
    locked.holdShift = -4410;
    locked.warp = { { 1000, 1000 }, { 30000, 25000 }, { 91000, 91000 } };

    Clip plain;
    plain.id = 8;
    plain.track = 1;
    plain.audioStart = plain.start = 2000;
    plain.end = plain.audioEnd = 5000;

    Clip cut = plain;
    cut.id = 9;
    cut.struck = cut.cut = cut.bleed = true;

    s.edit.clips = { locked, plain, cut };
    s.edit.markers = { { 3, juce::String::fromUTF8 ("Intro \xe2\x80\x94 \"cold\" open"), -1, 0, 500 }, { 11, "Laugh", 1, 4000, 64000 } };
    s.retakes = { { 9, 7, 0.75f, true }, { 8, -1, 0.5f, false } };
    return s;
}

SavedSession read (const juce::String& text, juce::String* error = nullptr)
{
    SavedSession saved;
    const auto result = readSessionJson (text, saved, juce::File ("/sessions"));

    if (error != nullptr)
        *error = result;
    else
        EXPECT_EQ (result, "");

    return saved;
}

/** A small valid file: one track, plus whatever members are given (a repeated member wins). */
juce::String file (const juce::String& extra = {})
{
    return R"({"app":"Velmora","sampleRate":48000,"tracks":[{"file":"/a.wav"}])" + (extra.isEmpty() ? "" : "," + extra) + "}";
}

juce::String fileWithClip (const juce::String& clipMembers)
{
    return file (R"("regions":[{"id":1,"track":0,"start":100,"end":900,"audioStart":0,"audioEnd":1000,)" + clipMembers + "}]");
}

juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;

    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());

    return names;
}

void expectTrack (const SavedTrack& t, const Track& expected, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (t.file.getFullPathName(), expected.audio->path);
    EXPECT_EQ (t.name, expected.audio->name);
    EXPECT_EQ (t.syncInfo.method, expected.syncInfo.method);
    EXPECT_EQ (t.syncInfo.confidence, expected.syncInfo.confidence);
    EXPECT_EQ (t.syncInfo.offsetSeconds, expected.syncInfo.offsetSeconds);
    EXPECT_EQ (t.syncInfo.alternatives, expected.syncInfo.alternatives);
    EXPECT_EQ (t.syncInfo.checked, expected.syncInfo.checked);
    EXPECT_EQ (t.threshold, expected.threshold);
    EXPECT_EQ (t.bleed, expected.bleed);
    EXPECT_EQ (t.muted, expected.muted);
    EXPECT_EQ (t.solo, expected.solo);
    EXPECT_EQ (t.gain, expected.gain);
    EXPECT_EQ (t.pan, expected.pan);
    EXPECT_EQ (t.colour, expected.colour);
    EXPECT_EQ (t.input, expected.input);
}
} // namespace

//==============================================================================
TEST (SessionFile, roundTripsEveryField)
{
    const auto session = richSession();
    const auto saved = read (writeSessionJson (session));

    EXPECT_EQ (saved.sampleRate, 44100.0);
    EXPECT_TRUE (saved.roomTone && saved.exportMix && saved.warpOn && saved.tempoOn);
    EXPECT_EQ (saved.bpm, 97.5);
    EXPECT_EQ (saved.barOne, 12345);
    EXPECT_EQ (saved.workSeconds, 3.25);
    EXPECT_EQ (saved.edits, 17);
    EXPECT_EQ (saved.edit.nextId, 50);
    EXPECT_TRUE (saved.edit == session.edit);  // clips (every field), syncs, rules and markers
    ASSERT_EQ (saved.tracks.size(), 2u);
    expectTrack (saved.tracks[0], session.tracks[0], "host");
    expectTrack (saved.tracks[1], session.tracks[1], "guest");
    EXPECT_EQ (saved.tracks[0].syncInfo.driftPpm, 50.0);  // from the drift, not saved itself
    EXPECT_EQ (saved.tracks[1].syncInfo.driftPpm, 0.0);
    ASSERT_EQ (saved.retakes.size(), 2u);
    EXPECT_EQ (saved.retakes[0].id, 9);
    EXPECT_EQ (saved.retakes[0].better, 7);
    EXPECT_EQ (saved.retakes[0].score, 0.75f);
    EXPECT_TRUE (saved.retakes[0].dismissed);
    EXPECT_EQ (saved.retakes[1].better, -1);
    EXPECT_FALSE (saved.retakes[1].dismissed);
    EXPECT_TRUE (saved.repairs.isEmpty()) << saved.repairs.joinIntoString ("\n");

    // Writing what was read gives the same text again.
    EXPECT_EQ (writeSessionJson (test::sessionFromSaved (saved)), writeSessionJson (session));
}

TEST (SessionFile, anAutosaveNamesItsSessionFileAndWhetherItHoldsUnsavedWork)
{
    const auto session = richSession();
    const auto path = juce::String::fromUTF8 ("/shows/Ep12/sc\xc3\xa8ne.vl");

    struct Case
    {
        const char* name;
        juce::String text;
        juce::String sessionFile;
        bool unsaved;
    };
    const Case cases[] = {
        { "saved in its file", writeAutosaveJson (session, path, false), path, false },
        { "edited since", writeAutosaveJson (session, path, true), path, true },
        { "never saved", writeAutosaveJson (session, {}, true), {}, true },
        // An autosave from before these were written: unsaved, in no file.
        { "older autosave", writeSessionJson (session), {}, true },
    };

    for (const auto& c : cases)
    {
        const auto saved = read (c.text);
        EXPECT_EQ (saved.sessionFile, c.sessionFile) << c.name;
        EXPECT_EQ (saved.unsaved, c.unsaved) << c.name;
        EXPECT_TRUE (saved.edit == session.edit) << c.name;
        EXPECT_TRUE (saved.repairs.isEmpty()) << c.name;
    }

    // Outside input: a relative path or text that isn't one names no file.
    auto root = juce::JSON::parse (writeAutosaveJson (session, path, false));
    for (const auto& odd : { juce::var ("relative/scene.vl"), juce::var (12), juce::var() })
    {
        root.getDynamicObject()->setProperty ("sessionFile", odd);
        EXPECT_TRUE (read (juce::JSON::toString (root)).sessionFile.isEmpty()) << odd.toString();
    }

    // A session file itself says neither.
    juce::var plain;
    ASSERT_EQ (parseJson (writeSessionJson (session), plain), "");
    EXPECT_FALSE (memberNames (plain).contains ("sessionFile"));
    EXPECT_FALSE (memberNames (plain).contains ("unsaved"));
}

TEST (SessionFile, writesKeysInOrderOmittingDefaultsWithCrLf)
{
    const auto session = richSession();
    const auto text = writeSessionJson (session);
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    juce::var root;
    ASSERT_EQ (parseJson (text, root), "");
    EXPECT_EQ (memberNames (root), juce::StringArray ({ "app", "format", "sampleRate", "nextId", "rules", "roomTone",
                                                        "exportMix", "warpOn", "tempoOn", "bpm", "barOne", "workSeconds",
                                                        "edits", "tracks", "regions", "markers", "retakes" }));
    EXPECT_EQ (memberNames (root["rules"]),
               juce::StringArray ({ "maxPause", "minReply", "maxReply", "fixOverlap", "fade", "leadIn", "tail" }));
    EXPECT_EQ (memberNames (root["tracks"][0]),
               juce::StringArray ({ "file", "name", "offset", "maxPause", "drift", "driftCentre", "sync", "syncConfidence",
                                    "syncOffset", "syncChecked", "syncAlternatives", "threshold", "bleed", "muted", "solo",
                                    "gain", "pan", "colour", "input" }));
    EXPECT_EQ (memberNames (root["tracks"][1]),
               juce::StringArray ({ "file", "name", "offset", "maxPause", "sync", "syncConfidence", "syncOffset",
                                    "syncAlternatives", "threshold", "bleed", "muted", "solo", "gain", "pan" }));
    EXPECT_EQ (memberNames (root["regions"][0]),
               juce::StringArray ({ "id", "track", "start", "end", "audioStart", "audioEnd", "locked", "lockedAt", "detached",
                                    "pinned", "pasted", "fadeIn", "fadeOut", "fadeInCurve", "fadeOutCurve", "gainDb",
                                    "holdShift", "pitch", "warp", "fadeInPivot", "fadeOutPivot" }));
    EXPECT_EQ (memberNames (root["regions"][1]), juce::StringArray ({ "id", "track", "start", "end", "audioStart", "audioEnd" }));
    EXPECT_EQ (memberNames (root["regions"][2]),
               juce::StringArray ({ "id", "track", "start", "end", "audioStart", "audioEnd", "struck", "bleed", "cut" }));
    EXPECT_EQ (memberNames (root["markers"][0]), juce::StringArray ({ "id", "name", "track", "src", "at" }));
    EXPECT_EQ (memberNames (root["retakes"][0]), juce::StringArray ({ "id", "better", "score", "dismissed" }));
    EXPECT_EQ (memberNames (root["retakes"][1]), juce::StringArray ({ "id", "better", "score" }));

    // A colour with full alpha is a positive integer; a rule is the double of its float.
    EXPECT_EQ ((juce::int64) root["tracks"][0]["colour"], (juce::int64) 0xff336699);
    EXPECT_NE ((double) root["rules"]["minReply"], 0.12);
    EXPECT_EQ ((float) (double) root["rules"]["minReply"], 0.12f);
    EXPECT_EQ (root["regions"][0]["warp"].size(), 6);

    // Flags of an unlocked clip are not written even when set.
    Clip unlocked;
    unlocked.detached = unlocked.pinned = unlocked.pasted = true;
    EXPECT_EQ (memberNames (clipToJson (unlocked)), juce::StringArray ({ "id", "track", "start", "end", "audioStart", "audioEnd" }));
}

TEST (SessionFile, refusesWhatIsNotASessionWithItsOwnWords)
{
    struct Case
    {
        juce::String text, error;
    };

    const Case cases[] {
        { "", notASession },
        { "not json", notASession },
        { "[1, 2]", notASession },
        { R"({"sampleRate":48000,"tracks":[{}]})", notASession },
        { R"({"app":"velmora","sampleRate":48000,"tracks":[{}]})", notASession },
        { R"({"app":["Velmora"],"sampleRate":48000,"tracks":[{}]})", notASession },
        { R"({"app":"Velmora","sampleRate":48000,"tracks":[{}],)", notASession },
        { R"({"app":"Velmora","sampleRate":48000})", noTracks },
        // Used to say "no usable sample rate": tracks are looked for first.
        { R"({"app":"Velmora"})", noTracks },
        { R"({"app":"Velmora","sampleRate":0,"tracks":[]})", noTracks },
        { R"({"app":"Velmora","sampleRate":48000,"tracks":[]})", noTracks },
        { R"({"app":"Velmora","sampleRate":48000,"tracks":{"file":"/a.wav"}})", noTracks },
        { R"({"app":"Velmora","tracks":[{}]})", noSampleRate },
        { file (R"("sampleRate":0)"), noSampleRate },
        { file (R"("sampleRate":-48000)"), noSampleRate },
        { file (R"("sampleRate":1e400)"), noSampleRate },
        { file (R"("sampleRate":null)"), noSampleRate },
        { file (R"("sampleRate":"fast")"), noSampleRate },
        { file (R"("sampleRate":1e12)"), noSampleRate },
        { file (R"("sampleRate":"44100")"), "" },
        { file ("\"tracks\":[" + juce::String::repeatedString ("{},", 256) + "{}]"), "The session has more than 256 tracks." },
        { juce::String::repeatedString ("[", 100000), notASession },
        { R"({"app":"Velmora","sampleRate":-)", notASession },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 120));
        juce::String error;
        read (c.text, &error);
        EXPECT_EQ (error, c.error);
    }
}

TEST (SessionFile, readsDefaultsAndQuirksOfMissingOrOddMembers)
{
    {
        const auto s = read (file());
        EXPECT_EQ (s.sampleRate, 48000.0);
        EXPECT_EQ (s.bpm, 120.0);
        EXPECT_EQ (s.edit.nextId, 0);
        EXPECT_EQ (s.edit.rules.maxPause, 0.0f);  // a missing rule reads 0, not its default
        EXPECT_EQ (s.edit.rules.maxReply, 0.0f);
        EXPECT_FALSE (s.roomTone || s.exportMix || s.warpOn || s.tempoOn);
        const auto& t = s.tracks[0];
        EXPECT_EQ (t.threshold, 0.0f);
        EXPECT_EQ (t.input, -1);
        EXPECT_EQ (t.colour, 0u);
        EXPECT_EQ (s.edit.syncs[0].maxPause, 0.0f);
        EXPECT_EQ (s.edit.syncs[0].drift, 0.0);
        EXPECT_EQ (t.syncInfo.driftPpm, 0.0);
    }

    // The room-tone switch counts only when the file also has the export switch.
    EXPECT_FALSE (read (file (R"("roomTone":true)")).roomTone);
    EXPECT_TRUE (read (file (R"("roomTone":true,"exportMix":false)")).roomTone);
    EXPECT_TRUE (read (file (R"("roomTone":true,"exportMix":true)")).roomTone);

    EXPECT_EQ (read (file (R"("bpm":10)")).bpm, 20.0);
    EXPECT_EQ (read (file (R"("bpm":1000)")).bpm, 400.0);
    EXPECT_EQ (read (file (R"("bpm":"90")")).bpm, 90.0);  // text converts as the framework converts it

    // Colours: full alpha reads back; a negative number (a signed writer) keeps its 32 bits.
    EXPECT_EQ (read (file (R"("tracks":[{"colour":4278190335}])")).tracks[0].colour, 0xff0000ffu);
    EXPECT_EQ (read (file (R"("tracks":[{"colour":-16776961}])")).tracks[0].colour, 0xff0000ffu);

    // A marker without a track is tied to the timeline.
    EXPECT_EQ (read (file (R"("markers":[{"id":4,"name":"x"}])")).edit.markers[0].track, -1);

    // Locked flags: "pinned" needs "locked"; "detached" and "pasted" read as written.
    {
        const auto locked = read (fileWithClip (R"("locked":true,"lockedAt":5,"detached":true,"pinned":true,"pasted":true)"));
        const auto& c = locked.edit.clips[0];
        EXPECT_TRUE (c.locked && c.detached && c.pinned && c.pasted);
        EXPECT_EQ (c.lockedAt, 5);

        const auto loose = read (fileWithClip (R"("detached":true,"pinned":true,"pasted":true)")).edit.clips[0];
        EXPECT_FALSE (loose.pinned);
        EXPECT_TRUE (loose.detached && loose.pasted);
    }

    // Warp pairs: an odd last element is ignored.
    EXPECT_EQ (read (fileWithClip (R"("warp":[0,0,500,500,900])")).edit.clips[0].warp.size(), 2u);
    EXPECT_TRUE (read (fileWithClip (R"("warp":[0])")).edit.clips[0].warp.empty());
    EXPECT_TRUE (read (fileWithClip (R"("warp":"0,0")")).edit.clips[0].warp.empty());

    // A clip with only the always-written keys reads back a new clip's values.
    const auto c = read (fileWithClip (R"("fadeIn":0)")).edit.clips[0];
    EXPECT_EQ (c.fadeInPivot, 0.5f);
    EXPECT_EQ (c.fadeOutPivot, 0.5f);
    EXPECT_EQ (c.gainDb, 0.0f);
    EXPECT_FALSE (c.struck || c.locked || c.bleed || c.cut);
}

//==============================================================================
TEST (SessionFile, nextIdRisesAboveClipIdsToo)
{
    // It used to rise only above the markers' ids, so the next new line took an id a line already had
    // and edits landed on the wrong line.
    EXPECT_EQ (read (file (R"("nextId":12,"markers":[{"id":40}])")).edit.nextId, 41);
    EXPECT_EQ (read (fileWithClip (R"("id":40)")).edit.nextId, 41);
    EXPECT_EQ (read (file (R"("nextId":12,"regions":[{"id":40,"track":0,"audioEnd":10}],"markers":[{"id":20}])")).edit.nextId, 41);
    EXPECT_EQ (read (file (R"("nextId":99,"regions":[{"id":40,"track":0,"audioEnd":10}])")).edit.nextId, 99);
}

TEST (SessionFile, repeatedOrOutOfRangeIdsGetNewOnes)
{
    // Used to be kept: two lines with one id, or an id near the int32 limit, so that nextId + 1
    // overflowed.
    const auto s = read (file (R"("nextId":3,"regions":[
        {"id":5,"track":0,"end":10,"audioEnd":10}, {"id":5,"track":0,"end":10,"audioEnd":10},
        {"id":-3,"track":0,"end":10,"audioEnd":10}, {"id":2147483647,"track":0,"end":10,"audioEnd":10}],
        "markers":[{"id":5,"name":"dup"},{"id":6}])"));

    std::set<int32_t> ids;

    for (const auto& c : s.edit.clips)
        ids.insert (c.id);

    for (const auto& m : s.edit.markers)
        ids.insert (m.id);

    EXPECT_EQ (ids.size(), 6u);
    EXPECT_EQ (s.edit.clips[0].id, 5);  // the first holder keeps its id
    EXPECT_EQ (s.edit.markers[1].id, 6);
    EXPECT_GE (*ids.begin(), 0);
    EXPECT_LT (*ids.rbegin(), s.edit.nextId);
    EXPECT_LE (s.edit.nextId, sessionFileLimits::maxId + 1);
    EXPECT_EQ (s.repairs.size(), 4);
    EXPECT_TRUE (s.repairs.joinIntoString ("\n").contains ("Marker \"dup\" had an id in use"));
}

TEST (SessionFile, linesAndMarkersOnMissingTracksNeverIndexOutOfRange)
{
    // Used to be let through: a line on track 3 of a one-track session indexed past the track list.
    const auto s = read (file (R"("regions":[
        {"id":1,"track":0,"end":10,"audioEnd":10}, {"id":2,"track":3,"audioEnd":10}, {"id":3,"track":-1,"audioEnd":10},
        {"id":4,"track":0,"audioStart":50,"audioEnd":10}, 17],
        "markers":[{"id":10,"track":7,"name":"Far"},{"id":11,"track":-5},{"id":12,"track":0}, "junk"])"));

    ASSERT_EQ (s.edit.clips.size(), 1u);
    EXPECT_EQ (s.edit.clips[0].id, 1);
    ASSERT_EQ (s.edit.markers.size(), 3u);
    EXPECT_EQ (s.edit.markers[0].track, -1);
    EXPECT_EQ (s.edit.markers[1].track, -1);
    EXPECT_EQ (s.edit.markers[2].track, 0);
    EXPECT_EQ (s.edit.syncs.size(), s.tracks.size());
    EXPECT_EQ (s.repairs.size(), 7) << s.repairs.joinIntoString ("\n");
    EXPECT_TRUE (s.repairs.contains ("Line 2 was on a track the session doesn't have; it was left out."));
    EXPECT_TRUE (s.repairs.contains ("Marker \"Far\" was tied to a track the session doesn't have; it now belongs to the timeline."));

    // A damaged track element stays a track (so the lines after it keep their speaker), without a recording.
    const auto damaged = read (file (R"("tracks":[{"file":"/a.wav"}, 5, {"file":"/c.wav"}])"));
    ASSERT_EQ (damaged.tracks.size(), 3u);
    EXPECT_EQ (damaged.tracks[1].file, juce::File());
    EXPECT_EQ (damaged.tracks[2].file, juce::File ("/c.wav"));
    EXPECT_EQ (damaged.repairs.size(), 1);
}

TEST (SessionFile, warpListsAreSortedAndBoundedForEveryRender)
{
    // Used to be taken as written: an unsorted list broke the maps, and a marker squeezing a whole
    // recording into a few samples made a later render allocate without bound.
    const auto s = read (fileWithClip (R"("warp":[900,800, 0,0, 500,400, 100000000000,1000])"));
    const auto& warp = s.edit.clips[0].warp;
    EXPECT_EQ (warp, (std::vector<WarpMarker> { { 0, 0 }, { 500, 400 }, { 900, 800 } }));
    EXPECT_EQ (s.repairs.size(), 1);

    const auto huge = read (fileWithClip (R"("warp":[0,0,9223372036854775807,100,-9223372036854775808,50])"));
    for (const auto& m : huge.edit.clips[0].warp)
    {
        EXPECT_LE (std::abs (m.source), sessionFileLimits::maxPosition);
        EXPECT_LE (std::abs (m.destination), sessionFileLimits::maxPosition);
    }
}

TEST (SessionFile, numbersAreHeldToTheirRanges)
{
    // Read whole, then refused for reaching beyond the timeline's limit.
    juce::String error;
    const auto s = read (file (R"(
        "bpm":1e400, "barOne":-5, "workSeconds":-1, "edits":-3, "nextId":1e300,
        "rules":{"maxPause":-1,"minReply":1e9,"maxReply":null,"fixOverlap":"0.2","fade":1e400,"leadIn":true,"tail":[1]},
        "tracks":[{"file":"/a.wav","offset":1e30,"maxPause":-7,"drift":1,"driftCentre":-1e300,"sync":99,
                   "syncConfidence":4,"syncAlternatives":[1,null,"2",1e400,[3]],"gain":1e300,"pan":-9,
                   "threshold":-1e300,"input":99999}],
        "regions":[{"id":1,"track":0,"start":-1e30,"end":1e30,"audioStart":0,"audioEnd":1e19,"pitch":99999,
                    "gainDb":1e30,"fadeIn":-5,"fadeOut":1e30,"fadeInCurve":3,"fadeOutCurve":-1e30,
                    "fadeInPivot":-1,"fadeOutPivot":1e400,"holdShift":1e30}],
        "retakes":[{"id":1,"better":1e12,"score":1e300}])"), &error);

    EXPECT_EQ (error, "The session is longer than 100 hours.");
    const auto limit = sessionFileLimits::maxPosition;
    EXPECT_EQ (s.bpm, 120.0);  // not a number: as if missing
    EXPECT_EQ (s.barOne, 0);
    EXPECT_EQ (s.workSeconds, 0.0);
    EXPECT_EQ (s.edits, 0);
    EXPECT_EQ (s.edit.nextId, sessionFileLimits::maxId + 1);

    const auto& r = s.edit.rules;
    EXPECT_EQ (r.maxPause, 0.0f);
    EXPECT_EQ (r.minReply, sessionFileLimits::maxRuleSeconds);
    EXPECT_EQ (r.maxReply, 0.0f);
    EXPECT_EQ (r.fixOverlap, 0.2f);
    EXPECT_EQ (r.fade, 0.0f);
    EXPECT_EQ (r.leadIn, 1.0f);
    EXPECT_EQ (r.tail, 0.0f);

    const auto& sync = s.edit.syncs[0];
    EXPECT_EQ (sync.offset, limit);
    EXPECT_EQ (sync.maxPause, -1.0f);
    EXPECT_EQ (sync.drift, sessionFileLimits::maxDrift);
    EXPECT_EQ (sync.driftCentre, -limit);

    const auto& t = s.tracks[0];
    EXPECT_EQ (t.syncInfo.method, (int32_t) SyncMethod::Reference);
    EXPECT_EQ (t.syncInfo.confidence, 1.0f);
    EXPECT_EQ (t.syncInfo.alternatives, (std::vector<double> { 1.0, 2.0, 0.0 }));
    EXPECT_EQ (t.gain, 6.0f);
    EXPECT_EQ (t.pan, -1.0f);
    EXPECT_TRUE (std::isfinite (t.threshold));
    EXPECT_EQ (t.input, -1);

    const auto& c = s.edit.clips[0];
    EXPECT_EQ (c.start, 0);  // inside its audio
    EXPECT_EQ (c.end, limit);
    EXPECT_EQ (c.audioEnd, limit);
    EXPECT_EQ (c.pitch, maxPitchCents);
    EXPECT_EQ (c.gainDb, 24.0f);
    EXPECT_EQ (c.fadeIn, 0);
    EXPECT_EQ (c.fadeOut, limit);
    EXPECT_EQ (c.fadeInCurve, 1.0f);
    EXPECT_EQ (c.fadeOutCurve, -1.0f);
    EXPECT_EQ (c.fadeInPivot, 0.0f);
    EXPECT_EQ (c.fadeOutPivot, 0.5f);
    EXPECT_EQ (c.holdShift, limit);

    EXPECT_EQ (s.retakes[0].better, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE (std::isfinite (s.retakes[0].score));

    EXPECT_EQ (clampedPitch (-99999), -maxPitchCents);
    EXPECT_EQ (clampedPitch (130), 130);

    // Every mend is said: the session, the rules and the track's numbers beyond the file's limits,
    // the track's gain, pan and input; the line's positions, then its gain, pitch, two curves, a
    // pivot, a negative fade-in and its spoken part. (A value that isn't a number reads as missing.)
    EXPECT_EQ (s.repairs.size(), 14) << s.repairs.joinIntoString ("\n");
}

// Values brought into the editor's ranges, numbers beyond the file's limits and lines lying outside
// their audio used to be mended without a word: the user never learnt what had changed.
TEST (SessionFile, everyMendIsNoted)
{
    struct Case
    {
        juce::String members, note;
    };

    const Case cases[] {
        { R"("tracks":[{"file":"/a.wav","gain":12}])", "Track 1's gain was 12 dB, beyond -60 to 6 dB; it is now 6 dB." },
        { R"("tracks":[{"file":"/a.wav","pan":-2}])", "Track 1's pan was -2, beyond -1 to 1; it is now -1." },
        { R"("tracks":[{"file":"/a.wav","input":1024}])",
          "Track 1 recorded from input 1024, which no device has; it now records from none." },
        { R"("tracks":[{"file":"/a.wav","drift":-1}])", "Track 1: drift was out of range and brought within it." },
        { R"("bpm":1000)", "The session: bpm was out of range and brought within it." },
        { R"("rules":{"maxPause":-1,"tail":1})", "The timing rules: maxPause was out of range and brought within it." },
    };

    for (const auto& c : cases)
    {
        const auto s = read (file (c.members));
        EXPECT_EQ (s.repairs, juce::StringArray (c.note)) << c.members;
    }

    const Case lines[] {
        { R"("pitch":2451)", "Line 1's pitch was 2451 cents, beyond -2450 to 2450 cents; it is now 2450 cents." },
        { R"("gainDb":-80)", "Line 1's gain was -80 dB, beyond -70 to 24 dB; it is now -70 dB." },
        { R"("fadeOut":5000)", "Line 1's fade-out was longer than its audio; it now lasts the whole audio." },
        { R"("fadeInPivot":2)", "Line 1's fade-in pivot was 2, beyond 0 to 1; it is now 1." },
        { R"("start":-50)", "Line 1's spoken part reached beyond the audio it plays; it was cut to fit." },
        { R"("start":2000,"end":3000)", "Line 1's spoken part lay outside the audio it plays; the whole audio is now the line." },
    };

    for (const auto& c : lines)
    {
        const auto s = read (fileWithClip (c.members));
        EXPECT_EQ (s.repairs, juce::StringArray (c.note)) << c.members;
    }

    // Positions held to the file's limits still lie beyond 100 hours: such a session is refused.
    for (const auto& members : { file (R"("tracks":[{"file":"/a.wav","offset":1e30}])"),
                                 file (R"("markers":[{"id":4,"name":"m","at":1e30}])"),
                                 fileWithClip (R"("holdShift":1e300)") })
    {
        juce::String error;
        read (members, &error);
        EXPECT_EQ (error, "The session is longer than 100 hours.") << members;
    }

    // The line is where the note says.
    const auto cut = read (fileWithClip (R"("start":-50)")).edit.clips[0];
    EXPECT_EQ (cut.start, 0);
    EXPECT_EQ (cut.end, 900);
    const auto whole = read (fileWithClip (R"("start":2000,"end":3000)")).edit.clips[0];
    EXPECT_EQ (whole.start, 0);
    EXPECT_EQ (whole.end, 1000);
}

TEST (SessionFile, writerToleratesASyncListShorterThanTheTracks)
{
    // The writer used to take track i's sync from entry i whatever the list's length.
    auto session = richSession();
    session.edit.syncs.resize (1);
    const auto saved = read (writeSessionJson (session));
    ASSERT_EQ (saved.edit.syncs.size(), 2u);
    EXPECT_EQ (saved.edit.syncs[1].offset, 0);
    EXPECT_EQ (saved.edit.syncs[1].maxPause, -1.0f);
}

//==============================================================================
TEST (SessionFile, savesAndOpensFilesResolvingRelativeRecordings)
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("My Show");
    const auto path = folder.getChildFile ("episode.vl");
    ASSERT_EQ (writeSessionFile (path, richSession()), "");

    SavedSession saved;
    ASSERT_EQ (readSessionFile (path, saved), "");
    EXPECT_EQ (saved.tracks[0].file, juce::File ("/recordings/host.wav"));

    // Relative paths (a moved folder, a hand-made file) resolve against the session's own folder.
    const auto relative = file (R"("tracks":[{"file":"takes/guest.wav"},{"file":"../host.wav"},{"file":""}])");
    ASSERT_EQ (replaceFileWithText (path, juce::String::fromUTF8 ("\xef\xbb\xbf") + relative), "");
    SavedSession withRelative;
    ASSERT_EQ (readSessionFile (path, withRelative), "");  // a byte-order mark is accepted
    EXPECT_EQ (withRelative.tracks[0].file, folder.getChildFile ("takes/guest.wav"));
    EXPECT_EQ (withRelative.tracks[1].file, home.folder().getChildFile ("host.wav"));
    EXPECT_EQ (withRelative.tracks[2].file, juce::File());

    // Bytes that aren't UTF-8, a folder, a pipe: refused without reading further.
    const auto broken = folder.getChildFile ("broken.vl");
    ASSERT_EQ (replaceFileSafely (broken, [&] (juce::OutputStream& out)
                                  { return out.writeText (relative, false, false, nullptr) && out.writeByte ((char) 0xc3); }),
               "");
    SavedSession ignored;
    EXPECT_EQ (readSessionFile (broken, ignored), notASession);
    EXPECT_NE (readSessionFile (folder, ignored), "");

    const auto pipe = folder.getChildFile ("pipe.vl");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (readSessionFile (pipe, ignored).endsWith ("(not a regular file)"));
}

namespace
{
struct NotTextCase
{
    std::string members;  // "tracks" and more, whose bytes needn't be text
    juce::String error;
};

/** Each case's members read from a file as what readSessionFile says. */
void expectReadErrors (std::initializer_list<NotTextCase> cases)
{
    test::TempHome home;
    const auto session = home.folder().getChildFile ("show.vl");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (escapedBytes (c.members.data(), c.members.size()));
        const auto text = R"({"app":"Velmora","sampleRate":48000,)" + c.members + "}";
        ASSERT_TRUE (session.replaceWithData (text.data(), text.size()));
        SavedSession saved;
        EXPECT_EQ (readSessionFile (session, saved), c.error);
    }
}

std::string bytesOf (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

// A session file holding a path that isn't UTF-8 text was "This isn't a Velmora session.", which
// said neither what was wrong nor where. Now the path is named, its bytes that aren't text escaped;
// such bytes anywhere else still make the file no session.
TEST (SessionFile, regressionAPathThatIsNotTextIsNamed)
{
    const juce::String recordingPath = "The path of one of its recordings isn't UTF-8 text: ";
    expectReadErrors ({
        { R"("tracks":[{"file":"/rec/d)" "\xe9" R"(/Ana.wav"}])", recordingPath + "/rec/d\\xe9/Ana.wav" },
        { R"("tracks":[{"file":"/rec/Ana.wav","name":"Ana"},{"name":"Ben", "file" : "/rec/Ben)" "\xc0\x80"
          R"(.wav"}])",
          recordingPath + "/rec/Ben\\xc0\\x80.wav" },
        { R"("tracks":[{"file":"/rec/\"quoted\" \\ \/)" "\xff" R"(\u00e9"}])",
          recordingPath + "/rec/\"quoted\" \\ /\\xff\\u00e9" },
        { std::string (R"("tracks":[{"file":"/rec/nul)") + '\0' + "\xe9\"}]", recordingPath + "/rec/nul\\x00\\xe9" },
        { R"("tracks":[{"file":"/rec/Ana.wav"}],"sessionFile":"/shows/d)" "\xe9" R"(/show.vl")",
          "The path of the session file it was saved to isn't UTF-8 text: /shows/d\\xe9/show.vl" },
        { R"("tracks":[{"fil)" "\xe9" R"(":"/rec/d)" "\xe9" R"(/Ana.wav"}])", notASession },
        { R"("tracks":[{"file":"/rec/Ana.wav"}]} )" "\xe9", notASession },
    });
}

// A session file whose marker's name held bytes that aren't text was "This isn't a Velmora
// session.", as one whose recording's name did. Both are named now, as paths are; such bytes in a
// name elsewhere (or a path elsewhere) still make the file no session.
TEST (SessionFile, regressionANameThatIsNotTextIsNamed)
{
    expectReadErrors ({
        { R"("tracks":[{"file":"/rec/Ana.wav"}],"markers":[{"id":1,"name":"Intro"},{"id":2,"name":"Out )" "\xe9"
          R"(","at":48000}])",
          "The name of one of its markers isn't UTF-8 text: Out \\xe9" },
        { R"("tracks":[{"file":"/rec/Ana.wav","name":"d)" "\xe9" R"("}])",
          "The name of one of its recordings isn't UTF-8 text: d\\xe9" },
        { R"("tracks":[{"file":"/rec/Ana.wav"}],"markers":[{"id":1,"name":"Intro","file":"/rec/)" "\xe9" R"("}])",
          notASession },
        { R"("tracks":[{"file":"/rec/Ana.wav","rules":{"name":")" "\xe9" R"("}}])", notASession },
        { R"("name":")" "\xe9" R"(","tracks":[{"file":"/rec/Ana.wav"}])", notASession },
    });
}

// A session of recordings in a folder whose name isn't UTF-8 text (r\xff) was saved with the
// framework writer's escape of that byte, "\udcff", which read back as U+FFFD: the session, and the
// autosave, said its recordings "weren't there". Paths, and names, now read back byte for byte.
TEST (SessionFile, regressionAPathWithAByteThatIsNotTextOpensToTheSameFile)
{
    test::TempHome home;
    const juce::File folder (home.folder().getFullPathName() + juce::String (juce::CharPointer_UTF8 ("/r\xff")));
    ASSERT_TRUE (folder.createDirectory());
    const auto recorded = folder.getChildFile ("a.wav");
    ASSERT_TRUE (recorded.replaceWithText ("audio"));

    auto session = richSession();
    session.tracks[0].audio = recording (recorded.getFullPathName(), juce::String (juce::CharPointer_UTF8 ("a\xff")));
    session.edit.markers[1].name = juce::String (juce::CharPointer_UTF8 ("Laugh \xe9\xed\xb3\xbf"));
    const auto sessionFile = folder.getChildFile ("show.vl");
    ASSERT_EQ (writeSessionFile (sessionFile, session), "");
    EXPECT_TRUE (sessionFile.loadFileAsString().contains ("/r\\udcff/a.wav"));

    const auto autosave = home.folder().getChildFile ("autosave.vl");
    ASSERT_EQ (replaceFileWithText (autosave, writeAutosaveJson (session, sessionFile.getFullPathName(), true)), "");

    for (const auto& file : { sessionFile, autosave })
    {
        SCOPED_TRACE (file.getFileName());
        SavedSession saved;
        ASSERT_EQ (readSessionFile (file, saved), "");
        EXPECT_EQ (bytesOf (saved.tracks[0].file.getFullPathName()), bytesOf (recorded.getFullPathName()));
        EXPECT_TRUE (saved.tracks[0].file.existsAsFile());
        EXPECT_EQ (bytesOf (saved.tracks[0].name), "a\xff");
        EXPECT_EQ (bytesOf (saved.edit.markers[1].name), "Laugh \xe9\xed\xb3\xbf");
        EXPECT_TRUE (saved.edit == session.edit);
        EXPECT_EQ (bytesOf (writeSessionJson (test::sessionFromSaved (saved))), bytesOf (writeSessionJson (session)));
        if (file == autosave)
            EXPECT_EQ (bytesOf (saved.sessionFile), bytesOf (sessionFile.getFullPathName()));
    }
}

TEST (SessionFile, fitToRecordingsCutsLinesToTheirAudio)
{
    EditState edit;
    edit.syncs.resize (1);

    auto clip = [] (int32_t id, int32_t track, int64_t audioStart, int64_t start, int64_t end, int64_t audioEnd)
    {
        auto c = test::makeClip (track, audioStart, start, end, audioEnd, id);
        c.fadeIn = c.fadeOut = 5000;
        return c;
    };

    edit.clips = { clip (1, 0, 100, 200, 900, 1000),     // inside: untouched but for its fades
                   clip (2, 0, -500, -100, 800, 1500),   // reaches beyond both ends
                   clip (3, 2, 0, 0, 100, 100),          // a track beyond the recordings
                   clip (4, 0, 2000, 2000, 3000, 3000),  // wholly after the recording
                   clip (5, 1, 500, 600, 700, 800) };
    edit.markers = { { 9, "m", 2, 0, 0 } };

    const auto notes = fitToRecordings (edit, { 1200, 600 });
    EXPECT_EQ (edit.syncs.size(), 2u);
    ASSERT_EQ (edit.clips.size(), 3u);

    const auto& inside = edit.clips[0];
    EXPECT_EQ (inside.audioStart, 100);
    EXPECT_EQ (inside.end, 900);
    EXPECT_EQ (inside.fadeIn, 900);

    const auto& wide = edit.clips[1];
    EXPECT_EQ (wide.audioStart, 0);
    EXPECT_EQ (wide.start, 0);
    EXPECT_EQ (wide.end, 800);
    EXPECT_EQ (wide.audioEnd, 1200);

    // Its line (600 .. 700) lay past the new end: the whole audio is its line now, rather than an
    // empty line the timing engine would skip (as it used to be).
    const auto& cut = edit.clips[2];
    EXPECT_EQ (cut.id, 5);
    EXPECT_EQ (cut.audioEnd, 600);
    EXPECT_EQ (cut.start, 500);
    EXPECT_EQ (cut.end, 600);

    EXPECT_EQ (edit.markers[0].track, -1);

    // Each change is said: two lines dropped, two cut to the recording, the marker, every fade
    // longer than its audio (two lines, both fades) and the two lines whose spoken part moved.
    EXPECT_EQ (notes.size(), 13) << notes.joinIntoString ("\n");
    EXPECT_TRUE (notes.contains ("Line 5's spoken part lay outside the audio it plays; the whole audio is now the line."));
}

TEST (SessionFile, committedSeedFilesReadCleanly)
{
    const auto folder = vl::test::sourceFile ("tests/data").getChildFile ("sessions");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.vl");
    ASSERT_GE (files.size(), 3);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        SavedSession saved;
        EXPECT_EQ (readSessionFile (f, saved), "");
        EXPECT_TRUE (saved.repairs.isEmpty()) << saved.repairs.joinIntoString ("\n");
    }
}

TEST (SessionFile, sessionsBeyondTheEditorsLimitsAreRefused)
{
    // A single locked line at sample 2^47 used to open cleanly, and exporting it wrote until the disk
    // was full; 700,000 lines opened on the message thread, every undo step copying 91 MB.
    const juce::String tooLong = "The session is longer than 100 hours.";
    const auto hour = (int64_t) 48000 * 3600;
    const auto at = [] (int64_t samples) { return juce::String (samples); };

    // Two speakers taking turns, each reply stretched to an hour by the rules: 101 hours when timed.
    juce::String turns;
    for (int i = 0; i < 102; ++i)
        turns << (i > 0 ? "," : "") << "{\"id\":" << (i + 1) << ",\"track\":" << (i % 2) << ",\"start\":" << (i * 2000)
              << ",\"end\":" << (i * 2000 + 1000) << ",\"audioStart\":" << (i * 2000) << ",\"audioEnd\":" << (i * 2000 + 1000) << "}";

    const auto twoTracks = [] (const juce::String& extra)
    { return R"({"app":"Velmora","sampleRate":48000,"tracks":[{"file":"/a.wav"},{"file":"/b.wav","offset":)" + extra + "}"; };

    struct Case
    {
        juce::String text, error;
    };

    const Case cases[] {
        { fileWithClip (R"("locked":true,"lockedAt":140737488355328)"), tooLong },
        { fileWithClip (R"("locked":true,"lockedAt":)" + at (99 * hour)), "" },
        { fileWithClip (R"("locked":true,"lockedAt":)" + at (100 * hour)), tooLong },  // the line ends beyond
        { fileWithClip (R"("holdShift":)" + at (101 * hour)), tooLong },
        { file (R"("markers":[{"id":7,"name":"m","at":)" + at (101 * hour) + "}]"), tooLong },
        { file (R"("barOne":)" + at (101 * hour)), tooLong },
        { twoTracks (at (101 * hour) + R"(}],"regions":[{"id":1,"track":1,"start":0,"end":10,"audioStart":0,"audioEnd":10}])"), tooLong },
        { twoTracks (R"(0}],"rules":{"minReply":3600,"maxReply":3600},"regions":[)" + turns + "]"), tooLong },
        { twoTracks (R"(0}],"rules":{"minReply":0.1,"maxReply":0.3},"regions":[)" + turns + "]"), "" },
        // The editor makes up to 200,000 lines and markers: a session with that many opens, one more doesn't.
        { file (R"("regions":[)" + juce::String::repeatedString ("{},", 199999) + "{}]"), "" },
        { file (R"("regions":[)" + juce::String::repeatedString ("{},", 200000) + "{}]"), "The session has more than 200000 lines." },
        // 500,000 markers used to open (5.7 s, 387 MB), each undo step copying them all.
        { file (R"("markers":[)" + juce::String::repeatedString ("{},", 199999) + "{}]"), "" },
        { file (R"("markers":[)" + juce::String::repeatedString ("{},", 200000) + "{}]"), "The session has more than 200000 markers." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 160));
        juce::String error;
        read (c.text, &error);
        EXPECT_EQ (error, c.error);
    }
}
