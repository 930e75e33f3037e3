#include "audio/TrackExport.h"

#include "ExportTestKit.h"
#include "analysis/TrackLoader.h"
#include "audio/BounceConversion.h"
#include "session/PitchShifter.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/FileChanges.h"
#include "tests/support/FolderPermissions.h"
#include "tests/support/QuickDistributions.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vl;
using namespace vl::test;

namespace
{
constexpr double sessionRate = 48000.0;

RenderItem makeItem (int64_t source, int64_t destination, int64_t length, float gain = 1.0f)
{
    RenderItem item;
    item.source = source;
    item.destination = destination;
    item.length = length;
    item.gain = gain;
    item.audioStart = source;
    item.audioEnd = source + length;
    return item;
}

/** Noise on the 16-bit grid, deterministic. */
std::vector<float> gridNoise (int64_t count, uint32_t seed, float amplitude = 0.5f)
{
    std::mt19937 random (seed);
    vl::test::QuickUniform<float> value (-amplitude, amplitude);
    std::vector<float> samples ((size_t) count);

    for (auto& s : samples)
        s = std::round (value (random) * 32768.0f) / 32768.0f;

    return samples;
}

/** As expectWrittenAs, and the file holds plain PCM. */
void expectPcmWrittenAs (const ExportFileResult& r, const juce::File& file, double rate, int channels, int bits,
                         bool isFloat, int64_t length)
{
    expectWrittenAs (r, file, rate, channels, bits, isFloat, length);
    EXPECT_TRUE (probe (file).codec.startsWith ("pcm_")) << probe (file).codec;
}

ExportFileResult exportTrack (const juce::File& recording, const juce::File& out, const std::vector<RenderItem>& items,
                              int64_t length, const RoomTone* roomTone = nullptr, bool mono = false,
                              const std::vector<juce::File>& recordings = {})
{
    return exportTrackFile (formatManager(), recording, out, items, length, sessionRate, roomTone, {}, mono, recordings);
}

} // namespace

TEST (TrackExport, keepsTheRecordingsRateChannelsAndSampleFormat)
{
    ExportFolder temp;
    const auto a16 = temp.file ("a16.wav"), b24 = temp.file ("b24.wav"), c8 = temp.file ("c8.wav"),
               dFloat = temp.file ("dfloat.wav"), e32 = temp.file ("e32.wav"), f20 = temp.file ("f20.flac"),
               gAiff = temp.file ("g.aiff");
    const auto noise = gridNoise (88200, 1);
    ASSERT_TRUE (writeAudioFile (a16, { noise, gridNoise (88200, 2) }, 44100.0, 16));
    ASSERT_TRUE (writeAudioFile (b24, { noise }, 48000.0, 24));
    ASSERT_TRUE (writeAudioFile (c8, { noise }, 48000.0, 8));
    ASSERT_TRUE (writeAudioFile (dFloat, { noise, noise }, 48000.0, 32));
    ASSERT_TRUE (writeAudioFile (gAiff, { noise }, 44100.0, 16));
    ASSERT_TRUE (runSox ({ b24.getFullPathName(), "-e", "signed-integer", "-b", "32", e32.getFullPathName() }));
    ASSERT_TRUE (runSox ({ "-D", b24.getFullPathName(), "-b", "20", f20.getFullPathName() }));

    struct Case
    {
        juce::File recording;
        bool mono;
        double rate;
        int channels, bits;
        bool isFloat;
    };

    const Case cases[] {
        { a16, false, 44100.0, 2, 16, false },
        { a16, true, 44100.0, 1, 16, false },
        { b24, false, 48000.0, 1, 24, false },
        { c8, false, 48000.0, 1, 8, false },
        { dFloat, false, 48000.0, 2, 32, true },
        { dFloat, true, 48000.0, 1, 32, true },
        { e32, false, 48000.0, 1, 32, true },  // no 32-bit integer WAV: float, and reported so
        { f20, false, 48000.0, 1, 24, false },
        { gAiff, false, 44100.0, 1, 16, false },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.recording.getFileName() + (c.mono ? " mono" : ""));
        const auto out = temp.file ("out" + juce::String (index++) + ".wav");
        const auto r = exportTrack (c.recording, out, { makeItem (0, 0, 48000) }, 72000, nullptr, c.mono);
        // 72000 session samples at 44.1 kHz are 66150.
        expectPcmWrittenAs (r, out, c.rate, c.channels, c.bits, c.isFloat, c.rate == 44100.0 ? 66150 : 72000);
    }
}

TEST (TrackExport, placesItemsAtTheRecordingsRateWithRoomToneReadBySessionPosition)
{
    ExportFolder temp;
    const auto recording = temp.file ("speaker.wav");
    const auto left = gridNoise (132300, 3), right = gridNoise (132300, 4);
    ASSERT_TRUE (writeAudioFile (recording, { left, right }, 44100.0, 16));

    RoomTone tone;
    for (int i = 0; i < 1000; ++i)
        tone.loop.push_back (0.001f * (float) i);

    // 48000 session samples from 9600 at 4800: 44100 file samples from 8820 at 4410.
    const std::vector<RenderItem> items { makeItem (9600, 4800, 48000) };
    const auto stereo = temp.file ("stereo.wav"), mono = temp.file ("mono.wav");
    expectPcmWrittenAs (exportTrack (recording, stereo, items, 72000, &tone), stereo, 44100.0, 2, 16, false, 66150);
    expectPcmWrittenAs (exportTrack (recording, mono, items, 72000, &tone, true), mono, 44100.0, 1, 16, false, 66150);

    const auto s = readAudioFile (stereo), m = readAudioFile (mono);
    ASSERT_EQ (s.size(), 2u);
    ASSERT_EQ (m.size(), 1u);
    const auto step = 1.0f / 32768.0f;

    for (size_t p = 0; p < 66150; ++p)
    {
        if (p >= 4410 && p < 48510)
        {
            // The line at full level: the recording itself, bit for bit; mono is the mean.
            const auto l = left[p - 4410 + 8820], r = right[p - 4410 + 8820];
            ASSERT_EQ (s[0][p], l) << p;
            ASSERT_EQ (s[1][p], r) << p;
            ASSERT_NEAR (m[0][p], 0.5f * (l + r), 0.5f * step) << p;
        }
        else
        {
            // The loop is read at the nearest session sample.
            const auto expected = tone.loop[(size_t) std::llrint ((double) p * 48000.0 / 44100.0) % 1000];
            ASSERT_NEAR (s[0][p], expected, 0.5f * step) << p;
            ASSERT_EQ (s[1][p], s[0][p]);
            ASSERT_EQ (m[0][p], s[0][p]);
        }
    }
}

