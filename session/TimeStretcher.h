#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace vl
{

/** A one-channel time stretcher with a pitch change, driven by counts: every process call consumes
    exactly the input it is given and writes exactly the output asked for, and the local stretch
    follows from the two counts. Rubber Band (real-time mode, R3 engine, short window) does the work.

    Alignment: the first sample handed to seek() is input position 0 and plays at output position 0.
    The stretcher works inputLatency input samples behind the input it has been given, and its output
    trails by outputLatency output samples: once process calls have written K samples in total, the
    input given (seek included) must reach the position that plays at output K + outputLatency, plus
    inputLatency. Each call's counts extend that map, and the stretch follows it. Rubber Band's own
    start padding and delay are hidden here, so output K carries the input the caller's map gives:
    the library's chunks are fed one at a time, each told the ratio that keeps the output produced
    on the map at the lag the library works behind (calibrated per stretch and transposition), so
    a burst lands where the map puts it, on average within a few milliseconds.

    Lifecycle: construct, optionally setTransposeSemitones, read the latencies, seek once, then call
    process repeatedly; seek again to start over. Memory is allocated by the constructor and
    setTransposeSemitones only, as long as each call hands over at most maxBlockInput samples (more
    is accepted, fed in pieces). Speech at 48 kHz costs about 1/65 of its duration, twice that
    transposed. One thread at a time; never the audio thread. No exception leaves this class:
    if the library fails, isReady() turns false and the output is silence.
*/
class TimeStretcher
{
public:
    /** The most input one process call should hand over: 256 output samples at the strongest squeeze
        callers ask for (64 to 1), so a hostile warp map costs bounded time. */
    static constexpr int maxBlockInput = 256 * 64;

    /** The pitch range the clip strip offers: -24.5 to +24.5 semitones (-2450 to 2450 cents). */
    static constexpr double maxSemitones = 24.5;

    /** One channel at sampleRate, clamped to the library's 8 kHz to 192 kHz. */
    explicit TimeStretcher (double sampleRate);
    ~TimeStretcher();

    /** Transposes the output, clamped to +-maxSemitones (NaN gives 0). Call before reading the
        latencies and before seek(); it rebuilds the stretcher. */
    void setTransposeSemitones (double semitones);

    bool isReady() const noexcept { return stretcher != nullptr; }

    /** Input samples the stretcher works behind the input it has been given. */
    int getInputLatency() const noexcept { return inputLatency; }

    /** Output samples its output trails by. */
    int getOutputLatency() const noexcept { return outputLatency; }

    /** Starts afresh with `count` samples of input. Its first sample plays at output 0 and position
        count - inputLatency at output outputLatency, which sets the stretch to begin with. */
    void seek (const float* input, int count);

    /** Consumes inputCount samples and writes outputCount samples. Output the library has not
        produced in time reads as silence (counted by getMissedSamples) so that the rest stays in
        line. */
    void process (const float* input, int inputCount, float* output, int outputCount);

    /** Output samples since the last seek that were written as silence because the library had not
        produced them yet; 0 for stretches up to 4 x. */
    int64_t getMissedSamples() const noexcept { return missed; }

private:
    struct MapPoint
    {
        int64_t input = 0, output = 0;
    };

    void create();
    void feed (const float* input, int count);
    void collect();
    void dropStale();
    void addMapPoint (int64_t input, int64_t output);
    double mapOutputAt (double input) const;
    double lagFor (double slope) const;
    const MapPoint& mapPoint (int i) const { return map[(size_t) ((mapFirst + i) % (int) map.size())]; }

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    double rate = 48000.0;
    double transpose = 0.0;
    int inputLatency = 0, outputLatency = 0;

    // The caller's map from input to output positions as the counts of the latest calls give it,
    // a ring of mapSize points with the oldest at mapFirst.
    std::vector<MapPoint> map;
    int mapFirst = 0, mapSize = 0;
    int64_t inputGiven = 0, outputWritten = 0, missed = 0;

    // How far the library's chunks lag the input taken, in input samples, measured at stretches 0.5
    // and 2; how early its transposed output runs against its start delay, in output samples.
    double lagSqueezed = 0.0, lagStretched = 0.0;
    int64_t earlyOutput = 0;

    // Input handed to the library, in map positions (the start padding lies before 0); where the
    // current chunk's input began; the map position the last chunk's output ends at; the output
    // the chunks so far were owed and didn't give (negative: gave too much).
    int64_t fed = 0, chunkStart = 0;
    double chunkEnd = 0.0, owed = 0.0;
    bool chunked = false;

    // Library output not handed out yet: its raw positions fifoStart .. fifoStart + fifoSize, held in
    // fifo[fifoBegin ..). Raw position `wanted` is the next output sample to hand out.
    std::vector<float> fifo, zeros;
    int fifoBegin = 0, fifoSize = 0;
    int64_t fifoStart = 0, wanted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeStretcher)
};

} // namespace vl
