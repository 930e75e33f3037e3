/*
 * Reads and writes the small text files that hold the view settings and the recent entries. View
 * settings are "key value" lines matched by prefix: unknown lines are ignored and missing keys
 * keep ViewSettings' defaults. They are written back with CRLF endings, which linesOf strips again
 * on reading. A recent entry may join several paths with "|", and splitRecentEntry recovers the
 * files even when a path itself holds "|" by checking which split names existing files.
 */
#include "main/SettingsFiles.h"

#include "session/SafeFile.h"
#include "session/Settings.h"

#include <cstring>
#include <vector>

namespace vl
{

namespace
{
juce::StringArray linesOf (const juce::String& text)
{
    // Splits at LF and drops one trailing CR, so files with CRLF and LF endings read alike.
    auto lines = splitAtEvery (text, '\n');
    for (auto& line : lines)
        if (line.endsWithChar ('\r'))
            line = line.dropLastCharacters (1);
    return lines;
}
} // namespace

ViewSettings parseViewSettings (const juce::String& text)
{
    ViewSettings settings;

    for (const auto& line : linesOf (text))
    {
        auto valueAfter = [&line] (const char* key, juce::String& value)
        {
            if (! line.startsWith (key))
                return false;
            value = line.substring ((int) std::strlen (key));
            return true;
        };

        juce::String value;

        // Each key is matched with its trailing blank, so "overview " never matches "overviewShown
        // 1". When a key appears twice, the later line wins.
        if (valueAfter ("overview ", value))
            settings.overviewHeight = juce::jlimit (ViewSettings::minOverviewHeight, ViewSettings::maxOverviewHeight,
                                                    (int) leadingInteger (value));
        if (valueAfter ("overviewShown ", value))
            settings.overviewShown = leadingInteger (value) != 0;
        if (valueAfter ("waveDb ", value))
            settings.waveformInDb = leadingInteger (value) != 0;
        if (valueAfter ("meteringPaused ", value))
            settings.meteringPaused = leadingInteger (value) != 0;
        // The rest of the line is kept as it is, blanks included.
        if (valueAfter ("tools ", value))
            settings.tools = value;
        if (valueAfter ("meterTarget ", value))
            settings.meterTarget = (int) leadingInteger (value);
    }

    return settings;
}

juce::String formatViewSettings (const ViewSettings& settings)
{
    juce::String text;
    text << "overview " << settings.overviewHeight << "\r\n"
         << "overviewShown " << (settings.overviewShown ? 1 : 0) << "\r\n"
         << "waveDb " << (settings.waveformInDb ? 1 : 0) << "\r\n"
         << "meteringPaused " << (settings.meteringPaused ? 1 : 0) << "\r\n"
         << "tools " << settings.tools << "\r\n"
         << "meterTarget " << settings.meterTarget << "\r\n";
    return text;
}

juce::StringArray parseRecentList (const juce::String& text)
{
    juce::StringArray list;
    for (const auto& line : linesOf (text))
        if (! line.trim().isEmpty())
            list.add (line);
    return list;
}

juce::StringArray withRecentEntry (juce::StringArray list, const juce::String& entry)
{
    // An existing copy is removed first, so the entry appears once at the top. The list is then
    // cut from the end to maxRecentEntries, dropping the oldest.
    list.removeString (entry);
    list.insert (0, entry);
    while (list.size() > maxRecentEntries)
        list.remove (list.size() - 1);
    return list;
}

juce::String formatRecentList (const juce::StringArray& list)
{
    return list.joinIntoString ("\r\n");
}

juce::Array<juce::File> splitRecentEntry (const juce::String& entry)
{
    const auto pieces = splitAtEvery (entry, '|');
    const int n = pieces.size();
    // Each piece costs a file look-up per possible end; a line of this many separators is no entry.
    if (n == 0 || n > 256)
        return {};

    // reach[i]: the pieces from i on split into existing files; next[i]: where the first of them ends.
    std::vector<char> reach ((size_t) n + 1, 0);
    std::vector<int> next ((size_t) n + 1, -1);
    reach[(size_t) n] = 1;
    // The loop runs from the back, so reach[j] is known before i needs it, and at each i the
    // shortest existing path that leaves a splittable rest wins.
    for (int i = n - 1; i >= 0; --i)
    {
        juce::String path = pieces[i];
        for (int j = i + 1; j <= n; ++j)
        {
            if (j > i + 1)
                path << "|" << pieces[j - 1];
            if (reach[(size_t) j] != 0 && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            {
                reach[(size_t) i] = 1;
                next[(size_t) i] = j;
                break;
            }
        }
    }

    juce::Array<juce::File> files;
    // When no split into existing files covers the whole entry, no files come back, not a partial
    // list.
    if (reach[0] == 0)
        return files;

    for (int i = 0; i < n;)
    {
        const int j = next[(size_t) i];
        juce::StringArray parts;
        for (int k = i; k < j; ++k)
            parts.add (pieces[k]);
        files.add (juce::File (parts.joinIntoString ("|")));
        i = j;
    }
    return files;
}

namespace
{
/** A path's name without its extension, and the name of its folder, without making a File of a
    path that is not absolute. */
juce::String nameWithoutExtension (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileNameWithoutExtension();
    // A relative path takes its last segment and cuts it at the last dot; a segment without a dot
    // is kept whole.
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

juce::String folderName (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path).getParentDirectory().getFileName() : juce::String();
}
} // namespace

juce::String recentMenuText (const juce::String& entry)
{
    juce::StringArray paths;
    for (const auto& file : splitRecentEntry (entry))
        paths.add (file.getFullPathName());
    // When the files can't all be found, the raw pieces still name the entry.
    if (paths.isEmpty())
        paths = splitAtEvery (entry, '|');
    if (paths.isEmpty())
        return {};

    juce::String text;
    // A single session path shows its name and "(session)". Anything else shows the names without
    // extensions joined by " + ". Either way, three blanks and the first path's folder follow.
    if (paths.size() == 1 && juce::File::isAbsolutePath (paths[0])
        && juce::File (paths[0]).hasFileExtension ("vl;velmora"))
    {
        text = nameWithoutExtension (paths[0]) + "  (session)";
    }
    else
    {
        juce::StringArray names;
        for (const auto& path : paths)
            names.add (nameWithoutExtension (path));
        text = names.joinIntoString (" + ");
    }
    return text + "   " + folderName (paths[0]);
}

juce::String readSettingsText (const juce::File& file)
{
    // Settings files are a few lines; anything far larger is not one of ours.
    constexpr int64_t maxBytes = 1 << 20;

    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock data;
    // Any error text from the read gives empty settings, the same as a missing file.
    if (readRegularFile (file, maxBytes, data).isNotEmpty())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
}

juce::String writeSettingsText (const juce::File& file, const juce::String& text)
{
    // The settings folder is never created here; a missing one is reported instead.
    if (! file.getParentDirectory().isDirectory())
        return "Couldn't write " + file.getFullPathName() + " (no settings folder)";

    return replaceFileWithText (file, text);
}

} // namespace vl
