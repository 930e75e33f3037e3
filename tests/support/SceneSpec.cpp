/*
 * Supplies the default speakers and ready-made scene specs. defaultSpeaker cycles through a table
 * of four voice presets, and makeSceneSpec fills a spec with those speakers. presetSceneSpec
 * starts from makeSceneSpec and changes only the fields that define each named scene.
 */
#include "SceneSpec.h"

#include <array>

namespace vl::test
{
namespace
{

// One voice preset; defaultSpeaker copies each field into the speaker's VoiceSpec, varying pitch
// and formant scale for later rounds.
struct Preset
{
    const char* name;
    float pitchHz;
    float formantScale;
    float levelDb;
    float syllablesPerSecond;
    const char* espeakVoice;
    int espeakPitch;
};

constexpr std::array<Preset, 4> voices{{{"Ana", 205.0f, 1.17f, -20.0f, 5.2f, "en+f3", 60},
                                        {"Ben", 108.0f, 1.0f, -19.0f, 4.6f, "en+m3", 35},
                                        {"Cleo", 165.0f, 1.1f, -21.0f, 5.0f, "en+f2", 50},
                                        {"Dev", 132.0f, 1.04f, -20.0f, 4.8f, "en+m1", 45}}};

} // namespace

SpeakerSpec defaultSpeaker (int index)
{
    const auto& p = voices[(size_t) index % voices.size()];
    // Speaker 5, for example, is preset 1 (Ben) in round 1: named Ben2, with pitch 108 × 1.07 =
    // 115.56 Hz and formant scale 1.03.
    const int round = index / (int) voices.size(); // more speakers than presets: shifted copies
    SpeakerSpec s;
    // The first round keeps the plain preset name and later rounds add round + 1, so names stay
    // distinct and can serve as file names.
    s.name = round == 0 ? juce::String (p.name) : juce::String (p.name) + juce::String (round + 1);
    s.voice.pitchHz = p.pitchHz * (1.0f + 0.07f * (float) round);
    s.voice.formantScale = p.formantScale * (1.0f + 0.03f * (float) round);
    s.voice.levelDb = p.levelDb;
    s.voice.syllablesPerSecond = p.syllablesPerSecond;
    s.voice.espeakVoice = p.espeakVoice;
    s.voice.espeakPitch = p.espeakPitch;
    return s;
}

SceneSpec makeSceneSpec (int speakers, double seconds, uint64_t seed)
{
    SceneSpec spec;
    spec.seed = seed;
    spec.conversationSeconds = seconds;
    for (int i = 0; i < speakers; ++i)
        spec.speakers.push_back (defaultSpeaker (i));
    return spec;
}

// Each name here has a branch in presetSceneSpec.
juce::StringArray presetSceneNames()
{
    return {"leak", "turns", "drift", "count-in", "retake", "retake-between", "bleed", "three", "together"};
}

// An unknown name gives nullopt; "retake-between" shares the retake branch and only adds
// betweenSeconds.
std::optional<SceneSpec> presetSceneSpec (const juce::String& name, uint64_t seed)
{
    if (name == "leak")
    {
        auto spec = makeSceneSpec (2, 120.0, seed);
        spec.leakDb = -20.0f;
        spec.speakers[1].startSeconds = 2.48;
        return spec;
    }
    if (name == "turns")
    {
        auto spec = makeSceneSpec (2, 180.0, seed);
        spec.speakers[1].startSeconds = 7.3;
        return spec;
    }
    if (name == "drift")
    {
        auto spec = makeSceneSpec (2, 25.0 * 60.0, seed);
        spec.speakers[1].driftPpm = 100.0;
        return spec;
    }
    if (name == "count-in")
    {
        auto spec = makeSceneSpec (2, 90.0, seed);
        spec.countIn.enabled = true;
        return spec;
    }
    if (name == "retake" || name == "retake-between")
    {
        auto spec = makeSceneSpec (2, 150.0, seed);
        spec.retake.enabled = true;
        spec.retake.atSeconds = 45.0;
        if (name == "retake-between")
            spec.retake.betweenSeconds = 4.0;
        return spec;
    }
    if (name == "bleed")
    {
        auto spec = makeSceneSpec (2, 120.0, seed);
        spec.leakDb = -20.0f;
        // Fields in order: speaker 1, starting 30 s in, lasting at least 20 s, with a -10 dB leak
        // during the stretch.
        spec.bleedStretches.push_back ({1, 30.0, 20.0, -10.0f});
        return spec;
    }
    if (name == "three")
    {
        auto spec = makeSceneSpec (3, 120.0, seed);
        spec.leakDb = -22.0f;
        return spec;
    }
    if (name == "together")
        return makeSceneSpec (2, 120.0, seed);
    return std::nullopt;
}

} // namespace vl::test
