#include "main/MainComponent.h"

#include "analysis/FeaturePass.h"
#include "analysis/LineDetection.h"
#include "analysis/RecordingDecoder.h"
#include "analysis/RoomToneCapture.h"
#include "analysis/SpeechThreshold.h"
#include "analysis/TrackLoader.h"
#include "analysis/TurnTakingSync.h"
#include "main/OpeningAndSaving.h"
#include "main/TrackFiles.h"
#include "main/TrackMenu.h"
#include "session/Interrupt.h"
#include "session/SafeFile.h"
#include "session/SessionFile.h"

#include <algorithm>
#include <set>

// Adding, deleting and reading into tracks.

/** What the track reader builds on its thread. */
struct MainComponent::Prepared
{
    std::shared_ptr<vl::TrackAudio> audio;
    std::vector<float> peakMin, peakMax;  // per 256 samples: made here, so installing stays short
    vl::TrackAnalysis analysis;
    std::vector<vl::Clip> lines;  // numbered from 1; renumbered on installation
    std::shared_ptr<const vl::RoomTone> roomTone;
    juce::String error;  // "" on success

    // Where the turn-taking places the lines against the first track's, found here too: a long
    // search would hold the message thread. Valid while the first track holds this recording.
    vl::TurnTakingResult placement;
    uint64_t placedAgainst = 0;  // the first track's audio serial; 0 = not searched
};

/** A file to read into a track. The track is named by its identity, not only its index, so a read
    that arrives after tracks were deleted, or after the session was replaced, never lands in
    another track; the rate says what the audio is decoded to. */
struct MainComponent::TrackRead
{
    juce::File file;
    double sampleRate = 48000.0;
    int track = 0;  // the index when the read was asked for; the lines are numbered with it
    uint64_t trackIdentity = 0;
    bool recorded = false;  // a take rather than an import

    // An import into a later track is placed against the first track's lines as they were asked for.
    std::vector<vl::SpeechSegment> reference;
    uint64_t referenceAudio = 0;  // the first track's audio serial; 0 = no placement needed
};

