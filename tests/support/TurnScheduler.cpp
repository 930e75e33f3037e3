/*
 * Turns a SceneSpec into a Schedule of timed lines, moving one clock `t` forward in seconds. run()
 * lays down an optional three-word count-in. It then loops until the clock passes the conversation
 * limit, and each pass adds either the one retake, the next bleed stretch or an ordinary turn,
 * tested in that order. Each line's words are appended to `contents` first and referred to by
 * index; addLine measures the line and returns its end, which `say` makes the new clock. Every
 * draw comes from one SceneRandom, so the order of calls fixes the whole schedule.
 */
#include "TurnScheduler.h"

#include "SpokenVoice.h"

#include <algorithm>
#include <cmath>

namespace vl::test
{
namespace
{

// Holds references to the spec and to the schedule it fills, so it must not outlive either; all
// state shared between the lambdas in run() lives here or in run()'s locals.
struct Scheduler
{
    const SceneSpec& spec;
    Schedule& out;
    SceneRandom random;
    double rate;

    // Returns the index of the new content. With spokenVoices a short word is the given text and
    // other lines get a random sentence sized by words per minute; otherwise a synthetic plan is
    // made.
    int newContent (int speaker, double seconds, bool shortWord, const juce::String& word = {})
    {
        const auto& voice = spec.speakers[(size_t) speaker].voice;
        LineContent c;
        if (spec.spokenVoices)
            c.text = shortWord ? word : randomSentence (seconds, voice.espeakWordsPerMinute, random);
        else
            c.plan =
                shortWord ? planShortWord (seconds, random) : planUtterance (seconds, voice.syllablesPerSecond, random);
        out.contents.push_back (std::move (c));
        return (int) out.contents.size() - 1;
    }

    /** Adds a line starting at `at` seconds and returns its nominal end in seconds. */
    double addLine (int speaker, LineKind kind, int content, double tempo, double at, int follows,
                    std::optional<float> leakDb = {})
    {
        const auto& voice = spec.speakers[(size_t) speaker].voice;
        ScheduledLine line;
        line.speaker = speaker;
        line.kind = kind;
        // Seconds to samples by rounding: 1.25 s at 48 kHz starts at sample 60000.
        line.timelineStart = std::llrint (at * rate);
        line.content = content;
        line.tempo = tempo;
        // Each line's level is the voice's level jittered by up to 1.5 dB either way.
        line.levelDb = voice.levelDb + (float) random.uniform (-1.5, 1.5);
        line.leakDb = leakDb.value_or (spec.leakDb);
        line.follows = follows;
        // Per-line seeds use salts from 1000 upward, apart from salt 1 used for the scheduler's
        // own stream.
        line.seed = mixSeed (spec.seed, 1000 + out.lines.size());

        if (spec.spokenVoices)
        {
            const auto error = speakText (out.contents[(size_t) content].text, voice, tempo, rate, line.spoken);
            // Only the first espeak-ng error is kept; scheduling carries on with the remaining
            // lines.
            if (error.isNotEmpty() && out.error.isEmpty())
                out.error = error;
            // Spoken lines are as long as their rendered audio, not as their requested length.
            line.seconds = (double) line.spoken.size() / rate;
        }
        else
        {
            // Synthetic lines shrink with tempo: a 3 s plan at tempo 2 lasts 1.5 s.
            line.seconds = out.contents[(size_t) content].plan.seconds / tempo;
        }

        out.lines.push_back (std::move (line));
        return at + out.lines.back().seconds;
    }

    /** The gap before `speaker` answers. */
    double replyGap (int speaker)
    {
        const auto& t = spec.turns;
        // An overlap is a negative gap: the reply starts that many seconds before the previous
        // line's end.
        if (random.chance (t.overlapChance))
            return -random.uniform (t.minOverlapSeconds, t.maxOverlapSeconds);
        const double median = spec.speakers[(size_t) speaker].replyMedianSeconds.value_or (t.replyMedianSeconds);
        // Log-normal around the median: median 0.4 s, spread 0.5 and a normal draw of 1 give 0.4 ×
        // e^0.5 ≈ 0.66 s before clamping.
        const double g = median * std::exp (t.replySpread * random.normal());
        return std::clamp (g, t.minReplySeconds, t.maxReplySeconds);
    }