TEST (TrackExport, fadesGainsOverlapsAndRoomTone)
{
    ExportFolder temp;
    const auto recording = temp.file ("dc.wav");
    ASSERT_TRUE (writeAudioFile (recording, { std::vector<float> (20000, 0.5f) }, 48000.0, 32));

    auto a = makeItem (0, 1000, 4000, 0.5f);
    a.fadeIn = a.fadeOut = 1000;
    auto b = makeItem (0, 4500, 3000);
    b.fadeIn = 1000;
    b.fadeInCurve = 0.5f;
    const auto c = makeItem (-200, 9000, 1000);  // its first 200 samples lie before the recording

    RoomTone tone;
    tone.loop.assign (64, 0.1f);
    const auto out = temp.file ("out.wav");
    expectPcmWrittenAs (exportTrack (recording, out, { a, b, c }, 11000, &tone), out, 48000.0, 1, 32, true, 11000);
    const auto x = readAudioFile (out)[0];

    const auto fadeInA = [] (int64_t d) { return fadeCurve (((double) d + 0.5) / 1000.0, 0.0f, 0.5f); };
    const auto fadeOutA = [] (int64_t d) { return fadeCurve (((double) (4000 - d) - 0.5) / 1000.0, 0.0f, 0.5f); };
    const auto fadeInB = [] (int64_t d) { return fadeCurve (((double) d + 0.5) / 1000.0, 0.5f, 0.5f); };
    const auto expected = [] (double line, double envelope)
    { return line + 0.1 * std::sqrt (std::max (0.0, 1.0 - std::pow (std::min (envelope, 1.0), 2.0))); };

    EXPECT_NEAR (x[500], 0.1, 1e-6);   // a gap: room tone at full level
    EXPECT_NEAR (x[3000], 0.25, 1e-6); // a fully open line: gain 0.5, no room tone

    for (const int64_t d : { 0, 1, 250, 500, 999 })
    {
        // Under a single fade line and room tone cross-fade at constant power.
        const double e = fadeInA (d);
        EXPECT_NEAR (x[(size_t) (1000 + d)], expected (0.25 * e, e), 1e-6) << d;
    }

    for (const int64_t p : { 4500, 4600, 4800, 4999 })
    {
        // Two items overlap: they add, and room tone only where their envelopes sum below 1.
        const double ea = fadeOutA (p - 1000), eb = fadeInB (p - 4500);
        EXPECT_NEAR (x[(size_t) p], expected (0.25 * ea + 0.5 * eb, ea + eb), 1e-6) << p;
    }

    EXPECT_NEAR (x[6000], 0.5, 1e-6);
    EXPECT_NEAR (x[9100], 0.1, 1e-6);  // cut to the recording: room tone
    EXPECT_NEAR (x[9500], 0.5, 1e-6);

    // Without room tone (none, or an empty loop) gaps are digital silence.
    const RoomTone empty;
    for (const RoomTone* none : { (const RoomTone*) nullptr, &empty })
    {
        ASSERT_TRUE (exportTrack (recording, out, { a, b, c }, 11000, none).ok);
        const auto y = readAudioFile (out)[0];
        EXPECT_EQ (y[500], 0.0f);
        EXPECT_EQ (y[9100], 0.0f);
        EXPECT_NEAR (y[3000], 0.25, 1e-6);
    }
}

// Each block used to look for sounding items only from eight items before the first one starting
// after it, so a long item followed by many short ones fell silent for the rest of its length.
TEST (TrackExport, anItemThatStartedManyItemsAgoStillSounds)
{
    ExportFolder temp;
    const auto recording = temp.file ("long.wav");
    const auto noise = gridNoise (120000, 5);
    ASSERT_TRUE (writeAudioFile (recording, { noise }, 48000.0, 32));

    std::vector<RenderItem> items { makeItem (0, 0, 110000) };
    for (int i = 0; i < 10; ++i)
        items.push_back (makeItem (0, 100 + 100 * i, 50, 0.0f));

    const auto out = temp.file ("out.wav");
    ASSERT_TRUE (exportTrack (recording, out, items, 110000).ok);
    const auto x = readAudioFile (out)[0];

    for (const size_t p : { 40000, 70000, 109999 })
        EXPECT_EQ (x[p], noise[p]) << p;
}

TEST (TrackExport, pitchedItemsAreShiftedWithTheirMarginsAndPlaceKept)
{
    ExportFolder temp;
    const auto recording = temp.file ("voice.wav");
    const auto voice = sine (60000, 440.0, 48000.0, 0.4f);
    ASSERT_TRUE (writeAudioFile (recording, { voice }, 48000.0, 32));

    auto item = makeItem (20000, 10000, 20000);
    item.pitch = 1200;
    const auto out = temp.file ("out.wav");
    ASSERT_TRUE (exportTrack (recording, out, { item }, 40000).ok);
    const auto x = readAudioFile (out)[0];

    // The item's audio range with 0.1 s on each side, shifted as one piece.
    const auto shifted = pitchShiftClip (voice.data() + 15200, 44800 - 15200, 48000.0, 12.0);

    for (size_t p = 10000; p < 30000; ++p)
        ASSERT_EQ (x[p], shifted[p - 10000 + 20000 - 15200]) << p;

    EXPECT_EQ (x[9999], 0.0f);
    EXPECT_EQ (x[30000], 0.0f);
}

TEST (TrackExport, warpedItemsFollowTheirMarkersAndKeepUnwarpedStretches)
{
    ExportFolder temp;
    const auto recording = temp.file ("voice.wav");
    const auto voice = gridNoise (96000, 6, 0.3f);
    ASSERT_TRUE (writeAudioFile (recording, { voice }, 48000.0, 32));

    // From 40000 to 80000; the middle marker plays source 50000 at 56000. A second warped item sits at
    // the recording's start, so its render reaches before the first sample.
    auto item = makeItem (40000, 1000, 40000);
    item.warp = { { 40000, 40000 }, { 50000, 56000 }, { 70000, 70000 }, { 80000, 80000 } };
    auto early = makeItem (1000, 50000, 8000);
    early.warp = { { 1000, 1000 }, { 3000, 5000 }, { 9000, 9000 } };

    const auto out = temp.file ("out.wav");
    ASSERT_TRUE (exportTrack (recording, out, { item, early }, 60000).ok);
    const auto x = readAudioFile (out)[0];

    // From the unmoved marker at 70000 on (after its ramp of 8 ms) the recording plays as it is.
    for (int64_t d = 70000 + 384; d < 80000; ++d)
        ASSERT_EQ (x[(size_t) (1000 + d - 40000)], voice[(size_t) d]) << d;

    // Between the moved marker and its neighbours it doesn't.
    int same = 0;
    for (int64_t d = 44000; d < 66000; ++d)
        same += x[(size_t) (1000 + d - 40000)] == voice[(size_t) d];
    EXPECT_LT (same, 100);

    // The early item is heard, without failing on its margin before the recording.
    double energy = 0.0;
    for (size_t p = 50000; p < 58000; ++p)
        energy += (double) x[p] * x[p];
    EXPECT_GT (energy, 8000 * 0.01);
}

// Pitched and warped items used to be rendered all at once before writing, as doubles; now each is
// rendered when first heard and dropped once played.
TEST (TrackExport, memoryStaysBoundedByABlockOrTwoAndOneItem)
{
    ExportFolder temp;
    const auto recording = temp.file ("voice.wav");
    const auto voice = sine (480000, 300.0, 48000.0, 0.3f);
    ASSERT_TRUE (writeAudioFile (recording, { voice, voice }, 48000.0, 24));

    // Twelve lines of 0.4 s, each a semitone higher: eagerly as doubles they would take 5.5 MB.
    std::vector<RenderItem> items;
    for (int i = 0; i < 12; ++i)
    {
        auto item = makeItem (30000 * i, 28800 * i, 19200);
        item.pitch = 100 * (i + 1);
        items.push_back (item);
    }

    const auto before = heapBytesInUse();
    int64_t peak = 0;
    const auto r = exportTrackFile (formatManager(), recording, temp.file ("out.wav"), items, 28800 * 12, sessionRate,
                                    nullptr, [&] (float)
                                    {
                                        peak = std::max (peak, heapBytesInUse() - before);
                                        return true;
                                    }, false, {});
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_LT (peak, 3500000);
}

