#include "audio/Recorder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderPermissions.h"
#include "tests/audio/FakeDevice.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HeldWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace vl
{
/** Reaches into the recorder where a test must hold its track list or name its thread. */
struct RecorderTestAccess
{
    static juce::SpinLock& lock (Recorder& r) { return r.lock; }
    static juce::String threadName (Recorder& r) { return r.drainThread.getName(); }
    /** Empties the rings into the takes as the writer does; only while the writer is held. */
    static void drain (Recorder& r) { r.drain(); }
};

void PrintTo (Recorder::DiskWait wait, std::ostream* out)
{
    *out << (wait == Recorder::DiskWait::caughtUp  ? "caughtUp"
             : wait == Recorder::DiskWait::stopped ? "stopped"
                                                   : "stalled");
}
} // namespace vl

namespace
{
using vl::Recorder;

constexpr float sampleTolerance = 2.0e-7f;   // 24-bit quantisation

struct Take
{
    bool ok = false;
    double rate = 0.0;
    int channels = 0;
    int bits = 0;
    bool floatingPoint = true;
    std::vector<float> samples;
};

Take readTake (const juce::File& file)
{
    Take take;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return take;

    take.ok = true;
    take.rate = reader->sampleRate;
    take.channels = (int) reader->numChannels;
    take.bits = (int) reader->bitsPerSample;
    take.floatingPoint = reader->usesFloatingPointData;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    take.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    return take;
}

float testSignal (int channel, int64_t i)
{
    return 0.6f * (float) std::sin (0.013 * (double) (channel + 1) * (double) i) + 0.05f * (float) channel;
}

/** Pushes inputs[c] for every channel c in blocks of `block` samples (the last may be shorter). */
void pushAll (Recorder& recorder, const std::vector<std::vector<float>>& inputs, int block)
{
    const auto length = (int) inputs.front().size();
    std::vector<const float*> pointers (inputs.size());
    for (int start = 0; start < length; start += block)
    {
        for (size_t c = 0; c < inputs.size(); ++c)
            pointers[c] = inputs[c].data() + start;
        recorder.pushInputs (pointers.data(), (int) inputs.size(), std::min (block, length - start));
    }
}

void pushConstant (Recorder& recorder, float value, int n)
{
    std::vector<float> block ((size_t) n, value);
    const float* pointers[] = { block.data() };
    recorder.pushInputs (pointers, 1, n);
}

template <typename Condition>
bool waitFor (Condition condition)
{
    for (int i = 0; i < 10000; ++i)   // 20 s: generous, never a measure of speed
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return condition();
}

class RecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created atomically: ctest runs test processes side by side, and two must never share it.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("velmora-recorder-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        folder = juce::File (pattern);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::Array<juce::File> takeFiles (int n)
    {
        juce::Array<juce::File> files;
        for (int i = 0; i < n; ++i)
            files.add (folder.getChildFile ("take " + juce::String (i + 1) + ".wav"));
        return files;
    }

    juce::File folder;
};

//==============================================================================
TEST_F (RecorderTest, RefusesWhenThereIsNothingToRecord)
{
    struct Case
    {
        std::vector<int> channels;
        int files;
        double rate;
    };
    const Case cases[] = { { {}, 0, 48000.0 }, { { 0, 1 }, 3, 48000.0 }, { { 0 }, 0, 48000.0 },
                           { { 0 }, 1, 0.0 }, { { 0 }, 1, -44100.0 }, { { 0 }, 1, std::nan ("") } };

    for (const auto& c : cases)
    {
        Recorder recorder;
        ASSERT_EQ (recorder.start ({ 0 }, { folder.getChildFile ("running.wav") }, 48000.0), "");

        EXPECT_EQ (recorder.start (c.channels, takeFiles (c.files), c.rate), "Nothing to record.");
        EXPECT_FALSE (recorder.isRecording()) << "the recording in progress is stopped all the same";
        EXPECT_TRUE (recorder.stop().isEmpty());
        for (const auto& f : takeFiles (3))
            EXPECT_FALSE (f.exists());
    }
}

TEST_F (RecorderTest, RecordsMonoTwentyFourBitTakesOfExactlyThePushedLength)
{
    const double rate = 44100.0;
    const int length = 44100 + 123;
    std::vector<std::vector<float>> inputs (2, std::vector<float> ((size_t) length));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            inputs[(size_t) c][(size_t) i] = testSignal (c, i);

    // Inputs 0 and 1 exist; 5 is not delivered and 70 is beyond the 64 channels: both record silence.
    Recorder recorder;
    recorder.mapInputsDirectly (2);
    const auto files = takeFiles (5);
    ASSERT_EQ (recorder.start ({ 0, 1, 1, 5, 70 }, files, rate), "");
    EXPECT_TRUE (recorder.isRecording());

    pushAll (recorder, inputs, 512);
    EXPECT_DOUBLE_EQ (recorder.getRecordedSeconds() * rate, (double) length);

    std::vector<std::vector<std::pair<float, float>>> peaks;
    recorder.takeWaveformPeaks (peaks);

    const auto takes = recorder.finish();
    EXPECT_FALSE (recorder.isRecording());
    ASSERT_EQ (takes.files, files);
    EXPECT_EQ (takes.lengthSamples, length);
    EXPECT_EQ (takes.droppedBlocks, 0);
    EXPECT_TRUE (takes.writeError.isEmpty());
    EXPECT_TRUE (takes.describeProblems (rate).isEmpty());

    const int expectedInput[] = { 0, 1, 1, -1, -1 };
    for (int t = 0; t < 5; ++t)
    {
        SCOPED_TRACE (t);
        const auto take = readTake (files[t]);
        ASSERT_TRUE (take.ok);
        EXPECT_EQ (take.rate, rate);
        EXPECT_EQ (take.channels, 1);
        EXPECT_EQ (take.bits, 24);
        EXPECT_FALSE (take.floatingPoint);
        ASSERT_EQ (take.samples.size(), (size_t) length);

        float worst = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            const auto expected = expectedInput[t] < 0 ? 0.0f : inputs[(size_t) expectedInput[t]][(size_t) i];
            worst = std::max (worst, std::abs (take.samples[(size_t) i] - expected));
        }
        EXPECT_LE (worst, sampleTolerance);
    }

