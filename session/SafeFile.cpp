#include "SafeFile.h"

#include "FileState.h"
#include "Interrupt.h"
#include "TextBytes.h"
#include "WorkerThread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

namespace
{
juce::String failure (const char* verb, const juce::File& file, int error)
{
    juce::String text = juce::String (verb) + " " + file.getFullPathName();

    if (error == 0)
        return text;

    // A full disk and the file-size limit in their own words, the system's other reasons as it
    // says them.
    auto reason = whyNotWritten (error);

    if (! isDiskFull (error) && error != EFBIG)
        reason = reason.substring (0, 1).toUpperCase() + reason.substring (1);

    return text + " (" + reason + ")";
}

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

/** folder, or the deepest folder above it that the system finds. */
juce::File deepestExisting (const juce::File& folder)
{
    struct stat info = {};
    auto existing = folder;

    while (::stat (pathOf (existing), &info) != 0 && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    return existing;
}

int longestNameInExisting (const juce::File& existing)
{
    const long longest = ::pathconf (pathOf (existing), _PC_NAME_MAX);
    return longest > 0 ? (int) std::min<long> (longest, INT_MAX) : maxNameBytes;
}

} // namespace

DescriptorStream::DescriptorStream (int descriptorToUse, bool closeAtEnd)
    : descriptor (descriptorToUse), closes (closeAtEnd)
{
    buffer.malloc (bufferSize);
}

DescriptorStream::~DescriptorStream()
{
    flushBuffer();

    if (closes && descriptor >= 0)
        ::close (descriptor);
}

bool DescriptorStream::setPosition (juce::int64 newPosition)
{
    // After a failure a writer may still go back to its header (the framework's asserts that it
    // can): the seek is made, and the writes go on failing.
    flushBuffer();

    if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
    {
        noteError (errno);
        return false;
    }

    position = newPosition;
    return true;
}

bool DescriptorStream::write (const void* data, size_t size)
{
    if (error != 0)
        return false;

    if (used + size > bufferSize && ! flushBuffer())
        return false;

    if (size > bufferSize)
        return writeAll (static_cast<const char*> (data), size);

    std::memcpy (buffer.get() + used, data, size);
    used += size;
    return true;
}

bool DescriptorStream::flushBuffer()
{
    if (used == 0 || error != 0)
        return error == 0;

    const size_t count = used;
    used = 0;
    return writeAll (buffer.get(), count);
}

void DescriptorStream::noteError (int e) noexcept
{
    if (error == 0)
        error = e != 0 ? e : EIO;
}

bool DescriptorStream::writeAll (const char* data, size_t size)
{
    // A short write is tried again for the rest, so a failure always comes with the system's reason.
    while (size > 0)
    {
        const auto written = ::write (descriptor, data, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            noteError (written < 0 ? errno : EIO);
            return false;
        }

        data += written;
        size -= (size_t) written;
        position += written;
    }

    return true;
}

int longestNameIn (const juce::File& folder)
{
    return longestNameInExisting (deepestExisting (folder));
}

juce::String legalFileName (const juce::String& name, int roomBytes)
{
    // Byte by byte, so a byte that isn't text stays itself rather than becoming the UTF-8 of the
    // character the framework reads it as.
    constexpr int maxCharacters = 128;
    std::string kept;

    for (const char* p = name.toRawUTF8(); *p != 0; ++p)
        if (std::strchr ("\"#@,;:<>*^|?\\/", *p) == nullptr)
            kept += *p;

    const auto legal = juce::String::fromUTF8 (kept.data(), (int) kept.size());
    const int length = legal.length();
    const int dot = legal.lastIndexOfChar ('.');
    const auto ending = dot > std::max (0, length - 12) ? legal.substring (dot) : juce::String();
    const auto stem = legal.substring (0, std::min (length, maxCharacters) - ending.length());

    return firstBytes (stem, (size_t) std::max (0, roomBytes - (int) ending.getNumBytesAsUTF8())) + ending;
}

juce::File temporarySiblingFor (const juce::File& target, const juce::String& ending)
{
    std::random_device device;
    const auto random = ((uint64_t) device() << 32) ^ (uint64_t) device();
    const auto tail = "." + juce::String::toHexString ((juce::int64) ::getpid()) + "-"
                      + juce::String::toHexString ((juce::int64) random) + ending;

    // Part of the target's name, as much as leaves room for the rest within its file system's limit.
    const auto room = longestNameIn (target.getParentDirectory()) - 1 - (int) tail.getNumBytesAsUTF8();
    const auto part = firstBytes (target.getFileName().substring (0, 64), (size_t) std::max (0, room));
    return target.getSiblingFile ("." + part + tail);
}

PendingFile::PendingFile (const juce::File& folder, std::function<juce::File()> nameMaker, int mode, bool unnamed)
    : makeName (std::move (nameMaker))
{
   #ifdef O_TMPFILE
    if (unnamed)
    {
        descriptor = ::open (pathOf (folder), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);

        // The name is given later through /proc; without it, take the named road from the start.
        if (descriptor >= 0 && ::access (getPath().getFullPathName().toRawUTF8(), F_OK) != 0)
        {
            ::close (descriptor);
            descriptor = -1;
        }

        if (descriptor >= 0)
            return;
    }
   #else
    juce::ignoreUnused (folder, unnamed);
   #endif

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        name = makeName();
        descriptor = ::open (pathOf (name), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);

        if (descriptor >= 0)
        {
            openError = 0;
            return;
        }

        openError = errno;

        if (openError != EEXIST)
            break;
    }

