/*
 * Implements the key script's commands for tracks and recording, warp and tempo, export, and
 * measuring. Each command is a free function taking the run and its argument text, and
 * addToolCommands registers them under their command words. Commands read arguments through
 * KeyScriptRun's helpers, act on the editor's session and timeline, then print a report line. Bad
 * track or line indices mostly just return, while refusals and failures go through fail, which
 * counts them. The five warp tool commands share one wrapper that acts, refreshes the recommended
 * timing and counts markers.
 */
#include "app/HeadlessExport.h"
#include "app/KeyScriptRun.h"

#include "main/TrackMenu.h"
#include "session/Interrupt.h"
#include "session/RenderPlan.h"
#include "session/SessionFile.h"
#include "session/WarpMap.h"

#include <algorithm>
#include <cmath>

// The script's commands for tracks and recording, warp and tempo, export, and measuring.

namespace vl
{

namespace
{
// The fake feed's checks, one a block, as a worker watcher hears them (a test holds a take there).
constexpr const char* fakeInputWork = "Velmora fake input";

using script::fixed;
using script::integer;
using script::readDouble;
using script::readInt;
using script::utf8;

// Converts a linear peak to decibels. Zero or a negative value reads as -100 dB, so log10 never
// sees a non-positive value. For example, 0.5 gives about -6.0 dB.
double dBOf (float linear)
{
    return linear > 0.0f ? 20.0 * std::log10 ((double) linear) : -100.0;
}

//==============================================================================
// Tracks and recording.

void colour (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    const int track = readInt (KeyScriptRun::piece (a, 0));
    const int index = readInt (KeyScriptRun::piece (a, 1));
    // An out-of-range track or colour index leaves everything unchanged and counts no failure.
    if (! r.isTrack (track) || index < 0 || index >= (int) trackColours.size())
        return;
    r.editor.session.tracks[(size_t) track].colour = trackColours[(size_t) index].argb;
    r.editor.timeline.refresh();
}

// Arguments are TRACK,INPUT. The track is armed and the second argument, read as an integer,
// becomes its input. An unknown track does nothing.
void arm (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    const int track = readInt (KeyScriptRun::piece (a, 0));
    if (! r.isTrack (track))
        return;
    auto& t = r.editor.session.tracks[(size_t) track];
    t.armed = true;
    t.input = readInt (KeyScriptRun::piece (a, 1));
    r.editor.timeline.refresh();
}

// Simulates a take of the given seconds. It starts recording, then pushes 512-sample blocks to the
// recorder: each track's own audio at the same position when it has enough, otherwise zeros. It
// then prints how long was recorded on how many tracks.
void fakeRecording (KeyScriptRun& r, const juce::String& text)
{
    // The feed waits while the recorder's disk thread is this far behind, and gives up once it has
    // made no headway for the time limit: a stalled disk must not hang the run.
    constexpr double backlogLimitSeconds = 5.0;
    constexpr double stallLimitSeconds = 60.0;

    auto& editor = r.editor;
    const int n = r.trackCount();

    // A take longer than a session may be would never be read in, and would fill the disk first.
    const double seconds = readDouble (text);
    // Checked before anything starts, so a refused length leaves the recorder alone and still
    // prints a report line with zeros.
    if (seconds > sessionFileLimits::maxTimelineHours * 3600.0)
    {
        r.fail ("fakerec: a take of at most " + juce::String (sessionFileLimits::maxTimelineHours) + " hours, not "
                + text + " s");
        r.print ("fakerec: 0.00 s recorded on 0 tracks\n");
        return;
    }

    editor.recorder.mapInputsDirectly (n);
    // A take whose folder or file couldn't be made is a failure; a refusal (nothing armed) is not.
    if (const auto failure = editor.startRecording (true); failure.isNotEmpty())
        r.fail (failure);

    const double wanted = seconds * r.rate();
    // A NaN or infinite length yields no blocks, a negative one clamps to 0, and the 4.0e18 cap
    // keeps the cast to int64_t in range. For example, 2.5 s at 48000 Hz gives 120000 samples: 234
    // full blocks and a last one of 192.
    const auto total = std::isfinite (wanted) ? (int64_t) std::clamp (wanted, 0.0, 4.0e18) : (int64_t) 0;
    const std::vector<float> zeros (512, 0.0f);
    // One pointer per track, rewritten every block; the single block of zeros serves every track
    // that lacks audio there.
    std::vector<const float*> inputs ((size_t) n, zeros.data());

    // An interrupt ends the take at the next block; what was fed is kept, a whole file.
    const auto interruptedAtBlock = interruptCheck (fakeInputWork);
    // interruptedAtBlock is checked once per block under the fake feed's work name. The plain
    // lambda is what the disk wait polls, so an interrupt also ends a wait.
    const auto interruptedWhileWaiting = [] { return interrupted(); };

    // Ends at the take's length, as soon as the recorder is no longer recording, or on an
    // interrupt.
    for (int64_t position = 0;
         total >= 1 && position < total && editor.recorder.isRecording() && ! interruptedAtBlock(); position += 512)
    {
        const int count = (int) std::min<int64_t> (512, total - position);
        for (int i = 0; i < n; ++i)
        {
            const auto& audio = editor.session.tracks[(size_t) i].audio;
            // A track's audio is used only when it covers the whole block. The last partial
            // stretch of a shorter track is fed as zeros instead of being read past its end.
            const bool holds = audio != nullptr && audio->size() >= position + count;
            inputs[(size_t) i] = holds ? audio->data() + position : zeros.data();
        }
        editor.recorder.pushInputs (inputs.data(), n, count);

        // After each block the feed waits while the disk thread is backlogLimitSeconds behind. A
        // stopped wait just ends the loop, while a stall with no headway for stallLimitSeconds is
        // counted as a failure.
        const auto waited =
            editor.recorder.waitWhileBehind (backlogLimitSeconds, stallLimitSeconds, interruptedWhileWaiting);
        if (waited == Recorder::DiskWait::stopped)
            break;
        if (waited == Recorder::DiskWait::stalled)
        {
            r.fail ("the recorder stopped writing its takes to disk; the fake recording ends at "
                    + juce::String ((double) position / r.rate(), 2) + " s");
            break;
        }
    }

    // Refreshes the editor from the recorder before the report. The report gives the recorder's
    // own recorded seconds, not the samples fed, and the size of recordingTrackIds.
    editor.updateWhileRecording();
    const auto tracks = (int64_t) editor.recordingTrackIds.size();
    r.print ("fakerec: " + fixed (editor.recorder.getRecordedSeconds(), 2) + " s recorded on " + integer (tracks)
             + (tracks == 1 ? " track\n" : " tracks\n"));
}

// Stops the take, then prints one line per track. Each line gives its audio name, its file name or
// "empty" when the audio has no path, its length, how many clips sit on it and its sync offset.
void stopRecording (KeyScriptRun& r, const juce::String&)
{
    auto& editor = r.editor;
    // A take that couldn't be written whole, or read in, is a failure.
    if (const auto failure = editor.stopRecording (true); failure.isNotEmpty())
        r.fail (failure);
    for (int i = 0; i < r.trackCount(); ++i)
    {
        const auto& track = editor.session.tracks[(size_t) i];
        const auto* audio = track.audio.get();
        int lines = 0;
        for (const auto& clip : editor.session.edit.clips)
            lines += clip.track == i ? 1 : 0;
        // syncs may be shorter than the track list; a track past its end reports an offset of 0.
        const auto offset = (size_t) i < editor.session.edit.syncs.size() ? editor.session.edit.syncs[(size_t) i].offset : 0;
        const bool recorded = audio != nullptr && audio->path.isNotEmpty();
        r.print ("track " + integer (i) + " " + utf8 (audio != nullptr ? audio->name : juce::String()) + ": "
                 + (recorded ? utf8 (juce::File (audio->path).getFileName()) : std::string ("empty")) + ", "
                 + fixed (audio != nullptr ? (double) audio->size() / r.rate() : 0.0, 2) + " s, " + integer (lines)
                 + " lines, offset " + fixed ((double) offset / r.rate(), 3) + " s\n");
    }
}

void import (KeyScriptRun& r, const juce::String& text)
{
    // Arguments are TRACK,PATH, split at the first comma only, so the path may itself hold commas.
    const int comma = text.indexOfChar (',');
    const int track = readInt (comma < 0 ? text : text.substring (0, comma));
    if (! r.isTrack (track))
        return;
    const auto path = script::unquoted (comma < 0 ? juce::String() : text.substring (comma + 1));
    // An empty path would be the current folder itself.
    if (path.isEmpty())
    {
        r.fail ("import: needs a file");
        return;
    }
    const auto file = r.fileNamed (path);
    // An invalid File means fileNamed has already counted and said the failure.
    if (file == juce::File())
        return;
    // Success is judged by the track's audio pointer changing across replaceTrackAudio. An
    // unchanged pointer, or a track that no longer exists, is a failure described with the status
    // line's text.
    const auto before = r.editor.session.tracks[(size_t) track].audio;
    r.editor.replaceTrackAudio (track, file, false, true);
    if (! r.isTrack (track) || r.editor.session.tracks[(size_t) track].audio == before)
        r.fail ("couldn't read " + file.getFullPathName() + " into track " + juce::String (track) + ": "
                + r.editor.statusLine.getText());
}

//==============================================================================
// Warp and tempo.

/** The clip line every clip warp command prints. */
void printWarpClip (KeyScriptRun& r, const juce::String& n, int clip)
{
    // Marker times are seconds from the clip's audio start, printed source>destination. For
    // example, at 48000 Hz a marker at audioStart+24000 moved to audioStart+36000 prints
    // 0.500>0.750. The zoom is given as milliseconds a pixel.
    const auto& c = r.editor.session.edit.clips[(size_t) clip];
    std::string markers;
    for (const auto& m : c.warp)
        markers += fixed ((double) (m.source - c.audioStart) / r.rate(), 3) + ">"
                 + fixed ((double) (m.destination - c.audioStart) / r.rate(), 3) + " ";
    r.print ("clip " + utf8 (n) + " (" + fixed ((double) (c.audioEnd - c.audioStart) / r.rate(), 2) + " s long, "
             + fixed (1000.0 * r.editor.timeline.getSamplesPerPixel() / r.rate(), 1)
             + " ms a pixel): " + integer ((int64_t) c.warp.size()) + " markers: " + markers + "(undo: "
             + utf8 (r.undoLabel()) + ")\n");
}

/** The point in a clip's warp strip where the audio t seconds after its audio start plays. */
juce::Point<int> warpPoint (KeyScriptRun& r, int clip, double t)
{
    const auto& c = r.editor.session.edit.clips[(size_t) clip];
    // t is a playing time, so it is mapped back through the clip's warp to the source sample the
    // strip is drawn at, rounded to the nearest sample.
    const auto source = std::llrint (warpDestToSource (c.warp, t * r.rate() + (double) c.audioStart));
    return r.editor.timeline.warpPointOnScreen (clip, source);
}

// Arguments are LINE,SECONDS. The clip is found again by id after the double click, because the
// clip list may have changed and moved it to another index; nothing prints if no clip has that id.
void warpDoubleClick (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    const int clip = r.lineClip (readInt (KeyScriptRun::piece (a, 0)));
    if (clip < 0)
        return;
    const int id = r.editor.session.edit.clips[(size_t) clip].id;
    r.editor.timeline.simulateDoubleClick (warpPoint (r, clip, readDouble (KeyScriptRun::piece (a, 1))));
    for (size_t i = 0; i < r.editor.session.edit.clips.size(); ++i)
        if (r.editor.session.edit.clips[i].id == id)
            printWarpClip (r, KeyScriptRun::piece (a, 0), (int) i);
}

void warpDrag (KeyScriptRun& r, const juce::String& text)
{
    const auto a = KeyScriptRun::arguments (text);
    const int clip = r.lineClip (readInt (KeyScriptRun::piece (a, 0)));
    if (clip < 0)
        return;
    auto& timeline = r.editor.timeline;
    const int id = r.editor.session.edit.clips[(size_t) clip].id;
    const auto from = warpPoint (r, clip, readDouble (KeyScriptRun::piece (a, 1)));
    // The drag distance is given in milliseconds and turned into pixels at the current zoom. For
    // example, 50 ms at 48000 Hz with 100 samples a pixel is 2400 samples, or 24 pixels. A
    // non-finite result, as with a zoom of 0, drags nothing, and the clamp keeps lrint in int
    // range.
    const double pixels = (readDouble (KeyScriptRun::piece (a, 2)) / 1000.0 * r.rate()) / timeline.getSamplesPerPixel();
    const int distance = std::isfinite (pixels) ? (int) std::lrint (std::clamp (pixels, -1.0e6, 1.0e6)) : 0;

    // The hover is simulated first so the report shows what the timeline says at the grab point
    // before the drag.
    r.print ("cursor there: " + utf8 (timeline.simulateHover (from)) + "; ");
    // A fourth argument of exactly "ctrl" adds the Ctrl modifier to the left button.
    const int modifiers = juce::ModifierKeys::leftButtonModifier
                        | (KeyScriptRun::piece (a, 3) == "ctrl" ? juce::ModifierKeys::ctrlModifier : 0);
    timeline.simulateDrag (from, from + juce::Point<int> (distance, 0), modifiers);
    for (size_t i = 0; i < r.editor.session.edit.clips.size(); ++i)
        if (r.editor.session.edit.clips[i].id == id)
            printWarpClip (r, KeyScriptRun::piece (a, 0), (int) i);
}

// Lists the track's word starts that fall strictly inside the clip's audio, as seconds from the
// audio start after warping, then prints the clip line.
void warpInfo (KeyScriptRun& r, const juce::String& text)
{
    const int clip = r.lineClip (readInt (text));
    if (clip < 0)
        return;
    const auto& c = r.editor.session.edit.clips[(size_t) clip];
    std::string starts;
    for (const auto w : r.editor.timeline.wordStartsForTrack (c.track))
        if (w > c.audioStart && w < c.audioEnd)
            starts += fixed ((warpSourceToDest (c.warp, (double) w) - (double) c.audioStart) / r.rate(), 3) + " ";
    r.print ("word starts: " + starts + "\n");
    printWarpClip (r, text, clip);
}

void warpSelect (KeyScriptRun& r, const juce::String& text)
{
    const int clip = r.lineClip (readInt (text));
    if (clip < 0)
        return;
    // Makes the line's clip the only selected one, then refreshes the recommended timing before
    // printing.
    r.editor.timeline.selectedClipIds = { r.editor.session.edit.clips[(size_t) clip].id };
    r.editor.updateRecommendedTiming();
    printWarpClip (r, text, clip);
}

/** The five warp tool commands: act, refresh, then count the show's warp markers. */
KeyScriptRun::Handler warpTool (const char* token, std::function<void (MainComponent&)> act)
{
    // token and act are captured by value because the handler outlives this call in the command
    // table.
    return [token, act] (KeyScriptRun& r, const juce::String&)
    {
        act (r.editor);
        r.editor.updateRecommendedTiming();
        int64_t all = 0, moved = 0;
        for (const auto& clip : r.editor.session.edit.clips)
            for (const auto& m : clip.warp)
            {
                ++all;
                // A marker counts as moved when its destination differs from its source.
                moved += m.destination != m.source ? 1 : 0;
            }
        r.print (std::string (token) + ": " + integer (all) + " markers in the show, " + integer (moved)
                 + " moved (undo: " + utf8 (r.undoLabel()) + ")\n");
    };
}

void warp (KeyScriptRun& r, const juce::String& text)
{
    // Only the exact text "on" enables warp; anything else turns it off. The report shows the
    // session's flag and the timeline's warp mode separately, so a mismatch is visible.
    r.editor.setWarpEnabled (text == "on");
    r.editor.updateRecommendedTiming();
    r.print ("warp " + integer (r.editor.session.warpOn ? 1 : 0) + " (timeline "
             + integer (r.editor.timeline.warpMode ? 1 : 0) + ")\n");
}

void tempo (KeyScriptRun& r, const juce::String& text)
{
    auto& editor = r.editor;
    // "off" keeps the current BPM and bar one. Otherwise the arguments are BPM,BARONE with bar one
    // in seconds, and an empty bar one keeps the current one.
    if (text == "off")
    {
        editor.setTempo (false, editor.session.bpm, editor.session.barOne, true);
    }
    else
    {
        const auto a = KeyScriptRun::arguments (text);
        const auto barOne = KeyScriptRun::piece (a, 1);
        editor.setTempo (true, readDouble (KeyScriptRun::piece (a, 0)),
                         barOne.isEmpty() ? editor.session.barOne : r.samples (readDouble (barOne)), true);
    }
    editor.updateRecommendedTiming();

    auto& timeline = editor.timeline;
    // A grid under 1 ms reports a step of 0. The probe at 1.03 s shows where one fixed time lands
    // after snapping.
    const double step = timeline.gridMs < 1 ? 0.0 : timeline.gridStep() / r.rate();
    const auto at = (int64_t) (1.03 * r.rate());
    r.print ("tempo " + integer (editor.session.tempoOn ? 1 : 0) + ", " + fixed (editor.session.bpm, 1)
             + " BPM, bar 1 at " + fixed ((double) editor.session.barOne / r.rate(), 3) + " s; grid step "
             + fixed (step, 4) + " s; snap(1.03 s) = " + fixed ((double) timeline.snapToGrid (at) / r.rate(), 4)
             + " s\n");
}

//==============================================================================
// Export.

/** Reads exportwith:'s FORMAT (TYPE,RATE,BITS,DITHER; empty leaves the default) into format, or
    says which value isn't one. */
juce::String readExportFormat (const juce::String& text, ExportFormat& format)
{
    if (text.isEmpty())
        return {};

    const auto a = KeyScriptRun::arguments (text);
    // Exactly four pieces are needed; a partial format is refused rather than filled with
    // defaults.
    if (a.size() != 4)
        return "exportwith: FORMAT wants TYPE,RATE,BITS,DITHER, not " + text;

    const int type = readInt (a[0]), rate = readInt (a[1]), bits = readInt (a[2]), dither = readInt (a[3]);
    if (type < 0 || type > 2)
        return "exportwith: TYPE wants 0 (WAV), 1 (AIFF) or 2 (FLAC), not " + a[0];
    if (rate < 0)
        return "exportwith: RATE wants 0 (as recorded) or a rate in Hz, not " + a[1];
    if (bits != 0 && bits != 16 && bits != 24 && bits != 32)
        return "exportwith: BITS wants 0 (as recorded), 16, 24 or 32, not " + a[2];
    if (dither != 0 && dither != 1)
        return "exportwith: DITHER wants 1 or 0, not " + a[3];

    // format is written only after every value passes, so a refusal leaves the caller's default
    // untouched.
    format = { type, rate, bits, dither != 0 };
    return {};
}

void exportWith (KeyScriptRun& r, const juce::String& text)
{
    juce::StringArray parts;
    // Arguments are FOLDER|MIX|TRACKS|FORMAT. A missing piece reads as empty, so with no FORMAT
    // the default format stays.
    parts.addTokens (text, "|", {});
    ExportChoice choice;
    // An empty folder would be the current folder itself.
    const auto refusal =
        parts[0].isEmpty() ? juce::String ("exportwith: needs a folder") : readExportFormat (parts[3], choice.format);
    if (refusal.isNotEmpty())
    {
        r.print ("export: " + utf8 (refusal) + "\n");
        r.fail (refusal);
        return;
    }
    juce::String notFound;
    const auto folder = r.fileNamed (parts[0], &notFound);
    // A missing folder is only printed here, since fileNamed has already counted the failure.
    if (folder == juce::File())
    {
        r.print ("export: " + utf8 (notFound) + "\n");
        return;
    }
    choice.folder = folder.getFullPathName();
    // "together" mixes and "mono" asks for mono; any other word sets neither.
    choice.mix = parts[1] == "together";
    choice.mono = parts[1] == "mono";
    if (parts.size() > 2 && parts[2] != "all")
    {
        // The track list starts as all zeros, one entry per track, and each valid index gets 1.
        // Out-of-range indices are skipped, so a list with none valid selects no tracks.
        choice.tracks.assign ((size_t) r.trackCount(), 0);
        for (const auto& index : KeyScriptRun::arguments (parts[2]))
            if (const int track = readInt (index); r.isTrack (track))
                choice.tracks[(size_t) track] = 1;
    }

    auto& editor = r.editor;
    // The returned failure text is empty on success.
    const auto failure = exportAndWait (editor, [&editor, &choice] { editor.exportWith (choice); });
    // An interrupt stopped it: the run says only that it was interrupted, as --export does.
    if (interrupted())
        return;
    if (failure.isNotEmpty())
    {
        // The failure is folded onto one line for the report but counted in full.
        r.print ("export: " + utf8 (script::oneLine (failure)) + "\n");
        r.fail (failure);
        return;
    }
    r.print ("export: done\n");
}

//==============================================================================
// Measuring.

void masterPeak (KeyScriptRun& r, const juce::String& text)
{
    // Renders one second of the show from the given time through a fresh SessionSource built from
    // the current plan and volume, in 4800-sample blocks. It then prints the peak of each channel
    // in dB, the last block's left magnitude and the loudness readings.
    constexpr int block = 4800;
    auto& editor = r.editor;
    const double rate = r.rate();

    SessionSource source;
    source.setPlan (buildRenderPlan (editor.session, editor.timedLayout, editor.timeline.isTimedView()));
    const double volumeDb = editor.volumeRow.slider.getValue();
    // The slider is in dB. At -100 or below the gain is 0, otherwise it is 10^(dB/20); for
    // example, -6 dB gives about 0.501.
    source.setGain (volumeDb <= -100.0 ? 0.0f : (float) std::pow (10.0, volumeDb / 20.0));
    source.prepareToPlay (block, rate);
    const auto from = r.samples (readDouble (text));
    source.playRange (from, from + (int64_t) rate);

    juce::AudioBuffer<float> buffer (2, block);
    float maxL = 0.0f, maxR = 0.0f;
    // The block count is rounded down: at 48000 Hz that is 10 blocks, a full second, but at 44100
    // Hz it is 9 blocks, 43200 samples.
    for (int i = 0; i < (int) (rate / block); ++i)
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
        // The output peak is read after every block and the largest kept, so it covers the whole
        // stretch rendered.
        maxL = std::max (maxL, source.takeOutputPeak (0));
        maxR = std::max (maxR, source.takeOutputPeak (1));
    }
    const auto readings = source.getReadings();
    source.releaseResources();

