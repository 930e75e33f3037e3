#include "main/TrackFiles.h"

#include "session/SafeFile.h"
#include "session/TextBytes.h"

#include <algorithm>

namespace vl
{

juce::StringArray takeFileNames (const std::vector<ArmedTrack>& armed)
{
    const juce::String extension = ".wav";
    const int room = maxNameBytes - (int) extension.length();
    juce::StringArray names;

    for (const auto& track : armed)
    {
        // Legal first: a name of only illegal characters must not become ".wav".
        auto base = legalFileName (track.name.trim(), room).trim();
        while (base.startsWithChar ('.'))
            base = base.substring (1).trimStart();

        if (base.isEmpty())
            base = "speaker " + juce::String (track.position);

        // Each " n" added to tell it from an earlier take takes its room from the end of the name.
        auto name = base;
        for (juce::String added; names.contains (name, true);)
        {
            added << " " << track.position;
            name = firstBytes (base, (size_t) std::max (0, room - added.length())) + added;
        }

        names.add (name);
    }

    for (auto& name : names)
        name << extension;

    return names;
}

juce::File recordingsFolder (const juce::String& chosenPath)
{
    if (chosenPath.isNotEmpty())
        return juce::File (chosenPath);

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Velmora Recordings");
}

void discardTakes (const juce::Array<juce::File>& takes)
{
    for (const auto& take : takes)
        take.deleteFile();

    if (takes.isEmpty())
        return;

    // The folder may hold someone else's files (or a take of another recording): it goes only when
    // nothing is left in it.
    const auto folder = takes.getFirst().getParentDirectory();
    if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
        folder.deleteFile();
}

juce::String importAudioFilter()
{
    // The extensions that open as recordings, so a file the editor reads is never hidden from it.
    static const char* const extensions[] = { "wav", "aif", "aiff", "flac", "mp3", "ogg" };

    juce::StringArray patterns;
    for (auto* extension : extensions)
        patterns.add (juce::String ("*.") + extension);
    return patterns.joinIntoString (";");
}

} // namespace vl
