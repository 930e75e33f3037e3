#include "TrackLoader.h"

#include "Resampler.h"
#include "session/SafeFile.h"
#include "session/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

namespace
{
constexpr int blockSize = 65536;                 // samples per decode step and progress report
constexpr int maxDecodeFloats = 1 << 20;         // bounds the decode buffer for files with many channels
constexpr uint32_t maxChannels = 256;
constexpr double maxSourceRate = 1.0e6;          // Hz; anything above is a broken header
constexpr double maxDecimation = 1000.0;         // source / session rate; bounds the filter length
constexpr int64_t stalePartMs = 24 * 3600 * 1000;  // a temporary file untouched this long was orphaned

/** Reads the recording for a decoder and notes what a decoder may not report: an error from the
    operating system, and a read that came up short (the file ended). */
class CheckedFileStream final : public juce::InputStream
{
public:
    explicit CheckedFileStream (const juce::File& file) : in (file) {}

    bool openedOk() const { return in.openedOk(); }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const int got = in.read (destination, bytes);

        if (in.getStatus().failed())
            failed = true;

        if (got < bytes)
            cameShort = true;

        return got;
    }

    bool failed = false;
    bool cameShort = false;

private:
    juce::FileInputStream in;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileStream)
};

struct OpenedRecording
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    CheckedFileStream* stream = nullptr;  // owned by reader
};

/** The first reader one of the formats (those claiming the file's extension) makes of the file.
    Only regular files: opening a named pipe or a device would block or read forever. */
OpenedRecording openRecording (juce::AudioFormatManager& formats, const juce::File& file)
{
    OpenedRecording opened;

    if (! isRegularFile (file))
        return opened;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<CheckedFileStream> (file);

        if (! stream->openedOk())
            return opened;

        auto* raw = stream.get();

        if (auto* reader = format->createReaderFor (stream.release(), true))
        {
            opened.reader.reset (reader);
            opened.stream = raw;
            raw->failed = raw->cameShort = false;  // reading the header may touch the end; only samples count
            return opened;
        }
    }

    return opened;
}

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

/** Rejects what the framework's readers would mishandle: absurd rates and channel counts, sample
    sizes the PCM readers cannot convert, and PCM headers promising more frames than the file holds
    (which would be decoded as silence, possibly gigabytes of it). */
bool isPlausible (const juce::AudioFormatReader& reader, int64_t fileBytes, double sessionRate)
{
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < 0.0 || reader.sampleRate > maxSourceRate)
        return false;

    if (reader.lengthInSamples < 0 || reader.numChannels > maxChannels)
        return false;

    if (reader.sampleRate >= 1.0 && reader.sampleRate / sessionRate > maxDecimation)
        return false;

    if (isUncompressed (reader))
    {
        const auto bits = reader.bitsPerSample;

        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;

        const auto frameBytes = (int64_t) reader.numChannels * (int64_t) (bits / 8);

        if (frameBytes > 0 && reader.lengthInSamples > fileBytes / frameBytes)
            return false;
    }

    return true;
}

juce::String lowerHex (uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    char text[17];
    int start = 16;
    text[16] = 0;

    do
    {
        text[--start] = digits[value & 15];
        value >>= 4;
    } while (value != 0);

    return juce::String (text + start);
}

uint64_t mix64 (uint64_t x) noexcept
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

/** A new, empty temporary file beside the cache file, named for this call alone (created
    exclusively, so two decodes of one recording never share it). */
juce::File createPartFile (const juce::File& folder, const juce::String& hex)
{
    uint64_t seed = mix64 ((uint64_t) juce::Time::getHighResolutionTicks())
                    ^ mix64 ((uint64_t) ::getpid() << 20)
                    ^ mix64 ((uint64_t) std::hash<std::thread::id>() (std::this_thread::get_id()))
                    ^ mix64 ((uint64_t) (uintptr_t) &folder);

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        seed = mix64 (seed + (uint64_t) attempt);
        const auto part = folder.getChildFile (hex + "." + lowerHex (seed) + ".part");
        const int fd = ::open (part.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);

        if (fd >= 0)
        {
            ::close (fd);
            return part;
        }

        if (errno != EEXIST)
            break;
    }

    return {};
}

