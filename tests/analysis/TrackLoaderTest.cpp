#include "analysis/Resampler.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSignals.h"
#include "analysis/RecordingDecoder.h"
#include "analysis/TrackLoader.h"
#include "session/SafeFile.h"
#include "session/Settings.h"
#include "session/WorkerThread.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/FileChanges.h"
#include "tests/support/HeldWorker.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace vl;

namespace
{
void setTimes (const juce::File& file, int64_t accessedMs, int64_t modifiedMs)
{
    const struct timespec times[2] = { { (time_t) (accessedMs / 1000), (long) (accessedMs % 1000) * 1000000 },
                                       { (time_t) (modifiedMs / 1000), (long) (modifiedMs % 1000) * 1000000 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

/** A file of the given size that takes no disk space. */
void makeSparseFile (const juce::File& file, int64_t bytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, (off_t) bytes), 0);
    ::close (fd);
}

/** A WAV file with a hand-made header: PCM (or float with format 3) and whatever data follows. */
void writeRawWav (const juce::File& file, int format, int channels, int rate, int bits, uint32_t dataBytes,
                  size_t bytesPresent)
{
    juce::MemoryOutputStream out;
    const int blockAlign = channels * bits / 8;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt ((int) ((int64_t) rate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (size_t i = 0; i < bytesPresent; ++i)
        out.writeByte ((char) (i * 7));

    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

/** The path through /proc of the one file this process has open in folder, named or not (a decode's
    temporary file); "" when there is none, or more than one. */
juce::String openFileIn (const juce::File& folder)
{
    std::error_code error;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    juce::StringArray found;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
        if (const auto target = std::filesystem::read_symlink (entry.path(), error);
            ! error && target.parent_path() == real)
            found.add (entry.path().string());

    return found.size() == 1 ? found[0] : juce::String();
}

class TrackLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        recordings.createDirectory();
    }

    juce::File recording (const juce::String& name) const { return recordings.getChildFile (name); }

    juce::File writeMono (const juce::String& name, const std::vector<float>& samples, double rate = 44100,
                          int bits = 32)
    {
        auto file = recording (name);
        EXPECT_TRUE (test::writeAudioFile (file, { samples }, rate, bits));
        return file;
    }

    juce::String load (const juce::File& file, double rate, TrackAudio& out, const ProgressCallback& progress = {})
    {
        return loadTrackAudio (formats, file, rate, out, progress);
    }

    /** Every file and folder in the cache folder, by its path there. */
    juce::StringArray cacheContents() const
    {
        juce::StringArray names;

        for (const auto& f : cacheFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getRelativePathFrom (cacheFolder()));

        names.sort (false);
        return names;
    }

    /** What one entry adds to the cache folder: the cache file, its check, its source note and their
        folders. */
    static juce::StringArray entryNames (const juce::File& recording, double rate)
    {
        const auto file = cacheFolder().getChildFile (cacheFileName (cacheKey (recording, rate)));
        const auto note = cacheSourceNote (recording, rate);
        juce::StringArray names { file.getFileName(), cacheCheckFile (file).getRelativePathFrom (cacheFolder()),
                                  cacheCheckFile (file).getParentDirectory().getFileName(),
                                  note.getRelativePathFrom (cacheFolder()), note.getParentDirectory().getFileName() };
        names.sort (false);
        return names;
    }

    /** Writes samples as the cache file of key, with the check of exactly those samples. */
    static void writeEntry (const juce::File& cacheFile, const juce::String& key, const std::vector<float>& samples)
    {
        ASSERT_TRUE (cacheFile.replaceWithData (samples.data(), samples.size() * sizeof (float)));
        const auto check = juce::String::toHexString ((juce::int64) cacheCheck (key, samples.data(), (int64_t) samples.size()))
                               .paddedLeft ('0', 16);
        ASSERT_TRUE (cacheCheckFile (cacheFile).getParentDirectory().createDirectory());
        ASSERT_TRUE (cacheCheckFile (cacheFile).replaceWithData (check.toRawUTF8(), 16));
    }

    test::TempHome home;
    juce::AudioFormatManager formats;
    juce::File recordings = home.folder().getChildFile ("recordings");
};
} // namespace

TEST_F (TrackLoaderTest, cacheIsInTheSettingsFolder)
{
    EXPECT_EQ (settingsFolder(), home.folder().getChildFile (".config/LUMEQ/Velmora"));
    EXPECT_EQ (cacheFolder(), settingsFolder().getChildFile ("Cache"));
    EXPECT_FALSE (cacheFolder().exists());
}

TEST_F (TrackLoaderTest, cacheKeyAndName)
{
    const auto file = writeMono ("speaker.wav", test::sine (100, 440, 44100));
    setTimes (file, 1700000000123, 1700000000456);
    const auto prefix = file.getFullPathName() + "|" + juce::String (file.getSize()) + "|1700000000456|"
                        + juce::String (fileStateOf (file).changedNs) + "|";

    // v3: the decoders changed what a file gives (MP3 without the encoder's delay, damage in place;
    // then every part of joined MP3s, which v2 cached cut after the first, untrusted frames silent).
    EXPECT_EQ (cacheKey (file, 48000.0), prefix + "48000|v3");
    EXPECT_EQ (cacheKey (file, 44100.5), prefix + "44100.5|v3");
    EXPECT_EQ (cacheKey (file, 1411200.0), prefix + "1.4112e+06|v3");
    EXPECT_EQ (cacheKey (recording ("missing.wav"), 48000.0),
               recording ("missing.wav").getFullPathName() + "|0|0|0|48000|v3");

    // hash = hash * 101 + code point; hex without leading zeros.
    EXPECT_EQ (hashKey ("abc"), (uint64_t) ((97 * 101 + 98) * 101 + 99));
    EXPECT_EQ (cacheFileName ("abc"), "f4046.f32");
    EXPECT_EQ (cacheFileName (""), "0.f32");
    EXPECT_EQ (hashKey (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), 233u);  // a code point, not its bytes
    EXPECT_EQ (cacheFileName (juce::String::repeatedString ("z", 40)), "7b461dd1d5e048f0.f32");  // wraps modulo 2^64
}

TEST_F (TrackLoaderTest, everyFormatDecodes)
{
    struct Case
    {
        const char* name;
        int bits;
        double tolerance;  // largest difference from the source; negative: lossy, compare the tone
    };

    const Case cases[] { { "a.wav", 16, 1.0 / 32768 }, { "b.wav", 24, 1.0 / 8388608 }, { "c.wav", 32, 0.0 },
                         { "d.aiff", 16, 1.0 / 32768 }, { "e.aif", 24, 1.0 / 8388608 },
                         { "f.flac", 16, 1.0 / 32768 }, { "g.flac", 24, 1.0 / 8388608 }, { "h.ogg", 16, -1 } };

    const auto source = test::sine (44100, 440, 44100, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeMono (c.name, source, 44100, c.bits);
        TrackAudio audio;
        ASSERT_EQ (load (file, 44100, audio), "");
        EXPECT_EQ (audio.path, file.getFullPathName());
        EXPECT_EQ (audio.name, file.getFileNameWithoutExtension());
        EXPECT_EQ (audio.sourceRate, 44100.0);
        EXPECT_EQ (audio.sourceChannels, 1);
        ASSERT_EQ (audio.size(), 44100);
        EXPECT_NE (audio.mapped, nullptr);
        EXPECT_TRUE (audio.samples.empty());

        if (c.tolerance >= 0)
        {
            double worst = 0;
            for (size_t i = 0; i < source.size(); ++i)
                worst = std::max (worst, (double) std::abs (audio.data()[i] - source[i]));
            EXPECT_LE (worst, c.tolerance);
        }
        else
        {
            EXPECT_NEAR (test::amplitudeAt (audio.data(), 440, 44100, 2000, 42000), 0.5, 0.05);
        }
    }
}

TEST_F (TrackLoaderTest, mp3Decodes)
{
    if (! test::haveLame())
        GTEST_SKIP() << "lame is not installed";

    const auto wav = writeMono ("source.wav", test::sine (3 * 44100 + 123, 440, 44100, 0.5f), 44100, 16);

    struct Case
    {
        const char* name;
        juce::StringArray options;
        int64_t shortest, longest;  // decoded samples at the file's own rate
    };

    // With the LAME header, the encoder's delay and padding are dropped: the source's own length.
    // Without it (-t) they stay, as in any player.
    const Case cases[] {
        { "cbr.mp3", { "-b", "128" }, 132423, 132423 },
        { "vbr without count.mp3", { "-V", "4", "-t" }, 132423, 132423 + 2 * 1152 + 1105 },
        { "mpeg2.mp3", { "-b", "64", "--resample", "22.05" }, 132423 / 2, 132423 / 2 + 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mp3 = recording (c.name);
        ASSERT_TRUE (test::encodeMp3 (wav, mp3, c.options));

        TrackAudio audio;
        ASSERT_EQ (load (mp3, 44100, audio), "");
        EXPECT_EQ (audio.warnings, "");
        const double rate = audio.sourceRate;
        const auto atOwnRate = (int64_t) std::llround ((double) audio.size() * rate / 44100.0);
        EXPECT_GE (atOwnRate, c.shortest);
        EXPECT_LE (atOwnRate, c.longest);
        EXPECT_NEAR (test::amplitudeAt (audio.data(), 440, 44100, 4000, 120000), 0.5, 0.05);

        // The tone runs to the end of the recording: nothing was cut off.
        EXPECT_NEAR (test::amplitudeAt (audio.data(), 440, 44100, 125000, 130000), 0.5, 0.05);
    }
}

/** What the process writes to standard error from its making to finish(). */
class StandardErrorCapture
{
public:
    explicit StandardErrorCapture (const juce::File& into) : file (into)
    {
        std::fflush (stderr);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE (fd, 0);
        EXPECT_EQ (::dup2 (fd, STDERR_FILENO), STDERR_FILENO);
        ::close (fd);
    }

    ~StandardErrorCapture() { finish(); }

    juce::String finish()
    {
        if (saved >= 0)
        {
            std::fflush (stderr);
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
            saved = -1;
        }
        return file.loadFileAsString();
    }

private:
    const juce::File file;
    int saved = ::dup (STDERR_FILENO);
};

// An MPEG 1 layer II recording in joint stereo whose boundary lay beyond the subbands its frames code
// put a bare line of the decoding library's own on standard error for every frame ("Truncating
// stereo boundary to sideband limit."), whatever its quiet flag. Such a frame decodes as plain
// stereo, and is now given to the library as that; a frame whose boundary lies within is joint
// stereo indeed, and is left as it is.
TEST_F (TrackLoaderTest, regressionJointStereoLayer2PrintedTheLibrarysOwnLines)
{
    const struct
    {
        int rate, kbps, modeExtension;
        bool asPlainStereo;  // else the plain stereo's bits, read as joint stereo, decode otherwise
    } cases[] = {
        { 48000, 64, 3, true },    // a boundary of 16 subbands, 8 coded
        { 44100, 96, 2, true },    // 12 of 8
        { 32000, 56, 3, true },    // 16 of 12
        { 32000, 64, 1, false },   // 8 of 12
        { 48000, 128, 3, false },  // 16 of 27
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.rate) + " Hz " + juce::String (c.kbps) + " kbps boundary "
                          + juce::String (4 * c.modeExtension + 4);
        SCOPED_TRACE (what);
        const auto wav = recording (what + ".wav"), plain = recording (what + " plain.mp3"),
                   joint = recording (what + " joint.mp3");
        ASSERT_TRUE (test::writeAudioFile (wav, { test::sine (2 * c.rate, 440, c.rate, 0.5f),
                                                  test::sine (2 * c.rate, 1250, c.rate, 0.3f) },
                                           c.rate, 16));
        ASSERT_TRUE (test::encodeMp2 (wav, plain, c.kbps));
        ASSERT_TRUE (plain.copyFileTo (joint) && test::markAsJointStereo (joint, c.modeExtension));

        TrackAudio asStereo, asJoint;
        ASSERT_EQ (load (plain, c.rate, asStereo), "");
        StandardErrorCapture errors (home.folder().getChildFile ("errors.txt"));
        const auto result = load (joint, c.rate, asJoint);
        EXPECT_EQ (errors.finish(), "");
        ASSERT_EQ (result, "");
        ASSERT_EQ (asJoint.size(), asStereo.size());
        EXPECT_EQ (std::memcmp (asJoint.data(), asStereo.data(), asStereo.size() * sizeof (float)) == 0,
                   c.asPlainStereo);
    }

    // Past damage the decoder looks for the next frame a byte at a time: that frame too.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (recording ("48000 Hz 64 kbps boundary 16 joint.mp3").loadFileAsData (bytes));
    const size_t frameBytes = 144000 * 64 / 48000;
    bytes.insert (juce::String::repeatedString ("junk", 20).toRawUTF8(), 77, 10 * frameBytes);
    static_cast<char*> (bytes.getData())[30 * frameBytes + 1] = 0;
    const auto damaged = recording ("damaged.mp3");
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
    TrackAudio audio;
    StandardErrorCapture errors (home.folder().getChildFile ("errors.txt"));
    EXPECT_EQ (load (damaged, 48000, audio), "");
    EXPECT_EQ (errors.finish(), "");
}

TEST_F (TrackLoaderTest, channelsAreAveraged)
{
    const auto a = test::sine (20000, 440, 44100, 0.5f), b = test::sine (20000, 1234, 44100, 0.3f),
               c = test::sine (20000, 97, 44100, 0.2f);

    const std::vector<std::vector<std::vector<float>>> cases { { a, a }, { a, b }, { a, b, c } };

    for (size_t n = 0; n < cases.size(); ++n)
    {
        const auto file = recording ("multi " + juce::String ((int) n) + ".wav");
        ASSERT_TRUE (test::writeAudioFile (file, cases[n], 44100, 32));
        TrackAudio audio;
        ASSERT_EQ (load (file, 44100, audio), "");
        EXPECT_EQ (audio.sourceChannels, (int32_t) cases[n].size());
        ASSERT_EQ (audio.size(), 20000);

        int wrong = 0;
        for (size_t i = 0; i < 20000; ++i)
        {
            float sum = cases[n][0][i];
            for (size_t ch = 1; ch < cases[n].size(); ++ch)
                sum += cases[n][ch][i];
            wrong += audio.data()[i] != sum / (float) cases[n].size();
        }
        EXPECT_EQ (wrong, 0) << cases[n].size() << " channels";
    }
}

TEST_F (TrackLoaderTest, convertsToTheSessionRateIntoOneCacheFilePerRate)
{
    const auto source = test::sine (44100, 1000, 44100, 0.5f);
    const auto file = writeMono ("guest.wav", source);

    TrackAudio at48;
    ASSERT_EQ (load (file, 48000, at48), "");
    ASSERT_EQ (at48.size(), 48000);
    EXPECT_EQ (at48.sourceRate, 44100.0);
    EXPECT_NEAR (test::amplitudeAt (at48.data(), 1000, 48000, 2000, 46000), 0.5, 1e-4);

    const auto cacheFile = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));
    EXPECT_EQ (cacheContents(), entryNames (file, 48000));
    EXPECT_EQ (cacheFile.getSize(), 192000);
    EXPECT_EQ (test::readFloatFile (cacheFile), std::vector<float> (at48.data(), at48.data() + 48000));

