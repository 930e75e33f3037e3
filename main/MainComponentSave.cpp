#include "main/MainComponent.h"

#include "main/OpeningAndSaving.h"
#include "session/SafeFile.h"
#include "session/SessionFile.h"
#include "session/Settings.h"

// Saving, the autosave and the question before closing. Every file is written through the checked
// safe-file helper: a failed write leaves the previous file whole.

namespace
{
/** Writes the autosave, naming the session file and whether the work is saved in it, so that
    continuing it later knows both. Returns "" or why it couldn't be written. */
juce::String writeAutosave (const MainComponent& editor)
{
    if (editor.session.tracks.empty() || ! editor.withAudio)
        return {};

    const auto file = editor.autosaveFile();
    file.getParentDirectory().createDirectory();
    return vl::replaceFileWithText (file, vl::writeAutosaveJson (editor.session, editor.sessionFile, editor.titleMarkedUnsaved));
}

/** Writes the autosave beside a save of the session file, which says its own failure: the
    autosave's isn't said. */
void autosaveBesideASave (MainComponent& editor)
{
    if (writeAutosave (editor).isEmpty())
        editor.autosaveFailureSaid = false;
}
} // namespace

void MainComponent::markUnsaved()
{
    editedSinceOpen = true;
    if (! titleMarkedUnsaved)
    {
        titleMarkedUnsaved = true;
        updateTitle();
    }
}

void MainComponent::saveSession (bool saveAs, std::function<void (bool saved)> then)
{
    if (session.tracks.empty())
    {
        if (then)
            then (false);
        return;
    }

    if (! saveAs && sessionFile.isNotEmpty() && juce::File::isAbsolutePath (sessionFile))
    {
        const bool saved = saveToFile (juce::File (sessionFile));
        if (then)
            then (saved);
        return;
    }

    // The answer saves the session that was shown when the chooser opened, or nothing.
    const auto generation = sessionGeneration;
    showFileChooser ({ "Save the session", "*.vl",
                       juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                       vl::saveProposal (session),
                       [this, generation, then] (const juce::Array<juce::File>& chosen)
                       {
                           if (sessionGeneration == generation)
                               onSaveChosen (chosen, then);
                           else if (then)
                               then (false);
                       } });
}

void MainComponent::onSaveChosen (const juce::Array<juce::File>& chosen, std::function<void (bool saved)> then)
{
    if (chosen.isEmpty() || chosen.getReference (0) == juce::File())
    {
        if (then)
            then (false);
        return;
    }

    const auto typed = chosen.getReference (0);
    const auto file = vl::sessionFileFor (typed);

    // The chooser warned about the name as typed; the ".vl" name is another file, and may exist.
    if (file != typed && file.exists())
    {
        const auto generation = sessionGeneration;
        Alert question { juce::MessageBoxIconType::QuestionIcon, "Replace " + file.getFileName() + "?",
                         file.getFileName() + " already exists in " + file.getParentDirectory().getFullPathName()
                             + ". Replace it with this session?",
                         { "Replace", "Cancel" }, {} };
        question.onAnswer = [safe = juce::Component::SafePointer<MainComponent> (this), generation, file,
                             then] (int answer)
        {
            if (safe == nullptr)
                return;

            const bool saved = answer == 1 && safe->sessionGeneration == generation && safe->saveToFile (file);
            if (then)
                then (saved);
        };
        showAlert (std::move (question));
        return;
    }

    const bool saved = saveToFile (file);
    if (then)
        then (saved);
}

bool MainComponent::saveToFile (const juce::File& file)
{
    const auto previous = sessionFile;
    sessionFile = file.getFullPathName();
    const bool saved = writeSessionFile();

    // A file that couldn't be written isn't the session's file: the next save asks again, and the
    // autosave names the file the session still has.
    if (saved)
        addToRecent();
    else if (std::exchange (sessionFile, previous) != previous)
        autosaveBesideASave (*this);

    updateTitle();
    statusLine.setText (saved ? "Saved " + file.getFileName()
                              : ("Couldn't save " + file.getFileName() + " " + vl::writeFailureReason (saveError, file))
                                    .trimEnd(),
                        juce::dontSendNotification);
    return saved;
}

bool MainComponent::writeSessionFile()
{
    // The autosave follows the session file's write, so that it says whether that worked.
    const bool written = [this]
    {
        if (sessionFile.isEmpty() || ! juce::File::isAbsolutePath (sessionFile))
        {
            saveError = "(no file)";
            return false;
        }

        // A session's folder is never made: one on a drive that is gone would be made on the
        // system disk, and the session would land where nobody looks.
        const juce::File file (sessionFile);
        if (vl::isRecordingOf (session, file))
        {
            saveError = "(it's one of the session's recordings)";
            return false;
        }
        saveError = vl::missingFolderProblem (file);
        if (saveError.isEmpty())
            saveError = vl::replaceFileWithText (file, vl::writeSessionJson (session));
        return saveError.isEmpty();
    }();

    if (written)
    {
        titleMarkedUnsaved = false;
        updateTitle();
    }

    autosaveBesideASave (*this);
    return written;
}

juce::String MainComponent::autosave()
{
    // A failure is said once until an autosave is written again: unsaved edits are all it keeps.
    const auto error = writeAutosave (*this);
    if (error.isEmpty())
        autosaveFailureSaid = false;
    else if (titleMarkedUnsaved && ! std::exchange (autosaveFailureSaid, true))
        statusLine.setText (vl::autosaveFailedText (vl::writeFailureReason (error, autosaveFile())),
                            juce::dontSendNotification);
    return error;
}

juce::File MainComponent::autosaveFile() const
{
    return vl::settingsFolder().getChildFile ("Sessions").getChildFile (session.tracksKey() + ".vl");
}

void MainComponent::askToSaveChanges (std::function<void()> then)
{
    if (session.tracks.empty() || ! titleMarkedUnsaved)
    {
        if (then)
            then();
        return;
    }

    if (recorder.isRecording())
        stopRecording (false);
    else
        stopTransport();

    const auto generation = sessionGeneration;
    Alert question { juce::MessageBoxIconType::QuestionIcon, "Save changes?",
                     "Save the changes to " + vl::closeQuestionName (sessionFile) + " before closing?",
                     { "Save", "Don't Save", "Cancel" }, {} };
    question.onAnswer = [safe = juce::Component::SafePointer<MainComponent> (this), generation, then] (int answer)
    {
        if (safe == nullptr)
            return;

        // Another session came in while the question was up: the question was about the one before.
        if (safe->sessionGeneration != generation)
            safe->askToSaveChanges (then);
        else
            safe->onSaveChangesAnswer (answer, then);
    };
    showAlert (std::move (question));
}

void MainComponent::onSaveChangesAnswer (int answer, std::function<void()> then)
{
    if (answer == 2)
    {
        if (then)
            then();
    }
    else if (answer == 1)
    {
        saveSession (false, [then] (bool saved)
                     {
                         if (saved && then)
                             then();
                     });
    }
}
