#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl
{

/** Polyphase sample-rate converter with a Kaiser-windowed sinc filter: 100 dB stop-band rejection,
    a transition band of 9 % of the lower Nyquist frequency, and no delay (output sample m lies at
    input time m * down / up).

    Exact for any ratio of whole-hertz rates that needs at most 4096 phases; beyond that, positions
    are rounded to the nearest of `phases` rows.

    Use: append input to every queue in `inputs` and add its count to `inputCount`; call
    process (outputTarget()) and take `outputs`, again until it gives nothing (a call gives at most
    maxOutputPerCall samples a channel). At the end append `halfLength + 1` zeros to every queue
    (not counted) and call process (outputTarget()) the same way. When `active` is false the
    rates are equal or unusable: pass the input through instead.

    Allocates when constructed and while queues grow; one object per stream, one thread at a time.
    Each output sample costs `taps` multiply-adds per channel.
*/
class Resampler
{
public:
    /** Which vector instructions the inner products use; all give the same bits. */
    enum class Kernel
    {
        widest,  // the widest this processor runs
        sse,
        avx2,
        avx512
    };

    Resampler (double sourceRate, double targetRate, Kernel kernel = Kernel::widest);

    /** True when this processor can run the kernel. */
    static bool canRun (Kernel kernel) noexcept;

    /** Produces output until `produced` reaches target, the queued input runs out or the call has
        made maxOutputPerCall samples, replacing the contents of `outputs`; then drops the input no
        later output needs. */
    void process (int64_t target);

    /** ceil (inputCount * up / down): the output count the input so far allows in total. */
    int64_t outputTarget() const noexcept;

    /** The rounded rates' ratio: output count for n input samples, rounded up. */
    static int64_t outputLength (int64_t inputSamples, double sourceRate, double targetRate) noexcept;

    /** Most samples a channel one process call makes, so a high ratio never builds a huge block. */
    static constexpr int64_t maxOutputPerCall = 65536;

    /** Filter rows are capped so the table stays within this many floats (64 MiB). */
    static constexpr int64_t maxTableSize = int64_t (1) << 24;

    int32_t channels = 1;
    bool active = false;
    int64_t up = 1;    // interpolation factor
    int64_t down = 1;  // decimation factor
    int32_t phases = 1;
    int32_t halfLength = 0;  // K: taps on each side of an output position
    int32_t taps = 0;        // 2K per row
    std::vector<float> table;  // phases x taps, row i for the fractional position i / phases
    std::vector<std::vector<float>> inputs;   // queued input per channel, first at inputStart
    std::vector<std::vector<float>> outputs;  // what the last process call produced, per channel
    int64_t inputStart = 0;
    int64_t inputCount = 0;  // input samples appended so far; kept by the caller
    int64_t produced = 0;

private:
    std::vector<float> paddedTable;  // `table` with each row padded by zero taps to `stride`
    std::vector<float> scratch;      // one padded window, for the outputs at the end of the queue
    int32_t stride = 0, tableOffset = 0;
    Kernel kernelInUse = Kernel::sse;
    int64_t stepWhole = 0;      // down / up
    int64_t stepFraction = 0;   // down % up
    int64_t nextWhole = 0;      // (produced * down) / up
    int64_t nextFraction = 0;   // (produced * down) % up

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Resampler)
};

} // namespace vl
