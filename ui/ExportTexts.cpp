/*
 * Turns an export choice and what is known of the session's recordings into the files an export
 * would write and the texts and states the dialog shows. Nothing is kept between calls.
 * exportTargets names each file and, where a folder is known, places it. describeExport builds the
 * format line and button text, gets the targets, then runs its refusal checks in a fixed order, so
 * the first failure becomes the red line.
 */
#include "ui/ExportTexts.h"

#include "audio/ExportFiles.h"
#include "session/SafeFile.h"

namespace vl
{
namespace
{
// Counts the nonzero entries: {1, 0, 1} gives 2.
int tickedCount (const std::vector<char>& tracks)
{
    int n = 0;
    for (const char t : tracks)
        n += t != 0 ? 1 : 0;
    return n;
}

// An empty list means every track is ticked; an index past its end counts as not ticked.
bool ticked (const ExportChoice& choice, int track)
{
    return choice.tracks.empty() || (track < (int) choice.tracks.size() && choice.tracks[(size_t) track] != 0);
}

// Four or more files show the first two and a count, so five give "a.wav, b.wav, ... (5 files)";
// fewer are all listed, and none gives an empty string.
juce::String preview (const std::vector<ExportTarget>& targets)
{
    if (targets.size() >= 4)
        return targets[0].fileName + ", " + targets[1].fileName + ", ... (" + juce::String ((int) targets.size()) +
               " files)";

    juce::StringArray names;
    for (const auto& t : targets)
        names.add (t.fileName);
    return names.joinIntoString (", ");
}

// Same name first (cheap), then the file system's word on it.
bool sameFile (const juce::String& nameA, const juce::File& a, const juce::File& b)
{
    // A File() on either side means an unknown folder and never counts as a clash. The
    // case-insensitive name test short-circuits, so isSameFile is asked only about files with the
    // same name.
    return a != juce::File() && b != juce::File() && nameA.equalsIgnoreCase (b.getFileName()) && isSameFile (a, b);
}

// The first target that is one of the recordings, else null.
const ExportTarget* overwritesRecording (const std::vector<ExportTarget>& targets, const ExportRecordings& recordings)
{
    // Tracks without a recording path are skipped; the returned pointer is valid only while
    // targets lives.
    for (const auto& target : targets)
        for (const auto& path : recordings.files)
            if (path.isNotEmpty() && sameFile (target.fileName, target.file, fileFromPath (path)))
                return &target;
    return nullptr;
}

// The first target that another one would write over, else null.
const ExportTarget* sharedName (const std::vector<ExportTarget>& targets)
{
    // Each pair is compared once; of a clashing pair the earlier target is returned.
    for (size_t i = 0; i < targets.size(); ++i)
        for (size_t j = i + 1; j < targets.size(); ++j)
            if (sameFile (targets[i].fileName, targets[i].file, targets[j].file))
                return &targets[i];
    return nullptr;
}
} // namespace

juce::File fileFromPath (const juce::String& path)
{
    // An empty path gives File(), which the clash checks treat as unknown; a relative path depends
    // on the working directory at the time of the call.
    if (path.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String folderName (const juce::String& folderPath)
{
    return fileFromPath (folderPath).getFileName();
}

juce::String defaultMixName (const juce::String& firstRecordingFolder, const juce::String& suffix)
{
    // Without a folder name the base is "export", so suffix "_vl" gives "export_mix_vl".
    auto name = folderName (firstRecordingFolder);
    if (name.isEmpty())
        name = "export";
    return name + "_mix" + suffix;
}

juce::String exportTrackText (const juce::String& trackName, bool empty)
{
    return empty ? trackName + "  (empty)" : trackName;
}

juce::String exportButtonText (bool mix, int tickedTracks)
{
    if (mix)
        return "Export";
    if (tickedTracks == 1)
        return "Export 1 Track";
    return "Export " + juce::String (tickedTracks) + " Tracks";
}

juce::String exportFormatSummary (const ExportFormat& f, bool perTrack)
{
    // All three fields zero means as recorded. Otherwise a fixed rate shows in kHz with one
    // decimal (44100 gives "44.1 kHz"), a zero rate or depth falls back to the per-track or
    // session wording, and the resampling note appears only with a fixed rate.
    if (f.format == 0 && f.sampleRate == 0 && f.bitDepth == 0)
        return perTrack ? "As recorded: each track's own rate and bit depth, the samples copied exactly."
                        : "The mix: the session's rate, 24-bit WAV.";

    const juce::String rate = f.sampleRate == 0
                                  ? juce::String (perTrack ? "each track's own rate" : "the session's rate")
                                  : juce::String ((double) f.sampleRate / 1000.0, 1) + " kHz";

    juce::String bits;
    if (f.bitDepth == 32)
        bits = "32-bit float";
    else if (f.bitDepth == 0)
        bits = perTrack ? "each track's own bit depth" : "24-bit";
    else
        bits = juce::String (f.bitDepth) + "-bit";

    return f.name() + ", " + rate + ", " + bits + (f.sampleRate != 0 ? " (resampled where the rate differs)" : "");
}

std::vector<ExportTarget> exportTargets (const ExportChoice& choice, const ExportRecordings& recordings)
{
    const auto extension = choice.format.extension();
    // The extension's UTF-8 bytes come off the limit first, so name plus extension stays within
    // maxNameBytes.
    const auto fileNameOf = [&extension] (const juce::String& name)
    { return legalFileName (name, maxNameBytes - (int) extension.getNumBytesAsUTF8()) + extension; };
    std::vector<ExportTarget> targets;

    // An empty folder gives File(): the name is known but not the place.
    const auto in = [&] (const juce::String& folder, const juce::String& fileName)
    { return folder.isEmpty() ? juce::File() : fileFromPath (folder).getChildFile (fileName); };

    if (choice.mix)
    {
        const auto fileName = fileNameOf (choice.mixName.trim());
        // The mix goes to the chosen folder, else next to the first recording, with track -1.
        targets.push_back (
            { -1, fileName, in (choice.folder.isNotEmpty() ? choice.folder : recordings.firstFolder, fileName) });
        return targets;
    }

    // Runs over the recording names, so a ticked track beyond them gets no file. StringArray's
    // operator[] gives an empty string past the end, so with no known path and no chosen folder
    // the target's file stays File().
    for (int i = 0; i < recordings.names.size(); ++i)
    {
        if (! ticked (choice, i))
            continue;

        const auto fileName = fileNameOf (recordings.names[i] + choice.suffix);
        juce::String folder = choice.folder;
        if (folder.isEmpty() && recordings.files[i].isNotEmpty())
            folder = fileFromPath (recordings.files[i]).getParentDirectory().getFullPathName();
        targets.push_back ({ i, fileName, in (folder, fileName) });
    }
    return targets;
}

ExportView describeExport (const ExportChoice& choice, bool toFolder, const ExportRecordings& recordings)
{
    const bool perTrack = ! choice.mix;
    ExportView view;

    view.summary = exportFormatSummary (choice.format, perTrack);
    view.whereNextTo =
        perTrack ? juce::String ("Next to each recording") : juce::String ("Next to the first recording");
    if (! perTrack && recordings.firstFolder.isNotEmpty())
        view.whereNextTo << " (" << folderName (recordings.firstFolder) << ")";
    view.folder = choice.folder.isNotEmpty() ? choice.folder : juce::String ("(none picked yet)");
    view.nameLabel = perTrack ? "Add to each name" : "File name";

    const int n = choice.tracks.empty() ? recordings.names.size() : tickedCount (choice.tracks);
    view.exportButton = exportButtonText (choice.mix, n);
    view.ditherEnabled = choice.format.bitDepth != 32;

    // The folder is dropped while "next to" is on, so a remembered folder does not move files away
    // from their recordings.
    auto effective = choice;
    if (! toFolder)
        effective.folder = {};
    auto targets = exportTargets (effective, recordings);
    // With the files cleared, sameFile is false for every pair, so neither clash warning can fire
    // before a folder is picked.
    if (toFolder && choice.folder.isEmpty())
        for (auto& target : targets)
            target.file = juce::File(); // no folder yet: only the names are known

    // Only the first failing check is shown, and a missing suffix or mix name is refused before
    // any target is compared.
    if (perTrack && ! toFolder && choice.suffix.trim().isEmpty())
        view.savedAs = "Add something to the names: these would write over the recordings.";
    else if (! perTrack && choice.mixName.trim().isEmpty())
        view.savedAs = "Give the file a name.";
    else if (const auto* target = overwritesRecording (targets, recordings))
        view.savedAs = "This would write over the recording " + target->fileName + ".";
    else if (const auto* shared = sharedName (targets))
        view.savedAs = "Two tracks would both be saved as " + shared->fileName + ".";

    view.warning = view.savedAs.isNotEmpty();
    if (! view.warning)
        view.savedAs = "Saved as " + preview (targets);

    // Needs the mix or at least one ticked track, a folder while "This folder" is on, and no
    // warning.
    view.exportEnabled = (choice.mix || n > 0) && ! (toFolder && choice.folder.isEmpty()) && ! view.warning;
    return view;
}

} // namespace vl