    // The buffer magnitude covers only the last block rendered.
    r.print ("master peak L " + fixed (dBOf (maxL), 1) + " dB  R " + fixed (dBOf (maxR), 1) + " dB  (buffer L "
             + fixed (dBOf (buffer.getMagnitude (0, 0, block)), 1) + " dB)\n");
    r.print ("playing loudness: momentary " + fixed (readings.momentary, 1) + " LUFS, integrated "
             + fixed (readings.integrated, 1) + " LUFS, true peak " + fixed (readings.truePeakDb, 1) + " dBTP\n");
}

void measureShow (KeyScriptRun& r, const juce::String&)
{
    // Measures the whole show now, then prints the result the editor keeps in wholeShow.
    r.editor.measureWholeShowNow();
    const auto& show = r.editor.wholeShow;
    r.print ("whole show: integrated " + fixed (show.integrated, 2) + " LUFS, LRA " + fixed (show.loudnessRange, 1)
             + " LU, max short-term " + fixed (show.maxShortTerm, 2) + ", max momentary "
             + fixed (show.maxMomentary, 2) + ", true peak " + fixed (show.truePeak, 2) + " dBTP\n");
}

void timingReport (KeyScriptRun& r, const juce::String&)
{
    auto& editor = r.editor;
    // Refreshes the recommendation first so both lines reflect the current edit: what the timing
    // did, then the recommended rules and whether the robot button is lit.
    editor.updateRecommendedTiming();
    const auto& s = editor.recommendation;
    const auto& p = s.pauses;
    const auto& q = s.replies;
    r.print ("timing: " + fixed (s.originalSeconds, 2) + " -> " + fixed (s.timedSeconds, 2) + " s; pauses "
             + integer (p.count) + " (" + integer (p.shortened) + " shorter, -" + fixed (p.shortenedSeconds, 2)
             + " s, median " + fixed (s.medianOriginalPause, 2) + " -> " + fixed (s.medianTimedPause, 2)
             + ", longest left " + fixed (p.maxTimed, 2) + "); replies " + integer (q.count) + " ("
             + integer (q.shortened) + " quicker -" + fixed (q.shortenedSeconds, 2) + " s, " + integer (q.lengthened)
             + " slower +" + fixed (q.lengthenedSeconds, 2) + " s, median " + fixed (s.medianOriginalReply, 2)
             + " -> " + fixed (s.medianTimedReply, 2) + "); overlaps " + integer (s.overlapsFixed) + " fixed, "
             + integer (s.overlapsKept) + " kept; lines " + integer (s.lines) + " (" + integer (s.leftOut)
             + " left out, " + integer (s.anchored) + " anchored)\n");
    r.print ("recommended (" + integer (s.recommended ? 1 : 0) + "): max pause " + fixed (s.recommendedRules.maxPause, 2)
             + ", replies " + fixed (s.recommendedRules.minReply, 2) + "-" + fixed (s.recommendedRules.maxReply, 2) + ", overlaps "
             + fixed (s.recommendedRules.fixOverlap, 2) + "; robot lit " + integer (editor.robotButton.getToggleState() ? 1 : 0)
             + "\n");
}

void robot (KeyScriptRun& r, const juce::String&)
{
    auto& editor = r.editor;
    // The recommendation is refreshed before applying it, so it is current, and again after, so
    // the report and the button's lit state match the new rules.
    editor.updateRecommendedTiming();
    editor.useRecommendedTiming();
    editor.updateRecommendedTiming();
    const auto& rules = editor.session.edit.rules;
    r.print ("robot: max pause " + fixed (rules.maxPause, 2) + ", replies " + fixed (rules.minReply, 2) + "-"
             + fixed (rules.maxReply, 2) + ", overlaps " + fixed (rules.fixOverlap, 2) + "; timed "
             + fixed ((double) editor.timedLayout.length / r.rate(), 2) + " s; lit "
             + integer (editor.robotButton.getToggleState() ? 1 : 0) + " (undo: " + utf8 (r.undoLabel()) + ")\n");
}

} // namespace

