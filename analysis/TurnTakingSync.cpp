/*
 * Finds the time offset between two speakers' tracks from turn-taking alone. speechSegments turns
 * clips into sorted segments in seconds. alignByTurnTaking then scores every 10 ms offset with
 * scoreOffset, which rewards line ends the other speaker answers soon after (countReplies) and
 * penalises both talking at once. The centre of the best plateau is refined by refineOffset until
 * the median reply gaps (replyGaps) of the two directions agree, and measureReplies estimates how
 * closely those gaps pin it. Other well-separated peaks become extra candidates, and
 * turnTakingConfidence folds margin, score and evidence into 0..1.
 */
#include "TurnTakingSync.h"
#include "Statistics.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
// Equal to the OffsetScore default, so offsets that can't be scored and untouched scan slots look
// alike; the later tests against -1e8 pick out both.
constexpr double notScorable = -1e9;
constexpr double stepSeconds = 0.01;
// Peaks closer than this to the best plateau or to a chosen peak count as the same placement, both
// for the runner-up and for extra candidates.
constexpr int peakExclusionSteps = 100; // 1 s at 10 ms steps

std::vector<double> startsOf (const std::vector<SpeechSegment>& segments)
{
    std::vector<double> starts;
    starts.reserve (segments.size());

    for (auto& s : segments)
        starts.push_back (s.start);

    return starts;
}

double speechTotal (const std::vector<SpeechSegment>& segments)
{
    double total = 0.0;

    for (auto& s : segments)
        total += s.end - s.start;

    return total;
}

// When lines overlap, ends need not rise with starts, so the whole list is searched. It needs at
// least one segment, which scoreOffset checks before calling it.
double latestEnd (const std::vector<SpeechSegment>& segments)
{
    double latest = segments.front().end;

    for (auto& s : segments)
        latest = std::max (latest, s.end);

    return latest;
}

} // namespace

std::vector<SpeechSegment> speechSegments (const std::vector<Clip>& clips, int32_t track, double rate)
{
    std::vector<SpeechSegment> segments;

    // Written as a negation so that a NaN rate, for which every comparison is false, also gives no
    // segments.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return segments;

    for (auto& clip : clips)
        if (clip.track == track)
            segments.push_back ({ (double) clip.start / rate, (double) clip.end / rate });

    // Stable, so lines with the same start and end keep their clip order.
    std::stable_sort (segments.begin(), segments.end(),
                      [] (const SpeechSegment& x, const SpeechSegment& y)
                      { return x.start < y.start || (x.start == y.start && x.end < y.end); });

    return segments;
}

ReplyCount countReplies (const std::vector<SpeechSegment>& segments, const std::vector<double>& otherStarts,
                         double offset, double lo, double hi, double before, double after)
{
    ReplyCount count;
    size_t p = 0;

    for (auto& segment : segments)
    {
        const double e = segment.end;

        if (! (lo <= e && e < hi))
            continue;

        ++count.ends;

        // p never moves back, so the other speaker's starts are walked once across all ends. With
        // before 0.3 and an end at 10.0, a shifted start at 9.6 is passed (9.7 > 9.6), but one at
        // 9.8 stops the walk.
        while (p < otherStarts.size() && e - before > offset + otherStarts[p])
            ++p;

        // No start is left at or after e - before: this end counts, but it can't be answered.
        if (p == otherStarts.size())
            continue;

        // Only the first start that is not too early is tried. With after 1.2, a start at 9.8 or
        // at 11.2 answers an end at 10.0, but one at 11.3 does not.
        if (e + after >= offset + otherStarts[p])
            ++count.replies;
    }

    return count;
}

