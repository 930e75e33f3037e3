#pragma once

#include "session/WorkerThread.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace vl
{

/** The headless mode's seam for tests that act on a run from outside (send it a signal, change a
    file it reads) at a known point. The environment variable VELMORA_TEST_HOLD="<work>@<n>" holds
    the thread making the n-th check of that work: a worker's, by its name ("Velmora open", "Velmora
    track read", "Velmora loudness", "Velmora export"; the headless editor's own steps check under
    these names too); a fake take's feed ("Velmora fake input"); the picture's painting ("Velmora
    painting") and every picture's encoding ("Velmora encoding"); a file about to be put in place, by
    its name ("write show.vl"); a recording's decoded copy in the cache, its check in place, about to
    take its name and again once it has it ("cache ana.wav"); or the run's end ("Velmora end"). It
    says "velmora: held at <work> check <n>" on standard error, then waits until a line (or the end)
    arrives on standard input or the process is interrupted. One hold a run. */
class TestHold : private WorkerThread::Watcher
{
public:
    /** Null when the variable is unset; a value that isn't "<work>@<n>" with n from 1 is an error,
        said in `error`. */
    static std::unique_ptr<TestHold> fromEnvironment (juce::String& error);

    ~TestHold() override;

private:
    TestHold (juce::String work, int n);

    void checking (const juce::String& name) override;
    void taking (const juce::String&) override {}
    void stopping (const juce::String&) override {}

    const juce::String work;
    const int n;
    std::mutex lock;
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE (TestHold)
};

} // namespace vl
