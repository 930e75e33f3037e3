#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vl
{

/** The longest name, in bytes, of a file or folder on the file systems here (NAME_MAX). */
constexpr int maxNameBytes = 255;

/** The longest name, in bytes, that the file system holding folder takes, as the system says of
    its deepest existing folder; maxNameBytes when it can't tell. Any thread. */
int longestNameIn (const juce::File& folder);

/** name as a file name the way the framework makes one legal (createLegalFileName: the characters
    "#@,;:<>*^|?\/ left out, at most 128 characters, an ending after a dot in its last 12 kept), but
    keeping every other byte as it is, also those that aren't text, and cut further, between
    characters, to at most roomBytes bytes. Any thread. */
juce::String legalFileName (const juce::String& name, int roomBytes);

/** A hidden file name beside target for writing a replacement: "." + (part of) the target's name +
    the process id and a random part + ending. Unique per call, so two running instances never
    clash. It fits its folder's file system whenever target's name does: the part of target's name
    is cut, between characters, to leave room. Nothing is created. Any thread. */
juce::File temporarySiblingFor (const juce::File& target, const juce::String& ending = ".tmp");

/** A new file, open for writing (and reading), that takes a name only when it is complete. Where
    the file system can (Linux O_TMPFILE) it has no name at all until commit, so a crash leaves
    nothing behind; elsewhere, or when `unnamed` is false, it is created exclusively under a name
    `makeName` gives (asked again while the name is taken). Destroying it without a commit closes it
    and removes it. Any thread; one object per file. */
class PendingFile
{
public:
    PendingFile (const juce::File& folder, std::function<juce::File()> makeName, int mode = 0644, bool unnamed = true);
    ~PendingFile();

    bool isOpen() const noexcept { return descriptor >= 0; }
    int getDescriptor() const noexcept { return descriptor; }

    /** The system's error number when the file could not be made; 0 when it is open. */
    int getOpenError() const noexcept { return openError; }

    /** True while the file has no name in any folder. */
    bool isUnnamed() const noexcept { return isOpen() && name == juce::File(); }

    /** A path that opens this same file while it is open: its name, or its descriptor's entry in
        /proc for an unnamed one. */
    juce::File getPath() const;

    /** Gives the file a name and closes it, then renames it over target (atomic: a reader of the old
        file keeps it). The caller has synced it first. Returns 0 or the system's error number; on
        failure the file is gone and target is as it was. */
    int commit (const juce::File& target);

private:
    int linkToName();

    std::function<juce::File()> makeName;
    juce::File name;
    int descriptor = -1;
    int openError = 0;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

/** Writes to a file descriptor through a 64 KiB buffer and remembers the system's error number of
    the first write that failed, after which every write fails; a short write is tried again for
    the rest, so a file that can't grow says why (ENOSPC, EFBIG). Seekable, so audio writers can go
    back to their headers. Closes the descriptor when it goes if `closeAtEnd`. Any thread; one
    object per file. */
class DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream (int descriptorToUse, bool closeAtEnd = false);
    ~DescriptorStream() override;

    void flush() override { flushBuffer(); }
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position + (juce::int64) used; }
    bool write (const void* data, size_t size) override;

    /** Writes what is buffered; false once anything failed. */
    bool flushBuffer();

    int getDescriptor() const noexcept { return descriptor; }

    /** The system's error number of the first failure, or 0. */
    int getError() const noexcept { return error; }

private:
    static constexpr size_t bufferSize = 65536;

    const int descriptor;
    const bool closes;
    juce::HeapBlock<char> buffer;
    size_t used = 0;
    juce::int64 position = 0;
    int error = 0;

    void noteError (int e) noexcept;
    bool writeAll (const char* data, size_t size);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DescriptorStream)
};

/** What replaceFileSafely does with a symbolic link standing at the target's name. */
enum class LinkAtTarget
{
    replace,  // the link itself is replaced by the new file; what it points to is never touched
    follow    // the file it points to is replaced (a session or a settings file kept elsewhere)
};

