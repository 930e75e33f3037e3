/*
 * Hands each track audio a process-wide serial, maps a cache file read-only as its store, and
 * builds silent tracks for recording. mapFile frees the vector before mapping, so a failed map
 * leaves no samples at all.
 */
#include "TrackAudio.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

static uint64_t nextTrackAudioSerial()
{
    // Atomic so tracks built on different threads never share a number; pre-increment makes the
    // first serial 1.
    static std::atomic<uint64_t> counter { 0 };
    return ++counter;
}

TrackAudio::TrackAudio() : serial (nextTrackAudioSerial()) {}

std::unique_ptr<MappedFile> MappedFile::of (int descriptor)
{
    struct stat info;

    if (::fstat (descriptor, &info) != 0)
        return nullptr;

    // mmap cannot map zero bytes, and a size beyond size_t would be cut short by the cast.
    if (info.st_size <= 0 || (uint64_t) info.st_size > (uint64_t) SIZE_MAX)
    {
        errno = info.st_size == 0 ? EINVAL : EFBIG;
        return nullptr;
    }

    auto* address = ::mmap (nullptr, (size_t) info.st_size, PROT_READ, MAP_SHARED, descriptor, 0);

    if (address == MAP_FAILED)
        return nullptr;

    return std::unique_ptr<MappedFile> (new MappedFile (address, (size_t) info.st_size));
}

MappedFile::~MappedFile()
{
    ::munmap (data, size);
}

bool TrackAudio::mapFile (const juce::File& file)
{
    // Swapping with an empty vector frees its memory, which clear would keep.
    std::vector<float>().swap (samples);
    mapped.reset();

    // The descriptor is closed whether or not mapping worked; a mapping stays valid after close.
    if (const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC); fd >= 0)
    {
        mapped = MappedFile::of (fd);
        ::close (fd);
    }

    return mapped != nullptr;
}

std::shared_ptr<TrackAudio> makeEmptyTrackAudio (const juce::String& name, double rate)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->name = name;
    audio->sourceRate = rate;
    audio->sourceChannels = 1;

    // For example, 48000 Hz gives 480000 samples; a non-positive rate gives none.
    const double count = rate * 10.0;
    audio->samples.assign (count > 0.0 ? (size_t) count : 0, 0.0f);
    return audio;
}

} // namespace vl
