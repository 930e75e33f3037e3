#include "Recorder.h"

#include "ExportFiles.h"

#include "session/FileState.h"
#include "session/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

namespace
{
juce::String couldNotWrite (const juce::String& what) { return "Couldn't write " + what; }

int toInteger (float x) noexcept
{
    if (x <= -1.0f)
        return std::numeric_limits<int>::min();
    if (x >= 1.0f)
        return std::numeric_limits<int>::max();
    return (int) std::lround ((double) x * 2147483647.0);
}

uint64_t littleEndian (const unsigned char* p, int bytes) noexcept
{
    uint64_t v = 0;
    for (int i = bytes; --i >= 0;)
        v = (v << 8) | p[i];
    return v;
}

bool putLittleEndian (int descriptor, int64_t offset, uint64_t value, int bytes) noexcept
{
    unsigned char b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = (unsigned char) (value >> (8 * i));
    return ::pwrite (descriptor, b, (size_t) bytes, (off_t) offset) == bytes;
}

/** What a take holds once fitTakeHeaderToItsData is done with it. */
struct TakeOnDisk
{
    bool readable = false;
    int error = 0;        // the system's error number when it isn't, if there was one
    int64_t frames = 0;   // the whole sample frames its header claims
};

/** Leaves a take a readable WAV of what reached the disk: when its header claims more data than
    the file holds (the last header rewrite failed), or its writing failed (`cutShort`: the header
    was last written before the samples that did reach the disk), the sizes are set to the whole
    frames there and a partial frame at the end is cut off. Only bytes the file already has are
    written, so this works on a full disk. Not readable when the file has no complete header or
    can't be changed. */
TakeOnDisk fitTakeHeaderToItsData (const juce::File& file, bool cutShort)
{
    TakeOnDisk take;
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
    {
        take.error = errno;
        return take;
    }

    struct stat info = {};
    unsigned char header[1024] = {};
    const auto got = ::fstat (descriptor, &info) == 0 ? ::pread (descriptor, header, sizeof (header), 0) : -1;
    const auto size = (int64_t) info.st_size;
    if (got < 0)
        take.error = errno;

    if (got >= 12 && std::memcmp (header + 8, "WAVE", 4) == 0
        && (std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0))
    {
        const bool rf64 = std::memcmp (header, "RF64", 4) == 0;
        int64_t ds64 = -1, data = -1, blockAlign = 0, claimed = 0;

        for (int64_t pos = 12; pos + 8 <= got && data < 0;)
        {
            const auto* chunk = header + pos;
            const auto length = (int64_t) littleEndian (chunk + 4, 4);

            if (std::memcmp (chunk, "ds64", 4) == 0 && pos + 8 + 24 <= got)
                ds64 = pos + 8;
            else if (std::memcmp (chunk, "fmt ", 4) == 0 && pos + 8 + 14 <= got)
                blockAlign = (int64_t) littleEndian (chunk + 8 + 12, 2);
            else if (std::memcmp (chunk, "data", 4) == 0)
                data = pos + 8, claimed = length;

            pos += 8 + length + (length & 1);
        }

        if (rf64 && ds64 >= 0)
            claimed = (int64_t) littleEndian (header + ds64 + 8, 8);

        if (data >= 0 && blockAlign > 0 && data <= size && (! rf64 || ds64 >= 0))
        {
            auto frames = (size - data) / blockAlign;

            if (! rf64)
                frames = std::min (frames, (int64_t) (0xffffffffu - (uint32_t) data) / blockAlign);

            const auto bytes = frames * blockAlign;
            // As it is: readable already, and holding all there is of a take cut short.
            take.readable = claimed <= size - data && claimed % blockAlign == 0 && ! (cutShort && claimed != bytes);
            take.frames = claimed / blockAlign;

            if (! take.readable)
            {
                take.readable = ::ftruncate (descriptor, (off_t) (data + bytes)) == 0
                                && (rf64 ? putLittleEndian (descriptor, ds64, (uint64_t) (data - 8 + bytes), 8)
                                               && putLittleEndian (descriptor, ds64 + 8, (uint64_t) bytes, 8)
                                               && putLittleEndian (descriptor, ds64 + 16, (uint64_t) frames, 8)
                                         : putLittleEndian (descriptor, 4, (uint64_t) (data - 8 + bytes), 4)
                                               && putLittleEndian (descriptor, data - 4, (uint64_t) bytes, 4))
                                && ::fsync (descriptor) == 0;
                take.error = take.readable ? 0 : errno;
                take.frames = frames;
            }
        }
    }

    ::close (descriptor);

    if (! take.readable)
        take.frames = 0;

    return take;
}

/** "a.wav", "a.wav and b.wav", "a.wav, b.wav and c.wav". */
juce::String listOfNames (const juce::StringArray& names)
{
    juce::String text;
    for (int i = 0; i < names.size(); ++i)
        text << (i == 0 ? "" : (i == names.size() - 1 ? " and " : ", ")) << names[i];
    return text;
}
} // namespace