    // Live pairs: one per whole 256 samples, equal to the waveform peaks of the same samples.
    ASSERT_EQ (peaks.size(), 5u);
    std::vector<float> minima, maxima;
    vl::computeWaveformPeaks (minima, maxima, inputs[1].data(), length);
    ASSERT_EQ (peaks[1].size(), (size_t) (length / 256));
    for (size_t k = 0; k < peaks[1].size(); ++k)
    {
        EXPECT_EQ (peaks[1][k].first, minima[k]);
        EXPECT_EQ (peaks[1][k].second, maxima[k]);
    }
    EXPECT_EQ (peaks[3].front(), std::make_pair (0.0f, 0.0f));
}

TEST_F (RecorderTest, WaveformPeaksOfOneThousandSamples)
{
    std::vector<float> samples (1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f + 0.5f * (float) ((i * 37) % 100) / 100.0f;   // all positive

    Recorder recorder;
    recorder.mapInputsDirectly (1);
    ASSERT_EQ (recorder.start ({ 0 }, takeFiles (1), 48000.0), "");
    pushAll (recorder, { samples }, 100);
    std::vector<std::vector<std::pair<float, float>>> live;
    recorder.takeWaveformPeaks (live);
    recorder.stop();
    ASSERT_EQ (live.size(), 1u);
    EXPECT_EQ (live[0].size(), 3u) << "232 samples still wait in the unfinished block";

    std::vector<float> minima, maxima;
    vl::computeWaveformPeaks (minima, maxima, samples.data(), (int64_t) samples.size());
    ASSERT_EQ (minima.size(), 4u);
    ASSERT_EQ (maxima.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        const auto end = std::min<size_t> (k * 256 + 256, 1000);
        EXPECT_EQ (minima[k], 0.0f) << "a block's minimum starts from 0";
        EXPECT_EQ (maxima[k], *std::max_element (samples.begin() + (long) k * 256, samples.begin() + (long) end));
        if (k < 3)
        {
            EXPECT_EQ (live[0][k], std::make_pair (minima[k], maxima[k]));
        }
    }

    vl::computeWaveformPeaks (minima, maxima, samples.data(), 0);
    EXPECT_TRUE (minima.empty() && maxima.empty());
}

// Used to go wrong: the WAV header was written only when the take was closed, so a take cut short
// by a crash read as empty. Now the drain thread rewrites it while recording.
TEST_F (RecorderTest, TakeReadMidRecordingHoldsEverythingWrittenSoFar)
{
    const double rate = 48000.0;
    const int length = 72000;
    std::vector<float> input ((size_t) length);
    for (int i = 0; i < length; ++i)
        input[(size_t) i] = testSignal (2, i);

    Recorder recorder;
    EXPECT_EQ (vl::RecorderTestAccess::threadName (recorder), "Velmora recorder");
    recorder.mapInputsDirectly (1);
    const auto file = takeFiles (1)[0];
    ASSERT_EQ (recorder.start ({ 0 }, { file }, rate), "");
    pushAll (recorder, { input }, 480);

    // A copy of the file taken now is what a crash would leave behind.
    const auto copy = folder.getChildFile ("copy.wav");
    Take take;
    EXPECT_TRUE (waitFor ([&]
    {
        copy.deleteFile();
        file.copyFileTo (copy);
        take = readTake (copy);
        return take.ok && take.samples.size() == (size_t) length;
    }));
    EXPECT_TRUE (recorder.isRecording());
    ASSERT_EQ (take.samples.size(), (size_t) length);
    for (int i = 0; i < length; i += 97)
        ASSERT_NEAR (take.samples[(size_t) i], input[(size_t) i], sampleTolerance) << i;

    recorder.stop();
}

// Used to go wrong: after one failed disk write the rest of the take was lost silently and stop
// reported success.
TEST_F (RecorderTest, FailedDiskWriteIsReported)
{
    Recorder recorder;
    recorder.mapInputsDirectly (1);
    const auto file = folder.getChildFile ("speaker.wav");
    ASSERT_EQ (recorder.start ({ 0 }, { file }, 48000.0), "");

    // Files may now grow to 30000 bytes: about 10000 samples of 24 bits, where the disk is "full".
    bool noticed = false;
    Recorder::Takes takes;
    {
        const vl::test::ScopedFileSizeLimit limit (30000);
        ASSERT_TRUE (limit.isActive());

        std::vector<float> input (96000, 0.25f);
        pushAll (recorder, { input }, 512);
        noticed = waitFor ([&] { return recorder.writeFailed.load(); });
        takes = recorder.finish();
    }

    EXPECT_TRUE (noticed) << "the failure shows while recording, as an overflow does";
    EXPECT_EQ (takes.writeError, "Couldn't write speaker.wav (it is larger than this process may write)");
    EXPECT_TRUE (takes.describeProblems (48000.0).contains ("Couldn't write speaker.wav (it is larger than this process may write)"));
    EXPECT_EQ (takes.files, juce::Array<juce::File> { file });

    // The next recording starts clean.
    ASSERT_EQ (recorder.start ({ 0 }, { file }, 48000.0), "");
    EXPECT_FALSE (recorder.writeFailed.load());
    pushConstant (recorder, 0.5f, 1000);
    EXPECT_TRUE (recorder.finish().writeError.isEmpty());
    EXPECT_EQ (readTake (file).samples.size(), 1000u);
}

// A take whose header couldn't be written (a file-size limit below it) was refused without why.
TEST_F (RecorderTest, RegressionATakeWhoseHeaderDoesNotFitSaysWhy)
{
    Recorder recorder;
    const auto file = folder.getChildFile ("speaker.wav");
    juce::String error;
    {
        const vl::test::ScopedFileSizeLimit limit (20);
        ASSERT_TRUE (limit.isActive());
        error = recorder.start ({ 0 }, { file }, 48000.0);
    }

    EXPECT_EQ (error, "Couldn't write " + file.getFullPathName() + " (it is larger than this process may write)");
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing is left behind";
}

// Used to go wrong on a full disk: only the first failing take was named, a take's header claimed
// samples that never reached the disk (or, full before the first buffer, the take was a file of no
// bytes that no reader opens).
TEST_F (RecorderTest, FullDiskLeavesEveryTakeReadableAndNamesEachOne)
{
    Recorder recorder;
    recorder.mapInputsDirectly (2);
    const auto files = takeFiles (2);
    ASSERT_EQ (recorder.start ({ 0, 1 }, files, 48000.0), "");

    std::vector<int64_t> headerBytes;
    for (const auto& file : files)
    {
        EXPECT_TRUE (readTake (file).ok) << "the header is on the disk from the start";
        headerBytes.push_back (file.getSize());
    }

    std::vector<std::vector<float>> inputs (2, std::vector<float> (96000));
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < inputs[(size_t) c].size(); ++i)
            inputs[(size_t) c][i] = testSignal (c, (int64_t) i);

    Recorder::Takes takes;
    {
        // Files may now grow to 1000 bytes: the header and some 300 samples.
        const vl::test::ScopedFileSizeLimit limit (1000);
        ASSERT_TRUE (limit.isActive());
        pushAll (recorder, inputs, 512);
        ASSERT_TRUE (waitFor ([&] { return recorder.writeFailed.load(); }));
        takes = recorder.finish();
    }

    EXPECT_EQ (takes.writeError, "Couldn't write take 1.wav and take 2.wav (it is larger than this process may write)");

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const auto take = readTake (files[c]);
        ASSERT_TRUE (take.ok);
        // Every whole sample that fitted into the 1000 bytes, and no more than the file holds.
        const auto n = (int64_t) take.samples.size();
        EXPECT_EQ (n, (1000 - headerBytes[(size_t) c]) / 3);
        EXPECT_EQ (files[c].getSize(), headerBytes[(size_t) c] + 3 * n);

        for (size_t i = 0; i < (size_t) n; ++i)
            ASSERT_NEAR (take.samples[i], inputs[(size_t) c][i], sampleTolerance) << i;
    }
}

