// Feeds arbitrary text to the session reader. Every accepted file must come out within the limits
// the rest of the editor relies on, must survive a write and a second read unchanged with nothing
// left to mend, and must pass through fitting, the timing engine and the maps without a sanitizer
// report. Any broken rule aborts, which libFuzzer reports as a crash.

#include "session/Json.h"
#include "session/SessionFile.h"
#include "session/TimeMaps.h"
#include "session/TimingEngine.h"
#include "session/WarpMap.h"
#include "tests/support/SessionFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
namespace limits = vl::sessionFileLimits;

// The rule text goes to stderr before the abort, so a crash report names the check that failed
// rather than only where it stopped.
void require (bool ok, const char* rule)
{
    if (! ok)
    {
        std::fprintf (stderr, "session reader broke a rule: %s\n", rule);
        std::abort();
    }
}

// Exact equality is tried first so that equal zeros and infinities pass; otherwise the gap must be
// within 1e-12 of the larger magnitude. For example, 48000 and 48000.00000000004 differ by 4e-11,
// well under 4.8e-8, so they count as the same. A NaN is never near anything.
bool near (double a, double b)
{
    return a == b || std::abs (a - b) <= 1.0e-12 * std::max (std::abs (a), std::abs (b));
}

// The range is symmetric about zero and includes maxPosition at both ends.
bool inRange (int64_t position)
{
    return position >= -limits::maxPosition && position <= limits::maxPosition;
}

void checkLimits (const vl::SavedSession& s)
{
    const auto trackCount = (int64_t) s.tracks.size();
    require (s.sampleRate >= limits::minSampleRate && s.sampleRate <= limits::maxSampleRate, "sample rate");
    require (trackCount > 0 && trackCount <= limits::maxTracks, "track count");
    // The loop below reads s.edit.syncs[i] for every track index, so the two counts must match
    // before it runs.
    require (s.edit.syncs.size() == s.tracks.size(), "one sync per track");
    require (s.bpm >= 20.0 && s.bpm <= 400.0, "bpm");
    require (s.barOne >= 0 && inRange (s.barOne) && std::isfinite (s.workSeconds) && s.edits >= 0, "session values");
    // nextId may be one past maxId, since it is the next id to hand out; every clip and marker id
    // below must be strictly under it.
    require (s.edit.nextId >= 0 && s.edit.nextId <= limits::maxId + 1, "nextId");

    for (float rule : { s.edit.rules.maxPause, s.edit.rules.minReply, s.edit.rules.maxReply, s.edit.rules.fixOverlap,
                        s.edit.rules.leadIn, s.edit.rules.tail, s.edit.rules.fade })
        require (rule >= 0.0f && rule <= limits::maxRuleSeconds, "rule");

    for (size_t i = 0; i < s.tracks.size(); ++i)
    {
        const auto& t = s.tracks[i];
        const auto& sync = s.edit.syncs[i];
        require (inRange (sync.offset) && inRange (sync.driftCentre) && std::abs (sync.drift) <= limits::maxDrift, "sync");
        require (std::isfinite (sync.maxPause) && std::isfinite (t.threshold) && std::isfinite (t.syncInfo.confidence)
                     && std::isfinite (t.syncInfo.offsetSeconds),
                 "track numbers");
        require (t.gain >= -60.0f && t.gain <= 6.0f && t.pan >= -1.0f && t.pan <= 1.0f, "gain and pan");
        require (t.input >= -1 && t.input <= limits::maxInput, "input");
        require ((int) t.syncInfo.alternatives.size() <= limits::maxAlternatives, "alternatives");
        // The method must survive a round trip through toSyncMethod, so a number the conversion
        // would change fails.
        require (t.syncInfo.method == (int32_t) vl::toSyncMethod (t.syncInfo.method), "sync method");
    }

    // Clips and markers draw from one id space, so a marker that reuses a clip's id fails its
    // insert below.
    std::set<int32_t> ids;

    for (const auto& c : s.edit.clips)
    {
        require (c.track >= 0 && c.track < trackCount, "clip track");
        require (c.id >= 0 && c.id < s.edit.nextId && ids.insert (c.id).second, "clip id");
        // The audio range must be strictly increasing, so an empty or reversed range fails.
        require (c.audioStart < c.audioEnd, "clip audio");
        require (inRange (c.start) && inRange (c.end) && inRange (c.audioStart) && inRange (c.audioEnd)
                     && inRange (c.lockedAt) && inRange (c.holdShift) && c.fadeIn >= 0 && c.fadeOut >= 0
                     && inRange (c.fadeIn) && inRange (c.fadeOut),
                 "clip positions");
        require (c.pitch >= -vl::maxPitchCents && c.pitch <= vl::maxPitchCents, "pitch");
        require (c.gainDb >= -70.0f && c.gainDb <= 24.0f && std::abs (c.fadeInCurve) <= 1.0f
                     && std::abs (c.fadeOutCurve) <= 1.0f && c.fadeInPivot >= 0.0f && c.fadeInPivot <= 1.0f
                     && c.fadeOutPivot >= 0.0f && c.fadeOutPivot <= 1.0f,
                 "clip shape");
        // A clip may be pinned only if it is also locked.
        require (! c.pinned || c.locked, "pinned without locked");

        // Neighbouring warp markers must be at least warpMarkerSpacing apart on both axes, so both
        // axes strictly increase. The slope between two markers must stay within warpMaxRatio
        // either way. If the ratio were 4, a step of 100 source samples could span 25 to 400
        // destination samples.
        for (size_t i = 1; i < c.warp.size(); ++i)
        {
            const auto ds = c.warp[i].source - c.warp[i - 1].source;
            const auto dd = c.warp[i].destination - c.warp[i - 1].destination;
            require (ds >= vl::warpMarkerSpacing && dd >= vl::warpMarkerSpacing, "warp canonical");
            require (ds <= dd * vl::warpMaxRatio && dd <= ds * vl::warpMaxRatio, "warp slope");
        }

        for (const auto& m : c.warp)
            require (inRange (m.source) && inRange (m.destination), "warp positions");
    }

    for (const auto& m : s.edit.markers)
    {
        require (m.id >= 0 && m.id < s.edit.nextId && ids.insert (m.id).second, "marker id");
        require (m.track >= -1 && m.track < trackCount && inRange (m.src) && inRange (m.at), "marker");
    }

    for (const auto& r : s.retakes)
        require (std::isfinite (r.score), "retake score");
}