//==============================================================================
juce::String Recorder::Takes::describeProblems (double rate) const
{
    juce::String text;

    if (droppedBlocks > 0)
    {
        const auto seconds = rate > 0.0 ? (double) droppedSamples / rate : 0.0;
        text << (overflowed ? " (the disk couldn't keep up: " : " (") << juce::String (seconds, 2) << " s in "
             << juce::String (droppedBlocks) << (droppedBlocks == 1 ? " gap" : " gaps") << " recorded as silence)";
    }

    if (writeError.isNotEmpty())
        text << " " << writeError << ".";

    return text;
}

juce::String Recorder::Takes::describeKept() const
{
    juce::StringArray kept;
    for (int i = 0; i < files.size() && i < (int) keptSamples.size(); ++i)
        kept.add (juce::String (sampleRate > 0.0 ? (double) keptSamples[(size_t) i] / sampleRate : 0.0, 2) + " s of "
                  + files[i].getFileName());
    return listOfNames (kept);
}

//==============================================================================
Recorder::Recorder()
{
    for (auto& c : channelMap)
        c.store (-1);

    converted.resize (pieceSamples);
}

Recorder::~Recorder()
{
    finish();
}

void Recorder::drainUntil (const CancelCheck& stopped)
{
    while (! stopped())
    {
        drain();
        drainWake.wait (10);
    }
}

int Recorder::ringCapacity (double rate) noexcept
{
    return (int) std::clamp (30.0 * rate, 65536.0, 8388608.0);
}

//==============================================================================
void Recorder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                 int numOutputs, int numSamples,
                                                 const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            std::fill (outputs[i], outputs[i] + std::max (0, numSamples), 0.0f);

    pushInputs (inputs, numInputs, numSamples);
}

void Recorder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    for (auto& c : channelMap)
        c.store (-1);

    if (device == nullptr)
        return;

    const auto active = device->getActiveInputChannels();
    int next = 0;
    for (int i = 0; i < maxChannels; ++i)
        if (active[i])
            channelMap[(size_t) i].store (next++);
}

void Recorder::audioDeviceStopped() {}

void Recorder::mapInputsDirectly (int n) noexcept
{
    for (int i = 0; i < maxChannels; ++i)
        channelMap[(size_t) i].store (i < n ? i : -1);
}

