/*
 * A WorkerThread watcher that counts one named worker's checks or take points and blocks that
 * worker's thread at the n-th, under a mutex and condition variable shared with the test's thread.
 * The test waits with waitUntilHeld. It then either releases directly or lets
 * releaseWhenStopping's helper thread release once stopping reports that a stop began.
 */
#include "tests/support/HeldWorker.h"

#include <chrono>

namespace vl::test
{

HeldWorker::HeldWorker (juce::String workerName, At point, int which)
    : worker (std::move (workerName)), at (point), n (which)
{
    // Stays registered for the object's whole life. The destructor releases and joins before
    // unregistering.
    WorkerThread::setWatcher (this);
}

HeldWorker::~HeldWorker()
{
    release();
    if (releaser.joinable())
        releaser.join();
    WorkerThread::setWatcher (nullptr);
}

bool HeldWorker::waitUntilHeld (int timeoutMs)
{
    std::unique_lock hold (lock);
    // The predicate copes with spurious wakeups and with a hold that happened before the wait
    // began.
    return changed.wait_for (hold, std::chrono::milliseconds (timeoutMs), [this] { return held; });
}

void HeldWorker::releaseWhenStopping()
{
    releaser = std::thread ([this]
    {
        {
            std::unique_lock hold (lock);
            // Also wakes on released, so a release by the test or by the destructor lets this
            // thread end even if no stop comes.
            changed.wait (hold, [this] { return stopped || released; });
        }
        release();
    });
}

void HeldWorker::release()
{
    {
        const std::scoped_lock hold (lock);
        released = true;
    }
    changed.notify_all();
}

bool HeldWorker::wasHeld() const
{
    const std::scoped_lock hold (lock);
    return held;
}

bool HeldWorker::stopBegan() const
{
    const std::scoped_lock hold (lock);
    return stopped;
}

int HeldWorker::checksAfterRelease() const
{
    const std::scoped_lock hold (lock);
    return after;
}

void HeldWorker::checking (const juce::String& name)
{
    // Calls for other workers return before taking the lock.
    if (name != worker)
        return;

    std::unique_lock hold (lock);
    // Once held, later checks are only counted. count grows only at the chosen point, so n = 1
    // holds at the very first check.
    if (held)
        ++after;
    else if (at == At::check && ++count == n)
        holdHere (hold);
}

void HeldWorker::taking (const juce::String& name)
{
    if (name != worker)
        return;

    std::unique_lock hold (lock);
    // Only one take is held. After it, held stays true, so later takes pass freely.
    if (! held && at == At::take && ++count == n)
        holdHere (hold);
}

void HeldWorker::stopping (const juce::String& name)
{
    if (name != worker)
        return;

    {
        const std::scoped_lock hold (lock);
        stopped = true;
    }
    changed.notify_all();
}

void HeldWorker::holdHere (std::unique_lock<std::mutex>& hold)
{
    held = true;
    changed.notify_all();
    // wait gives up the lock while blocked, so the test's release and other watcher calls can run.
    // It takes the lock again before returning.
    changed.wait (hold, [this] { return released; });
}

} // namespace vl::test