// Compares the session read from the fuzzed text with the same session after a write and a second
// read. Doubles go through near because the text form may round them in the last bits.
void requireSame (const vl::SavedSession& a, const vl::SavedSession& b)
{
    require (near (a.sampleRate, b.sampleRate) && near (a.bpm, b.bpm) && near (a.workSeconds, b.workSeconds), "doubles");
    require (a.barOne == b.barOne && a.edits == b.edits && a.roomTone == b.roomTone && a.exportMix == b.exportMix
                 && a.warpOn == b.warpOn && a.tempoOn == b.tempoOn,
             "session switches");
    require (a.edit.nextId == b.edit.nextId && a.tracks.size() == b.tracks.size(), "counts");

    // These are copies, so the adjustments below change neither session passed in.
    auto edit = b.edit;
    auto original = a.edit;

    // The reader takes "lockedAt", "detached" and "pasted" of an unlocked line, and "driftCentre"
    // without a drift, as written; the writer leaves them out, so they don't survive a save.
    for (auto& c : original.clips)
        if (! c.locked)
            c.lockedAt = 0, c.detached = c.pasted = false;

    for (auto& sync : original.syncs)
        if (sync.drift == 0.0)
            sync.driftCentre = 0;

    // Drift is compared with a tolerance and then copied across, so the exact struct comparisons
    // below don't fail on a rounding difference in drift alone.
    for (size_t i = 0; i < a.edit.syncs.size(); ++i)
    {
        require (near (a.edit.syncs[i].drift, edit.syncs[i].drift), "drift");
        edit.syncs[i].drift = a.edit.syncs[i].drift;
    }

    // Compared part by part, so that a report names what changed.
    auto only = [] (vl::EditState e, bool clips, bool syncs, bool rules, bool markers)
    {
        // e is taken by value, so the clearing touches only the copy; each comparison below keeps
        // exactly one of the four parts.
        if (! clips)
            e.clips.clear();
        if (! syncs)
            e.syncs.clear();
        if (! rules)
            e.rules = {};
        if (! markers)
            e.markers.clear();
        return e;
    };

    require (only (original, true, false, false, false) == only (edit, true, false, false, false), "clips");
    require (only (original, false, true, false, false) == only (edit, false, true, false, false), "syncs");
    require (only (original, false, false, true, false) == only (edit, false, false, true, false), "rules");
    require (only (original, false, false, false, true) == only (edit, false, false, false, true), "markers");

    for (size_t i = 0; i < a.tracks.size(); ++i)
    {
        const auto& x = a.tracks[i];
        const auto& y = b.tracks[i];
        // Confidence, threshold, gain and the other settings are compared exactly, while offsets,
        // drift ppm and alternatives only have to be near.
        require (x.file == y.file && x.name == y.name, "recording");
        require (x.syncInfo.method == y.syncInfo.method && x.syncInfo.confidence == y.syncInfo.confidence
                     && near (x.syncInfo.offsetSeconds, y.syncInfo.offsetSeconds) && near (x.syncInfo.driftPpm, y.syncInfo.driftPpm)
                     && x.syncInfo.checked == y.syncInfo.checked
                     && x.syncInfo.alternatives.size() == y.syncInfo.alternatives.size(),
                 "sync info");

        for (size_t j = 0; j < x.syncInfo.alternatives.size(); ++j)
            require (near (x.syncInfo.alternatives[j], y.syncInfo.alternatives[j]), "alternative");

        require (x.threshold == y.threshold && x.bleed == y.bleed && x.muted == y.muted && x.solo == y.solo
                     && x.gain == y.gain && x.pan == y.pan && x.colour == y.colour && x.input == y.input,
                 "track settings");
    }

    // Retakes are compared index by index, so a write that reorders them also fails.
    require (a.retakes.size() == b.retakes.size(), "retakes");

    for (size_t i = 0; i < a.retakes.size(); ++i)
        require (a.retakes[i].id == b.retakes[i].id && a.retakes[i].better == b.retakes[i].better
                     && a.retakes[i].score == b.retakes[i].score && a.retakes[i].dismissed == b.retakes[i].dismissed,
                 "retake");
}
} // namespace

