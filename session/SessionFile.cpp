/*
 * Turns a session into a JSON document and reads one back, keeping whatever it can from a damaged
 * or hand-edited file. Writing builds one object per track, line (clip), marker and retake under a
 * root object, and juce::JSON renders it as text; autosaves add two more members. Reading runs
 * from readSessionFile, which strips a UTF-8 byte-order mark and checks the bytes are UTF-8, to
 * readSessionJson. That parses under a depth limit and a list of allowed names, refuses files that
 * break the count or sample-rate limits, and reads every member through converters that fall back
 * to defaults and hold numbers to ranges, recording each change as a RepairNotes line. Tracks are
 * read first because lines and markers are checked against the track count, ids are repaired once
 * lines and markers are in, and the length check runs last on the repaired session.
 */
#include "SessionFile.h"

#include "Json.h"
#include "SafeFile.h"
#include "TimingEngine.h"
#include "SessionRepair.h"
#include "TextBytes.h"
#include "WarpMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

namespace vl
{

namespace
{
namespace limits = sessionFileLimits;

// Refusal messages returned by readSessionJson and readSessionFile; those functions return empty
// text when the file was read.
const char* const notASession = "This isn't a Velmora session.";
const char* const noTracks = "The session has no tracks.";
const char* const noSampleRate = "The session has no usable sample rate.";
const char* const tooLong = "The session is longer than 100 hours.";

// Every name the file uses; the parser drops all others.
constexpr std::string_view keyNames[] {
    "app", "format", "sampleRate", "nextId", "rules", "roomTone", "exportMix", "warpOn", "tempoOn", "bpm",
    "barOne", "workSeconds", "edits", "tracks", "regions", "markers", "retakes", "sessionFile", "unsaved",
    "maxPause", "minReply", "maxReply", "fixOverlap", "fade", "leadIn", "tail",
    "file", "name", "offset", "drift", "driftCentre", "sync", "syncConfidence", "syncOffset", "syncChecked",
    "syncAlternatives", "threshold", "bleed", "muted", "solo", "gain", "pan", "colour", "input",
    "id", "track", "start", "end", "audioStart", "audioEnd", "struck", "locked", "lockedAt", "detached",
    "pinned", "pasted", "cut", "fadeIn", "fadeOut", "fadeInCurve", "fadeOutCurve", "gainDb", "holdShift",
    "pitch", "warp", "fadeInPivot", "fadeOutPivot", "src", "at", "better", "score", "dismissed"
};

// Built once, on the first call, and shared by every read afterwards.
const JsonLimits& jsonLimits()
{
    static const JsonLimits limits = []
    {
        JsonLimits l;
        l.maxDepth = 16;  // the file nests four deep

        l.keys.assign (std::begin (keyNames), std::end (keyNames));
        std::sort (l.keys.begin(), l.keys.end());
        // std::unique removes only adjacent repeats, so the sort must come first; keyNames itself
        // need not be ordered or free of repeats.
        l.keys.erase (std::unique (l.keys.begin(), l.keys.end()), l.keys.end());
        return l;
    }();

    return limits;
}

/** The names as identifiers, made once; looking a member up is then a pointer comparison. */
struct Keys
{
// Each use makes a member Identifier whose text is the name as spelled, so a name used here must
// also appear in keyNames or the parser drops it before it can be read.
#define VL_KEY(name) const juce::Identifier name { #name };
    VL_KEY (app) VL_KEY (format) VL_KEY (sampleRate) VL_KEY (nextId) VL_KEY (rules) VL_KEY (roomTone)
    VL_KEY (exportMix) VL_KEY (warpOn) VL_KEY (tempoOn) VL_KEY (bpm) VL_KEY (barOne) VL_KEY (workSeconds)
    VL_KEY (edits) VL_KEY (tracks) VL_KEY (regions) VL_KEY (markers) VL_KEY (retakes) VL_KEY (sessionFile)
    VL_KEY (unsaved)
    VL_KEY (maxPause) VL_KEY (minReply) VL_KEY (maxReply) VL_KEY (fixOverlap) VL_KEY (fade) VL_KEY (leadIn)
    VL_KEY (tail)
    VL_KEY (file) VL_KEY (name) VL_KEY (offset) VL_KEY (drift) VL_KEY (driftCentre) VL_KEY (sync)
    VL_KEY (syncConfidence) VL_KEY (syncOffset) VL_KEY (syncChecked) VL_KEY (syncAlternatives)
    VL_KEY (threshold) VL_KEY (bleed) VL_KEY (muted) VL_KEY (solo) VL_KEY (gain) VL_KEY (pan) VL_KEY (colour)
    VL_KEY (input)
    VL_KEY (id) VL_KEY (track) VL_KEY (start) VL_KEY (end) VL_KEY (audioStart) VL_KEY (audioEnd) VL_KEY (struck)
    VL_KEY (locked) VL_KEY (lockedAt) VL_KEY (detached) VL_KEY (pinned) VL_KEY (pasted) VL_KEY (cut)
    VL_KEY (fadeIn) VL_KEY (fadeOut) VL_KEY (fadeInCurve) VL_KEY (fadeOutCurve) VL_KEY (gainDb)
    VL_KEY (holdShift) VL_KEY (pitch) VL_KEY (warp) VL_KEY (fadeInPivot) VL_KEY (fadeOutPivot)
    VL_KEY (src) VL_KEY (at) VL_KEY (better) VL_KEY (score) VL_KEY (dismissed)
#undef VL_KEY
};

// One set of identifiers, made on first use and shared by the reader and the writer.
const Keys& keys()
{
    static const Keys k;
    return k;
}

//==============================================================================
// Reading values. A member that is absent, null (the writer's stand-in for a number that isn't
// finite) or a number beyond a double's range is missing and takes the field's default. Otherwise it
// converts as the framework converts: bools count 0 and 1, text is read as a number, arrays and
// objects read 0, false or empty text. Every number is then held to the field's range.

const juce::var& member (const juce::var& object, const juce::Identifier& key)
{
    // Returned by reference, so it must be static: a missing member, or an object that isn't an
    // object at all, yields this void var.
    static const juce::var none;

    if (auto* o = object.getDynamicObject())
        if (auto* v = o->getProperties().getVarPointer (key))
            return *v;

    return none;
}

// Reads the number at the start of the trimmed text; trailing characters are ignored, so "12abc"
// gives 12. Text with no number, including empty text, gives 0.0, not missing; only a value too
// large for a double, such as "1e999", gives nullopt.
std::optional<double> numberInText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* end = begin + trimmed.getNumBytesAsUTF8();

