#include "TimeStretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

namespace
{
using RB = RubberBand::RubberBandStretcher;

// Real-time mode, because the stretch changes every 256 output samples and output is wanted as the
// input arrives. The R3 engine with its short window: on speech the full multi-resolution R3 runs at
// about 25 x real time, the short window at about 65 x (a warp drag wants 100 x); it keeps R3's
// handling of voices and gives up some low-frequency resolution (a slightly thinner, more smeared
// low end on long stretches). The R2 engine is no faster once it actually stretches, and sounds
// phasier on voices. One thread: renders already run off the audio thread, and one channel gives
// the library nothing to split. Formants move with the pitch, as in pitchShiftClip.
constexpr RB::Options baseOptions = RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionWindowShort
                                    | RB::OptionThreadingNever | RB::OptionFormantShifted | RB::OptionChannelsApart;

// Without a transposition the pitch method is never used and the fastest is free. With one, the
// consistent method keeps the transposed output in time with the input best of the three.
constexpr RB::Options unpitchedOptions = baseOptions | RB::OptionPitchHighSpeed;
constexpr RB::Options pitchedOptions = baseOptions | RB::OptionPitchHighConsistency;

constexpr int fifoCapacity = 1 << 17;
constexpr int mapCapacity = 4096;

/** How far the library's chunks lag the input they have taken, measured with clicks through
    stretches of 0.5 and 2 at each transposition (semitones), as fractions of its start padding:
    with the output of every chunk kept on the map at that lag behind the input, the clicks land
    where the map puts them. And how early its transposed output runs against the start delay it
    reports, in the same unit. Between the transpositions measured the values are interpolated;
    beyond an octave either way they are held. */
struct LagPoint
{
    double semitones, lagSqueezed, lagStretched, early;
};

constexpr LagPoint lagTable[] {
    { -12.0, 0.9453, 0.9258, 0.2021 }, { -10.0, 0.8047, 0.9289, 0.1594 }, { -9.0, 0.8703, 0.9172, 0.1399 },
    { -7.0, 0.8711, 0.8891, 0.1035 }, { -5.0, 0.8859, 0.8453, 0.0705 }, { -3.0, 0.9031, 0.7805, 0.0394 },
    { -1.0, 0.9219, 0.7102, 0.0143 }, { 0.0, 0.9266, 0.6844, 0.0000 }, { 1.0, 0.9336, 0.6805, 0.0041 },
    { 3.0, 0.9242, 0.7562, 0.0184 }, { 5.0, 0.8938, 0.9602, 0.0409 }, { 7.0, 0.8453, 1.1023, 0.0701 },
    { 9.0, 0.7984, 1.1766, 0.0765 }, { 10.0, 0.7445, 1.1930, 0.0907 }, { 12.0, 0.7477, 1.1602, 0.0776 },
};

LagPoint lagAt (double semitones)
{
    const auto* first = std::begin (lagTable);
    const auto* last = std::end (lagTable) - 1;

    if (semitones <= first->semitones)
        return *first;

    if (semitones >= last->semitones)
        return *last;

    const auto* hi = std::upper_bound (first, last + 1, semitones, [] (double t, const LagPoint& p) { return t < p.semitones; });
    const auto* lo = hi - 1;
    const double u = (semitones - lo->semitones) / (hi->semitones - lo->semitones);
    const auto mix = [u] (double a, double b) { return a + (b - a) * u; };
    return { semitones, mix (lo->lagSqueezed, hi->lagSqueezed), mix (lo->lagStretched, hi->lagStretched),
             mix (lo->early, hi->early) };
}

} // namespace

TimeStretcher::TimeStretcher (double sampleRate)
{
    rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 192000.0) : 48000.0;

    try
    {
        fifo.assign (fifoCapacity, 0.0f);
        zeros.assign ((size_t) maxBlockInput, 0.0f);
        map.resize (mapCapacity);
        create();
    }
    catch (...)
    {
        stretcher.reset();
    }
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::create()
{
    const bool pitched = transpose != 0.0;
    const double scale = std::pow (2.0, transpose / 12.0);

    stretcher.reset();
    stretcher = std::make_unique<RB> ((size_t) std::lround (rate), 1, pitched ? pitchedOptions : unpitchedOptions,
                                      1.0, scale);
    stretcher->setMaxProcessSize ((size_t) maxBlockInput);

    // The library works in chunks: each takes the input increment the previous ratio asked for and
    // gives the output hop of the ratio told before it, and its content lags the input taken by
    // about `lag` (see feed). The caller hands input far enough ahead for the largest lag. Output
    // becomes available only a whole analysis window after its input, scaled by the stretch and,
    // transposing upwards, by the pitch: the output latency covers stretches up to 4 x, beyond which
    // late output reads as silence.
    const auto pad = (double) stretcher->getPreferredStartPad();
    const auto lag = lagAt (transpose);
    lagSqueezed = lag.lagSqueezed * pad;
    lagStretched = lag.lagStretched * pad;
    earlyOutput = (int64_t) std::lround (lag.early * pad);
    inputLatency = (int) std::lround (0.6 * pad);
    outputLatency = (int) stretcher->getStartDelay() + (int) std::lround (6.0 * pad * std::max (1.0, scale));
}

