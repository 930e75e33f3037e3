#include "TrackExport.h"

#include "BounceConversion.h"
#include "ExportFiles.h"

#include "analysis/DecodedRecordingReader.h"
#include "session/PitchShifter.h"
#include "session/RenderPlan.h"
#include "session/WarpMap.h"
#include "session/WarpedClipRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vl
{

namespace
{
constexpr int blockSize = 32768;  // frames per block written
constexpr int maxChannels = 64;   // more in a header is damage, not a recording

/** Nearest integer, ties to even (the floating-point unit's default mode). */
int64_t roundToInt (double x) noexcept
{
    return (int64_t) std::nearbyint (x);
}

bool hasMovedMarker (const std::vector<WarpMarker>& markers) noexcept
{
    return std::any_of (markers.begin(), markers.end(), [] (const WarpMarker& m) { return m.source != m.destination; });
}

/** An item at the recording's rate: positions scaled by u and rounded, so an item's end lands on the
    same grid as the next item's start. */
RenderItem mapItem (const RenderItem& item, double u)
{
    RenderItem m;
    m.source = roundToInt (u * (double) item.source);
    m.destination = roundToInt (u * (double) item.destination);
    m.length = roundToInt (u * (double) (item.source + item.length)) - m.source;
    m.fadeIn = roundToInt (u * (double) item.fadeIn);
    m.fadeOut = roundToInt (u * (double) item.fadeOut);
    m.fadeInCurve = item.fadeInCurve;
    m.fadeOutCurve = item.fadeOutCurve;
    m.fadeInPivot = item.fadeInPivot;
    m.fadeOutPivot = item.fadeOutPivot;
    m.gain = item.gain;
    m.pitch = clampedPitch (item.pitch);
    m.audioStart = roundToInt (u * (double) item.audioStart);
    m.audioEnd = roundToInt (u * (double) item.audioEnd);

    m.warp.reserve (item.warp.size());

    for (const auto& marker : item.warp)
        m.warp.push_back ({ roundToInt (u * (double) marker.source), roundToInt (u * (double) marker.destination) });

    normaliseWarpMarkers (m.warp);
    return m;
}

/** The product of an item's fades at its own sample d; 1 outside both. */
double envelopeAt (const RenderItem& item, int64_t d) noexcept
{
    double e = 1.0;

    if (d < item.fadeIn)
        e = fadeCurve (((double) d + 0.5) / (double) item.fadeIn, item.fadeInCurve, item.fadeInPivot);

    if (d >= item.length - item.fadeOut)
        e *= fadeCurve (((double) (item.length - d) - 0.5) / (double) item.fadeOut, item.fadeOutCurve,
                        item.fadeOutPivot);

    return e;
}

/** How the recording differs from what the export opened, said of the export ("it got shorter
    during the export"), or the system's reason when it can't be looked at; "" when it doesn't. */
juce::String changeDuringExport (const FileState& opened, const FileState& now)
{
    const auto how = howFileChanged (opened, now);
    return how.isEmpty() || ! isKnown (now) ? how : how + " during the export";
}

/** Reads the recording in pieces of at most blockSize frames, all channels, as samples scaled to
    -1..1 (integers / 2^31; floats as they are, but silence for any that is not a number, infinite
    or beyond 1e30, counted in `invalid`).

    A read fails, and every later one with it, when the reader fails, when the file stream the
    framework reads through met an error (its reader gives silence for what was lost), or when the
    file is no longer what it was when it was opened (cut short, grown, rewritten even with its
    times put back, replaced, gone): what such a read gave can't be trusted. `why` then says which.
    Reads past the end the recording had when it was opened give silence, as that recording holds. */
class RecordingReader
{
public:
    RecordingReader (juce::AudioFormatReader& source, int channelCount, const juce::File& recording,
                     const FileState& openedAs, const juce::FileInputStream* sourceStream)
        : reader (source), decoded (dynamic_cast<DecodedRecordingReader*> (&source)), channels (channelCount),
          isFloat (source.usesFloatingPointData), file (recording), opened (openedAs), stream (sourceStream),
          buffer ((size_t) channelCount * blockSize, true), pointers ((size_t) channelCount + 1, nullptr)
    {
        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = buffer + (size_t) c * blockSize;
    }

    /** False, with `why` said, once the file is no longer what was opened or a read has failed. */
    bool stillAsOpened()
    {
        if (failed)
            return false;

        why = changeDuringExport (opened, fileStateOf (file));

        if (why.isEmpty() && stream != nullptr && stream->getStatus().failed())
            why = stream->getStatus().getErrorMessage().trim();

        why = why.substring (0, 1).toLowerCase() + why.substring (1);
        failed = why.isNotEmpty();
        return ! failed;
    }

    /** The recording's length in frames, as far as it is known. A decoded recording's is known once
        its decode has met the end; until then it cuts nothing short (reads past the end give
        silence), and a read that meets the end makes it known. */
    int64_t length() const noexcept
    {
        if (decoded == nullptr)
            return reader.lengthInSamples;

        const auto known = decoded->decodedLength();
        return known >= 0 ? known : std::numeric_limits<int64_t>::max() / 4;
    }

    /** Notes that the reader failed, saying how the file changed when it did; false. */
    bool readFailed()
    {
        if (stillAsOpened())
        {
            why = "reading it failed part-way through the export";
            failed = true;
        }

        return false;
    }

    /** Reads count <= blockSize frames from `from`; false when the read failed (see above). */
    bool read (int64_t from, int count)
    {
        if (failed)
            return false;

        if (! reader.read (pointers.data(), channels, from, count, false))
            return readFailed();

        if (! stillAsOpened())
            return false;

        if (isFloat)
            for (int c = 0; c < channels; ++c)
                invalid += silenceInvalidSamples (reinterpret_cast<float*> (pointers[(size_t) c]), count);

        return true;
    }

    /** Frame i of the last read, channel c. */
    double sample (int c, int i) const noexcept
    {
        const int raw = pointers[(size_t) c][i];

        if (isFloat)
        {
            float f;
            std::memcpy (&f, &raw, sizeof (f));
            return (double) f;
        }

        return (double) raw * (1.0 / 2147483648.0);
    }

    /** Frames [from, to) of every channel as floats; `to` comes back no further than the recording's
        length, when the read found it shorter. */
    bool readFloats (int64_t from, int64_t& to, std::vector<std::vector<float>>& out)
    {
        out.assign ((size_t) channels, std::vector<float> ((size_t) std::max<int64_t> (0, to - from), 0.0f));

        for (int64_t p = from; p < to;)
        {
            const auto n = (int) std::min<int64_t> (blockSize, to - p);

            if (! read (p, n))
                return false;

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    out[(size_t) c][(size_t) (p - from + i)] = (float) sample (c, i);

            p += n;
        }

        if (to > length())
        {
            to = std::max (from, length());

            for (auto& channel : out)
                channel.resize ((size_t) (to - from));
        }

        return true;
    }

    bool failed = false;
    juce::String why;     // when failed: how the file changed, or the system's reason
    int64_t invalid = 0;  // channel samples read as silence

private:
    juce::AudioFormatReader& reader;
    DecodedRecordingReader* const decoded;  // null for a recording the framework reads
    const int channels;
    const bool isFloat;
    const juce::File file;
    const FileState opened;
    const juce::FileInputStream* const stream;  // the framework reader's, owned by it; else null
    juce::HeapBlock<int> buffer;
    std::vector<int*> pointers;

    JUCE_DECLARE_NON_COPYABLE (RecordingReader)
};

/** A pitched or warped item's audio, made when it is first heard and dropped once it has played. */
struct RenderedItem
{
    size_t index = 0;
    int64_t start = 0;  // source-frame position of each channel's first sample
    std::vector<std::vector<float>> channels;
};

/** Renders item's audio range with 0.1 s margins: warped through its markers, or pitch-shifted. */
bool renderItem (const RenderItem& item, RecordingReader& recording, int channels, double rate, RenderedItem& rendered)
{
    const int64_t margin = roundToInt (0.1 * rate);
    const int64_t s = item.audioStart - margin;
    const int64_t e = item.audioEnd + margin;
    const double semitones = (double) item.pitch / 100.0;
    std::vector<std::vector<float>> source;
    rendered.channels.assign ((size_t) channels, {});

    if (hasMovedMarker (item.warp))
    {
        const int64_t warpMargin = roundToInt (0.5 * rate);
        const double ds = warpDestToSource (item.warp, (double) s);
        const double de = warpDestToSource (item.warp, (double) e);
        const int64_t r0 = std::max<int64_t> (0, (int64_t) std::floor (std::min ((double) s, ds)) - warpMargin);
        int64_t r1 = std::min<int64_t> ((int64_t) std::ceil (std::max ((double) e, de)) + warpMargin,
                                        recording.length());

        if (r1 > r0 && ! recording.readFloats (r0, r1, source))
            return false;

        auto shifted = item.warp;

        for (auto& marker : shifted)
        {
            marker.source -= r0;
            marker.destination -= r0;
        }

        for (int c = 0; c < channels; ++c)
        {
            const float* data = r1 > r0 ? source[(size_t) c].data() : nullptr;
            rendered.channels[(size_t) c] =
                renderWarpedClip (data, std::max<int64_t> (0, r1 - r0), rate, shifted, s - r0, e - r0, semitones);

            if (data != nullptr)
                source[(size_t) c] = {};  // done with this channel's input: keep memory to one item
        }

        rendered.start = s;
        return true;
    }

    const int64_t r0 = std::max<int64_t> (0, s);
    int64_t r1 = std::min (e, recording.length());
    rendered.start = r0;

    if (r1 <= r0)
        return true;

    if (! recording.readFloats (r0, r1, source))
        return false;

    if (r1 <= r0)
        return true;

    for (int c = 0; c < channels; ++c)
    {
        rendered.channels[(size_t) c] = pitchShiftClip (source[(size_t) c].data(), r1 - r0, rate, semitones);
        source[(size_t) c] = {};
    }

    return true;
}

/** The result of a track whose recording (by its file name) couldn't be read, and why. */
ExportFileResult unreadRecording (const juce::String& name, const juce::String& why)
{
    ExportFileResult result;
    result.error = "couldn't read " + name;
    result.reason = why;
    result.readFailed = true;
    return result;
}

/** exportTrackFile writing to `out` but naming `shownAs` in its texts: the file the user asked
    for, when `out` is a temporary file on the way to it. `sessionOpened`, when given, is what the
    recording was when the session opened it, which the export reads only while it still is;
    `exportOpened`, when given, receives what it was as the export opened it. */
ExportFileResult exportTrackFileShownAs (juce::AudioFormatManager& formats, const juce::File& recording,
                                         const juce::File& out, const juce::File& shownAs,
                                         const std::vector<RenderItem>& items, int64_t length, double sessionRate,
                                         const RoomTone* roomTone, const ExportProgress& progress,
                                         bool mono, const std::vector<juce::File>& recordings,
                                         const FileState* sessionOpened, FileState* exportOpened)
{
    juce::ScopedNoDenormals noDenormals;
    ExportFileResult result;

    // What the recording is as it is opened: a change from here on fails the export. Any change
    // since the session opened it means the session's lines are not of this file.
    const auto opened = fileStateOf (recording);

    if (exportOpened != nullptr)
        *exportOpened = opened;

    if (sessionOpened != nullptr)
    {
        if (const auto how = howFileChanged (*sessionOpened, opened); how.isNotEmpty())
        {
            if (! isKnown (opened))
                return unreadRecording (recording.getFileName(), how);

            result = unreadRecording (recording.getFileName(), "it changed after it was opened (" + how + ")");
            result.changedSinceOpened = true;
            return result;
        }
    }

    const juce::FileInputStream* stream = nullptr;
    const auto reader = opened.error == 0 ? openAudioFile (formats, recording, &stream) : nullptr;

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || ! (sessionRate > 0.0)
        || reader->numChannels > (unsigned int) maxChannels || reader->bitsPerSample > 32
        || reader->lengthInSamples < 0)
        return unreadRecording (recording.getFileName(), opened.error != 0 ? systemReason (opened.error) : juce::String());

    // The file's own format, as far as WAV can hold it.
    const double rate = reader->sampleRate;
    const int channels = std::max (1, (int) reader->numChannels);
    const int outputChannels = mono ? 1 : channels;
    const int sourceBits = (int) reader->bitsPerSample;
    const bool floatOutput = reader->usesFloatingPointData || sourceBits == 32;
    const int bits = floatOutput ? 32 : ((sourceBits == 8 || sourceBits == 16 || sourceBits == 24) ? sourceBits : 24);

    // Session samples to the file's samples.
    const double u = rate / sessionRate;
    std::vector<RenderItem> mapped;
    mapped.reserve (items.size());

    for (const auto& item : items)
        mapped.push_back (mapItem (item, u));

    std::stable_sort (mapped.begin(), mapped.end(),
                      [] (const RenderItem& a, const RenderItem& b) { return a.destination < b.destination; });

    const int64_t total = std::max<int64_t> (0, roundToInt (u * (double) length));
    const auto reach = itemReach (mapped);

    std::vector<char> rerender (mapped.size(), 0);

    for (size_t k = 0; k < mapped.size(); ++k)
        rerender[k] = (mapped[k].pitch != 0 || hasMovedMarker (mapped[k].warp)) && mapped[k].audioStart < mapped[k].audioEnd;

    result.sampleRate = rate;
    result.channels = outputChannels;
    result.bitsPerSample = bits;
    result.floatingPoint = floatOutput;
    result.length = total;

    for (const auto& original : recordings)
    {
        if (isSameFile (out, original) || isSameFile (shownAs, original))
        {
            result.error = "won't write over the original " + original.getFileName();
            return result;
        }
    }

    if (isSameFile (out, recording) || isSameFile (shownAs, recording))
    {
        result.error = "won't write over the original " + recording.getFileName();
        return result;
    }

    const bool withRoomTone = roomTone != nullptr && ! roomTone->loop.empty();
    RecordingReader source (*reader, channels, recording, opened, stream);
    juce::String mends;
    std::vector<RenderedItem> live;

    // Per source channel the mix, and the summed envelope, of one block; then the output integers.
    std::vector<std::vector<double>> mix ((size_t) channels, std::vector<double> (blockSize));
    std::vector<double> envelope (blockSize);
    juce::HeapBlock<int> outputBlock ((size_t) outputChannels * blockSize, true);
    std::vector<int*> outputPointers ((size_t) outputChannels + 1, nullptr);

    for (int c = 0; c < outputChannels; ++c)
        outputPointers[(size_t) c] = outputBlock + (size_t) c * blockSize;

    /** The rendered audio of item k, made now if it isn't yet; null when reading failed. */
    const auto renderedFor = [&] (size_t k) -> const RenderedItem*
    {
        for (const auto& r : live)
            if (r.index == k)
                return &r;

        RenderedItem r;
        r.index = k;

        if (! renderItem (mapped[k], source, channels, rate, r))
            return nullptr;

        live.push_back (std::move (r));
        return &live.back();
    };

    const auto addItem = [&] (size_t k, int64_t H, int n)
    {
        const auto& item = mapped[k];
        const int64_t from = std::max ({ H, item.destination, item.destination - item.source });
        const auto until = [&]
        {
            return std::min ({ item.destination + item.length, H + n, item.destination - item.source + source.length() });
        };

        auto to = until();

        if (to <= from)
            return true;

        const auto gain = (double) item.gain;
        const RenderedItem* rendered = nullptr;

        if (rerender[k])
        {
            if ((rendered = renderedFor (k)) == nullptr)
                return false;
        }
        else if (! source.read (from - item.destination + item.source, (int) (to - from)))
        {
            return false;
        }

        // The read may have met the end of a recording whose length wasn't known before.
        to = std::min (to, until());
        const auto count = (int) std::max<int64_t> (0, to - from);

        for (int j = 0; j < count; ++j)
        {
            const int64_t P = from + j;
            const int64_t d = P - item.destination;
            const double e = envelopeAt (item, d);
            const auto slot = (size_t) (P - H);
            envelope[slot] += e;

            if (rendered == nullptr)
            {
                for (int c = 0; c < channels; ++c)
                    mix[(size_t) c][slot] += e * gain * source.sample (c, j);

                continue;
            }

            const int64_t index = d + item.source - rendered->start;

            for (int c = 0; c < channels; ++c)
            {
                const auto& samples = rendered->channels[(size_t) c];

                if (index >= 0 && index < (int64_t) samples.size())
                    mix[(size_t) c][slot] += e * gain * (double) samples[(size_t) index];
            }
        }

        return true;
    };

    bool stopped = false;  // progress said stop

    const auto writeAll = [&] (juce::AudioFormatWriter& writer)
    {
        for (int64_t H = 0; H < total;)
        {
            const auto n = (int) std::min<int64_t> (blockSize, total - H);

            for (auto& channel : mix)
                std::fill (channel.begin(), channel.begin() + n, 0.0);

            std::fill (envelope.begin(), envelope.begin() + n, 0.0);

            // Renders of items that have played are no longer needed.
            live.erase (std::remove_if (live.begin(), live.end(),
                                        [&] (const RenderedItem& r)
                                        { return mapped[r.index].destination + mapped[r.index].length <= H; }),
                        live.end());

            // Every item still sounding at H, however long ago it started, then those starting in the block.
            for (auto k = (size_t) (std::upper_bound (reach.begin(), reach.end(), H) - reach.begin());
                 k < mapped.size() && mapped[k].destination < H + n; ++k)
                if (! addItem (k, H, n))
                    return false;

            if (withRoomTone)
            {
                const auto& loop = roomTone->loop;
                const auto loopLength = (int64_t) loop.size();

                for (int i = 0; i < n; ++i)
                {
                    const double e = std::min (envelope[(size_t) i], 1.0);
                    const double g = std::sqrt (std::max (0.0, 1.0 - e * e));

                    if (g <= 0.0)
                        continue;

                    // The loop is at the session rate: the nearest session sample, no interpolation.
                    auto index = roundToInt ((double) (H + i) / u) % loopLength;
                    index = index < 0 ? index + loopLength : index;
                    const double tone = (double) loop[(size_t) index] * g;

                    for (auto& channel : mix)
                        channel[(size_t) i] += tone;
                }
            }

            const double scale = std::ldexp (1.0, bits - 1);
            const int shift = 32 - bits;

            for (int oc = 0; oc < outputChannels; ++oc)
            {
                auto* dest = outputPointers[(size_t) oc];

                for (int i = 0; i < n; ++i)
                {
                    double x = mix[(size_t) oc][(size_t) i];

                    if (mono && channels > 1)
                    {
                        x = 0.0;

                        for (const auto& channel : mix)
                            x += channel[(size_t) i];

                        x /= (double) channels;
                    }

                    if (floatOutput)
                    {
                        const auto f = (float) x;
                        std::memcpy (dest + i, &f, sizeof (f));
                        continue;
                    }

                    // Rounded at the file's own depth (half away from zero), so the writer drops only zeros.
                    const double v = std::clamp (std::round (x * scale), -scale, scale - 1.0);
                    dest[i] = (int) (int32_t) ((uint32_t) (int32_t) v << shift);
                }
            }

            if (! writer.write (const_cast<const int**> (outputPointers.data()), n))
                return false;

            H += n;

            if (progress != nullptr && ! progress ((float) ((double) H / (double) total)))
            {
                stopped = true;
                return false;
            }
        }

        // What the decode had to mend is known once it has met the end; the file must still be the
        // one read when the output goes into place.
        if (auto* decoded = dynamic_cast<DecodedRecordingReader*> (reader.get()))
        {
            if (! decoded->finish())
                return source.readFailed();

            mends = decoded->describeMends();
        }

        return source.stillAsOpened();
    };

    // A folder that can't be written, or a length the disk can't hold, is refused before anything
    // is written, naming the file asked for.
    if (! checkRoomToWrite (out, shownAs, total * outputChannels * (bits / 8), result))
        return result;

    juce::WavAudioFormat wav;
    const auto outcome = writeAudioFileSafely (out, wav, rate, outputChannels, bits, writeAll);
    result.invalidSamples = source.invalid;

    if (outcome.ok())
    {
        result.ok = true;
        result.warnings = mends;
        return result;
    }

    if (stopped)
    {
        result.error = "stopped";
        result.stopped = true;
    }
    else if (source.failed)
    {
        result.error = "couldn't read " + recording.getFileName();
        result.reason = source.why;
        result.readFailed = true;
    }
    else
    {
        describeWriteFailure (outcome, shownAs, "couldn't write " + shownAs.getFileName(), result);
    }

    return result;
}
} // namespace

