/*
 * Decodes a list of files into TrackAudio objects in parallel, one TaskPool task per file, while
 * the calling thread polls progress. The tasks and the caller share per-file slots for audio,
 * error text and fraction done, plus an atomic cancel flag. Each task writes only its own slot,
 * and the results are read once the pool's block has ended. When report gets false from progress
 * it sets the flag, and each task's loadTrackAudio callback checks that flag to stop.
 */
#include "ParallelLoading.h"

#include "TaskPool.h"
#include "TrackLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>

namespace vl
{

juce::String loadTrackAudios (const juce::Array<juce::File>& files, double sessionRate,
                              std::vector<std::shared_ptr<TrackAudio>>& out, const ProgressCallback& progress,
                              int threads)
{
    out.clear();
    const auto n = (size_t) files.size();
    std::vector<std::shared_ptr<TrackAudio>> audio (n);
    std::vector<juce::String> errors (n);
    std::vector<std::atomic<float>> fractions (n);
    // The values are stored explicitly because a default-constructed std::atomic<float> has no
    // defined value before C++20.
    for (auto& f : fractions)
        f.store (0.0f);
    std::atomic<bool> cancelled{false};

    const auto report = [&]
    {
        if (! progress)
            return true;
        // first counts the leading files already at 1.0, so it names the earliest file still
        // pending: fractions 1.0, 0.5, 1.0 give first = 1 and a mean of 2.5 / 3 ≈ 0.83.
        size_t first = 0;
        float sum = 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            const float f = fractions[i].load();
            sum += f;
            if (f >= 1.0f && first == i)
                ++first;
        }
        // Once every file is done, first equals n, hence the clamp to the last name.
        const auto name = files[(int) std::min (first, n - 1)].getFileName();
        if (! progress ("Reading " + name, sum / (float) n))
            cancelled.store (true);
        return ! cancelled.load();
    };

    // The first report before any decode starts, so that a refusal decodes nothing.
    if (n > 0 && ! report())
        return "cancelled";

    {
        TaskPool pool (n, threads > 0 ? threads : analysisThreads(),
                       [&] (size_t i)
                       {
                           // A manager of its own: a manager's formats are not shared between threads.
                           juce::AudioFormatManager formats;
                           formats.registerBasicFormats();
                           auto track = std::make_shared<TrackAudio>();
                           errors[i] = loadTrackAudio (formats, files[(int) i], sessionRate, *track,
                                                       [&fractions, &cancelled, i] (const juce::String&, float f)
                                                       {
                                                           fractions[i].store (f);
                                                           return ! cancelled.load();
                                                       });
                           // Set to 1 even after a failure or a cancel, so a stopped task counts
                           // as done in the mean and in first.
                           fractions[i].store (1.0f);
                           if (errors[i].isEmpty())
                               audio[i] = std::move (track);
                       });

        for (size_t i = 0; i < n; ++i)
            if (! pool.waitFor (i, report))
                break;
    }

    // Checked before the per-file errors, so a cancelled run returns "cancelled" whatever the
    // tasks wrote.
    if (cancelled.load())
        return "cancelled";
    for (size_t i = 0; i < n; ++i)
    {
        if (errors[i].isNotEmpty())
            return errors[i];
        out.push_back (std::move (audio[i]));
    }
    return {};
}

} // namespace vl
