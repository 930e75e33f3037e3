/*
 * Builds a synthetic spoken session and an editor that shows it. spokenSession gives each track 10
 * s of silent 48 kHz audio. It cuts two lines per track, writing a quiet sine tone into the audio
 * only inside each line and giving each clip 0.1 s of audio either side. EditorScene installs the
 * session into a MainComponent. indexOf and lineStart look a clip up by id and ask the editor's
 * timeline where its line starts.
 */
#include "tests/main/EditorScene.h"

#include <cmath>

namespace vl::test
{

Session spokenSession (int tracks)
{
    constexpr double rate = 48000.0;
    constexpr int64_t length = 480000;
    // Converts seconds to samples with rounding; at(0.1) is 4800.
    const auto at = [] (double seconds) { return (int64_t) std::llround (seconds * rate); };

    Session session;
    session.sampleRate = rate;

    for (int t = 0; t < tracks; ++t)
    {
        auto audio = std::make_shared<TrackAudio>();
        audio->name = "speaker " + juce::String (t + 1);
        audio->path = "/recordings/speaker" + juce::String (t + 1) + ".wav";
        audio->sourceRate = rate;
        audio->sourceChannels = 1;
        audio->samples.assign ((size_t) length, 0.0f);

        // Track 1 gives lines at 3.0 s for 1.5 s and at 7.5 s for 1 s; track 2 wraps to 1.0 s and
        // 6.0 s.
        const double lines[2][2] = { { std::fmod (0.5 + 2.5 * t, 4.5), 1.5 }, { 5.0 + std::fmod (2.5 * t, 4.0), 1.0 } };
        for (const auto& line : lines)
        {
            Clip clip;
            // Ids run on from nextId across tracks, so track 0 gets the first two.
            clip.id = session.edit.nextId++;
            clip.track = t;
            clip.start = at (line[0]);
            clip.end = at (line[0] + line[1]);
            clip.audioStart = clip.start - at (0.1);
            clip.audioEnd = clip.end + at (0.1);
            // Only the samples inside the line are written; the 0.1 s margins stay silent.
            for (int64_t i = clip.start; i < clip.end; ++i)
                audio->samples[(size_t) i] = 0.1f * (float) std::sin (0.05 * (double) i);
            session.edit.clips.push_back (clip);
        }

        Track track;
        track.audio = std::move (audio);
        session.tracks.push_back (std::move (track));
        session.edit.syncs.push_back ({});
    }

    return session;
}

EditorScene::EditorScene (Session session, bool withAudio)
{
    editor = std::make_unique<MainComponent> (withAudio);
    editor->installSession (std::move (session), {});
}

EditorScene::~EditorScene()
{
    editor.reset();
}

int EditorScene::indexOf (int clipId) const
{
    const auto& clips = editor->session.edit.clips;
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].id == clipId)
            return (int) i;
    // lineStart passes this value to the timeline unchanged.
    return -1;
}

int64_t EditorScene::lineStart (int clipId) const
{
    return editor->timeline.clipTimelineStart (indexOf (clipId));
}

} // namespace vl::test