ExportFileResult exportTrackFile (juce::AudioFormatManager& formats, const juce::File& recording, const juce::File& out,
                                  const std::vector<RenderItem>& items, int64_t length, double sessionRate,
                                  const RoomTone* roomTone, const ExportProgress& progress, bool mono,
                                  const std::vector<juce::File>& recordings)
{
    return exportTrackFileShownAs (formats, recording, out, out, items, length, sessionRate, roomTone, progress, mono,
                                   recordings, nullptr, nullptr);
}

ExportFileResult exportTrackFile (juce::AudioFormatManager& formats, const TrackAudio& audio, const juce::File& out,
                                  const std::vector<RenderItem>& items, int64_t length, double sessionRate,
                                  const RoomTone* roomTone, const ExportProgress& progress, bool mono,
                                  const std::vector<juce::File>& recordings)
{
    if (audio.path.isEmpty())
        return unreadRecording (audio.name, {});

    return exportTrackFileShownAs (formats, juce::File (audio.path), out, out, items, length, sessionRate, roomTone,
                                   progress, mono, recordings, audio.opened ? &*audio.opened : nullptr, nullptr);
}

ExportFileResult exportTrackAs (juce::AudioFormatManager& formats, const TrackAudio& audio, const juce::File& out,
                                const ExportFormat& format, const std::vector<RenderItem>& items, int64_t length,
                                double sessionRate, const RoomTone* roomTone, const ExportProgress& progress,
                                bool mono, const std::vector<juce::File>& recordings)
{
    ExportFileResult result;

    if (audio.path.isEmpty())
        return unreadRecording (audio.name, {});

    const juce::File recording (audio.path);
    auto protectedFiles = recordings;
    protectedFiles.push_back (recording);

    if (format.format == 0 && format.sampleRate == 0 && format.bitDepth == 0)
        return exportTrackFile (formats, audio, out, items, length, sessionRate, roomTone, progress, mono, protectedFiles);

    // Through a bounce beside the output: refused before any of it is written when the output is a
    // recording, and every text names the output, not the bounce.
    for (const auto& original : protectedFiles)
    {
        if (isSameFile (out, original))
        {
            result.error = "won't write over the original " + original.getFileName();
            return result;
        }
    }

    const auto bounce = temporaryBounceFileFor (out);
    const ScopedFileDeleter deleteBounce (bounce);
    const auto half = [&progress] (float offset)
    {
        return progress == nullptr ? ExportProgress()
                                   : ExportProgress ([&progress, offset] (float x) { return progress (offset + 0.5f * x); });
    };

    FileState opened;
    result = exportTrackFileShownAs (formats, recording, bounce, out, items, length, sessionRate, roomTone, half (0.0f),
                                     mono, protectedFiles, audio.opened ? &*audio.opened : nullptr, &opened);

    if (! result.ok)
        return result;

    // The output goes into place only while the recording is still the one the bounce was read
    // from: it is looked at after every block of the conversion too.
    juce::String changed;
    const auto converting = [&changed, &opened, &recording, next = half (0.5f)] (float x)
    {
        changed = changeDuringExport (opened, fileStateOf (recording));
        return changed.isEmpty() && (next == nullptr || next (x));
    };

    const auto invalid = result.invalidSamples;
    const auto warnings = result.warnings;
    result = convertBounceFile (formats, bounce, out, format, 0, converting, protectedFiles);

    if (changed.isNotEmpty())
        return unreadRecording (recording.getFileName(), changed);

    result.invalidSamples += invalid;
    result.warnings = warnings;
    return result;
}

} // namespace vl