namespace
{
const vl::LineOptions lineOptions { 60.0f, 200.0f, 350.0f, 80.0f, 150.0f };
constexpr double turnTakingLag = 120.0;  // seconds either way

/** Decodes and analyses one speaker. Any thread: touches only the request and what it makes.

    stopped (may be empty) is asked at every report of the decode and every block of the analysis;
    once it says stop, the read ends there with the error "cancelled". */
std::shared_ptr<MainComponent::Prepared> readTrackFile (const MainComponent::TrackRead& request,
                                                        const vl::CancelCheck& stopped)
{
    vl::HeardCancel cancel (stopped);
    const auto stop = cancel.check();

    auto prepared = std::make_shared<MainComponent::Prepared>();
    auto audio = std::make_shared<vl::TrackAudio>();
    prepared->audio = audio;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // A file no decoder takes (a folder, a pipe, a text) is said with why, as opening says it.
    if (vl::openRecordingDecoder (formats, request.file) == nullptr)
    {
        prepared->error = vl::unreadableReason (request.file) + ".";
        return prepared;
    }

    prepared->error = vl::loadTrackAudio (formats, request.file, request.sampleRate, *audio,
                                          [&stop] (const juce::String&, float) { return ! stop(); });
    if (prepared->error.isNotEmpty())
        return prepared;

    vl::computeWaveformPeaks (prepared->peakMin, prepared->peakMax, audio->data(), audio->size());

    auto& analysis = prepared->analysis;
    vl::analyseTrack (*audio, request.sampleRate, analysis, stop);
    if (cancel.heard())
    {
        prepared->error = "cancelled";
        return prepared;
    }
    analysis.thresholdDb = vl::autoThreshold (analysis.levelsDb);

    int32_t nextId = 1;
    prepared->lines = vl::detectLines (analysis.levelsDb, analysis.hop, audio->size(), request.sampleRate,
                                       analysis.thresholdDb, lineOptions, analysis.bleed, request.track, nextId);
    prepared->roomTone = std::make_shared<const vl::RoomTone> (
        vl::makeRoomTone (audio->data(), audio->size(), request.sampleRate, prepared->lines, request.track, {}, 4.0));

    if (request.referenceAudio != 0)
    {
        prepared->placement = vl::alignByTurnTaking (
            request.reference, vl::speechSegments (prepared->lines, request.track, request.sampleRate), turnTakingLag,
            stop);
        prepared->placedAgainst = request.referenceAudio;
    }
    if (cancel.heard())
        prepared->error = "cancelled";
    return prepared;
}

/** Markers tied to a track's recording as markers of the timeline, where they are shown now: their
    recording positions mean nothing once the track is gone or holds another recording. */
void untieMarkers (MainComponent& editor, int track)
{
    for (auto& marker : editor.session.edit.markers)
    {
        if (marker.track != track)
            continue;

        const auto shown = editor.timeline.markerTimelinePosition (marker);
        marker.at = shown >= 0 ? shown : marker.at;
        marker.track = -1;
        marker.src = 0;
    }
}

/** Drops the retake suggestions whose line, or whose better line, no longer exists. */
void dropStaleRetakes (vl::Session& session)
{
    std::set<int32_t> ids;
    for (const auto& clip : session.edit.clips)
        ids.insert (clip.id);

    auto& retakes = session.retakes;
    retakes.erase (std::remove_if (retakes.begin(), retakes.end(),
                                   [&] (const vl::Retake& r)
                                   { return ids.count (r.id) == 0 || (r.better >= 0 && ids.count (r.better) == 0); }),
                   retakes.end());
}

/** After a change of the track list or of a track's audio: nothing before it can be undone. */
void restartHistory (MainComponent& editor)
{
    editor.moveGesture.id = -1;
    editor.trimGesture.id = -1;
    editor.history.reset (editor.session.edit);
    editor.retime();
    editor.timeline.repaint();
    editor.markUnsaved();
    editor.updateTitle();
    editor.scheduleAutosave();
}


/** The first active input of the device that no track records from; -1 when all are taken. */
int freeInput (const std::vector<vl::InputChannel>& inputs, const std::vector<vl::Track>& tracks)
{
    for (const auto& input : inputs)
        if (std::none_of (tracks.begin(), tracks.end(), [&] (const vl::Track& t) { return t.input == input.channel; }))
            return input.channel;
    return -1;
}
} // namespace

void MainComponent::newAudioTrack()
{
    if (recorder.isRecording())
        return;

    // A session file holds no more: one more would make the saved work impossible to open.
    if ((int) session.tracks.size() >= vl::sessionFileLimits::maxTracks)
    {
        statusLine.setText ("No track added: the session has " + juce::String (vl::sessionFileLimits::maxTracks)
                                + " tracks, the most it can hold.",
                            juce::dontSendNotification);
        return;
    }
    stopTransport();

    auto* device = withAudio ? deviceManager.getCurrentAudioDevice() : nullptr;
    double rate = session.sampleRate;
    if (session.tracks.empty())
        rate = device != nullptr && device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;

    juce::String name;
    for (auto n = (int) session.tracks.size() + 1;; ++n)
    {
        name = "speaker " + juce::String (n);
        if (std::none_of (session.tracks.begin(), session.tracks.end(),
                          [&] (const vl::Track& t) { return t.audio != nullptr && t.audio->name == name; }))
            break;
    }

    vl::Track track;
    track.audio = vl::makeEmptyTrackAudio (name, rate);
    vl::computeWaveformPeaks (track.peakMin, track.peakMax, track.audio->data(), track.audio->size());
    track.syncInfo.method = (int32_t) vl::SyncMethod::SameLength;
    track.syncInfo.confidence = 1.0f;
    track.syncInfo.checked = true;
    track.input = freeInput (vl::activeInputChannels (device), session.tracks);
    track.roomTone = std::make_shared<const vl::RoomTone> (vl::makeRoomTone (
        track.audio->data(), track.audio->size(), rate, {}, (int32_t) session.tracks.size(), {}, 4.0));

    if (session.tracks.empty())
    {
        vl::Session fresh;
        fresh.sampleRate = rate;
        fresh.tracks.push_back (std::move (track));
        fresh.edit.syncs.emplace_back();
        sessionFile = {};
        installSession (std::move (fresh), {});
    }
    else
    {
        session.tracks.push_back (std::move (track));
        session.edit.syncs.emplace_back();
        restartHistory (*this);
        updateControls();
    }

    statusLine.setText ("New audio track (" + name
                            + "): arm it (the circle by M and S) and press Record, or right-click it > Import Audio.",
                        juce::dontSendNotification);
    repaint();
}