    // std::from_chars doesn't accept a leading plus, so without this skip "+5" would read as 0.
    if (begin != end && *begin == '+')
        ++begin;

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value);

    // Overflow is kept apart from "no number" so that the caller treats it as missing rather than
    // as zero.
    if (result.ec == std::errc::result_out_of_range)
        return std::nullopt;

    return result.ec == std::errc() ? value : 0.0;
}

// Ints and int64s convert directly; a double counts only when finite; text goes through
// numberInText and must also be finite, since from_chars accepts "inf" and "nan".
std::optional<double> numberFrom (const juce::var& v)
{
    if (v.isInt())
        return (double) (int) v;

    if (v.isInt64())
        return (double) (juce::int64) v;

    if (v.isDouble())
    {
        const double d = v;
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    if (v.isBool())
        return (bool) v ? 1.0 : 0.0;

    if (v.isString())
    {
        const auto n = numberInText (v.toString());
        return n && std::isfinite (*n) ? n : std::nullopt;
    }

    // Absent members and JSON null come here; every other kind (array, object, binary) falls
    // through to 0.
    if (v.isVoid() || v.isUndefined())
        return std::nullopt;

    return 0.0;
}

int64_t clampInteger (int64_t x, int64_t lo, int64_t hi) noexcept
{
    return std::clamp (x, lo, hi);
}

/** Whole numbers exactly; other numbers truncated toward zero, as the framework casts them.
    `beyond` (when given) is set when a number lay outside lo..hi. */
int64_t integerFrom (const juce::var& v, int64_t fallback, int64_t lo, int64_t hi, bool* beyond = nullptr)
{
    // Whole numbers skip the trip through double, so values above 2^53 keep every digit before
    // they are clamped.
    if (v.isInt() || v.isInt64())
    {
        const auto x = (int64_t) (juce::int64) v;

        if (beyond != nullptr && (x < lo || x > hi))
            *beyond = true;

        return clampInteger (x, lo, hi);
    }

    const auto n = numberFrom (v);

    if (! n)
        return fallback;

    // Example: 3.9 with lo 0 and hi 2 truncates to 3, sets beyond and returns 2; -2.7 truncates to
    // -2.
    const double d = std::trunc (*n);

    if (beyond != nullptr && (d < (double) lo || d > (double) hi))
        *beyond = true;

    // Bounds are compared as doubles and returned directly, so a double outside int64's range is
    // never cast; (double) of INT64_MAX rounds up to 2^63, which is why the test is >=.
    if (d <= (double) lo)
        return lo;

    if (d >= (double) hi)
        return hi;

    return (int64_t) d;
}

// Clamps within int32 before narrowing, so the cast can't wrap: 3e9 reads as 2147483647. The
// default range is all of int32, so only values outside it are changed.
int32_t int32From (const juce::var& v, int32_t fallback, int32_t lo = std::numeric_limits<int32_t>::min(),
                   int32_t hi = std::numeric_limits<int32_t>::max())
{
    return (int32_t) integerFrom (v, fallback, lo, hi);
}

// Missing reads 0. Callers that must not go negative pass 0 as lo, as barOne does.
int64_t positionFrom (const juce::var& v, int64_t lo = -limits::maxPosition)
{
    return integerFrom (v, 0, lo, limits::maxPosition);
}

// A missing value returns the fallback as given, without holding it to lo..hi. NaN can't reach the
// clamp because numberFrom rejects numbers that aren't finite.
double realFrom (const juce::var& v, double fallback, double lo, double hi, bool* beyond = nullptr)
{
    const auto n = numberFrom (v);

    if (! n)
        return fallback;

    if (beyond != nullptr && (*n < lo || *n > hi))
        *beyond = true;

    return std::clamp (*n, lo, hi);
}

// Clamping happens in double first, so with a range inside a float's limits the narrowing stays
// finite.
float floatFrom (const juce::var& v, float fallback, float lo, float hi)
{
    return (float) realFrom (v, fallback, lo, hi);
}

// Fields with no range of their own are still kept where a float can hold them.
constexpr float floatRange = 1.0e30f;

// Text counts as true when it is "true" in any case or reads as a nonzero number: " TRUE " and "2"
// are true, "0.0", "yes" and "1e999" are false.
bool boolFrom (const juce::var& v, bool fallback = false)
{
    if (v.isBool())
        return (bool) v;

    if (v.isString())
    {
        const auto text = v.toString().trim();
        const auto n = numberInText (text);
        return text.equalsIgnoreCase ("true") || (n && *n != 0.0);
    }

    if (v.isInt() || v.isInt64() || v.isDouble())
        return (double) v != 0.0;

    // Only an absent or null member takes the fallback; arrays and objects read false whatever the
    // fallback is.
    if (v.isVoid() || v.isUndefined())
        return fallback;

    return false;
}

// Scalars become their text, so a name stored as the number 7 reads as "7"; arrays, objects and
// null give empty text.
juce::String textFrom (const juce::var& v)
{
    if (v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return v.toString();

    return {};
}

// Null when the member is absent or isn't an array; callers treat that as an empty list.
const juce::Array<juce::var>* arrayFrom (const juce::var& v)
{
    return v.getArray();
}

/** Reads the members of one object, keeping the names of those whose numbers lay beyond their
    field's range and were held to it, so that the reader can say what it changed. Fields in the
    editor's own ranges are read with the plain helpers instead: repairClip and repairTrackSettings
    bring them in and say so themselves. */
class Fields
{
public:
    // Holds only a reference, so the Fields must not outlive the var it reads; a void or
    // non-object var reads every member as missing.
    explicit Fields (const juce::var& objectToRead) : object (objectToRead) {}

    // Reads without noting anything; used for fields whose ranges the repair functions check and
    // report.
    const juce::var& operator[] (const juce::Identifier& key) const { return member (object, key); }

    // Like integerFrom, but a value held to lo..hi puts the key's name on the held list.
    int64_t integer (const juce::Identifier& key, int64_t fallback, int64_t lo, int64_t hi)
    {
        bool beyond = false;
        const auto x = integerFrom (member (object, key), fallback, lo, hi, &beyond);
        noteIf (beyond, key);
        return x;
    }

    int64_t position (const juce::Identifier& key, int64_t lo = -limits::maxPosition)
    {
        return integer (key, 0, lo, limits::maxPosition);
    }

    double real (const juce::Identifier& key, double fallback, double lo, double hi)
    {
        bool beyond = false;
        const auto x = realFrom (member (object, key), fallback, lo, hi, &beyond);
        noteIf (beyond, key);
        return x;
    }

    // The range is checked and noted in double before narrowing to float.
    float single (const juce::Identifier& key, float fallback, float lo, float hi)
    {
        return (float) real (key, fallback, lo, hi);
    }

    // Each name goes on the list once, in the order first noted, however many values under it were
    // held.
    void noteIf (bool beyond, const juce::Identifier& key)
    {
        if (beyond)
            held.addIfNotAlreadyThere (key.toString());
    }

    /** "<who>: a, b were out of range and brought within it." for the members held so far. */
    void addNote (const juce::String& who, RepairNotes& notes) const
    {
        // Example: held = {bpm, edits} gives "The session: bpm, edits were out of range and
        // brought within it."; nothing is added when the list is empty.
        if (! held.isEmpty())
            notes.add (who + ": " + held.joinIntoString (", ") + (held.size() == 1 ? " was" : " were")
                       + " out of range and brought within it.");
    }

    juce::StringArray held;

private:
    const juce::var& object;
};

//==============================================================================
/** One "regions" entry as written, with its positions held to the file's limits; the editor's
    ranges are repairClip's. */
Clip readClip (int& warpDropped, Fields& f)
{
    // Positions go through Fields and are noted when held; fades, curves, gain and pitch use the
    // plain helpers so that repairClip reports them. warpDropped is written only when a warp array
    // is present.
    const auto& k = keys();
    Clip c;
    c.id = int32From (f[k.id], 0);
    c.track = int32From (f[k.track], 0);
    c.start = f.position (k.start);
    c.end = f.position (k.end);
    c.audioStart = f.position (k.audioStart);
    c.audioEnd = f.position (k.audioEnd);
    c.struck = boolFrom (f[k.struck]);
    c.locked = boolFrom (f[k.locked]);
    c.lockedAt = f.position (k.lockedAt);
    // Pinned counts only on a locked clip, matching clipToJson, which writes it only under locked.
    c.pinned = c.locked && boolFrom (f[k.pinned]);
    c.detached = boolFrom (f[k.detached]);
    c.pasted = boolFrom (f[k.pasted]);
    c.bleed = boolFrom (f[k.bleed]);
    c.cut = boolFrom (f[k.cut]);
    // Fades are held to the position limits without a note; repairClip owns their real range.
    c.fadeIn = positionFrom (f[k.fadeIn]);
    c.fadeOut = positionFrom (f[k.fadeOut]);
    c.fadeInCurve = floatFrom (f[k.fadeInCurve], 0.0f, -floatRange, floatRange);
    c.fadeOutCurve = floatFrom (f[k.fadeOutCurve], 0.0f, -floatRange, floatRange);
    c.gainDb = floatFrom (f[k.gainDb], 0.0f, -floatRange, floatRange);
    c.holdShift = f.position (k.holdShift);
    c.pitch = int32From (f[k.pitch], 0);

    // The array holds source and destination pairs one after another; an odd last element has no
    // partner and is ignored. Example: [0, 0, 48000, 44100, 7] gives two markers and drops the 7.
    if (const auto* warp = arrayFrom (f[k.warp]))
    {
        // One marker per pair of elements.
        c.warp.reserve ((size_t) warp->size() / 2);
        bool beyond = false;
        const auto at = [&] (int i)
        { return integerFrom (warp->getReference (i), 0, -limits::maxPosition, limits::maxPosition, &beyond); };

        for (int i = 0; 2 * i + 1 < warp->size(); ++i)
            c.warp.push_back ({ at (2 * i), at (2 * i + 1) });

        // However many values were held, the warp key is noted once.
        f.noteIf (beyond, k.warp);
        normaliseWarpMarkers (c.warp);
        // Markers are normalised first and then limited; the count limitWarpMarkers drops is
        // handed back for the caller's note.
        warpDropped = limitWarpMarkers (c.warp);
    }

    c.fadeInPivot = floatFrom (f[k.fadeInPivot], 0.5f, -floatRange, floatRange);
    c.fadeOutPivot = floatFrom (f[k.fadeOutPivot], 0.5f, -floatRange, floatRange);
    return c;
}

// Empty text gives a default File, meaning no recording. Absolute paths are used as written;
// relative ones resolve against the session's folder, or the current working directory when no
// folder was given.
juce::File recordingFile (const juce::String& text, const juce::File& sessionFolder)
{
    if (text.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (text))
        return juce::File (text);

    const auto folder = sessionFolder != juce::File() ? sessionFolder : juce::File::getCurrentWorkingDirectory();
    return folder.getChildFile (text);
}

/** One "tracks" entry as written, with its numbers held to the file's limits; gain, pan and input
    are repairTrackSettings'. */
void readTrack (const juce::File& sessionFolder, SavedTrack& track, TrackSync& sync, Fields& f)
{
    const auto& k = keys();
    track.file = recordingFile (textFrom (f[k.file]), sessionFolder);
    track.name = textFrom (f[k.name]);

    auto& info = track.syncInfo;
    // The stored number passes through toSyncMethod, which decides what an unknown value becomes.
    info.method = (int32_t) toSyncMethod (int32From (f[k.sync], 0));
    info.confidence = f.single (k.syncConfidence, 0.0f, 0.0f, 1.0f);
    info.offsetSeconds = f.real (k.syncOffset, 0.0, -1.0e9, 1.0e9);
    info.checked = boolFrom (f[k.syncChecked]);

    // Entries that read as missing (null, unparsable overflow) are skipped without a note. At most
    // maxAlternatives are kept, each held to ±1e9.
    if (const auto* alternatives = arrayFrom (f[k.syncAlternatives]))
    {
        bool beyond = false;

        for (const auto& a : *alternatives)
        {
            if (const auto n = numberFrom (a))
            {
                // The size is tested before the push, so reaching maxAlternatives here means this
                // entry is one too many: with N allowed, entry N+1 sets beyond and is not kept.
                beyond = beyond || (int) info.alternatives.size() == limits::maxAlternatives || std::abs (*n) > 1.0e9;

                if ((int) info.alternatives.size() < limits::maxAlternatives)
                    info.alternatives.push_back (std::clamp (*n, -1.0e9, 1.0e9));
            }
        }

        f.noteIf (beyond, k.syncAlternatives);
    }

    track.threshold = f.single (k.threshold, 0.0f, -floatRange, floatRange);
    track.bleed = boolFrom (f[k.bleed]);
    track.muted = boolFrom (f[k.muted]);
    track.solo = boolFrom (f[k.solo]);
    track.gain = floatFrom (f[k.gain], 0.0f, -floatRange, floatRange);
    track.pan = floatFrom (f[k.pan], 0.0f, -floatRange, floatRange);
    // Kept in 32 bits, so a colour a signed writer stored as a negative number reads back the same.
    track.colour = (uint32_t) (uint64_t) integerFrom (f[k.colour], 0, std::numeric_limits<int64_t>::min(),
                                                      std::numeric_limits<int64_t>::max());
    // The fallback is -1 because toJson omits input when it is negative, so an absent member
    // restores the same value.
    track.input = int32From (f[k.input], -1);

    // Track sync values are read from the same object as the track's own settings; edit.syncs and
    // saved.tracks keep them side by side.
    sync.offset = f.position (k.offset);
    // Unlike the session-wide rules, which start at 0, a track's maxPause may be as low as -1.
    sync.maxPause = f.single (k.maxPause, 0.0f, -1.0f, limits::maxRuleSeconds);
    sync.drift = f.real (k.drift, 0.0, -limits::maxDrift, limits::maxDrift);
    sync.driftCentre = f.position (k.driftCentre);
    // Derived from drift: a drift of 0.00002 gives 20 ppm.
    info.driftPpm = sync.drift * 1000000.0;
}

// Gives the "who" for a marker's notes: an empty name gives "A marker", otherwise the name is
// shown in quotes.
juce::String quoted (const juce::String& name)
{
    return name.isEmpty() ? juce::String ("A marker") : "Marker \"" + name + "\"";
}

//==============================================================================
juce::var toJson (const TrackSync& sync, const Track& track)
{
    // Track objects, with members left out when they hold the reader's default, so a round trip
    // restores the same values.
    const auto& k = keys();
    auto* o = new juce::DynamicObject();
    juce::var result (o);

    // A track without audio writes an empty path, which recordingFile reads back as no recording.
    o->setProperty (k.file, track.audio != nullptr ? track.audio->path : juce::String());
    o->setProperty (k.name, track.audio != nullptr ? track.audio->name : juce::String());
    o->setProperty (k.offset, (juce::int64) sync.offset);
    o->setProperty (k.maxPause, (double) sync.maxPause);

    // When drift is zero both members are left out; the reader then gives 0 for drift and
    // driftCentre.
    if (sync.drift != 0.0)
    {
        o->setProperty (k.drift, sync.drift);
        o->setProperty (k.driftCentre, (juce::int64) sync.driftCentre);
    }

    o->setProperty (k.sync, (int) track.syncInfo.method);
    o->setProperty (k.syncConfidence, (double) track.syncInfo.confidence);
    o->setProperty (k.syncOffset, track.syncInfo.offsetSeconds);

    if (track.syncInfo.checked)
        o->setProperty (k.syncChecked, true);

    juce::Array<juce::var> alternatives;

    for (auto a : track.syncInfo.alternatives)
        alternatives.add (a);

    // Alternatives are written every time, as an empty array when there are none.
    o->setProperty (k.syncAlternatives, alternatives);
    o->setProperty (k.threshold, (double) track.threshold);
    o->setProperty (k.bleed, track.bleed);
    o->setProperty (k.muted, track.muted);
    o->setProperty (k.solo, track.solo);
    o->setProperty (k.gain, (double) track.gain);
    o->setProperty (k.pan, (double) track.pan);

    // The colour is written as a non-negative int64; the reader truncates it to 32 bits again.
    if (track.colour != 0)
        o->setProperty (k.colour, (juce::int64) track.colour);

    // A negative input is left out and reads back as -1.
    if (track.input >= 0)
        o->setProperty (k.input, (int) track.input);

    return result;
}

// All seven rules are written every time, each read back by readSessionJson with range
// 0..maxRuleSeconds.
juce::var toJson (const TimingRules& rules)
{
    const auto& k = keys();
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty (k.maxPause, (double) rules.maxPause);
    o->setProperty (k.minReply, (double) rules.minReply);
    o->setProperty (k.maxReply, (double) rules.maxReply);
    o->setProperty (k.fixOverlap, (double) rules.fixOverlap);
    o->setProperty (k.fade, (double) rules.fade);
    o->setProperty (k.leadIn, (double) rules.leadIn);
    o->setProperty (k.tail, (double) rules.tail);
    return result;
}

// Every member is written; the reader moves a marker whose track doesn't exist onto the timeline
// (-1).
juce::var toJson (const Marker& marker)
{
    const auto& k = keys();
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty (k.id, (int) marker.id);
    o->setProperty (k.name, marker.name);
    o->setProperty (k.track, (int) marker.track);
    o->setProperty (k.src, (juce::int64) marker.src);
    o->setProperty (k.at, (juce::int64) marker.at);
    return result;
}

juce::var toJson (const Retake& retake)
{
    const auto& k = keys();
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty (k.id, (int) retake.id);
    o->setProperty (k.better, (int) retake.better);
    o->setProperty (k.score, (double) retake.score);

    // Written only when set; absent reads as false.
    if (retake.dismissed)
        o->setProperty (k.dismissed, true);

    return result;
}

/** True when anything of the session lies beyond the timeline limit: a line, a marker or bar one in
    the Original view, or the end of the Timed layout. Exporting or even laying out such a session
    would run for days. */
bool isLongerThanTheLimit (const SavedSession& saved)
{
    // || stops early, so the timed layout is computed only when no single position already lies
    // beyond the limit.
    return liesBeyondTheTimelineLimit (saved.edit, saved.barOne, saved.sampleRate)
        || computeTimedLayout (saved.edit.clips, saved.edit.syncs, saved.edit.rules, saved.sampleRate).length
               > timelineLimit (saved.sampleRate);
}

} // namespace

int64_t timelineLimit (double sampleRate)
{
    // A count of samples, truncated toward zero: each hour at 48000 Hz adds 172,800,000.
    return (int64_t) (limits::maxTimelineHours * 3600.0 * sampleRate);
}

bool liesBeyondTheTimelineLimit (const EditState& edit, int64_t barOne, double sampleRate)
{
    const auto limit = timelineLimit (sampleRate);
    // Both ends are allowed: a position of exactly ±limit is not beyond.
    const auto beyond = [limit] (int64_t position) { return position > limit || position < -limit; };

    if (beyond (barOne))
        return true;

    for (const auto& sync : edit.syncs)
        if (beyond (sync.offset))
            return true;

    for (const auto& m : edit.markers)
        if (beyond (m.at))
            return true;

    for (const auto& c : edit.clips)
    {
        // A clip whose track has no sync entry is judged with offset 0.
        const auto offset = c.track >= 0 && c.track < (int32_t) edit.syncs.size() ? edit.syncs[(size_t) c.track].offset : 0;

        // The audio end is also checked after the track's offset is added, and a locked clip is
        // checked where it ends: lockedAt plus its audio length.
        if (beyond (c.audioStart) || beyond (c.audioEnd) || beyond (c.audioEnd + offset) || beyond (c.holdShift)
            || (c.locked && beyond (c.lockedAt + (c.audioEnd - c.audioStart))))
            return true;
    }
    return false;
}

//==============================================================================
juce::var clipToJson (const Clip& c)
{
    // Positions are always written; flags only when set, and fields whose value matches the
    // reader's fallback are left out.
    const auto& k = keys();
    auto* o = new juce::DynamicObject();
    juce::var result (o);

    o->setProperty (k.id, (int) c.id);
    o->setProperty (k.track, (int) c.track);
    o->setProperty (k.start, (juce::int64) c.start);
    o->setProperty (k.end, (juce::int64) c.end);
    o->setProperty (k.audioStart, (juce::int64) c.audioStart);
    o->setProperty (k.audioEnd, (juce::int64) c.audioEnd);

    if (c.struck)
        o->setProperty (k.struck, true);

    // lockedAt, detached, pinned and pasted are written only for a locked clip, so an unlocked
    // clip's detached and pasted flags are not kept in the file.
    if (c.locked)
    {
        o->setProperty (k.locked, true);
        o->setProperty (k.lockedAt, (juce::int64) c.lockedAt);

        if (c.detached)
            o->setProperty (k.detached, true);

        if (c.pinned)
            o->setProperty (k.pinned, true);

        if (c.pasted)
            o->setProperty (k.pasted, true);
    }

    if (c.bleed)
        o->setProperty (k.bleed, true);

    if (c.cut)
        o->setProperty (k.cut, true);

    // Only positive fades are written; zero or negative ones read back as 0.
    if (c.fadeIn > 0)
        o->setProperty (k.fadeIn, (juce::int64) c.fadeIn);

    if (c.fadeOut > 0)
        o->setProperty (k.fadeOut, (juce::int64) c.fadeOut);

    if (c.fadeInCurve != 0.0f)
        o->setProperty (k.fadeInCurve, (double) c.fadeInCurve);

    if (c.fadeOutCurve != 0.0f)
        o->setProperty (k.fadeOutCurve, (double) c.fadeOutCurve);

    if (c.gainDb != 0.0f)
        o->setProperty (k.gainDb, (double) c.gainDb);

    if (c.holdShift != 0)
        o->setProperty (k.holdShift, (juce::int64) c.holdShift);

    if (c.pitch != 0)
        o->setProperty (k.pitch, (int) c.pitch);

    // Flattened to source, destination, source, destination…, the layout readClip reads back pair
    // by pair.
    if (! c.warp.empty())
    {
        juce::Array<juce::var> flat;
        flat.ensureStorageAllocated ((int) c.warp.size() * 2);

        for (const auto& m : c.warp)
        {
            flat.add ((juce::int64) m.source);
            flat.add ((juce::int64) m.destination);
        }

        o->setProperty (k.warp, flat);
    }

    // 0.5 is readClip's fallback, so the default is left out.
    if (c.fadeInPivot != 0.5f)
        o->setProperty (k.fadeInPivot, (double) c.fadeInPivot);

    if (c.fadeOutPivot != 0.5f)
        o->setProperty (k.fadeOutPivot, (double) c.fadeOutPivot);

    return result;
}

// Reads one region object with the same rules as a session file but drops every note and the warp
// count, and doesn't check the track against any session.
Clip clipFromJson (const juce::var& object)
{
    int dropped = 0;
    Fields fields (object);
    auto clip = readClip (dropped, fields);
    juce::StringArray ignored;
    RepairNotes notes (ignored);
    repairClip (clip, notes);
    return clip;
}

namespace
{
/** The session file's JSON object, for the writer to add to. */
juce::var sessionDocument (const Session& session)
{
    // Tracks pair with edit.syncs by index; a track with no sync entry is written with a default
    // TrackSync, which is what it reads back as.
    const auto& k = keys();
    auto* root = new juce::DynamicObject();
    juce::var document (root);

    root->setProperty (k.app, "Velmora");
    root->setProperty (k.format, 1);
    root->setProperty (k.sampleRate, session.sampleRate);
    root->setProperty (k.nextId, (int) session.edit.nextId);
    root->setProperty (k.rules, toJson (session.edit.rules));
    root->setProperty (k.roomTone, session.roomTone);
    root->setProperty (k.exportMix, session.exportMix);
    root->setProperty (k.warpOn, session.warpOn);
    root->setProperty (k.tempoOn, session.tempoOn);
    root->setProperty (k.bpm, session.bpm);
    root->setProperty (k.barOne, (juce::int64) session.barOne);
    root->setProperty (k.workSeconds, session.workSeconds);
    root->setProperty (k.edits, (int) session.edits);

    juce::Array<juce::var> tracks, regions, markers, retakes;

    for (size_t i = 0; i < session.tracks.size(); ++i)
    {
        const auto sync = i < session.edit.syncs.size() ? session.edit.syncs[i] : TrackSync();
        tracks.add (toJson (sync, session.tracks[i]));
    }

    for (const auto& clip : session.edit.clips)
        regions.add (clipToJson (clip));

    for (const auto& marker : session.edit.markers)
        markers.add (toJson (marker));

    for (const auto& retake : session.retakes)
        retakes.add (toJson (retake));

    root->setProperty (k.tracks, tracks);
    root->setProperty (k.regions, regions);
    root->setProperty (k.markers, markers);
    root->setProperty (k.retakes, retakes);
    return document;
}
} // namespace

juce::String writeSessionJson (const Session& session)
{
    // Written across several lines, with at most 15 decimal places for each double.
    return juce::JSON::toString (sessionDocument (session), false, 15);
}

// The reader accepts sessionFile only when it is an absolute path and unsaved only when it is a
// bool.
juce::String writeAutosaveJson (const Session& session, const juce::String& sessionFile, bool unsaved)
{
    const auto& k = keys();
    auto document = sessionDocument (session);
    if (sessionFile.isNotEmpty())
        document.getDynamicObject()->setProperty (k.sessionFile, sessionFile);
    document.getDynamicObject()->setProperty (k.unsaved, unsaved);
    return juce::JSON::toString (document, false, 15);
}

juce::String readSessionJson (const juce::String& text, SavedSession& saved)
{
    // With no folder, relative recording paths resolve against the current working directory.
    return readSessionJson (text, saved, juce::File());
}

juce::String readSessionJson (const juce::String& text, SavedSession& saved, const juce::File& sessionFolder)
{
    const auto& k = keys();
    juce::var root;

    // parseJson returns empty text on success; the root must also be an object whose app member is
    // text naming the app.
    if (parseJson (text, root, jsonLimits()).isNotEmpty() || root.getDynamicObject() == nullptr
        || ! member (root, k.app).isString() || member (root, k.app).toString() != "Velmora")
        return notASession;

    // Tracks before the rate: a file without tracks is refused as such, whatever its rate.
    const auto* tracks = arrayFrom (member (root, k.tracks));
    // A tracks member that is missing or isn't an array counts as no tracks.
    const int trackCount = tracks != nullptr ? tracks->size() : 0;

    if (trackCount == 0)
        return noTracks;

    if (trackCount > limits::maxTracks)
        return "The session has more than " + juce::String (limits::maxTracks) + " tracks.";

    // The range runs past both valid ends so that an out-of-range rate stays out of range and is
    // refused, instead of being clamped into acceptance: 1e9 becomes maxSampleRate + 1, and a
    // missing rate reads 0.
    const double rate = realFrom (member (root, k.sampleRate), 0.0, -1.0, limits::maxSampleRate + 1.0);

    if (! (rate >= limits::minSampleRate && rate <= limits::maxSampleRate))
        return noSampleRate;

    saved.sampleRate = rate;

    // The counts are checked before any element is read.
    if (const auto* regions = arrayFrom (member (root, k.regions)); regions != nullptr && regions->size() > limits::maxLines)
        return "The session has more than " + juce::String (limits::maxLines) + " lines.";

    if (const auto* markers = arrayFrom (member (root, k.markers)); markers != nullptr && markers->size() > limits::maxMarkers)
        return "The session has more than " + juce::String (limits::maxMarkers) + " markers.";

    // Notes go into saved.repairs, up to maxRepairNotes; finish runs only when the whole read
    // succeeds.
    RepairNotes notes (saved.repairs, limits::maxRepairNotes);
    auto& edit = saved.edit;
    Fields top (root);
    // Runs to one past the largest id, since every id is kept below nextId.
    edit.nextId = int32From (top[k.nextId], 0, 0, limits::maxId + 1);

    // The room-tone switch counts only in files that also have the export switch.
    saved.roomTone = root.getDynamicObject()->hasProperty (k.exportMix) && boolFrom (top[k.roomTone]);
    saved.exportMix = boolFrom (top[k.exportMix]);
    saved.warpOn = boolFrom (top[k.warpOn]);
    saved.tempoOn = boolFrom (top[k.tempoOn]);
    // A missing bpm reads 120; anything outside 20..400 is held to it and noted.
    saved.bpm = top.real (k.bpm, 120.0, 20.0, 400.0);
    // lo is 0, so a negative bar one is held to 0 and noted.
    saved.barOne = top.position (k.barOne, 0);
    saved.workSeconds = top.real (k.workSeconds, 0.0, 0.0, 1.0e12);
    saved.edits = (int32_t) top.integer (k.edits, 0, 0, std::numeric_limits<int32_t>::max());
    // One note for all top-level members that were held.
    top.addNote ("The session", notes);

    // Written by autosaves only; an autosave without them (an older one) counts as unsaved work.
    if (const auto& path = member (root, k.sessionFile); path.isString() && juce::File::isAbsolutePath (path.toString()))
        saved.sessionFile = path.toString();
    // Left at SavedSession's own value when absent or not a bool.
    if (const auto& unsaved = member (root, k.unsaved); unsaved.isBool())
        saved.unsaved = (bool) unsaved;

    // A missing rules object reads every rule as 0.
    Fields rules (member (root, k.rules));
    const auto rule = [&rules] (const juce::Identifier& key) { return rules.single (key, 0.0f, 0.0f, limits::maxRuleSeconds); };
    edit.rules.maxPause = rule (k.maxPause);
    edit.rules.minReply = rule (k.minReply);
    edit.rules.maxReply = rule (k.maxReply);
    edit.rules.fixOverlap = rule (k.fixOverlap);
    edit.rules.fade = rule (k.fade);
    edit.rules.leadIn = rule (k.leadIn);
    edit.rules.tail = rule (k.tail);
    rules.addNote ("The timing rules", notes);

    // Each element adds exactly one track and one sync, so the two lists stay the same length and
    // index-aligned even for a damaged entry, which reads every member as missing.
    for (int i = 0; i < trackCount; ++i)
    {
        const auto& element = tracks->getReference (i);
        SavedTrack track;
        TrackSync sync;
        Fields fields (element);
        readTrack (sessionFolder, track, sync, fields);

        if (element.getDynamicObject() == nullptr)
            notes.add ("Track " + juce::String (i + 1) + " is damaged in the file; it opens without a recording.");

        fields.addNote ("Track " + juce::String (i + 1), notes);
        // Holds gain, pan and input to the editor's ranges and reports any change under the
        // track's number i.
        repairTrackSettings (track.gain, track.pan, track.input, i, notes);
        saved.tracks.push_back (std::move (track));
        edit.syncs.push_back (sync);
    }

    // Lines are left out, with a note, when they aren't objects, sit on a track outside
    // 0..trackCount-1, or have no audio.
    if (const auto* regions = arrayFrom (member (root, k.regions)))
    {
        for (const auto& element : *regions)
        {
            if (element.getDynamicObject() == nullptr)
            {
                notes.add ("A damaged line was left out.");
                continue;
            }

            int warpDropped = 0;
            Fields fields (element);
            auto clip = readClip (warpDropped, fields);

            // The track is checked after reading; a track beyond int32 was already clamped there,
            // and is still out of range.
            if (clip.track < 0 || clip.track >= trackCount)
            {
                notes.add ("Line " + juce::String (clip.id) + " was on a track the session doesn't have; it was left out.");
                continue;
            }

            // An empty or reversed audio range, such as 1000..1000, leaves nothing to play.
            if (clip.audioEnd <= clip.audioStart)
            {
                notes.add ("Line " + juce::String (clip.id) + " has no audio; it was left out.");
                continue;
            }

            // Notes come in a fixed order: values held to the file's limits, then lost warp
            // markers, then repairClip's own notes.
            fields.addNote ("Line " + juce::String (clip.id), notes);

            if (warpDropped > 0)
                notes.add ("Line " + juce::String (clip.id) + " lost " + juce::String (warpDropped)
                           + " warp marker(s) that stretched it too far.");

            repairClip (clip, notes);
            edit.clips.push_back (std::move (clip));
        }
    }

    // A marker on track -1 belongs to the timeline; a track below -1 or past the last is
    // reassigned there rather than dropped.
    if (const auto* markers = arrayFrom (member (root, k.markers)))
    {
        for (const auto& element : *markers)
        {
            if (element.getDynamicObject() == nullptr)
            {
                notes.add ("A damaged marker was left out.");
                continue;
            }

            Fields fields (element);
            Marker marker;
            marker.id = int32From (fields[k.id], 0);
            marker.name = textFrom (fields[k.name]);
            marker.track = int32From (fields[k.track], -1);
            marker.src = fields.position (k.src);
            marker.at = fields.position (k.at);
            // The note names the marker by its quoted name.
            fields.addNote (quoted (marker.name), notes);

            if (marker.track < -1 || marker.track >= trackCount)
            {
                notes.add (quoted (marker.name) + " was tied to a track the session doesn't have; it now belongs to the timeline.");
                marker.track = -1;
            }

            edit.markers.push_back (std::move (marker));
        }
    }

    // Ids come from one counter: every id ends up usable, unique and below nextId.
    repairIds (edit, notes);

    // Read with member() instead of Fields, so held values make no note; retakes are not checked
    // against line ids here.
    if (const auto* retakes = arrayFrom (member (root, k.retakes)))
    {
        for (const auto& element : *retakes)
        {
            if (element.getDynamicObject() == nullptr)
                continue;  // a suggestion only: nothing of the user's is lost

            Retake retake;
            retake.id = int32From (member (element, k.id), 0);
            retake.better = int32From (member (element, k.better), 0);
            retake.score = floatFrom (member (element, k.score), 0.0f, -floatRange, floatRange);
            retake.dismissed = boolFrom (member (element, k.dismissed));
            saved.retakes.push_back (retake);
        }
    }

    // Judged on the repaired session, with every line, marker and track offset in.
    if (isLongerThanTheLimit (saved))
        return tooLong;

    // Reached only when the session was accepted.
    notes.finish();
    return {};
}

namespace
{
/** Why text that isn't UTF-8 can't be read, when the first string holding bytes that aren't text
    is a recording's path or name, a marker's name or the saved session file's path: what it is,
    with its bytes (as escapedBytes writes them). Else "". */
juce::String textThatIsNotText (const char* data, size_t size)
{
    // The member names that the object or array open at each of the first levels stands under ("" for
    // the whole and for an array's elements), and the name before the value being read.
    constexpr int levels = 3;
    // Scans raw bytes for JSON structure, keeping the containers' names at depths 0..2 and the
    // latest key. Example: {"tracks":[{"file":"…"}]} — the array opens under "tracks" at depth 1,
    // the object at depth 2, so a bad string after key "file" is found at depth 3 with under[1] ==
    // "tracks".
    std::string under[levels], key;
    int depth = 0;

    for (size_t i = 0; i < size; ++i)
    {
        switch (data[i])
        {
            case '{': case '[':
                // Only the first three levels are named; deeper containers still raise depth.
                if (depth < levels)
                    under[depth] = key;
                ++depth;
                key.clear();
                continue;
            case '}': case ']':
                // Held at 0, so a stray closer can't send depth negative.
                depth = std::max (0, depth - 1);
                key.clear();
                continue;
            case ',':
                // A comma ends the member, so the previous key no longer applies.
                key.clear();
                continue;
            case '"':
                break;
            // Bytes outside strings (numbers, literals, colons, whitespace) are skipped.
            default:
                continue;
        }

        // One string: its bytes with the escapes of a path's own characters read back.
        std::string bytes;
        size_t end = i + 1;
        for (; end < size && data[end] != '"'; ++end)
        {
            if (data[end] == '\\' && end + 1 < size)
            {
                const char escaped = data[++end];
                if (escaped != '"' && escaped != '\\' && escaped != '/')
                    bytes += '\\';
                bytes += escaped;
            }
            else
            {
                bytes += data[end];
            }
        }

        size_t next = end + 1;
        // Whitespace is skipped to find whether a colon follows, which marks the string as a key.
        while (next < size && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) data[next]))
            ++next;

        const bool text = isWellFormedUtf8 (bytes.data(), bytes.size());
        // A well-formed value string leaves the key unchanged, so the key still holds until the
        // next comma or bracket.
        if (text && next < size && data[next] == ':')
        {
            key = std::move (bytes);
        }
        else if (! text)
        {
            const auto in = [&] (const char* list) { return depth == levels && under[1] == list; };
            const char* what = depth == 1 && key == "sessionFile" ? "The path of the session file it was saved to"
                             : in ("tracks") && key == "file"     ? "The path of one of its recordings"
                             : in ("tracks") && key == "name"     ? "The name of one of its recordings"
                             : in ("markers") && key == "name"    ? "The name of one of its markers"
                                                                  : nullptr;
            // The first bad string decides: outside the four known places the search ends with "",
            // and the caller reports the file as not a session.
            if (what == nullptr)
                return {};
            return juce::String (what) + " isn't UTF-8 text: " + escapedBytes (bytes.data(), bytes.size());
        }

        // Resume after the closing quote; an unterminated string runs end to size and ends the
        // loop.
        i = end;
    }

    return {};
}
} // namespace

