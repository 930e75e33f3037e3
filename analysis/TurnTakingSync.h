#pragma once

#include "session/Progress.h"
#include "session/Session.h"

#include <vector>

namespace vl
{

/** One line of one track, in seconds of the track's own time. */
struct SpeechSegment
{
    double start = 0.0;
    double end = 0.0;

    bool operator== (const SpeechSegment&) const = default;
};

/** Line ends of one speaker and how many of them the other speaker answered in time. */
struct ReplyCount
{
    int replies = 0;
    int ends = 0;
};

/** How well one trial offset fits the turn-taking. The default is the not-scorable value. */
struct OffsetScore
{
    double score = -1e9;    // replyRate - 3 x overlap
    double overlap = 1.0;   // both-talking time over the smaller speech total
    double replyRate = 0.0; // answered ends over all ends, both directions
};

/** Where the turn-taking puts a track against the reference. A time x of the track lies at
    x + offsetSeconds on the reference's time, so a track that started recording late has a positive
    offset. */
struct TurnTakingResult
{
    struct Candidate
    {
        double offsetSeconds = 0.0;
        float score = 0.0f; // the scan score of its peak
    };

    bool found = false;
    double offsetSeconds = 0.0;
    float score = 0.0f;
    float margin = 0.0f; // how far the best score stands above the best one more than 1 s away
    float overlap = 0.0f;
    float replyRate = 0.0f;
    std::vector<Candidate> candidates; // best first; the first is offsetSeconds

    // What the placement rests on.
    int32_t replies = 0;             // reply gaps compared at offsetSeconds, both directions
    double offsetErrorSeconds = 1.0; // how closely those gaps pin the offset (a standard error)
    double plateauSeconds = 0.0;     // width of the scan's best plateau (within 0.02 of its peak)
};

/** The lines of one track as segments in seconds (clip start and end over rate), sorted by start;
    equal starts by end, then in clip order. Empty for a rate that is not positive. */
std::vector<SpeechSegment> speechSegments (const std::vector<Clip>& clips, int32_t track, double rate);

/** Counts the ends of `segments` inside [lo, hi) and those answered by a start of `otherStarts`
    (ascending, shifted by offset) that lies no more than `before` seconds before the end and no more
    than `after` seconds after it. */
ReplyCount countReplies (const std::vector<SpeechSegment>& segments, const std::vector<double>& otherStarts,
                         double offset, double lo, double hi, double before, double after);

/** Scores placing b at `offset` against the reference a. startsA and startsB are the segments' starts;
    totalA and totalB their speech totals; minCommon the least speech each must have in the common span. */
OffsetScore scoreOffset (const std::vector<SpeechSegment>& a, const std::vector<SpeechSegment>& b,
                         const std::vector<double>& startsA, const std::vector<double>& startsB, double offset,
                         double minCommon, double totalA, double totalB);

/** The gaps (answer start minus line end, seconds) of the answers to `segments` by the other speaker,
    taken only where the same speaker does not start again first. Stops at the first end that no later
    start of the other speaker follows. */
std::vector<double> replyGaps (const std::vector<SpeechSegment>& segments, const std::vector<double>& ownStarts,
                               const std::vector<double>& otherStarts, double offset, double before, double after);

/** Moves `offset` (seconds) until the median reply gaps in both directions agree, at most 0.3 s a pass. */
double refineOffset (const std::vector<SpeechSegment>& a, const std::vector<SpeechSegment>& b, double offset);

/** Finds the offset of `track` against `reference` from who talks when, trying every 10 ms step
    within +-maxLagSeconds. `cancelled` is consulted every 1024 trial offsets (a few milliseconds for
    an hour's lines); a cancelled search finds nothing. */
TurnTakingResult alignByTurnTaking (const std::vector<SpeechSegment>& reference,
                                    const std::vector<SpeechSegment>& track, double maxLagSeconds,
                                    const CancelCheck& cancelled = {});

/** Full confidence in a turn-taking placement needs this many replies compared, a standard error
    of the offset this small, and a best plateau no wider than this. */
constexpr double fullConfidenceReplies = 20.0;
constexpr double fullConfidenceErrorSeconds = 0.04;
constexpr double fullConfidencePlateauSeconds = 1.0;

/** How sure a turn-taking placement is, 0 .. 1: four times its margin over the best placement more
    than a second away, but never more than its own score allows (2.5 x score): a placement where
    the speakers talk over each other more than they answer each other is not sure, however far it
    stands above the rest (as when one microphone's lines hold the other speaker's words). Nor more
    than its evidence allows: the replies compared over 20, 40 ms over the offset's standard error,
    1 s over the width of the best plateau, so that a few turns never give full confidence. */
float turnTakingConfidence (const TurnTakingResult& result);

} // namespace vl