/** Deletes temporary files of this key that no decode has written to for a day: left by a crash. */
void removeOrphanedParts (const juce::File& folder, const juce::String& hex)
{
    const auto now = juce::Time::currentTimeMillis();

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, hex + ".*"))
        if (file.getFileName().endsWith (".part") && now - modificationTimeMs (file) > stalePartMs)
            file.deleteFile();
}

/** Creates the folder and its parents; another thread or instance creating them at the same moment
    makes one of the framework's steps fail, so it tries again while the folder is missing. */
bool makeFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 8 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    return folder.isDirectory();
}

/** Marks a cache file as just used, so pruning keeps it longest even where the file system does
    not update access times on reads (relatime, noatime). */
void touchAccessTime (const juce::File& file)
{
    const struct timespec times[2] = { { 0, UTIME_NOW }, { 0, UTIME_OMIT } };
    ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
}

bool isCacheFileName (const juce::String& name)
{
    if (! name.endsWith (".f32"))
        return false;

    const auto stem = name.dropLastCharacters (4);
    return stem.isNotEmpty() && stem.length() <= 16 && stem.containsOnly ("0123456789abcdef");
}

/** Writes raw little-endian floats to a cache file through a 16384-byte buffer, straight to its file
    descriptor so no failure goes unseen (short writes included), and starts the disk writing every
    few megabytes so the final sync has little left to do. */
class CacheFileWriter
{
public:
    explicit CacheFileWriter (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC))
    {
    }

    ~CacheFileWriter()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isOpen() const noexcept { return fd >= 0; }
    bool hasFailed() const noexcept { return failed; }
    int64_t bytesWritten() const noexcept { return total; }

    void write (const float* samples, size_t count)
    {
       #if JUCE_LITTLE_ENDIAN
        const char* bytes = reinterpret_cast<const char*> (samples);

        for (size_t left = count * sizeof (float); left > 0 && ! failed;)
        {
            const auto n = std::min (left, sizeof (buffer) - used);
            std::memcpy (buffer + used, bytes, n);
            used += n;
            bytes += n;
            left -= n;

            if (used == sizeof (buffer))
                flushBuffer();
        }
       #else
        for (size_t i = 0; i < count && ! failed; ++i)
        {
            const auto value = juce::ByteOrder::swap (samples[i]);
            std::memcpy (buffer + used, &value, sizeof (float));
            used += sizeof (float);

            if (used == sizeof (buffer))
                flushBuffer();
        }
       #endif
    }

    /** Writes what is buffered, syncs the file to disk and closes it; false if anything failed. */
    bool finish()
    {
        flushBuffer();

        if (! failed && ::fsync (fd) != 0)
            failed = true;

        if (::close (fd) != 0)
            failed = true;

        fd = -1;
        return ! failed;
    }

private:
    static constexpr int64_t writeBackStep = 8 << 20;

    void flushBuffer()
    {
        for (const char* p = buffer; used > 0 && ! failed;)
        {
            const auto n = ::write (fd, p, used);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                failed = true;
                break;
            }

            p += n;
            used -= (size_t) n;
            total += n;
        }

        if (total - writeBackFrom >= writeBackStep)
        {
            ::sync_file_range (fd, writeBackFrom, total - writeBackFrom, SYNC_FILE_RANGE_WRITE);
            writeBackFrom = total;
        }
    }

    int fd;
    bool failed = false;
    char buffer[16384];
    size_t used = 0;
    int64_t total = 0, writeBackFrom = 0;

    JUCE_DECLARE_NON_COPYABLE (CacheFileWriter)
};

/** Deletes the temporary file when the decode does not finish. */
struct PartFileGuard
{
    juce::File file;
    ~PartFileGuard()
    {
        if (file != juce::File())
            file.deleteFile();
    }
};

bool isMp3 (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "MP3 file";
}

/** Reads a recording block by block and mixes each block to mono (channels added in order, then
    divided by their count).

    Every format but MP3 states its exact length and a failed read is an error. The MP3 reader's
    length is an estimate (twice too long for MPEG-2 files, far too short for VBR files without a
    frame count), so an MP3 is decoded until the decoder runs out at the end of the file; running
    out earlier is an error. At its end the MP3 reader makes up one frame of silence, which is held
    back and dropped. */