TEST (TrackExport, refusesToWriteOverARecordingByAnyPath)
{
    ExportFolder temp;
    const auto alice = temp.file ("alice.wav"), bob = temp.file ("bob.wav");
    ASSERT_TRUE (writeAudioFile (alice, { gridNoise (4800, 7) }, 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (bob, { gridNoise (4800, 8) }, 48000.0, 16));
    ASSERT_TRUE (temp.file ("sub").createDirectory());
    ASSERT_TRUE (alice.createSymbolicLink (temp.file ("link.wav"), false));
    ASSERT_EQ (::link (alice.getFullPathName().toRawUTF8(), temp.file ("hard.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (temp.file ("notes.txt").replaceWithText ("not audio"));
    const auto aliceBytes = bytesOf (alice), bobBytes = bytesOf (bob);
    const auto before = temp.entries();
    const std::vector<RenderItem> items { makeItem (0, 0, 4800) };

    struct Case
    {
        juce::File recording, out;
        juce::String error;
    };

    const Case cases[] {
        { alice, alice, "won't write over the original alice.wav" },
        { alice, temp.file ("link.wav"), "won't write over the original alice.wav" },
        { alice, temp.file ("hard.wav"), "won't write over the original alice.wav" },
        { alice, temp.file ("sub/../alice.wav"), "won't write over the original alice.wav" },
        { alice, temp.file ("sub/../bob.wav"), "won't write over the original bob.wav" },
        { temp.file ("notes.txt"), temp.file ("out.wav"), "couldn't read notes.txt" },
        { temp.file ("missing.wav"), temp.file ("out.wav"), "couldn't read missing.wav" },
        { temp.file ("sub"), temp.file ("out.wav"), "couldn't read sub" },
        { alice, temp.file ("notes.txt/out.wav"), "couldn't write " + temp.file ("notes.txt/out.wav").getFullPathName() },
    };

    // The texts are the writer's own; the system's reason, where there is one, comes apart from
    // them (it used to follow the path in brackets).
    for (const auto& c : cases)
    {
        const auto r = exportTrack (c.recording, c.out, items, 4800, nullptr, false, { alice, bob });
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, c.error);
    }

    EXPECT_NE (exportTrack (alice, temp.file ("notes.txt/out.wav"), items, 4800).reason, "");

    const auto unreadable = exportTrack (temp.file ("notes.txt"), temp.file ("out.wav"), items, 4800);
    EXPECT_EQ (unreadable.sampleRate, 0.0);
    EXPECT_EQ (unreadable.channels, 0);
    EXPECT_EQ (unreadable.length, 0);

    TrackAudio unrecorded;
    unrecorded.name = "Take 3";
    EXPECT_EQ (exportTrackFile (formatManager(), unrecorded, temp.file ("out.wav"), items, 4800, sessionRate, nullptr,
                                {}, false, {}).error,
               "couldn't read Take 3");

    EXPECT_EQ (temp.entries(), before);
    EXPECT_EQ (bytesOf (alice), aliceBytes);
    EXPECT_EQ (bytesOf (bob), bobBytes);
}

// A re-export used to delete the good file first and write in place, so a full disk destroyed it.
TEST (TrackExport, aFullDiskKeepsTheEarlierExportAndSaysSo)
{
    ExportFolder temp;
    const auto recording = temp.file ("alice.wav"), out = temp.file ("alice_vl.wav");
    ASSERT_TRUE (writeAudioFile (recording, { gridNoise (96000, 9), gridNoise (96000, 10) }, 48000.0, 24));
    TrackAudio audio;
    audio.path = recording.getFullPathName();

    const std::vector<RenderItem> items { makeItem (0, 0, 96000) };
    std::vector<float> fractions;
    const auto first = exportTrackFile (formatManager(), audio, out, items, 96000, sessionRate, nullptr,
                                        [&] (float f)
                                        {
                                            fractions.push_back (f);
                                            return true;
                                        },
                                        false, {});
    ASSERT_TRUE (first.ok) << first.error;
    EXPECT_EQ (fractions, (std::vector<float> { 32768.0f / 96000.0f, 65536.0f / 96000.0f, 1.0f }));

    const auto good = bytesOf (out);
    const auto before = temp.entries();

    const auto error = runWithFileSizeLimit (100000, [&]
    {
        const auto r = exportTrack (recording, out, items, 96000, nullptr, true);
        return r.ok ? juce::String ("ok") : r.error;
    });

    EXPECT_EQ (error, "couldn't write alice_vl.wav (it is larger than this process may write)");
    EXPECT_EQ (bytesOf (out), good);
    EXPECT_EQ (temp.entries(), before);
}

TEST (TrackExport, aLengthBeyondTheFreeSpaceIsRefusedBeforeWriting)
{
    // A line locked at sample 2^47 used to be exported until the disk was full.
    ExportFolder temp;
    const auto recording = temp.file ("alice.wav"), out = temp.file ("alice_vl.wav");
    ASSERT_TRUE (writeAudioFile (recording, { gridNoise (4800, 9) }, 48000.0, 16));
    const auto before = temp.entries();

    const auto r = exportTrack (recording, out, { makeItem (0, int64_t (1) << 47, 4800) }, (int64_t (1) << 47) + 4800);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "couldn't write alice_vl.wav (disk full?)");
    EXPECT_EQ (temp.entries(), before);
}

TEST (TrackExport, anMp3IsReadAgainAsTheLoaderReadIt)
{
    // The framework's MP3 reader keeps the encoder's priming samples, which the loader drops: an
    // exported track of an MP3 used to land 25 ms after the lines placed on the timeline.
    if (! haveLame())
        GTEST_SKIP() << "lame is not installed";

    ExportFolder temp;
    const int64_t length = 3 * 48000;
    std::vector<float> source ((size_t) length);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0.4f * (float) std::sin (0.002 * (double) i * (double) i / 48000.0 * 100.0);  // a rising sweep

    ASSERT_TRUE (writeAudioFile (temp.file ("source.wav"), { source }, 48000.0, 16));
    ASSERT_TRUE (encodeMp3 (temp.file ("source.wav"), temp.file ("bob.mp3"), { "-b", "192" }));

    const auto out = temp.file ("bob_vl.wav");
    const auto r = exportTrack (temp.file ("bob.mp3"), out, { makeItem (0, 0, length) }, length);
    ASSERT_TRUE (r.ok) << r.error;
    const auto written = readAudioFile (out);
    ASSERT_EQ (written.size(), 1u);
    ASSERT_EQ ((int64_t) written[0].size(), length);

    // Compared with the source near its middle, shifted either way: in time, and the same sound.
    int bestShift = 0;
    double bestError = 1e30;
    for (int shift = -1200; shift <= 1200; ++shift)
    {
        double error = 0;
        for (int64_t i = 60000; i < 80000; ++i)
            error += std::abs ((double) written[0][(size_t) (i + shift)] - source[(size_t) i]);
        if (error < bestError)
        {
            bestError = error;
            bestShift = shift;
        }
    }

    EXPECT_EQ (bestShift, 0);
    EXPECT_LT (bestError / 20000.0, 0.01);
}

// A damaged FLAC or an Ogg Vorbis file cut short was read again through the framework's readers,
// which hide decoder errors: after three lost frames every sample came 279 ms early, against the
// lines the user had placed; the report said nothing of the damage. An MP3 frame the loader
// silenced as untrustworthy was exported as the noise it decodes to. The export now reads each
// recording as the loader decoded it.
TEST (TrackExport, regressionDamagedFlacOggAndMp3ExportEverySampleWhereTheLoaderPutIt)
{
    const TempHome home;
    ExportFolder temp;
    constexpr double fileRate = 44100.0;
    const auto left = makeSpeechLike (fileRate, 5 * 44100, 1), right = makeSpeechLike (fileRate, 5 * 44100, 2);
    ASSERT_TRUE (writeAudioFile (temp.file ("clean.flac"), { left, right }, fileRate, 16));
    ASSERT_TRUE (writeAudioFile (temp.file ("clean.ogg"), { left, right }, fileRate, 16));
    auto flipped = bytesOf (temp.file ("clean.flac"));
    const auto frames = flacFrames (flipped);
    flipped[(frames[30] + frames[31]) / 2] ^= 0x04;
    const auto lost = withoutFlacFrames (bytesOf (temp.file ("clean.flac")), 20, 22);
    const auto ogg = bytesOf (temp.file ("clean.ogg"));

    struct Case
    {
        const char* name;
        const void* bytes;
        size_t size;
        const char* warning;  // "" when it is the loader's, said of an export
    };

    std::vector<Case> cases {
        { "lost.flac", lost.getData(), lost.getSize(),
          "lost.flac is damaged: 279 ms of it could not be decoded and is exported as silence." },
        { "flipped.flac", flipped.getData(), flipped.getSize(), "" },
        { "cut.ogg", ogg.getData(), ogg.getSize() * 6 / 10, "" },
    };

    // 2000 bytes in the middle overwritten, as the loader's own test of MP3 damage does.
    juce::MemoryBlock mp3;
    if (haveLame())
    {
        ASSERT_TRUE (writeAudioFile (temp.file ("clean.wav"), { left, right }, fileRate, 16));
        ASSERT_TRUE (encodeMp3 (temp.file ("clean.wav"), temp.file ("clean.mp3")));
        mp3 = bytesOf (temp.file ("clean.mp3"));
        for (size_t i = 0; i < 2000; ++i)
            mp3[mp3.getSize() / 2 + i] = (char) (0x5a ^ (i * 37));
        cases.push_back ({ "damaged.mp3", mp3.getData(), mp3.getSize(), "" });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto recording = temp.file (c.name);
        ASSERT_TRUE (recording.replaceWithData (c.bytes, c.size));
        TrackAudio loaded;
        ASSERT_EQ (loadTrackAudio (formatManager(), recording, fileRate, loaded, {}), "");
        ASSERT_TRUE (loaded.warnings.isNotEmpty());
        const auto n = loaded.size(), half = n / 2, gap = (int64_t) 4410;

        // The second half first, then the first half after a gap: the recording is read out of order.
        const std::vector<RenderItem> items { makeItem (half, 0, n - half), makeItem (0, n - half + gap, half) };
        const auto length = n + gap + 1000;
        const auto out = temp.file (juce::String ("out/") + c.name + ".wav");
        const auto r = exportTrackFile (formatManager(), recording, out, items, length, fileRate, nullptr, {}, false,
                                        { recording });
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.warnings, juce::String (c.warning).isNotEmpty()
                                   ? juce::String (c.warning)
                                   : loaded.warnings.replace ("plays as silence", "is exported as silence"));

        // Each exported frame's channels mixed as the loader mixes them: the loader's own sample at
        // the place the items give it, silence elsewhere.
        const auto written = readInts (out);
        ASSERT_EQ (written.size(), 2u);
        ASSERT_EQ ((int64_t) written[0].size(), length);
        int64_t wrong = 0;

        for (int64_t p = 0; p < length; ++p)
        {
            float sum = 0.0f;

            for (const auto& channel : written)
            {
                float x = 0.0f;
                if (r.floatingPoint)
                    std::memcpy (&x, &channel[(size_t) p], sizeof (x));
                else
                    x = (float) ((double) channel[(size_t) p] / 2147483648.0);
                sum += x;
            }

            const auto source = p < n - half ? half + p : p >= n - half + gap && p < n + gap ? p - (n - half + gap) : -1;
            wrong += sum / 2.0f != (source >= 0 ? loaded.data()[source] : 0.0f);
        }

        EXPECT_EQ (wrong, 0);
    }
}

// Exporting "ann.flac" as FLAC to "ann.flac" used to replace the recording and report success: the
// track writer's guard saw only the temporary bounce, and the conversion had no recordings to
// protect. A full disk during the bounce was reported under the bounce's hidden name.
TEST (TrackExport, regressionTheRouteThroughABounceProtectsRecordingsAndNamesTheOutput)
{
    ExportFolder temp;
    const auto ann = temp.file ("ann.flac"), bob = temp.file ("bob.wav");
    ASSERT_TRUE (writeAudioFile (ann, { gridNoise (48000, 11) }, 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (bob, { gridNoise (48000, 12) }, 48000.0, 16));
    const auto annBytes = bytesOf (ann), bobBytes = bytesOf (bob);
    const auto before = temp.entries();

    TrackAudio audio;
    audio.path = ann.getFullPathName();
    audio.name = "ann";
    const std::vector<RenderItem> items { makeItem (0, 0, 48000) };
    const ExportFormat flac { 2, 0, 0, true };

    const auto exportAs = [&] (const juce::File& out, const ExportFormat& format, const std::vector<juce::File>& recordings)
    { return exportTrackAs (formatManager(), audio, out, format, items, 48000, sessionRate, nullptr, {}, false, recordings); };

    // Its own recording is protected even when the list leaves it out; so is every other one.
    EXPECT_EQ (exportAs (ann, flac, {}).error, "won't write over the original ann.flac");
    EXPECT_EQ (exportAs (temp.file ("sub/../bob.wav"), { 0, 44100, 16, true }, { ann, bob }).error,
               "won't write over the original bob.wav");
    EXPECT_EQ (exportAs (ann, {}, {}).error, "won't write over the original ann.flac");  // as recorded
    EXPECT_EQ (bytesOf (ann), annBytes);
    EXPECT_EQ (bytesOf (bob), bobBytes);
    EXPECT_EQ (temp.entries(), before);

    // Converted on the way, and the bounce gone afterwards.
    const auto out = temp.file ("ann_vl.flac");
    std::vector<float> fractions;
    const auto r = exportTrackAs (formatManager(), audio, out, flac, items, 48000, sessionRate, nullptr,
                                  [&] (float f)
                                  {
                                      fractions.push_back (f);
                                      return true;
                                  },
                                  false, { ann, bob });
    expectWrittenAs (r, out, 48000.0, 1, 16, false, 48000);
    EXPECT_EQ (readInts (out), readInts (ann));
    ASSERT_FALSE (fractions.empty());
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    EXPECT_EQ (fractions.back(), 1.0f);
    EXPECT_EQ (temp.entries(), juce::StringArray ({ "ann.flac", "ann_vl.flac", "bob.wav" }));

    // A full disk, or a folder that can't be written, is reported under the output's own name.
    const auto full = runWithFileSizeLimit (20000, [&]
    {
        const auto failed = exportAs (temp.file ("y.flac"), flac, { ann, bob });
        return failed.ok ? juce::String ("ok") : failed.error;
    });
    EXPECT_EQ (full, "couldn't write y.flac (it is larger than this process may write)");

    ASSERT_TRUE (temp.file ("notes.txt").replaceWithText ("not a folder"));
    const auto nowhere = temp.file ("notes.txt/y.flac");
    const auto refused = exportAs (nowhere, flac, { ann, bob });
    EXPECT_EQ (refused.error, "couldn't write " + nowhere.getFullPathName());
    EXPECT_NE (refused.reason, "");
    EXPECT_EQ (temp.entries(), juce::StringArray ({ "ann.flac", "ann_vl.flac", "bob.wav", "notes.txt" }));
}

// A length beyond the free space, written as FLAC through its bounce: the refusal named the hidden
// bounce (".alice_vl.flac.3443-....bounce-tmp.wav (disk full?)") instead of the file asked for.
TEST (TrackExport, regressionNoRoomForTheBounceNamesTheOutput)
{
    ExportFolder temp;
    const auto recording = temp.file ("alice.wav");
    ASSERT_TRUE (writeAudioFile (recording, { gridNoise (4800, 9) }, 48000.0, 16));
    TrackAudio audio;
    audio.path = recording.getFullPathName();
    const auto before = temp.entries();

    const auto far = (int64_t) 1 << 47;
    const auto r = exportTrackAs (formatManager(), audio, temp.file ("alice_vl.flac"), { 2, 0, 16, true },
                                  { makeItem (0, far, 4800) }, far + 4800, sessionRate, nullptr, {}, false, {});
    EXPECT_EQ (r.error, "couldn't write alice_vl.flac (disk full?)");
    EXPECT_EQ (temp.entries(), before);
}

// A folder on a read-only disk whose free space was small was refused as "(disk full?)": the room
// was checked before whether the folder could be written at all, and the real reason never came.
TEST (TrackExport, regressionAFolderThatCantBeWrittenIsSaidToBeOne)
{
    ExportFolder temp;
    const auto recording = temp.file ("alice.wav");
    ASSERT_TRUE (writeAudioFile (recording, { gridNoise (4800, 9) }, 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (temp.file ("bounce.wav"), { gridNoise (4800, 10) }, 48000.0, 16));
    TrackAudio audio;
    audio.path = recording.getFullPathName();
    const auto locked = temp.file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    const auto before = temp.entries();

    struct Case
    {
        juce::File out;
        ExportFormat format;
        int64_t length;  // session samples; beyond any disk's free space or not
        juce::String reason;
    };

    const auto far = (int64_t) 1 << 47;
    const auto here = juce::String ("the folder can't be written: permission denied");
    const auto above = "the folder " + locked.getFullPathName() + " can't be written: permission denied";
    const Case cases[] {
        { locked.getChildFile ("a.wav"), {}, 4800, here },
        { locked.getChildFile ("a.wav"), {}, far + 4800, here },
        { locked.getChildFile ("a.flac"), { 2, 0, 16, true }, far + 4800, here },
        { locked.getChildFile ("new/a.wav"), {}, 4800, above },
    };

    {
        const ScopedPermissionChecks asAnyUser;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.out.getFullPathName() + " " + juce::String (c.length));
            const auto r = exportTrackAs (formatManager(), audio, c.out, c.format, { makeItem (0, c.length - 4800, 4800) },
                                          c.length, sessionRate, nullptr, {}, false, {});
            EXPECT_EQ (r.error, "couldn't write " + c.out.getFullPathName());
            EXPECT_EQ (r.reason, c.reason);
        }

        const auto converted = convertBounceFile (formatManager(), temp.file ("bounce.wav"), locked.getChildFile ("b.wav"),
                                                  { 0, 0, 16, true }, 0, {}, {});
        EXPECT_EQ (converted.error, "couldn't write " + locked.getChildFile ("b.wav").getFullPathName());
        EXPECT_EQ (converted.reason, here);
    }

    EXPECT_EQ (temp.entries(), before);
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

// An export into a folder that couldn't be made said "couldn't write a_vl.wav (disk full?)" for one
// under /proc (which takes no new folder and has no free space), and "(File exists)" for one whose
// path goes through a file. Each now says what stands in the way.
TEST (TrackExport, regressionAFolderThatCantBeMadeIsSaidToBeOne)
{
    ExportFolder temp;
    const auto recording = temp.file ("alice.wav");
    ASSERT_TRUE (writeAudioFile (recording, { gridNoise (4800, 9) }, 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (temp.file ("bounce.wav"), { gridNoise (4800, 10) }, 48000.0, 16));
    const auto notes = temp.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not a folder"));
    TrackAudio audio;
    audio.path = recording.getFullPathName();
    const auto before = temp.entries();

    const struct
    {
        juce::File out;
        juce::String reason;
    } cases[] = {
        { juce::File ("/proc/velmora-export/a.wav"), "the folder /proc can't be written" },
        { notes.getChildFile ("sub/a.wav"), "the path goes through a file: " + notes.getFullPathName() },
    };
    for (const auto& c : cases)
    {
        for (const ExportFormat format : { ExportFormat {}, ExportFormat { 2, 0, 16, true } })
        {
            const auto out = c.out.withFileExtension (format.format == 2 ? "flac" : "wav");
            SCOPED_TRACE (out.getFullPathName());
            const auto r = exportTrackAs (formatManager(), audio, out, format, { makeItem (0, 0, 4800) }, 4800,
                                          sessionRate, nullptr, {}, false, {});
            EXPECT_EQ (r.error, "couldn't write " + out.getFullPathName());
            EXPECT_EQ (r.reason, c.reason);
        }

        const auto converted = convertBounceFile (formatManager(), temp.file ("bounce.wav"), c.out, { 0, 0, 16, true }, 0, {}, {});
        EXPECT_EQ (converted.error, "couldn't write " + c.out.getFullPathName());
        EXPECT_EQ (converted.reason, c.reason);
    }
    EXPECT_EQ (temp.entries(), before);
    EXPECT_EQ (notes.loadFileAsString(), "not a folder");
}

// The loader turned NaN, infinite and absurd samples into silence, but an export read the recording
// again and wrote them: a float WAV kept its NaNs, a 16-bit FLAC had full-scale clicks.
TEST (TrackExport, regressionInvalidSamplesAreNeverWrittenAndAreCounted)
{
    ExportFolder temp;
    auto samples = gridNoise (48000, 21, 0.25f);
    samples[100] = std::numeric_limits<float>::quiet_NaN();
    samples[2000] = std::numeric_limits<float>::infinity();
    samples[30000] = -std::numeric_limits<float>::infinity();
    samples[47000] = 3.0e38f;
    const auto recording = temp.file ("float.wav");
    ASSERT_TRUE (writeAudioFile (recording, { samples }, 48000.0, 32));
    TrackAudio audio;
    audio.path = recording.getFullPathName();

    struct Case
    {
        const char* name;
        ExportFormat format;
        bool throughConversionOnly;  // the recording taken as a bounce, straight into the conversion
    };

    const Case cases[] {
        { "recorded.wav", {}, false },
        { "sixteen.flac", { 2, 0, 16, false }, false },
        { "float.wav", { 0, 0, 32, false }, true },
        { "resampled.wav", { 0, 44100, 32, false }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = temp.file (juce::String ("out/") + c.name);
        const auto r = c.throughConversionOnly
                           ? convertBounceFile (formatManager(), recording, out, c.format, 0, {}, {})
                           : exportTrackAs (formatManager(), audio, out, c.format, { makeItem (0, 0, 48000) }, 48000,
                                            sessionRate, nullptr, {}, false, {});
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.invalidSamples, 4);

        const auto written = readAudioFile (out);
        ASSERT_EQ (written.size(), 1u);
        float peak = 0.0f;
        for (const auto x : written[0])
            peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : 1.0e9f;
        EXPECT_LT (peak, 0.6f);  // no click: the noise itself peaks at 0.25, a little more resampled
    }

    // As recorded, the silence is exactly where the invalid samples were, and nothing else changed.
    const auto asRecorded = readAudioFile (temp.file ("out/recorded.wav"))[0];
    for (const size_t i : { 100, 2000, 30000, 47000 })
        EXPECT_EQ (asRecorded[i], 0.0f) << i;
    EXPECT_EQ (asRecorded[101], samples[101]);
}

// A recording cut short while its export ran (or gone with its drive) was exported as silence from
// there on, and the export succeeded: the framework's reader fills what a read doesn't get with
// zeros, and a decoder takes an early end for damage. A recording that changes in any way while it
// is read now fails its export with "couldn't read" and how it changed; the earlier file stays and
// nothing half-written is left. What the recording was when the export opened it (already cut
// short, damaged) is still exported as it was. One rewritten in place with its size and times put
// back was exported as it had become: its status-change time is compared too.
TEST (TrackExport, regressionARecordingThatChangesWhileItIsReadFailsTheExport)
{
    ExportFolder temp;
    const auto voice = gridNoise (144000, 31);  // 3 s: five blocks
    const auto other = gridNoise (144000, 32);
    const auto out = temp.file ("out/voice_vl.wav");
    const juce::String earlier = "the earlier export";

    const auto cutTo = [] (const juce::File& file, int64_t bytes)
    { return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes) == 0; };

    struct Case
    {
        const char* what;
        const char* recording;
        std::function<bool (const juce::File& recording, const juce::File& replacement)> change;
        juce::String reason;
    };

    const Case cases[] {
        { "a WAV cut short", "voice.wav", [&] (const juce::File& f, const juce::File&) { return cutTo (f, f.getSize() / 3); },
          "it got shorter during the export" },
        { "a WAV that grows", "voice.wav", [] (const juce::File& f, const juce::File&)
          { return f.appendData ("more", 4); }, "it grew during the export" },
        { "a WAV rewritten in place", "voice.wav", [] (const juce::File& f, const juce::File&)
          {
              juce::FileOutputStream stream (f);
              const bool written = stream.openedOk() && stream.setPosition (100000) && stream.write ("xxxx", 4);
              stream.flush();
              // A minute later, as far as the clock can tell: file times here step in milliseconds.
              return written && f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1));
          },
          "its modification time changed during the export" },
        { "a WAV rewritten in place, its times put back", "voice.wav", [] (const juce::File& f, const juce::File& r)
          { return rewriteInPlace (f, r, 100000, 100000); },
          "its status changed: renamed, its permissions or attributes set, or written to in place during the export" },
        { "a WAV renamed over", "voice.wav", [] (const juce::File& f, const juce::File& r) { return r.moveFileTo (f); },
          "it was replaced during the export" },
        { "a WAV deleted", "voice.wav", [] (const juce::File& f, const juce::File&) { return f.deleteFile(); },
          "it was moved or deleted during the export" },
        { "a FLAC cut short", "voice.flac", [&] (const juce::File& f, const juce::File&) { return cutTo (f, f.getSize() / 3); },
          "it got shorter during the export" },
        { "a FLAC renamed over", "voice.flac", [] (const juce::File& f, const juce::File& r) { return r.moveFileTo (f); },
          "it was replaced during the export" },
        { "a FLAC rewritten in place, its times put back", "voice.flac", [] (const juce::File& f, const juce::File& r)
          { return rewriteInPlace (f, r, f.getSize() / 3, f.getSize() / 3); },
          "its status changed: renamed, its permissions or attributes set, or written to in place during the export" },
    };

    for (const auto& c : cases)
    {
        for (const auto& format : { ExportFormat {}, ExportFormat { 2, 0, 16, true } })
        {
            SCOPED_TRACE (juce::String (c.what) + (format.format == 2 ? ", as FLAC" : ", as recorded"));
            ASSERT_TRUE (temp.folder.deleteRecursively() && temp.folder.createDirectory());
            const auto recording = temp.file (c.recording);
            const auto replacement = temp.file (juce::String ("new-") + c.recording);
            ASSERT_TRUE (writeAudioFile (recording, { voice }, 48000.0, 16));
            ASSERT_TRUE (writeAudioFile (replacement, { other }, 48000.0, 16));
            const auto target = out.withFileExtension (format.format == 2 ? "flac" : "wav");
            ASSERT_TRUE (target.create().wasOk() && target.replaceWithText (earlier));

            TrackAudio audio;
            audio.path = recording.getFullPathName();
            bool changed = false;
            const auto r = exportTrackAs (formatManager(), audio, target, format, { makeItem (0, 0, 144000) }, 144000,
                                          sessionRate, nullptr,
                                          [&] (float)
                                          {
                                              changed = changed || c.change (recording, replacement);
                                              return true;
                                          },
                                          false, {});
            ASSERT_TRUE (changed);
            EXPECT_FALSE (r.ok);
            EXPECT_TRUE (r.readFailed);
            EXPECT_EQ (r.error, juce::String ("couldn't read ") + c.recording);
            EXPECT_EQ (r.reason, c.reason);
            EXPECT_EQ (target.loadFileAsString(), earlier);
            EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
                << "nothing half-written is left";
        }
    }

    // Cut short before the export opened it (as a recorder that stopped would leave it), a WAV is
    // exported as it was opened: what it holds, silence past its end.
    ASSERT_TRUE (temp.folder.deleteRecursively() && temp.folder.createDirectory());
    const auto cut = temp.file ("cut.wav");
    ASSERT_TRUE (writeAudioFile (cut, { voice }, 48000.0, 16));
    ASSERT_TRUE (cutTo (cut, cut.getSize() - 2 * 44000));  // the last 44000 frames gone
    const auto r = exportTrack (cut, out, { makeItem (0, 0, 144000) }, 144000);
    ASSERT_TRUE (r.ok) << r.error << " " << r.reason;
    const auto written = readAudioFile (out);
    ASSERT_EQ (written.size(), 1u);
    ASSERT_EQ (written[0].size(), 144000u);
    EXPECT_EQ (written[0][99999], voice[99999]);
    EXPECT_EQ (written[0][100000], 0.0f);
}

