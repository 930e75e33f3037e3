/*
 * Records the armed tracks, shows the recording live, and reads the finished takes back into the
 * session. startRecording checks tracks, inputs and folder, then starts the recorder and notes
 * which tracks, by index and identity, the takes belong to. While recording, updateWhileRecording
 * pulls peaks and length for the timeline. stopRecording reads the recorder's figures before
 * finishing it, then hands the files either to the recorded tracks or, when every track was
 * recorded, to a whole new open of the files analysed together. Arming and saving the device setup
 * round it off.
 */
#include "main/MainComponent.h"

#include "main/MainTexts.h"
#include "main/TrackFiles.h"
#include "session/SafeFile.h"
#include "session/Settings.h"

#include <algorithm>

// Recording into the armed tracks and the audio device setup.

namespace
{
// Repaints only when the shown state changes.
void showRecordButtonOn (vl::ui::IconButton& button, bool on)
{
    if (button.showOn == on)
        return;
    button.showOn = on;
    button.repaint();
}
} // namespace

// Returns empty both on success and on a refusal the user can act on; only a failure to create the
// folder or start the recorder returns its text. Scripted runs skip the checks on active inputs.
juce::String MainComponent::startRecording (bool scripted)
{
    // Starting the recorder again would close the takes in progress without reading them in.
    if (recorder.isRecording())
        return {};

    const auto say = [this] (const juce::String& text) { statusLine.setText (text, juce::dontSendNotification); };
    const auto refuse = [&say] (const juce::String& text)
    {
        say (text);
        return juce::String();
    };
    const auto fail = [&say] (const juce::String& text)
    {
        say (text);
        return text;
    };

    if (session.tracks.empty())
        return refuse ("No audio tracks yet: Ctrl+T (or right-click > New Audio Track) makes one to record into.");

    std::vector<int> armed;
    for (size_t i = 0; i < session.tracks.size(); ++i)
        if (session.tracks[i].armed)
            armed.push_back ((int) i);
    if (armed.empty())
        return refuse ("Arm a track to record into: the circle next to its M and S.");

    // Without audio, or without a device, no input is active, so only a scripted run gets past the
    // check below.
    auto* device = withAudio ? deviceManager.getCurrentAudioDevice() : nullptr;
    const auto active = vl::activeInputChannels (device);
    if (! scripted && active.empty())
    {
        refuse ("No inputs are on: tick the mics' inputs in Audio Setup, then pick each track's input (right-click "
                "its name > Input).");
        showAudioSetup();
        return {};
    }

    std::vector<int> channels;
    std::vector<vl::ArmedTrack> named;
    juce::StringArray names;
    for (int t : armed)
    {
        const auto& track = session.tracks[(size_t) t];
        const auto name = track.audio != nullptr ? track.audio->name : juce::String();

        // Refused at the first armed track lacking an input, before anything is created.
        if (track.input < 0)
            return refuse ("Pick an input for " + name + ": right-click its name > Input.");

        // Track inputs are 0-based channel numbers, shown to the user as 1-based ("In 1" for input
        // 0).
        const bool on = std::any_of (active.begin(), active.end(),
                                     [&] (const vl::InputChannel& c) { return c.channel == track.input; });
        if (! scripted && ! on)
            return refuse (name + "'s input (In " + juce::String (track.input + 1) + ") is off: tick it in Audio Setup.");

        channels.push_back (track.input);
        named.push_back ({ name, t + 1 });
        names.add (name);
    }

    stopTransport();

    // The device rate, when there is a device and the run isn't scripted; the session rate
    // otherwise.
    const double rate = scripted || device == nullptr ? session.sampleRate : device->getCurrentSampleRate();

    // A folder of its own, made now, so two recordings started in the same second never share one.
    const auto folder = vl::createTakeFolder (vl::recordingsFolder (recordingsFolderPath), juce::Time::getCurrentTime());
    if (folder.error.isNotEmpty())
        return fail ("Couldn't record: " + folder.error);

    juce::Array<juce::File> files;
    // Each file is named from its track's name and 1-based track number.
    for (const auto& fileName : vl::takeFileNames (named))
        files.add (folder.folder.getChildFile (fileName));

    const auto error = recorder.start (channels, files, rate);
    if (error.isNotEmpty())
    {
        // Files the recorder may have created are removed, so a failed start leaves no takes
        // behind.
        vl::discardTakes (files);
        return fail ("Couldn't record: " + error);
    }

    // Identities are kept beside the indices so stopRecording can tell whether the same tracks are
    // still at the same places.
    recordingTrackIds = armed;
    recordingTrackIdentities.clear();
    for (int t : armed)
        recordingTrackIdentities.push_back (session.tracks[(size_t) t].identity);
    recordingPeaks.assign (armed.size(), {});
    // Scaled from the device rate to the session rate: a 44100 device in a 48000 session gives
    // about 278.6.
    timeline.livePeakBlock = session.sampleRate * 256.0 / rate;
    timeline.liveLength = 0;
    setTimedView (false);
    seekTo (0);
    showRecordButtonOn (recordButton, true);
    say ("Recording " + names.joinIntoString (", ") + ". Stop (or Space) ends it. Nothing plays through the speakers.");
    repaint();
    return {};
}

