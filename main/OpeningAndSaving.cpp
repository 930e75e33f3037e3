/*
 * Turns decoded recordings into sessions and phrases what opening and saving tell the user.
 * sessionFromAnalysis and sessionFromSaved each build one track per recording, then share
 * makePeaks to fill every track's waveform peaks on a task pool before they fill the edit; the
 * saved path also mends the session against its recordings before it captures room tones from it.
 * matchSavedTracks pairs the open tracks with saved ones by recording path, and carryOn uses that
 * pairing, or position, to renumber a saved edit onto the open tracks. The remaining functions
 * build status, alert and error texts from files, counts and write errors.
 */
#include "main/OpeningAndSaving.h"

#include "analysis/RoomToneCapture.h"
#include "analysis/SyncDescription.h"
#include "analysis/TaskPool.h"
#include "audio/ExportFiles.h"
#include "audio/Recorder.h"
#include "session/SafeFile.h"
#include "session/SessionRepair.h"
#include "session/TextBytes.h"

#include <algorithm>

namespace vl
{

namespace
{
/** Each track's waveform peaks. The recordings are cut into stretches of whole peak blocks that the
    threads share, so an hour of one track takes all of them. */
void makePeaks (std::vector<Track>& tracks, int threads)
{
    // 4,194,304 samples, 16384 blocks of 256. Because it is a multiple of 256, every piece starts
    // on a block boundary, so each piece writes its own range of peak entries.
    constexpr int64_t stretch = 256 * 16384; // samples, a whole number of peak blocks

    struct Piece
    {
        size_t track;
        int64_t begin, end;
    };
    std::vector<Piece> pieces;

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        auto& track = tracks[t];
        const auto count = track.audio != nullptr && track.audio->data() != nullptr ? track.audio->size() : 0;
        // One block per 256 samples, with the last block partial: 1000 samples give (1000 + 255) /
        // 256 = 4 blocks. A track with no audio or no data gets empty peak arrays and no pieces.
        const auto blocks = count > 0 ? (size_t) ((count + 255) / 256) : 0;
        track.peakMin.assign (blocks, 0.0f);
        track.peakMax.assign (blocks, 0.0f);
        // A track of 10,000,000 samples gives pieces starting at 0, 4,194,304 and 8,388,608, and
        // the last one ends at 10,000,000.
        for (int64_t begin = 0; begin < count; begin += stretch)
            pieces.push_back ({ t, begin, std::min (count, begin + stretch) });
    }

    if (pieces.empty())
        return;

    // The peak arrays are sized before the pool starts and each task writes only its own slice, so
    // the tasks share no entries. A thread count of 0 or less takes analysisThreads().
    TaskPool pool (pieces.size(), threads > 0 ? threads : analysisThreads(), [&tracks, &pieces] (size_t i)
                   {
                       const auto& piece = pieces[i];
                       auto& track = tracks[piece.track];
                       std::vector<float> minima, maxima;
                       computeWaveformPeaks (minima, maxima, track.audio->data() + piece.begin, piece.end - piece.begin);
                       // piece.begin is a multiple of 256, so the piece's first block lands
                       // exactly at begin / 256 in the track's arrays.
                       const auto first = (size_t) (piece.begin / 256);
                       std::copy (minima.begin(), minima.end(), track.peakMin.begin() + (std::ptrdiff_t) first);
                       std::copy (maxima.begin(), maxima.end(), track.peakMax.begin() + (std::ptrdiff_t) first);
                   });

    // Waiting on every piece means the peaks are complete before the session that holds them is
    // returned.
    for (size_t i = 0; i < pieces.size(); ++i)
        pool.waitFor (i, [] { return true; });
}

juce::String recordingPath (const Track& track)
{
    // A track without audio gives an empty path, which matches only a saved track whose file is
    // the default File.
    return track.audio != nullptr ? track.audio->path : juce::String();
}
} // namespace

bool isSessionFile (const juce::File& file)
{
    return file.hasFileExtension (sessionExtensions);
}

juce::String readingText (int files)
{
    return "Reading " + juce::String (files) + " file" + (files == 1 ? "" : "s") + "...";
}

