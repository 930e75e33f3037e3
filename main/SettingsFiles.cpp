#include "main/SettingsFiles.h"

#include "session/SafeFile.h"
#include "session/Settings.h"

#include <cstring>

namespace vl
{

namespace
{
juce::StringArray linesOf (const juce::String& text)
{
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

        if (valueAfter ("overview ", value))
            settings.overviewHeight = juce::jlimit (ViewSettings::minOverviewHeight, ViewSettings::maxOverviewHeight,
                                                    (int) leadingInteger (value));
        if (valueAfter ("overviewShown ", value))
            settings.overviewShown = leadingInteger (value) != 0;
        if (valueAfter ("waveDb ", value))
            settings.waveformInDb = leadingInteger (value) != 0;
        if (valueAfter ("meteringPaused ", value))
            settings.meteringPaused = leadingInteger (value) != 0;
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

juce::String readSettingsText (const juce::File& file)
{
    // Settings files are a few lines; anything far larger is not one of ours.
    constexpr int64_t maxBytes = 1 << 20;

    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock data;
    if (readRegularFile (file, maxBytes, data).isNotEmpty())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
}

juce::String writeSettingsText (const juce::File& file, const juce::String& text)
{
    if (! file.getParentDirectory().isDirectory())
        return "Couldn't write " + file.getFullPathName() + " (no settings folder)";

    return replaceFileWithText (file, text);
}

} // namespace vl
