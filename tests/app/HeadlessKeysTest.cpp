// Every key of the editor's shortcut table typed by the real program in its headless mode, with no
// display: into an editor with nothing open and into a short two-speaker session. The keys come from
// the table itself (each form the key script has, kept when the table maps it), so a new shortcut is
// typed here without a word of this file changing.

#include "app/KeyScript.h"
#include "main/MainComponent.h"
#include "main/Shortcuts.h"
#include "tests/app/HeadlessRun.h"
#include "tests/app/WindowWatch.h"
#include "tests/support/Scene.h"
#include "tests/support/SceneFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>

namespace vl
{
namespace
{

using ::testing::StartsWith;

/** Catches the key presses a script sends, in place of acting on them. */
struct ShortcutCatcher : MainComponent
{
    ShortcutCatcher() : MainComponent (false) {}
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }
    juce::Array<juce::KeyPress> keys;
};

/** Every key form of the script: its named keys, a "^" chord with and without Shift on each
    printable character, and each character typed alone (a blank inside quotes, since a blank
    outside them separates tokens and a lone quote would group the rest of the script). */
juce::StringArray keyForms()
{
    juce::StringArray forms { "tab", "esc", "del", "\" \"" };
    for (juce::juce_wchar c = 1; c < 127; ++c)
    {
        if (c == ' ' || c == '"')
            continue;
        const auto character = juce::String::charToString (c);
        if (c != '@')  // "@" alone seeks
            forms.add (character);
        if (c > ' ')
            forms.addArray ({ "^" + character, "^+" + character });
    }
    return forms;
}

std::set<KeyAction> actionsOf (const juce::KeyPress& key)
{
    std::set<KeyAction> actions;
    for (const bool tracks : { false, true })
        if (const auto action = shortcutFor (key, tracks); action != KeyAction::none)
            actions.insert (action);
    return actions;
}

/** The actions of every key press the desktop can deliver: each character and named key, with each
    mix of Shift, Ctrl and Alt, with and without its text character. */
std::set<KeyAction> actionsOfTheTable()
{
    std::vector<int> codes;
    for (int c = 1; c < 128; ++c)
        codes.push_back (c);
    for (const int named : { juce::KeyPress::F1Key, juce::KeyPress::F2Key, juce::KeyPress::F3Key, juce::KeyPress::F4Key,
                             juce::KeyPress::F5Key, juce::KeyPress::F6Key, juce::KeyPress::F7Key, juce::KeyPress::F8Key,
                             juce::KeyPress::F9Key, juce::KeyPress::F10Key, juce::KeyPress::F11Key, juce::KeyPress::F12Key,
                             juce::KeyPress::homeKey, juce::KeyPress::endKey, juce::KeyPress::leftKey,
                             juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey,
                             juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey, juce::KeyPress::insertKey,
                             juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey, juce::KeyPress::returnKey,
                             juce::KeyPress::escapeKey, juce::KeyPress::tabKey, juce::KeyPress::spaceKey })
        codes.push_back (named);

    std::set<KeyAction> actions;
    for (const int code : codes)
        for (int mods = 0; mods < 8; ++mods)
            for (const bool withText : { false, true })
            {
                const auto text = withText && code < 128 ? (juce::juce_wchar) code : (juce::juce_wchar) 0;
                const juce::KeyPress key (code, juce::ModifierKeys ((mods & 1 ? juce::ModifierKeys::shiftModifier : 0)
                                                                    | (mods & 2 ? juce::ModifierKeys::ctrlModifier : 0)
                                                                    | (mods & 4 ? juce::ModifierKeys::altModifier : 0)),
                                          text);
                const auto found = actionsOf (key);
                actions.insert (found.begin(), found.end());
            }
    return actions;
}

struct TableKeys
{
    juce::StringArray tokens;       // to type, each once
    std::set<KeyAction> reached;    // what they ask for
};

/** The tokens whose key presses the table maps, each with its siblings: a character the table knows
    in any form is typed alone in lower and upper case and as a chord with Ctrl and with Ctrl and
    Shift. */
TableKeys tableKeys()
{
    test::TempHome home;
    test::ScopedGui gui;
    ShortcutCatcher catcher;

    TableKeys keys;
    for (const auto& form : keyForms())
    {
        catcher.keys.clear();
        runKeyScript (catcher, form, {});
        std::set<KeyAction> actions;
        for (const auto& key : catcher.keys)
        {
            const auto found = actionsOf (key);
            actions.insert (found.begin(), found.end());
        }
        if (actions.empty())
            continue;
        keys.reached.insert (actions.begin(), actions.end());

        const bool ofACharacter = form.length() == 1 || (form.startsWithChar ('^') && form.length() <= 3);
        if (! ofACharacter)
        {
            keys.tokens.addIfNotAlreadyThere (form);
            continue;
        }
        const auto c = juce::String::charToString (form.getLastCharacter());
        keys.tokens.addIfNotAlreadyThere (c.toLowerCase());
        keys.tokens.addIfNotAlreadyThere (c.toUpperCase());
        if (c[0] > ' ')
        {
            keys.tokens.addIfNotAlreadyThere ("^" + c);
            keys.tokens.addIfNotAlreadyThere ("^+" + c);
        }
    }
    // The script's own forms that are no key of the table: seeks, a lone caret, an empty token.
    keys.tokens.addArray ({ "@", "@1.5", "@-3", "^", "" });
    return keys;
}

/** Names, sizes and times of everything under a folder. */
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray entries;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
        entries.add (entry.getRelativePathFrom (folder) + " " + juce::String (entry.getSize()) + " "
                     + juce::String (entry.getLastModificationTime().toMilliseconds()));
    entries.sort (false);
    return entries;
}