void MainComponent::deleteTrack (int t)
{
    if (recorder.isRecording() || t < 0 || t >= (int) session.tracks.size())
        return;
    stopTransport();

    const auto& audio = session.tracks[(size_t) t].audio;
    const auto name = audio != nullptr ? audio->name : juce::String();

    // Markers of the deleted track stay where they are shown; those of later tracks follow them.
    untieMarkers (*this, t);
    for (auto& marker : session.edit.markers)
        if (marker.track > t)
            --marker.track;

    auto& clips = session.edit.clips;
    clips.erase (std::remove_if (clips.begin(), clips.end(), [t] (const vl::Clip& c) { return c.track == t; }),
                 clips.end());
    for (auto& clip : clips)
        if (clip.track > t)
            --clip.track;

    session.tracks.erase (session.tracks.begin() + t);
    session.edit.syncs.erase (session.edit.syncs.begin() + std::min<size_t> ((size_t) t, session.edit.syncs.size()));
    dropStaleRetakes (session);
    timeline.selectedClipIds.clear();
    timeline.currentTrack = 0;

    if (session.tracks.empty())
    {
        installSession (vl::Session(), "Deleted " + name + ": no tracks left (Ctrl+T makes one).");
        return;
    }

    restartHistory (*this);
    updateControls();
    statusLine.setText ("Deleted " + name + ".", juce::dontSendNotification);
    repaint();
}

void MainComponent::importAudioIntoTrack (int t)
{
    if (recorder.isRecording() || t < 0 || t >= (int) session.tracks.size())
        return;

    const auto& track = session.tracks[(size_t) t];
    const auto name = track.audio != nullptr ? track.audio->name : juce::String();
    const auto path = track.audio != nullptr ? track.audio->path : juce::String();
    const auto folder = path.isNotEmpty() ? juce::File (path).getParentDirectory()
                                          : juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    // The chooser is open while other work finishes: the choice goes to the same track, wherever it
    // is by then, or nowhere.
    showFileChooser ({ "Import audio into " + name, vl::importAudioFilter(),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, folder,
                       [safe = juce::Component::SafePointer<MainComponent> (this),
                        identity = track.identity] (const juce::Array<juce::File>& chosen)
                       {
                           const auto file = chosen.isEmpty() ? juce::File() : chosen.getReference (0);
                           if (safe == nullptr || file == juce::File() || ! vl::isRegularFile (file))
                               return;

                           const auto index = vl::trackIndexOf (safe->session, identity);
                           if (index >= 0)
                               safe->replaceTrackAudio (index, file, false, false);
                       } });
}

void MainComponent::replaceTrackAudio (int t, const juce::File& file, bool recorded, bool synchronous)
{
    if (t < 0 || t >= (int) session.tracks.size())
        return;

    TrackRead request { file, session.sampleRate, t, session.tracks[(size_t) t].identity, recorded, {}, 0 };
    const auto& reference = session.tracks[0].audio;
    if (! recorded && t > 0 && reference != nullptr)
    {
        request.reference = vl::speechSegments (session.edit.clips, 0, session.sampleRate);
        request.referenceAudio = reference->getSerial();
    }

    if (! synchronous)
    {
        statusLine.setText ("Reading " + file.getFileName() + "...", juce::dontSendNotification);

        // Each read on a worker of its own, so takes of several tracks are read side by side. A read
        // is cut short only when the editor goes; its result then goes nowhere.
        reapTrackReaders();
        auto reader = std::make_unique<vl::WorkerThread> (trackReadWorkerName);
        const bool started = reader->add (
            [request, safe = juce::Component::SafePointer<MainComponent> (this)] (const vl::CancelCheck& stopped)
            {
                auto prepared = readTrackFile (request, stopped);
                if (prepared->error == "cancelled")
                    return;

                juce::MessageManager::callAsync (
                    [request, safe, prepared]
                    {
                        if (auto* editor = safe.getComponent())
                        {
                            editor->reapTrackReaders();
                            editor->finishTrackRead (request, *prepared);
                        }
                    });
            });

        if (started)
        {
            trackReaders.push_back (std::move (reader));
            return;
        }
    }

    finishTrackRead (request, *readTrackFile (request, vl::interruptCheck (trackReadWorkerName)));
}

