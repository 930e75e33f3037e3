#include "WorkerThread.h"

#include "Interrupt.h"

#include <system_error>
#include <utility>

namespace vl
{

namespace
{
std::atomic<WorkerThread::Watcher*> watcher { nullptr };
std::atomic<int> threadCount { 0 };
} // namespace

WorkerThread::WorkerThread (juce::String workerName) : name (std::move (workerName)) {}

WorkerThread::~WorkerThread()
{
    stop();
}

void WorkerThread::setWatcher (Watcher* newWatcher) noexcept
{
    watcher.store (newWatcher);
}

void WorkerThread::noteCheck (const juce::String& work)
{
    if (auto* w = watcher.load())
        w->checking (work);
}

int WorkerThread::threadsRunning() noexcept
{
    return threadCount.load();
}

bool WorkerThread::add (Job job, std::shared_ptr<const std::atomic<bool>> cancel)
{
    {
        const std::scoped_lock hold (lock);
        if (stopRequested.load())
            return false;
        waiting.push_back ({ std::move (job), std::move (cancel) });
        if (std::exchange (alive, true))
            return true;  // the running thread takes it next
    }

    // The thread that ran out of jobs before is ending or gone: joining it is quick.
    if (thread.joinable())
        thread.join();

    threadCount.fetch_add (1);
    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        threadCount.fetch_sub (1);

        // No thread to be had: the job goes unrun, as the caller is told.
        std::deque<Entry> dropped;
        const std::scoped_lock hold (lock);
        dropped.swap (waiting);
        alive = false;
        return false;
    }
    return true;
}

void WorkerThread::requestStop()
{
    std::deque<Entry> dropped;  // their captures go here, outside the lock
    const std::scoped_lock hold (lock);
    stopRequested.store (true);
    dropped.swap (waiting);
}

void WorkerThread::join()
{
    jassert (thread.get_id() != std::this_thread::get_id());

    if (! thread.joinable())
        return;

    if (auto* w = watcher.load())
        w->stopping (name);
    thread.join();  // no time limit: a job returns at its next check, or at its end for a finish
}

void WorkerThread::stop()
{
    requestStop();
    join();

    const std::scoped_lock hold (lock);
    stopRequested.store (false);
}

void WorkerThread::finish()
{
    join();
}

bool WorkerThread::isBusy() const
{
    const std::scoped_lock hold (lock);
    return running || ! waiting.empty();
}

void WorkerThread::run()
{
    juce::Thread::setCurrentThreadName (name);

    for (;;)
    {
        // A thread the scheduler keeps from running here is held by the watcher in tests.
        if (auto* w = watcher.load())
            w->taking (name);

        Entry entry;
        {
            const std::scoped_lock hold (lock);

            // Said under the lock that decides it: a job added from now on starts a new thread.
            if (stopRequested.load() || waiting.empty())
            {
                alive = false;
                break;
            }

            entry = std::move (waiting.front());
            waiting.pop_front();
            running = true;
        }

        const CancelCheck stopped = [this, cancel = entry.cancel]
        {
            if (auto* w = watcher.load())
                w->checking (name);
            return stopRequested.load() || (cancel != nullptr && cancel->load()) || interrupted();
        };
        entry.job (stopped);
        entry = {};

        const std::scoped_lock hold (lock);
        running = false;
    }

    threadCount.fetch_sub (1);
}

} // namespace vl