    // Its check was made while it was written, over the same samples a reader checks.
    const auto check = juce::String::toHexString ((juce::int64) cacheCheck (cacheKey (file, 48000), at48.data(), 48000));
    EXPECT_EQ (cacheCheckFile (cacheFile).loadFileAsString(), check.paddedLeft ('0', 16));

    // At the file's own rate the samples are copied, not filtered; the 48 kHz file stays.
    TrackAudio at441;
    ASSERT_EQ (load (file, 44100, at441), "");
    EXPECT_EQ (std::vector<float> (at441.data(), at441.data() + at441.size()), source);
    auto both = entryNames (file, 48000);
    both.mergeArray (entryNames (file, 44100));
    both.sort (false);
    EXPECT_EQ (cacheContents(), both);
}

TEST_F (TrackLoaderTest, secondLoadComesFromTheCache)
{
    const auto file = writeMono ("host.wav", test::sine (3 * 65536 + 5, 440, 44100));

    std::vector<std::pair<juce::String, float>> reports;
    const ProgressCallback record = [&] (const juce::String& text, float fraction)
    {
        reports.emplace_back (text, fraction);
        return true;
    };

    TrackAudio first;
    ASSERT_EQ (load (file, 48000, first, record), "");
    ASSERT_EQ (reports.size(), 4u);  // one per block of 65536 samples, none at the end
    EXPECT_EQ (reports[0], std::make_pair (juce::String ("Reading host.wav"), 0.0f));
    EXPECT_FLOAT_EQ (reports[3].second, (float) (3.0 * 65536 / (3 * 65536 + 5)));

    // Mark the cache file (with its check): a load that reads it sees the mark, and reports nothing.
    const auto cacheFile = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));
    writeEntry (cacheFile, cacheKey (file, 48000), std::vector<float> ((size_t) first.size(), 0.25f));
    setTimes (cacheFile, 1000000000000, 1000000000000);

    reports.clear();
    TrackAudio second;
    ASSERT_EQ (load (file, 48000, second, record), "");
    EXPECT_TRUE (reports.empty());
    EXPECT_EQ (second.data()[1000], 0.25f);
    EXPECT_GT (accessTimeMs (cacheFile), juce::Time::currentTimeMillis() - 60000);  // marked as just used
}