/** The part of a path that is too long for the system to take, if any. */
enum class TooLong
{
    nothing,
    name,       // the last name is longer than its file system takes (NAME_MAX, 255 bytes here)
    folderName, // the name of a folder above it is
    path        // the whole path is longer than the system takes (PATH_MAX, 4096 bytes here)
};

/** What of file's path is too long, when the system refuses to look it up for its length
    (ENAMETOOLONG); below a folder that isn't there, where a lookup stops short, also a name longer
    than the deepest existing folder's file system takes. TooLong::nothing when file is there or its
    path fits. Any thread. */
TooLong tooLongPart (const juce::File& file);

/** The part that is too long, said of the file: "its name is too long for this system", "the name of
    a folder above it is too long for this system" or "its path is too long for this system"; empty
    for TooLong::nothing. */
juce::String tooLongText (TooLong part);

/** Makes folder with its missing parents. Returns "" when it is a folder (already, or now); else why
    not, to follow "couldn't make <folder>: " or to stand in brackets: "it's a file, not a folder",
    "the path goes through a file: " + that file's full path, "the folder's name is too long for this
    system" (or "the name of a folder above it ...", "the path is too long for this system"; nothing
    is made then), or "the folder " + the deepest existing folder's full path + " can't be written"
    (+ ": " + the system's reason where it tells one). Any thread. */
juce::String makeFolder (const juce::File& folder);

/** Makes the folder that file goes in, as makeFolder does, and says why not of the file: a file
    where that folder should be is "the path goes through a file: " + its full path. Any thread. */
juce::String makeFolderFor (const juce::File& file);

/** Why mkdir couldn't make folder, whose parent is there, in makeFolder's words: "the folder " + the
    parent's full path + " can't be written" (+ ": " + the system's reason where it tells one), or
    the name that is too long. `asked`: folder is the one asked for, not one on the way to it. Any
    thread. */
juce::String whyFolderWasNotMade (const juce::File& folder, int error, bool asked = true);

/** Replaces target with what `write` puts into the stream, never leaving a half-written file in its
    place: writes a new PendingFile beside it (named by temporarySiblingFor where it needs a name),
    flushes, checks every write, fsyncs, then renames it over target (atomic) and syncs the folder.
    Missing parent folders are created. A symbolic link at target is replaced itself, or followed so
    that the file it points to is replaced, as `link` says; an existing target's permissions are kept
    (a replaced link's are not: the new file takes the usual ones). `write` returns false when it
    failed itself.

    A name or a path too long for the system is said before anything is written ("(its name is too
    long for this system)", tooLongText). Just before the new file is put in place it makes a check
    (WorkerThread::noteCheck) of the work "write " + the name of the file it replaces; once the
    process is interrupted (session/Interrupt.h) nothing is put in place any more, and the reason is
    "(interrupted)".

    Returns "" on success. On any failure the temporary file is deleted, target is left as it was, and
    the text says why: "Couldn't write " + the full path, then " (disk full?)" when the disk is full,
    " (it is larger than this process may write)" past the process's file-size limit (whyNotWritten),
    or the reason in brackets (the system's, or makeFolder's). The stream is seekable (audio writers
    go back to their headers). Any thread; blocks on the disk. */
juce::String replaceFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                                LinkAtTarget link = LinkAtTarget::replace);

/** replaceFileSafely with text: UTF-8 without a byte-order mark, every line break CR LF. A link at
    target is followed: sessions and settings may be kept elsewhere behind one. */
juce::String replaceFileWithText (const juce::File& target, const juce::String& text);

/** The text with every line break (CR LF, LF or a lone CR) written as CR LF. */
juce::String withCrLf (const juce::String& text);

/** True when file is a regular file (after following links): not a folder, device, pipe or socket,
    which must never be opened as a recording or a session. */
bool isRegularFile (const juce::File& file);

/** Reads a whole regular file of at most maxBytes into out. Opens it without blocking and checks what
    it opened, so a pipe or a device named in place of a file is refused rather than read forever.
    Returns "" or a reason: "Couldn't read " + the full path + " (...)". */
juce::String readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& out);

} // namespace vl
