#pragma once

#include "audio/Recorder.h"
#include "session/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vl
{

/** The item ids of a track's menu; the choice comes back as one of these. */
namespace trackMenuIds
{
constexpr int sessionMaxPause = 100;  // 101 .. 106: the presets
constexpr int firstMaxPausePreset = 101;
constexpr int recommendedSync = 200;
constexpr int firstOtherMatch = 201;  // 201 .. 209: alternative number id - 201
constexpr int lastOtherMatch = 209;
constexpr int startedTogether = 210;
constexpr int nudge10Earlier = 211, nudge10Later = 212, nudge100Earlier = 213, nudge100Later = 214;
constexpr int syncWarning = 215;
constexpr int useRecommendedSync = 216;
constexpr int turnOffSyncWarning = 217;
constexpr int mute = 300, solo = 301;
constexpr int firstColour = 500;  // 500 .. 509: trackColours
constexpr int usualColour = 599;
constexpr int noInput = 700;
constexpr int firstInput = 701;  // 701 .. 795: input id - 701
constexpr int lastInput = 795;
constexpr int deleteTrack = 796, importAudio = 797, newTrack = 798, audioSetup = 799;
} // namespace trackMenuIds

/** A speaker's own longest-pause choices in seconds, in menu order. */
constexpr std::array<float, 6> maxPausePresets { 0.25f, 0.35f, 0.5f, 0.75f, 1.0f, 1.5f };

/** A colour a track can be given by name. */
struct NamedColour
{
    const char* name;
    uint32_t argb;
};

/** The named track colours in menu order; the first seven are also the automatic colours. */
constexpr std::array<NamedColour, 10> trackColours { {
    { "Blue", 0xff4aa3ff },
    { "Purple", 0xff9566d6 },
    { "Yellow", 0xffe6c14a },
    { "Pink", 0xffe400f5 },
    { "Green", 0xff3ddc6a },
    { "Orange", 0xffff783e },
    { "Violet", 0xff7b6fe8 },
    { "Rose", 0xffff5c8a },
    { "Sky", 0xff6fd3ff },
    { "Grey", 0xffaab2bb },
} };

/** The colour a track shows: its own, or entry (track mod 7) of the named colours when it has none. */
uint32_t shownTrackColour (uint32_t colour, int track) noexcept;

/** Seconds with a sign and two decimals: "+1.25 s", "-0.40 s". */
juce::String signedSeconds (double seconds);

/** Seconds at a rate as whole samples, rounded to the nearest. */
int64_t secondsToSamples (double seconds, double sampleRate) noexcept;

/** Whether the sync warning asks about this track: not the first, synced from the turn-taking with
    a confidence below 0.5 and not confirmed. */
bool syncNeedsChecking (int track, const SyncInfo& info) noexcept;

/** Everything a track's menu shows. */
struct TrackMenuFacts
{
    int track = 0;
    juce::String name;
    SyncInfo syncInfo;
    TrackSync sync;
    uint32_t colour = 0;  // 0 = automatic
    int input = -1;
    bool muted = false, solo = false;
    bool hasRecording = false;  // its audio has a file
    float sessionMaxPause = 0.5f;
    double sampleRate = 48000.0;
    bool recording = false;
    bool withAudio = false;
    std::vector<InputChannel> inputs;  // the device's active inputs
};

/** What the menu of track (an index of the session's tracks) shows. */
TrackMenuFacts trackMenuFacts (const Session& session, int track, bool recording, bool withAudio,
                               std::vector<InputChannel> inputs);

/** The menu a right-click in a track header opens. */
juce::PopupMenu makeTrackMenu (const TrackMenuFacts& facts);

/** The menu of a right-click while there are no tracks: "New Audio Track" (id 1). */
juce::PopupMenu makeEmptyAreaMenu (bool recording);

} // namespace vl
