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

// The stretch told to the library is the slope of the caller's map over the last this many input
// samples it knows, which smooths the rounding of the per-call counts.
constexpr double slopeSpan = 128.0;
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

    // The library's latencies do not split the way our callers need (measured with clicks through
    // warp maps at 44.1, 48 and 96 kHz). A stretch change takes effect best when told about 3/4 of its
    // start padding ahead of the input handed over. Output, though, becomes available only a whole
    // analysis window after its input, scaled by the stretch and, transposing upwards, by the pitch:
    // the output latency covers stretches up to 4 x, beyond which late output reads as silence.
    const auto pad = (double) stretcher->getPreferredStartPad();
    inputLatency = (int) std::lround (0.75 * pad);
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

double TimeStretcher::currentRatio() const
{
    // Output per input over the last slopeSpan input samples of the map (or all of it when shorter).
    const auto& last = mapPoint (mapSize - 1);
    const double from = (double) last.input - slopeSpan;

    int i = mapSize - 2;
    while (i > 0 && (double) mapPoint (i).input > from)
        --i;

    const auto& a = mapPoint (i);
    const auto& b = mapPoint (i + 1);
    double outputFrom = (double) a.output;
    double inputFrom = (double) a.input;
    if (inputFrom < from)
    {
        outputFrom += (double) (b.output - a.output) * (from - inputFrom) / (double) (b.input - a.input);
        inputFrom = from;
    }

    const double slope = ((double) last.output - outputFrom) / ((double) last.input - inputFrom);
    // Callers never squeeze more than 64 to 1; the same bound on stretching keeps the library sane.
    return std::isfinite (slope) ? std::clamp (slope, 1.0 / 64.0, 64.0) : 1.0;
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
        // output; after that, output lines up with the input.
        stretcher->setTimeRatio (currentRatio());
        const auto pad = (int) stretcher->getPreferredStartPad();
        wanted = (int64_t) stretcher->getStartDelay();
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
    // A null input is silence (the start padding).
    while (count > 0)
    {
        const int n = std::min (count, maxBlockInput);
        const float* channels[1] = { input != nullptr ? input : zeros.data() };
        stretcher->process (channels, (size_t) n, false);
        collect();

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
        {
            if (const double ratio = currentRatio(); ratio != stretcher->getTimeRatio())
                stretcher->setTimeRatio (ratio);
            feed (input, inputCount);
        }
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
