#include "main/MainComponent.h"

#include "analysis/ParallelLoading.h"
#include "analysis/RecordingDecoder.h"
#include "main/MainTexts.h"
#include "main/OpeningAndSaving.h"
#include "session/Interrupt.h"
#include "session/SessionFile.h"
#include "session/SessionRepair.h"
#include "session/Settings.h"

#include <mutex>

// Opening tracks: the worker that decodes and analyses, and installing the result.

namespace
{
/** The latest progress report of one worker. At most one message carrying it waits in the message
    queue, so a fast worker never floods the queue; the message shows whatever is latest when it runs. */
struct ProgressMailbox
{
    std::mutex lock;
    juce::String text;
    float fraction = 0.0f;
    bool posted = false;
};

/** What the worker thread owns. It never touches the component: the weak reference is only read on
    the message thread. */
struct WorkerClosure
{
    std::function<void (MainComponent::Analysed&, const vl::ProgressCallback&)> work;
    std::shared_ptr<std::atomic<bool>> cancel;
    juce::Component::SafePointer<MainComponent> owner;
    std::shared_ptr<ProgressMailbox> mailbox = std::make_shared<ProgressMailbox>();
};

/** Progress from the worker thread: the latest report goes to the mailbox, and a message is posted
    only when none is waiting. False once the open is cancelled or its worker is stopping. */
bool onOpenProgress (const WorkerClosure& closure, const vl::CancelCheck& stopped, const juce::String& text,
                     float fraction)
{
    bool post = false;
    {
        const std::scoped_lock hold (closure.mailbox->lock);
        closure.mailbox->text = text;
        closure.mailbox->fraction = fraction;
        post = ! std::exchange (closure.mailbox->posted, true);
    }

    if (post)
        juce::MessageManager::callAsync ([owner = closure.owner, cancel = closure.cancel, mailbox = closure.mailbox]
                                         {
                                             juce::String latest;
                                             float at = 0.0f;
                                             {
                                                 const std::scoped_lock hold (mailbox->lock);
                                                 latest = mailbox->text;
                                                 at = mailbox->fraction;
                                                 mailbox->posted = false;
                                             }
                                             if (owner != nullptr && ! cancel->load())
                                                 owner->showOpenProgress (latest, at);
                                         });

    return ! stopped();
}

/** The worker thread's body: the work, then its result posted to the message thread unless the
    open was cancelled meanwhile (the work then ends at its next report). */
void runOpenWorker (const WorkerClosure& closure, const vl::CancelCheck& stopped)
{
    auto result = std::make_shared<MainComponent::Analysed>();
    bool heard = false;
    closure.work (*result, [&closure, &stopped, &heard] (const juce::String& text, float fraction)
                  {
                      const bool goOn = onOpenProgress (closure, stopped, text, fraction);
                      heard = heard || ! goOn;
                      return goOn;
                  });

    // Asked once more unless a report heard it: the work may have ended between two reports.
    if (heard || stopped())
        return;

    juce::MessageManager::callAsync ([owner = closure.owner, cancel = closure.cancel, result]
                                     {
                                         // A result of a worker that a newer open has cancelled is dropped.
                                         if (owner == nullptr || cancel->load())
                                             return;

                                         // This worker has posted its last: waiting for it is short.
                                         owner->openWorker.reset();

                                         // Told to stop before this worker started: long done by now.
                                         owner->cancelledWorkers.clear();

                                         owner->finishOpen (std::move (*result), true);
                                     });
}
} // namespace

void MainComponent::importAudioFiles (const juce::Array<juce::File>& files, const juce::StringArray& leftOut)
{
    if (files.size() == 1 && vl::isSessionFile (files.getReference (0)))
    {
        openSession (files.getReference (0), false, leftOut);
        return;
    }

    // Only recordings are kept; every other file is named, and why, with whatever the open does.
    juce::Array<juce::File> kept;
    auto notes = leftOut;
    for (const auto& file : files)
    {
        if (file.hasFileExtension (vl::audioExtensions))
            kept.add (file);
        else
            notes.add (vl::leftOutNote (file));
    }

    if (kept.isEmpty())
    {
        if (! notes.isEmpty())
            statusLine.setText (vl::leftOutText (notes), juce::dontSendNotification);
        return;
    }

    if (! leaveSessionForOpen())
        return;

    const bool together = std::exchange (recordedTogether, false);
    startOpenWorker ([kept, together, said = vl::leftOutText (notes)] (Analysed& out, const vl::ProgressCallback& report)
                     {
                         analyseFiles (out, kept, report, together);
                         out.leftOut = said;
                     },
                     vl::readingText (kept.size()));
}

