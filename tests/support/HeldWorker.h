#pragma once

#include "session/WorkerThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vl::test
{

/** Holds the thread of the workers named `worker`, as a busy machine's scheduler would leave it
    unrun, at the n-th check one of their jobs makes from now on (or the n-th time their thread is
    about to take a job, or to end when none is left), until released. Meanwhile it notes when a
    stop of such a worker begins to wait, and counts the checks made after the held one. One at a
    time; made before the workers it watches start and destroyed after they have ended, on the
    test's thread. */
class HeldWorker : private WorkerThread::Watcher
{
public:
    enum class At
    {
        check,  // a job's check of its stop
        take    // the thread about to take its next job, or to end
    };

    HeldWorker (juce::String worker, At at, int n);

    /** Releases a thread still held, and waits for the releasing thread. */
    ~HeldWorker() override;

    /** Waits until a thread is held; false when none was within timeoutMs (a safety net). */
    bool waitUntilHeld (int timeoutMs = 120000);

    /** From a thread of its own, releases the held thread as soon as a stop (or finish) of the
        worker begins to wait for it: the owner's shutdown has begun and the thread is still held. */
    void releaseWhenStopping();

    void release();

    bool wasHeld() const;
    bool stopBegan() const;

    /** The checks the worker's jobs made after the held one. */
    int checksAfterRelease() const;

private:
    void checking (const juce::String& name) override;
    void taking (const juce::String& name) override;
    void stopping (const juce::String& name) override;
    void holdHere (std::unique_lock<std::mutex>& hold);

    const juce::String worker;
    const At at;
    const int n;
    mutable std::mutex lock;
    std::condition_variable changed;
    int count = 0, after = 0;
    bool held = false, released = false, stopped = false;
    std::thread releaser;
};

} // namespace vl::test