// A take cut short was said as the length recorded, where less reached each file.
TEST (RecorderTakes, regressionWhatEachTakeKeptIsSaid)
{
    const struct
    {
        std::vector<int64_t> kept;  // samples at 48 kHz
        const char* text;
    } cases[] = {
        { { 468480 }, "9.76 s of a.wav" },
        { { 468480, 230880 }, "9.76 s of a.wav and 4.81 s of b.wav" },
        { { 2880000, 0, 230880 }, "60.00 s of a.wav, 0.00 s of b.wav and 4.81 s of c.wav" },
    };

    for (const auto& c : cases)
    {
        Recorder::Takes takes;
        takes.sampleRate = 48000.0;
        for (size_t i = 0; i < c.kept.size(); ++i)
            takes.files.add (juce::File ("/takes/" + juce::String::charToString ((juce::juce_wchar) ('a' + i)) + ".wav"));
        takes.keptSamples = c.kept;
        EXPECT_EQ (takes.describeKept(), c.text);
    }
}

// Used to go wrong: a block dropped because the disk lagged (full ring) was reported nowhere but a
// flag and simply left out, so the take came out shorter than the recording and out of time.
TEST_F (RecorderTest, BlocksDroppedAtAFullRingBecomeSilenceInTime)
{
    // At 1000 Hz the ring holds its minimum of 65536 samples: a block of 70000 cannot fit.
    const double rate = 1000.0;
    Recorder recorder;
    recorder.mapInputsDirectly (1);
    const auto file = takeFiles (1)[0];
    ASSERT_EQ (recorder.start ({ 0 }, { file }, rate), "");

    pushConstant (recorder, 0.75f, 70000);
    EXPECT_TRUE (recorder.overflowed.load());
    pushConstant (recorder, 0.25f, 1000);   // the ring fills with owed silence: dropped as well
    ASSERT_TRUE (waitFor ([&] { return recorder.getBacklogSeconds() == 0.0; }));
    pushConstant (recorder, 0.5f, 1000);

    EXPECT_DOUBLE_EQ (recorder.getRecordedSeconds(), 72.0);
    const auto takes = recorder.finish();
    EXPECT_TRUE (takes.overflowed);
    EXPECT_EQ (takes.droppedBlocks, 2);
    EXPECT_EQ (takes.droppedSamples, 71000);
    EXPECT_EQ (takes.lengthSamples, 72000);
    EXPECT_TRUE (takes.describeProblems (rate).startsWith (" (the disk couldn't keep up: 71.00 s in 2 gaps"));

    const auto take = readTake (file);
    ASSERT_EQ (take.samples.size(), 72000u);
    EXPECT_EQ (*std::max_element (take.samples.begin(), take.samples.begin() + 71000), 0.0f);
    EXPECT_NEAR (take.samples[71000], 0.5f, sampleTolerance);
    EXPECT_NEAR (take.samples.back(), 0.5f, sampleTolerance);
}