void TimeStretcher::setTransposeSemitones (double semitones)
{
    const double previous = transpose;
    transpose = std::isfinite (semitones) ? std::clamp (semitones, -maxSemitones, maxSemitones) : 0.0;

    if (fifo.empty() || transpose == previous)
        return;

    try
    {
        create();
    }
    catch (...)
    {
        stretcher.reset();
    }
}

void TimeStretcher::addMapPoint (int64_t input, int64_t output)
{
    if (mapSize > 0 && input <= mapPoint (mapSize - 1).input)
        return;  // no new input: the slope is taken across it

    if (mapSize == mapCapacity)
    {
        mapFirst = (mapFirst + 1) % mapCapacity;
        --mapSize;
    }
    map[(size_t) ((mapFirst + mapSize) % mapCapacity)] = { input, output };
    ++mapSize;
}

double TimeStretcher::lagFor (double slope) const
{
    // The measured lag at this stretch, interpolated over octaves between 0.5 and 2. The start runs
    // at stretch 1 with the reference lag, and a lag changed later moves what follows by the
    // stretch times the change: after a start at stretch 1, this lag keeps clicks in place.
    const double r = std::clamp (std::isfinite (slope) ? slope : 1.0, 0.5, 4.0);
    const double reference = 0.5 * (lagSqueezed + lagStretched);
    const double atStretch = lagSqueezed + (lagStretched - lagSqueezed) * (std::log2 (r) + 1.0) / 2.0;
    return reference + (1.0 - 1.0 / r) * (atStretch - reference);
}

double TimeStretcher::mapOutputAt (double input) const
{
    // Before the first point (the start padding) one to one, as the library's start delay assumes;
    // linear between the points; beyond the last along the last segment.
    if (const auto& first = mapPoint (0); input < (double) first.input)
        return (double) first.output + input - (double) first.input;

    int i = mapSize - 2;
    while (i > 0 && (double) mapPoint (i).input > input)
        --i;

    const auto& a = mapPoint (std::max (0, i));
    const auto& b = mapPoint (std::max (1, i + 1));
    return (double) a.output + (double) (b.output - a.output) * (input - (double) a.input) / (double) (b.input - a.input);
}

void TimeStretcher::seek (const float* input, int count)
{
    if (stretcher == nullptr)
        return;

    try
    {
        juce::ScopedNoDenormals noDenormals;

        stretcher->reset();
        count = std::max (0, count);

        mapFirst = mapSize = 0;
        addMapPoint (0, 0);
        addMapPoint (std::max (1, count - inputLatency), std::max (1, outputLatency));
        inputGiven = count;
        outputWritten = missed = 0;

        fifoBegin = fifoSize = 0;
        fifoStart = 0;

        // The library wants its start padded with silence and then drops its start delay from the
        // output (less what transposed output runs early); after that, output lines up with the
        // input. The padding plays at ratio 1, as that delay assumes.
        const auto pad = (int) stretcher->getPreferredStartPad();
        stretcher->setTimeRatio (1.0);
        wanted = std::max<int64_t> (0, (int64_t) stretcher->getStartDelay() - earlyOutput);
        fed = chunkStart = -pad;
        owed = 0.0;
        chunked = false;
        feed (nullptr, pad);
        feed (input, count);
    }
    catch (...)
    {
        stretcher.reset();
    }
}