TEST_F (TrackLoaderTest, regressionARecordingRewrittenInPlaceWasServedFromTheCache)
{
    // A recording rewritten in place, its size and modification time put back, kept its key: every
    // later open mapped the cache's samples of what it had been, which the editor showed, played and
    // measured while an export read what it had become. The key now holds the status-change time,
    // which every write moves.
    const auto file = writeMono ("host.wav", test::sine (48000, 440, 48000), 48000);
    const auto other = writeMono ("other.wav", test::sine (48000, 1000, 48000), 48000);
    TrackAudio first;
    ASSERT_EQ (load (file, 48000, first), "");
    ASSERT_TRUE (test::rewriteInPlace (file, other, 0, file.getSize()));

    TrackAudio second;
    ASSERT_EQ (load (file, 48000, second), "");
    EXPECT_EQ (std::vector<float> (second.data(), second.data() + second.size()), test::readAudioFile (other)[0]);
    ASSERT_TRUE (second.opened.has_value());
    EXPECT_EQ (*second.opened, fileStateOf (file));
}

TEST_F (TrackLoaderTest, regressionAStatusChangeLeftADeadCopyInTheCache)
{
    // The key holds the status-change time, so a recording renamed away and back, set to its own
    // mode, its times put back (as a backup does) or given an attribute was decoded again, and the
    // copy under its old key, which can never be used again, stayed until the trim: a dead copy per
    // change. The new copy now removes the recording's copies under an earlier status-change time;
    // its copy at another rate and another recording's stay.
    const auto file = writeMono ("host.wav", test::sine (48000, 440, 48000), 48000);
    const auto other = writeMono ("guest.wav", test::sine (48000, 1000, 48000), 48000);
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);  // the mode the row below sets again
    TrackAudio audio;
    for (const auto& [f, rate] : { std::pair (file, 48000), std::pair (file, 44100), std::pair (other, 48000) })
        ASSERT_EQ (load (f, rate, audio), "");
    auto kept = entryNames (file, 44100);
    kept.mergeArray (entryNames (other, 48000));

    const auto path = file.getFullPathName().toStdString();
    const auto away = recording ("away.wav").getFullPathName().toStdString();
    const auto sameTimes = [&]
    {
        struct stat info;
        if (::stat (path.c_str(), &info) != 0)
            return false;
        const struct timespec times[2] = { info.st_atim, info.st_mtim };
        return ::utimensat (AT_FDCWD, path.c_str(), times, 0) == 0;
    };
    const struct
    {
        const char* what;
        std::function<bool()> change;
    } changes[] = {
        { "renamed away and back", [&] { return ::rename (path.c_str(), away.c_str()) == 0 && ::rename (away.c_str(), path.c_str()) == 0; } },
        { "set to its own mode", [&] { return ::chmod (path.c_str(), 0644) == 0; } },
        { "its times put back", sameTimes },
        { "an attribute written", [&] { return ::setxattr (path.c_str(), "user.velmora", "1", 1, 0) == 0 || errno == ENOTSUP; } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        const auto before = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));
        ASSERT_TRUE (before.existsAsFile()) << "the copy of the recording as it is";
        ASSERT_TRUE (test::changeStatus (file, c.change));
        ASSERT_EQ (load (file, 48000, audio), "");
        EXPECT_FALSE (before.exists());
        auto expected = kept;
        expected.mergeArray (entryNames (file, 48000));
        expected.sort (false);
        EXPECT_EQ (cacheContents(), expected);
    }

    // A copy noted under a later status-change time is another instance's, of a change made after
    // this open looked at the recording: the decode of what this open saw leaves it.
    {
        const auto note = cacheSourceNote (file, 48000);
        const auto parts = juce::StringArray::fromTokens (note.getFileName(), ".", "");
        ASSERT_EQ (parts.size(), 3);
        const auto later
            = note.getSiblingFile (parts[0] + "." + juce::String (parts[1].getLargeIntValue() + 1000) + ".abc123");
        const auto laterCopy = cacheFolder().getChildFile ("abc123.f32");
        writeEntry (laterCopy, "another instance's", test::sine (480, 440, 48000));
        ASSERT_TRUE (later.create());
        ASSERT_TRUE (cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000))).deleteFile());
        ASSERT_EQ (load (file, 48000, audio), "");
        EXPECT_TRUE (laterCopy.existsAsFile());
        EXPECT_TRUE (later.existsAsFile());
        ASSERT_TRUE (later.deleteFile() && laterCopy.deleteFile() && cacheCheckFile (laterCopy).deleteFile());
    }

    // Another file at its path (its folder set aside) is another recording: the first one's copy
    // stays, and serves it again once its folder is back.
    const auto aside = recordings.getSiblingFile ("aside");
    ASSERT_EQ (::rename (recordings.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (recordings.createDirectory());
    writeMono ("host.wav", test::sine (48000, 1000, 48000), 48000);
    ASSERT_EQ (load (file, 48000, audio), "");
    ASSERT_TRUE (recordings.deleteRecursively());
    ASSERT_EQ (::rename (aside.getFullPathName().toRawUTF8(), recordings.getFullPathName().toRawUTF8()), 0);
    int reads = 0;
    ASSERT_EQ (load (file, 48000, audio, [&reads] (const juce::String&, float) { return ++reads > 0; }), "");
    EXPECT_EQ (reads, 0) << "served from the cache";
}

TEST_F (TrackLoaderTest, brokenCacheFilesAreRewritten)
{
    const auto file = writeMono ("host.wav", test::sine (44100, 440, 44100));
    const auto cacheFile = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));
    TrackAudio good;
    ASSERT_EQ (load (file, 48000, good), "");
    const auto expected = test::readFloatFile (cacheFile);

    for (const int64_t bytes : { (int64_t) 0, (int64_t) 3, (int64_t) 192000 - 4 })
    {
        juce::MemoryBlock junk ((size_t) bytes, true);
        ASSERT_TRUE (cacheFile.replaceWithData (junk.getData(), junk.getSize()));
        TrackAudio audio;
        ASSERT_EQ (load (file, 48000, audio), "") << bytes;
        EXPECT_EQ (test::readFloatFile (cacheFile), expected) << bytes;
    }
}