Session sessionFromAnalysis (double rate, const std::vector<std::shared_ptr<TrackAudio>>& audio,
                             AnalysisResult& analysis, int threads)
{
    Session session;
    session.sampleRate = rate;

    // Each analysis list is indexed by recording. When a list is shorter than audio, the later
    // tracks keep Track's defaults for that part.
    for (size_t i = 0; i < audio.size(); ++i)
    {
        Track track;
        track.audio = audio[i];
        if (i < analysis.syncInfo.size())
            track.syncInfo = analysis.syncInfo[i];
        if (i < analysis.tracks.size())
        {
            track.threshold = analysis.tracks[i].thresholdDb;
            track.bleed = analysis.tracks[i].hasBleed;
            track.bleedRegions = analysis.tracks[i].bleed;
        }
        if (i < analysis.roomTones.size())
            track.roomTone = std::make_shared<const RoomTone> (std::move (analysis.roomTones[i]));
        session.tracks.push_back (std::move (track));
    }
    // Peaks are made only once every track is in place, because makePeaks indexes the final
    // vector.
    makePeaks (session.tracks, threads);

    auto& clips = session.edit.clips;
    clips = std::move (analysis.lines);
    session.edit.syncs = analysis.syncs;
    session.edit.nextId = analysis.nextId;

    // bleedLines holds indexes into the clip list, and out-of-range ones are skipped. A bleed line
    // is both marked bleed and struck, so it is left out.
    for (auto index : analysis.bleedLines)
        if (index >= 0 && (size_t) index < clips.size())
            clips[(size_t) index].bleed = clips[(size_t) index].struck = true;

    // Retakes name clips by index; idOf turns an index into that clip's id, or -1 when the index
    // is out of range.
    const auto idOf = [&clips] (int32_t index) { return index >= 0 && (size_t) index < clips.size() ? clips[(size_t) index].id : -1; };

    for (const auto& candidate : analysis.retakes)
    {
        // A candidate whose own clip index is out of range is dropped. One whose better index is
        // out of range is kept, with better set to -1 through idOf.
        if (idOf (candidate.clip) < 0)
            continue;

        Retake retake;
        retake.id = idOf (candidate.clip);
        retake.better = candidate.better < 0 ? -1 : idOf (candidate.better);
        retake.score = candidate.score;
        session.retakes.push_back (retake);
    }

    return session;
}

Session sessionFromSaved (const SavedSession& saved, const std::vector<std::shared_ptr<TrackAudio>>& audio,
                          juce::StringArray& repairs, int threads)
{
    Session session;
    session.sampleRate = saved.sampleRate;

    for (size_t i = 0; i < saved.tracks.size(); ++i)
    {
        const auto& from = saved.tracks[i];
        Track track;
        // A missing or null recording becomes an empty one named after the saved track and at the
        // saved rate, so the track count always equals the saved one.
        track.audio = i < audio.size() && audio[i] != nullptr ? audio[i] : makeEmptyTrackAudio (from.name, saved.sampleRate);
        takeSavedTrack (track, from);
        session.tracks.push_back (std::move (track));
    }
    makePeaks (session.tracks, threads);

    session.edit = saved.edit;
    takeSavedWork (session, saved);

    // The recordings may have changed since the session was saved: fit it to them before the room
    // tones are taken from between its lines.
    repairs = saved.repairs;
    // The saved notes come first, then repairSession's notes for this opening.
    repairs.addArray (repairSession (session));

    // Each track's room tone is captured from the repaired clips with that track's index, which is
    // why this step follows the repair.
    for (size_t i = 0; i < session.tracks.size(); ++i)
    {
        const auto& recording = *session.tracks[i].audio;
        session.tracks[i].roomTone = std::make_shared<const RoomTone> (
            makeRoomTone (recording.data(), recording.size(), session.sampleRate, session.edit.clips, (int32_t) i, {}, 4.0));
    }

    return session;
}

juce::String openedTracksStatus (const Session& session, int bleedLines)
{
    juce::String text;

    // Starts at 1, so one track adds no sync note. Each entry ends with a full stop and two
    // blanks.
    for (size_t i = 1; i < session.tracks.size(); ++i)
    {
        const auto& track = session.tracks[i];
        text << (track.audio != nullptr ? track.audio->name : juce::String()) << ": " << describeSync (track.syncInfo)
             << ".  ";
    }

    // 1 reads "1 line is ..." and 3 reads "3 lines are ...".
    if (bleedLines > 0)
        text << bleedLines << " line" << (bleedLines == 1 ? " is" : "s are")
             << " the other speaker leaking in: left out, marked BLEED (B brings one back).  ";

    return text;
}

std::vector<int> matchSavedTracks (const Session& session, const SavedSession& saved)
{
    const auto count = session.tracks.size();
    // Different track counts never match; any track left unmatched also gives an empty result,
    // below.
    if (saved.tracks.size() != count)
        return {};

    std::vector<int> match (count, -1);
    // taken marks the saved tracks already claimed, so each saved track pairs with one open track
    // at most.
    std::vector<char> taken (count, 0);

    const auto pass = [&] (bool ignoreCase)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (match[i] >= 0)
                continue;

            const auto path = recordingPath (session.tracks[i]);
            for (size_t j = 0; j < count; ++j)
            {
                // A saved track with a default File compares as an empty path.
                const auto savedPath = saved.tracks[j].file == juce::File() ? juce::String()
                                                                            : saved.tracks[j].file.getFullPathName();
                const bool same = ignoreCase ? path.equalsIgnoreCase (savedPath) : path == savedPath;
                if (! taken[j] && same)
                {
                    match[i] = (int) j;
                    taken[j] = 1;
                    break;
                }
            }
        }
    };

    // The exact pass runs first so that a path matching in its own case is claimed before the
    // case-blind pass could hand it to another track. With both /a/X.wav and /a/x.wav open and
    // saved, each finds its own.
    pass (false);
    pass (true);

    if (std::find (match.begin(), match.end(), -1) != match.end())
        return {};

    return match;
}

