#pragma once

#include "session/SafeFile.h"
#include "session/WorkerThread.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vl
{

/** One input channel a device offers. */
struct InputChannel
{
    int channel = 0;     // the device's input channel number, 0..63
    juce::String name;   // the device's name for it; may be empty
};

/** Records armed tracks from the audio device's inputs, one mono 24-bit WAV take per track, without
    ever blocking the audio thread.

    The device thread copies each input block into a single-producer, single-consumer ring per track
    and collects the (minimum, maximum) of every 256 samples for the live waveform; while recording,
    the "Velmora recorder" thread empties the rings into the take files every 10 ms and rewrites each
    file's header at least twice a second, so a take survives a crash with what reached the disk. A take's
    header is on the disk before recording starts, and a take whose writing failed (a full disk) is
    left a readable WAV of every sample that reached the disk.

    Takes keep real time: a block that cannot be taken (the track list is busy, or a ring is full
    because the disk lags) is counted and written as silence in its place, and every take of one
    recording has the same length. Failures are reported by finish () (and the flags below), never
    swallowed.
*/
class Recorder : public juce::AudioIODeviceCallback
{
public:
    /** What a finished recording left behind. */
    struct Takes
    {
        juce::Array<juce::File> files;   // in the order given to start
        double sampleRate = 0.0;         // the recording rate
        int64_t lengthSamples = 0;       // every take's length, at the recording rate
        std::vector<int64_t> keptSamples;  // for each file, the samples it holds: less than the
                                           // length for a take cut short (a full disk), 0 for one
                                           // that can't be read
        int64_t droppedBlocks = 0;       // device blocks that could not be taken
        int64_t droppedSamples = 0;      // their samples, written as silence
        bool overflowed = false;         // some were lost because a ring was full (the disk lagged)
        juce::String writeError;         // "Couldn't write x.wav and y.wav (disk full?)", naming every take
                                         // that lost samples with why ("(it is larger than this
                                         // process may write)" past the file-size limit); empty when
                                         // all went to disk

        /** A text for the status line after the recording's own message: empty when nothing went
            wrong, else one or more sentences, each starting with a space. */
        juce::String describeProblems (double sampleRate) const;

        /** The length recorded in seconds; 0 when the rate is not above 0. */
        double lengthSeconds() const noexcept { return sampleRate > 0.0 ? (double) lengthSamples / sampleRate : 0.0; }

        /** What each take holds, for a recording cut short: "9.76 s of Ana.wav and 4.81 s of
            Ben.wav". */
        juce::String describeKept() const;
    };

    /** Message thread. */
    Recorder();

    /** Message thread. Finishes a recording in progress: its drain thread is waited for, however long
        the scheduler keeps it, never killed. */
    ~Recorder() override;

    //==============================================================================
    /** Audio thread. Writes silence to every output and takes the inputs (pushInputs). */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    /** Message thread (the device manager calls it while no callback runs). Maps each active input
        channel of the device to its index among the buffers the callback receives. */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    /** Message thread. Does nothing. */
    void audioDeviceStopped() override;

    //==============================================================================
    /** Message thread. Starts recording inputChannels[i] into files[i] at sampleRate (stopping a
        recording in progress first). Creates the folders and replaces old files only once every
        take file has been opened. Returns an empty text when recording started, "Nothing to
        record." for empty or mismatched lists or a rate not above 0, "Couldn't write " and the
        file that could not be written (with why in brackets where it is known: "(disk full?)", "(it
        is larger than this process may write)", "(the folder ... can't be written: permission
        denied)"), or, when no thread can be had to write the takes, "Couldn't start writing the
        takes." (no take is left behind then). */
    juce::String start (const std::vector<int>& inputChannels, const juce::Array<juce::File>& files,
                        double sampleRate);

    /** Message thread. Ends the recording: everything that reached the rings is written, gaps are
        filled with silence, the files are finished and closed. Returns what was written and what
        went wrong; an empty record when nothing was recording. */
    Takes finish();

    /** Message thread. finish () keeping only the files: empty when nothing was recording. The rest of
        the report stays readable through getLastTakes (). */
    juce::Array<juce::File> stop();

    /** Message thread. The report of the last finished recording. */
    const Takes& getLastTakes() const noexcept { return lastTakes; }

    /** Any thread. */
    bool isRecording() const noexcept { return recording.load(); }

    /** Message thread. Seconds of take so far (gaps included); 0 when the rate is not above 0. */
    double getRecordedSeconds() const noexcept;

    /** Message thread. While recording, the fill level of the fullest ring in seconds (how far the
        disk lags); 0 when not recording. */
    double getBacklogSeconds() const noexcept;

    /** How waitWhileBehind ended. */
    enum class DiskWait
    {
        caughtUp,  // the disk lags `seconds` or less (or nothing is recording)
        stopped,   // `stop` said stop
        stalled    // the lag didn't shrink for stallSeconds
    };

    /** Milliseconds from any fixed start. */
    using Clock = std::function<double()>;

    /** Message thread, for a feed that is no device (a device never waits): waits while the disk
        lags more than `seconds` behind (getBacklogSeconds). `stop` is asked before every wait of
        2 ms, so a stop is heard within one. The stall limit counts from the last time the lag
        shrank (a slow disk that keeps gaining is waited for however long it takes), on `clock`. */
    DiskWait waitWhileBehind (double seconds, double stallSeconds, const CancelCheck& stop,
                              const Clock& clock = juce::Time::getMillisecondCounterHiRes) const;

    /** Message thread. Resizes perTrack to the number of tracks recorded and appends each track's
        waiting (minimum, maximum) pairs, one per 256 recorded samples at the recording rate. */
    void takeWaveformPeaks (std::vector<std::vector<std::pair<float, float>>>& perTrack);

    /** Audio thread (or the message thread when no device runs). Takes one block: inputs[b] is the
        b-th buffer of the block, as the device callback receives them. Never waits: when the track
        list is busy or a ring is full the block is dropped for all tracks, counted, and written as
        silence later. */
    void pushInputs (const float* const* inputs, int numInputs, int numSamples) noexcept;

    /** Message thread, no device running. Input channel i is the i-th buffer given to pushInputs for
        i < min(n, 64); every other channel is unmapped. */
    void mapInputsDirectly (int n) noexcept;

    //==============================================================================
    /** Set when a block was dropped because a ring was full. Any thread. */
    std::atomic<bool> overflowed { false };

    /** Set when a take could not be written completely (disk full, I/O error). Any thread. */
    std::atomic<bool> writeFailed { false };

private:
    static constexpr int maxChannels = 64;
    static constexpr int pieceSamples = 4096;
    static constexpr int peakBlock = 256;
    static constexpr int peakCapacity = 65536;
    static constexpr int flushIntervalMs = 500;

    struct PeakFifo
    {
        juce::AbstractFifo fifo { peakCapacity };
        std::array<std::pair<float, float>, peakCapacity> pairs {};
    };

    struct TrackState
    {
        int channel = -1;
        juce::File file;
        DescriptorStream* stream = nullptr;             // owned by writer
        std::unique_ptr<juce::AudioFormatWriter> writer;
        std::vector<float> ring;
        std::unique_ptr<juce::AbstractFifo> fifo;
        std::unique_ptr<PeakFifo> peaks;
        float blockMin = 0.0f, blockMax = 0.0f;
        int blockFill = 0;
        bool failed = false;   // drain side only: the writer refused data; the rest is skipped
        int error = 0;         // drain side only: the system's error number of that failure
    };

    // Audio thread, under lock: n <= the ring's free space.
    void appendToRing (TrackState& track, const float* samples, int n) noexcept;

    // The drain thread while its loop runs (from start to finish), else the message thread.
    void drain();
    void drainUntil (const CancelCheck& stopped);
    void writeSamples (TrackState& track, const float* samples, int n);
    void flushTakes (std::vector<TrackState>& takes);
    void noteFailure (TrackState& track, int error);

    static int ringCapacity (double sampleRate) noexcept;

    WorkerThread drainThread { "Velmora recorder" };
    juce::WaitableEvent drainWake;   // cuts the drain loop's 10 ms wait short when it is to stop
    juce::SpinLock lock;   // guards tracks against the audio thread
    std::vector<TrackState> tracks;
    juce::Array<juce::File> files;
    double sampleRate = 0.0;
    std::atomic<bool> recording { false };
    std::atomic<int64_t> samplesRecorded { 0 };
    std::array<std::atomic<int>, maxChannels> channelMap;
    std::array<float, pieceSamples> silence {};

    // Blocks dropped at a busy lock: counted by the audio thread without the lock (running totals,
    // never reset), taken over as owed silence at its next locked block.
    std::atomic<int64_t> busyDroppedSamples { 0 }, busyDroppedBlocks { 0 };
    int64_t busySamplesSeen = 0, busyBlocksSeen = 0;     // under lock

    /** Counts the blocks dropped at the busy lock since the last call as dropped and recorded, and
        returns their samples: the silence owed for them. Under the lock (audio or message thread). */
    int64_t takeBusyDrops() noexcept;
    int64_t owedSilence = 0;                             // under lock: samples still to write as silence
    int64_t droppedSamples = 0, droppedBlocks = 0;       // under lock: this recording's drops

    std::vector<int> converted;     // drain side: one piece as 32-bit integers
    uint32_t lastFlushMs = 0;       // drain side
    Takes lastTakes;                // message thread

    friend struct RecorderTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
};

/** The device's active input channels among the first 64, in order, with their names; empty for a
    null device. Message thread. */
std::vector<InputChannel> activeInputChannels (juce::AudioIODevice* device);

/** Sizes minima and maxima to ceil(count / 256) and stores each 256-sample block's minimum (at most
    0) and maximum (at least 0). Any thread. */
void computeWaveformPeaks (std::vector<float>& minima, std::vector<float>& maxima, const float* samples, int64_t count);

/** The name of a recording's take folder: the local start time as "2026-03-07 14-05-09". */
juce::String takeFolderName (juce::Time start);

/** A take folder made by createTakeFolder, or the reason it could not be made. */
struct TakeFolder
{
    juce::File folder;
    juce::String error;   // "Couldn't write " and the folder's path, with why in brackets (as
                          // makeFolder says it); empty on success
};

/** A new, empty take folder under recordingsFolder named after the start time; when that name is
    taken (two recordings in one second, or another instance) " (2)", " (3)" ... is added. The
    folder is created here, atomically, so no other recording can get it; the recordings folder is
    made as makeFolder makes it (nothing is made when it can't be). Message thread. */
TakeFolder createTakeFolder (const juce::File& recordingsFolder, juce::Time start);

} // namespace vl
