// Finds the word starts of a 2-hour speech-like recording at 48 kHz on one core, as the timeline
// does once per recording in warp mode. Speed is printed as a multiple of real time; the goal is at
// least 500 x (a 2-hour track in under 15 s).
#include "timeline/WordStarts.h"
#include "BenchSupport.h"
#include "tests/support/TestSignals.h"

#include <algorithm>
#include <cstdio>

using namespace vl;

int main()
{
    const double rate = 48000.0, seconds = 2.0 * 3600.0;
    const auto length = (int64_t) (rate * seconds);

    // Two minutes of speech-like sound repeated: the detector's cost doesn't depend on the content.
    const auto piece = test::makeSpeechLike (rate, (int64_t) (rate * 120.0));
    std::vector<float> recording ((size_t) length);
    for (int64_t i = 0; i < length; i += (int64_t) piece.size())
        std::copy_n (piece.begin(), std::min<int64_t> ((int64_t) piece.size(), length - i), recording.begin() + i);

    size_t found = 0;
    const double median = bench::medianSeconds (3, [&]
    {
        found = detectWordStarts (recording.data(), length, rate, length).size();
    });
    std::printf ("word starts, 2 h at 48 kHz: %zu found, %.3f s, %.0f x real time (goal 500 x)\n", found, median,
                 seconds / median);
    return found == 0 ? 1 : 0;
}
