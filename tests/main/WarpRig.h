#pragma once

// A main component without audio holding a small session of word-like bursts, for the warp, tempo,
// timing and loudness commands.

#include "main/MainComponent.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <cmath>
#include <memory>

namespace vl::test
{

constexpr double rigRate = 48000.0;

/** Seconds to samples at the rig's rate. */
inline int64_t at (double seconds)
{
    return std::llround (seconds * rigRate);
}

/** A recording of `seconds` with a 0.18 s word (a tone under a little noise) starting every 0.4 s
    from 0.5 s: clear word starts. */
inline std::shared_ptr<TrackAudio> wordyAudio (const juce::String& name, double seconds, double hz)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->name = name;
    audio->samples.assign ((size_t) at (seconds), 0.0f);
    juce::Random random (7);
    for (double word = 0.5; word + 0.18 < seconds; word += 0.4)
        for (int64_t i = at (word); i < at (word + 0.18); ++i)
            audio->samples[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rigRate)
                                       + 0.01f * (random.nextFloat() - 0.5f);
    return audio;
}

/** Adds a track of wordy audio with its sync. */
inline void addWordyTrack (Session& session, const juce::String& name, double seconds, double hz)
{
    Track track;
    track.audio = wordyAudio (name, seconds, hz);
    session.tracks.push_back (std::move (track));
    session.edit.syncs.push_back ({});
}

/** A line of a track: audio and line from `from` to `to` seconds, with the next id. */
inline void addLine (Session& session, int track, double from, double to)
{
    Clip clip;
    clip.id = session.edit.nextId++;
    clip.track = track;
    clip.audioStart = clip.start = at (from);
    clip.audioEnd = clip.end = at (to);
    session.edit.clips.push_back (clip);
}

/** Two speakers of 6 s: clip 1 (track 0, 0.2 to 2.9 s), clip 2 (track 1, 3.0 to 4.5 s), clip 3
    (track 0, 4.6 to 5.9 s). */
inline Session twoSpeakers()
{
    Session session;
    session.sampleRate = rigRate;
    addWordyTrack (session, "Ann", 6.0, 220.0);
    addWordyTrack (session, "Bob", 6.0, 330.0);
    addLine (session, 0, 0.2, 2.9);
    addLine (session, 1, 3.0, 4.5);
    addLine (session, 0, 4.6, 5.9);
    return session;
}

/** The main component, built without audio in a fresh home, holding a session as an opened one is
    held: the undo history reset to it and the Timed layout computed. Its timer is stopped: the tests
    call what a tick would. */
struct WarpRig
{
    explicit WarpRig (Session session)
    {
        main = std::make_unique<MainComponent> (false);
        main->stopTimer();
        main->session = std::move (session);
        main->history.reset (main->session.edit);
        main->retime();
        main->updateControls();
    }

    ~WarpRig() { main.reset(); }

    Clip& clip (int id) { return *findClip (main->session.edit.clips, id); }

    /** Where the clip puts destination 0 on the Timed timeline. */
    int64_t offsetOf (int id)
    {
        const auto& clips = main->session.edit.clips;
        const auto index = (size_t) (findClip (clips, id) - clips.data());
        return main->timedLayout.starts[index] - clips[index].start;
    }

    /** Runs the message loop until the full render a warp release started has been handed back (at
        most about 20 s). */
    void settle()
    {
        for (int i = 0; i < 2000 && main->warpRenderWorker.isBusy(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    juce::String status() const { return main->statusLine.getText(); }
    juce::String undoLabel() const { return main->history.undoLabel(); }
    size_t steps() const { return main->history.entries.size(); }

    ScopedGui gui;
    TempHome home;
    std::unique_ptr<MainComponent> main;
};

} // namespace vl::test