TEST_F (TrackLoaderTest, regressionAnEmptyFolderInTheCacheFilesPlaceMadeTheRecordingUnopenable)
{
    // The decode was never renamed onto the folder, so every open failed for want of a cache file.
    const auto file = writeMono ("host.wav", test::sine (44100, 440, 44100));
    const auto cacheFile = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));
    ASSERT_TRUE (cacheFile.createDirectory());

    TrackAudio audio;
    ASSERT_EQ (load (file, 48000, audio), "");
    EXPECT_TRUE (cacheFile.existsAsFile());
    EXPECT_EQ (test::readFloatFile (cacheFile), std::vector<float> (audio.data(), audio.data() + audio.size()));

}

TEST_F (TrackLoaderTest, regressionAFolderAtTheCacheFilesNameWasBlamedOnTheCacheFolder)
{
    // A folder holding something at the cache file's name made the open say the cache folder
    // couldn't be written, which it could. Now it names the folder; the folder and what it holds
    // stay, and nothing opens. An empty one, at either name, is replaced.
    const auto file = writeMono ("host.wav", test::sine (44100, 440, 44100));
    const auto cacheFile = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));

    struct Case
    {
        const char* what;
        juce::File name;
        bool holdsAFile;
        juce::String result;
    };

    const auto stands = [] (const char* what, const juce::File& at)
    { return juce::String ("Couldn't write ") + what + ": a folder stands at its name: " + at.getFullPathName(); };

    const Case cases[] {
        { "cache file", cacheFile, true, stands ("the cache file", cacheFile) },
        { "check", cacheCheckFile (cacheFile), true, stands ("the cache file's check", cacheCheckFile (cacheFile)) },
        { "empty at the check's name", cacheCheckFile (cacheFile), false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (cacheFolder().deleteRecursively() && c.name.createDirectory());
        const auto kept = c.name.getChildFile ("kept.txt");
        if (c.holdsAFile)
            ASSERT_TRUE (kept.replaceWithText ("someone's"));

        int reads = 0;
        TrackAudio audio;
        EXPECT_EQ (load (file, 48000, audio, [&reads] (const juce::String&, float) { return ++reads > 0; }), c.result);
        EXPECT_EQ (kept.existsAsFile(), c.holdsAFile);
        EXPECT_EQ (audio.size(), c.result.isEmpty() ? 48000 : 0);
        EXPECT_EQ (reads > 0, c.result.isEmpty());  // refused before the decode
        EXPECT_EQ (cacheFile.existsAsFile(), c.result.isEmpty());
    }
}

TEST_F (TrackLoaderTest, regressionAFileWhereTheChecksFolderShouldBeIsNamed)
{
    // A file at the name of the checks' folder made the open say "Couldn't write .../Checks/<hex>.sum
    // (it's a file, not a folder)", as if the check were the file in the way, and only after the
    // whole decode. Now the file in the way is named, before the decode, and stays as it was.
    const auto file = writeMono ("host.wav", test::sine (44100, 440, 44100));
    const auto checks = cacheCheckFile (cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)))).getParentDirectory();
    ASSERT_TRUE (cacheFolder().createDirectory() && checks.replaceWithText ("someone's"));

    int reads = 0;
    TrackAudio audio;
    EXPECT_EQ (load (file, 48000, audio, [&reads] (const juce::String&, float) { return ++reads > 0; }),
               "Couldn't write the cache file's check: the path goes through a file: " + checks.getFullPathName());
    EXPECT_EQ (reads, 0) << "refused before the decode";
    EXPECT_EQ (checks.loadFileAsString(), "someone's");
    EXPECT_EQ (audio.size(), 0);
}

TEST_F (TrackLoaderTest, theRecordingIsNotedAsItWasBeforeItWasRead)
{
    // What the samples are of, for an export to read that file and no other: the same whether the
    // recording was decoded or its decode came from the cache.
    const auto file = writeMono ("host.wav", test::sine (44100, 440, 44100));
    const auto before = fileStateOf (file);

    for (const auto* open : { "decoded", "from the cache" })
    {
        SCOPED_TRACE (open);
        TrackAudio audio;
        ASSERT_EQ (load (file, 48000, audio), "");
        EXPECT_EQ (audio.path, file.getFullPathName());
        ASSERT_TRUE (audio.opened.has_value());
        EXPECT_EQ (*audio.opened, before);
    }
}

TEST_F (TrackLoaderTest, regressionDamagedSamplesInACacheFileWereTrusted)
{
    // A cache file holding samples no decode gives (a disk error, another program writing into it)
    // was played as it was: full-scale clicks, a mix measured at hundreds of LUFS. Now it is dropped
    // and the recording decoded again; samples a decode can give are used as they are.
    const auto file = writeMono ("host.wav", test::sine (3 * 65536 + 5, 440, 44100));
    const auto cacheFile = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));
    TrackAudio first;
    ASSERT_EQ (load (file, 48000, first), "");
    const auto decoded = test::readFloatFile (cacheFile);
    ASSERT_EQ ((int64_t) decoded.size(), first.size());

    const auto sameBits = [] (const std::vector<float>& expected, const float* samples, int64_t count)
    {
        return (int64_t) expected.size() == count
               && std::memcmp (expected.data(), samples, expected.size() * sizeof (float)) == 0;
    };

    int reads = 0;
    const ProgressCallback countReads = [&reads] (const juce::String&, float)
    {
        ++reads;
        return true;
    };

    struct Value
    {
        const char* what;
        float value;
        bool damage;
    };

    const float infinity = std::numeric_limits<float>::infinity();
    const Value values[] {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), true },
        { "negative NaN", -std::numeric_limits<float>::quiet_NaN(), true },
        { "+Inf", infinity, true },
        { "-Inf", -infinity, true },
        { "just beyond the bound", std::nextafter (largestUsableSample, infinity), true },
        { "-1e38", -1.0e38f, true },
        { "the bound", largestUsableSample, false },
        { "minus the bound", -largestUsableSample, false },
        { "beyond full scale", 8.0f, false },
        { "subnormal", std::numeric_limits<float>::denorm_min(), false },
    };

    // The start, the middle and the end, and both sides of the check's first block edge.
    const size_t last = decoded.size() - 1;
    const size_t places[] { 0, 4095, 4096, decoded.size() / 2, last - decoded.size() % 4096, last };

    for (const auto& v : values)
    {
        for (const auto place : places)
        {
            SCOPED_TRACE (juce::String (v.what) + " at " + juce::String ((int64_t) place));
            // With the check of what it holds: only the samples themselves tell.
            auto damaged = decoded;
            damaged[place] = v.value;
            writeEntry (cacheFile, cacheKey (file, 48000), damaged);

            reads = 0;
            TrackAudio audio;
            ASSERT_EQ (load (file, 48000, audio, countReads), "");
            EXPECT_EQ (audio.warnings, "");
            const auto& expected = v.damage ? decoded : damaged;
            EXPECT_EQ (reads > 0, v.damage);
            EXPECT_TRUE (sameBits (expected, audio.data(), audio.size()));
            const auto onDisk = test::readFloatFile (cacheFile);
            EXPECT_TRUE (sameBits (expected, onDisk.data(), (int64_t) onDisk.size()));
        }
    }

    // Dropped with its check and note before the decode: a decode cancelled leaves none of them
    // (only their folders, empty).
    auto damaged = decoded;
    damaged[last] = infinity;
    writeEntry (cacheFile, cacheKey (file, 48000), damaged);
    TrackAudio cancelled;
    EXPECT_EQ (load (file, 48000, cancelled, [] (const juce::String&, float) { return false; }), "cancelled");
    const juce::StringArray folders { cacheCheckFile (cacheFile).getParentDirectory().getFileName(),
                                      cacheSourceNote (file, 48000).getParentDirectory().getFileName() };
    EXPECT_EQ (cacheContents(), folders);
}

