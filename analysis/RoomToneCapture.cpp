/*
 * Builds a loopable room-tone clip for one track from the pauses between that track's lines.
 * makeRoomTone sorts the track's lines by start, turns the spaces between them into gaps kept a
 * 0.1 s margin clear, cuts those gaps into quarter-second pieces that avoid every bleed range, and
 * measures each piece with rmsOf. The longest run of adjacent pieces whose level sits near the
 * lower quartile is copied, shortened by a crossfade, and its head is blended with the audio just
 * past its end, so the loop can repeat without a seam.
 */
#include "RoomToneCapture.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vl
{

double rmsOf (const float* values, int64_t count)
{
    // No values give 0 rather than a division by zero.
    if (values == nullptr || count <= 0)
        return 0.0;

    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i)
        sum += (double) values[i] * (double) values[i];
    return std::sqrt (sum / (double) count);
}

RoomTone makeRoomTone (const float* samples, int64_t numSamples, double rate, const std::vector<Clip>& lines,
                       int32_t track, std::vector<SampleRange> bleed, double maxSeconds)
{
    RoomTone result;
    if (samples == nullptr || ! (std::isfinite (rate) && rate > 0.0))
        return result;

    // At 48000 Hz a piece is 12000 samples and the margin 4800; a recording shorter than four
    // pieces (one second) could never give the four pieces needed below.
    const int64_t piece = std::llrint (0.25 * rate);
    const int64_t margin = std::llrint (0.1 * rate);
    if (piece < 1 || numSamples < 4 * piece)
        return result;

    // The pauses, kept inside the recording: lines whose audio range reaches past its end (a
    // session fitted to a shorter recording) must not send a piece past the last sample.
    std::vector<Clip> own;
    for (const auto& line : lines)
        if (line.track == track)
            own.push_back (line);
    // The sweep below relies on start order; lines with equal starts keep their input order.
    std::stable_sort (own.begin(), own.end(),
                      [] (const Clip& a, const Clip& b) { return a.audioStart < b.audioStart; });

    std::vector<SampleRange> gaps;
    const auto addGap = [&] (int64_t start, int64_t end)
    {
        start = std::max<int64_t> (0, start);
        end = std::min (numSamples, end);
        if (start < end)
            gaps.push_back ({ start, end });
    };

    int64_t previousEnd = 0;
    for (const auto& line : own)
    {
        // A gap runs from a margin after the furthest line end so far to a margin before this
        // line; overlapping lines give start >= end, which addGap drops.
        addGap (previousEnd + margin, line.audioStart - margin);
        previousEnd = std::max (previousEnd, line.audioEnd);
    }
    // The stretch after the last line counts too, kept a margin away from the recording's end.
    addGap (previousEnd + margin, numSamples - margin);

    struct Piece
    {
        int64_t start;
        double rms;
    };
    std::vector<Piece> pieces;
    for (const auto& gap : gaps)
    {
        // Pieces tile each gap from its start; a remainder shorter than a piece is dropped, so a
        // gap under 0.25 s gives no piece.
        for (int64_t start = gap.start; start + piece <= gap.end; start += piece)
        {
            // A piece overlapping a bleed range by even one sample is skipped, and the hole it
            // leaves splits any run there.
            const auto touchesBleed =
                std::any_of (bleed.begin(), bleed.end(),
                             [&] (const SampleRange& r) { return start < r.end && start + piece > r.start; });
            if (! touchesBleed)
                pieces.push_back ({ start, rmsOf (samples + start, piece) });
        }
    }

    if (pieces.size() < 4)
        return result;

    std::vector<double> levels;
    levels.reserve (pieces.size());
    for (const auto& p : pieces)
        levels.push_back (p.rms);
    // Index size / 4 after nth_element: with 10 pieces, index 2, the third-quietest level.
    const auto quartile = levels.begin() + (std::ptrdiff_t) (levels.size() / 4);
    std::nth_element (levels.begin(), quartile, levels.end());
    const double q = *quartile;
    if (q < 1e-6)
        return result; // the pauses are digital silence

    // The longest stretch of adjacent pieces near the quiet level; the first of equal ones.
    size_t bestFirst = 0, bestLength = 0, runFirst = 0, runLength = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        // Quiet means half to 1.41 times the quartile level: q = 0.002 accepts 0.001 .. 0.00282.
        const bool quiet = pieces[i].rms >= 0.5 * q && pieces[i].rms <= 1.41 * q;
        if (! quiet)
        {
            runLength = 0;
            continue;
        }

        // A run goes on only when this piece starts exactly one piece after the previous one, so
        // pieces from different gaps, or on either side of a skipped bleed piece, never join.
        const bool continues = runLength > 0 && pieces[i].start == pieces[i - 1].start + piece;
        if (! continues)
        {
            runFirst = i;
            runLength = 0;
        }
        ++runLength;

        // The strict comparison keeps the earliest of equally long runs.
        if (runLength > bestLength)
        {
            bestFirst = runFirst;
            bestLength = runLength;
        }
    }

    if (bestLength == 0)
        return result;

    // A non-finite or non-positive maxSeconds makes longest 0, and the loopLength check below then
    // returns no loop.
    const int64_t longest = std::isfinite (maxSeconds) && maxSeconds > 0.0
                                ? std::llrint (std::min (maxSeconds * rate, (double) numSamples))
                                : 0;
    const int64_t total = std::min ((int64_t) bestLength * piece, longest);
    // For a 2 s run at 48 kHz (96000 samples) the crossfade is the 4800-sample margin and the loop
    // 91200 samples; a short run gets a quarter of its length instead.
    const int64_t crossfade = std::min (margin, total / 4);
    const int64_t loopLength = total - crossfade;
    if (loopLength < piece / 2)
        return result;

    // The loop's start fades in from the audio that follows its end, so repeating it has no seam.
    const float* source = samples + pieces[bestFirst].start;
    // The crossfade samples past the loop's end stay unused in the source and only feed the blend.
    result.loop.assign (source, source + loopLength);
    for (int64_t i = 0; i < crossfade; ++i)
    {
        // theta runs from near 0 to near pi/2 at sample centres; cos on the tail and sin on the
        // head keep the summed power steady for uncorrelated noise, and at i = 0 the value is
        // almost all source[loopLength], which follows the loop's last sample when it wraps.
        const double theta = ((double) i + 0.5) / (double) crossfade * juce::MathConstants<double>::halfPi;
        result.loop[(size_t) i] = (float) (std::cos (theta) * source[loopLength + i] + std::sin (theta) * source[i]);
    }

    // The level is measured on the finished loop; the 1e-10 floor bounds it at -200 dB.
    result.levelDb = (float) (20.0 * std::log10 (std::max (rmsOf (result.loop.data(), loopLength), 1e-10)));
    return result;
}

} // namespace vl