// A progress that says stop (an interrupt of the process) ends a track's export at that block,
// whichever pass it is in: as recorded, or in the bounce or the conversion on the way to FLAC. The
// earlier file at the output's name stays whole and nothing half-written is left.
TEST (TrackExport, aProgressThatSaysStopLeavesTheEarlierFileWhole)
{
    ExportFolder temp;
    const auto recording = temp.file ("voice.wav");
    ASSERT_TRUE (writeAudioFile (recording, { gridNoise (144000, 33) }, 48000.0, 16));
    TrackAudio audio;
    audio.path = recording.getFullPathName();
    const juce::String earlier = "the earlier export";

    const struct
    {
        const char* what;
        ExportFormat format;
        int stopAt;  // the progress report that says stop, from 1
    } cases[] = {
        { "as recorded, at the first block", {}, 1 },
        { "as recorded, at the last block", {}, 5 },
        { "as FLAC, in the bounce", { 2, 0, 16, true }, 2 },
        { "as FLAC, in the conversion", { 2, 0, 16, true }, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = temp.file (juce::String ("out/voice_vl.") + (c.format.format == 2 ? "flac" : "wav"));
        ASSERT_TRUE (target.create().wasOk() && target.replaceWithText (earlier));

        int reports = 0;
        const auto r = exportTrackAs (formatManager(), audio, target, c.format, { makeItem (0, 0, 144000) }, 144000,
                                      sessionRate, nullptr, [&] (float) { return ++reports < c.stopAt; }, false, {});
        EXPECT_EQ (reports, c.stopAt) << "it stops at the report that says so";
        EXPECT_FALSE (r.ok);
        EXPECT_TRUE (r.stopped);
        EXPECT_EQ (r.error, "stopped");
        EXPECT_EQ (target.loadFileAsString(), earlier);
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "nothing half-written is left";
        ASSERT_TRUE (target.deleteFile());
    }
}

// A recording changed between the open and the export (cut short, another speaker's recording
// renamed over it, rewritten in place) was exported as it now was, with success: the export noted
// the recording's state only when it opened the file itself, so the lines the session had found
// in one file were cut out of another, or out of silence. The state noted when the track was
// opened is now compared when the export opens the file: a change of any kind fails that track,
// saying so and that it must be opened again; the earlier file stays whole. A recording rewritten in
// place with its size and times put back was still exported as it now was: only its status-change
// time tells, which is compared too, so a chmod or a hard link refuses the export as well. A touch
// within the same second is told from the file as it was, by the nanosecond.
TEST (TrackExport, regressionARecordingChangedAfterItWasOpenedIsNotExported)
{
    const TempHome home;
    ExportFolder temp;
    const auto voice = gridNoise (144000, 41), other = gridNoise (144000, 42);
    const juce::String earlier = "the earlier export";
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };

    const struct
    {
        const char* what;
        const char* recording;  // in the folder "rec"; "other" + its extension beside it holds another voice
        std::function<bool (const juce::File& recording, const juce::File& other)> change;
        const char* how;
    } cases[] = {
        { "a WAV cut short", "voice.wav",
          [&] (const juce::File& f, const juce::File&) { return ::truncate (path (f), (off_t) f.getSize() / 2) == 0; },
          "it got shorter" },
        { "a WAV that grew", "voice.wav", [] (const juce::File& f, const juce::File&) { return f.appendData ("more", 4); },
          "it grew" },
        { "a WAV rewritten in place", "voice.wav", [] (const juce::File& f, const juce::File& o)
          {
              juce::MemoryBlock bytes;
              bool written = false;
              {
                  juce::FileOutputStream stream (f);
                  written = o.loadFileAsData (bytes) && stream.openedOk() && stream.setPosition (50000)
                            && stream.write (static_cast<const char*> (bytes.getData()) + 50000, 100000);
              }
              // A minute later, as far as the clock can tell: file times here step in milliseconds.
              return written && f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1));
          },
          "its modification time changed" },
        { "a WAV only touched", "voice.wav", [] (const juce::File& f, const juce::File&)
          { return f.setLastModificationTime (f.getLastModificationTime() + juce::RelativeTime::minutes (1)); },
          "its modification time changed" },
        { "a WAV touched within the same second", "voice.wav",
          [] (const juce::File& f, const juce::File&) { return touchWithinTheSameSecond (f); },
          "its modification time changed" },
        { "a WAV rewritten in place, its times put back", "voice.wav", [] (const juce::File& f, const juce::File& o)
          { return rewriteInPlace (f, o, 50000, 100000); },
          "its status changed: renamed, its permissions or attributes set, or written to in place" },
        { "a WAV's permissions changed", "voice.wav", [&] (const juce::File& f, const juce::File&)
          { return ::chmod (path (f), 0700) == 0; },
          "its permissions changed" },
        { "a hard link made to a WAV", "voice.wav", [&] (const juce::File& f, const juce::File&)
          { return ::link (path (f), path (f.getSiblingFile ("linked.wav"))) == 0; },
          "a hard link to it was made or removed" },
        { "another WAV renamed over it", "voice.wav", [] (const juce::File& f, const juce::File& o) { return o.moveFileTo (f); },
          "it was replaced" },
        { "a link to another WAV in its place", "voice.wav",
          [&] (const juce::File& f, const juce::File& o) { return f.deleteFile() && ::symlink (path (o), path (f)) == 0; },
          "it was replaced" },
        { "its folder renamed", "voice.wav", [] (const juce::File& f, const juce::File&)
          { return f.getParentDirectory().moveFileTo (f.getParentDirectory().getSiblingFile ("moved")); },
          "it was moved or deleted" },
        { "a FLAC cut short", "voice.flac",
          [&] (const juce::File& f, const juce::File&) { return ::truncate (path (f), (off_t) f.getSize() / 2) == 0; },
          "it got shorter" },
        { "another FLAC renamed over it", "voice.flac", [] (const juce::File& f, const juce::File& o) { return o.moveFileTo (f); },
          "it was replaced" },
        { "a FLAC rewritten in place, its times put back", "voice.flac", [] (const juce::File& f, const juce::File& o)
          { return rewriteInPlace (f, o, f.getSize() / 3, f.getSize() / 3); },
          "its status changed: renamed, its permissions or attributes set, or written to in place" },
    };

    for (const auto& c : cases)
    {
        for (const auto& format : { ExportFormat {}, ExportFormat { 2, 0, 16, true } })
        {
            SCOPED_TRACE (juce::String (c.what) + (format.format == 2 ? ", as FLAC" : ", as recorded"));
            ASSERT_TRUE (temp.folder.deleteRecursively() && temp.file ("rec").createDirectory());
            const auto recording = temp.file ("rec").getChildFile (c.recording);
            const auto replacement = temp.file ("rec").getChildFile ("other").withFileExtension (recording.getFileExtension());
            ASSERT_TRUE (writeAudioFile (recording, { voice }, sessionRate, 16));
            ASSERT_TRUE (writeAudioFile (replacement, { other }, sessionRate, 16));
            const auto target = temp.file (juce::String ("out/voice_vl.") + (format.format == 2 ? "flac" : "wav"));
            ASSERT_TRUE (target.create().wasOk() && target.replaceWithText (earlier));

            TrackAudio audio;
            ASSERT_EQ (loadTrackAudio (formatManager(), recording, sessionRate, audio, {}), "");
            ASSERT_TRUE (c.change (recording, replacement));

            int reports = 0;
            const auto r = exportTrackAs (formatManager(), audio, target, format, { makeItem (0, 0, 144000) }, 144000,
                                          sessionRate, nullptr, [&reports] (float) { return ++reports > 0; }, false,
                                          {});
            EXPECT_FALSE (r.ok);
            EXPECT_TRUE (r.readFailed);
            EXPECT_TRUE (r.changedSinceOpened);
            EXPECT_EQ (r.error, juce::String ("couldn't read ") + c.recording);
            EXPECT_EQ (r.reason, juce::String ("it changed after it was opened (") + c.how + ")");
            EXPECT_EQ (reports, 0) << "nothing of it was read";
            EXPECT_EQ (target.loadFileAsString(), earlier);
            EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
                << "nothing half-written is left";
        }
    }

    // Unchanged since the open, it is exported, every sample as recorded.
    const auto recording = temp.file ("rec/voice.wav");
    ASSERT_TRUE (temp.folder.deleteRecursively() && recording.getParentDirectory().createDirectory());
    ASSERT_TRUE (writeAudioFile (recording, { voice }, sessionRate, 16));
    TrackAudio audio;
    ASSERT_EQ (loadTrackAudio (formatManager(), recording, sessionRate, audio, {}), "");
    const auto out = temp.file ("out/voice_vl.wav");
    const auto r = exportTrackAs (formatManager(), audio, out, {}, { makeItem (0, 0, 144000) }, 144000, sessionRate,
                                  nullptr, {}, false, {});
    ASSERT_TRUE (r.ok) << r.error << " " << r.reason;
    EXPECT_EQ (readAudioFile (out), std::vector<std::vector<float>> { voice });
}

