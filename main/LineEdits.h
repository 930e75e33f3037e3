#pragma once

#include "session/Session.h"
#include "session/TimingEngine.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vl
{

/** Where a clip's line starts on the shown timeline: its timed start in the Timed view (-1 when it
    isn't placed), its track's offset + start in the Original view; -1 for an index outside the
    clips. Read from the session and layout themselves, so it holds straight after an edit. */
int64_t lineTimelineStart (const Session& session, const TimedLayout& layout, bool timed, int clip);

/** A line's audio on the shown timeline, [left, right); only meaningful when start >= 0. */
struct LineEdges
{
    int64_t start = -1;  // the line's timeline start, -1 when not placed
    int64_t left = 0, right = 0;

    bool placed() const noexcept { return start >= 0; }
};

LineEdges lineEdges (const Session& session, const TimedLayout& layout, bool timed, int clip);

/** (int64) (rate x milliseconds / 1000), truncated: the 2, 5, 10 and 20 ms margins of the commands. */
int64_t marginSamples (double sampleRate, double milliseconds);

/** The shortest piece a cut makes or leaves: 2 ms, at least one sample. */
int64_t shortestCutPiece (double sampleRate);

/** The clip's track, or null when its number names no track of the session. */
const Track* trackOf (const Session& session, const Clip& clip);

/** The half-open index range [first, last) of the regions that overlap [from, to), found by binary
    search in regions sorted by start and not overlapping each other. */
std::pair<size_t, size_t> overlappingRegions (const std::vector<SampleRange>& regions, int64_t from, int64_t to);

/** Where a piece `length` long, wanted at `wanted`, goes among the taken spans of its track (sorted
    by start): max(wanted, 0) when that is free, else the nearest spot inside a gap long enough for
    it (the earlier gap on a tie), else max(wanted, 0) all the same. */
int64_t nearestFreeSpot (const std::vector<SampleRange>& taken, int64_t wanted, int64_t length);

/** Splits clip `id` at source position `at` as splitClip does (both parts at least minPiece long);
    when the clip was locked, both parts stay locked where the whole line was, with its detached
    and pasted flags. The new id, or -1 when nothing was split. */
int32_t splitInPlace (std::vector<Clip>& clips, int32_t id, int64_t at, int32_t& nextId, int64_t minPiece);

/** Cuts the source stretch [from, to) (clamped to the clip's audio) out of clip `id`: splits at
    from and at to where at least minPiece is left outside, and leaves the middle as a left-out cut
    line (marked bleed when asked); a locked clip's tail closes up to where the stretch began.
    Returns the middle's id, or -1 (nothing changed) when the clip is missing or the stretch is
    shorter than minPiece. */
int32_t cutStretchOut (std::vector<Clip>& clips, int32_t id, int64_t from, int64_t to, bool bleed, int32_t& nextId,
                       int64_t minPiece);

/** A source stretch of one clip. */
struct ClipStretch
{
    int32_t id = 0;
    int64_t from = 0, to = 0;
};

/** cutStretchOut for each stretch in the order given, with the same result, in one pass over the
    clips: each clip is cut apart on its own and put back once, so the cost is linear in the clips
    and the stretches rather than a list insertion per cut. Returns how many stretches were cut. */
int cutStretchesOut (std::vector<Clip>& clips, const std::vector<ClipStretch>& stretches, bool bleed, int32_t& nextId,
                     int64_t minPiece);

/** n + " clip" or " clips". */
juce::String clipCount (int n);

/** "Copied 3 clips (12.50 s). Ctrl+V pastes at the playhead (in the Timed view)." */
juce::String copiedText (int pieces, double seconds);

/** A clip pitch: "as recorded" for 0, else the nearest semitones and the cents left over,
    "+3 st -50 cents", "-2 st +50 cents", "+1 st". */
juce::String clipPitchText (int cents);

/** round (gainDb x 10) / 10 (halves away from zero) within -70..24 dB. */
float roundClipGain (double gainDb);

} // namespace vl
