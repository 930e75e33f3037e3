#pragma once

#include "SceneSpec.h"
#include "SceneTruth.h"

#include <cstdint>
#include <vector>

namespace vl::test
{

/** What a line says: a plan for the synthetic voice, or a text for real speech. */
struct LineContent
{
    UtterancePlan plan;
    juce::String text;
};

/** One utterance placed on the timeline; its audio is made later. */
struct ScheduledLine
{
    int32_t speaker = 0;
    LineKind kind = LineKind::speech;
    int64_t timelineStart = 0; // where its audio (before trimming to the noise floor) begins, samples
    int32_t content = 0;       // index into Schedule::contents
    double tempo = 1.0;
    double seconds = 0.0;   // nominal length at this tempo
    float levelDb = -20.0f; // RMS it is scaled to, dBFS
    float leakDb = -200.0f;
    int32_t follows = -1;      // the line before it in the conversation: answered, or continued after a pause
    uint64_t seed = 0;         // jitter, shimmer and noise of its voice
    std::vector<float> spoken; // real speech at the scene rate, unscaled; empty for the synthetic voice
};

/** A conversation as timed lines, before any audio is mixed. Line indices are in start order. */
struct Schedule
{
    std::vector<LineContent> contents;
    std::vector<ScheduledLine> lines;
    int64_t conversationEnd = 0; // timeline sample where the last line's audio ends
    std::vector<int32_t> countIn;
    std::vector<TruthRetake> retakes;              // line indices into `lines`, gap left to the truth
    std::vector<TruthBleedStretch> bleedStretches; // speaker, leak and lines
    juce::String error;
};

/** Times every line of a scene: count-in, turns of utterances with pauses, replies and overlaps
    drawn from one distribution (a median per speaker), long silences, retakes and bleed stretches. Draws
    only from the scene's seed. With spokenVoices it runs espeak-ng for every line. */
Schedule scheduleConversation (const SceneSpec& spec);

} // namespace vl::test