//==============================================================================
juce::String Recorder::start (const std::vector<int>& inputChannels, const juce::Array<juce::File>& newFiles,
                              double rate)
{
    finish();

    const auto n = inputChannels.size();
    if (n == 0 || n != (size_t) newFiles.size() || ! (rate > 0.0))
        return "Nothing to record.";

    // Two takes in one file would leave one of them writing to a file no one can find.
    for (int i = 0; i < newFiles.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (newFiles[i] == newFiles[j])
                return couldNotWrite (newFiles[i].getFullPathName());

    // Every take is first opened under a temporary name, so a failure leaves the old files alone.
    std::vector<TrackState> states (n);
    std::vector<juce::File> written;   // files to delete when starting fails

    const auto fail = [&] (const juce::String& error)
    {
        states.clear();   // the writers finish their (empty) files before they go
        for (auto& f : written)
            f.deleteFile();
        return error;
    };

    const auto capacity = ringCapacity (rate);

    for (size_t i = 0; i < n; ++i)
    {
        const auto& target = newFiles.getReference ((int) i);

        if (const auto why = makeFolderFor (target); why.isNotEmpty())
            return fail (couldNotWrite (target.getFullPathName() + " (" + why + ")"));
        if (target.isDirectory())
            return fail (couldNotWrite (target.getFullPathName() + " (a folder stands at its name)"));

        const auto temp = temporarySiblingFor (target);  // a take is written here, then replaces target

        // A new file of its own: never one that someone else's is appended to. A folder that can't
        // be written is said as the export says it.
        const int descriptor = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                       0644);
        if (descriptor < 0)
        {
            const int error = errno;
            const auto problem = folderWriteProblem (target);
            const auto why = problem.isNotEmpty() ? problem : whyNotWritten (error);
            return fail (couldNotWrite (target.getFullPathName() + " (" + why + ")"));
        }

        written.push_back (temp);
        auto stream = std::make_unique<DescriptorStream> (descriptor, true);

        auto* rawStream = stream.get();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (rawStream, rate, 1, 24, {}, 0));
        if (writer == nullptr)
            return fail (couldNotWrite (target.getFileName()));
        stream.release();   // the writer owns it now

        // The header goes to the disk now: a take is a readable WAV from its start, whatever fails
        // later (a disk full before the first buffer would leave a file of no bytes at all).
        if (! rawStream->flushBuffer() || temp.getSize() != rawStream->getPosition())
        {
            const auto error = rawStream->getError();
            states[i].writer = std::move (writer);   // finished and deleted by fail
            const auto why = error != 0 ? " (" + whyNotWritten (error) + ")" : juce::String();
            return fail (couldNotWrite (target.getFullPathName() + why));
        }

        auto& state = states[i];
        state.channel = inputChannels[i];
        state.file = target;
        state.stream = rawStream;
        state.writer = std::move (writer);
        state.ring.assign ((size_t) capacity, 0.0f);
        state.fifo = std::make_unique<juce::AbstractFifo> (capacity);
        state.peaks = std::make_unique<PeakFifo>();
    }

    // All takes are open: put each in place of whatever its file held (rename replaces atomically).
    for (size_t i = 0; i < n; ++i)
    {
        const auto& target = states[i].file;
        if (std::rename (written[i].getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return fail (couldNotWrite (target.getFullPathName() + " (" + systemReason (errno) + ")"));
        written[i] = target;
    }

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        tracks.swap (states);
        sampleRate = rate;
        samplesRecorded.store (0);
        overflowed.store (false);
        writeFailed.store (false);
        busySamplesSeen = busyDroppedSamples.load();
        busyBlocksSeen = busyDroppedBlocks.load();
        owedSilence = droppedSamples = droppedBlocks = 0;
        recording.store (true);
    }

    files = newFiles;
    lastFlushMs = juce::Time::getMillisecondCounter();
    drainWake.reset();
    if (! drainThread.add ([this] (const CancelCheck& stopped) { drainUntil (stopped); }))
    {
        // Nothing could write the takes: they go again, empty.
        for (const auto& file : finish().files)
            file.deleteFile();
        return "Couldn't start writing the takes.";
    }
    return {};
}