    name = juce::File();
}

PendingFile::~PendingFile()
{
    if (descriptor >= 0)
        ::close (descriptor);

    if (name != juce::File())
        ::unlink (pathOf (name));
}

juce::File PendingFile::getPath() const
{
    if (name != juce::File() || descriptor < 0)
        return name;

    return juce::File ("/proc/self/fd/" + juce::String (descriptor));
}

int PendingFile::linkToName()
{
    const auto self = getPath();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto candidate = makeName();

        if (::linkat (AT_FDCWD, pathOf (self), AT_FDCWD, pathOf (candidate), AT_SYMLINK_FOLLOW) == 0)
        {
            name = candidate;
            return 0;
        }

        if (errno != EEXIST)
            return errno;
    }

    return EEXIST;
}

int PendingFile::commit (const juce::File& target)
{
    if (descriptor < 0)
        return openError != 0 ? openError : EBADF;

    // An unnamed file vanishes when closed: it takes a name first, then the target's.
    int error = name == juce::File() ? linkToName() : 0;

    if (::close (descriptor) != 0 && error == 0)
        error = errno;

    descriptor = -1;

    if (error == 0 && ::rename (pathOf (name), pathOf (target)) != 0)
        error = errno;

    if (error != 0)
    {
        if (name != juce::File())
            ::unlink (pathOf (name));
    }

    name = juce::File();
    return error;
}

TooLong tooLongPart (const juce::File& file)
{
    struct stat info = {};

    if (file == juce::File() || ::lstat (pathOf (file), &info) == 0)
        return TooLong::nothing;

    const int error = errno;

    if (error != ENAMETOOLONG && error != ENOENT)
        return TooLong::nothing;

    // The deepest folder the system finds tells the longest name its file system takes.
    const auto existing = deepestExisting (file.getParentDirectory());
    const auto longest = longestNameInExisting (existing);
    const auto tooLong = [longest] (const juce::File& f)
    { return f.getFileName().getNumBytesAsUTF8() > (size_t) longest; };

    if (tooLong (file))
        return TooLong::name;

    for (auto f = file.getParentDirectory(); f != existing && f.getParentDirectory() != f; f = f.getParentDirectory())
        if (tooLong (f))
            return TooLong::folderName;

    return error == ENAMETOOLONG ? TooLong::path : TooLong::nothing;
}

juce::String tooLongText (TooLong part)
{
    switch (part)
    {
        case TooLong::name:       return "its name is too long for this system";
        case TooLong::folderName: return "the name of a folder above it is too long for this system";
        case TooLong::path:       return "its path is too long for this system";
        case TooLong::nothing:    break;
    }

    return {};
}

namespace
{
juce::String folderTooLongText (TooLong part)
{
    switch (part)
    {
        case TooLong::name:       return "the folder's name is too long for this system";
        case TooLong::folderName: return "the name of a folder above it is too long for this system";
        case TooLong::path:       return "the path is too long for this system";
        case TooLong::nothing:    break;
    }

    return {};
}
} // namespace