    double pause() { return random.logUniform (spec.turns.minPauseSeconds, spec.turns.maxPauseSeconds); }

    int otherSpeaker (int speaker)
    {
        const int n = (int) spec.speakers.size();
        // With one speaker every turn goes to that same speaker.
        if (n < 2)
            return speaker;
        // Adding 1 .. n-1 modulo n never returns `speaker`: with 3 speakers, from speaker 2 the
        // draws 1 and 2 give 0 and 1.
        return (speaker + random.integer (1, n - 1)) % n;
    }

    static constexpr const char* countWords[3] = {"three", "two", "one"};

    void run()
    {
        const int n = (int) spec.speakers.size();
        // The conversation waits for the last speaker to join, then the lead-in.
        double latestStart = 0.0;
        for (const auto& s : spec.speakers)
            latestStart = std::max (latestStart, s.startSeconds);

        // A far-past end means the minimum-pause guard in turnStart cannot delay a speaker's first
        // line.
        std::vector<double> lastEnd ((size_t) n, -1e9); // nominal end of each speaker's last line
        double t = latestStart + spec.leadInSeconds;

        if (spec.countIn.enabled)
        {
            const auto& c = spec.countIn;
            double at = t, end = t;
            for (int w = 0; w < 3; ++w)
            {
                const int content =
                    newContent (c.speaker, c.wordSeconds * random.uniform (0.85, 1.15), true, countWords[w]);
                // Recorded before addLine appends, so it is the index of the word's own line.
                out.countIn.push_back ((int32_t) out.lines.size());
                // Count-in words bypass `say`: `previous` stays -1 and `t` does not move, so the
                // first conversation turn takes the no-previous branch of turnStart.
                end = addLine (c.speaker, LineKind::countIn, content, 1.0, at, -1);
                at += c.spacingSeconds * random.uniform (0.94, 1.06);
            }
            lastEnd[(size_t) c.speaker] = end;
            t = end + c.pauseAfterSeconds;
        }

        const auto& turns = spec.turns;
        const double conversationStart = t;
        const double limit = conversationStart + spec.conversationSeconds;
        // 1e300 is never reached, so a non-positive silenceEverySeconds turns long silences off.
        double nextSilence = turns.silenceEverySeconds > 0.0
                                 ? conversationStart + turns.silenceEverySeconds * random.uniform (0.7, 1.3)
                                 : 1e300;
        bool retakePending = spec.retake.enabled;
        auto stretches = spec.bleedStretches;
        // A sorted copy; stable_sort keeps stretches with equal start times in spec order.
        std::stable_sort (stretches.begin(), stretches.end(),
                          [] (const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; });
        size_t nextStretch = 0;
        int previous = -1; // the last line of the previous turn

        // Where a turn of `speaker` may start after the previous one.
        auto turnStart = [&] (int speaker, bool silenceAllowed = true)
        {
            // First turn after the count-in: no gap is drawn, only the speaker's own pause guard
            // applies.
            if (previous < 0)
                return std::max (t, lastEnd[(size_t) speaker] + turns.minPauseSeconds);
            const auto& prev = out.lines[(size_t) previous];
            double at;
            if (prev.speaker == speaker)
                at = t + pause();
            else if (silenceAllowed && t >= nextSilence)
            {
                at = t + turns.silenceSeconds * random.uniform (0.85, 1.15);
                nextSilence = at + turns.silenceEverySeconds * random.uniform (0.7, 1.3);
            }
            else
                at = t + replyGap (speaker);
            // An overlap never swallows the line it answers, and nobody overlaps themselves.
            at = std::max (at, (double) prev.timelineStart / rate + 0.5);
            return std::max (at, lastEnd[(size_t) speaker] + turns.minPauseSeconds);
        };

        auto say =
            [&] (int speaker, LineKind kind, int content, double tempo, double at, std::optional<float> leakDb = {})
        {
            const int index = (int) out.lines.size();
            const double end = addLine (speaker, kind, content, tempo, at, previous, leakDb);
            lastEnd[(size_t) speaker] = end;
            previous = index;
            // The clock becomes this line's end, which for a short overlapping reply can lie
            // before the end of the line it answers.
            t = end;
            return index;
        };

        auto utteranceSeconds = [&]
        { return random.logUniform (turns.minUtteranceSeconds, turns.maxUtteranceSeconds); };

        // At least one turn is made even if conversationSeconds is zero, and a turn that starts
        // before the limit may end after it.
        while (previous < 0 || t < limit)
        {
            const double elapsed = t - conversationStart;
            const int lastSpeaker = previous >= 0 ? out.lines[(size_t) previous].speaker : -1;

            if (retakePending && elapsed >= spec.retake.atSeconds)
            {
                retakePending = false;
                const auto& r = spec.retake;
                const int content = newContent (r.speaker, r.lineSeconds, false);
                TruthRetake record;
                record.speaker = r.speaker;
                record.tempoRatio = r.tempoRatio;
                record.first = say (r.speaker, LineKind::firstTake, content, 1.0, turnStart (r.speaker));
                // The line in between is skipped with a single speaker, since the next speaker
                // index would wrap back to the retaking speaker.
                if (r.betweenSeconds > 0.0 && n > 1)
                {
                    const int other = (r.speaker + 1) % n;
                    // The start is drawn before the words on every compiler: a call's arguments have
                    // no order of their own.
                    const double at = turnStart (other, false);
                    record.between =
                        say (other, LineKind::between, newContent (other, r.betweenSeconds, false), 1.0, at);
                    record.second =
                        say (r.speaker, LineKind::secondTake, content, r.tempoRatio, turnStart (r.speaker, false));
                }
                else
                {
                    // Without a line in between, the second take follows the first after
                    // gapSeconds ±10 %, without turnStart's guards.
                    record.second = say (r.speaker, LineKind::secondTake, content, r.tempoRatio,
                                         t + r.gapSeconds * random.uniform (0.9, 1.1));
                }
                out.retakes.push_back (record);
                // Re-enters the loop so the clock and elapsed time are measured again before
                // anything else is chosen.
                continue;
            }

            // At most one stretch starts per pass; stretches whose time has already passed start
            // on the following passes.
            if (nextStretch < stretches.size() && elapsed >= stretches[nextStretch].atSeconds)
            {
                const auto& s = stretches[nextStretch++];
                TruthBleedStretch record;
                record.speaker = s.speaker;
                record.leakDb = s.leakDb.value_or (spec.leakDb);
                double at = turnStart (s.speaker);
                const double begin = at;
                for (;;)
                {
                    record.lines.push_back (say (s.speaker, LineKind::speech,
                                                 newContent (s.speaker, utteranceSeconds(), false), 1.0, at,
                                                 record.leakDb));
                    // At least one line is said, and lines are added until the stretch, measured
                    // from its first start to its last end, reaches its length.
                    if (t - begin >= s.seconds)
                        break;
                    at = t + pause();
                }
                out.bleedStretches.push_back (record);
                continue;
            }

            // The first turn goes to speaker 0; later ones go to someone other than the last
            // speaker.
            const int speaker = lastSpeaker < 0 ? 0 : otherSpeaker (lastSpeaker);
            double at = turnStart (speaker);
            for (int k = 0;; ++k)
            {
                say (speaker, LineKind::speech, newContent (speaker, utteranceSeconds(), false), 1.0, at);
                // One line is always said even if maxUtterancesPerTurn is zero or less.
                if (k + 1 >= turns.maxUtterancesPerTurn || !random.chance (turns.continueChance))
                    break;
                at = t + pause();
            }
        }

        // The end is the latest line end in samples, not the end of the last line in the list,
        // since overlaps and pauses make the two differ.
        for (const auto& line : out.lines)
            out.conversationEnd =
                std::max<int64_t> (out.conversationEnd, line.timelineStart + std::llrint (line.seconds * rate));
    }
};

} // namespace

Schedule scheduleConversation (const SceneSpec& spec)
{
    Schedule schedule;
    // The scheduler's stream uses salt 1 of the scene seed.
    Scheduler s{spec, schedule, SceneRandom (mixSeed (spec.seed, 1)), spec.sampleRate};
    s.run();
    return schedule;
}

} // namespace vl::test