Recorder::Takes Recorder::finish()
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (! recording.load())
            return {};
        recording.store (false);
    }

    // Waits for the drain loop however long it takes; from here on this thread is the only one
    // writing the files.
    drainThread.requestStop();
    drainWake.signal();
    drainThread.stop();
    drain();

    std::vector<TrackState> taken;
    int64_t trailingSilence = 0;
    Takes result;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        taken.swap (tracks);

        // Blocks dropped at the busy lock since the last block that got through. (A drop counted
        // after this point, by a callback that read `recording` just before it was cleared, is
        // left out: it belongs to the moment of stopping.)
        trailingSilence = owedSilence + takeBusyDrops();
        owedSilence = 0;

        result.lengthSamples = samplesRecorded.load();
        result.droppedBlocks = droppedBlocks;
        result.droppedSamples = droppedSamples;
    }

    for (auto& track : taken)
    {
        for (int64_t done = 0; done < trailingSilence;)
        {
            const auto piece = (int) std::min<int64_t> (pieceSamples, trailingSilence - done);
            writeSamples (track, silence.data(), piece);
            done += piece;
        }
    }

    flushTakes (taken);

    std::vector<juce::File> takeFiles;
    std::vector<int> errors;
    for (auto& track : taken)
    {
        takeFiles.push_back (track.file);
        errors.push_back (track.failed ? track.error : 0);
    }

    taken.clear();   // each writer rewrites its header and closes its file

    // A take whose writing failed keeps every sample that reached the disk, under a header that
    // says so; one that can't even be mended that far is named too. Each is named with why, those
    // with the same reason together.
    juce::StringArray reasons;
    std::vector<juce::StringArray> namesFor;
    for (size_t i = 0; i < takeFiles.size(); ++i)
    {
        const auto onDisk = fitTakeHeaderToItsData (takeFiles[i], errors[i] != 0);
        result.keptSamples.push_back (onDisk.frames);

        auto error = errors[i];
        if (error == 0 && ! onDisk.readable)
            error = onDisk.error != 0 ? onDisk.error : EIO;
        if (error == 0)
            continue;

        const auto why = whyNotWritten (error);
        if (! reasons.contains (why))
        {
            reasons.add (why);
            namesFor.emplace_back();
        }
        namesFor[(size_t) reasons.indexOf (why)].add (takeFiles[i].getFileName());
    }

    juce::StringArray parts;
    for (int r = 0; r < reasons.size(); ++r)
        parts.add (listOfNames (namesFor[(size_t) r]) + " (" + reasons[r] + ")");

    if (! parts.isEmpty())
        result.writeError = couldNotWrite (listOfNames (parts));

    result.sampleRate = sampleRate;
    result.files = files;
    result.overflowed = overflowed.load();
    lastTakes = result;
    return result;
}

juce::Array<juce::File> Recorder::stop()
{
    return finish().files;
}

double Recorder::getRecordedSeconds() const noexcept
{
    return sampleRate > 0.0 ? (double) samplesRecorded.load() / sampleRate : 0.0;
}

double Recorder::getBacklogSeconds() const noexcept
{
    // Only the message thread replaces `tracks`, so reading it here needs no lock.
    if (! recording.load() || ! (sampleRate > 0.0))
        return 0.0;

    int most = 0;
    for (const auto& track : tracks)
        most = std::max (most, track.fifo->getNumReady());
    return (double) most / sampleRate;
}

Recorder::DiskWait Recorder::waitWhileBehind (double seconds, double stallSeconds, const CancelCheck& stop,
                                              const Clock& clock) const
{
    auto lastBacklog = getBacklogSeconds();
    auto headwaySince = clock();

    while (getBacklogSeconds() > seconds)
    {
        if (stop != nullptr && stop())
            return DiskWait::stopped;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        const auto backlog = getBacklogSeconds();
        const auto now = clock();
        if (backlog < lastBacklog)
        {
            lastBacklog = backlog;
            headwaySince = now;
        }
        else if (now - headwaySince > stallSeconds * 1000.0)
        {
            return DiskWait::stalled;
        }
    }
    return DiskWait::caughtUp;
}

void Recorder::takeWaveformPeaks (std::vector<std::vector<std::pair<float, float>>>& perTrack)
{
    // No lock: only the message thread replaces `tracks`, and each peak FIFO has this thread as its
    // single consumer. Holding the lock here (while the vectors grow) would make the audio thread
    // drop blocks on every timer tick.
    perTrack.resize (tracks.size());

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        auto& peaks = *tracks[t].peaks;
        const auto ready = peaks.fifo.getNumReady();
        if (ready == 0)
            continue;

        int s1, n1, s2, n2;
        peaks.fifo.prepareToRead (ready, s1, n1, s2, n2);
        auto& out = perTrack[t];
        out.insert (out.end(), peaks.pairs.begin() + s1, peaks.pairs.begin() + s1 + n1);
        out.insert (out.end(), peaks.pairs.begin() + s2, peaks.pairs.begin() + s2 + n2);
        peaks.fifo.finishedRead (n1 + n2);
    }
}