juce::String makeFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return "the folder has no name";

    // A name the system can't take is said before anything is made.
    if (const auto part = tooLongPart (folder); part != TooLong::nothing)
        return folderTooLongText (part);

    // Up to the deepest entry that is there (a file in the path stops it), then down, one mkdir a level.
    juce::Array<juce::File> missing;
    juce::File existing = folder;
    struct stat info = {};

    while (::stat (pathOf (existing), &info) != 0)
    {
        const auto parent = existing.getParentDirectory();

        if (parent == existing)
            return "the folder " + existing.getFullPathName() + " isn't there";

        missing.insert (0, existing);
        existing = parent;
    }

    if (! S_ISDIR (info.st_mode))
        return existing == folder ? juce::String ("it's a file, not a folder")
                                  : "the path goes through a file: " + existing.getFullPathName();

    for (const auto& level : missing)
    {
        if (::mkdir (pathOf (level), 0777) == 0)
            continue;

        const int error = errno;

        if (error == EEXIST && ::stat (pathOf (level), &info) == 0 && S_ISDIR (info.st_mode))
            continue;  // made by someone else meanwhile

        // Something stands there that stat couldn't pass: a link that leads nowhere, or in a loop.
        if (error == EEXIST)
            return "the path goes through a link that leads nowhere: " + level.getFullPathName();

        return whyFolderWasNotMade (level, error, level == folder);
    }

    return {};
}

juce::String makeFolderFor (const juce::File& file)
{
    // A file where the folder should be is named: "it's a file" would read as the file itself.
    const auto folder = file.getParentDirectory();
    return folder.existsAsFile() ? "the path goes through a file: " + folder.getFullPathName() : makeFolder (folder);
}

juce::String whyFolderWasNotMade (const juce::File& folder, int error, bool asked)
{
    // A file system below takes shorter names than the one a check before asked.
    if (error == ENAMETOOLONG)
        return folderTooLongText (asked ? TooLong::name : TooLong::folderName);

    // A folder that takes no new entries may say only "no such file" (/proc): no reason then.
    auto text = "the folder " + folder.getParentDirectory().getFullPathName() + " can't be written";

    if (error != ENOENT)
        text << ": " << systemReason (error);

    return text;
}

juce::String replaceFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                                LinkAtTarget link)
{
    if (target == juce::File())
        return "Couldn't write a file without a name";

    juce::File file = target;

    if (link == LinkAtTarget::follow && file.isSymbolicLink())
    {
        if (char* real = ::realpath (pathOf (file), nullptr))
        {
            // A name that isn't text can't be written through the framework's files, and reading it
            // as text would step past its end.
            const bool text = isUtf8Text (real);
            const auto name = text ? juce::String::fromUTF8 (real) : escapedBytes (real);
            std::free (real);

            if (! text)
                return "Couldn't write " + target.getFullPathName() + " (it's a link to a name that isn't UTF-8 text: "
                       + name + ")";

            file = juce::File (name);
        }
    }

    // A name the system can't take is said as such before anything is written; a folder above it is
    // said by makeFolder.
    if (const auto part = tooLongPart (file); part == TooLong::name || part == TooLong::path)
        return "Couldn't write " + file.getFullPathName() + " (" + tooLongText (part) + ")";

    struct stat old = {};
    bool exists = false;

    if (link == LinkAtTarget::follow)
        exists = ::stat (pathOf (file), &old) == 0;
    else
        exists = ::lstat (pathOf (file), &old) == 0 && ! S_ISLNK (old.st_mode);  // a link is replaced, its mode not kept

    // Renaming over a folder, a device or a pipe would destroy it: only regular files are replaced.
    if (exists && ! S_ISREG (old.st_mode))
        return failure ("Couldn't write", file, S_ISDIR (old.st_mode) ? EISDIR : 0) + (S_ISDIR (old.st_mode) ? "" : " (not a regular file)");

    const auto folder = file.getParentDirectory();

    if (const auto why = makeFolderFor (file); why.isNotEmpty())
        return "Couldn't write " + file.getFullPathName() + " (" + why + ")";

    PendingFile temporary (folder, [&file] { return temporarySiblingFor (file); }, 0666);

    if (! temporary.isOpen())
        return failure ("Couldn't write", file, temporary.getOpenError());

    const int descriptor = temporary.getDescriptor();

    if (exists)
        ::fchmod (descriptor, old.st_mode & 07777);

    bool written = false;
    int error = 0;

    {
        DescriptorStream stream (descriptor);
        written = write != nullptr && write (stream);
        written = stream.flushBuffer() && written;
        error = stream.getError();
    }

    if (written && error == 0 && ::fsync (descriptor) != 0)
        error = errno;

    // The last moment the new file can still be dropped: once the process is interrupted, nothing
    // more is put in place.
    if (written && error == 0)
    {
        WorkerThread::noteCheck ("write " + file.getFileName());
        if (interrupted())
            return "Couldn't write " + file.getFullPathName() + " (interrupted)";
    }

    if (written && error == 0)
        error = temporary.commit (file);

    if (! written || error != 0)
        return failure ("Couldn't write", file, error);

    // The rename itself lives in the folder: sync it too, so it survives a power cut.
    const int folderDescriptor = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderDescriptor >= 0)
    {
        ::fsync (folderDescriptor);
        ::close (folderDescriptor);
    }

    return {};
}