bool MainComponent::leaveSessionForOpen()
{
    const bool wasRecording = recorder.isRecording();
    stopTransport();

    if (wasRecording)
    {
        statusLine.setText ("Recording stopped; its takes are kept. Open the files again once they're in.",
                            juce::dontSendNotification);
        return false;
    }

    // The session being left keeps its unsaved work in its autosave, and an open under way gives way.
    // An autosave still due is this one: made later, it would hold the session opened instead.
    cancelOpenWorker();
    if (editedSinceOpen)
        autosave();
    autosaveDueTime = 0;
    return true;
}

void MainComponent::startOpenWorker (std::function<void (Analysed&, const vl::ProgressCallback&)> work,
                                     const juce::String& text)
{
    openCancel = std::make_shared<std::atomic<bool>> (false);
    progressText = text;
    progress = 0.0f;
    updateInfoLine();
    repaint();

    WorkerClosure closure { std::move (work), openCancel, this };
    openWorker = std::make_unique<vl::WorkerThread> (openWorkerName);
    if (openWorker->add ([closure] (const vl::CancelCheck& stopped) { runOpenWorker (closure, stopped); }, openCancel))
        return;

    // No thread to be had: the work runs here, and its result arrives as the worker's would.
    openWorker.reset();
    runOpenWorker (closure, [cancel = openCancel] { return cancel->load(); });
}

bool MainComponent::openFiles (const juce::Array<juce::File>& files)
{
    if (files.size() == 1 && vl::isSessionFile (files.getReference (0)))
    {
        // Opened only when it was installed: a failure leaves the previous session, tracks and all.
        const auto generation = sessionGeneration;
        openSession (files.getReference (0), true);
        return sessionGeneration != generation && ! session.tracks.empty();
    }

    // A worker still running would replace these files with its own when it ends. It is not waited
    // for here: it stops at its next report and is joined later.
    cancelOpenWorker();

    Analysed result;
    analyseFiles (result, files, vl::interruptProgress (openWorkerName), std::exchange (recordedTogether, false));
    const bool ok = result.error.isEmpty();
    finishOpen (std::move (result), false);
    return ok;
}

void MainComponent::cancelOpenWorker()
{
    if (openCancel != nullptr)
        openCancel->store (true);

    if (openWorker != nullptr)
        cancelledWorkers.push_back (std::move (openWorker));

    if (progress >= 0.0f)
    {
        progress = -1.0f;
        updateInfoLine();
        repaint();
    }
}