namespace
{
/** A WAV reader whose n-th read reports a failure, the file as it was. */
class FailingReader final : public juce::AudioFormatReader
{
public:
    FailingReader (std::unique_ptr<juce::AudioFormatReader> wav, int failingRead)
        : AudioFormatReader (nullptr, "Failing WAV"), inner (std::move (wav)), failAt (failingRead)
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
    }

    bool readSamples (int* const* dest, int channels, int offset, juce::int64 start, int count) override
    {
        return ++reads != failAt && inner->readSamples (dest, channels, offset, start, count);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
    const int failAt;
    int reads = 0;
};

/** WAV files named ".failing", read through a FailingReader. */
class FailingFormat final : public juce::AudioFormat
{
public:
    explicit FailingFormat (int failingRead) : AudioFormat ("Failing WAV", ".failing"), failAt (failingRead) {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> wav (juce::WavAudioFormat().createReaderFor (in, deleteStreamIfOpeningFails));
        return wav != nullptr ? new FailingReader (std::move (wav), failAt) : nullptr;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override
    {
        return nullptr;
    }

private:
    const int failAt;
};

/** Makes every later read of the open file fail as a disk error would (the descriptor
    reads nothing), the file itself unchanged. */
bool failReadsOf (const juce::File& file)
{
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    const auto real = juce::String::fromUTF8 (resolved != nullptr ? resolved : "");
    std::free (resolved);
    int descriptor = -1;

    for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        if (entry.getLinkedTarget().getFullPathName() == real)
            descriptor = entry.getFileName().getIntValue();

    const int unreadable = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool done = descriptor >= 0 && unreadable >= 0 && ::dup2 (unreadable, descriptor) == descriptor;
    ::close (unreadable);
    return done;
}

/** A five-block export of one voice that changes or breaks its recording at one progress report. */
struct BrokenRead
{
    const char* what;
    const char* recording;
    ExportFormat format;
    int at;  // the progress report that acts, and the last one there is
    std::function<bool (const juce::File&)> act;
    const char* reason;
};

/** Runs each case in a fresh folder: the file fails at the block after the act (not at the end),
    saying why, with the earlier file whole and nothing half-written beside it. */
void expectEachFailsAtTheNextBlock (const std::vector<BrokenRead>& cases)
{
    ExportFolder temp;
    const auto voice = gridNoise (144000, 43);
    const juce::String earlier = "the earlier export";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat (new FailingFormat (2), false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (temp.folder.deleteRecursively() && temp.folder.createDirectory());
        const auto recording = temp.file (c.recording);
        ASSERT_TRUE (writeAudioFile (temp.file ("voice.wav"), { voice }, sessionRate, 16));
        ASSERT_TRUE (recording.existsAsFile() || temp.file ("voice.wav").moveFileTo (recording));
        const auto target = temp.file (juce::String ("out/voice_vl.") + (c.format.format == 2 ? "flac" : "wav"));
        ASSERT_TRUE (target.create().wasOk() && target.replaceWithText (earlier));

        TrackAudio audio;
        audio.path = recording.getFullPathName();
        int reports = 0;
        bool acted = false;
        const auto r = exportTrackAs (formats, audio, target, c.format, { makeItem (0, 0, 144000) }, 144000, sessionRate,
                                      nullptr,
                                      [&] (float)
                                      {
                                          if (++reports == c.at)
                                              acted = c.act (recording);
                                          return true;
                                      },
                                      false, {});
        ASSERT_TRUE (acted);
        EXPECT_EQ (reports, c.at) << "it goes on no further than the block after";
        EXPECT_FALSE (r.ok);
        EXPECT_TRUE (r.readFailed);
        EXPECT_FALSE (r.changedSinceOpened) << "it was as opened when the export began";
        EXPECT_EQ (r.error, juce::String ("couldn't read ") + c.recording);
        EXPECT_EQ (r.reason, c.reason);
        EXPECT_EQ (target.loadFileAsString(), earlier);
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "nothing half-written is left";
    }
}

bool cutToHalf (const juce::File& f)
{
    return ::truncate (f.getFullPathName().toRawUTF8(), (off_t) f.getSize() / 2) == 0;
}
} // namespace

// Checks of the recording that a fault could take out with every test still passing. A read the
// reader says failed, and a read error the framework's reader passes off as silence, fail the file
// with the recording unchanged; a change is seen at the next read, not only at the end; and a
// change after the last block is still seen before the output goes into place.
TEST (TrackExport, everyReadOfTheRecordingIsCheckedAndSoIsTheEnd)
{
    expectEachFailsAtTheNextBlock ({
        { "a read the reader says failed", "voice.failing", {}, 1, [] (const juce::File&) { return true; },
          "reading it failed part-way through the export" },
        { "a read error part-way through a WAV", "voice.wav", {}, 2, failReadsOf, "bad file descriptor" },
        { "cut short after the first block", "voice.wav", {}, 1, cutToHalf, "it got shorter during the export" },
        { "cut short after the last block", "voice.wav", {}, 5, cutToHalf, "it got shorter during the export" },
        { "cut short after the bounce's last block", "voice.wav", { 2, 0, 16, true }, 5, cutToHalf,
          "it got shorter during the export" },
    });
}

// A recording cut short while its bounce was converted to FLAC (after the bounce had read it all)
// went unseen: the FLAC went into place and the export succeeded. The recording is now looked at
// after every block of the conversion too.
TEST (TrackExport, regressionARecordingChangedWhileItsBounceIsConvertedFailsTheExport)
{
    expectEachFailsAtTheNextBlock ({
        { "cut short while the bounce is converted", "voice.wav", { 2, 0, 16, true }, 6, cutToHalf,
          "it got shorter during the export" },
    });
}
