#pragma once

#include "analysis/FeaturePass.h"
#include "analysis/LineDetection.h"
#include "analysis/RetakeDetection.h"
#include "analysis/TaskPool.h"
#include "analysis/TurnTakingSync.h"

#include "session/Progress.h"
#include "session/Session.h"
#include "session/TrackAudio.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** Everything one analysis run produces. Line indices (in retakes and bleedLines) are positions in
    `lines`, not clip ids. */
struct AnalysisResult
{
    std::vector<TrackAnalysis> tracks;    // one per input track, in input order
    std::vector<Clip> lines;              // all lines of track 0, then of track 1, ..., each track's in time order
    std::vector<TrackSync> syncs;         // one per track: where it sits on the timeline
    std::vector<SyncInfo> syncInfo;       // one per track: how it was synced
    std::vector<RoomTone> roomTones;      // one per track after a whole run (a caller must allow fewer)
    std::vector<RetakeCandidate> retakes; // retake suggestions, then count-ins
    std::vector<int32_t> bleedLines;      // lines that are only another speaker's leak
    int32_t nextId = 1;                   // the next free clip id
};

/** The placement of one track after the first: the rule that chooses between keeping the common
    start, the leak between the microphones and the turn-taking.

    `turnTaking` is the track's turn-taking result against the reference. The two delays are in
    seconds, NaN when none was found: `delayFromReference` is the delay of this track's voice in the
    reference microphone, `delayToReference` minus the delay of the reference's voice in this track's
    microphone. Sample counts are the track's and the reference's lengths at `rate`.

    Fills `method`, `confidence`, `offsetSeconds` and `alternatives` (every turn-taking candidate
    offset, best first); the drift is left at 0. */
SyncInfo chooseTrackSync (const TurnTakingResult& turnTaking, double delayFromReference, double delayToReference,
                          int64_t trackSamples, int64_t referenceSamples, double rate, bool recordedTogether);

/** Turns a set of decoded recordings (all at `rate`, the first the reference) into one analysis:
    each track's levels, band profile, speech threshold and bleed; every line; each speaker's room
    tone; retake and count-in suggestions; the lines that are only bleed; and the placement of every
    track after the first with a description of how it was found. `result` is replaced.

    Reports, in order: "Analysing " + name at i / n for each track; "Comparing " + name + " with " +
    name at 0.5 for every ordered pair; "Looking for retakes" at 0.8; "Lining up " + name at 0.9 for
    each track after the first. While a stage runs, the current report may be sent again (same text
    and fraction, at most every 40 ms of work) so that a cancel is heard within about that time. When
    `progress` returns false the run stops and returns "cancelled" (result then holds whatever the
    finished stages wrote); otherwise it returns "". An empty `progress` reports nothing and never
    cancels. A null track counts as an empty recording. A rate that is not a positive number is
    refused with an error text before anything is reported.

    recordedTogether: the recordings are the takes of one multitrack recording, so every track keeps
    the common start.

    threads: how many threads analyse the tracks and search the pairs (0 = analysisThreads()). The
    result is the same for any number. Reports and the cancel are heard on the calling thread; the
    tracks are only read. */
juce::String runAnalysis (const std::vector<std::shared_ptr<TrackAudio>>& tracks, double rate,
                          const LineOptions& lineOptions, AnalysisResult& result, const ProgressCallback& progress,
                          bool recordedTogether, int threads = 0);

} // namespace vl
