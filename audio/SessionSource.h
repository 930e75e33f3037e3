#pragma once

#include "audio/LoudnessMeter.h"
#include "audio/LoudnessReadings.h"
#include "session/RenderPlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** Plays the session: renders the current RenderPlan on the audio thread, stops at the end or at a
    requested position, loops a range, publishes per-track and output peaks and feeds its own
    loudness meter with the mix being played.

    Every position and length is in session samples (a resampling source converts to the device
    rate). The message thread steers it through the atomics below and the operations marked for it;
    the audio thread reads them once per callback. A change the message thread makes while a
    callback runs wins over what that callback would store.

    Render plans are owned and released by the message thread only. A callback renders the plan
    through a plain pointer that it announces in `planInUse` first (a hazard pointer); a replaced
    plan waits in a retired list until no callback can be rendering it, so the audio thread never
    frees a recording and takes no lock for the plan.
*/
class SessionSource : public juce::PositionableAudioSource
{
public:
    static constexpr int maxTrackPeaks = 16;

    /** Message thread. */
    SessionSource();

    /** Message thread, with the source detached from the device. */
    ~SessionSource() override;

    //==============================================================================
    /** Message thread, while no callback runs. Sizes the scratch buffers for blocks of up to
        max(8192, samplesPerBlockExpected) samples; longer requests are rendered in several passes.
        The rate is not used: the meter follows the plan's rate. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Message thread. Does nothing. */
    void releaseResources() override;

    /** Audio thread. Renders the plan into the requested region while playing; silence otherwise. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Any thread. position = max(0, p). */
    void setNextReadPosition (juce::int64 p) override;

    /** Any thread. */
    juce::int64 getNextReadPosition() const override;

    /** Any thread. The current plan's length, 0 without a plan. */
    juce::int64 getTotalLength() const override;

    /** Any thread. Always false: the source's own loop is not the framework's. */
    bool isLooping() const override;

    //==============================================================================
    /** Message thread. Publishes the plan (an empty pointer plays silence); it takes effect at the
        next callback, at the same position. The old plan is kept until no callback can be rendering
        it and then released here, or by a later call of this or releaseRetiredPlans. */
    void setPlan (std::shared_ptr<const RenderPlan> newPlan);

    /** Message thread. Releases the replaced plans that no callback is rendering; the owner's timer
        calls it so that an old plan's memory goes soon after the plan changed. */
    void releaseRetiredPlans();

    /** Message thread. Replaced plans not released yet. */
    size_t getNumRetiredPlans() const noexcept { return retired.size(); }

    /** Message thread. Plays from `from` until `stopAt` (-1: the end of the plan). */
    void playRange (int64_t from, int64_t stopAt);

    /** Message thread. Linear output gain, applied to what goes to the device only. */
    void setGain (float linear);

    /** Message thread. Loops [start, end) while `on` and start < end; playback jumps to start when it
        reaches end. */
    void setLoop (int64_t start, int64_t end, bool on);

    /** Message thread. The highest absolute sample of the left (even channel) or right (odd channel)
        output since the last call; resets it to 0. */
    float takeOutputPeak (int channel);

    /** Message thread. The same for one plan track (0..15); 0 for others. */
    float takeTrackPeak (int track);

    /** Any thread. The five readings last published by the audio thread. */
    LoudnessReadings getReadings() const;

    /** Message thread. Asks the audio thread to reset the meter at its next callback and clears the
        published readings at once (the Meter panel's reset). */
    void requestMeterReset();

    //==============================================================================
    // Written by the message thread at any time, read by the audio thread once per callback.
    std::atomic<int64_t> position { 0 };        // next timeline sample to play
    std::atomic<int64_t> stopAt { -1 };         // stop when reached; -1 = at the end of the plan
    std::atomic<int64_t> loopStart { 0 }, loopEnd { 0 };
    std::atomic<int64_t> playedSinceSeek { 0 }; // written by the audio thread: samples since the last jump
    std::atomic<bool> looping { false };
    std::atomic<bool> playing { false };        // the audio thread clears it at the stop position
    std::atomic<float> gain { 1.0f };
    std::array<std::atomic<float>, maxTrackPeaks> trackPeaks;   // raised by the audio thread, taken by exchange
    std::array<std::atomic<float>, 2> outputPeaks;              // left, right; before gain
    std::atomic<bool> resetMeter { false };

    /** The published readings, one atomic per value; -100 means none (0 for the range). */
    struct Readings
    {
        std::atomic<float> momentary { -100.0f }, shortTerm { -100.0f }, integrated { -100.0f },
            loudnessRange { 0.0f }, truePeakDb { -100.0f };
    };
    Readings readings;

    // The same atomics under the names the editor uses for them.
    std::atomic<int64_t>& stopPosition = stopAt;
    std::array<std::atomic<float>, maxTrackPeaks>& trackPeakSlots = trackPeaks;

private:
    /** What one callback read at its start and what it leaves behind. */
    struct Transport
    {
        int64_t startPosition = 0, position = 0, played = 0, stopAt = -1;
        bool reachedStop = false;
    };

    // Audio thread.
    const RenderPlan* acquirePlan() noexcept;
    Transport beginBlock() noexcept;
    void endBlock (const Transport& t) noexcept;
    void publishReadings() noexcept;

    std::shared_ptr<const RenderPlan> plan;                 // message thread: owns the current plan
    std::atomic<const RenderPlan*> livePlan { nullptr };    // the plan callbacks take
    std::atomic<const RenderPlan*> planInUse { nullptr };   // the plan a callback is rendering, or null
    std::atomic<int64_t> planLength { 0 };
    int64_t lastEnd = -1;                       // audio thread: where the last callback left off
    std::vector<float> left, right, work;       // scratch, sized by prepareToPlay
    LoudnessMeter meter;                        // audio thread only
    double meterRate = 0.0;                     // the rate meter was prepared for; 0 = never
    std::vector<std::shared_ptr<const RenderPlan>> retired;   // message thread: replaced, maybe in use

    friend struct SessionSourceTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionSource)
};

} // namespace vl