void carryOn (Session& session, const SavedSession& saved)
{
    auto match = matchSavedTracks (session, saved);

    // Falls back to pairing by position over the shorter list. With 3 open tracks and 2 saved,
    // tracks 0 and 1 take saved 0 and 1, and track 2 keeps its own settings.
    if (match.empty())
    {
        match.resize (std::min (session.tracks.size(), saved.tracks.size()));
        for (size_t i = 0; i < match.size(); ++i)
            match[i] = (int) i;
    }

    // Saved track j is this session's track newIndex[j].
    std::vector<int> newIndex (saved.tracks.size(), -1);
    for (size_t i = 0; i < match.size(); ++i)
        newIndex[(size_t) match[i]] = (int) i;

    // A track index outside the saved list is left as it is. One whose saved track has no partner
    // becomes -1.
    const auto renumber = [&newIndex] (int32_t track)
    { return track >= 0 && (size_t) track < newIndex.size() ? newIndex[(size_t) track] : track; };

    auto edit = saved.edit;
    for (auto& clip : edit.clips)
        clip.track = renumber (clip.track);
    for (auto& marker : edit.markers)
        if (marker.track >= 0)
            marker.track = renumber (marker.track);

    // The syncs are rebuilt at this session's track count. Each saved sync moves to its new index,
    // and an open track that no saved track maps to gets a default sync.
    edit.syncs.assign (session.tracks.size(), {});
    for (size_t j = 0; j < newIndex.size() && j < saved.edit.syncs.size(); ++j)
        if (newIndex[j] >= 0)
            edit.syncs[(size_t) newIndex[j]] = saved.edit.syncs[j];

    session.edit = std::move (edit);
    takeSavedWork (session, saved);

    // Only the mixing settings are carried per track; the recording and its analysis stay as
    // opened.
    for (size_t i = 0; i < match.size(); ++i)
    {
        const auto& from = saved.tracks[(size_t) match[i]];
        auto& track = session.tracks[i];
        track.muted = from.muted;
        track.solo = from.solo;
        track.gain = from.gain;
        track.pan = from.pan;
        track.colour = from.colour;
    }
}

juce::String carryOnQuestion (juce::Time saved)
{
    // Date and time, without seconds and on a 12-hour clock.
    return "You've worked on these tracks before (" + saved.toString (true, true, false, false)
           + "). Continue with your edits, or start fresh?";
}

juce::File sessionFileFor (const juce::File& chosen)
{
    return chosen.withFileExtension ("vl");
}

juce::File saveProposal (const Session& session)
{
    // A relative or missing path gives no proposal, and the default File comes back.
    if (session.tracks.empty() || session.tracks.front().audio == nullptr
        || ! juce::File::isAbsolutePath (session.tracks.front().audio->path))
        return {};

    // A folder's name may take every byte a name can: the proposal is cut to fit with ".vl".
    const auto folder = juce::File (session.tracks.front().audio->path).getParentDirectory();
    return folder.getChildFile (firstBytes (folder.getFileName(), maxNameBytes - 3) + ".vl");
}

juce::String closeQuestionName (const juce::String& sessionFile)
{
    if (sessionFile.isEmpty())
        return "Untitled";

    // A non-empty path that is not absolute is never made into a File, so it also reads
    // "Untitled".
    const auto name = juce::File::isAbsolutePath (sessionFile) ? juce::File (sessionFile).getFileNameWithoutExtension()
                                                               : juce::String();
    return name.isNotEmpty() ? name : juce::String ("Untitled");
}

juce::String openNotesText (const std::vector<std::shared_ptr<TrackAudio>>& audio, const juce::StringArray& repairs)
{
    juce::StringArray parts;

    // Warnings are trimmed and blank ones dropped. Each recording's warnings and the block of
    // repairs are set apart by a blank line.
    for (const auto& recording : audio)
        if (recording != nullptr && recording->warnings.trim().isNotEmpty())
            parts.add (recording->warnings.trim());

    if (! repairs.isEmpty())
        parts.add ("The session was mended where it didn't fit the editor or its recordings:\n"
                   + repairs.joinIntoString ("\n"));

    return parts.joinIntoString ("\n\n");
}

