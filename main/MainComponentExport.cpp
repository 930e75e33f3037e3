#include "main/MainComponent.h"

#include "audio/BounceConversion.h"
#include "audio/ExportFiles.h"
#include "audio/TrackExport.h"
#include "main/EditingTimeLog.h"
#include "main/ExportPlan.h"
#include "main/SettingsFiles.h"
#include "session/RenderPlan.h"
#include "session/SafeFile.h"
#include "session/Settings.h"
#include "ui/ExportDialog.h"
#include "ui/ExportTexts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

// The export dialog and the export thread.

/** What the export thread works from: made whole on the message thread, never changed afterwards.
    The thread reads it and the shared, immutable recordings and room tones it points to. */
struct MainComponent::Job
{
    double sampleRate = 48000.0;
    int64_t length = 0;  // samples: the Timed layout's length
    std::vector<std::shared_ptr<vl::TrackAudio>> audio;
    // Per track in the Timed layout, warp markers dropped while warp is off. Not prerendered: the
    // export thread renders pitch and warp itself, so the message thread never waits for them.
    std::vector<std::vector<vl::RenderItem>> items;
    std::vector<std::shared_ptr<const vl::RoomTone>> roomTones;  // null with the room-tone switch off
    std::vector<float> gains, leftGains, rightGains;            // the mix's, linear
    std::vector<juce::String> files;                             // full paths
    std::vector<char> write;
    juce::String mixFile;  // full path
    bool mix = false;
    bool mono = false;
    vl::ExportFormat format;
    std::vector<juce::File> recordings;  // every recording of the session: never written over
    juce::StringArray notices;           // the tracks left out, said before the report
    // The editing-time log's row for the session as exported, added by the thread after a clean
    // export, so the message thread never waits for the disk.
    juce::File logFile;
    juce::String logRow;
    std::shared_ptr<MainComponent::ExportResult> result;  // written by the thread alone
};

namespace
{
using Owner = juce::Component::SafePointer<MainComponent>;

constexpr uint32_t progressInterval = 150;  // ms between two progress texts at the most
constexpr int mixBlock = 65536;             // samples

/** Writes the Timed mix as a stereo 32-bit float WAV at the session's rate: each track prerendered
    here (through the prerender caches), then rendered block by block exactly as playback renders
    it, asking `check` after each block (see runExport): when it says stop, nothing is kept and the
    result says `stopped`. A failure names mixFile, the file the bounce is on its way to. */
vl::ExportFileResult writeMixBounce (const MainComponent::Job& job, const juce::File& bounce, const juce::File& mixFile,
                                     const vl::CancelCheck& check)
{
    vl::ExportFileResult result;

    if (! vl::checkRoomToWrite (bounce, mixFile, job.length * 2 * (int64_t) sizeof (float), result))
        return result;

    vl::RenderPlan plan;
    plan.sampleRate = job.sampleRate;
    plan.length = job.length;
    plan.tracks.resize (job.audio.size());

    for (size_t t = 0; t < job.audio.size(); ++t)
    {
        auto& track = plan.tracks[t];
        track.gain = job.gains[t];
        if (! (track.gain > 0.0f))
            continue;

        track.audio = job.audio[t];
        track.items = job.items[t];
        if (track.audio != nullptr)
            vl::prerenderItems (track.items, *track.audio, job.sampleRate, true);
        track.itemReach = vl::itemReach (track.items);
        track.roomTone = job.roomTones[t];
        track.leftGain = job.leftGains[t];
        track.rightGain = job.rightGains[t];
    }

    juce::WavAudioFormat wav;
    const auto outcome = vl::writeAudioFileSafely (
        bounce, wav, job.sampleRate, 2, 32,
        [&] (juce::AudioFormatWriter& writer)
        {
            std::vector<float> left (mixBlock), right (mixBlock), scratch (mixBlock);
            const float* channels[] = { left.data(), right.data(), nullptr };

            for (int64_t start = 0; start < job.length; start += mixBlock)
            {
                const auto n = (int) std::min<int64_t> (job.length - start, mixBlock);
                plan.render (start, n, left.data(), right.data(), scratch.data(), nullptr);
                if (! writer.writeFromFloatArrays (channels, 2, n))
                    return false;
                if (check())
                {
                    result.stopped = true;
                    return false;
                }
            }
            return true;
        });

    result.ok = outcome.ok();
    if (result.stopped)
        result.error = "stopped";
    else if (! result.ok)
        vl::describeWriteFailure (outcome, mixFile, "couldn't write " + mixFile.getFileName(), result);
    return result;
}

/** The export thread's body. It reads the job and, for the progress texts, the editor's
    exportProgress, which only this thread touches while it runs; everything else reaches the
    editor as posted calls. It asks its worker's check after every block written, as every job does.
    The check says stop only for an interrupt of the process, since the owner finishes an export
    rather than stopping it: the file under way is then dropped (the earlier one at its name stays),
    nothing more is written and no row is logged. */
void runExport (std::shared_ptr<const MainComponent::Job> job, MainComponent* editor, Owner owner,
                const vl::CancelCheck& check)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto& progress = editor->exportProgress;
    progress = { owner, {}, (int) std::count (job->write.begin(), job->write.end(), 1) + (job->mix ? 1 : 0), 0, 0, 0 };