// Used to go wrong: a block that found the track list busy vanished without a trace, shortening
// every take by that block.
TEST_F (RecorderTest, BlocksDroppedAtABusyTrackListBecomeSilenceInTime)
{
    for (const bool lastBlockDropped : { false, true })
    {
        SCOPED_TRACE (lastBlockDropped);
        Recorder recorder;
        recorder.mapInputsDirectly (1);
        const auto files = takeFiles (2);
        ASSERT_EQ (recorder.start ({ 0, 0 }, files, 48000.0), "");

        pushConstant (recorder, 0.125f, 512);
        {
            const juce::SpinLock::ScopedLockType hold (vl::RecorderTestAccess::lock (recorder));
            pushConstant (recorder, 0.25f, 300);
        }
        if (! lastBlockDropped)
            pushConstant (recorder, 0.375f, 512);

        const auto takes = recorder.finish();
        const auto length = lastBlockDropped ? 812u : 1324u;
        EXPECT_EQ (takes.lengthSamples, (int64_t) length);
        EXPECT_EQ (takes.droppedBlocks, 1);
        EXPECT_EQ (takes.droppedSamples, 300);
        EXPECT_FALSE (takes.overflowed);
        EXPECT_EQ (takes.describeProblems (48000.0), " (0.01 s in 1 gap recorded as silence)");

        for (const auto& f : files)
        {
            const auto take = readTake (f);
            ASSERT_EQ (take.samples.size(), length);
            EXPECT_NEAR (take.samples[511], 0.125f, sampleTolerance);
            EXPECT_EQ (take.samples[512], 0.0f);
            EXPECT_EQ (take.samples[811], 0.0f);
            if (! lastBlockDropped)
            {
                EXPECT_NEAR (take.samples[812], 0.375f, sampleTolerance);
            }
        }
    }
}

