#pragma once

namespace vl
{

/** The five loudness values of a signal, as the meter panel shows them. -100 means no value; the
    range's empty state is 0. */
struct LoudnessReadings
{
    float momentary = -100.0f;   // LUFS, the latest 400 ms window
    float shortTerm = -100.0f;   // LUFS, the latest 3 s window
    float integrated = -100.0f;  // LUFS, gated over everything since the reset
    float loudnessRange = 0.0f;  // LU
    float truePeakDb = -100.0f;  // dBTP

    bool operator== (const LoudnessReadings&) const = default;
};

} // namespace vl