// With synchronous the takes are read in at once and a failed read shows in the returned text;
// otherwise they arrive as a background open would.
juce::String MainComponent::stopRecording (bool synchronous)
{
    // Read before finish(), which ends the recording these figures describe.
    const auto seconds = recorder.getRecordedSeconds();
    const bool overflowed = recorder.overflowed.load();
    const auto takes = recorder.finish();

    const auto ids = std::move (recordingTrackIds);
    const auto identities = std::move (recordingTrackIdentities);
    // Cleared after the move so the members are empty whatever the moved-from vectors hold.
    recordingTrackIds.clear();
    recordingTrackIdentities.clear();
    recordingPeaks.clear();
    timeline.liveLength = 0;
    showRecordButtonOn (recordButton, false);

    const auto& files = takes.files;
    if (files.isEmpty())
        return {};

    // Takes under half a second are deleted rather than read in.
    if (seconds < 0.5)
    {
        vl::discardTakes (files);
        timeline.repaint();
        statusLine.setText ("Too short to keep: nothing recorded.", juce::dontSendNotification);
        return {};
    }

    // A full disk keeps what reached it: the take is read in, and the text says what each file
    // kept, and why not more.
    bool failed = takes.writeError.isNotEmpty();
    const auto folder = files.getFirst().getParentDirectory().getFullPathName();
    auto text = (failed ? "Kept " + takes.describeKept() + " in " + folder + " (" + vl::formatMinutesSeconds (seconds)
                              + " recorded)"
                        : "Recorded " + vl::formatMinutesSeconds (seconds) + " to " + folder)
              + (overflowed ? " (the disk couldn't keep up: there may be gaps)" : "") + ".";
    if (failed)
        text << " " << takes.writeError << ".";

    // The takes belong to the tracks they were recorded into; another session (installed while
    // recording) gets none of them.
    bool sameTracks = ids.size() == identities.size();
    // Any track added, removed or reordered above a recorded one moves its index, so the takes are
    // then left on disk only.
    for (size_t i = 0; sameTracks && i < ids.size(); ++i)
        sameTracks = vl::trackIndexOf (session, identities[i]) == ids[i];

    if (! sameTracks)
    {
        text << " The session changed while recording: the takes were not read in.";
    }
    else if (ids.size() < session.tracks.size())
    {
        // Only some tracks were recorded: each take replaces the audio of its own track, leaving
        // the others as they are.
        for (size_t i = 0; i < ids.size() && i < (size_t) files.size(); ++i)
        {
            const auto before = session.tracks[(size_t) ids[i]].audio;
            replaceTrackAudio (ids[i], files[(int) i], true, synchronous);

            // A read at once that failed said why in the status line, which the text below replaces.
            if (synchronous && session.tracks[(size_t) ids[i]].audio == before)
            {
                text << " " << statusLine.getText();
                failed = true;
            }
        }
    }
    else
    {
        // Every track was recorded: the takes open as a new session, analysed together, and
        // installSession gives the tracks back these inputs when the counts still match.
        pendingTrackInputs.clear();
        for (const auto& track : session.tracks)
            pendingTrackInputs.push_back (track.input);
        recordedTogether = true;

        // An open at once that failed said what became of the takes in the status line, as above.
        if (! synchronous)
            importAudioFiles (files);
        else if (! openFiles (files))
        {
            text << " " << statusLine.getText();
            failed = true;
        }
    }

    statusLine.setText (text, juce::dontSendNotification);
    // Empty unless something failed, so a caller can tell a kept-but-troubled recording from a
    // clean one.
    return failed ? text : juce::String();
}

void MainComponent::updateWhileRecording()
{
    if (! recorder.isRecording())
        return;

    recorder.takeWaveformPeaks (recordingPeaks);
    const auto seconds = recorder.getRecordedSeconds();
    // Session samples: 2.5 seconds at 48000 gives 120000.
    timeline.liveLength = (int64_t) (seconds * session.sampleRate);
    timeline.setPlayhead (timeline.liveLength, true);
    timeDisplay.setTime (seconds, seconds, true);
    timeline.repaint();
}

void MainComponent::toggleArm (int t)
{
    // Arming is fixed while recording, since the recorder's channels and track indices were taken
    // at the start.
    if (t < 0 || t >= (int) session.tracks.size() || recorder.isRecording())
        return;

    auto& track = session.tracks[(size_t) t];
    track.armed = ! track.armed;
    timeline.repaint();

    const auto name = track.audio != nullptr ? track.audio->name : juce::String();
    juce::String text;
    if (! track.armed)
        text = name + " is no longer armed.";
    else if (track.input < 0)
        text = "Armed " + name + ": pick its input (right-click its name > Input), then press Record.";
    else
        text = "Armed " + name + " (In " + juce::String (track.input + 1) + "): Record (Ctrl+R) records over it.";
    statusLine.setText (text, juce::dontSendNotification);
}

void MainComponent::saveAudioSetup()
{
    if (! withAudio)
        return;

    // Nothing to save until the user or the saved file chose a setup.
    const auto state = deviceManager.createStateXml();
    if (state == nullptr)
        return;

    // The setup file is replaced safely, following a link to its target; a failure shows in the
    // status line.
    const auto error = vl::replaceFileSafely (vl::settingsFolder().getChildFile ("audio-setup.xml"),
                                              [&] (juce::OutputStream& out)
                                              {
                                                  state->writeTo (out);
                                                  return true;
                                              },
                                              vl::LinkAtTarget::follow);
    if (error.isNotEmpty())
        statusLine.setText (error, juce::dontSendNotification);
}
