#include "ExportFiles.h"

#include "analysis/DecodedRecordingReader.h"
#include "session/SafeFile.h"
#include "session/TextBytes.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vl
{

namespace
{
/** The canonical path of a file that may not exist yet: its deepest existing folder resolved by the
    system (links, ".."), the rest appended. */
juce::String canonicalPath (const juce::File& file)
{
    juce::StringArray rest;
    juce::File existing = file;

    for (int depth = 0; depth < 4096; ++depth)
    {
        if (char* real = ::realpath (existing.getFullPathName().toRawUTF8(), nullptr))
        {
            // A name that isn't text is compared by its bytes, never read as text.
            juce::File resolved (isUtf8Text (real) ? juce::String::fromUTF8 (real) : escapedBytes (real));
            std::free (real);

            for (int i = rest.size(); --i >= 0;)
                resolved = resolved.getChildFile (rest[i]);

            return resolved.getFullPathName();
        }

        const auto parent = existing.getParentDirectory();

        if (parent == existing)
            break;

        rest.add (existing.getFileName());
        existing = parent;
    }

    return file.getFullPathName();
}

/** Passes everything to a stream it doesn't own and remembers whether any call failed, so a failure
    inside a writer's destructor (the last buffer, the header rewrite) is still seen. */
class CheckedForwardingStream final : public juce::OutputStream
{
public:
    CheckedForwardingStream (juce::OutputStream& destination, bool& failedFlag)
        : target (destination), failed (failedFlag)
    {
    }

    void flush() override { target.flush(); }

    bool setPosition (juce::int64 newPosition) override { return note (target.setPosition (newPosition)); }

    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t size) override { return note (target.write (data, size)); }

private:
    juce::OutputStream& target;
    bool& failed;

    bool note (bool ok) noexcept
    {
        failed = failed || ! ok;
        return ok;
    }

    JUCE_DECLARE_NON_COPYABLE (CheckedForwardingStream)
};
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;

    struct stat sa = {}, sb = {};

    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

    return canonicalPath (a) == canonicalPath (b);
}