/** The run's standard output as lines: only a line feed ends one, since a typed carriage return
    stands in its token's report line. */
juce::StringArray outputLines (const juce::File& folder)
{
    juce::StringArray lines;
    lines.addTokens (folder.getChildFile ("stdout.txt").loadFileAsString(), "\n", {});
    if (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

class HeadlessKeys : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        box = new juce::File (test::makeTemporaryFolder ("velmora-keys-"));
        ASSERT_TRUE (box->getChildFile ("tmp").createDirectory());
        // Two speakers, a few lines each: enough for every key to find something to act on.
        auto spec = test::makeSceneSpec (2, 12.0, 5);
        spec.speakers[1].startSeconds = 0.5;
        const auto scene = test::renderScene (spec);
        ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
        const auto recordings = box->getChildFile ("recordings");
        ASSERT_EQ (test::writeSceneFiles (scene, recordings, 16), juce::String());
        recordings.getChildFile ("truth.json").deleteFile();
        for (int t = 0; t < 2; ++t)
            files.add (test::sceneTrackFile (scene, recordings, t).getFullPathName());
        before = listing (*box);
    }

    static void TearDownTestSuite()
    {
        box->deleteRecursively();
        delete box;
        box = nullptr;
        files.clear();
    }

    struct Outcome
    {
        juce::String failure;  // what went wrong; empty when the run kept every rule
        int windows = 0;
    };

    /** Types the tokens in one run and checks it: no crash, an answer on standard error only as
        "velmora: ...", one report line for each token in order, and the picture whole. */
    Outcome type (const juce::StringArray& tokens, bool withSession, bool display)
    {
        test::TempHome home;
        juce::StringArray arguments { "--snapshot", "shot.png", "--keys", tokens.joinIntoString (" ") };
        if (withSession)
            arguments.addArray (files);

        test::RunOptions options;
        options.display = display;
        options.environment.set ("TMPDIR", box->getChildFile ("tmp").getFullPathName());
        std::unique_ptr<test::WindowWatch> watch;
        if (display)
            watch = std::make_unique<test::WindowWatch>();
        const auto outcome = test::runProgram (home.folder(), arguments, options);

        Outcome result;
        if (watch != nullptr)
            result.windows = watch->shown();

        const auto lines = outputLines (home.folder());
        juce::String failure;
        if (outcome.status < 0 || outcome.status > 2)
            failure << "status " << outcome.status << "; ";
        for (const auto& line : juce::StringArray::fromLines (outcome.errors.trimEnd()))
            if (line.isNotEmpty() && ! line.startsWith ("velmora: "))
                failure << "on standard error: " << line << "; ";
        if (lines.size() != tokens.size())
            failure << lines.size() << " lines for " << tokens.size() << " tokens; ";
        for (int i = 0; i < juce::jmin (lines.size(), tokens.size()); ++i)
            if (! lines[i].startsWith (tokens[i].paddedRight (' ', 8) + " ") || ! lines[i].contains (" | "))
            {
                failure << "line " << i << " is not the report of " << tokens[i].quoted() << ": " << lines[i] << "; ";
                break;
            }
        const auto picture = juce::ImageFileFormat::loadFrom (home.folder().getChildFile ("shot.png"));
        if (picture.getWidth() != 1400 || picture.getHeight() != 820)
            failure << "no picture; ";
        result.failure = failure;
        return result;
    }

    /** Types the keys in a few groups; a group that fails is typed again one key a run, so that the
        failure names its key. The keys typed alone are the rows of a table that stops after a few
        have failed: a fault that fails every key fails each group too. */
    void typeEveryKey (bool withSession)
    {
        const auto keys = tableKeys();
        constexpr int groups = 4;
        const int size = (keys.tokens.size() + groups - 1) / groups;
        test::StoppingTable table;
        for (int start = 0; start < keys.tokens.size(); start += size)
        {
            juce::StringArray group;
            group.addArray (keys.tokens, start, size);
            if (table.stopped())
            {
                table.leaveOut (group.size());
                continue;
            }
            if (type (group, withSession, false).failure.isEmpty())
                continue;
            for (const auto& token : group)
                table.row ([&]
                {
                    const auto alone = type ({ token }, withSession, false);
                    EXPECT_TRUE (alone.failure.isEmpty()) << "key " << token.quoted() << ": " << alone.failure;
                });
        }

        // Nothing was written beside the recordings or in the temporary folder.
        EXPECT_EQ (listing (*box), before);

        // On a display as well, in one run: the program shows no window.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return;
        table.row ([&]
        {
            const auto all = type (keys.tokens, withSession, true);
            EXPECT_TRUE (all.failure.isEmpty()) << all.failure;
            EXPECT_EQ (all.windows, 0);
        });
    }

    static juce::File* box;  // the recordings and the program's temporary folder
    static juce::StringArray files;
    static juce::StringArray before;  // what the box held before any run
    test::ScopedGui gui;
};

juce::File* HeadlessKeys::box = nullptr;
juce::StringArray HeadlessKeys::files;
juce::StringArray HeadlessKeys::before;

TEST_F (HeadlessKeys, TheTableIsTypedWholeSaveTheKeysTheScriptHasNoFormFor)
{
    const auto keys = tableKeys();
    std::set<KeyAction> missing;
    for (const auto action : actionsOfTheTable())
        if (keys.reached.count (action) == 0)
            missing.insert (action);
    // F1, Home, End and the arrows: the script names no such key.
    EXPECT_EQ (missing, (std::set<KeyAction> { KeyAction::howToUse, KeyAction::toEnd, KeyAction::toStart,
                                               KeyAction::previousLine, KeyAction::nextLine }));
}

TEST_F (HeadlessKeys, EveryKeyWithNothingOpen)
{
    typeEveryKey (false);
}

TEST_F (HeadlessKeys, EveryKeyOnATwoSpeakerSession)
{
    typeEveryKey (true);
}

} // namespace
} // namespace vl