OffsetScore scoreOffset (const std::vector<SpeechSegment>& a, const std::vector<SpeechSegment>& b,
                         const std::vector<double>& startsA, const std::vector<double>& startsB, double offset,
                         double minCommon, double totalA, double totalB)
{
    if (a.empty() || b.empty())
        return {};

    // The span in a's time where both tracks have lines, widened by a second on each side. a from
    // 0 to 100 s and b from 0 to 80 s at offset 30 give 29 .. 101.
    const double lo = std::max (a.front().start, b.front().start + offset) - 1.0;
    const double hi = std::min (latestEnd (a), latestEnd (b) + offset) + 1.0;

    // Tracks that don't meet at this offset can't be scored.
    if (! (lo < hi))
        return {};

    double commonA = 0.0;

    for (auto& s : a)
        commonA += std::max (0.0, std::min (hi, s.end) - std::max (lo, s.start));

    // The same span moved into b's own time, so b's segments need no shifting.
    const double loB = lo - offset, hiB = hi - offset;
    double commonB = 0.0;

    for (auto& s : b)
        commonB += std::max (0.0, std::min (hiB, s.end) - std::max (loB, s.start));

    // An offset where either track has less speech inside the span than minCommon is not scored;
    // alignByTurnTaking sets minCommon to half the smaller speech total.
    if (std::min (commonA, commonB) < minCommon)
        return {};

    // Both talking: j only moves forward; the inner walk looks ahead from it.
    double bothTalking = 0.0;
    size_t j = 0;

    for (auto& sa : a)
    {
        // b lines that end, shifted, at or before this line's start can't overlap it or any later
        // line of a, since a's starts rise.
        while (j < b.size() && sa.start >= b[j].end + offset)
            ++j;

        // Walks the b lines that start before this line ends and adds each shared stretch; lines
        // that don't overlap add zero.
        for (size_t k = j; k < b.size() && sa.end > b[k].start + offset; ++k)
            bothTalking +=
                std::max (0.0, std::min (b[k].end + offset, sa.end) - std::max (b[k].start + offset, sa.start));
    }

    OffsetScore result;
    // Divided by the smaller total, so a quiet speaker who is talked over counts fully.
    result.overlap = bothTalking / std::min (totalA, totalB);

    // Every end is counted, not just those in the common span (lo and hi at ±1e18). The second
    // call swaps the roles and negates the offset, which takes a's starts into b's time.
    const auto r1 = countReplies (a, startsB, offset, -1e18, 1e18, 0.3, 1.2);
    const auto r2 = countReplies (b, startsA, -offset, -1e18, 1e18, 0.3, 1.2);

    // max(1, ...) gives a rate of 0 when there are no ends, instead of dividing by zero.
    result.replyRate = (double) (r1.replies + r2.replies) / (double) std::max (1, r1.ends + r2.ends);
    // Overlap weighs three times as much as replies: answering 60% of ends with 10% overlap scores
    // 0.6 - 0.3 = 0.3.
    result.score = result.replyRate - 3.0 * result.overlap;
    return result;
}

std::vector<double> replyGaps (const std::vector<SpeechSegment>& segments, const std::vector<double>& ownStarts,
                               const std::vector<double>& otherStarts, double offset, double before, double after)
{
    std::vector<double> gaps;
    size_t i = 0;

    for (size_t j = 0; j < segments.size(); ++j)
    {
        const double e = segments[j].end;

        while (i < otherStarts.size() && e - before > offset + otherStarts[i])
            ++i;

        // Once the other speaker's starts run out, the walk stops and no later end gets a gap.
        if (i == otherStarts.size())
            break;

        const double s = offset + otherStarts[i];
        // ownStarts must line up with segments, as startsOf gives, so index j + 1 is this
        // speaker's next line; the last line has no next one.
        const double next = j + 1 < ownStarts.size() ? ownStarts[j + 1] : 1e18;

        // A gap can be negative, down to -before, when the answer starts just before the line
        // ends. A start that comes after the same speaker starts again is not taken as an answer.
        if (s <= e + after && s < next)
            gaps.push_back (s - e);
    }

    return gaps;
}

double refineOffset (const std::vector<SpeechSegment>& a, const std::vector<SpeechSegment>& b, double offset)
{
    const auto startsA = startsOf (a);
    const auto startsB = startsOf (b);

    for (int pass = 0; pass < 4; ++pass)
    {
        const auto gapsAB = replyGaps (a, startsA, startsB, offset, 0.4, 1.5);
        // The reverse direction uses the negated offset, so b's ends are matched against a's
        // starts in b's time.
        const auto gapsBA = replyGaps (b, startsB, startsA, -offset, 0.4, 1.5);

        // With fewer than three gaps in either direction, the offset is left as it stands.
        if (gapsAB.size() < 3 || gapsBA.size() < 3)
            break;

        // A track placed too late makes the reference's answers look later and its own sooner by the
        // same amount: half the difference is the error. The step, not the offset, is limited.
        const double step = (upperMedian (gapsAB) - upperMedian (gapsBA)) / 2.0;
        // Medians of 0.5 s (a to b) and 0.3 s (b to a) give a step of 0.1, which moves the offset
        // 0.1 s earlier; a step of 0.8 moves it only 0.3.
        offset -= std::clamp (step, -0.3, 0.3);

        // Under 5 ms, half a scan step, the medians count as agreeing; otherwise at most four
        // passes run.
        if (std::abs (step) < 0.005)
            break;
    }

    return offset;
}