void MainComponent::analyseFiles (Analysed& out, const juce::Array<juce::File>& files,
                                  const vl::ProgressCallback& progress, bool recordedTogether)
{
    out = Analysed();
    out.ofTakes = recordedTogether;

    // What kept the files from opening, as said: the takes of a recording are kept whatever it was.
    const auto notOpened = [&files, recordedTogether] (const juce::String& why, int others)
    { return recordedTogether ? vl::takesNotReadText (files, why) : vl::notOpenedText (why, others); };

    // A session file holds so many tracks and no more: the work could be saved but never opened again.
    if (files.size() > vl::sessionFileLimits::maxTracks)
    {
        out.error = notOpened (juce::String (files.size()) + " recordings are more than a session holds ("
                                   + juce::String (vl::sessionFileLimits::maxTracks) + " tracks).",
                               0);
        return;
    }

    // The session rate is the highest among the files a decoder takes. Only regular files are
    // opened at all: a pipe named like a recording would block a reader forever.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    double rate = 0.0;
    juce::Array<juce::File> unreadable;
    for (const auto& file : files)
    {
        if (auto decoder = vl::openRecordingDecoder (formats, file))
            rate = std::max (rate, decoder->sampleRate);
        else
            unreadable.add (file);
    }

    // Every file that can't be read is named, with why; nothing of the others is opened, as is said.
    if (! (rate > 0.0) || ! unreadable.isEmpty())
    {
        out.error = notOpened (vl::unreadableFilesText (unreadable, ! (rate > 0.0)), files.size() - unreadable.size());
        return;
    }
    out.sampleRate = rate;

    const auto report = [&progress] (const juce::String& text, float fraction)
    { return ! progress || progress (text, fraction); };

    out.error = vl::loadTrackAudios (files, rate, out.audio,
                                     [&report] (const juce::String& text, float fraction)
                                     { return report (text, fraction * 0.3f); });
    if (out.error.isNotEmpty())
    {
        // The first file that failed is named; none of the files is opened.
        if (out.error != "cancelled")
            out.error = notOpened (out.error, files.size() - 1);
        return;
    }

    out.error = vl::runAnalysis (out.audio, rate, vl::editorLineOptions, out.analysis,
                                 [&report] (const juce::String& text, float fraction)
                                 { return report (text, fraction * 0.7f + 0.3f); },
                                 recordedTogether);
    if (out.error.isNotEmpty())
    {
        if (out.error != "cancelled")
            out.error = notOpened (out.error, 0);
        return;
    }

    const auto bleedLines = (int) out.analysis.bleedLines.size();
    out.session = vl::sessionFromAnalysis (rate, out.audio, out.analysis);
    out.statusText = vl::openedTracksStatus (out.session, bleedLines);

    // The per-frame analysis is large and no longer needed: freed here rather than on the message thread.
    out.analysis.tracks.clear();
    out.analysis.tracks.shrink_to_fit();
}

void MainComponent::showOpenProgress (const juce::String& text, float fraction)
{
    progressText = text;
    progress = fraction;
    updateInfoLine();
    repaint();
}

void MainComponent::finishOpen (Analysed&& result, bool offerAutosave)
{
    progress = -1.0f;

    if (result.error.isNotEmpty())
    {
        updateInfoLine();
        repaint();
        // Takes are no open the user asked for: the status line says what became of them.
        if (result.error != "cancelled" && result.ofTakes)
            statusLine.setText (result.error, juce::dontSendNotification);
        else if (result.error != "cancelled")
            showAlert ({ juce::MessageBoxIconType::WarningIcon, "Couldn't open",
                         (result.error + "\n\n" + result.leftOut).trim(), {}, {} });
        return;
    }

    const auto notes = vl::openNotesText (result.audio, result.repairs);
    if (result.leftOut.isNotEmpty())
        result.statusText = (result.statusText.trimEnd() + "  " + result.leftOut).trim();

    if (result.sessionFile != juce::File())
    {
        stopTransport();
        sessionFile = result.sessionFile.getFullPathName();
        installSession (std::move (result.session),
                        ("Opened " + result.sessionFile.getFileName() + "  " + result.leftOut).trim());
    }
    else
    {
        auto autosaved = vl::settingsFolder().getChildFile ("Sessions").getChildFile (result.session.tracksKey() + ".vl");
        if (! autosaved.existsAsFile())
            autosaved = autosaved.withFileExtension ("velmora");

        auto saved = std::make_shared<vl::SavedSession>();
        const bool offered = offerAutosave && autosaved.existsAsFile()
                          && vl::readSessionFile (autosaved, *saved).isEmpty()
                          && saved->tracks.size() == result.session.tracks.size()
                          && std::abs (saved->sampleRate - result.session.sampleRate) < 1.0;

        if (offered)
        {
            // The answer comes later: it holds everything it needs, and counts only while no
            // other session has come in or begun to come in meanwhile.
            auto fresh = std::make_shared<vl::Session> (std::move (result.session));
            const auto generation = sessionGeneration;
            const auto cancel = openCancel;
            Alert question { juce::MessageBoxIconType::QuestionIcon, "Carry on?",
                             vl::carryOnQuestion (autosaved.getLastModificationTime()),
                             { "Continue", "Start Fresh" }, {} };
            question.onAnswer = [safe = juce::Component::SafePointer<MainComponent> (this), fresh, saved, generation,
                                 cancel, status = result.statusText, notes, leftOut = result.leftOut] (int answer)
            {
                if (safe != nullptr && safe->sessionGeneration == generation && ! (cancel != nullptr && cancel->load()))
                    safe->onCarryOnChoice (answer, *fresh, *saved, status, notes, leftOut);
            };
            updateInfoLine();
            repaint();
            showAlert (std::move (question));
            return;
        }

        sessionFile = {};
        installSession (std::move (result.session), result.statusText);
    }

    if (notes.isNotEmpty())
        showAlert ({ juce::MessageBoxIconType::WarningIcon, vl::mendedTitle, notes, {}, {} });
}

