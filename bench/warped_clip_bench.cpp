// Times renderWarpedClip on a 10-second speech-like clip at 48 kHz, as a warp-marker or pitch drag
// costs on the message thread: once with markers that stretch and squeeze, once with the same markers
// and a transposition; then the same with the quick renderer a live drag hears. Speed is printed as a
// multiple of real time (the clip's duration over the time taken); the goal is at least 100 x, a 10 s
// clip in 100 ms, for the full renderer, and 600 x (a 60 Hz frame) for the quick one.
#include "session/WarpedClipRenderer.h"
#include "BenchSupport.h"
#include "tests/support/TestSignals.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vl;

int main()
{
    const double rate = 48000.0, seconds = 10.0;
    const auto length = (int64_t) (rate * (seconds + 1.0));
    const auto recording = test::makeSpeechLike (rate, length);

    // Anchors at the clip's ends and three moved markers between them: stretches of 0.8 to 1.25.
    const auto at = [rate] (double s) { return (int64_t) (s * rate); };
    const std::vector<WarpMarker> markers { { at (0.5), at (0.5) }, { at (3.0), at (3.4) }, { at (5.5), at (5.2) },
                                            { at (8.0), at (8.3) }, { at (10.5), at (10.5) } };
    const int64_t start = at (0.5), end = at (10.5);

    float sink = 0.0f;
    for (const auto& kind : { std::pair { &renderWarpedClip, "renderWarpedClip" },
                              std::pair { &renderWarpedClipPreview, "renderWarpedClipPreview" } })
        for (double semitones : { 0.0, 2.0 })
        {
            const auto renderer = kind.first;
            const char* name = kind.second;
            const double median = bench::medianSeconds (5, [&]
            {
                const auto out = renderer (recording.data(), length, rate, markers, start, end, semitones);
                sink += out[out.size() / 2];
            });
            std::printf ("%s, 10 s at 48 kHz, 5 markers, %+.0f semitones: %.1f ms, %.0f x real time\n", name,
                         semitones, median * 1000.0, seconds / median);
        }
    return sink == 1234.5f ? 1 : 0;
}
