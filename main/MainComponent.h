#pragma once

#include "analysis/AnalysisDriver.h"
#include "audio/ExportFormat.h"
#include "audio/PlaybackCallback.h"
#include "audio/Recorder.h"
#include "audio/SessionSource.h"
#include "session/EditHistory.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "session/TimingEngine.h"
#include "session/TimingStats.h"
#include "session/WorkerThread.h"
#include "timeline/Overview.h"
#include "timeline/TimelineView.h"
#include "ui/IconButton.h"
#include "ui/LabelledSlider.h"
#include "ui/MeterPanel.h"
#include "ui/PowerSwitch.h"
#include "ui/TimeDisplay.h"
#include "ui/TimingPanel.h"
#include "ui/ToolsDock.h"
#include "ui/WarpPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vl
{
struct LineEdges;
class ExportDialog;
}

/** The content of the main window: the editing session, every control of the window, the audio
    device chain and the handles of the worker threads.

    One header, sources by concern: construction and layout (MainComponent.cpp), the child callbacks
    (MainComponentCallbacks.cpp), the rule rows (MainComponentRows.cpp), shutdown
    (MainComponentShutdown.cpp), opening (MainComponentOpen.cpp, MainComponentSessionFiles.cpp),
    saving (MainComponentSave.cpp), settings files and view toggles (MainComponentSettings.cpp), texts
    (MainComponentTexts.cpp), the edit road (MainComponentUndo.cpp), line editing
    (MainComponentEditing.cpp, MainComponentClipboard.cpp, MainComponentClipMenu.cpp), markers
    (MainComponentMarkers.cpp), keys (MainComponentKeys.cpp), menus (MainComponentMenus.cpp),
    transport (MainComponentTransport.cpp), recording (MainComponentRecording.cpp), tracks
    (MainComponentTracks.cpp, MainComponentTrackMenu.cpp), retakes (MainComponentRetakes.cpp),
    recommended timing and loudness (MainComponentLoudness.cpp), export (MainComponentExport.cpp),
    the editing-time log (MainComponentLog.cpp), warp (MainComponentWarp.cpp) and help
    (MainComponentHelp.cpp).

    Everything runs on the message thread except where a declaration says otherwise. Built with
    audio (the window) or without (the headless mode: no device manager, player or recorder). */