namespace
{
/** The replies the placement rests on and how closely they pin it: the refinement sets the offset
    where the median reply gaps of both directions agree, so its error is half that of the
    difference of two medians (each about 1.25 standard deviations over the root of its count). */
void measureReplies (const std::vector<SpeechSegment>& a, const std::vector<SpeechSegment>& b,
                     const std::vector<double>& startsA, const std::vector<double>& startsB, double offset,
                     TurnTakingResult& result)
{
    // Uses the same windows as refineOffset, so it measures the gaps the final offset was balanced
    // on.
    const auto gAB = replyGaps (a, startsA, startsB, offset, 0.4, 1.5);
    const auto gBA = replyGaps (b, startsB, startsA, -offset, 0.4, 1.5);
    result.replies = (int32_t) (gAB.size() + gBA.size());

    // Spread as 1.4826 median absolute deviations: a few stray gaps do not widen it.
    const auto medianError = [] (const std::vector<double>& gaps)
    {
        if (gaps.size() < 2)
            return 1.0; // a second: nothing pinned
        const double middle = upperMedian (gaps);
        std::vector<double> deviations;
        for (auto g : gaps)
            deviations.push_back (std::abs (g - middle));
        const double spread = 1.4826 * upperMedian (deviations);
        // 9 gaps with a spread of 0.06 give 1.2533 × 0.06 / 3 ≈ 0.025 s.
        return 1.2533 * spread / std::sqrt ((double) gaps.size());
    };
    // Half the root of the summed squares: errors of 0.04 and 0.03 give 0.5 × 0.05 = 0.025 s.
    result.offsetErrorSeconds = 0.5 * std::hypot (medianError (gAB), medianError (gBA));
}
} // namespace