//==============================================================================
void Recorder::pushInputs (const float* const* inputs, int numInputs, int numSamples) noexcept
{
    if (numSamples <= 0 || ! recording.load())
        return;

    const juce::SpinLock::ScopedTryLockType tryLock (lock);
    if (! tryLock.isLocked())
    {
        // Only this thread writes these: plain adds on atomics the message thread reads.
        busyDroppedSamples.fetch_add (numSamples);
        busyDroppedBlocks.fetch_add (1);
        return;
    }

    if (! recording.load())
        return;

    // Blocks dropped at the busy lock since the last block that got through: silence owed, in order.
    owedSilence += takeBusyDrops();

    int64_t freeSpace = std::numeric_limits<int64_t>::max();
    for (const auto& track : tracks)
        freeSpace = std::min<int64_t> (freeSpace, track.fifo->getFreeSpace());

    if (owedSilence > 0)
    {
        const auto zeros = std::min (owedSilence, freeSpace);
        for (auto& track : tracks)
            for (int64_t done = 0; done < zeros;)
            {
                const auto piece = (int) std::min<int64_t> (pieceSamples, zeros - done);
                appendToRing (track, silence.data(), piece);
                done += piece;
            }
        owedSilence -= zeros;
        freeSpace -= zeros;
    }

    if (owedSilence > 0 || freeSpace < numSamples)
    {
        // The disk lags by a whole ring: drop the block for every track (the takes stay aligned)
        // and owe its length as silence.
        overflowed.store (true);
        owedSilence += numSamples;
        droppedSamples += numSamples;
        droppedBlocks += 1;
        samplesRecorded.fetch_add (numSamples);
        return;
    }

    for (auto& track : tracks)
    {
        const auto index = track.channel >= 0 && track.channel < maxChannels
                               ? channelMap[(size_t) track.channel].load (std::memory_order_relaxed)
                               : -1;
        const float* input = index >= 0 && index < numInputs && inputs != nullptr ? inputs[index] : nullptr;

        for (int done = 0; done < numSamples;)
        {
            const auto piece = std::min (pieceSamples, numSamples - done);
            appendToRing (track, input != nullptr ? input + done : silence.data(), piece);
            done += piece;
        }
    }

    samplesRecorded.fetch_add (numSamples);
}

int64_t Recorder::takeBusyDrops() noexcept
{
    const auto busySamples = busyDroppedSamples.load() - busySamplesSeen;
    const auto busyBlocks = busyDroppedBlocks.load() - busyBlocksSeen;
    busySamplesSeen += busySamples;
    busyBlocksSeen += busyBlocks;
    droppedSamples += busySamples;
    droppedBlocks += busyBlocks;
    samplesRecorded.fetch_add (busySamples);
    return busySamples;
}

void Recorder::appendToRing (TrackState& track, const float* samples, int n) noexcept
{
    int s1, n1, s2, n2;
    track.fifo->prepareToWrite (n, s1, n1, s2, n2);
    std::copy (samples, samples + n1, track.ring.data() + s1);
    std::copy (samples + n1, samples + n1 + n2, track.ring.data() + s2);
    track.fifo->finishedWrite (n1 + n2);

    for (int i = 0; i < n; ++i)
    {
        track.blockMin = std::min (track.blockMin, samples[i]);
        track.blockMax = std::max (track.blockMax, samples[i]);

        if (++track.blockFill == peakBlock)
        {
            auto& peaks = *track.peaks;
            if (peaks.fifo.getFreeSpace() > 0)
            {
                int p1, m1, p2, m2;
                peaks.fifo.prepareToWrite (1, p1, m1, p2, m2);
                peaks.pairs[(size_t) (m1 > 0 ? p1 : p2)] = { track.blockMin, track.blockMax };
                peaks.fifo.finishedWrite (1);
            }
            track.blockMin = track.blockMax = 0.0f;
            track.blockFill = 0;
        }
    }
}