class MonoDecoder
{
public:
    MonoDecoder (juce::AudioFormatReader& r, CheckedFileStream& s)
        : reader (r),
          stream (s),
          channels (std::max (1, (int) r.numChannels)),
          openEnded (isMp3 (r)),
          uncompressed (isUncompressed (r)),
          chunk (openEnded ? mp3Granule : std::min (blockSize, std::max (1024, maxDecodeFloats / channels))),
          decoded ((size_t) channels * (size_t) chunk),
          channelData ((size_t) channels)
    {
        for (int c = 0; c < channels; ++c)
            channelData[(size_t) c] = decoded.data() + (size_t) c * (size_t) chunk;
    }

    /** Input samples read so far, and the length the reader states (for progress). */
    int64_t position() const noexcept { return readPosition; }
    int64_t statedLength() const noexcept { return std::max<int64_t> (0, reader.lengthInSamples); }
    bool isFinished() const noexcept { return finished; }

    /** Appends the next block's samples to out (up to blockSize read; with an MP3 the held-back
        frame shifts what is delivered). False when the recording could not be read. */
    bool readNext (std::vector<float>& out)
    {
        const auto start = out.size();

        if (openEnded)
            out.insert (out.end(), heldBack.begin(), heldBack.end());

        const int64_t want = openEnded ? blockSize : std::min<int64_t> (blockSize, statedLength() - readPosition);
        int64_t done = 0;

        while (done < want)
        {
            // MP3 frames are whole granules from the start, so a failed read holds no audio.
            const int now = (int) std::min<int64_t> (chunk - (readPosition % chunk), want - done);

            if (! reader.read (channelData.data(), channels, readPosition, now))
            {
                if (! openEnded || ! stream.isExhausted())
                    return false;

                finished = true;
                break;
            }

            mixInto (out, now);
            readPosition += now;
            done += now;
        }

        if (stream.failed || (uncompressed && stream.cameShort))
            return false;

        if (! openEnded)
        {
            finished = readPosition >= statedLength();
            return true;
        }

        // Hold the last frame back until it is known not to be the made-up one.
        const auto held = std::min<size_t> (fakeFrame, out.size() - start);
        heldBack.assign (out.end() - (std::ptrdiff_t) held, out.end());
        out.resize (out.size() - held);

        if (finished && ! std::all_of (heldBack.begin(), heldBack.end(), [] (float x) { return x == 0.0f; }))
            out.insert (out.end(), heldBack.begin(), heldBack.end());

        return true;
    }

private:
    static constexpr int mp3Granule = 576;  // samples; every MP3 frame is one or two of these
    static constexpr size_t fakeFrame = 1152;

    void mixInto (std::vector<float>& out, int count)
    {
        if (channels == 1)
        {
            out.insert (out.end(), channelData[0], channelData[0] + count);
            return;
        }

        const auto divisor = (float) channels;

        for (int i = 0; i < count; ++i)
        {
            float sum = channelData[0][i];

            for (int c = 1; c < channels; ++c)
                sum += channelData[(size_t) c][i];

            out.push_back (sum / divisor);
        }
    }

    juce::AudioFormatReader& reader;
    CheckedFileStream& stream;
    const int channels;
    const bool openEnded, uncompressed;
    const int chunk;
    std::vector<float> decoded;
    std::vector<float*> channelData;
    std::vector<float> heldBack;
    int64_t readPosition = 0;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (MonoDecoder)
};

/** One block of mono samples on its way from the decoding thread, with the input positions it
    started and ended at (they differ from the sample count where an MP3 frame is held back). */
struct DecodedBlock
{
    std::vector<float> samples;
    int64_t endPosition = 0;
    bool failed = false;
    bool last = false;
};

/** Decodes a recording on a thread of its own, a few blocks ahead of the caller, so decoding and
    the rate conversion run at the same time. The caller pops blocks in order; destroying the
    object stops the thread and waits for it. Falls back to decoding in pop() when no thread can
    be started. */
class DecodeAhead
{
public:
    explicit DecodeAhead (MonoDecoder& d) : decoder (d)
    {
        try
        {
            worker = std::thread ([this] { run(); });
        }
        catch (...)  // no thread to be had: decode on the caller's
        {
        }
    }

    ~DecodeAhead()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }

        changed.notify_all();

        if (worker.joinable())
            worker.join();
    }

    DecodedBlock pop()
    {
        if (! worker.joinable())
            return decodeNext();

        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return ! ready.empty(); });
        auto block = std::move (ready.front());
        ready.pop_front();
        lock.unlock();
        changed.notify_all();
        return block;
    }

