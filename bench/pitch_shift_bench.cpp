// Times pitchShiftClip on a 10-second speech-like clip at 48 kHz, as a clip pitch change costs on the
// message thread before playback can use it. Speed is printed as a multiple of real time (the clip's
// duration over the time taken); the goal is at least 100 x, a 10 s clip in 100 ms.
#include "session/PitchShifter.h"
#include "BenchSupport.h"
#include "tests/support/TestSignals.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vl;

int main()
{
    const double rate = 48000.0, seconds = 10.0;
    const auto clip = test::makeSpeechLike (rate, (int64_t) (rate * seconds));
    float sink = 0.0f;

    for (double semitones : { 2.0, -12.0 })
    {
        const double median = bench::medianSeconds (5, [&]
        {
            const auto out = pitchShiftClip (clip.data(), (int64_t) clip.size(), rate, semitones);
            sink += out[out.size() / 2];
        });
        std::printf ("pitchShiftClip, 10 s at 48 kHz by %+.0f semitones: %.1f ms, %.0f x real time\n", semitones,
                     median * 1000.0, seconds / median);
    }
    return sink == 1234.5f ? 1 : 0;
}