TEST_F (RecorderTest, RefusesFilesItCannotWriteAndLeavesOldFilesAlone)
{
    const auto blocker = folder.getChildFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto old = folder.getChildFile ("old.wav");
    ASSERT_TRUE (old.replaceWithText ("an earlier take"));
    const auto busyFolder = folder.getChildFile ("a folder.wav");
    ASSERT_TRUE (busyFolder.createDirectory());
    ASSERT_TRUE (busyFolder.getChildFile ("inside").replaceWithText ("keep"));

    const auto unwritable = blocker.getChildFile ("take.wav");
    const juce::Array<juce::File> targets[] = { { old, unwritable }, { old, busyFolder } };
    const juce::String errors[] = {
        "Couldn't write " + unwritable.getFullPathName() + " (the path goes through a file: " + blocker.getFullPathName()
            + ")",
        "Couldn't write " + busyFolder.getFullPathName() + " (a folder stands at its name)",
    };

    for (int i = 0; i < 2; ++i)
    {
        Recorder recorder;
        EXPECT_EQ (recorder.start ({ 0, 1 }, targets[i], 48000.0), errors[i]);
        EXPECT_FALSE (recorder.isRecording());
        EXPECT_TRUE (recorder.stop().isEmpty());
        EXPECT_EQ (old.loadFileAsString(), "an earlier take") << "nothing is replaced before every take opens";
        EXPECT_EQ (busyFolder.getChildFile ("inside").loadFileAsString(), "keep");
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3)
            << "no temporary file is left behind";
    }

    Recorder recorder;
    EXPECT_EQ (recorder.start ({ 0, 0 }, { old, old }, 48000.0), "Couldn't write " + old.getFullPathName());
}

// Used to go wrong: an old file at a take's path was deleted without checking, and the framework's
// file stream appends to an existing file: the take would have been written after the old file's
// contents and read back as the old recording.
TEST_F (RecorderTest, ReplacesAnOldFileAtTheTakesPath)
{
    const auto file = folder.getChildFile ("nested").getChildFile ("take.wav");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old take ", 500)));

    Recorder recorder;
    recorder.mapInputsDirectly (1);
    ASSERT_EQ (recorder.start ({ 0 }, { file }, 48000.0), "");
    pushConstant (recorder, -0.5f, 777);
    recorder.stop();

    const auto take = readTake (file);
    ASSERT_EQ (take.samples.size(), 777u);
    EXPECT_NEAR (take.samples[0], -0.5f, sampleTolerance);
    EXPECT_FALSE (file.loadFileAsString().contains ("old take"));
}

TEST_F (RecorderTest, FinishesTheRunningTakesWhenRestartedOrDestroyed)
{
    const auto first = folder.getChildFile ("first.wav");
    const auto second = folder.getChildFile ("second.wav");
    {
        Recorder recorder;
        recorder.mapInputsDirectly (1);
        ASSERT_EQ (recorder.start ({ 0 }, { first }, 48000.0), "");
        pushConstant (recorder, 0.5f, 1500);
        ASSERT_EQ (recorder.start ({ 0 }, { second }, 48000.0), "");
        EXPECT_EQ (recorder.getLastTakes().files, juce::Array<juce::File> { first });
        EXPECT_EQ (readTake (first).samples.size(), 1500u);
        EXPECT_EQ (recorder.getRecordedSeconds(), 0.0);
        pushConstant (recorder, 0.5f, 2500);
    }
    EXPECT_EQ (readTake (second).samples.size(), 2500u);
}