TEST_F (TrackLoaderTest, regressionWrongButFiniteSamplesInACacheFileWereTrusted)
{
    // Only samples no decode gives were caught: a cache file of the right size holding zeros (a power
    // cut, a disk error), anything else finite, or a link to another file of its size was played as
    // it was: silent tracks, no lines, a silent mix, and nothing said. Now each cache file has a
    // check, bound to its key, made as it is written; one that doesn't fit is dropped and the
    // recording decoded again.
    const auto file = writeMono ("host.wav", test::sine (3 * 65536 + 5, 440, 44100));
    const auto other = writeMono ("other.wav", test::sine (3 * 65536 + 5, 660, 44100));
    const auto key = cacheKey (file, 48000);
    const auto cacheFile = cacheFolder().getChildFile (cacheFileName (key));
    const auto checkFile = cacheCheckFile (cacheFile);
    const auto otherFile = cacheFolder().getChildFile (cacheFileName (cacheKey (other, 48000)));

    TrackAudio first, second;
    ASSERT_EQ (load (file, 48000, first), "");
    ASSERT_EQ (load (other, 48000, second), "");
    const auto decoded = test::readFloatFile (cacheFile), otherDecoded = test::readFloatFile (otherFile);
    const auto check = checkFile.loadFileAsString();
    ASSERT_EQ (decoded.size(), otherDecoded.size());
    ASSERT_NE (decoded, otherDecoded);

    const auto elsewhere = recording ("elsewhere.f32"), elsewhereCheck = recording ("elsewhere.sum");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    const auto overwrite = [&cacheFile] (const std::vector<float>& samples)
    { ASSERT_TRUE (cacheFile.replaceWithData (samples.data(), samples.size() * sizeof (float))); };

    struct Case
    {
        const char* what;
        std::function<void()> damage;
        bool decodedAgain;
    };

    const auto half = decoded.size() / 2;
    const Case cases[] {
        { "untouched", [] {}, false },
        { "zeroed to its size", [&] { overwrite (std::vector<float> (decoded.size(), 0.0f)); }, true },
        { "its second half zeroed",
          [&]
          {
              auto samples = decoded;
              std::fill (samples.begin() + (ptrdiff_t) half, samples.end(), 0.0f);
              overwrite (samples);
          },
          true },
        { "a constant 0.5", [&] { overwrite (std::vector<float> (decoded.size(), 0.5f)); }, true },
        { "one bit of one sample",
          [&]
          {
              auto samples = decoded;
              samples[half] = std::nextafter (samples[half], 1.0f);
              overwrite (samples);
          },
          true },
        { "a link to another file of its size",
          [&]
          {
              ASSERT_TRUE (otherFile.copyFileTo (elsewhere) && cacheFile.deleteFile());
              ASSERT_EQ (::symlink (path (elsewhere), path (cacheFile)), 0);
          },
          true },
        { "another entry's cache file and check", [&] { ASSERT_TRUE (otherFile.copyFileTo (cacheFile) && cacheCheckFile (otherFile).copyFileTo (checkFile)); }, true },
        { "no check (older than checks, or a crash before its check went in)", [&] { ASSERT_TRUE (checkFile.deleteFile()); }, true },
        { "the check a link to its own check",
          [&]
          {
              ASSERT_TRUE (checkFile.moveFileTo (elsewhereCheck));
              ASSERT_EQ (::symlink (path (elsewhereCheck), path (checkFile)), 0);
          },
          true },
        { "a pipe at the check's name",
          [&] { ASSERT_TRUE (checkFile.deleteFile() && ::mkfifo (path (checkFile), 0644) == 0); }, true },
        { "the check another text", [&] { ASSERT_TRUE (checkFile.replaceWithText ("not a check")); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (cacheFile.deleteFile() && checkFile.deleteFile());
        writeEntry (cacheFile, key, decoded);
        c.damage();

        int reads = 0;
        const ProgressCallback countReads = [&reads] (const juce::String&, float) { return ++reads > 0; };
        TrackAudio audio;
        ASSERT_EQ (load (file, 48000, audio, countReads), "");
        EXPECT_EQ (audio.warnings, "");
        EXPECT_EQ (reads > 0, c.decodedAgain);
        EXPECT_EQ (std::vector<float> (audio.data(), audio.data() + audio.size()), decoded);

        // The pair is whole again, of real files (a pipe left would block the reads), and trusted;
        // what a link led to is untouched.
        const bool realFiles = ! cacheFile.isSymbolicLink() && ! checkFile.isSymbolicLink()
                               && isRegularFile (cacheFile) && isRegularFile (checkFile);
        EXPECT_TRUE (realFiles);
        if (realFiles)
        {
            EXPECT_EQ (test::readFloatFile (cacheFile), decoded);
            EXPECT_EQ (checkFile.loadFileAsString(), check);
            reads = 0;
            TrackAudio again;
            EXPECT_EQ (load (file, 48000, again, countReads), "");
            EXPECT_EQ (reads, 0);
        }

        EXPECT_TRUE (! elsewhere.exists() || test::readFloatFile (elsewhere) == otherDecoded);
        EXPECT_TRUE (! elsewhereCheck.exists() || elsewhereCheck.loadFileAsString() == check);
        elsewhere.deleteFile();
        elsewhereCheck.deleteFile();
    }
}

TEST_F (TrackLoaderTest, aDecodeTheCacheWouldRefuseIsNotKept)
{
    // Samples at the bound overshoot it in the rate conversion: kept, such a file would be dropped
    // as damaged and written again at every open.
    std::vector<float> square (20000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 == 0 ? largestUsableSample : -largestUsableSample;

    const auto file = writeMono ("square.wav", square, 44100, 32);
    TrackAudio converted;
    ASSERT_EQ (load (file, 48000, converted), "");
    EXPECT_EQ (converted.warnings, "");
    EXPECT_GT (converted.size(), 20000);
    EXPECT_TRUE (cacheContents().isEmpty()) << cacheContents().joinIntoString (", ");

    // Copied at the file's own rate, nothing goes beyond the bound: kept.
    TrackAudio copied;
    ASSERT_EQ (load (file, 44100, copied), "");
    EXPECT_EQ (std::vector<float> (copied.data(), copied.data() + copied.size()), square);
    EXPECT_EQ (cacheContents(), entryNames (file, 44100));
}

TEST_F (TrackLoaderTest, recordingRewrittenWithinTheSameSecondIsDecodedAgain)
{
    // Used to be keyed on whole seconds, so a take rewritten at once played the old audio.
    const auto file = writeMono ("take.wav", std::vector<float> (1000, 0.1f));
    setTimes (file, 1700000000000, 1700000000100);
    TrackAudio before;
    ASSERT_EQ (load (file, 44100, before), "");

    writeMono ("take.wav", std::vector<float> (1000, 0.2f));  // same size
    setTimes (file, 1700000000000, 1700000000900);
    TrackAudio after;
    ASSERT_EQ (load (file, 44100, after), "");
    EXPECT_EQ (after.data()[500], 0.2f);
    for (const auto& name : entryNames (file, 44100))
        EXPECT_TRUE (cacheContents().contains (name)) << name;
}

TEST_F (TrackLoaderTest, unreadableFilesLeaveTheAudioUntouched)
{
    recording ("notes.wav").replaceWithText ("These are my notes, not a recording.");
    recording ("folder.wav").createDirectory();
    recording ("x.txt").replaceWithText ("text");

    for (const auto* name : { "notes.wav", "folder.wav", "x.txt", "missing.flac" })
    {
        TrackAudio audio;
        audio.name = "untouched";
        EXPECT_EQ (load (recording (name), 48000, audio), juce::String ("Couldn't read ") + name);
        EXPECT_EQ (audio.name, "untouched");
        EXPECT_TRUE (audio.path.isEmpty());
    }

    EXPECT_FALSE (cacheFolder().exists());
}

TEST_F (TrackLoaderTest, namedPipeIsNotOpened)
{
    // A pipe named like a recording used to block the load forever, waiting for a writer.
    const auto pipe = recording ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    TrackAudio audio;
    EXPECT_EQ (load (pipe, 48000, audio), "Couldn't read pipe.wav");
}

TEST_F (TrackLoaderTest, emptyRecordingHasNoAudio)
{
    const auto file = writeMono ("silence.wav", {});
    TrackAudio audio;
    EXPECT_EQ (load (file, 48000, audio), "silence.wav has no audio in it.");
    EXPECT_EQ (audio.name, "silence");
    EXPECT_EQ (audio.size(), 0);
    EXPECT_EQ (audio.mapped, nullptr);
    EXPECT_TRUE (cacheContents().isEmpty());
}

TEST_F (TrackLoaderTest, cancellingLeavesNothingBehind)
{
    // A cancelled load used to leave its whole temporary file in the cache folder, outside the limit.
    const auto file = writeMono ("long.wav", test::sine (5 * 65536, 440, 44100));

    for (int cancelAt : { 1, 3 })
    {
        int reports = 0;
        TrackAudio audio;
        bool named = false;
        EXPECT_EQ (load (file, 48000, audio, [&] (const juce::String&, float)
                         {
                             // The file being written has no name a crash could leave behind.
                             named = named || ! cacheContents().isEmpty();
                             return ++reports < cancelAt;
                         }),
                   "cancelled");
        EXPECT_FALSE (named);
        EXPECT_EQ (reports, cancelAt);
        EXPECT_EQ (audio.path, file.getFullPathName());
        EXPECT_EQ (audio.sourceRate, 44100.0);
        EXPECT_EQ (audio.size(), 0);
        EXPECT_TRUE (cacheContents().isEmpty()) << cacheContents().joinIntoString (", ");
    }
}

TEST_F (TrackLoaderTest, cutOffRecordingsLoadWhatTheyHoldAndAreNotCached)
{
    // Read errors used to be ignored, so a broken file was cached, as silence, as a success; then
    // refused outright. Now it gives what it holds and says so, at every open.
    const auto good = writeMono ("good.wav", test::sine (44100, 440, 44100), 44100, 16);
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);

    struct Case
    {
        const char* name;
        size_t keep;  // bytes of the good file kept
    };

    const Case cases[] { { "half.wav", bytes.getSize() / 2 }, { "nearly.wav", bytes.getSize() - 21 } };
    const auto dataStart = bytes.getSize() - 2 * 44100;

    for (const auto& c : cases)
    {
        ASSERT_TRUE (recording (c.name).replaceWithData (bytes.getData(), c.keep));
        TrackAudio audio;
        EXPECT_EQ (load (recording (c.name), 44100, audio), "");
        EXPECT_EQ (audio.size(), (int64_t) (c.keep - dataStart) / 2) << c.name;
        EXPECT_TRUE (audio.warnings.startsWith (juce::String (c.name) + " ends early: it holds ")) << audio.warnings;
    }

    EXPECT_TRUE (cacheContents().isEmpty()) << cacheContents().joinIntoString (", ");
}

TEST_F (TrackLoaderTest, hostileHeadersAreRefused)
{
    // Headers the framework's readers mishandle: thousands of channels made its PCM reader loop
    // forever, odd sample sizes left the buffers unwritten.
    writeRawWav (recording ("channels.wav"), 1, 2000, 48000, 32, 8000 * 100, 8000 * 100);
    writeRawWav (recording ("bits.wav"), 1, 1, 48000, 12, 3000, 3000);
    writeRawWav (recording ("rate.wav"), 1, 1, 2000000000, 16, 1000, 1000);

    for (const auto* name : { "channels.wav", "bits.wav", "rate.wav" })
    {
        TrackAudio audio;
        EXPECT_EQ (load (recording (name), 48000, audio), juce::String ("Couldn't read ") + name);
    }

    // A huge data size used to be decoded as gigabytes of silence: only what is there loads.
    writeRawWav (recording ("huge.wav"), 1, 1, 48000, 16, 0x7ffffff0u, 1000);
    TrackAudio huge;
    EXPECT_EQ (load (recording ("huge.wav"), 48000, huge), "");
    EXPECT_EQ (huge.size(), 500);
    EXPECT_EQ (huge.warnings, "huge.wav ends early: it holds 10 ms of the 6 h 12 min its header states.");
    EXPECT_TRUE (cacheContents().isEmpty());
}

TEST_F (TrackLoaderTest, recordingChangedDuringTheDecodeIsNotCached)
{
    // The key was taken before decoding and never checked again: a file emptied during the decode
    // and put back with the same bytes and time left a cache entry of silence every open trusted.
    const auto file = writeMono ("take.wav", test::sine (3 * 65536, 440, 44100), 44100, 16);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto modified = modificationTimeMs (file);

    int reports = 0;
    TrackAudio audio;
    const auto result = load (file, 48000, audio, [&] (const juce::String&, float)
    {
        if (++reports == 2)
        {
            // Rewritten in place: the same inode, size and modification time.
            juce::FileOutputStream out (file);
            out.setPosition (0);
            out.write (bytes.getData(), bytes.getSize());
            out.flush();
            setTimes (file, modified, modified);
        }

        return true;
    });

    EXPECT_EQ (result, "Couldn't read take.wav: It changed while it was being read.");
    EXPECT_TRUE (cacheContents().isEmpty()) << cacheContents().joinIntoString (", ");

    TrackAudio again;
    EXPECT_EQ (load (file, 48000, again), "");
    EXPECT_EQ (cacheContents(), entryNames (file, 48000));
}


TEST_F (TrackLoaderTest, anMp3CutWhileItIsReadSaysItChanged)
{
    // Its decoder gave up on the file cut under it, and the refusal said only "Couldn't read", where
    // the other formats say why.
    if (! test::haveLame())
        GTEST_SKIP() << "lame is not installed";

    const auto wav = writeMono ("take.wav", test::makeSpeechLike (44100, 30 * 44100), 44100, 16);
    const auto mp3 = recording ("take.mp3");
    ASSERT_TRUE (test::encodeMp3 (wav, mp3));

    int reports = 0;
    TrackAudio audio;
    const auto result = load (mp3, 48000, audio, [&] (const juce::String&, float)
    {
        if (++reports == 2)
        {
            EXPECT_EQ (::truncate (mp3.getFullPathName().toRawUTF8(), 1000), 0);
        }

        return true;
    });

    EXPECT_EQ (result, "Couldn't read take.mp3: It changed while it was being read.");
    EXPECT_EQ (audio.size(), 0);
    EXPECT_TRUE (cacheContents().isEmpty()) << cacheContents().joinIntoString (", ");
}
TEST_F (TrackLoaderTest, leftoversOfACrashAreRemovedWhenTheCacheIsOpened)
{
    // An orphaned ".part" used to stay until a decode of the same recording a day later.
    const auto folder = cacheFolder();
    folder.createDirectory();
    const auto now = juce::Time::currentTimeMillis();
    const auto stale = folder.getChildFile ("abc.1234.part"), fresh = folder.getChildFile ("def.5678.part");
    stale.replaceWithText ("left by a crash");
    fresh.replaceWithText ("being written");
    setTimes (stale, now - 2 * 3600 * 1000, now - 2 * 3600 * 1000);

    const auto file = writeMono ("host.wav", test::sine (1000, 440, 44100));
    TrackAudio audio;
    ASSERT_EQ (load (file, 44100, audio), "");
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.exists());
}

TEST_F (TrackLoaderTest, cacheFolderThatCannotBeWritten)
{
    const auto file = writeMono ("host.wav", test::sine (1000, 440, 44100));
    settingsFolder().createDirectory();
    cacheFolder().replaceWithText ("a file where the folder should be");

    TrackAudio audio;
    EXPECT_EQ (load (file, 48000, audio),
               "Couldn't write host.wav to the cache folder: " + cacheFolder().getFullPathName());
    EXPECT_EQ (audio.name, "host");
    EXPECT_EQ (audio.sourceChannels, 1);
    EXPECT_EQ (audio.size(), 0);
}

TEST_F (TrackLoaderTest, fullDiskLeavesNoTemporaryFile)
{
    const auto file = writeMono ("host.wav", test::sine (2 * 65536, 440, 44100));

    // A file size limit makes writes past 100 kB fail as a full disk would.
    TrackAudio audio;
    juce::String result;
    {
        const test::ScopedFileSizeLimit limit (100000);
        ASSERT_TRUE (limit.isActive());
        result = load (file, 48000, audio);
    }

    EXPECT_EQ (result, "Couldn't write the cache file of host.wav (it is larger than this process may write): " + cacheFolder().getFullPathName());
    EXPECT_EQ (audio.size(), 0);
    EXPECT_TRUE (cacheContents().isEmpty()) << cacheContents().joinIntoString (", ");
}

// A full disk said "Couldn't write to the cache folder (disk full?): .../Cache": of recordings opened
// together, not which one's copy it couldn't take. It names the recording now.
TEST_F (TrackLoaderTest, regressionAFullDiskDidntNameTheRecordingWhoseCopyItCouldntTake)
{
    const auto file = writeMono ("host.wav", test::sine (2 * 65536, 440, 44100));
    ASSERT_TRUE (cacheFolder().createDirectory());

    const auto result = test::runOnFullDisk (cacheFolder(), 65536, [&]
    {
        TrackAudio audio;
        const auto why = load (file, 48000, audio);
        return cacheContents().isEmpty() ? why : why + " Left behind: " + cacheContents().joinIntoString (", ");
    });

    if (result.startsWith (test::notMountedPrefix))
        GTEST_SKIP() << result;

    EXPECT_EQ (result, "Couldn't write host.wav to the cache folder (disk full?): " + cacheFolder().getFullPathName());
}

TEST_F (TrackLoaderTest, simultaneousLoadsOfOneRecording)
{
    // Every load used to write the same temporary file, so two at once corrupted each other.
    const auto file = writeMono ("shared.wav", test::sine (4 * 65536, 440, 44100));
    constexpr int count = 4;
    TrackAudio audio[count];
    juce::String results[count];
    std::vector<std::thread> threads;

    for (int i = 0; i < count; ++i)
        threads.emplace_back ([&, i]
                              {
                                  juce::AudioFormatManager own;
                                  own.registerBasicFormats();
                                  results[i] = loadTrackAudio (own, file, 48000, audio[i], {});
                              });

    for (auto& t : threads)
        t.join();

    // Whichever wrote last, the cache file and its check belong together.
    int reads = 0;
    TrackAudio again;
    ASSERT_EQ (load (file, 48000, again, [&reads] (const juce::String&, float) { return ++reads > 0; }), "");
    EXPECT_EQ (reads, 0);

    TrackAudio alone;
    cacheFolder().deleteRecursively();
    ASSERT_EQ (load (file, 48000, alone), "");
    const std::vector<float> expected (alone.data(), alone.data() + alone.size());

    for (int i = 0; i < count; ++i)
    {
        ASSERT_EQ (results[i], "");
        EXPECT_EQ (std::vector<float> (audio[i].data(), audio[i].data() + audio[i].size()), expected);
    }

    EXPECT_EQ (cacheContents(), entryNames (file, 48000));
}

TEST_F (TrackLoaderTest, regressionAnOpenLostItsDecodeToAnotherOpenOfTheSameRecording)
{
    // A decode gave its copy the cache file's name and only then wrote its check: another open that
    // looked in between took the copy for damaged and deleted it, and the first, mapping the name,
    // said "shared.wav has no audio in it". Now the check is in place before the name and each open
    // uses the decode it mapped itself. The first open here is held between the two steps while a
    // second one decodes, names and checks its own.
    struct HoldFirst : WorkerThread::Watcher
    {
        void checking (const juce::String& work) override
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (work != "cache shared.wav" || ++count != 1)
                return;
            reached = true;
            changed.notify_all();
            changed.wait (lock, [this] { return released; });
        }
        void taking (const juce::String&) override {}
        void stopping (const juce::String&) override {}

        void release()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = true;
            changed.notify_all();
        }

        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        bool reached = false, released = false;
    } hold;

    const auto file = writeMono ("shared.wav", test::sine (4 * 65536, 440, 44100));
    WorkerThread::setWatcher (&hold);
    TrackAudio first, second;
    juce::String firstResult;
    std::thread held ([&]
                      {
                          juce::AudioFormatManager own;
                          own.registerBasicFormats();
                          firstResult = loadTrackAudio (own, file, 48000, first, {});
                      });
    {
        std::unique_lock<std::mutex> lock (hold.mutex);
        const bool reached = hold.changed.wait_for (lock, std::chrono::minutes (2), [&] { return hold.reached; });
        lock.unlock();
        if (! reached)
            hold.release();
        ASSERT_TRUE (reached) << "the first open never came to name its copy";
    }

    EXPECT_FALSE (cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000))).exists());
    EXPECT_EQ (load (file, 48000, second), "");
    hold.release();
    held.join();
    WorkerThread::setWatcher (nullptr);

    EXPECT_EQ (firstResult, "");
    ASSERT_GT (first.size(), 0);
    EXPECT_EQ (std::vector<float> (first.data(), first.data() + first.size()),
               std::vector<float> (second.data(), second.data() + second.size()));
    EXPECT_EQ (cacheContents(), entryNames (file, 48000));

    int reads = 0;
    TrackAudio again;
    ASSERT_EQ (load (file, 48000, again, [&reads] (const juce::String&, float) { return ++reads > 0; }), "");
    EXPECT_EQ (reads, 0) << "the copy in place and its check belong together";
}