private:
    static constexpr size_t ahead = 4;  // blocks decoded and not yet taken

    DecodedBlock decodeNext()
    {
        DecodedBlock block;
        block.samples.reserve ((size_t) blockSize + 1152);
        block.failed = ! decoder.readNext (block.samples);
        block.endPosition = decoder.position();
        block.last = block.failed || decoder.isFinished();
        return block;
    }

    void run()
    {
        juce::ScopedNoDenormals noDenormals;

        for (bool last = false; ! last;)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [this] { return stopping || ready.size() < ahead; });

                if (stopping)
                    return;
            }

            auto block = decodeNext();
            last = block.last;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                ready.push_back (std::move (block));
            }

            changed.notify_all();
        }
    }

    MonoDecoder& decoder;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<DecodedBlock> ready;
    bool stopping = false;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (DecodeAhead)
};

struct DecodeJob
{
    juce::AudioFormatReader& reader;
    CheckedFileStream& stream;
    double sessionRate;
    juce::String fileName;
    const ProgressCallback& progress;
};

/** Decodes, mixes to mono and converts the whole recording into out. Returns "" or the error; stops
    early, returning "", when a write fails. Progress is reported on the calling thread before each block, the
    first time before anything is read. */
juce::String decodeInto (const DecodeJob& job, CacheFileWriter& out)
{
    MonoDecoder decoder (job.reader, job.stream);
    Resampler resampler (job.reader.sampleRate, job.sessionRate);
    juce::ScopedNoDenormals noDenormals;
    auto emit = [&] (const float* samples, size_t count) { out.write (samples, count); };

    auto report = [&] (int64_t position)
    {
        const auto fraction = (double) position / (double) std::max<int64_t> (1, decoder.statedLength());
        return job.progress == nullptr || job.progress ("Reading " + job.fileName, (float) std::min (1.0, fraction));
    };

    if (! report (0))
        return "cancelled";

    DecodeAhead ahead (decoder);

    for (;;)
    {
        auto block = ahead.pop();

        if (block.failed)
            return "Couldn't read " + job.fileName;

        if (resampler.active)
        {
            resampler.inputs[0].insert (resampler.inputs[0].end(), block.samples.begin(), block.samples.end());
            resampler.inputCount += (int64_t) block.samples.size();
            resampler.process (resampler.outputTarget());
            emit (resampler.outputs[0].data(), resampler.outputs[0].size());
        }
        else
        {
            emit (block.samples.data(), block.samples.size());
        }

        if (block.last || out.hasFailed())
            break;

        if (! report (block.endPosition))
            return "cancelled";
    }

    if (resampler.active)
    {
        resampler.inputs[0].insert (resampler.inputs[0].end(), (size_t) resampler.halfLength + 1, 0.0f);
        resampler.process (resampler.outputTarget());
        emit (resampler.outputs[0].data(), resampler.outputs[0].size());
    }

    return {};
}

juce::String decodeIntoCache (const DecodeJob& job, const juce::File& folder, const juce::String& hex,
                              const juce::File& cacheFile)
{
    const auto cantWrite = "Couldn't write to the cache folder: " + folder.getFullPathName();
    const auto diskFull = "Couldn't write to the cache folder (disk full?): " + folder.getFullPathName();

    if (! makeFolder (folder))
        return cantWrite;

    removeOrphanedParts (folder, hex);

    PartFileGuard part { createPartFile (folder, hex) };

    if (part.file == juce::File())
        return cantWrite;

    CacheFileWriter out (part.file);

    if (! out.isOpen())
        return cantWrite;

    const auto error = decodeInto (job, out);

    if (error.isNotEmpty())
        return error;

    // On disk before it takes the cache file's name: a crash never leaves a cut-off cache file.
    if (! out.finish() || part.file.getSize() != out.bytesWritten())
        return diskFull;

    // rename() replaces atomically: a reader of the old file keeps it, and no one sees a gap.
    if (::rename (part.file.getFullPathName().toRawUTF8(), cacheFile.getFullPathName().toRawUTF8()) != 0)
        return cantWrite;

    part.file = juce::File();
    pruneCache (folder, cacheLimitBytes, cacheFile);
    return {};
}