// A refused input is a normal outcome and returns 0; only an accepted one is checked.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);

    // readSessionFile refuses these before any text is made of them.
    if (size > (size_t) limits::maxFileBytes || ! vl::isWellFormedUtf8 (bytes, size))
        return 0;

    vl::SavedSession saved;

    // Any error text from the reader means the input was refused, and the run ends here.
    if (vl::readSessionJson (juce::String::fromUTF8 (bytes, (int) size), saved, juce::File ("/tmp/velmora-fuzz")).isNotEmpty())
        return 0;

    checkLimits (saved);

    vl::SavedSession again;
    // The second read must give no error and no repairs. Whatever the first read mended must
    // already be written out in its mended form.
    require (vl::readSessionJson (vl::writeSessionJson (vl::test::sessionFromSaved (saved)), again).isEmpty(),
             "a written session reads");
    require (again.repairs.isEmpty(), "nothing left to mend");
    requireSame (saved, again);

    // What the editor does next with a session: fit it to recordings of a minute, lay it out, map.
    auto edit = saved.edit;
    // Each track gets a recording length of one minute at the session rate; at 48000 Hz that is
    // 2,880,000 samples.
    const std::vector<int64_t> lengths (saved.tracks.size(), (int64_t) (saved.sampleRate * 60.0));
    vl::fitToRecordings (edit, lengths);
    const auto layout = vl::computeTimedLayout (edit.clips, edit.syncs, edit.rules, saved.sampleRate);

    // Each position is mapped original to timed and back, and the result is discarded, so only
    // sanitizer reports matter here. barOne is a position chosen by the file and may lie beyond
    // the layout.
    for (int64_t position : { (int64_t) 0, layout.length / 2, layout.length, saved.barOne })
        (void) vl::timedToOriginal (edit.clips, edit.syncs, layout, vl::originalToTimed (edit.clips, edit.syncs, layout, position));

    // clip is a copy, so addWarpMarker never changes edit.clips.
    for (auto clip : edit.clips)
    {
        // audioStart is mapped destination to source and back again, and neither direction may
        // give NaN, even for a clip with no warp markers.
        const double source = vl::warpDestToSource (clip.warp, (double) clip.audioStart);
        require (! std::isnan (source) && ! std::isnan (vl::warpSourceToDest (clip.warp, source)), "warp maps");
        // The new marker goes at the midpoint of the audio range, which lies inside it since
        // audioStart < audioEnd was checked; 10 and 21 give 15.
        vl::addWarpMarker (clip.warp, (clip.audioStart + clip.audioEnd) / 2, clip.audioStart, clip.audioEnd);
    }

    return 0;
}
