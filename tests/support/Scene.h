#pragma once

#include "SceneSpec.h"
#include "SceneTruth.h"

#include "session/TrackAudio.h"

#include <memory>
#include <vector>

namespace vl::test
{

/** A rendered scene: one mono recording per speaker's microphone, and what is in them. */
struct Scene
{
    SceneSpec spec;
    std::vector<std::vector<float>> tracks; // at spec.sampleRate, in speaker order
    Truth truth;
    juce::String error; // empty when the scene was made; otherwise tracks and truth are empty
};

/** Schedules, synthesises and mixes a scene. For example, two speakers for two minutes, each heard
    20 dB down in the other's microphone, the second recorder started 2.48 s late:

        auto spec = makeSceneSpec (2, 120.0);
        spec.leakDb = -20.0f;
        spec.speakers[1].startSeconds = 2.48;
        auto scene = renderScene (spec);       // scene.truth says what is in the tracks
        auto tracks = takeTrackAudio (scene);  // ready for the analysis, nothing on disk

    Deterministic: the same spec gives the same samples, bit for bit, on any machine with the same
    floating-point behaviour (real speech also needs the same espeak-ng).

    Each microphone holds its own speaker at 0 dB, every other speaker at the line's leak gain,
    leakDelay later on the timeline, and its own noise floor; each recorder starts, drifts and stops
    as its SpeakerSpec says. */
Scene renderScene (const SceneSpec& spec);

/** A copy of one track as decoded audio at the scene rate, named after its speaker. */
std::shared_ptr<TrackAudio> makeTrackAudio (const Scene& scene, int track);

/** Every track as decoded audio, moving the samples out of the scene (its tracks are left empty). */
std::vector<std::shared_ptr<TrackAudio>> takeTrackAudio (Scene& scene);

} // namespace vl::test