TurnTakingResult alignByTurnTaking (const std::vector<SpeechSegment>& reference,
                                    const std::vector<SpeechSegment>& track, double maxLagSeconds,
                                    const CancelCheck& cancelled)
{
    TurnTakingResult result;

    if (reference.size() < 3 || track.size() < 3)
        return result;

    const auto startsA = startsOf (reference);
    const auto startsB = startsOf (track);
    const double totalA = speechTotal (reference);
    const double totalB = speechTotal (track);
    const double minCommon = 0.5 * std::min (totalA, totalB);

    // A lag that is not a number or negative searches offset 0 only; a day is more than any recording.
    const double maxLag = std::isfinite (maxLagSeconds) ? std::clamp (maxLagSeconds, 0.0, 86400.0) : 0.0;
    // A maxLag of 2 s gives L = 200 and 401 trial offsets: index 0 is at -2.00 s, 200 at 0 and 400
    // at +2.00 s.
    const long L = std::lround (maxLag / stepSeconds);
    const auto count = (size_t) (2 * L + 1);

    std::vector<double> scores (count, notScorable);
    auto offsetOf = [L] (long index) { return (double) (index - L) * stepSeconds; };

    long best = -1;

    for (long i = 0; i < (long) count; ++i)
    {
        // An hour's lines take some 5 us an offset: a look at the cancel check every 1024 offsets.
        if ((i & 1023) == 0 && cancelled && cancelled())
            return {};

        scores[(size_t) i] =
            scoreOffset (reference, track, startsA, startsB, offsetOf (i), minCommon, totalA, totalB).score;

        // Strict > keeps the earliest of equal best scores; the plateau below widens from it
        // anyway.
        if (best < 0 || scores[(size_t) i] > scores[(size_t) best])
            best = i;
    }

    // Every offset was unscorable, so nothing is found.
    if (best < 0 || scores[(size_t) best] <= -1e8)
        return result;

    const double bestScore = scores[(size_t) best];
    const double limit = bestScore - 0.02;

    long left = best, right = best;

    // The plateau is the unbroken run of neighbours within 0.02 of the best. Its centre is
    // refined, not the first best index, so a flat top from 0.40 to 0.60 s starts refinement at
    // 0.50 s.
    while (left > 0 && scores[(size_t) left - 1] >= limit)
        --left;

    while (right + 1 < (long) count && scores[(size_t) right + 1] >= limit)
        ++right;

    const long centre = (left + right) / 2;

    double runnerUp = notScorable;

    // The runner-up is taken only more than 100 steps (1 s) beyond either plateau edge.
    for (long i = 0; i < (long) count; ++i)
        if (i < left - peakExclusionSteps || i > right + peakExclusionSteps)
            runnerUp = std::max (runnerUp, scores[(size_t) i]);

    const double offset = refineOffset (reference, track, offsetOf (centre));
    const auto s = scoreOffset (reference, track, startsA, startsB, offset, minCommon, totalA, totalB);

    result.found = true;
    result.offsetSeconds = offset;
    result.score = (float) s.score;
    result.overlap = (float) s.overlap;
    result.replyRate = (float) s.replyRate;
    // A runner-up below -1, including none at all, counts as -1, so a lone peak of 0.3 has a
    // margin of 1.3.
    result.margin = (float) (bestScore - std::max (-1.0, runnerUp));
    result.plateauSeconds = (double) (right - left) * stepSeconds;
    measureReplies (reference, track, startsA, startsB, offset, result);
    // The first candidate carries the scan score of the peak, not the score at the refined offset
    // stored in result.score.
    result.candidates.push_back ({ offset, (float) bestScore });

    std::vector<long> chosen{ centre };

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        long peak = -1;

        for (long i = 0; i < (long) count; ++i)
        {
            const double v = scores[(size_t) i];

            if (v <= -1e8)
                continue;

            // >= on both sides lets every index of a flat top count as a peak; the scan's ends
            // count on their open side.
            const bool risesTo = i == 0 || v >= scores[(size_t) i - 1];
            const bool fallsFrom = i + 1 == (long) count || v >= scores[(size_t) i + 1];

            if (! risesTo || ! fallsFrom)
                continue;

            // Distance is measured from each chosen index, which for the best is the plateau
            // centre, not its edges.
            const bool farFromChosen = std::all_of (chosen.begin(), chosen.end(),
                                                    [i] (long c) { return std::abs (i - c) > peakExclusionSteps; });

            if (farFromChosen && (peak < 0 || v > scores[(size_t) peak]))
                peak = i;
        }

        // Stops when no such peak is left or the highest is more than 0.3 below the best.
        if (peak < 0 || scores[(size_t) peak] < bestScore - 0.3)
            break;

        // The peak is chosen even if its refined offset repeats an earlier candidate, so the next
        // attempt looks elsewhere.
        chosen.push_back (peak);

        const double o = refineOffset (reference, track, offsetOf (peak));
        // A refined offset within 0.5 s of a listed candidate is dropped. Each attempt takes the
        // highest peak left, so candidates come in falling score order.
        const bool distinct =
            std::all_of (result.candidates.begin(), result.candidates.end(),
                         [o] (const TurnTakingResult::Candidate& c) { return std::abs (o - c.offsetSeconds) > 0.5; });

        if (distinct)
            result.candidates.push_back ({ o, (float) scores[(size_t) peak] });
    }

    return result;
}

float turnTakingConfidence (const TurnTakingResult& result)
{
    if (! result.found)
        return 0.0f;
    // 10 replies give 0.5, an error of 0.08 s gives 0.5 and a plateau of 0.5 s gives 2, so the
    // evidence is 0.5. With a margin of 0.2 (0.8) and a score of 0.3 (0.75), the confidence is
    // 0.5.
    const auto evidence = std::min ({ (double) result.replies / fullConfidenceReplies,
                                      fullConfidenceErrorSeconds / std::max (1e-9, result.offsetErrorSeconds),
                                      fullConfidencePlateauSeconds / std::max (1e-9, result.plateauSeconds) });
    return std::clamp (std::min ({ 4.0f * result.margin, 2.5f * result.score, (float) evidence }), 0.0f, 1.0f);
}

} // namespace vl