juce::String readSessionFile (const juce::File& file, SavedSession& saved)
{
    juce::MemoryBlock bytes;
    // The file's size is capped before anything is read; any problem text is returned as it is.
    const auto problem = readRegularFile (file, limits::maxFileBytes, bytes);

    if (problem.isNotEmpty())
        return problem;

    auto* data = static_cast<const char*> (bytes.getData());
    size_t size = bytes.getSize();

    // A UTF-8 byte-order mark is skipped, so files that start with one read the same as those
    // without.
    if (size >= 3 && (unsigned char) data[0] == 0xef && (unsigned char) data[1] == 0xbb && (unsigned char) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    // The bytes are checked before they are converted, so text that isn't UTF-8 can be refused
    // with a reason instead of being read.
    if (! isWellFormedUtf8 (data, size))
    {
        const auto where = textThatIsNotText (data, size);
        return where.isNotEmpty() ? where : juce::String (notASession);
    }

    // The file's own folder becomes sessionFolder, so relative recording paths resolve beside the
    // session file.
    return readSessionJson (juce::String::fromUTF8 (data, (int) size), saved, file.getParentDirectory());
}

juce::String writeSessionFile (const juce::File& file, const Session& session)
{
    // Returns whatever replaceFileWithText reports.
    return replaceFileWithText (file, writeSessionJson (session));
}

} // namespace vl