    vl::ExportOutcome outcome;
    const juce::File mixFile (job->mixFile);
    outcome.mixFile = job->mixFile;
    outcome.reportFolder = mixFile.getParentDirectory().getFullPathName();

    bool stopped = false;

    for (size_t t = 0; t < job->write.size() && ! stopped; ++t)
    {
        if (job->write[t] == 0 || job->audio[t] == nullptr)
            continue;

        const juce::File out (job->files[t]);
        outcome.reportFolder = out.getParentDirectory().getFullPathName();
        progress.fileName = out.getFileName();
        progress.filesBefore = progress.begun++;
        progress.lastPost = juce::Time::getMillisecondCounter();

        const auto result = vl::exportTrackAs (formats, *job->audio[t], out, job->format, job->items[t], job->length,
                                               job->sampleRate, job->roomTones[t].get(),
                                               [editor, &check] (float x)
                                               {
                                                   editor->showExportProgress (x);
                                                   return ! check();
                                               },
                                               job->mono, job->recordings);
        const auto recordingName = vl::fileFromPath (job->audio[t]->path).getFileName();

        if (result.stopped)
            stopped = true;
        else if (result.ok)
            outcome.descriptions.add (vl::exportFileDescription (out.getFileName(), result));
        else if (result.readFailed)
            outcome.unread.add (vl::unreadRecordingText (recordingName, result, out.getFileName()));
        else
            outcome.errors.add (vl::exportErrorText (out.getFileName(), result));

        // What the recording's decode had to mend, as the loader said it when it opened.
        outcome.notes.addLines (result.warnings);

        if (result.invalidSamples > 0)
            outcome.notes.add (vl::invalidSamplesNote (recordingName, result.invalidSamples));
    }

    if (job->mix && ! stopped)
    {
        const auto bounce = vl::temporaryBounceFileFor (mixFile);
        const vl::ScopedFileDeleter deleteBounce (bounce);
        auto result = writeMixBounce (*job, bounce, mixFile, check);

        if (result.ok)
        {
            result = vl::convertBounceFile (formats, bounce, mixFile, job->format, 24,
                                            [&check] (float) { return ! check(); }, job->recordings);
            outcome.mixWritten = result.ok;
            outcome.mixDescription = vl::exportMixDescription (job->format, result);
        }
        stopped = result.stopped;

        if (! outcome.mixWritten)
            outcome.errors.add (vl::mixErrorText (mixFile.getFileName(), result));

        if (result.invalidSamples > 0)
            outcome.notes.add (vl::invalidSamplesNote (mixFile.getFileName(), result.invalidSamples));
    }