void MainComponent::onCarryOnChoice (int answer, const vl::Session& fresh, const vl::SavedSession& saved,
                                     const juce::String& statusText, const juce::String& notes,
                                     const juce::String& leftOut)
{
    auto copy = fresh;
    auto text = statusText;
    auto mended = notes;
    bool unsaved = false;

    // Until now the question was up over the previous session, which kept its file.
    sessionFile = {};

    if (answer == 1)
    {
        vl::carryOn (copy, saved);
        auto repairs = saved.repairs;
        repairs.addArray (vl::repairSession (copy));
        const auto repaired = vl::openNotesText ({}, repairs);
        if (repaired.isNotEmpty())
            mended = mended.isNotEmpty() ? mended + "\n\n" + repaired : repaired;
        text = ("Continued where you left off.  " + leftOut).trim();

        // The work continued belongs to the session file it was saved to, while that is still
        // there; unless the autosave says that file holds all of it, it is unsaved work.
        if (saved.sessionFile.isNotEmpty() && juce::File (saved.sessionFile).existsAsFile())
            sessionFile = saved.sessionFile;
        unsaved = saved.unsaved || sessionFile.isEmpty();
    }

    installSession (std::move (copy), text);
    if (unsaved)
        markUnsaved();
    if (mended.isNotEmpty())
        showAlert ({ juce::MessageBoxIconType::WarningIcon, vl::mendedTitle, mended, {}, {} });
}

void MainComponent::installSession (vl::Session&& newSession, const juce::String& statusText)
{
    ++sessionGeneration;

    session.sampleRate = newSession.sampleRate;
    session.tracks = std::move (newSession.tracks);
    session.edit = std::move (newSession.edit);
    session.retakes = std::move (newSession.retakes);
    session.roomTone = newSession.roomTone;
    session.exportMix = newSession.exportMix;
    session.warpOn = newSession.warpOn;
    session.tempoOn = newSession.tempoOn;
    session.bpm = newSession.bpm;
    session.barOne = newSession.barOne;
    session.workSeconds = newSession.workSeconds;
    session.edits = newSession.edits;

    if (pendingTrackInputs.size() == session.tracks.size())
        for (size_t i = 0; i < session.tracks.size(); ++i)
            session.tracks[i].input = pendingTrackInputs[i];
    pendingTrackInputs.clear();

    history.reset (session.edit);
    editedSinceOpen = false;
    titleMarkedUnsaved = false;

    timeline.selectedClipIds.clear();
    timeline.currentTrack = 0;
    timeline.timedView = true;
    timeline.selectionStart = timeline.selectionEnd = 0;
    timeline.selectionFirstLane = 0;
    timeline.selectionLastLane = -1;
    timeline.updateScrollBar();
    timeline.repaint();

    retime();
    timeline.zoomToFit();

    const auto length = session.tracks.empty() ? (int64_t) 0 : timeline.contentLength();
    wholeLoopLength = length;
    timeline.loopStart = 0;
    timeline.loopEnd = std::max<int64_t> (length, 0);
    timeline.loopOn = false;
    timeline.repaint();
    if (timeline.onLoopChanged)
        timeline.onLoopChanged();

    seekTo (0);
    updateControls();
    updateInfoLine();
    if (statusText.isNotEmpty())
        statusLine.setText (statusText, juce::dontSendNotification);

    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName ("Velmora v0.055");

    updateTitle();
    addToRecent();
    repaint();
    if (isShowing())
        grabKeyboardFocus();
}