int64_t millisecondsOf (const struct timespec& t) noexcept
{
    return (int64_t) t.tv_sec * 1000 + (int64_t) (t.tv_nsec / 1000000);
}
} // namespace

//==============================================================================
juce::File cacheFolder()
{
    return settingsFolder().getChildFile ("Cache");
}

int64_t modificationTimeMs (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? millisecondsOf (info.st_mtim) : 0;
}

int64_t accessTimeMs (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? millisecondsOf (info.st_atim) : 0;
}

juce::String cacheKey (const juce::File& recording, double sessionRate)
{
    return recording.getFullPathName() + "|" + juce::String (recording.getSize()) + "|"
           + juce::String (modificationTimeMs (recording)) + "|" + juce::String (sessionRate) + "|v1";
}

uint64_t hashKey (const juce::String& key) noexcept
{
    uint64_t hash = 0;

    for (auto p = key.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101 + (uint64_t) (uint32_t) p.getAndAdvance();

    return hash;
}

juce::String cacheFileName (const juce::String& key)
{
    return lowerHex (hashKey (key)) + ".f32";
}

juce::String loadTrackAudio (juce::AudioFormatManager& formats, const juce::File& recording, double sessionRate,
                             TrackAudio& out, const ProgressCallback& progress)
{
    const auto fileName = recording.getFileName();
    const auto cantRead = "Couldn't read " + fileName;

    auto opened = openRecording (formats, recording);

    if (opened.reader == nullptr)
        return cantRead;

    auto& reader = *opened.reader;

    if (! std::isfinite (sessionRate) || sessionRate < 1.0 || ! isPlausible (reader, recording.getSize(), sessionRate))
        return cantRead;

    out.path = recording.getFullPathName();
    out.name = recording.getFileNameWithoutExtension();
    out.sourceRate = reader.sampleRate;
    out.sourceChannels = (int32_t) reader.numChannels;
    out.mapped.reset();
    std::vector<float>().swap (out.samples);

    const auto folder = cacheFolder();
    const auto key = cacheKey (recording, sessionRate);
    const auto hex = lowerHex (hashKey (key));
    const auto cacheFile = folder.getChildFile (hex + ".f32");
    const auto noAudio = fileName + " has no audio in it.";

    if (reader.lengthInSamples == 0)
    {
        cacheFile.deleteFile();
        return noAudio;
    }

    // Where the length is known, only a cache file of exactly the decoded length counts: a shorter
    // one was cut off somehow. An MP3's length is known only once it is decoded.
    const auto cacheBytes = cacheFile.existsAsFile() ? cacheFile.getSize() : 0;
    const auto decodedBytes = Resampler::outputLength (reader.lengthInSamples, reader.sampleRate, sessionRate)
                              * (int64_t) sizeof (float);
    const bool cached = isMp3 (reader) ? (cacheBytes >= 4 && cacheBytes % 4 == 0) : cacheBytes == decodedBytes;

    if (cached)
    {
        touchAccessTime (cacheFile);
    }
    else
    {
        const DecodeJob job { reader, *opened.stream, sessionRate, fileName, progress };
        const auto error = decodeIntoCache (job, folder, hex, cacheFile);

        if (error.isNotEmpty())
            return error;
    }

    if (out.mapFile (cacheFile) && out.size() > 0)
        return {};

    out.mapped.reset();
    cacheFile.deleteFile();
    return noAudio;
}

void pruneCache()
{
    pruneCache (cacheFolder(), cacheLimitBytes);
}

void pruneCache (const juce::File& folder, int64_t limitBytes, const juce::File& keep)
{
    struct Entry
    {
        juce::File file;
        int64_t accessed = 0;
    };

    std::vector<Entry> entries;
    int64_t total = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.f32"))
    {
        if (! isCacheFileName (file.getFileName()))
            continue;

        total += file.getSize();
        entries.push_back ({ file, accessTimeMs (file) });
    }

    // Times are read once: a comparator that stats files could see them change mid-sort.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.accessed < b.accessed; });

    for (const auto& entry : entries)
    {
        if (total <= limitBytes)
            break;

        if (entry.file == keep)
            continue;

        const auto size = entry.file.getSize();

        if (entry.file.deleteFile())
            total -= size;
    }
}

bool accessedBefore (const juce::File& a, const juce::File& b)
{
    return accessTimeMs (a) < accessTimeMs (b);
}

} // namespace vl
