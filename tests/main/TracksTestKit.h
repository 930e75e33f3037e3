#pragma once

#include "main/MainComponent.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Clips.h"
#include "tests/support/QuickDistributions.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vl::test
{

/** A headless editor in a fresh home, with a folder for the files a test writes. */
class TracksTest : public ::testing::Test
{
protected:
    TempHome home;
    juce::ScopedJuceInitialiser_GUI gui;  // the message manager; nests in one the program may hold
    std::unique_ptr<MainComponent> editor = std::make_unique<MainComponent> (false);
    juce::File folder = home.folder().getChildFile ("work");

    void SetUp() override
    {
        folder.createDirectory();
        editor->recordingsFolderPath = folder.getChildFile ("Takes").getFullPathName();
    }

    Session& session() { return editor->session; }
    juce::String status() const { return editor->statusLine.getText(); }
    juce::String trackName (int t) { return session().tracks[(size_t) t].audio->name; }

    /** New silent tracks until the session has n. */
    void makeTracks (int n)
    {
        while ((int) session().tracks.size() < n)
            editor->newAudioTrack();
    }

    /** A clip of `track` whose line is [start, end) with as much audio around it. */
    static Clip clip (int id, int track, int64_t start, int64_t end) { return makeLine (track, start, end, id); }
};

/** A quiet room with a voice in each span (seconds), n seconds long at rate. */
inline std::vector<float> talk (double rate, double seconds, const std::vector<std::pair<double, double>>& spans,
                                uint32_t seed = 1)
{
    std::vector<float> out ((size_t) (rate * seconds));
    std::mt19937 random (seed);
    vl::test::QuickNormal<float> noise (0.0f, 0.001f);
    for (auto& x : out)
        x = noise (random);

    const auto voice = makeSpeechLike (rate, (int64_t) out.size(), seed);
    for (const auto& [from, to] : spans)
        for (auto i = (size_t) (from * rate); i < (size_t) (to * rate) && i < out.size(); ++i)
            out[i] += voice[i];
    return out;
}

/** Writes talk (...) as a mono 24-bit WAV. */
inline juce::File writeTalk (const juce::File& file, const std::vector<std::pair<double, double>>& spans,
                             double seconds = 6.0, uint32_t seed = 1)
{
    EXPECT_TRUE (writeAudioFile (file, { talk (48000.0, seconds, spans, seed) }, 48000.0, 24));
    return file;
}

/** Runs the message loop until done () holds, for at most 60 s. */
inline bool pumpUntil (const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** The threads this process runs now (from /proc). */
inline int threadCount()
{
    std::ifstream in ("/proc/self/status");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("Threads:", 0) == 0)
            return std::stoi (line.substr (8));
    return -1;
}

/** Waits, without running the message loop, until the process is back to `count` threads: a read
    thread has then posted its result, which waits in the message queue. */
inline bool waitForThreads (int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (threadCount() > count)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** Feeds the recorder inputs[c] as input channel c, in device-sized blocks, updating the live view
    as the timer would. */
inline void feedRecorder (MainComponent& editor, const std::vector<std::vector<float>>& inputs)
{
    editor.recorder.mapInputsDirectly ((int) inputs.size());
    const auto length = inputs.front().size();
    std::vector<const float*> blocks (inputs.size());

    for (size_t start = 0; start < length; start += 480)
    {
        for (size_t c = 0; c < inputs.size(); ++c)
            blocks[c] = inputs[c].data() + start;
        editor.recorder.pushInputs (blocks.data(), (int) inputs.size(), (int) std::min<size_t> (480, length - start));
        if (start % 24000 == 0)
            editor.updateWhileRecording();
    }
}

/** Every item of the menu and its submenus with this id; an item with id 0 when there is none. */
inline juce::PopupMenu::Item findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem();
    return juce::PopupMenu::Item();
}

} // namespace vl::test