void KeyScriptRun::addToolCommands (std::vector<Command>& table)
{
    // Appends these commands after whatever the table already holds; words ending in ":" take
    // arguments.
    const std::vector<Command> own {
        { "colour:", colour },
        { "arm:", arm },
        { "recdir:",
          [] (KeyScriptRun& r, const juce::String& t)
          {
              // An invalid folder leaves the recordings folder as it was.
              if (const auto folder = r.fileNamed (script::unquoted (t)); folder != juce::File())
                  r.editor.recordingsFolderPath = folder.getFullPathName();
          } },
        { "fakerec:", fakeRecording },
        { "recstop", stopRecording },
        { "import:", import },
        { "deltrack:",
          [] (KeyScriptRun& r, const juce::String& t)
          {
              // An index outside the track list is ignored.
              if (const int track = readInt (t); r.isTrack (track))
                  r.editor.deleteTrack (track);
          } },
        { "warp:", warp },
        { "tempo:", tempo },
        { "warpdbl:", warpDoubleClick },
        { "warpdrag:", warpDrag },
        { "warpinfo:", warpInfo },
        { "warpsel:", warpSelect },
        { "warpwords", warpTool ("warpwords", [] (MainComponent& e) { e.addWarpMarkersAtWords(); }) },
        { "warpgrid", warpTool ("warpgrid", [] (MainComponent& e) { e.warpToGrid(); }) },
        { "warpremove", warpTool ("warpremove", [] (MainComponent& e) { e.removeWarpMarkers (e.selectedKeptClipIds(), false); }) },
        { "warpremoveall", warpTool ("warpremoveall", [] (MainComponent& e) { e.removeWarpMarkers ({}, true); }) },
        { "warpkey", warpTool ("warpkey", [] (MainComponent& e) { e.addWarpMarkerAtPlayhead(); }) },
        { "exportwith:", exportWith },
        { "masterpeak:", masterPeak },
        { "measureshow", measureShow },
        { "timingreport", timingReport },
        { "robot", robot },
    };
    table.insert (table.end(), own.begin(), own.end());
}

} // namespace vl