    const double seconds = job->sampleRate > 0.0 ? (double) job->length / job->sampleRate : 0.0;
    auto report = stopped ? juce::String (vl::exportTexts::stopped) : vl::exportReport (outcome, job->format, seconds);
    if (! job->notices.isEmpty())
        report = (job->notices.joinIntoString (" ") + " " + report).trim();

    const bool ok = outcome.errors.isEmpty() && outcome.unread.isEmpty() && ! stopped;

    // A log that can't be written costs only its row.
    if (ok)
        vl::appendEditingTimeRow (job->logFile, job->logRow);

    *job->result = { report, ok, true, job->notices };

    juce::MessageManager::callAsync (
        [owner, report, ok]
        {
            if (owner != nullptr)
                owner->exportFinished (report, ok);
        });
}
} // namespace

std::unique_ptr<vl::ExportDialog> MainComponent::makeExportDialog()
{
    if (session.tracks.empty() || exporting)
        return nullptr;

    juce::StringArray names, recordingNames, recordingFiles;
    std::vector<char> emptyTracks;

    for (const auto& track : session.tracks)
    {
        const auto path = track.audio != nullptr ? track.audio->path : juce::String();
        names.add (track.audio != nullptr ? track.audio->name : juce::String());
        recordingNames.add (path.isNotEmpty() ? vl::fileFromPath (path).getFileNameWithoutExtension() : juce::String());
        recordingFiles.add (path);
        emptyTracks.push_back (path.isEmpty() ? 1 : 0);
    }

    const auto firstFolder = vl::firstRecordingFolder (recordingFiles);
    auto dialog = std::make_unique<vl::ExportDialog> (
        names, emptyTracks, vl::choiceForDialog (exportChoice, (int) session.tracks.size(), firstFolder), firstFolder,
        recordingNames, recordingFiles);

    dialog->onExport = [owner = Owner (this)] (const vl::ExportChoice& choice)
    {
        if (owner != nullptr)
            owner->onExportChosen (choice);
    };
    return dialog;
}