//==============================================================================
void Recorder::drain()
{
    for (auto& track : tracks)
    {
        const auto ready = track.fifo->getNumReady();
        if (ready == 0)
            continue;

        int s1, n1, s2, n2;
        track.fifo->prepareToRead (ready, s1, n1, s2, n2);
        writeSamples (track, track.ring.data() + s1, n1);
        writeSamples (track, track.ring.data() + s2, n2);
        track.fifo->finishedRead (n1 + n2);   // taken, written or not: the ring must never fill up
    }

    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastFlushMs >= (uint32_t) flushIntervalMs)
    {
        lastFlushMs = now;
        flushTakes (tracks);
    }
}

void Recorder::writeSamples (TrackState& track, const float* samples, int n)
{
    for (int done = 0; done < n && ! track.failed;)
    {
        const auto piece = std::min (pieceSamples, n - done);
        for (int i = 0; i < piece; ++i)
            converted[(size_t) i] = toInteger (samples[done + i]);

        const int* channels[] = { converted.data(), nullptr };
        if (! track.writer->write (channels, piece) || track.stream->getError() != 0)
            noteFailure (track, track.stream->getError());  // the writer refuses everything after it
        done += piece;
    }
}

void Recorder::flushTakes (std::vector<TrackState>& takes)
{
    // Rewrites each header with the length so far and hands the data to the system, so a crash
    // leaves takes that read as everything written up to here.
    for (auto& track : takes)
    {
        if (track.failed)
            continue;

        track.writer->flush();
        if (! track.stream->flushBuffer())
            noteFailure (track, track.stream->getError());
        else if (::fsync (track.stream->getDescriptor()) != 0)
            noteFailure (track, errno);
    }
}

void Recorder::noteFailure (TrackState& track, int error)
{
    track.failed = true;
    track.error = error != 0 ? error : EIO;
    writeFailed.store (true);
}

//==============================================================================
std::vector<InputChannel> activeInputChannels (juce::AudioIODevice* device)
{
    std::vector<InputChannel> result;
    if (device == nullptr)
        return result;

    const auto names = device->getInputChannelNames();
    const auto active = device->getActiveInputChannels();
    for (int i = 0; i < std::min (names.size(), 64); ++i)
        if (active[i])
            result.push_back ({ i, names[i] });
    return result;
}

void computeWaveformPeaks (std::vector<float>& minima, std::vector<float>& maxima, const float* samples, int64_t count)
{
    const auto blocks = count > 0 ? (size_t) ((count + 255) / 256) : 0;
    minima.assign (blocks, 0.0f);
    maxima.assign (blocks, 0.0f);

    for (size_t k = 0; k < blocks; ++k)
    {
        const auto begin = (int64_t) k * 256;
        const auto end = std::min (begin + 256, count);
        float lo = 0.0f, hi = 0.0f;
        for (auto i = begin; i < end; ++i)
        {
            lo = std::min (lo, samples[i]);
            hi = std::max (hi, samples[i]);
        }
        minima[k] = lo;
        maxima[k] = hi;
    }
}

juce::String takeFolderName (juce::Time start)
{
    return start.formatted ("%Y-%m-%d %H-%M-%S");
}

TakeFolder createTakeFolder (const juce::File& recordingsFolder, juce::Time start)
{
    const auto name = takeFolderName (start);

    // Nothing is made on the way to a folder that can't be made (a path too long, through a file).
    if (const auto why = makeFolder (recordingsFolder); why.isNotEmpty())
        return { {}, couldNotWrite (recordingsFolder.getFullPathName() + " (" + why + ")") };

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto folder = recordingsFolder.getChildFile (attempt == 1 ? name : name + " (" + juce::String (attempt) + ")");

        // mkdir fails when the name exists, so two recordings can never share a folder.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
            return { folder, {} };

        if (const int error = errno; error != EEXIST)
            return { {}, couldNotWrite (folder.getFullPathName() + " (" + whyFolderWasNotMade (folder, error) + ")") };
    }

    return { {}, couldNotWrite (recordingsFolder.getChildFile (name).getFullPathName()
                                + " (every name it could take is taken)") };
}

} // namespace vl