void MainComponent::reapTrackReaders()
{
    std::erase_if (trackReaders, [] (const std::unique_ptr<vl::WorkerThread>& reader) { return ! reader->isBusy(); });
}

void MainComponent::finishTrackRead (const TrackRead& request, Prepared& prepared)
{
    const int t = vl::trackIndexOf (session, request.trackIdentity);
    if (t < 0 || session.sampleRate != request.sampleRate)
        return;

    if (prepared.error.isNotEmpty())
    {
        statusLine.setText (request.recorded ? vl::takesNotReadText ({ request.file }, prepared.error)
                                             : "Couldn't read " + request.file.getFileName() + ": " + prepared.error,
                            juce::dontSendNotification);
        return;
    }

    // The track's lines give way to the new ones.
    untieMarkers (*this, t);
    auto& clips = session.edit.clips;
    clips.erase (std::remove_if (clips.begin(), clips.end(), [t] (const vl::Clip& c) { return c.track == t; }),
                 clips.end());
    for (auto line : prepared.lines)
    {
        line.id = session.edit.nextId++;
        line.track = t;
        clips.push_back (std::move (line));
    }
    dropStaleRetakes (session);

    auto& track = session.tracks[(size_t) t];
    track.audio = prepared.audio;
    track.peakMin = std::move (prepared.peakMin);
    track.peakMax = std::move (prepared.peakMax);
    track.roomTone = prepared.roomTone;
    track.threshold = prepared.analysis.thresholdDb;
    track.bleed = false;
    track.bleedRegions.clear();
    track.syncInfo = {};

    auto& sync = session.edit.syncs[(size_t) t];
    sync.drift = 0.0;
    sync.driftCentre = 0;

    // A take was recorded in step with the other tracks; the first track is the reference.
    auto& info = track.syncInfo;
    if (request.recorded || t == 0)
    {
        info.method = (int32_t) vl::SyncMethod::SameLength;
        info.confidence = 1.0f;
        info.checked = request.recorded;
        sync.offset = 0;
    }
    else
    {
        // Searched again only when the first track changed since the read was asked for.
        const auto& reference = session.tracks[0].audio;
        const auto placement = reference != nullptr && reference->getSerial() == prepared.placedAgainst
                                 ? prepared.placement
                                 : vl::alignByTurnTaking (vl::speechSegments (clips, 0, session.sampleRate),
                                                          vl::speechSegments (clips, t, session.sampleRate), turnTakingLag);
        info.method = (int32_t) vl::SyncMethod::TurnTaking;
        info.offsetSeconds = placement.found ? placement.offsetSeconds : 0.0;
        info.confidence = vl::turnTakingConfidence (placement);
        for (const auto& candidate : placement.candidates)
            info.alternatives.push_back (candidate.offsetSeconds);
        sync.offset = vl::secondsToSamples (info.offsetSeconds, session.sampleRate);
    }

    timeline.selectedClipIds.clear();
    restartHistory (*this);
    updateControls();
    updateInfoLine();
    // What the loader had to mend (damage played as silence, a file cut short) is said too.
    auto text = (request.recorded ? "Recorded over " : "Imported into ") + track.audio->name + ": "
              + juce::String (prepared.lines.size()) + " lines found.";
    if (track.audio->warnings.isNotEmpty())
        text << " " << juce::StringArray::fromLines (track.audio->warnings).joinIntoString (" ");
    statusLine.setText (text, juce::dontSendNotification);
    repaint();
}

void MainComponent::showEmptyAreaMenu()
{
    if (! mayOpenWindows())
        return;

    vl::makeEmptyAreaMenu (recorder.isRecording())
        .showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safe = juce::Component::SafePointer<MainComponent> (this)] (int id)
                        {
                            if (safe != nullptr)
                                safe->repaint();  // over where the menu was
                            if (safe != nullptr && id == 1)
                                safe->newAudioTrack();
                        });
}
