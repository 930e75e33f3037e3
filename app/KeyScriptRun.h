#pragma once

#include "app/KeyScript.h"
#include "app/KeyScriptLists.h"
#include "app/ScriptText.h"
#include "main/MainComponent.h"

#include <functional>
#include <string>
#include <vector>

namespace vl
{

/** One run of a key script: the editor, where output goes, and the helpers every command shares.
    The commands live by topic in KeyScriptEditing.cpp (pointer, selection, lines, markers, view,
    menus, pictures, the session file) and KeyScriptTools.cpp (tracks, recording, warp, export,
    measuring). Message thread. */
class KeyScriptRun
{
public:
    KeyScriptRun (MainComponent& editorToUse, const ScriptOutput& outputToUse);

    /** Performs one token and prints its report line. */
    void perform (const juce::String& token);

    int failures = 0;

    //==============================================================================
    // Shared by the commands.
    using Handler = std::function<void (KeyScriptRun&, const juce::String& arguments)>;
    struct Command
    {
        const char* word;  // ending in ":" when arguments follow
        Handler handler;
    };
    static void addEditingCommands (std::vector<Command>& table);
    static void addToolCommands (std::vector<Command>& table);

    void print (const std::string& text) const;
    void fail (const juce::String& failure);

    double rate() const;
    int64_t samples (double seconds) const { return script::secondsToSamples (seconds, rate()); }
    int trackCount() const { return (int) editor.session.tracks.size(); }
    bool isTrack (int track) const { return track >= 0 && track < trackCount(); }
    std::vector<KeptClip> listA() const;
    std::vector<KeptClip> listB() const;
    /** The ids of the clips at these indices of the session's clip list. */
    std::vector<int> idsOf (const std::vector<int>& indices) const;
    /** The clip index of line n of list A; -1 when there is no such line. */
    int lineClip (int n) const;
    /** A picture through the safe-file helper; a failure counts. */
    void writePicture (const juce::Image& image, const juce::String& path);
    /** The file a path of the script names (fileFromName). A relative one while the working folder is
        gone names none: an invalid File, and a failure counted, said and kept in `failure` when given. */
    juce::File fileNamed (const juce::String& path, juce::String* failure = nullptr);
    juce::String undoLabel() const;

    /** The command's arguments split at ","; a missing piece reads as empty. */
    static juce::StringArray arguments (const juce::String& text);
    static juce::String piece (const juce::StringArray& pieces, int index);
    /** "a-b" split at the first "-" that is not the first character. */
    static std::pair<double, double> range (const juce::String& text);

    MainComponent& editor;

private:
    void pressKey (const juce::KeyPress& key);
    void typeCharacters (const juce::String& token);

    const ScriptOutput& output;
    std::vector<Command> commands;
};

} // namespace vl
