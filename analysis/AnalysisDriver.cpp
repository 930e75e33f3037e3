#include "AnalysisDriver.h"

#include "BleedRegions.h"
#include "ClockDrift.h"
#include "CountIns.h"
#include "LeakDetection.h"
#include "RoomToneCapture.h"
#include "SpeechThreshold.h"
#include "TaskPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace vl
{

namespace
{
constexpr double leakLagSeconds = 60.0;
constexpr double turnTakingLagSeconds = 120.0;
constexpr double roomToneSeconds = 4.0;
constexpr double retakeWindowSeconds = 30.0;
constexpr float retakeMinScore = 0.35f;
constexpr double retakeMinLineSeconds = 1.0;
constexpr double retakeTalkLimitSeconds = 3.0;

/** The run's reports and its cancelled flag. Used on the driver's thread only. */
class Reporter
{
public:
    explicit Reporter (const ProgressCallback& callback) : progress (callback) {}

    /** Sends a report; true when the run goes on. */
    bool report (const juce::String& newText, float newFraction)
    {
        text = newText;
        fraction = newFraction;
        return call();
    }

    /** The stages' cancel check. A stage that runs long without a report would not hear a cancel
        until its end, so the current report is sent again once 40 ms have passed since the last. */
    bool isCancelled()
    {
        if (cancelled.load())
            return true;
        if (progress && std::chrono::steady_clock::now() - lastCall >= std::chrono::milliseconds (40))
            call();
        return cancelled.load();
    }

    bool wasCancelled() const { return cancelled.load(); }

private:
    bool call()
    {
        if (progress)
        {
            lastCall = std::chrono::steady_clock::now();
            if (! progress (text, fraction))
                cancelled.store (true);
        }
        return ! cancelled.load();
    }

    const ProgressCallback& progress;
    std::atomic<bool> cancelled{ false };
    juce::String text;
    float fraction = 0.0f;
    std::chrono::steady_clock::time_point lastCall = std::chrono::steady_clock::now();
};

const juce::String cancelledText ("cancelled");

} // namespace

SyncInfo chooseTrackSync (const TurnTakingResult& turnTaking, double delayFromReference, double delayToReference,
                          int64_t trackSamples, int64_t referenceSamples, double rate, bool recordedTogether)
{
    SyncInfo info;
    for (size_t c = 1; c < turnTaking.candidates.size(); ++c)
        info.alternatives.push_back (turnTaking.candidates[c].offsetSeconds);
    if (turnTaking.found)
        info.alternatives.insert (info.alternatives.begin(), turnTaking.offsetSeconds);

    const auto keepCommonStart = [&info]
    {
        info.method = (int32_t) SyncMethod::SameLength;
        info.confidence = 1.0f;
        info.offsetSeconds = 0.0;
        return info;
    };
    if (recordedTogether)
        return keepCommonStart();

    // Within 10 ms of each other the recordings are taken as started together, unless the
    // turn-taking is sure they lie more than a second apart.
    const auto tolerance = (int64_t) (rate * 0.01);
    const float turnConfidence = turnTakingConfidence (turnTaking);
    const bool sameLength = std::abs (trackSamples - referenceSamples) <= tolerance;
    if (sameLength && (! turnTaking.found || turnConfidence < 0.8f || std::abs (turnTaking.offsetSeconds) <= 1.0))
        return keepCommonStart();

    const bool hasFrom = ! std::isnan (delayFromReference), hasTo = ! std::isnan (delayToReference);
    if (hasFrom || hasTo)
    {
        info.method = (int32_t) SyncMethod::Leak;
        info.confidence = 1.0f;
        info.offsetSeconds = hasFrom && hasTo ? (delayFromReference + delayToReference) / 2.0
                                              : (hasFrom ? delayFromReference : delayToReference);
        return info;
    }

    if (turnTaking.found)
    {
        info.method = (int32_t) SyncMethod::TurnTaking;
        info.confidence = turnConfidence;
        info.offsetSeconds = turnTaking.offsetSeconds;
    }
    return info;
}

juce::String runAnalysis (const std::vector<std::shared_ptr<TrackAudio>>& tracks, double rate,
                          const LineOptions& lineOptions, AnalysisResult& result, const ProgressCallback& progress,
                          bool recordedTogether, int threads)
{
    Reporter reporter (progress);
    const CancelCheck cancelCheck = [&reporter] { return reporter.isCancelled(); };
    // Stages run on the pool's threads read the flag only; reports stay on this thread.
    const CancelCheck poolCancelCheck = [&reporter] { return reporter.wasCancelled(); };
    const int poolThreads = threads > 0 ? threads : analysisThreads();
    const auto keepGoing = [&reporter] { return ! reporter.isCancelled(); };

    const size_t n = tracks.size();
    const auto nameOf = [&] (size_t i) { return tracks[i] != nullptr ? tracks[i]->name : juce::String(); };
    const auto sizeOf = [&] (size_t i) { return tracks[i] != nullptr ? tracks[i]->size() : (int64_t) 0; };

    // Reset.
    result = AnalysisResult{};
    result.tracks.resize (n);
    result.syncs.resize (n);
    result.syncInfo.resize (n);

    // Frames, offsets and tolerances all come from the rate.
    if (! (std::isfinite (rate) && rate > 0.0))
        return "Couldn't analyse the recordings: their sample rate is unknown.";

    // Levels and band profile of each track, the tracks on the pool; each report is made when the
    // stage reaches its track, as a run on one thread makes them. With other tracks to compare it
    // with, what every leak search of the track reads is prepared there too, once for all its pairs.
    // The pool starts once the first report is through.
    std::vector<LeakTrack> leakTracks (n > 1 ? n : 0);
    {
        std::unique_ptr<TaskPool> pool;
        for (size_t i = 0; i < n; ++i)
        {
            if (! reporter.report ("Analysing " + nameOf (i), (float) i / (float) std::max<size_t> (n, 1)))
                return cancelledText;
            if (pool == nullptr)
                pool = std::make_unique<TaskPool> (n, poolThreads,
                                                   [&] (size_t t)
                                                   {
                                                       if (tracks[t] == nullptr)
                                                           return;
                                                       analyseTrack (*tracks[t], rate, result.tracks[t],
                                                                     poolCancelCheck);
                                                       if (n > 1 && ! poolCancelCheck())
                                                           leakTracks[t] = prepareLeakTrack (result.tracks[t].profile);
                                                   });
            if (! pool->waitFor (i, keepGoing) || reporter.wasCancelled())
                return cancelledText;
        }
    }

    // Each microphone searched for every other speaker's voice: bleed, leak level, threshold.
    const double noDelay = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> delayFromReference (n, noDelay), delayToReference (n, noDelay);
    std::vector<std::vector<OffsetMeasure>> leakOffsets (n); // each track's offset, window by window
    // Every ordered pair searched on the pool, each into its own slot; the results are taken in
    // the order of the pairs.
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k)
            if (k != i)
                pairs.push_back ({ i, k });
    std::vector<LeakResult> leaks (pairs.size());
    std::unique_ptr<TaskPool> pairPool; // started once the first pair's report is through
    const auto searchPair = [&] (size_t p)
    {
        const auto [i, k] = pairs[p];
        leaks[p] = detectLeakAcrossOverlap (result.tracks[i].profile, &leakTracks[i], result.tracks[k].profile,
                                            &leakTracks[k], leakLagSeconds, poolCancelCheck);
    };

    for (size_t i = 0, p = 0; i < n; ++i)
    {
        auto& analysis = result.tracks[i];
        for (size_t k = 0; k < n; ++k)
        {
            if (k == i)
                continue;
            if (! reporter.report ("Comparing " + nameOf (i) + " with " + nameOf (k), 0.5f))
                return cancelledText;
            if (pairPool == nullptr)
                pairPool = std::make_unique<TaskPool> (pairs.size(), poolThreads, searchPair);
            if (! pairPool->waitFor (p, keepGoing) || reporter.wasCancelled())
                return cancelledText;

            auto leak = std::move (leaks[p++]);
            if (! leak.found)
                continue;

            const auto regions = findBleedRegions (leak, analysis.hop, sizeOf (i), rate, BleedOptions{ 50.0f });
            analysis.bleed.insert (analysis.bleed.end(), regions.regions.begin(), regions.regions.end());
            analysis.hasBleed = true;
            analysis.leakDb = leak.leakDb;
            if (i == 0)
            {
                delayFromReference[k] = leak.delaySeconds;
                for (const auto& lag : leak.lags)
                    leakOffsets[k].push_back ({ lag.seconds - lag.delaySeconds, lag.delaySeconds, 0 });
            }
            else if (k == 0)
            {
                delayToReference[i] = -(double) leak.delaySeconds;
                for (const auto& lag : leak.lags)
                    leakOffsets[i].push_back ({ lag.seconds, -lag.delaySeconds, 1 });
            }
        }

        // Ranges from different speakers interleave; equal starts keep the order they were found in.
        std::stable_sort (analysis.bleed.begin(), analysis.bleed.end(),
                          [] (const SampleRange& a, const SampleRange& b) { return a.start < b.start; });
        analysis.thresholdDb = analysis.hasBleed
                                   ? autoThresholdWithBleed (analysis.levelsDb, analysis.bleed, analysis.hop)
                                   : autoThreshold (analysis.levelsDb);
        if (cancelCheck())
            return cancelledText;
    }

    pairPool.reset();
    leakTracks = {};

    // Lines, ids counting on across the tracks.
    for (size_t t = 0; t < n; ++t)
    {
        const auto& analysis = result.tracks[t];
        const auto clips = detectLines (analysis.levelsDb, analysis.hop, sizeOf (t), rate, analysis.thresholdDb,
                                        lineOptions, analysis.bleed, (int32_t) t, result.nextId);
        result.lines.insert (result.lines.end(), clips.begin(), clips.end());
        if (cancelCheck())
            return cancelledText;
    }

    // Room tone from each speaker's pauses.
    for (size_t t = 0; t < n; ++t)
    {
        result.roomTones.push_back (makeRoomTone (tracks[t] != nullptr ? tracks[t]->data() : nullptr, sizeOf (t), rate,
                                                  result.lines, (int32_t) t, result.tracks[t].bleed, roomToneSeconds));
        if (cancelCheck())
            return cancelledText;
    }

    // Retakes inside each speaker's track.
    if (! reporter.report ("Looking for retakes", 0.8f))
        return cancelledText;
    const int32_t hop = n > 0 ? result.tracks[0].hop : 480;
    {
        std::vector<const BandProfile*> profiles;
        for (const auto& analysis : result.tracks)
            profiles.push_back (&analysis.profile);
        result.retakes = findRetakes (result.lines, profiles, hop, rate, retakeWindowSeconds, retakeMinScore,
                                      retakeMinLineSeconds, cancelCheck, poolThreads);
        if (reporter.wasCancelled())
            return cancelledText;
    }

    // Every track after the first placed against the reference.
    if (n > 0)
    {
        const auto reference = speechSegments (result.lines, 0, rate);
        for (size_t t = 1; t < n; ++t)
        {
            if (! reporter.report ("Lining up " + nameOf (t), 0.9f))
                return cancelledText;

            const auto segments = speechSegments (result.lines, (int32_t) t, rate);
            const auto turnTaking = alignByTurnTaking (reference, segments, turnTakingLagSeconds, cancelCheck);
            if (reporter.wasCancelled())
                return cancelledText;

            auto& info = result.syncInfo[t];
            auto& sync = result.syncs[t];
            info = chooseTrackSync (turnTaking, delayFromReference[t], delayToReference[t], sizeOf (t), sizeOf (0),
                                    rate, recordedTogether);
            // The leak's delay, measured window by window, follows the drift far more closely than
            // the reply gaps do: with a leak, it alone decides, and the offset is the line's at its centre.
            DriftResult drift;
            if (info.method == (int32_t) SyncMethod::Leak)
            {
                double offsetAtCentre = info.offsetSeconds;
                drift = driftFromOffsets (leakOffsets[t], &offsetAtCentre);
                if (drift.ok)
                    info.offsetSeconds = offsetAtCentre;
            }
            else if (info.method == (int32_t) SyncMethod::TurnTaking)
            {
                drift = estimateDrift (reference, segments, info.offsetSeconds);
            }
            sync.offset = std::llrint (rate * info.offsetSeconds);
            if (drift.ok)
            {
                sync.drift = drift.drift;
                sync.driftCentre = std::llrint (rate * drift.centreSeconds);
                info.driftPpm = drift.drift * 1e6;
            }
        }
    }

    std::vector<int64_t> offsets;
    for (const auto& sync : result.syncs)
        offsets.push_back (sync.offset);

    // A line said again after the others talked for a while was part of the conversation.
    std::erase_if (result.retakes, [&] (const RetakeCandidate& c)
                   { return othersTalkBetween (c, result.lines, offsets, retakeTalkLimitSeconds, rate); });

    // Lines that are only another speaker's leak, and no retakes that name them.
    {
        std::vector<const std::vector<float>*> levels;
        std::vector<bool> hasBleed;
        for (const auto& analysis : result.tracks)
        {
            levels.push_back (&analysis.levelsDb);
            hasBleed.push_back (analysis.hasBleed);
        }
        result.bleedLines =
            findBleedLines (result.lines, levels, hop, offsets, BleedLineOptions{ 10.0f, 0.7f, 0.85f, 50 }, hasBleed);
        if (cancelCheck())
            return cancelledText;

        std::vector<bool> isBleed (result.lines.size(), false);
        for (auto b : result.bleedLines)
            isBleed[(size_t) b] = true;
        const auto names = [&] (int32_t line)
        { return line >= 0 && (size_t) line < isBleed.size() && isBleed[(size_t) line]; };
        std::erase_if (result.retakes, [&] (const RetakeCandidate& c) { return names (c.clip) || names (c.better); });
    }

    // Count-ins, each replacing any retake suggestion for the same line.
    const auto countIns = findCountIns (result.lines, offsets, rate, CountInOptions{ 60.0, 0.6, 0.55, 1.5, 1.35, 3 });
    for (auto c : countIns)
    {
        std::erase_if (result.retakes, [c] (const RetakeCandidate& r) { return r.clip == c; });
        result.retakes.push_back ({ c, -1, 1.0f, -1 });
    }
    return {};
}

} // namespace vl
