/*
 * Handles files dropped on the window or picked in choosers, and opens session files. Opening
 * reads the file on the calling thread first and shows any read error in an alert. It then asks
 * leaveSessionForOpen, and only after that loads. Loading checks and decodes every track's
 * recording and builds the session, either inline or on the open worker, and finishOpen receives
 * the Analysed result. Progress runs from 0 to 0.9 while the audio loads, and the last step
 * reports 0.9.
 */
#include "main/MainComponent.h"

#include "analysis/ParallelLoading.h"
#include "analysis/RecordingDecoder.h"
#include "main/OpeningAndSaving.h"
#include "session/Interrupt.h"
#include "session/SessionFile.h"

// Session files, dropped files and the file choosers.

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // True as soon as any one file is audio or a session, so a mixed drop is accepted and
    // filesDropped sorts it out.
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (file.hasFileExtension (vl::audioExtensions) || vl::isSessionFile (file))
            return true;
    }
    return false;
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragOver = false;
    repaint();

    juce::Array<juce::File> dropped;
    for (const auto& path : files)
        dropped.add (juce::File (path));

    // A session file opens as a session only when it is dropped alone; among other files it goes
    // to the audio import with them.
    if (dropped.size() == 1 && vl::isSessionFile (dropped.getReference (0)))
        openSession (dropped.getReference (0));
    else
        importAudioFiles (dropped);
}

void MainComponent::openSession (const juce::File& file, bool synchronous, const juce::StringArray& leftOut)
{
    auto saved = std::make_shared<vl::SavedSession>();
    // The file is read before the current session is left, so a file that can't be read leaves the
    // open session as it was.
    const auto error = vl::readSessionFile (file, *saved);
    const auto said = vl::leftOutText (leftOut);

    if (error.isNotEmpty())
    {
        // The reader's texts don't all name the file: the alert does.
        const auto named = error.contains (file.getFileName()) ? error : file.getFileName() + ": " + error;
        showAlert ({ juce::MessageBoxIconType::WarningIcon, "Couldn't open", (named + "\n\n" + said).trim(), {}, {} });
        return;
    }

    // When leaveSessionForOpen returns false, nothing is opened.
    if (! leaveSessionForOpen())
        return;

    // The parsed session is held by a shared pointer, so the load can outlive this call when it
    // runs on the worker.
    const auto load = [saved, file, said] (Analysed& out, const vl::ProgressCallback& report)
    {
        loadSavedSession (out, saved, report);
        out.sessionFile = file;
        out.leftOut = said;
    };

    if (synchronous)
    {
        Analysed result;
        // Runs on this thread, reporting progress under the open worker's name.
        load (result, vl::interruptProgress (openWorkerName));
        finishOpen (std::move (result), false);
        return;
    }

    startOpenWorker (load, "Reading " + file.getFileName() + "...");
}

void MainComponent::loadSavedSession (Analysed& out, std::shared_ptr<const vl::SavedSession> saved,
                                      const vl::ProgressCallback& progress)
{
    // Reset first so that a reused result carries nothing from an earlier load.
    out = Analysed();
    out.sampleRate = saved->sampleRate;

    // Tracks never recorded into have no file; they get their silence when the session is built.
    juce::Array<juce::File> files;
    std::vector<size_t> trackOfFile;
    for (size_t i = 0; i < saved->tracks.size(); ++i)
    {
        if (saved->tracks[i].file == juce::File())
            continue;
        files.add (saved->tracks[i].file);
        trackOfFile.push_back (i);
    }

    // A recording that has moved or can't be read is named with why, the first in track order.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& file : files)
    {
        // Every file is tried for a decoder before any is loaded; the loop stops at the first
        // failure, so only that file is named.
        if (vl::openRecordingDecoder (formats, file) == nullptr)
        {
            out.error = vl::unreadableFilesText ({ file }, false);
            break;
        }
    }

    std::vector<std::shared_ptr<vl::TrackAudio>> loaded;
    if (out.error.isEmpty())
        out.error = vl::loadTrackAudios (files, saved->sampleRate, loaded,
                                         [&progress] (const juce::String& text, float fraction)
                                         { return ! progress || progress (text, fraction * 0.9f); });

    if (out.error.isNotEmpty())
    {
        // A cancel is passed on bare; any other error gets the hint about where the recordings
        // must be.
        if (out.error != "cancelled")
            out.error << "\n\nThe session needs the recordings where they were when it was saved.";
        return;
    }

    // Tracks without a file keep a null pointer. Loaded entry k belongs to track trackOfFile[k]:
    // with files on tracks 0 and 2 only, loaded[0] goes to track 0 and loaded[1] to track 2.
    out.audio.assign (saved->tracks.size(), nullptr);
    for (size_t k = 0; k < loaded.size() && k < trackOfFile.size(); ++k)
        out.audio[trackOfFile[k]] = std::move (loaded[k]);

    if (progress && ! progress ("Capturing room tones", 0.9f))
    {
        out.error = "cancelled";
        return;
    }

    out.session = vl::sessionFromSaved (*saved, out.audio, out.repairs);
}

//==============================================================================
void MainComponent::chooseTracksToOpen()
{
    showFileChooser ({ "Open one file per speaker", "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg",
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::canSelectMultipleItems,
                       {}, [this] (const juce::Array<juce::File>& chosen) { onTracksChosen (chosen); } });
}

void MainComponent::chooseSessionToOpen()
{
    showFileChooser ({ "Open a session", "*.vl;*.velmora",
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, {},
                       [this] (const juce::Array<juce::File>& chosen) { onSessionChosen (chosen); } });
}

void MainComponent::onTracksChosen (const juce::Array<juce::File>& chosen)
{
    if (! chosen.isEmpty())
        importAudioFiles (chosen);
}

void MainComponent::onSessionChosen (const juce::Array<juce::File>& chosen)
{
    // A cancelled chooser may give an empty array or an empty path; either opens nothing.
    if (! chosen.isEmpty() && chosen.getReference (0).getFullPathName().isNotEmpty())
        openSession (chosen.getReference (0));
}
