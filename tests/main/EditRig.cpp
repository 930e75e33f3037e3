/*
 * Builds a small in-memory editing session for a test and gives it direct handles on the editor's
 * state. The constructor makes the editor, then fills a session with silent tracks at the rig's
 * rate, one empty sync per track and the given clips, and shows it in the Original view. The
 * selection, view and playhead setters write the editor's timeline and session directly. settle
 * makes the current edit the history's only step. expectUndoRedo and expectRefusal judge a command
 * by comparing the edit state, the history's size and the status text before and after it.
 */
#include "tests/main/EditRig.h"

#include "tests/main/MainTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vl::test
{

EditRig::EditRig (std::vector<Clip> clips, int tracks, int64_t trackLength)
{
    mc = makeEditor();

    Session session;
    session.sampleRate = rate;
    for (int t = 0; t < tracks; ++t)
    {
        Track track;
        auto audio = std::make_shared<TrackAudio>();
        audio->name = "Speaker " + juce::String (t + 1);
        audio->samples.assign ((size_t) trackLength, 0.0f);
        track.audio = std::move (audio);
        session.tracks.push_back (std::move (track));
        session.edit.syncs.push_back ({});
    }
    for (const auto& c : clips)
        session.edit.nextId = std::max (session.edit.nextId, c.id + 1);
    session.edit.clips = std::move (clips);

    // Set before showSession, so the session opens in the Original view.
    mc->timeline.setTimedView (false);
    showSession (*mc, std::move (session));
}

EditRig::~EditRig()
{
    // Ends the editor first, while the temporary home it was made in still exists.
    mc.reset();
}

Clip& EditRig::clip (int id)
{
    if (auto* c = findClip (clips(), id))
        return *c;
    ADD_FAILURE() << "no clip " << id;
    // The dummy is a member of the rig, so the returned reference stays valid, and writing to it
    // changes no clip of the session.
    return missing;
}

bool EditRig::has (int id) const
{
    return findClip (mc->session.edit.clips, id) != nullptr;
}

void EditRig::select (std::initializer_list<int> ids)
{
    // Replaces the whole selection; the ids are not checked against the clips.
    mc->timeline.selectedClipIds = ids;
}

void EditRig::selectTime (int64_t start, int64_t end, int firstLane, int lastLane)
{
    mc->timeline.selectionStart = start;
    mc->timeline.selectionEnd = end;
    mc->timeline.selectionFirstLane = firstLane;
    mc->timeline.selectionLastLane = lastLane;
}

void EditRig::setTimed (bool timed)
{
    mc->timeline.setTimedView (timed);
    // Retimes after the switch so the layout matches the new view.
    mc->retime();
}

void EditRig::setPlayhead (int64_t position)
{
    // Moves the playback source and the timeline's playhead together so they agree.
    mc->sessionSource.setNextReadPosition (position);
    mc->timeline.playhead = position;
}

void EditRig::settle()
{
    mc->history.reset (mc->session.edit);
}

void EditRig::expectUndoRedo (const EditState& before, const juce::String& label)
{
    // Copied before undoing, so redo can be compared with the state the command left.
    const auto after = mc->session.edit;

    mc->undo();
    EXPECT_TRUE (mc->session.edit == before) << "undo of " << label;
    EXPECT_EQ (status(), "Undid: " + label);

    mc->redo();
    EXPECT_TRUE (mc->session.edit == after) << "redo of " << label;
    EXPECT_EQ (status(), "Redid: " + label);
}

void expectRefusal (EditRig& rig, const std::function<void (MainComponent&)>& command, const juce::String& text)
{
    const auto before = rig->session.edit;
    // The history's size is recorded as well, so a refused command that still pushed a step fails.
    const auto steps = rig.steps();

    command (*rig);

    EXPECT_TRUE (rig->session.edit == before);
    EXPECT_EQ (rig.steps(), steps);
    EXPECT_EQ (rig.status(), text);
}

} // namespace vl::test