bool isSameOutput (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;

    const auto isLink = [] (const juce::File& f)
    {
        struct stat info = {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    };

    if (! isLink (a) && ! isLink (b) && isSameFile (a, b))
        return true;

    return a.getFileName() == b.getFileName() && isSameFile (a.getParentDirectory(), b.getParentDirectory());
}

bool hasRoomFor (const juce::File& file, int64_t bytes)
{
    auto folder = file.getParentDirectory();

    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    struct statvfs info = {};

    if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return true;

    const auto free = (unsigned __int128) info.f_bavail * (unsigned __int128) info.f_frsize;
    return bytes <= 0 || free >= (unsigned __int128) bytes;
}

juce::String folderWriteProblem (const juce::File& file)
{
    auto folder = file.getParentDirectory();

    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    const auto path = folder.getFullPathName().toRawUTF8();
    struct statvfs info = {};
    int error = 0;

    if (::statvfs (path, &info) == 0 && (info.f_flag & ST_RDONLY) != 0)
        error = EROFS;
    else if (::faccessat (AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        error = errno;

    if (error == 0)
        return {};

    const auto reason = systemReason (error);

    if (folder == file.getParentDirectory())
        return "the folder can't be written: " + reason;

    return "the folder " + folder.getFullPathName() + " can't be written: " + reason;
}

bool checkRoomToWrite (const juce::File& target, const juce::File& shownAs, int64_t bytes, ExportFileResult& result)
{
    // The folder is made first, as writing would: one that can't be is said as why.
    if (const auto folder = target.getParentDirectory(); ! folder.isDirectory())
    {
        if (const auto why = makeFolder (folder); why.isNotEmpty())
        {
            result.error = "couldn't write " + shownAs.getFullPathName();
            result.reason = why;
            return false;
        }
    }

    // A folder that can't be written has no room for anything, whatever its disk says.
    if (const auto problem = folderWriteProblem (target); problem.isNotEmpty())
    {
        result.error = "couldn't write " + shownAs.getFullPathName();
        result.reason = problem;
        return false;
    }

    if (! hasRoomFor (target, bytes))
    {
        result.error = "couldn't write " + shownAs.getFileName() + " (disk full?)";
        return false;
    }

    return true;
}

int64_t silenceInvalidSamples (float* samples, int count) noexcept
{
    int64_t invalid = 0;

    for (int i = 0; i < count; ++i)
    {
        if (! (std::abs (samples[i]) <= 1.0e30f))
        {
            samples[i] = 0.0f;
            ++invalid;
        }
    }

    return invalid;
}

juce::File temporaryBounceFileFor (const juce::File& output)
{
    return temporarySiblingFor (output, ".bounce-tmp.wav");
}

std::unique_ptr<juce::AudioFormatReader> openAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                        const juce::FileInputStream** stream)
{
    if (stream != nullptr)
        *stream = nullptr;

    if (! isRegularFile (file))
        return {};

    // FLAC, Ogg Vorbis and MP3 are read as the loader read them (every sample in its place, what was
    // lost silence of its own length, an MP3 without the encoder's delay), so an export stays in time.
    if (file.hasFileExtension ("flac;ogg;mp3"))
        return DecodedRecordingReader::open (file);

    // By the extension first, as the format manager would, but keeping hold of the stream.
    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::FileInputStream* source = nullptr;

    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        if (auto in = file.createInputStream(); in != nullptr && in->openedOk())
        {
            source = in.get();
            reader.reset (format->createReaderFor (in.release(), true));
        }
    }

    // A name without a known extension: let each format look at the content.
    if (reader == nullptr)
    {
        auto in = file.createInputStream();
        source = in.get();
        reader.reset (in != nullptr ? formats.createReaderFor (std::move (in)) : nullptr);
    }

    if (reader == nullptr || source->getStatus().failed())
        return {};

    if (stream != nullptr)
        *stream = source;

    return reader;
}

AudioWriteOutcome writeAudioFileSafely (const juce::File& target, juce::AudioFormat& format, double sampleRate,
                                        int channels, int bitsPerSample,
                                        const std::function<bool (juce::AudioFormatWriter&)>& writeBlocks)
{
    AudioWriteOutcome outcome;
    outcome.failure = AudioWriteOutcome::Failure::open;

    const auto message = replaceFileSafely (target, [&] (juce::OutputStream& stream)
    {
        bool streamFailed = false;
        auto* forwarding = new CheckedForwardingStream (stream, streamFailed);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (forwarding, sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));

        if (writer == nullptr)
        {
            delete forwarding;  // still ours when no writer was made
            outcome.failure = AudioWriteOutcome::Failure::writer;
            return false;
        }

        const bool written = writeBlocks == nullptr || writeBlocks (*writer);

        // The writer finishes the file as it goes: its last buffer, the WAV header, FLAC's stream info.
        writer.reset();

        if (! written || streamFailed)
        {
            outcome.failure = AudioWriteOutcome::Failure::block;
            return false;
        }

        outcome.failure = AudioWriteOutcome::Failure::commit;
        return true;
    });

    if (message.isEmpty())
        outcome.failure = AudioWriteOutcome::Failure::none;

    outcome.message = message;

    // The text ends in the reason in brackets, after the path: a full disk's or the file-size
    // limit's apart from the others.
    for (const int error : { ENOSPC, EFBIG })
        if (const auto why = whyNotWritten (error); message.endsWith ("(" + why + ")"))
            outcome.noRoom = why;

    if (outcome.noRoom.isEmpty() && message.endsWithChar (')') && message.contains (" ("))
        outcome.reason = message.fromLastOccurrenceOf (" (", false, false).dropLastCharacters (1);

    return outcome;
}

void describeWriteFailure (const AudioWriteOutcome& outcome, const juce::File& shownAs, const juce::String& writerText,
                           ExportFileResult& result)
{
    using Failure = AudioWriteOutcome::Failure;

    // A block that failed without the system's reason was most likely the disk.
    if (outcome.failure == Failure::writer)
        result.error = writerText;
    else if (outcome.noRoom.isNotEmpty())
        result.error = "couldn't write " + shownAs.getFileName() + " (" + outcome.noRoom + ")";
    else if (outcome.failure == Failure::block)
        result.error = "couldn't write " + shownAs.getFileName() + (outcome.reason.isEmpty() ? " (disk full?)" : "");
    else
        result.error = "couldn't write " + shownAs.getFullPathName();

    // A file that couldn't be made says so of its folder rather than in the system's words.
    const auto folderProblem = outcome.failure == Failure::open ? folderWriteProblem (shownAs) : juce::String();
    result.reason = folderProblem.isNotEmpty() ? folderProblem : outcome.reason;
}

} // namespace vl