void MainComponent::showExportDialog()
{
    if (! mayOpenWindows())
        return;

    auto dialog = makeExportDialog();
    if (dialog == nullptr)
        return;

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Export";
    options.dialogBackgroundColour = vl::ui::palette::bg;
    options.content.setOwned (dialog.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    takeKeyboardFocusBackAfter (options.launchAsync());
}

void MainComponent::onExportChosen (const vl::ExportChoice& choice)
{
    exportChoice = choice;

    // A failure to keep the choice costs only the next run's defaults.
    const auto folder = vl::settingsFolder();
    folder.createDirectory();
    vl::writeSettingsText (folder.getChildFile ("export-format.txt"), vl::formatExportSettings (choice.format));
    vl::writeSettingsText (folder.getChildFile ("export-name.txt"), choice.suffix);

    // The dialog window is closing while this runs: the export starts on a later turn of the loop.
    // One that doesn't start has said why on the status line.
    juce::MessageManager::callAsync (
        [owner = Owner (this), choice]
        {
            if (owner == nullptr)
                return;
            owner->exportWith (choice);
            if (! owner->exporting && ! owner->session.tracks.empty())
                owner->showExportFailure (owner->statusLine.getText());
        });
}

void MainComponent::exportWith (const vl::ExportChoice& choice)
{
    if (session.tracks.empty() || exporting)
        return;

    // A folder that can't be made shows up as the writers' errors; none is made on the way to a
    // path too long to take.
    if (choice.folder.isNotEmpty())
        vl::makeFolder (vl::fileFromPath (choice.folder));

    juce::StringArray paths;
    for (const auto& track : session.tracks)
        paths.add (track.audio != nullptr ? track.audio->path : juce::String());

    const auto plan = vl::planExport (choice, paths);
    if (! plan.writesAnything (choice.mix))
    {
        statusLine.setText (plan.refusal.isNotEmpty() ? plan.refusal : juce::String (vl::exportTexts::nothingTicked),
                            juce::dontSendNotification);
        return;
    }

    auto job = std::make_shared<Job>();
    job->sampleRate = session.sampleRate;
    job->length = timedLayout.length;

    const auto minFade = vl::ruleSamples (session.edit.rules.fade, session.sampleRate);
    const bool anySolo =
        std::any_of (session.tracks.begin(), session.tracks.end(), [] (const vl::Track& t) { return t.solo; });

    for (size_t t = 0; t < session.tracks.size(); ++t)
    {
        const auto& track = session.tracks[t];
        job->audio.push_back (track.audio);

        const int64_t trackLength = track.audio != nullptr ? track.audio->size() : 0;
        auto items = vl::buildTimedItems (session.edit.clips, timedLayout, (int32_t) t, trackLength, minFade);
        if (! session.warpOn)
            for (auto& item : items)
                item.warp.clear();
        job->items.push_back (std::move (items));

        job->roomTones.push_back (session.roomTone ? track.roomTone : nullptr);

        const bool audible = anySolo ? track.solo : ! track.muted;
        job->gains.push_back (audible && track.gain > -100.0f ? std::pow (10.0f, 0.05f * track.gain) : 0.0f);

        const float p = std::clamp (track.pan, -1.0f, 1.0f);
        job->leftGains.push_back (p > 0.0f ? 1.0f - p : 1.0f);
        job->rightGains.push_back (p < 0.0f ? 1.0f + p : 1.0f);

        job->files.push_back (plan.files[t] != juce::File() ? plan.files[t].getFullPathName() : juce::String());
        if (paths[(int) t].isNotEmpty())
            job->recordings.push_back (vl::fileFromPath (paths[(int) t]));
    }

    job->write = plan.write;
    job->mixFile = plan.mixFile.getFullPathName();
    job->mix = choice.mix;
    job->mono = choice.mono;
    job->format = choice.format;
    job->notices = plan.notices;
    job->logFile = vl::editingTimeLogFile();
    job->logRow = vl::editingTimeLogRow (session, timedLayout, juce::Time::getCurrentTime());
    job->result = std::make_shared<ExportResult>();

    // The previous export has posted its result already: exporting is clear.
    if (exportThread != nullptr)
        exportThread->finish();

    exporting = true;
    statusLine.setText ((plan.notices.joinIntoString (" ") + " " + vl::exportTexts::exporting).trim(),
                        juce::dontSendNotification);

    // Its owner finishes the export rather than stopping it, waiting until its files are written: its
    // check says stop only for an interrupt of the process.
    exportResult = job->result;
    exportThread = std::make_unique<vl::WorkerThread> ("Velmora export");
    if (! exportThread->add ([job = std::shared_ptr<const Job> (std::move (job)), editor = this, owner = Owner (this)] (
                                 const vl::CancelCheck& check) { runExport (job, editor, owner, check); }))
    {
        exportThread.reset();
        exporting = false;
        statusLine.setText (vl::exportTexts::notStarted, juce::dontSendNotification);
    }
}

void MainComponent::showExportProgress (float fraction)
{
    auto& p = exportProgress;
    const auto now = juce::Time::getMillisecondCounter();
    if (now - p.lastPost <= progressInterval)
        return;

    p.lastPost = now;
    juce::MessageManager::callAsync (
        [owner = p.owner, text = vl::exportProgressText (p.fileName, fraction, p.filesBefore, p.total)]
        {
            if (owner != nullptr)
                owner->statusLine.setText (text, juce::dontSendNotification);
        });
}

void MainComponent::exportFinished (const juce::String& report, bool ok)
{
    exporting = false;

    // The thread has logged the row already: only the summary is left to say.
    statusLine.setText (report + (ok ? vl::editingTimeSummary (session) : juce::String()), juce::dontSendNotification);

    const bool leftOut = exportResult != nullptr && ! exportResult->leftOut.isEmpty();
    if (! ok || leftOut)
        showExportFailure (report);
}

void MainComponent::showExportFailure (const juce::String& text)
{
    showAlert ({ juce::MessageBoxIconType::WarningIcon, vl::exportTexts::failedTitle, text, {}, {} });
}