void TimeStretcher::feed (const float* input, int count)
{
    // A null input is silence (the start padding). The library takes a new ratio only at its next
    // chunk, and the chunk where the ratio changes gives the new ratio's output hop for the old
    // ratio's input increment. So each chunk is told how much output the map wants for the input
    // it will cover, plus what earlier chunks gave too little (or too much): the output produced
    // then follows the map from chunk to chunk, wherever its slope changes.
    while (count > 0)
    {
        const int required = (int) stretcher->getSamplesRequired();
        const int n = std::min ({ count, maxBlockInput, std::max (1, required) });
        const bool chunk = n == required;
        double wantedOutput = 0.0;

        if (chunk)
        {
            // The lag depends on the stretch: the map's own slope over the chunk, not the ratio
            // told (which also pays back what is owed).
            const double increment = (double) (fed + n - chunkStart);
            const double reference = 0.5 * (lagSqueezed + lagStretched);
            const double roughEnd = (double) (fed + n) - reference;
            const double slope = (mapOutputAt (roughEnd) - mapOutputAt (roughEnd - increment)) / increment;
            const double end = (double) (fed + n) - lagFor (slope);

            if (chunked)
            {
                wantedOutput = mapOutputAt (end) - mapOutputAt (chunkEnd) + owed;
                stretcher->setTimeRatio (std::clamp (wantedOutput / increment, 1.0 / 64.0, 64.0));
            }
            else
            {
                // The first chunk takes the whole initial fill and gives a start of the library's
                // own: its ratio is the map's slope where it ends, and it counts from there.
                stretcher->setTimeRatio (std::clamp (mapOutputAt (end) - mapOutputAt (end - 1.0), 1.0 / 64.0, 64.0));
            }

            chunkEnd = end;
        }

        const auto producedBefore = fifoStart + fifoSize;
        const float* channels[1] = { input != nullptr ? input : zeros.data() };
        stretcher->process (channels, (size_t) n, false);
        fed += n;
        collect();

        if (chunk)
        {
            if (chunked)
                owed = wantedOutput - (double) (fifoStart + fifoSize - producedBefore);

            chunked = true;
            chunkStart = fed;
        }

        if (input != nullptr)
            input += n;
        count -= n;
    }
}

void TimeStretcher::dropStale()
{
    const auto stale = (int) std::min<int64_t> (fifoSize, std::max<int64_t> (0, wanted - fifoStart));
    fifoBegin += stale;
    fifoSize -= stale;
    fifoStart += stale;
    if (fifoSize == 0)
        fifoBegin = 0;
}

void TimeStretcher::collect()
{
    for (;;)
    {
        const int available = stretcher->available();
        if (available <= 0)
            return;

        dropStale();

        if (fifoBegin + fifoSize == fifoCapacity)
        {
            if (fifoSize == fifoCapacity)
            {
                // Not reached with the stretches callers ask for: lose the oldest half.
                fifoBegin = fifoCapacity / 2;
                fifoSize -= fifoCapacity / 2;
                fifoStart += fifoCapacity / 2;
            }
            std::memmove (fifo.data(), fifo.data() + fifoBegin, (size_t) fifoSize * sizeof (float));
            fifoBegin = 0;
        }

        const int n = std::min (available, fifoCapacity - fifoBegin - fifoSize);
        float* channels[1] = { fifo.data() + fifoBegin + fifoSize };
        fifoSize += (int) stretcher->retrieve (channels, (size_t) n);
    }
}

void TimeStretcher::process (const float* input, int inputCount, float* output, int outputCount)
{
    if (outputCount <= 0)
        return;

    std::fill (output, output + outputCount, 0.0f);

    if (stretcher == nullptr)
        return;

    try
    {
        juce::ScopedNoDenormals noDenormals;

        inputCount = std::max (0, inputCount);
        inputGiven += inputCount;
        outputWritten += outputCount;
        addMapPoint (inputGiven - inputLatency, outputWritten + outputLatency);

        if (inputCount > 0)
            feed (input, inputCount);
        collect();
        dropStale();

        // Output the library has not produced yet stays silent; it is dropped when it arrives. A gap
        // between `wanted` and fifoStart (output lost to an overfull buffer) stays silent too.
        const auto skip = (int) std::min<int64_t> (outputCount, std::max<int64_t> (0, fifoStart - wanted));
        const int n = std::min (outputCount - skip, fifoSize);
        if (n > 0)
        {
            std::copy (fifo.data() + fifoBegin, fifo.data() + fifoBegin + n, output + skip);
            fifoBegin += n;
            fifoSize -= n;
            fifoStart += n;
        }
        missed += outputCount - std::max (0, n);
        wanted += outputCount;
    }
    catch (...)
    {
        stretcher.reset();
    }
}

} // namespace vl