TEST_F (RecorderTest, TakingABlockAllocatesNothing)
{
    Recorder recorder;
    recorder.mapInputsDirectly (2);
    ASSERT_EQ (recorder.start ({ 0, 1, 9 }, takeFiles (3), 1000.0), "");

    std::vector<float> a (70000, 0.1f), b (70000, -0.1f);
    const float* inputs[] = { a.data(), b.data() };
    float out[2][512];
    float* outputs[] = { out[0], out[1] };

    int64_t allocations = 0, frees = 0;
    {
        const vl::test::AllocationCounter counter;
        recorder.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 512, {});
        recorder.pushInputs (inputs, 2, 70000);   // overflows: owed silence
        recorder.pushInputs (inputs, 2, 512);     // writes silence, drops again
        {
            const juce::SpinLock::ScopedLockType hold (vl::RecorderTestAccess::lock (recorder));
            recorder.pushInputs (inputs, 2, 512);   // busy
        }
        recorder.pushInputs (inputs, 1, 512);   // input 1 missing from this block
        allocations = counter.allocations();
        frees = counter.frees();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_EQ (out[1][100], 0.0f);
}

// The recorder as a second device callback: the device's thread pushes while the message thread
// takes the live peaks and the drain thread writes.
TEST_F (RecorderTest, RecordsFromADeviceOnItsOwnThread)
{
    juce::BigInteger active;
    active.setBit (1);
    active.setBit (3);
    active.setBit (4);
    vl::test::FakeDevice device (6, active, 2, 48000.0, 256);
    device.signal = testSignal;

    const auto inputs = vl::activeInputChannels (&device);
    ASSERT_EQ (inputs.size(), 3u);
    EXPECT_EQ (inputs[0].channel, 1);
    EXPECT_EQ (inputs[1].channel, 3);
    EXPECT_EQ (inputs[2].name, "In 5");
    EXPECT_TRUE (vl::activeInputChannels (nullptr).empty());

    Recorder recorder;
    const auto files = takeFiles (3);
    ASSERT_EQ (recorder.start ({ 3, 1, 2 }, files, 48000.0), "");

    const int blocks = 600;
    device.run (recorder, blocks);
    std::vector<std::vector<std::pair<float, float>>> peaks;
    while (recorder.getRecordedSeconds() * 48000.0 < blocks * 256)
    {
        recorder.takeWaveformPeaks (peaks);
        EXPECT_LT (recorder.getBacklogSeconds(), 30.0);
        std::this_thread::yield();
    }
    device.join();
    recorder.takeWaveformPeaks (peaks);
    const auto takes = recorder.finish();

    EXPECT_TRUE (device.lastOutputSilent.load());
    EXPECT_EQ (takes.lengthSamples, blocks * 256);
    EXPECT_EQ (takes.droppedBlocks, 0);
    ASSERT_EQ (peaks.size(), 3u);
    EXPECT_EQ (peaks[0].size(), (size_t) blocks);

    const int channelOf[] = { 3, 1, -1 };
    for (int t = 0; t < 3; ++t)
    {
        const auto take = readTake (files[t]);
        ASSERT_EQ (take.samples.size(), (size_t) blocks * 256);
        for (size_t i = 0; i < take.samples.size(); i += 61)
            ASSERT_NEAR (take.samples[i], channelOf[t] < 0 ? 0.0f : testSignal (channelOf[t], (int64_t) i),
                         sampleTolerance)
                << t << " " << i;
    }
}