juce::String unreadableReason (const juce::File& file)
{
    // A link to nothing, or round in a loop, is there as a name with nothing behind it; a name the
    // system can't take was never there.
    if (! file.exists())
    {
        if (const auto part = tooLongPart (file); part != TooLong::nothing)
            return tooLongText (part);
        return file.isSymbolicLink() ? "it's a link that leads nowhere" : "it isn't there (moved, renamed or deleted?)";
    }
    // The checks run from what the name is to what its content is, and the first one that applies
    // gives the reason. An empty file is reported before missing read access, and a session file
    // gets its own note only after it passes every other check.
    if (file.isDirectory())
        return "it's a folder";
    if (! isRegularFile (file))
        return "it isn't a regular file";
    if (file.getSize() == 0)
        return "it's empty";
    if (! file.hasReadAccess())
        return "there's no permission to read it";
    if (isSessionFile (file))
        return "it's a session: open it on its own";
    return "it isn't audio Velmora reads (WAV, AIFF, FLAC, MP3 or Ogg Vorbis)";
}

juce::String unreadableFilesText (const juce::Array<juce::File>& unreadable, bool noneReadable)
{
    juce::StringArray lines;
    if (noneReadable)
        lines.add ("Couldn't read these files as audio.");

    // With noneReadable the heading already says "Couldn't read", so each line is only "name:
    // why.".
    for (const auto& file : unreadable)
        lines.add ((noneReadable ? juce::String() : juce::String ("Couldn't read ")) + file.getFileName() + ": "
                   + unreadableReason (file) + ".");

    return lines.joinIntoString ("\n");
}

juce::String notOpenedText (const juce::String& why, int others)
{
    // Zero or negative others returns why untouched, whether or not it has a full stop.
    if (others <= 0)
        return why;

    // A reason that ends in a path has no full stop of its own: the next sentence needs one.
    return why + (why.endsWith (".") ? "\n" : ".\n") + (others == 1 ? juce::String ("The other file wasn't opened either.")
                                     : "The other " + juce::String (others) + " files weren't opened either.");
}

juce::String takesNotReadText (const juce::Array<juce::File>& takes, const juce::String& why)
{
    // Line breaks become blanks so that a reason from a multi-line error reads as one sentence. A
    // single take is named; several takes are not.
    const auto reason = why.replace ("\n", " ").trim();
    return (takes.size() == 1 ? "The take " + takes.getReference (0).getFileName()
                                    + " was kept in its folder but couldn't be read into its track: "
                              : juce::String ("The takes were kept in their folder but couldn't be read into their tracks: "))
         + reason + (reason.endsWith (".") ? "" : ".");
}

juce::String leftOutNote (const juce::File& file)
{
    return file.getFileName()
         + (isSessionFile (file) ? " (a session: open it on its own)" : " (not a WAV, AIFF, FLAC, MP3 or Ogg Vorbis file)");
}

juce::String leftOutText (const juce::StringArray& notes)
{
    return notes.isEmpty() ? juce::String() : "Not opened: " + notes.joinIntoString (", ") + ".";
}

juce::String missingFolderProblem (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    // A folder that is there is no problem, and the empty text lets the write go on.
    if (folder.isDirectory())
        return {};

    // A folder that can't be there for its name's length is said to be too long, not missing.
    if (const auto part = tooLongPart (file); part != TooLong::nothing)
        return "Couldn't write " + file.getFullPathName() + " (" + tooLongText (part) + ")";

    const auto path = folder.getFullPathName();
    return "Couldn't write " + file.getFullPathName() + " ("
         + (folder.exists() ? path + " isn't a folder)" : "the folder " + path + " isn't there)");
}

bool isRecordingOf (const Session& session, const juce::File& file)
{
    // Tracks without audio or with a relative path are skipped. isSameFile does the comparison,
    // not a match of the path text.
    for (const auto& track : session.tracks)
        if (track.audio != nullptr && juce::File::isAbsolutePath (track.audio->path)
            && isSameFile (file, juce::File (track.audio->path)))
            return true;
    return false;
}

juce::String writeFailureReason (const juce::String& error, const juce::File& target)
{
    const auto path = target.getFullPathName();
    // Keeps what follows the target's path in the error, trimmed: "Couldn't write /a/b.vl (disk
    // full?)" gives "(disk full?)". An error that doesn't name the path is returned whole,
    // trimmed.
    return error.contains (path) ? error.fromFirstOccurrenceOf (path, false, false).trim() : error.trim();
}

juce::String autosaveFailedText (const juce::String& reason)
{
    return "Couldn't autosave " + reason + ": save the session to keep these edits.";
}

juce::String editsNotKeptText (const juce::String& error, const juce::File& autosave)
{
    return "couldn't keep the unsaved edits in the autosave " + writeFailureReason (error, autosave) + ": "
         + autosave.getFullPathName();
}

} // namespace vl