juce::String withCrLf (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    std::string out;
    out.reserve (size + size / 32);

    for (size_t i = 0; i < size; ++i)
    {
        if (p[i] == '\r')
        {
            if (i + 1 < size && p[i + 1] == '\n')
                ++i;

            out += "\r\n";
        }
        else if (p[i] == '\n')
        {
            out += "\r\n";
        }
        else
        {
            out += p[i];
        }
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String replaceFileWithText (const juce::File& target, const juce::String& text)
{
    auto converted = withCrLf (text);

    if (converted.startsWithChar ((juce::juce_wchar) 0xfeff))
        converted = converted.substring (1);

    return replaceFileSafely (
        target, [&converted] (juce::OutputStream& out) { return out.write (converted.toRawUTF8(), converted.getNumBytesAsUTF8()); },
        LinkAtTarget::follow);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info = {};
    return file != juce::File() && ::stat (pathOf (file), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    struct stat info = {};

    // Checked before opening too: opening some devices has effects of its own.
    if (file == juce::File() || ::stat (pathOf (file), &info) != 0)
        return failure ("Couldn't read", file, file == juce::File() ? ENOENT : errno);

    if (! S_ISREG (info.st_mode))
        return failure ("Couldn't read", file, 0) + " (not a regular file)";

    const int descriptor = ::open (pathOf (file), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (descriptor < 0)
        return failure ("Couldn't read", file, errno);

    juce::String problem;

    if (::fstat (descriptor, &info) != 0)
        problem = failure ("Couldn't read", file, errno);
    else if (! S_ISREG (info.st_mode))
        problem = failure ("Couldn't read", file, 0) + " (not a regular file)";
    else if ((int64_t) info.st_size > maxBytes)
        problem = failure ("Couldn't read", file, 0) + " (too large)";

    if (problem.isEmpty())
    {
        // The file may change while it is read: read to its end, but never beyond maxBytes.
        out.setSize ((size_t) info.st_size);
        size_t total = 0;

        for (;;)
        {
            if (total == out.getSize())
            {
                if ((int64_t) total >= maxBytes)
                {
                    char probe;
                    const auto more = ::read (descriptor, &probe, 1);

                    if (more > 0)
                        problem = failure ("Couldn't read", file, 0) + " (too large)";
                    else if (more < 0)
                        problem = failure ("Couldn't read", file, errno);

                    break;
                }

                out.setSize ((size_t) std::min<int64_t> (maxBytes, (int64_t) total * 2 + 65536));
            }

            const auto got = ::read (descriptor, static_cast<char*> (out.getData()) + total, out.getSize() - total);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
            {
                problem = failure ("Couldn't read", file, errno);
                break;
            }

            if (got == 0)
                break;

            total += (size_t) got;
        }

        out.setSize (total);
    }

    ::close (descriptor);

    if (problem.isNotEmpty())
        out.reset();

    return problem;
}

} // namespace vl
