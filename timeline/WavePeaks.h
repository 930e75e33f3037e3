#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl
{

/** The smallest and largest value of a run of samples or peaks; both start from 0, so a run
    always reaches the centre line. */
struct WaveRange
{
    float lo = 0.0f;
    float hi = 0.0f;
};

/** The value mapping of one waveform: a sample's distance from the centre line, from 0 to 1 (full
    scale), negative below the line. */
struct WaveScale
{
    float floor = -66.0f;  // dB; this level and anything quieter stay on the centre line
    float range = 66.0f;   // dB from the floor to full scale: minus the floor
    bool inDb = true;      // else the square root of the level

    float operator() (float value) const noexcept;
};

/** The dB floor of a recording's waveform, from its 256-sample peaks: 4 dB above the block peak
    that a tenth of the blocks stay under, within -84..-40; -66 without blocks or when that peak is
    silence. One partial sort over the blocks. */
float waveformDbFloorOf (const std::vector<float>& peakMin, const std::vector<float>& peakMax);

/** Samples [from, to) of a recording of `size` samples, read only where they exist. */
WaveRange sampleRange (const float* samples, int64_t size, int64_t from, int64_t to) noexcept;

/** The smallest minimum and the largest maximum of any run of a recording's 256-sample peak blocks,
    from levels above the blocks that each merge 4 entries of the level below: a run of n blocks
    reads O(log n) entries instead of n, so a waveform costs the same at every zoom.

    Holds the blocks with each minimum beside its maximum (a ragged end costs one cache line, not
    two), and the levels above take a third more. A copy of the peaks: the vectors it was built from
    may change or go afterwards. Message thread, like the view that caches it. */
class PeakLevels
{
public:
    PeakLevels() = default;
    PeakLevels (const std::vector<float>& peakMin, const std::vector<float>& peakMax);

    int64_t blockCount() const noexcept { return (int64_t) count; }

    /** Blocks [from, to), clipped to the blocks there are. */
    WaveRange range (int64_t from, int64_t to) const noexcept;

    /** Asks the processor to bring in what range (from, to) will read, so that the reads of many
        runs overlap their waits for memory. Reads nothing itself. */
    void prefetch (int64_t from, int64_t to) const noexcept;

    /** Every block: the recording's loudest sample either way. */
    WaveRange whole() const noexcept { return range (0, blockCount()); }

private:
    std::size_t count = 0;
    std::vector<std::vector<WaveRange>> levels;  // the blocks, then 4 entries of the level below an entry
};

} // namespace vl
