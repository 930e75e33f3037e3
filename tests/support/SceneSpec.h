#pragma once

#include "VoiceSynth.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vl::test
{

/** One speaker: a voice, and the recorder that holds that speaker's microphone. */
struct SpeakerSpec
{
    juce::String name;
    VoiceSpec voice;

    // The recorder. The first speaker's recorder is the reference and its time is the timeline, so
    // its start and drift must stay 0; move the others instead.
    double startSeconds = 0.0; // when it starts, on the timeline; positive = later than the reference
    double driftPpm = 0.0;     // its time x lies at startSeconds + x (1 + driftPpm 1e-6) on the timeline
    double tailSeconds = 1.5;  // how long it runs on after the last line ends

    // How quickly this speaker answers: the median of its reply gaps; unset = the turns' median.
    std::optional<double> replyMedianSeconds;
};

/** The rhythm of the conversation. Durations are seconds. */
struct TurnSpec
{
    double minUtteranceSeconds = 1.0; // each utterance (line) is log-uniform between these
    double maxUtteranceSeconds = 6.0;
    double continueChance = 0.4; // after each utterance, the chance that the same speaker goes on
    int maxUtterancesPerTurn = 4;
    double minPauseSeconds = 0.55; // pauses inside a turn, log-uniform; above a line detector's merge gap
    double maxPauseSeconds = 1.8;

    // Replies: one distribution for every speaker (a speaker may have its own median). The gap from the end of one speaker's line to
    // the next speaker's start is log-normal (median, spread as the standard deviation of its log),
    // limited to min .. max; with overlapChance the next speaker starts before the end instead.
    double replyMedianSeconds = 0.35;
    double replySpread = 0.5;
    double minReplySeconds = 0.05;
    double maxReplySeconds = 2.5;
    double overlapChance = 0.1;
    double minOverlapSeconds = 0.1;
    double maxOverlapSeconds = 0.6;

    // A long silence in place of a reply, holding only room tone; 0 = never.
    double silenceEverySeconds = 75.0; // about this often (+-30%)
    double silenceSeconds = 4.0;       // +-15%
};

/** Three short evenly spaced words before the conversation (a count-in). */
struct CountInSpec
{
    bool enabled = false;
    int speaker = 0;
    double spacingSeconds = 1.0;    // start to start, each varied by +-6%
    double wordSeconds = 0.35;      // each varied by +-15%
    double pauseAfterSeconds = 2.5; // from the last word's end to the first line of the conversation
};

/** One utterance said twice: the speaker says it, stops, and says it again at another tempo. */
struct RetakeSpec
{
    bool enabled = false;
    int speaker = 0;
    double atSeconds = 30.0;     // from the conversation's start; the retake is the first turn from here
    double lineSeconds = 3.0;    // length of the first take
    double gapSeconds = 2.5;     // between the takes (+-10%) when nobody talks between them
    double tempoRatio = 1.2;     // the second take's speed against the first (> 1 faster)
    double betweenSeconds = 0.0; // > 0: the next speaker says a line this long between the takes
};

/** A stretch where one speaker talks on and the others are silent: their microphones hold only the
    speaker's leak. */
struct BleedStretchSpec
{
    int speaker = 1;
    double atSeconds = 20.0;     // from the conversation's start; the stretch is the first turn from here
    double seconds = 15.0;       // it lasts at least this long
    std::optional<float> leakDb; // the leak during the stretch; unset = the scene's leakDb
};

/** Everything a scene is made from. The same spec gives the same samples and truth, bit for bit. */
struct SceneSpec
{
    uint64_t seed = 1;
    double sampleRate = 48000.0;
    double conversationSeconds = 60.0; // no turn starts later than this after the conversation's start
    double leadInSeconds = 2.0;        // room tone before the first word, after the last recorder has started
    std::vector<SpeakerSpec> speakers;
    TurnSpec turns;

    // Microphones.
    float noiseFloorDb = -70.0f;     // RMS of each microphone's own, independent noise, dBFS
    bool addNoise = true;            // false leaves the noise out; line boundaries still use noiseFloorDb
    float leakDb = -200.0f;          // gain of each speaker in every other microphone; -200 = none
    double leakDelaySeconds = 0.003; // the leak arrives this much after the sound, on the timeline

    // The room: pink noise in every microphone, independent from one microphone to the next (a fan,
    // traffic, the room's hum), and a short reverberation of everything each microphone hears.
    float roomNoiseDb = -200.0f; // RMS of each microphone's pink room noise, dBFS; -200 = none
    double reverbSeconds = 0.0;  // the room's reverberation time (60 dB of decay); 0 = none
    float reverbDb = -12.0f;     // energy of the reverberation against the direct sound, dB

    CountInSpec countIn;
    RetakeSpec retake;
    std::vector<BleedStretchSpec> bleedStretches;

    // Real speech from espeak-ng in place of the synthetic voices, placed by the same scheduler.
    bool spokenVoices = false;
};

/** The default voice and name of speaker `index`: distinct pitches (100 .. 220 Hz) and vocal tracts. */
SpeakerSpec defaultSpeaker (int index);

/** A conversation of `speakers` default speakers lasting about `seconds`, all recorders started
    together, no leak, a -70 dBFS noise floor. */
SceneSpec makeSceneSpec (int speakers, double seconds, uint64_t seed = 1);

/** The named scenes of velmora_make_scene: "leak", "turns", "drift", "count-in", "retake",
    "retake-between", "bleed", "three", "together". Empty for an unknown name. */
std::optional<SceneSpec> presetSceneSpec (const juce::String& name, uint64_t seed = 1);
juce::StringArray presetSceneNames();

} // namespace vl::test