//==============================================================================
// Used to go wrong: take folders were named to the second, so a second recording started in the
// same second wrote into the first one's folder and replaced its takes.
TEST_F (RecorderTest, TwoRecordingsInOneSecondGetTheirOwnFolders)
{
    const juce::Time start (2026, 2, 7, 14, 5, 9);   // months count from 0
    EXPECT_EQ (vl::takeFolderName (start), "2026-03-07 14-05-09");

    const auto parent = folder.getChildFile ("Velmora Recordings");
    const auto a = vl::createTakeFolder (parent, start);
    const auto b = vl::createTakeFolder (parent, start);
    const auto c = vl::createTakeFolder (parent, start);
    EXPECT_EQ (a.error, "");
    EXPECT_EQ (a.folder, parent.getChildFile ("2026-03-07 14-05-09"));
    EXPECT_EQ (b.folder, parent.getChildFile ("2026-03-07 14-05-09 (2)"));
    EXPECT_EQ (c.folder, parent.getChildFile ("2026-03-07 14-05-09 (3)"));
    EXPECT_TRUE (a.folder.isDirectory() && b.folder.isDirectory() && c.folder.isDirectory());

    const auto blocker = folder.getChildFile ("file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto refused = vl::createTakeFolder (blocker.getChildFile ("Velmora Recordings"), start);
    EXPECT_EQ (refused.folder, juce::File());
    EXPECT_EQ (refused.error, "Couldn't write " + blocker.getChildFile ("Velmora Recordings").getFullPathName()
                                  + " (the path goes through a file: " + blocker.getFullPathName() + ")");
}

// Used to go wrong: a take folder that couldn't be made for want of permission (a read-only mount, a
// folder without write permission) said "Couldn't write" and its path, and nothing of why; nor did a
// take file that couldn't be made in its folder.
TEST_F (RecorderTest, regressionATakeThatCantBeWrittenSaysWhy)
{
    const juce::Time start (2026, 2, 7, 14, 5, 9);
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);

    const struct
    {
        juce::File recordings;
        juce::String why;
    } cases[] = {
        { locked, "the folder " + locked.getFullPathName() + " can't be written: permission denied" },
        { juce::File ("/proc"), "the folder /proc can't be written" },  // it says only "no such file"
    };
    {
        const vl::test::ScopedPermissionChecks asAnyUser;
        for (const auto& c : cases)
        {
            const auto made = vl::createTakeFolder (c.recordings, start);
            const auto takeFolder = c.recordings.getChildFile ("2026-03-07 14-05-09");
            EXPECT_EQ (made.error, "Couldn't write " + takeFolder.getFullPathName() + " (" + c.why + ")");
            EXPECT_EQ (made.folder, juce::File());
        }

        Recorder recorder;
        const auto take = locked.getChildFile ("take.wav");
        EXPECT_EQ (recorder.start ({ 0 }, { take }, 48000.0),
                   "Couldn't write " + take.getFullPathName() + " (the folder can't be written: permission denied)");
    }

    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

//==============================================================================
class RecorderShutdown : public RecorderTest
{
protected:
    /** Starts recording into take, its writer held (by `held`, at its first check, before it writes
        anything) with a second of input waiting for the disk. */
    static void startBehind (Recorder& recorder, vl::test::HeldWorker& held, const juce::File& take)
    {
        recorder.mapInputsDirectly (1);
        ASSERT_EQ (recorder.start ({ 0 }, { take }, 48000.0), "");
        pushConstant (recorder, 0.25f, 48000);
        ASSERT_TRUE (held.waitUntilHeld());
        ASSERT_GT (recorder.getBacklogSeconds(), 0.5) << "a second waits for the disk";
    }
};

// Used to go wrong: the recorder gave its writing thread 4 s to stop and then killed it, which ended
// the program when a busy machine had not run that thread by then. Here the thread is held before
// its next drain, as such a scheduler would hold it, and let go only once the stop waits for it.
TEST_F (RecorderShutdown, regressionAStarvedWriterIsWaitedForAndEveryTakeIsKept)
{
    const int threadsBefore = vl::WorkerThread::threadsRunning();
    for (const bool destroy : { true, false })
    {
        SCOPED_TRACE (destroy ? "the recorder destroyed" : "the recording stopped");
        const auto take = folder.getChildFile (destroy ? "destroyed.wav" : "stopped.wav");
        std::vector<float> input (24000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = testSignal (0, (int64_t) i);

        vl::test::HeldWorker held ("Velmora recorder", vl::test::HeldWorker::At::check, 2);
        held.releaseWhenStopping();
        auto recorder = std::make_unique<Recorder>();
        recorder->mapInputsDirectly (1);
        ASSERT_EQ (recorder->start ({ 0 }, { take }, 48000.0), "");
        pushAll (*recorder, { input }, 480);
        ASSERT_TRUE (held.waitUntilHeld());

        if (destroy)
            recorder.reset();
        else
            EXPECT_EQ (recorder->stop(), juce::Array<juce::File> { take });

        EXPECT_TRUE (held.stopBegan());
        EXPECT_EQ (held.checksAfterRelease(), 0) << "the writer heard its stop at the check it was held at";
        EXPECT_EQ (vl::WorkerThread::threadsRunning(), threadsBefore) << "the writer ended before the stop returned";

        const auto written = readTake (take);
        ASSERT_EQ (written.samples.size(), input.size()) << "every sample taken reached the take";
        for (size_t i = 0; i < input.size(); i += 97)
            ASSERT_NEAR (written.samples[i], input[i], sampleTolerance) << i;

        // A stopped recorder records again, on a thread of its own.
        if (recorder != nullptr)
        {
            const auto next = folder.getChildFile ("next.wav");
            ASSERT_EQ (recorder->start ({ 0 }, { next }, 48000.0), "");
            pushAll (*recorder, { input }, 480);
            recorder->stop();
            EXPECT_EQ (readTake (next).samples.size(), input.size());
        }
    }
}

// Used to go wrong: the fake recording's wait for a lagging disk heard only the disk, so an
// interrupt of the run (which its writer hears, and stops at) was waited out for the whole stall
// limit, a minute. Here the writer is held, as a stalled disk would hold it, and the wait ends at the
// stop it is asked, before it would call the disk stalled.
TEST_F (RecorderShutdown, regressionAWaitForALaggingDiskHearsItsStop)
{
    const struct
    {
        const char* what;
        bool stop;
        bool writerGoesOn;  // released before the wait: the disk catches up
        double stallSeconds;
        Recorder::DiskWait expected;
        int asked;          // how often the wait asks its stop
    } cases[] = {
        { "a stop", true, false, 0.0, Recorder::DiskWait::stopped, 1 },
        { "no headway", false, false, 0.0, Recorder::DiskWait::stalled, 1 },
        { "the disk catching up", false, true, 3600.0, Recorder::DiskWait::caughtUp, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto take = folder.getChildFile ("lagging.wav");
        vl::test::HeldWorker held ("Velmora recorder", vl::test::HeldWorker::At::check, 1);
        Recorder recorder;
        ASSERT_NO_FATAL_FAILURE (startBehind (recorder, held, take));

        if (c.writerGoesOn)
            held.release();
        int asked = 0;
        EXPECT_EQ (recorder.waitWhileBehind (0.5, c.stallSeconds, [&] { return ++asked, c.stop; }), c.expected);
        if (c.asked >= 0)
            EXPECT_EQ (asked, c.asked);

        held.release();
        recorder.stop();
        EXPECT_EQ (readTake (take).samples.size(), 48000u) << "the take keeps every sample taken";
    }
}

// A wait that counts its stall limit from its start gives up on a slow disk that keeps gaining, once
// it has lasted the limit in all; no test held that. The writer is held; at each ask of its stop the
// wait's clock moves on to the step's time, and the test writes the rings out itself and fills them
// again a little less full, as a slow disk gains on the feed.
TEST_F (RecorderShutdown, regressionAWaitForALaggingDiskCountsItsLimitFromTheLastHeadway)
{
    constexpr double rate = 48000.0, stallSeconds = 1.0;
    struct Step
    {
        double clockMs;
        double lagSeconds;  // left behind at this step; below 0: no headway
    };
    const struct
    {
        const char* what;
        std::vector<Step> steps;  // after the last, the writer goes on and the disk catches up
        Recorder::DiskWait expected;
        int asked;
    } cases[] = {
        { "headway every 0.6 s, for longer than the limit in all",
          { { 600, 0.9 }, { 1200, 0.8 }, { 1300, -1 }, { 2100, -1 } }, Recorder::DiskWait::caughtUp, -1 },
        { "no headway for the limit since the last", { { 600, 0.9 }, { 1700, -1 } }, Recorder::DiskWait::stalled, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto take = folder.getChildFile ("slow.wav");
        vl::test::HeldWorker held ("Velmora recorder", vl::test::HeldWorker::At::check, 1);
        Recorder recorder;
        ASSERT_NO_FATAL_FAILURE (startBehind (recorder, held, take));
        int64_t pushed = (int64_t) rate;

        double nowMs = 0.0;
        size_t asked = 0;
        const auto step = [&]
        {
            if (asked < c.steps.size())
            {
                const auto& s = c.steps[asked];
                nowMs = s.clockMs;
                if (s.lagSeconds >= 0.0)
                {
                    vl::RecorderTestAccess::drain (recorder);
                    pushConstant (recorder, 0.25f, (int) (s.lagSeconds * rate));
                    pushed += (int64_t) (s.lagSeconds * rate);
                }
            }
            else if (asked == c.steps.size())
            {
                held.release();
            }
            ++asked;
            return false;
        };
        EXPECT_EQ (recorder.waitWhileBehind (0.5, stallSeconds, step, [&] { return nowMs; }), c.expected);
        if (c.asked >= 0)
            EXPECT_EQ ((int) asked, c.asked);

        held.release();
        recorder.stop();
        EXPECT_EQ ((int64_t) readTake (take).samples.size(), pushed) << "the take keeps every sample taken";
    }
}

} // namespace