class MainComponent : public juce::Component,
                      public juce::MenuBarModel,
                      public juce::FileDragAndDropTarget,
                      public juce::Timer
{
public:
    //==============================================================================
    // Nested classes.

    /** Stores the millisecond counter on every press, drag or wheel anywhere in the window. */
    class Activity : public juce::MouseListener
    {
    public:
        void mouseDown (const juce::MouseEvent&) override { touch(); }
        void mouseDrag (const juce::MouseEvent&) override { touch(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { touch(); }

        uint32_t* stamp = nullptr;

    private:
        void touch()
        {
            if (stamp != nullptr)
                *stamp = juce::Time::getMillisecondCounter();
        }
    };

    /** Calls onChange on every change of the device manager it listens to. */
    class DeviceWatcher : public juce::ChangeListener
    {
    public:
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            if (onChange)
                onChange();
        }

        std::function<void()> onChange;
    };

    /** Hands the keyboard to the editor whenever its window takes it for itself: the framework does
        that when the window gets the system's focus back after another window (an alert, a
        chooser, a dialog) closed, and keys then reach the window rather than the editor. */
    class FocusKeeper : public juce::FocusChangeListener
    {
    public:
        explicit FocusKeeper (MainComponent& editorToKeep) : editor (editorToKeep) {}
        void globalFocusChanged (juce::Component* focused) override;

    private:
        MainComponent& editor;
    };

    /** The only tips that pop up: the lane meters' peak readings. Every other tooltip goes to the
        hover line. */
    class MeterTips : public juce::TooltipWindow
    {
    public:
        explicit MeterTips (juce::Component* parent) : juce::TooltipWindow (parent, 250) {}
        juce::String getTipFor (juce::Component& component) override;

        vl::TimelineView* timeline = nullptr;
    };

    /** The open worker's result: moved, never copied. */
    struct Analysed
    {
        Analysed() = default;
        Analysed (Analysed&&) = default;
        Analysed& operator= (Analysed&&) = default;

        juce::String error;  // "" on success, "cancelled", or the alert's text
        double sampleRate = 48000.0;
        std::vector<std::shared_ptr<vl::TrackAudio>> audio;  // one per file, in file order
        vl::AnalysisResult analysis;

        // Built on the worker, so that installing it costs the message thread nothing.
        vl::Session session;
        juce::String statusText;
        juce::StringArray repairs;  // what had to be mended in a session file
        juce::File sessionFile;     // the session file opened; none when tracks were analysed
        juce::String leftOut;       // the files the open left out and why, said with its outcome
        bool ofTakes = false;       // the takes of a recording: a failure is said on the status line

        JUCE_DECLARE_NON_COPYABLE (Analysed)
    };

    /** A message box. Shown by the framework, asynchronously, unless onAlert takes it. */
    struct Alert
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon;
        juce::String title, text;
        juce::StringArray buttons;  // none: a single OK
        /** The answer: 1 for the first button, 2 for the second of three, 0 for the last of two or
            three (and for OK). May be empty. */
        std::function<void (int answer)> onAnswer;
    };

    /** A file chooser. Shown by the framework, asynchronously, unless onFileRequest takes it. */
    struct FileRequest
    {
        juce::String title, patterns;
        int flags = 0;     // juce::FileBrowserComponent flags
        juce::File start;  // none: the platform's default
        /** The files chosen, none when cancelled; called on the message thread. */
        std::function<void (const juce::Array<juce::File>& chosen)> onChosen;
    };

    /** One copied piece of the clipboard. Positions in samples. */
    struct CopiedClip
    {
        int32_t track = 0;
        int64_t audioStart = 0, audioEnd = 0;  // the audio range in the track's recording
        int64_t start = 0, end = 0;            // the spoken line inside it
        int64_t fadeIn = 0, fadeOut = 0;
        int64_t offset = 0;  // from the copied span's beginning to the piece's left edge
    };

    /** What the track reader builds on its thread (MainComponentTracks.cpp). */
    struct Prepared;
    /** A file to read into a track, as asked for (MainComponentTracks.cpp). */
    struct TrackRead;
    /** Everything the export thread needs (MainComponentExport.cpp). */
    struct Job;

    /** The line being moved by a drag; id -1 = none. */
    struct MoveGesture
    {
        int id = -1;
        int64_t start = 0;                               // its timed start when the drag began
        std::vector<std::pair<int, int64_t>> following;  // (id, lockedAt) of the hand-placed lines after it
    };

    /** The line being trimmed by a drag, as it was when the drag began; id -1 = none. */
    struct TrimGesture
    {
        int id = -1;
        int64_t audioStart = 0, audioEnd = 0, fadeIn = 0, fadeOut = 0;
        int64_t timedOffset = 0;  // timed start - start
        bool placed = false;      // placed and not locked in the Timed view: a held trim
    };

    /** The output meter of the Meter tool. Levels linear; times on the millisecond counter. */
    struct MasterLevels
    {
        float levelL = 0.0f, levelR = 0.0f;
        float peakL = 0.0f, peakR = 0.0f;
        uint32_t holdL = 0, holdR = 0;
        float secondMaxL = 0.0f, secondMaxR = 0.0f;
        float lastSecondMaxL = 0.0f, lastSecondMaxR = 0.0f;
    };

    /** The state of smoothPlayhead. Positions in samples, time in ms. */
    struct PlayheadSmoothing
    {
        double basePosition = -1.0;  // -1 = restart
        double baseTime = 0.0;
        double lastShown = -1.0;
    };

    //==============================================================================
    explicit MainComponent (bool withAudio);
    ~MainComponent() override;

    // juce::Component
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int menuIndex) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // juce::Timer
    void timerCallback() override;

    //==============================================================================
    // Construction and layout helpers (MainComponent.cpp).

    void scheduleAutosave();
    /** False for the headless editor and where there is no display: no framework window (alert,
        chooser, dialog, menu) opens then, and nothing waits for a person. */
    bool mayOpenWindows() const;
    /** Shows an alert through onAlert when set, else the framework's box attached to this; where no
        window may open, answerUnshown. */
    void showAlert (Alert alert);
    /** An alert nobody will see: its line goes to onUnshownAlert, then it is answered at once with its
        last button (0). */
    void answerUnshown (Alert alert);
    /** Shows a file chooser through onFileRequest when set, else the framework's (kept in
        fileChooser); answers only while this exists. Where no window may open it is cancelled at
        once. */
    void showFileChooser (FileRequest request);
    /** The keyboard back to the editor once a window of its own (alert, chooser, dialog) has
        closed, unless another is up by then. */
    void takeKeyboardFocusBack();
    /** takeKeyboardFocusBack when window, modal now, closes. */
    void takeKeyboardFocusBackAfter (juce::Component* window);
    /** Border left + the text's width in the label's font (rounded up) + border right + 2. */
    static int labelWidth (juce::Label& label);
    void updateControls();

    // Child callbacks (MainComponentCallbacks.cpp).
    void connectButtonCallbacks();
    void connectTimelineFirstCallbacks();
    void connectMeterPanelCallbacks();
    void connectWarpPanelCallbacks();
    void connectDockAndOverviewCallbacks();
    void connectTimelineCallbacks();
    void onTimingSwitchClicked();
    void onInfoButtonClicked();
    void onTimelineClick (int64_t position);
    void onTrackOffsetMoved (int track, int64_t offset, bool final);
    void onMuteClicked (int track);
    void onSoloClicked (int track);
    void onTrackPan (int track, float pan, bool final);
    void onLoopChanged();
    void onTrackVolume (int track, float gainDb, bool final);
    void onMeterReset();
    const std::vector<std::pair<float, float>>* recordingPeaksFor (int track);

    // Rule rows and the volume row (MainComponentRows.cpp).
    void addSecondsSlider (vl::ui::LabelledSlider& row, const juce::String& text, double minimum, double maximum,
                           const juce::String& tooltip, std::function<void (float)> setter);
    void setUpVolumeRow();
    void onRuleSliderChange (vl::ui::LabelledSlider& row, const std::function<void (float)>& setter);
    void onRuleSliderDragEnd (vl::ui::LabelledSlider& row);
    /** Pushes the row's "Change " step, unless the rules are as the current step has them. */
    void pushRuleStep (vl::ui::LabelledSlider& row);
    void onReplyMinChanged (float seconds);
    void onReplyMaxChanged (float seconds);
    static double parseMilliseconds (const juce::String& text);
    static juce::String volumeSliderText (double dB);
    void onVolumeChanged();

    // Keyboard shortcuts and the selection commands they share with the Edit menu
    // (MainComponentKeys.cpp).
    void selectAllClips();
    /** Empties the clip selection, and the time selection too when asked (Escape does, the menu not). */
    void selectNoClips (bool clearTimeSelection);

    // Opening tracks (MainComponentOpen.cpp).
    /** leftOut: files the caller has already left out, each "name (why)"; they are named with the
        outcome, as are the files left out here (not recordings, a session among recordings). */
    void importAudioFiles (const juce::Array<juce::File>& files, const juce::StringArray& leftOut = {});
    /** Opens recordings or one session file at once, on this thread (the headless road). An
        interrupt of the process cancels it at its next block; false then, as for a failure. Its
        checks are told to a worker watcher as the open worker's (openWorkerName). */
    bool openFiles (const juce::Array<juce::File>& files);
    /** Cancels the open worker without waiting for it: it joins cancelledWorkers, to be waited for
        once it has surely stopped. */
    void cancelOpenWorker();
    /** Before an open: stops playback, cancels an open under way and autosaves unsaved work. A
        recording is stopped too, but then the open doesn't go on (false): its takes are on their
        way into the session and must not be cancelled. */
    bool leaveSessionForOpen();
    /** Runs work on a new open worker; its result reaches finishOpen unless cancelled first. */
    void startOpenWorker (std::function<void (Analysed&, const vl::ProgressCallback&)> work, const juce::String& text);
    static void analyseFiles (Analysed& out, const juce::Array<juce::File>& files, const vl::ProgressCallback& progress,
                              bool recordedTogether);
    void showOpenProgress (const juce::String& text, float fraction);
    void finishOpen (Analysed&& result, bool offerAutosave);
    /** The answer to "Carry on?": 1 continues the saved session on the fresh analysis, anything
        else installs the fresh one. notes: what the open had to mend, shown after installing;
        leftOut: the files the open left out, said after either answer. */
    void onCarryOnChoice (int answer, const vl::Session& fresh, const vl::SavedSession& saved,
                          const juce::String& statusText, const juce::String& notes,
                          const juce::String& leftOut = {});
    void installSession (vl::Session&& newSession, const juce::String& statusText);

    // Sessions, drops and choosers (MainComponentSessionFiles.cpp).
    /** Reads the session file, then loads its recordings on the open worker (at once, on this
        thread, when synchronous). */
    void openSession (const juce::File& file, bool synchronous = false, const juce::StringArray& leftOut = {});
    /** Loads the recordings of a session file and builds the session from them (any thread). */
    static void loadSavedSession (Analysed& out, std::shared_ptr<const vl::SavedSession> saved,
                                  const vl::ProgressCallback& progress);
    void chooseTracksToOpen();
    void chooseSessionToOpen();
    void onTracksChosen (const juce::Array<juce::File>& chosen);
    void onSessionChosen (const juce::Array<juce::File>& chosen);

    // Saving, autosave and closing (MainComponentSave.cpp).
    void saveSession (bool saveAs, std::function<void (bool saved)> then);
    void onSaveChosen (const juce::Array<juce::File>& chosen, std::function<void (bool saved)> then);
    /** Makes `file` the session file and writes it; the status says how that went. */
    bool saveToFile (const juce::File& file);
    bool writeSessionFile();
    /** Writes the autosave; a failure is said on the status line. Returns "" or why it couldn't be
        written. */
    juce::String autosave();
    juce::File autosaveFile() const;
    void markUnsaved();
    void askToSaveChanges (std::function<void()> then);
    void onSaveChangesAnswer (int answer, std::function<void()> then);

    // Recent list, view settings and view toggles (MainComponentSettings.cpp).
    void readSettingsFiles (juce::String& toolsState);
    juce::StringArray readRecentList() const;
    void addToRecent();
    void removeFromRecent (const juce::String& entry);
    void openRecent (const juce::String& entry);
    void clearRecentList();
    void saveViewSettings();
    void setInfoLineShown (bool shown);
    void setOverviewShown (bool shown, bool save);
    void togglePauseMetering();
    void toggleFollowPlayhead();

    // Title, info line and hover help (MainComponentTexts.cpp).
    void updateTitle();
    void updateInfoLine();
    juce::String positionText() const;
    void updateHoverHelp();

    // The edit road (MainComponentUndo.cpp).
    void retime();
    void pushUndo (const juce::String& label);
    /** pushUndo with the held-shift rule given outright: keepHeldShifts true keeps every clip's
        holdShift, false clears them (and re-times) before the snapshot. */
    void pushUndo (const juce::String& label, bool keepHeldShifts);
    void undo();
    void redo();
    void restoreSnapshot (const vl::EditHistory::Entry& step);
    /** Puts back the last undo step in place of an edit that a session file couldn't hold (too
        many lines, or beyond the timeline limit), leaving the unsaved marks as they were, and says
        why in the status line. */
    void takeBackBeyondTheLimit (const juce::String& label, const juce::String& why);
    void loopWholeTimeline (bool on);

    // Line editing (MainComponentEditing.cpp).
    std::vector<int> linesToActOn (bool includeLeftOut);
    /** Where clip's line lies on the timeline in the present view. */
    vl::LineEdges lineEdgesOf (int clip) const;
    std::vector<int> selectedClipIndices() const;
    void toggleBadTake();
    void setBadTake (int clipId);
    void toggleBleed();
    void cutOutBleed (int clipId);
    int cutOutOfClip (int clipId, int64_t from, int64_t to, bool bleed);
    int splitClipAt (int clipId, int64_t at, int64_t minPiece);
    void splitSelection();
    void splitAtPlayhead();
    void joinClips();
    void toggleAnchor();
    void trimLine (int clipId, bool atEnd, int64_t position, bool final);
    void trimKeepingFade (int clipId, bool atEnd, int64_t edge, int64_t fadeEdge, bool final);
    void setFade (int clipId, bool fadeOut, int64_t length, bool final);
    void setFadeShape (int clipId, bool fadeOut, float curve, float pivot, bool final);
    void moveLine (int clipId, int64_t timedStart, bool final, bool withFollowing);
    void selectAdjacentLine (int direction);

    // Clipboard (MainComponentClipboard.cpp).
    void copySelection();
    void cutSelection (bool cut);
    void pasteClips (int64_t position, bool duplicate);
    void duplicateClips();

    // Clip gain, pitch and the clip menu (MainComponentClipMenu.cpp).
    void showClipMenu (int clipId);
    void onClipMenuResult (int result, int clipId);
    void setClipVolume (const std::vector<int>& ids, float gainDb, bool final);
    void setClipPitch (const std::vector<int>& ids, int cents);
    void stepClipVolume (const std::vector<int>& ids, float stepDb);
    std::vector<int> clipsToAdjust() const;

    // Markers (MainComponentMarkers.cpp).
    void addMarker (int64_t position, int track, const juce::String& name, bool askForNote);
    void attachMarkerToClip (vl::Marker& marker, int64_t position, int trackFilter);
    void moveMarker (int markerId, int64_t position, bool final);
    void showMarkerMenu (int markerId);
    void onMarkerMenuResult (int result, int markerId);
    void editMarkerNote (int markerId);
    /** The naming dialog's answer: result 1 (OK) with the field's text renames the marker. */
    void renameMarker (int markerId, int result, const juce::String& text);

    // Transport, timer and playhead (MainComponentTransport.cpp).
    void smoothPlayhead();
    void updateTimeDisplay();
    void refreshPlayback();
    void seekTo (int64_t position);
    void stopTransport();
    void togglePlay();
    void setTimedView (bool timed);
    void playSelectedLine();
    void toggleLoop();

    // Recording (MainComponentRecording.cpp).
    /** Starts recording the armed tracks, or says in the status line why not. Returns the status
        text when a take's folder or file couldn't be made ("Couldn't record: " and why); empty when
        recording started or was refused. */
    juce::String startRecording (bool scripted);
    /** Ends the recording and reads its takes in (at once when synchronous). Returns the status text
        when a take couldn't be written whole or, read at once, couldn't be read into its track;
        empty otherwise (an open of all the tracks' takes that fails says so in its own alert). */
    juce::String stopRecording (bool synchronous);
    void updateWhileRecording();
    void toggleArm (int track);
    void saveAudioSetup();

    // Tracks (MainComponentTracks.cpp, MainComponentTrackMenu.cpp).
    void newAudioTrack();
    void deleteTrack (int track);
    void importAudioIntoTrack (int track);
    void replaceTrackAudio (int track, const juce::File& file, bool recorded, bool synchronous);
    /** Puts a finished read into its track; nothing when that track has gone meanwhile. */
    void finishTrackRead (const TrackRead& request, Prepared& prepared);
    /** Lets go of the track readers whose read is over. */
    void reapTrackReaders();
    void showEmptyAreaMenu();
    void showTrackMenu (int track);
    void onTrackMenuResult (int id, int track);

    // Retake suggestions (MainComponentRetakes.cpp).
    void nextSuggestion();
    void markSuggestedRetakes();
    void markBeforeOrAfterPlayhead (bool before);
    void dismissSuggestion (int clipId);

    // Recommended timing and whole-mix loudness (MainComponentLoudness.cpp).
    void updateRecommendedTiming();
    void useRecommendedTiming();
    void startLoudnessJob();
    /** The same measurement on this thread, shown at once (the key script's road). Blocks. An
        interrupt of the process stops it at its next block, and nothing is shown; false then. Its
        checks are told to a worker watcher as the loudness job's (loudnessWorker's name). */
    bool measureWholeShowNow();
    void showLoudness (uint32_t serial, const vl::ui::MeterPanel::WholeShow& result);

    // Export (MainComponentExport.cpp).
    /** The export dialog for the session as it is, on the last confirmed choice, not yet in a
        window; null without tracks or while an export runs. */
    std::unique_ptr<vl::ExportDialog> makeExportDialog();
    void showExportDialog();
    void onExportChosen (const vl::ExportChoice& choice);
    void exportWith (const vl::ExportChoice& choice);
    /** An export that was refused from the dialog, failed or left a track out, said whole in a
        "Couldn't export" alert: the status line cuts a long text at the window's edge. (The headless
        mode never meets these: it has no dialog, and it reads an export's end before the finish is
        delivered.) */
    void showExportFailure (const juce::String& text);
    /** The writers' progress, 0 to 1 within the current pass of the current file: a status text at
        most every 150 ms. Export thread only; reads and writes exportProgress alone. */
    void showExportProgress (float fraction);
    void exportFinished (const juce::String& report, bool ok);

    // Editing-time log (MainComponentLog.cpp).
    juce::String appendEditingTimeLog (bool write);

    // Warp and tempo (MainComponentWarp.cpp).
    void addWarpMarkerAtPlayhead();
    void removeWarpMarkers (std::vector<int> ids, bool all);
    void warpToGrid();
    void addWarpMarkersAtWords();
    void setClipWarpMarkers (int clipId, const std::vector<vl::WarpMarker>& markers, bool final);
    void setTempo (bool on, double bpm, int64_t barOne, bool final);
    void setWarpEnabled (bool on);
    void warpSummaryText();
    std::vector<int> selectedKeptClipIds() const;
    /** Builds the plan with every warped clip rendered in full on warpRenderWorker, then installs it
        on the message thread unless the plan changed since. */
    void startFullWarpRender();
    void installFullWarpPlan (int version, const std::shared_ptr<std::atomic<bool>>& cancel,
                              std::shared_ptr<const vl::RenderPlan> plan);

    // Help windows (MainComponentHelp.cpp).
    /** The About box's content: the title, the link and the body naming the settings folder. */
    static std::shared_ptr<juce::Component> aboutBox();
    void showAbout();
    static std::shared_ptr<juce::Component> shortcutSheet();
    void showShortcutSheet();
    void showHowToUse();
    void showAudioSetup();

    //==============================================================================
    // Members, in construction order.

    uint32_t lastActivityTime = 0;  // millisecond counter
    uint32_t lastTimerTick = 0;     // millisecond counter
    Activity activity;
    bool recordedTogether = false;
    std::vector<int> clipMenuClipIds;
    std::vector<CopiedClip> clipboard;
    int64_t clipboardLength = 0;  // samples
    vl::ExportChoice exportChoice;
    MoveGesture moveGesture;
    TrimGesture trimGesture;
    const bool withAudio;
    // A scripted run from the command line: the user's settings stay as they were, and no window opens.
    bool headless = false;
    // The workers' names, which the same steps run on this thread (the headless road) report their
    // checks under too.
    static constexpr const char* openWorkerName = "Velmora open";
    static constexpr const char* trackReadWorkerName = "Velmora track read";
    vl::Session session;
    vl::TimedLayout timedLayout;
    vl::EditHistory history;
    juce::String sessionFile;  // full path
    bool editedSinceOpen = false;
    bool titleMarkedUnsaved = false;
    uint32_t autosaveDueTime = 0;  // millisecond counter, 0 = none
    bool autosaveFailureSaid = false;  // since the last autosave that was written
    bool fileDragOver = false;
    uint64_t sessionGeneration = 0;  // counts installed sessions; late answers for an earlier one are dropped
    // The editor's background work runs on workers it owns and waits for at shutdown, without a
    // time limit: none is ever killed (MainComponentShutdown.cpp).
    std::unique_ptr<vl::WorkerThread> openWorker;
    std::vector<std::unique_ptr<vl::WorkerThread>> cancelledWorkers;  // told to stop, waited for once they surely have
    std::unique_ptr<vl::WorkerThread> exportThread;  // the last export's; finished (never stopped) before the next
    std::vector<std::unique_ptr<vl::WorkerThread>> trackReaders;  // one per read into a track
    bool exporting = false;
    /** How an export ended: filled by its thread before it posts the finish, so it may be read once
        that thread is joined (a headless run, whose event loop does not deliver the finish). */
    struct ExportResult
    {
        juce::String report;
        bool ok = false;
        bool finished = false;
        juce::StringArray leftOut;  // a sentence per track not exported (its name would be a recording's, ...)
    };
    std::shared_ptr<ExportResult> exportResult;  // of the last export started
    /** Where the running export is, for its progress texts: touched by the export thread alone,
        which sets it up when it starts (the previous thread has been joined by then). */
    struct ExportProgress
    {
        juce::Component::SafePointer<MainComponent> owner;  // read on the message thread only
        juce::String fileName;                               // the file being written
        int total = 0, begun = 0, filesBefore = 0;           // files
        uint32_t lastPost = 0;                               // millisecond counter
    };
    ExportProgress exportProgress;
    std::shared_ptr<std::atomic<bool>> openCancel;  // read by the open worker
    juce::String progressText;
    float progress = -1.0f;  // -1 = idle
    juce::String saveError;  // why the last write of the session file failed
    juce::AudioDeviceManager deviceManager;
    vl::SessionSource sessionSource;  // called by the audio thread through its own atomics
    vl::PlaybackCallback player { sessionSource };  // the device's callback: the source at the device's rate
    double deviceRate = 0.0;
    int64_t playStartPosition = 0;  // samples
    int64_t returnPosition = -1;    // samples, -1 = none
    juce::MenuBarComponent menuBar { this };
    vl::ui::IconButton backButton { {} }, playButton { {} }, stopButton { {} }, loopButton { {} }, followButton { {} };
    int64_t wholeLoopLength = -1;  // samples
    vl::ui::TimeDisplay timeDisplay;
    // The lane meters: linear levels and held peaks per track, hold times on the millisecond counter.
    std::vector<float> trackLevels, trackPeaks;
    std::vector<uint32_t> trackHoldTimes;
    std::vector<float> trackSecondMax, trackLastSecondMax;
    uint32_t trackSecondEnd = 0;
    std::map<int, float> clipGainAtDragStart;  // clip id to gain in dB
    MasterLevels masterLevels;
    bool meteringPaused = false;
    PlayheadSmoothing playheadSmoothing;
    bool infoLineShown = true;
    juce::TextButton originalButton { "Original" }, timedButton { "Timed" };
    juce::Label titleLabel, detailLabel;
    vl::ui::LabelledSlider maxPauseRow, replyMinRow, replyMaxRow, overlapRow, fadeRow, volumeRow;
    vl::Recorder recorder;  // called by the audio thread through its own atomics and lock
    vl::ui::IconButton recordButton { {} };
    std::vector<int> recordingTrackIds;
    std::vector<uint64_t> recordingTrackIdentities;  // the same tracks' identities
    std::vector<std::vector<std::pair<float, float>>> recordingPeaks;  // per recorded track: (min, max)
    std::vector<int> pendingTrackInputs;
    DeviceWatcher deviceWatcher;
    juce::String recordingsFolderPath;  // "" = the default folder
    vl::ui::PowerSwitch timingSwitch { "Timing" };
    vl::TimelineView timeline;
    vl::ui::TimingPanel timingPanel;
    vl::ui::MeterPanel meterPanel;
    vl::ui::WarpPanel warpPanel;
    vl::ui::ToolsDock toolsDock { *this };
    int timingTab = -1, meterTab = -1, warpTab = -1;
    vl::ui::IconButton robotButton { {} };
    vl::TimingStats recommendation;
    bool recommendationDue = true;
    int planVersion = 0;
    int measuredPlanVersion = -1;
    uint32_t loudnessDueTime = 0;  // millisecond counter, 0 = none
    uint32_t loudnessJobSerial = 0;
    std::shared_ptr<std::atomic<bool>> loudnessCancel;  // read by the loudness job
    vl::ui::MeterPanel::WholeShow wholeShow;
    vl::Overview overview { timeline };
    bool overviewShown = true;
    juce::Label statusLine, hoverLine;
    vl::ui::IconButton infoButton { {} };
    MeterTips meterTips { this };
    FocusKeeper focusKeeper { *this };  // listens to the desktop from the constructor to the destructor
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::VBlankAttachment vblank { this, [this] { smoothPlayhead(); } };
    vl::WorkerThread loudnessWorker { "Velmora loudness" };  // one measurement at a time
    vl::WarpQuality playbackWarpQuality = vl::WarpQuality::full;  // what refreshPlayback renders warped clips at
    std::shared_ptr<std::atomic<bool>> warpRenderCancel;          // read by the full warp render job
    vl::WorkerThread warpRenderWorker { "Velmora warp render" };

    // Seams for tests: when set, alerts and file choosers go here instead of a window (or of the
    // answer given where no window may open). The answer is given later, on the message thread, as
    // the user would give it.
    std::function<void (Alert)> onAlert;
    std::function<void (FileRequest)> onFileRequest;
    /** Where no window may open: what each alert said, its title and text on one line, and whether
        it reports a failure (a question or a note of what was mended does not). */
    std::function<void (const juce::String& line, bool failure)> onUnshownAlert;
    /** Called by the shutdown when its autosave couldn't keep edits that no file holds, with the
        words for standard error (editsNotKeptText). */
    std::function<void (const juce::String& words)> onEditsNotKept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