// An open held at a step of its decode keeps all the audio it decoded, whatever happens in the cache
// meanwhile: its copy's name taken away once named (as another open drops a copy it finds damaged)
// leaves it the decode it mapped itself; its temporary file, named and an hour old (a file system
// without nameless files, a process stopped that long), is locked against the sweep of what crashes
// left.
TEST_F (TrackLoaderTest, aHeldOpenKeepsItsOwnDecodeWhateverHappensInTheCacheMeanwhile)
{
    const auto file = writeMono ("shared.wav", test::sine (4 * 65536, 440, 44100));
    const auto copy = cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000)));
    TrackAudio alone;
    ASSERT_EQ (load (file, 48000, alone), "");
    const std::vector<float> expected (alone.data(), alone.data() + alone.size());

    const struct
    {
        const char* what;
        int check;  // of "cache shared.wav": 1, the check in place, the copy not yet named; 2, named
        std::function<void()> meanwhile;
    } cases[] = {
        { "its copy's name is taken away", 2,
          [&]
          {
              ASSERT_TRUE (copy.deleteFile());
              ASSERT_TRUE (cacheCheckFile (copy).deleteFile());
          } },
        { "the sweep finds its temporary file an hour old", 1,
          [&]
          {
              const auto part = cacheFolder().getChildFile (copy.getFileNameWithoutExtension() + ".1234abcd.part");
              const auto held = openFileIn (cacheFolder());
              ASSERT_TRUE (held.isNotEmpty()) << "no temporary file open in the cache folder";
              ASSERT_EQ (::linkat (AT_FDCWD, held.toRawUTF8(), AT_FDCWD, part.getFullPathName().toRawUTF8(),
                                   AT_SYMLINK_FOLLOW),
                         0)
                  << std::strerror (errno);
              const auto hourAgo = juce::Time::currentTimeMillis() - 2 * 3600 * 1000;
              setTimes (part, hourAgo, hourAgo);
              pruneCache();
              EXPECT_TRUE (part.existsAsFile()) << "the sweep took the temporary file of a decode in progress";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        cacheFolder().deleteRecursively();
        TrackAudio audio;
        juce::String result;
        {
            test::HeldWorker hold ("cache shared.wav", test::HeldWorker::At::check, c.check);
            std::thread open ([&]
                              {
                                  juce::AudioFormatManager own;
                                  own.registerBasicFormats();
                                  result = loadTrackAudio (own, file, 48000, audio, {});
                              });
            if (hold.waitUntilHeld())
                c.meanwhile();
            else
                ADD_FAILURE() << "the open never came to that step";
            hold.release();
            open.join();
        }

        EXPECT_EQ (result, "");
        EXPECT_EQ (std::vector<float> (audio.data(), audio.data() + audio.size()), expected);
    }
}

TEST_F (TrackLoaderTest, pruningDropsLeastRecentlyUsedCacheFilesOnly)
{
    // Pruning used to delete any ".f32" file in the folder, the user's own included.
    const auto folder = cacheFolder();
    folder.createDirectory();
    const int64_t t = 1700000000000;

    struct Entry
    {
        const char* name;
        int64_t bytes, accessedMs;
        bool kept;
    };

    // Temporary files count as well (a decode in progress takes room); those untouched for an hour
    // were left by a crash and go. They used to be neither counted nor removed. One that a decode
    // still holds (locked) stays however old: its process was stopped, or the machine slept.
    const auto now = juce::Time::currentTimeMillis();
    const Entry entries[] {
        { "a1.f32", 1000, t + 5, false },        // oldest
        { "b2.f32", 1000, t + 10, false },
        { "c3.f32", 1000, t + 20, true },
        { "d4.f32", 1000, t + 30, true },
        { "e5.f32", 1000, t + 1, true },          // oldest, but kept by the caller
        { "mine.f32", 5000, t, true },            // not a cache name
        { "ABC.f32", 5000, t, true },             // nor this
        { "f6.1234abcd.part", 1, now, true },     // being written
        { "f7.1234abcd.part", 5000, t, false },   // left by a crash
        { "f8.1234abcd.part", 1, t, true },       // held by a decode that waited
    };

    for (const auto& e : entries)
    {
        juce::MemoryBlock data ((size_t) e.bytes, true);
        ASSERT_TRUE (folder.getChildFile (e.name).replaceWithData (data.getData(), data.getSize()));
        setTimes (folder.getChildFile (e.name), e.accessedMs, e.name == juce::String ("f6.1234abcd.part") ? now : t);
    }

    const int holder = ::open (folder.getChildFile ("f8.1234abcd.part").getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX | LOCK_NB), 0);

    // Each cache file's check goes with it and counts nothing; a check without its cache file goes,
    // but not one written within the hour: a decode puts its check in place before its cache file.
    const juce::StringArray checked { "a1", "b2", "c3", "d4", "e5", "0ff", "0ee" };
    for (const auto& stem : checked)
        ASSERT_TRUE (cacheCheckFile (folder.getChildFile (stem + ".f32")).create());
    setTimes (cacheCheckFile (folder.getChildFile ("0ff.f32")), t, t);

    EXPECT_TRUE (accessedBefore (folder.getChildFile ("a1.f32"), folder.getChildFile ("b2.f32")));
    EXPECT_FALSE (accessedBefore (folder.getChildFile ("b2.f32"), folder.getChildFile ("a1.f32")));
    EXPECT_TRUE (accessedBefore (folder.getChildFile ("none.f32"), folder.getChildFile ("a1.f32")));

    pruneCache (folder, 3002, folder.getChildFile ("e5.f32"));

    for (const auto& e : entries)
        EXPECT_EQ (folder.getChildFile (e.name).exists(), e.kept) << e.name;

    ::close (holder);

    for (const auto& stem : checked)
        EXPECT_EQ (cacheCheckFile (folder.getChildFile (stem + ".f32")).exists(),
                   folder.getChildFile (stem + ".f32").exists() || stem == "0ee")
            << stem;
}

