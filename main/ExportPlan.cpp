/*
 * Works out, before anything is written, where an export's track files and mix go and which of
 * them may be written. planExport gathers the recordings' names and files, asks exportTargets for
 * every output of the choice, then either refuses a mix that would land on a recording or drops
 * each track output that is a recording or clashes with another track's output, leaving a notice
 * for each. The other functions word the progress line, the file and mix descriptions, the error
 * pieces and the finished report built from an export thread's ExportOutcome.
 */
#include "main/ExportPlan.h"

#include "audio/ExportFiles.h"
#include "main/MainTexts.h"
#include "ui/ExportTexts.h"

#include <cmath>

namespace vl
{
namespace
{
// The name with its extension, used to tell two distinct recordings that share a name.
juce::String recordingName (const juce::String& path)
{
    return fileFromPath (path).getFileName();
}

/** The first of the recordings that file is (by any path or link); null when none. */
const juce::File* recordingAt (const juce::File& file, const std::vector<juce::File>& recordings)
{
    // The result points into recordings, so it stays valid only while that vector is unchanged.
    for (const auto& recording : recordings)
        if (isSameFile (file, recording))
            return &recording;
    return nullptr;
}

bool isAnyOf (const juce::File& file, const std::vector<juce::File>& recordings)
{
    return recordingAt (file, recordings) != nullptr;
}

/** Why a track whose output would be a recording is left out: its own, or another one, named (by
    its full path when it has the track's recording's own name). */
juce::String overwriteNotice (const juce::String& recordingPath, const juce::File& output, const juce::File& hit)
{
    const auto own = fileFromPath (recordingPath);
    const auto name = own.getFileName();

    // The output is the track's own recording.
    if (isSameFile (output, own))
        return "Not exported " + name + ": the name would write over the recording.";

    // When the hit has the track's recording's own name, the bare name would read as the track's
    // own file, so its full path is given.
    const auto other = hit.getFileName() == name ? hit.getFullPathName() : hit.getFileName();
    return "Not exported " + name + ": the name would write over " + other + ", another recording of the session.";
}

juce::String kiloHertz (double rate)
{
    return juce::String (rate / 1000.0, 1);
}

juce::String depthText (const ExportFileResult& result)
{
    return result.floatingPoint ? juce::String ("32-bit float") : juce::String (result.bitsPerSample) + "-bit";
}
} // namespace

juce::String firstRecordingFolder (const juce::StringArray& recordingPaths)
{
    // Empty paths, tracks never recorded into, are skipped.
    for (const auto& path : recordingPaths)
        if (path.isNotEmpty())
            return fileFromPath (path).getParentDirectory().getFullPathName();
    return {};
}

ExportChoice choiceForDialog (ExportChoice remembered, int trackCount, const juce::String& firstFolder)
{
    // A tick list of another length can't be matched to the tracks, so it is dropped.
    if ((int) remembered.tracks.size() != trackCount)
        remembered.tracks.clear();

    // A mix name is kept as it is when there is no name or no first folder.
    if (remembered.mixName.isNotEmpty() && firstFolder.isNotEmpty() &&
        ! remembered.mixName.startsWith (folderName (firstFolder)))
        remembered.mixName = {};

    return remembered;
}

bool ExportPlan::writesAnything (bool mix) const
{
    // A refusal blocks both kinds; for the mix only its file matters, for tracks any write flag.
    if (refusal.isNotEmpty())
        return false;
    if (mix)
        return mixFile != juce::File();
    for (const char w : write)
        if (w != 0)
            return true;
    return false;
}

ExportPlan planExport (const ExportChoice& choice, const juce::StringArray& recordingPaths)
{
    ExportPlan plan;
    const auto trackCount = (size_t) recordingPaths.size();
    // Sized per track up front, so indexing by track number holds even for tracks that get no
    // target.
    plan.files.resize (trackCount);
    plan.write.assign (trackCount, 0);

    ExportRecordings recordings;
    std::vector<juce::File> recordingFiles;

    recordings.firstFolder = firstRecordingFolder (recordingPaths);

    for (const auto& path : recordingPaths)
    {
        const auto file = fileFromPath (path);
        // Names and files stay aligned with the tracks (empty for an unrecorded one), while
        // recordingFiles holds only the recorded ones.
        recordings.names.add (path.isNotEmpty() ? file.getFileNameWithoutExtension() : juce::String());
        recordings.files.add (path);
        if (path.isNotEmpty())
            recordingFiles.push_back (file);
    }

    // With no chosen folder and no recording to take a folder from, there is nowhere to write.
    if (choice.folder.isEmpty() && recordings.firstFolder.isEmpty())
    {
        plan.refusal = exportTexts::nothingYet;
        return plan;
    }

    // A blank mix name takes the folder's own name; a typed one gets no suffix.
    auto effective = choice;
    effective.mixName = choice.mixName.trim();
    if (effective.mixName.isEmpty())
        effective.mixName =
            defaultMixName (choice.folder.isNotEmpty() ? choice.folder : recordings.firstFolder, choice.suffix);

    for (const auto& target : exportTargets (effective, recordings))
    {
        // A target with a negative track number is the mix.
        if (target.track < 0)
        {
            plan.mixFile = target.file;
            continue;
        }

        const auto t = (size_t) target.track;
        if (recordingPaths[(int) t].isEmpty())
            continue;  // never recorded into: nothing to read, never written

        plan.files[t] = target.file;
        // A target with an empty File is never written.
        plan.write[t] = target.file != juce::File() ? 1 : 0;
    }

    if (choice.mix)
    {
        // With the mix chosen, the track checks below are skipped; the only guard is that the mix
        // isn't a recording.
        if (isAnyOf (plan.mixFile, recordingFiles))
            plan.refusal = "Not exported: " + plan.mixFile.getFileName() + " would write over a recording.";
        return plan;
    }

    // No track file may be any recording, nor the file of another track. A recording whose name
    // another one sharing its output has too is named by its full path.
    std::vector<char> shared (trackCount, 0), namesake (trackCount, 0);
    // Pairwise over the written tracks: if tracks 0 and 2 resolve to one output, both are marked
    // shared, and if their paths differ but both are named "a.wav", both are namesakes and later
    // named by full path.
    for (size_t i = 0; i < trackCount; ++i)
        for (size_t j = i + 1; j < trackCount; ++j)
            if (plan.write[i] != 0 && plan.write[j] != 0 && isSameOutput (plan.files[i], plan.files[j]))
            {
                shared[i] = shared[j] = 1;
                // One path on two tracks is the same recording, not a namesake.
                if (recordingPaths[(int) i] != recordingPaths[(int) j]
                    && recordingName (recordingPaths[(int) i]) == recordingName (recordingPaths[(int) j]))
                    namesake[i] = namesake[j] = 1;
            }

    for (size_t t = 0; t < trackCount; ++t)
    {
        if (plan.write[t] == 0)
            continue;

        const auto name = recordingName (recordingPaths[(int) t]);

        // One recording on two tracks says the same sentence twice: it is said once.
        if (const auto* hit = recordingAt (plan.files[t], recordingFiles))
            plan.notices.addIfNotAlreadyThere (overwriteNotice (recordingPaths[(int) t], plan.files[t], *hit));
        else if (shared[t] != 0)
            plan.notices.addIfNotAlreadyThere (
                "Not exported " + (namesake[t] != 0 ? fileFromPath (recordingPaths[(int) t]).getFullPathName() : name)
                + ": another track would be saved as " + plan.files[t].getFileName() + " too.");
        else
            continue;

        // Flags are cleared only after all pairs were compared, so both tracks of a clash are
        // dropped.
        plan.write[t] = 0;
    }

    // If every ticked track was dropped, the refusal repeats the notices; with none, no ticked
    // track had a recording.
    if (! plan.writesAnything (false))
        plan.refusal = plan.notices.isEmpty() ? juce::String (exportTexts::nothingTicked)
                                              : plan.notices.joinIntoString (" ");
    return plan;
}

juce::String exportProgressText (const juce::String& fileName, float fraction, int filesBefore, int total)
{
    // Fraction 0.5 with 1 of 4 files done gives (0.5 + 1) / 4 * 100 = 37.5, shown as 38; the
    // result is clamped to 0..100, and a total of 0 reads 0.
    const auto percent = total > 0 ? juce::roundToInt (((double) fraction + filesBefore) / total * 100.0) : 0;
    return "Exporting " + fileName + "... " + juce::String (juce::jlimit (0, 100, percent)) + "%";
}

juce::String exportFileDescription (const juce::String& fileName, const ExportFileResult& result)
{
    const auto channels = result.channels == 1 ? juce::String ("mono") : juce::String (result.channels) + " ch";
    return fileName + " (" + kiloHertz (result.sampleRate) + " kHz, " + depthText (result) + ", " + channels + ")";
}

juce::String exportMixDescription (const ExportFormat& format, const ExportFileResult& result)
{
    return format.name() + ", " + kiloHertz (result.sampleRate) + " kHz, " + depthText (result);
}

juce::String exportReport (const ExportOutcome& outcome, const ExportFormat& format, double lengthSeconds)
{
    const auto length = formatMinutesSeconds (std::max (0.0, lengthSeconds));
    const auto mixName = juce::File (outcome.mixFile).getFileName();
    juce::String report;

    if (! outcome.descriptions.isEmpty())
    {
        // Format, rate and depth all zero mean the files keep their recordings' own format.
        const bool asRecorded = format.format == 0 && format.sampleRate == 0 && format.bitDepth == 0;
        const auto formatPart =
            asRecorded ? juce::String (", as recorded (no normalising, no dither)")
                       : ", as " + format.name() + (format.dither ? " (dithered where rounded)" : " (no dither)");

        report << "Exported " << outcome.descriptions.joinIntoString (", ") << " in " << outcome.reportFolder
               << formatPart << (outcome.mixWritten ? ", and the mix " + mixName : juce::String()) << ". All "
               << length << " long.";
    }
    else if (outcome.mixWritten)
    {
        report << "Exported everyone together: " << outcome.mixFile << " (stereo, panned as set; "
               << outcome.mixDescription << "). " << length << " long.";
    }

    if (! outcome.notes.isEmpty())
        report = (report + " " + outcome.notes.joinIntoString (" ")).trim();

    if (! outcome.errors.isEmpty())
        report = ("Couldn't write " + outcome.errors.joinIntoString ("; ") + ". " + report).trimEnd();

    // Walking backwards and prepending each keeps the order: unread a and b give "Couldn't read a.
    // Couldn't read b. ...", ahead of the errors.
    for (int i = outcome.unread.size(); --i >= 0;)
        report = ("Couldn't read " + outcome.unread[i] + ". " + report).trimEnd();

    return report;
}

juce::String invalidSamplesNote (const juce::String& name, int64_t count)
{
    return name + " holds " + juce::String (count) + (count == 1 ? " invalid sample" : " invalid samples")
           + " (not a number, infinite or far beyond full scale), exported as silence.";
}

juce::String exportErrorText (const juce::String& fileName, const ExportFileResult& result)
{
    // The report says "Couldn't write " once for every file: an error in those words names the
    // file itself after them.
    const juce::String couldNot = "couldn't write ";
    // "couldn't write /x/a_vl.wav" becomes "/x/a_vl.wav", since the report already says "Couldn't
    // write ".
    const auto text = result.error.startsWith (couldNot) ? result.error.substring (couldNot.length())
                                                          : fileName + ": " + result.error;
    return result.reason.isNotEmpty() ? text + " (" + result.reason + ")" : text;
}

juce::String mixErrorText (const juce::String& mixName, const ExportFileResult& result)
{
    // A system reason takes precedence over the writer's error.
    if (result.reason.isNotEmpty())
        return mixName + " (" + result.reason + ")";

    // Only words about the mix itself: an error naming its full path, or the bounce, adds nothing.
    const auto named = "couldn't write " + mixName + " ";
    // With mixName "mix.wav", "couldn't write mix.wav (disk full?)" gives "mix.wav (disk full?)";
    // any other error gives the name alone.
    return result.error.startsWith (named) ? mixName + " " + result.error.substring (named.length()) : mixName;
}

juce::String unreadRecordingText (const juce::String& recordingName, const ExportFileResult& result,
                                  const juce::String& outputName)
{
    // The closing advice appears only for a recording that changed after it was opened.
    return recordingName + (result.reason.isNotEmpty() ? ": " + result.reason : juce::String()) + ", so " + outputName
           + " wasn't written" + (result.changedSinceOpened ? ". Open it again to export it" : "");
}

} // namespace vl
