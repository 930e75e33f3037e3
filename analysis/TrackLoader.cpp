#include "TrackLoader.h"

#include "RecordingDecoder.h"
#include "Resampler.h"
#include "session/SafeFile.h"
#include "session/Settings.h"
#include "session/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

namespace
{
constexpr int blockSize = 65536;                 // samples per decode step and progress report
constexpr double minSourceRate = 1000.0;         // Hz; below, the header is broken or the audio useless
constexpr double maxSourceRate = 1.0e6;          // Hz; anything above is a broken header
constexpr double maxDecimation = 1000.0;         // source / session rate; bounds the filter length
constexpr int64_t stalePartMs = 3600 * 1000;  // a temporary file untouched this long and unlocked is a crash's
constexpr const char* checksFolderName = "Checks";  // in the cache folder: each cache file's check
constexpr const char* sourcesFolderName = "Sources";  // in the cache folder: what each cache file is of

int64_t millisecondsOf (const struct timespec& t) noexcept
{
    return (int64_t) t.tv_sec * 1000 + (int64_t) (t.tv_nsec / 1000000);
}

/** The key of what the recording is now: its contents as far as they can be known without reading
    them. The status-change time moves on every write, even one whose size and modification time are
    set back afterwards, so a file rewritten in place never finds the entry of what it was. */
juce::String keyFor (const juce::File& recording, const FileState& state, double sessionRate)
{
    // Whole milliseconds, rounded down, as the key has always had them.
    const auto modifiedMs = state.modifiedNs / 1000000 - (state.modifiedNs % 1000000 < 0 ? 1 : 0);
    return recording.getFullPathName() + "|" + juce::String (state.size) + "|" + juce::String (modifiedMs) + "|"
           + juce::String (state.changedNs) + "|" + juce::String (sessionRate) + "|v3";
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

/** Every code point of text mixed in turn into seed. */
uint64_t mixText (uint64_t seed, const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        seed = mix64 (seed ^ (uint64_t) (uint32_t) p.getAndAdvance());

    return seed;
}

/** A temporary name beside the cache file, for this call alone, where the file system needs one. */
juce::File partFileName (const juce::File& folder, const juce::String& hex)
{
    static std::atomic<uint64_t> calls { 0 };
    uint64_t seed = mix64 ((uint64_t) juce::Time::getHighResolutionTicks())
                    ^ mix64 ((uint64_t) ::getpid() << 20)
                    ^ mix64 ((uint64_t) std::hash<std::thread::id>() (std::this_thread::get_id()))
                    ^ mix64 (++calls);

    return folder.getChildFile (hex + "." + lowerHex (seed) + ".part");
}

/** A file descriptor, closed when it goes. */
struct OpenFile
{
    explicit OpenFile (int descriptor) noexcept : fd (descriptor) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close (fd);
    }

    const int fd;

    JUCE_DECLARE_NON_COPYABLE (OpenFile)
};

/** Deletes a temporary file unless a decode holds its lock (every decode locks its own for as long
    as it runs, however long it waits: a stopped or suspended process included). A link at its name
    is deleted itself. True when it is gone. */
bool removeUnlessLocked (const juce::File& file)
{
    const OpenFile part (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

    if (part.fd < 0)
        return errno == ENOENT || file.deleteFile();

    if (::flock (part.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;

    return file.deleteFile();
}

/** Deletes temporary files that no decode has written to for an hour and none holds: left by a
    crash. Returns the bytes of those still in use. */
int64_t removeStaleParts (const juce::File& folder)
{
    const auto now = juce::Time::currentTimeMillis();
    int64_t inUse = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.part"))
        if (now - modificationTimeMs (file) <= stalePartMs || ! removeUnlessLocked (file))
            inUse += file.getSize();

    return inUse;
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

typedef uint32_t Words __attribute__ ((vector_size (16)));
typedef int32_t SignedWords __attribute__ ((vector_size (16)));

/** Goes through a cache file's samples in blocks of checkBlock (the last may be shorter), as they
    lie in the file: notes any sample no decode gives (NaN, infinite or beyond largestUsableSample)
    and folds them all into a 64-bit check seeded by the entry's key, so that the check of one entry
    doesn't fit another's samples. Within a block, eight lanes keep a sum and a sum of sums (what
    order they came in counts); each block's lanes are then mixed into the check in turn. Branchless
    and vectorised: it costs no more than reading the samples. */
class SampleCheck
{
public:
    static constexpr int64_t checkBlock = 4096;

    explicit SampleCheck (const juce::String& key) noexcept : check (mixText (0, key)) {}

    /** Adds the next block of count samples (checkBlock but for the last); false when one of them is
        unusable. */
    bool add (const float* samples, int64_t count) noexcept
    {
        constexpr int32_t limit = std::bit_cast<int32_t> (largestUsableSample);
        Words sum0 = {}, sum1 = {}, sums0 = {}, sums1 = {};
        SignedWords beyond = {};

        auto step = [&] (const float* p)
        {
            Words w0, w1;
            std::memcpy (&w0, p, sizeof (w0));
            std::memcpy (&w1, p + 4, sizeof (w1));
            beyond |= ((SignedWords) (w0 & 0x7fffffffu) > limit) | ((SignedWords) (w1 & 0x7fffffffu) > limit);
            sum0 += w0;
            sum1 += w1;
            sums0 += sum0;
            sums1 += sum1;
        };

        int64_t i = 0;

        for (; i + 8 <= count; i += 8)
            step (samples + i);

        if (i < count)
        {
            float rest[8] = {};
            std::memcpy (rest, samples + i, (size_t) (count - i) * sizeof (float));
            step (rest);
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            check = mix64 (check ^ ((uint64_t) sums0[lane] << 32 | sum0[lane]));
            check = mix64 (check ^ ((uint64_t) sums1[lane] << 32 | sum1[lane]));
        }

        total += count;
        unusable = unusable || (beyond[0] | beyond[1] | beyond[2] | beyond[3]) != 0;
        return ! unusable;
    }

    /** Adds count samples in blocks; false, after the first block holding an unusable sample. */
    bool addAll (const float* samples, int64_t count) noexcept
    {
        for (int64_t i = 0; i < count; i += checkBlock)
            if (! add (samples + i, std::min (checkBlock, count - i)))
                return false;

        return true;
    }

    bool sawUnusable() const noexcept { return unusable; }

    /** The check of every sample added so far. */
    uint64_t value() const noexcept { return mix64 (check ^ (uint64_t) total); }

private:
    uint64_t check;
    int64_t total = 0;
    bool unusable = false;
};

/** The check a check file holds, as its text: 16 lower-case hexadecimal digits. */
std::string checkText (uint64_t check)
{
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) check);
    return text;
}

/** The check that file holds, if it holds one. Neither a link at its name nor anything but a small
    regular file is read: a pipe there would block, a link could lead to another entry's check. */
std::optional<uint64_t> storedCheck (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return {};

    char text[17] = {};
    ssize_t length = -1;
    struct stat info;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size == 16)
        length = ::read (fd, text, 16);

    ::close (fd);

    if (length != 16 || std::strspn (text, "0123456789abcdef") != 16)
        return {};

    return (uint64_t) std::strtoull (text, nullptr, 16);
}

/** Writes the check file of an entry, replacing a link at its name rather than what it leads to. */
juce::String writeCheck (const juce::File& file, uint64_t check)
{
    const auto text = checkText (check);
    return replaceFileSafely (file, [&text] (juce::OutputStream& out) { return out.write (text.data(), text.size()); });
}

/** Deletes a cache file and its check. Its source note goes with the trim's sweep (pruneCache), or
    with the entry (the overload below) where that is known. */
bool dropEntry (const juce::File& cacheFile)
{
    const bool dropped = cacheFile.deleteFile();
    cacheCheckFile (cacheFile).deleteFile();
    return dropped;
}

/** True when name leads to the file seen as `seen` (the same device and inode). */
bool stillAt (const juce::File& name, const struct stat& seen)
{
    struct stat now;
    return ::lstat (name.getFullPathName().toRawUTF8(), &now) == 0 && now.st_dev == seen.st_dev
           && now.st_ino == seen.st_ino;
}

bool isCacheFileName (const juce::String& name)
{
    if (! name.endsWith (".f32"))
        return false;

    const auto stem = name.dropLastCharacters (4);
    return stem.isNotEmpty() && stem.length() <= 16 && stem.containsOnly ("0123456789abcdef");
}

/** Where one recording at one rate goes in the cache. */
struct CacheEntry
{
    juce::String key, hex;
    juce::File folder, file, checkFile;
    juce::String source;    // the recording it is of, whatever its status (sourceOf)
    int64_t changedNs = 0;  // the recording's status-change time in the key
};

/** What stays the same across one recording's keys at one rate, hashed: its path, the file there
    (device and inode) and the rate. Its keys differ by the status-change time, which only moves on,
    so an entry under an earlier one can never be used again. Another file at the path is another
    recording. */
juce::String sourceOf (const juce::File& recording, const FileState& state, double sessionRate)
{
    return lowerHex (mixText (0, recording.getFullPathName() + "|" + juce::String (state.device) + "|"
                                     + juce::String (state.inode) + "|" + juce::String (sessionRate)));
}

/** The entry in folder of the recording, as it was in state, at the rate. */
CacheEntry entryFor (const juce::File& folder, const juce::File& recording, const FileState& state, double sessionRate)
{
    CacheEntry entry;
    entry.key = keyFor (recording, state, sessionRate);
    entry.hex = lowerHex (hashKey (entry.key));
    entry.folder = folder;
    entry.file = folder.getChildFile (entry.hex + ".f32");
    entry.checkFile = cacheCheckFile (entry.file);
    entry.source = sourceOf (recording, state, sessionRate);
    entry.changedNs = state.changedNs;
    return entry;
}

/** The empty file that notes what an entry is of: "Sources" in the cache folder, named source +
    "." + the status-change time in its key + "." + the entry's hex name. */
juce::File sourceNote (const CacheEntry& entry)
{
    return entry.folder.getChildFile (sourcesFolderName)
        .getChildFile (entry.source + "." + juce::String (entry.changedNs) + "." + entry.hex);
}

/** Deletes an entry's cache file, its check and its source note. */
bool dropEntry (const CacheEntry& entry)
{
    sourceNote (entry).deleteFile();
    return dropEntry (entry.file);
}

/** Drops the entry found damaged, as `seen`, unless another open has put a new copy in its place
    since. */
void dropDamagedEntry (const CacheEntry& entry, const struct stat& seen)
{
    if (stillAt (entry.file, seen))
        dropEntry (entry);
}

/** Notes what an entry in place is of, so that a later copy of the recording can remove it. Nothing
    at the note's name is followed or waited on (a link, a pipe). */
void noteSource (const CacheEntry& entry)
{
    const auto note = sourceNote (entry);

    if (! makeFolder (note.getParentDirectory()))
        return;

    if (const int fd = ::open (note.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        fd >= 0)
        ::close (fd);
}

/** Removes, with their notes, the entries of the same recording under an earlier status-change time
    (renamed away and back, its permissions, attributes or times set). Those noted at the same time
    or later stay: another instance's, of a change since. An instance that has one mapped keeps it
    until it lets go. */
void dropOlderCopies (const CacheEntry& entry)
{
    const auto notes = entry.folder.getChildFile (sourcesFolderName);

    for (const auto& note : notes.findChildFiles (juce::File::findFiles, false, entry.source + ".*"))
    {
        const auto parts = juce::StringArray::fromTokens (note.getFileName(), ".", "");

        if (parts.size() == 3 && parts[0] == entry.source && parts[2] != entry.hex && isCacheFileName (parts[2] + ".f32")
            && parts[1].containsOnly ("-0123456789") && parts[1].getLargeIntValue() < entry.changedNs)
        {
            dropEntry (entry.folder.getChildFile (parts[2] + ".f32"));
            note.deleteFile();
        }
    }
}

/** Writes raw little-endian floats to a cache file through a buffer of one check block, straight to
    its file descriptor so no failure goes unseen (short writes included), and starts the disk
    writing every few megabytes so the final sync has little left to do. Each block is checked as it
    leaves the buffer, so the check covers exactly the bytes written. */
class CacheFileWriter
{
public:
    /** Writes to a descriptor it doesn't own, the cache file of key. */
    CacheFileWriter (int descriptor, const juce::String& key) : fd (descriptor), check (key) {}

    bool hasFailed() const noexcept { return error != 0; }
    int64_t bytesWritten() const noexcept { return total; }

    /** The system's error number of the first failure, or 0. */
    int getError() const noexcept { return error; }

    /** True when a sample written was one a cache file may not hold (see SampleCheck). */
    bool wroteUnusable() const noexcept { return check.sawUnusable(); }

    /** The check of what was written, once finished. */
    uint64_t checkValue() const noexcept { return check.value(); }

    void write (const float* samples, size_t count)
    {
       #if JUCE_LITTLE_ENDIAN
        const char* bytes = reinterpret_cast<const char*> (samples);

        for (size_t left = count * sizeof (float); left > 0 && ! hasFailed();)
        {
            const auto n = std::min (left, sizeof (buffer) - used);
            std::memcpy (reinterpret_cast<char*> (buffer) + used, bytes, n);
            used += n;
            bytes += n;
            left -= n;

            if (used == sizeof (buffer))
                flushBuffer();
        }
       #else
        for (size_t i = 0; i < count && ! hasFailed(); ++i)
        {
            const auto value = juce::ByteOrder::swap (samples[i]);
            std::memcpy (reinterpret_cast<char*> (buffer) + used, &value, sizeof (float));
            used += sizeof (float);

            if (used == sizeof (buffer))
                flushBuffer();
        }
       #endif
    }

    /** Writes what is buffered, so that the check and wroteUnusable cover every sample. */
    void flush() { flushBuffer(); }

    /** Writes what is buffered and, when asked, syncs the file to disk; false if anything failed,
        or the file doesn't hold every byte written. */
    bool finish (bool sync)
    {
        flushBuffer();

        if (! hasFailed() && sync && ::fsync (fd) != 0)
            fail (errno);

        struct stat info;

        if (! hasFailed() && ::fstat (fd, &info) != 0)
            fail (errno);
        else if (! hasFailed() && (int64_t) info.st_size != total)
            fail (EIO);

        return ! hasFailed();
    }

private:
    static constexpr int64_t writeBackStep = 8 << 20;

    void flushBuffer()
    {
        if (used > 0 && ! hasFailed())
            check.add (buffer, (int64_t) (used / sizeof (float)));

        // A short write is tried again for the rest, so a failure comes with the system's reason.
        for (const char* p = reinterpret_cast<const char*> (buffer); used > 0 && ! hasFailed();)
        {
            const auto n = ::write (fd, p, used);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                fail (n < 0 ? errno : EIO);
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

    void fail (int e) noexcept { error = e != 0 ? e : EIO; }

    const int fd;
    int error = 0;
    SampleCheck check;
    float buffer[SampleCheck::checkBlock];
    size_t used = 0;
    int64_t total = 0, writeBackFrom = 0;

    JUCE_DECLARE_NON_COPYABLE (CacheFileWriter)
};

/** One block of mono samples on its way from the decoding thread, with the decoder's position after
    it (for progress). */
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
    explicit DecodeAhead (RecordingDecoder& d) : decoder (d)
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
        block.samples.reserve ((size_t) blockSize + 8192);
        block.failed = ! decoder.readNext (block.samples);
        block.endPosition = decoder.position;
        block.last = block.failed || decoder.finished;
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

    RecordingDecoder& decoder;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<DecodedBlock> ready;
    bool stopping = false;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (DecodeAhead)
};

struct DecodeJob
{
    RecordingDecoder& decoder;
    double sessionRate;
    juce::String fileName;
    const ProgressCallback& progress;
};

/** Decodes, mixes to mono and converts the whole recording into out. Returns "" or the error; stops
    early, returning "", when a write fails. Progress is reported on the calling thread before each
    block, the first time before anything is read. */
juce::String decodeInto (const DecodeJob& job, CacheFileWriter& out)
{
    auto& decoder = job.decoder;
    Resampler resampler (decoder.sampleRate, job.sessionRate);
    juce::ScopedNoDenormals noDenormals;

    // The converter gives a bounded number of samples a call: take them until it has no more.
    auto convert = [&]
    {
        do
        {
            resampler.process (resampler.outputTarget());
            out.write (resampler.outputs[0].data(), resampler.outputs[0].size());
        } while (! resampler.outputs[0].empty() && ! out.hasFailed());
    };

    auto report = [&] (int64_t position)
    {
        const auto fraction = (double) position / (double) std::max<int64_t> (1, decoder.expectedLength);
        return job.progress == nullptr || job.progress ("Reading " + job.fileName, (float) std::min (1.0, fraction));
    };

    if (! report (0))
        return "cancelled";

    DecodeAhead ahead (decoder);

    for (;;)
    {
        auto block = ahead.pop();

        if (block.failed)
            return "Couldn't read " + job.fileName + (decoder.whyNot.isNotEmpty() ? ": " + decoder.whyNot : juce::String());

        if (resampler.active)
        {
            resampler.inputs[0].insert (resampler.inputs[0].end(), block.samples.begin(), block.samples.end());
            resampler.inputCount += (int64_t) block.samples.size();
            convert();
        }
        else
        {
            out.write (block.samples.data(), block.samples.size());
        }

        if (block.last || out.hasFailed())
            break;

        if (! report (block.endPosition))
            return "cancelled";
    }

    if (resampler.active && ! out.hasFailed())
    {
        resampler.inputs[0].insert (resampler.inputs[0].end(), (size_t) resampler.halfLength + 1, 0.0f);
        convert();
    }

    return {};
}

/** Why a cache file couldn't be written, naming the recording: "Couldn't write a.wav to the cache
    folder (disk full?): " + the folder's path for a full disk, else the cache file of the recording
    with the system's reason, "Couldn't write the cache file of a.wav (it is larger than this process
    may write): " + the folder's path. */
juce::String cacheWriteFailure (int error, const juce::String& fileName, const juce::File& folder)
{
    const auto why = whyNotWritten (error);
    return (isDiskFull (error) ? "Couldn't write " + fileName + " to the cache folder (" + why + ")"
                                                : "Couldn't write the cache file of " + fileName + " (" + why + ")")
           + ": " + folder.getFullPathName();
}

/** What one decode into the cache folder left. */
struct DecodeOutcome
{
    juce::String error;
    juce::String warnings;
    std::unique_ptr<MappedFile> samples;  // the decode itself, mapped before it took the cache file's name
    bool empty = false;                   // nothing was decoded: the recording has no audio
};

DecodeOutcome decodeIntoCache (const DecodeJob& job, const CacheEntry& entry, const juce::File& recording,
                               const FileState& asOpened)
{
    const auto& folder = entry.folder;
    const auto& hex = entry.hex;
    DecodeOutcome outcome;
    const auto cantWrite = "Couldn't write " + job.fileName + " to the cache folder: " + folder.getFullPathName();

    if (! makeFolder (folder))
    {
        outcome.error = cantWrite;
        return outcome;
    }

    // Nameless where the file system allows, so a crash leaves nothing behind; locked, so that no
    // other open's sweep takes it for a crash's while it is named.
    PendingFile part (folder, [&folder, &hex] { return partFileName (folder, hex); });

    if (! part.isOpen())
    {
        outcome.error = cantWrite;
        return outcome;
    }

    ::flock (part.getDescriptor(), LOCK_EX | LOCK_NB);
    CacheFileWriter out (part.getDescriptor(), entry.key);
    outcome.error = decodeInto (job, out);
    const auto changed = "Couldn't read " + job.fileName + ": It changed while it was being read.";

    // A decoder that gave up may have done so because the file changed under it.
    if (outcome.error.isNotEmpty())
    {
        if (outcome.error != "cancelled" && ! (fileStateOf (recording) == asOpened))
            outcome.error = changed;

        return outcome;
    }

    // The rate conversion can overshoot samples near the bound beyond it: such a file would be
    // refused as damaged at every open, so it is not kept either.
    out.flush();
    outcome.warnings = describeMends (job.decoder, job.fileName);
    const bool keep = outcome.warnings.isEmpty() && ! out.wroteUnusable();

    // On disk before it takes the cache file's name: a crash never leaves a cut-off cache file.
    if (! out.finish (keep))
    {
        outcome.error = cacheWriteFailure (out.getError(), job.fileName, folder);
        return outcome;
    }

    // A recording that changed while it was read may have given anything.
    if (! (fileStateOf (recording) == asOpened))
    {
        outcome.error = changed;
        return outcome;
    }

    if (out.bytesWritten() == 0)
    {
        outcome.empty = true;
        return outcome;
    }

    // The open uses the file it wrote, mapped before it has a name: whatever another open then does
    // to the name (replaces it with its own decode, or drops it), this one's samples stay.
    outcome.samples = MappedFile::of (part.getDescriptor());

    if (outcome.samples == nullptr)
    {
        outcome.error = "Couldn't read " + job.fileName + ": Its decoded audio couldn't be mapped into memory ("
                        + systemReason (errno) + ").";
        return outcome;
    }

    // What had to be mended is decoded again at every open, so the warning is given every time.
    if (! keep)
    {
        dropOlderCopies (entry);
        return outcome;
    }

    // The check is in place before the cache file takes its name, so another open never finds the
    // file without it and takes it for damaged. A check without its file (a crash in between) is
    // rewritten by the next decode.
    if (auto why = writeCheck (entry.checkFile, out.checkValue()); why.isNotEmpty())
    {
        outcome.samples.reset();
        outcome.error = why;
        return outcome;
    }

    WorkerThread::noteCheck ("cache " + job.fileName);

    if (part.commit (entry.file) != 0)
    {
        outcome.samples.reset();
        outcome.error = cantWrite;
        return outcome;
    }

    noteSource (entry);
    WorkerThread::noteCheck ("cache " + job.fileName);
    dropOlderCopies (entry);
    pruneCache (folder, cacheLimitBytes, entry.file);
    return outcome;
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

juce::File cacheCheckFile (const juce::File& cacheFile)
{
    return cacheFile.getSiblingFile (checksFolderName).getChildFile (cacheFile.getFileNameWithoutExtension() + ".sum");
}

juce::File cacheSourceNote (const juce::File& recording, double sessionRate)
{
    return sourceNote (entryFor (cacheFolder(), recording, fileStateOf (recording), sessionRate));
}

uint64_t cacheCheck (const juce::String& key, const float* samples, int64_t count) noexcept
{
    SampleCheck check (key);
    check.addAll (samples, count);
    return check.value();
}

juce::String cacheKey (const juce::File& recording, double sessionRate)
{
    return keyFor (recording, fileStateOf (recording), sessionRate);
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
    const auto folder = cacheFolder();

    if (folder.isDirectory())
        removeStaleParts (folder);

    const auto asOpened = fileStateOf (recording);
    auto decoder = openRecordingDecoder (formats, recording);

    if (decoder == nullptr || ! std::isfinite (sessionRate) || sessionRate < 1.0)
        return cantRead;

    const double sourceRate = decoder->sampleRate;

    if (! std::isfinite (sourceRate) || sourceRate > maxSourceRate || sourceRate / sessionRate > maxDecimation
        || decoder->channels < 0 || decoder->channels > maxRecordingChannels)
        return cantRead;

    // Upsampling a rate of a few hertz turns a small file into gigabytes.
    if (sourceRate < minSourceRate)
        return cantRead + ": Its sample rate, " + juce::String (sourceRate) + " Hz, is below "
               + juce::String (minSourceRate) + " Hz.";

    // The recording as it was before anything of it was read: a decode that ends with it changed
    // fails, and a cache file is one of it by its key, so this is what the samples are of.
    out.path = recording.getFullPathName();
    out.opened = asOpened;
    out.name = recording.getFileNameWithoutExtension();
    out.sourceRate = sourceRate;
    out.sourceChannels = (int32_t) decoder->channels;
    out.warnings = {};
    out.mapped.reset();
    std::vector<float>().swap (out.samples);

    const auto entry = entryFor (folder, recording, asOpened, sessionRate);
    const auto& cacheFile = entry.file;
    const auto noAudio = fileName + " has no audio in it.";

    if (decoder->statedLength == 0)
    {
        dropEntry (entry);
        return noAudio;
    }

    // The cache file is held open from here: what is checked and used is that file, whatever another
    // open does to the name meanwhile. Neither a link at its name nor anything but a regular file is
    // taken.
    const OpenFile held (
        ::open (cacheFile.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat heldInfo = {};
    const bool isFile = held.fd >= 0 && ::fstat (held.fd, &heldInfo) == 0 && S_ISREG (heldInfo.st_mode);
    const int64_t cacheBytes = isFile ? (int64_t) heldInfo.st_size : 0;

    // Where the header states the length, only a cache file of exactly the decoded length counts: a
    // shorter one was cut off somehow. A file that holds less than it states never has one.
    const bool cached = isFile
                        && (decoder->statedLength > 0
                                ? cacheBytes == Resampler::outputLength (decoder->statedLength, sourceRate, sessionRate)
                                                    * (int64_t) sizeof (float)
                                : cacheBytes >= 4 && cacheBytes % 4 == 0);

    // A cache file is used only when its samples give the check written with them for this key, and
    // none is one a decode never gives: anything else was damaged after it was written (a disk
    // error, a power cut, another program writing into it, a link or a copy of another entry), or
    // is older than checks. It goes, unless another open has put its own in its place meanwhile, and
    // the recording is decoded again. The check is the first pass through the mapping, whose pages
    // every reader of the track would touch first otherwise.
    if (cached)
    {
        const auto stored = storedCheck (entry.checkFile);

        if (stored.has_value())
            out.mapped = MappedFile::of (held.fd);

        if (out.mapped != nullptr && out.size() * (int64_t) sizeof (float) == cacheBytes)
        {
            SampleCheck check (entry.key);

            if (check.addAll (out.data(), out.size()) && check.value() == *stored)
            {
                touchAccessTime (cacheFile);
                noteSource (entry);  // an entry made before notes were kept gets one
                return {};
            }
        }

        out.mapped.reset();
        dropDamagedEntry (entry, heldInfo);
    }

    // A decode could never be renamed onto a folder: an empty one goes (rmdir), one holding
    // anything is left as it is, and nothing opens.
    const std::pair<const char*, juce::File> names[] { { "the cache file", cacheFile },
                                                       { "the cache file's check", entry.checkFile } };

    for (const auto& [what, name] : names)
        if (name.isDirectory() && ! name.deleteFile())
            return juce::String ("Couldn't write ") + what + ": a folder stands at its name: " + name.getFullPathName();

    // Nor could the check be written through a file where its folder should be: that file is named.
    if (const auto checks = entry.checkFile.getParentDirectory(); checks.existsAsFile())
        return "Couldn't write the cache file's check: the path goes through a file: " + checks.getFullPathName();

    const DecodeJob job { *decoder, sessionRate, fileName, progress };
    auto outcome = decodeIntoCache (job, entry, recording, asOpened);

    if (outcome.error.isNotEmpty())
        return outcome.error;

    if (outcome.empty)
        return noAudio;

    out.mapped = std::move (outcome.samples);
    out.warnings = outcome.warnings;
    return {};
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

    // Decodes in progress take room too; what a crash left is removed.
    int64_t total = removeStaleParts (folder);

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

        if (dropEntry (entry.file))
            total -= size;
    }

    // Checks whose cache file is gone (deleted by hand, or by a crash in between) go as well; not one
    // written within the hour, which may be a decode's about to give its cache file the name.
    const auto now = juce::Time::currentTimeMillis();

    for (const auto& check : folder.getChildFile (checksFolderName).findChildFiles (juce::File::findFiles, false, "*.sum"))
        if (! folder.getChildFile (check.getFileNameWithoutExtension() + ".f32").existsAsFile()
            && now - modificationTimeMs (check) > stalePartMs)
            check.deleteFile();

    // So do notes of what a cache file is of: its name is the last part of theirs.
    for (const auto& note : folder.getChildFile (sourcesFolderName).findChildFiles (juce::File::findFiles, false, "*"))
        if (! folder.getChildFile (note.getFileName().fromLastOccurrenceOf (".", false, false) + ".f32").existsAsFile())
            note.deleteFile();
}

bool accessedBefore (const juce::File& a, const juce::File& b)
{
    return accessTimeMs (a) < accessTimeMs (b);
}

} // namespace vl