TEST_F (TrackLoaderTest, writingPastTheLimitPrunesTheOldest)
{
    // 41 cache files of 1 GiB (sparse: no disk used); the next write must bring the total of the
    // cache files, the new one counted, to at most 40 GiB.
    const auto folder = cacheFolder();
    folder.createDirectory();
    const int64_t gib = int64_t (1) << 30;

    for (int i = 0; i < 41; ++i)
    {
        const auto f = folder.getChildFile (juce::String::toHexString (0x1000 + i) + ".f32");
        makeSparseFile (f, gib);
        setTimes (f, 1700000000000 + i * 1000, 1700000000000);
    }

    const auto file = writeMono ("new.wav", test::sine (44100, 440, 44100));
    TrackAudio audio;
    ASSERT_EQ (load (file, 48000, audio), "");

    int64_t total = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.f32"))
        total += f.getSize();

    EXPECT_LE (total, cacheLimitBytes);
    EXPECT_FALSE (folder.getChildFile ("1000.f32").exists());
    EXPECT_FALSE (folder.getChildFile ("1001.f32").exists());
    EXPECT_TRUE (folder.getChildFile ("1002.f32").exists());
    EXPECT_TRUE (folder.getChildFile (cacheFileName (cacheKey (file, 48000))).exists());
    EXPECT_TRUE (cacheCheckFile (folder.getChildFile (cacheFileName (cacheKey (file, 48000)))).existsAsFile());
    EXPECT_EQ (total, 39 * gib + 192000);
}
