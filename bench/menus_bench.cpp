// Opening a menu of the menu bar on a 3,000-line session of four speakers with 1,000 suggested
// retakes and a full recent list (ten entries of four recordings each, some with "|" in their
// names), as the editor builds each menu afresh when it opens, against a 60 Hz frame; goal under
// 10 %. Also the key table, one look-up per key press, against the same frame.
#include "main/MainComponent.h"
#include "main/SettingsFiles.h"
#include "main/Shortcuts.h"
#include "session/Settings.h"
#include "BenchSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

using namespace vl;

static constexpr double frameSeconds = 1.0 / 60.0;

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::mt19937 random (25);

    // A settings folder of its own.
    const auto home = juce::File::createTempFile ("menus-bench");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    settingsFolder().createDirectory();

    juce::StringArray entries;
    for (int e = 0; e < maxRecentEntries; ++e)
    {
        juce::StringArray paths;
        for (int t = 0; t < 4; ++t)
        {
            const auto file = home.getChildFile ("take " + juce::String (e) + (t % 2 == 0 ? "|a" : "") + "-"
                                                 + juce::String (t) + ".wav");
            file.replaceWithText ("x");
            paths.add (file.getFullPathName());
        }
        entries.add (paths.joinIntoString ("|"));
    }
    writeSettingsText (settingsFolder().getChildFile ("recent.txt"), formatRecentList (entries));

    auto session = bench::makeNoiseSession (4, 240.0, 48000.0, random);
    bench::addConversation (session, 3000, random);
    for (size_t i = 0; i < 1000; ++i)
        session.retakes.push_back ({ session.edit.clips[i * 3].id, -1, 0.5f, i % 7 == 0 });

    MainComponent editor (false);
    editor.session = std::move (session);
    editor.history.reset (editor.session.edit);
    editor.retime();

    for (int index = 0; index < 5; ++index)
    {
        const double seconds = bench::medianSeconds (51, [&] { editor.getMenuForIndex (index, {}); });
        std::printf ("menus: %-8s menu built                  %8.3f ms = %5.2f %% of a 60 Hz frame (goal < 10 %%)\n",
                     editor.getMenuBarNames()[index].toRawUTF8(), seconds * 1000.0, 100.0 * seconds / frameSeconds);
    }

    const juce::KeyPress keys[] = { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0x1a),
                                    juce::KeyPress ('t', {}, 't'), juce::KeyPress (juce::KeyPress::escapeKey),
                                    juce::KeyPress ('q', {}, 'q') };
    int sink = 0;
    const double lookUp = bench::medianSeconds (51, [&]
    {
        for (int i = 0; i < 10000; ++i)
            sink += (int) shortcutFor (keys[i % 4], true);
    }) / 10000.0;
    std::printf ("menus: one key looked up                    %8.5f ms = %7.4f %% of a 60 Hz frame (%d)\n",
                 lookUp * 1000.0, 100.0 * lookUp / frameSeconds, sink % 2);

    home.deleteRecursively();
    return 0;
}
