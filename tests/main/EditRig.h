#pragma once

#include "main/MainComponent.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vl::test
{

/** A main component without audio, in a fresh home, editing a small in-memory session: silent
    tracks at 1000 Hz (a sample is a millisecond) and the clips given, in the Original view unless
    asked. Ids of the clips as given; the session's next id follows the highest. */
class EditRig
{
public:
    static constexpr double rate = 1000.0;

    explicit EditRig (std::vector<Clip> clips, int tracks = 2, int64_t trackLength = 60000);
    ~EditRig();

    MainComponent& operator*() { return *mc; }
    MainComponent* operator->() { return mc.get(); }

    std::vector<Clip>& clips() { return mc->session.edit.clips; }
    /** The clip with this id; fails the test and returns a dummy when there is none. */
    Clip& clip (int id);
    bool has (int id) const;

    void select (std::initializer_list<int> ids);
    void selectTime (int64_t start, int64_t end, int firstLane, int lastLane);
    void setTimed (bool timed);
    void setPlayhead (int64_t position);
    /** Takes the session as it now stands as the opened one: the history's only step. */
    void settle();

    juce::String status() const { return mc->statusLine.getText(); }
    juce::String undoLabel() const { return mc->history.undoLabel(); }
    size_t steps() const { return mc->history.entries.size(); }

    /** Undo gives `before` back and redo the state the command left, each with its status text. */
    void expectUndoRedo (const EditState& before, const juce::String& label);

private:
    TempHome home;
    std::unique_ptr<MainComponent> mc;
    Clip missing;
};

/** Runs `command` and expects that it changed nothing, pushed no step and said `text`. */
void expectRefusal (EditRig& rig, const std::function<void (MainComponent&)>& command, const juce::String& text);

} // namespace vl::test
