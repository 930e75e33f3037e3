#include "WorkerThread.h"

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

int WorkerThread::threadsRunning() noexcept
{
    return threadCount.load();
}

bool WorkerThread::add (Job job, std::shared_ptr<const std::atomic<bool>> cancel)
{
    {
        const std::scoped_lock hold (lock);
        if (stopRequested.load() || finishing)
            return false;
        waiting.push_back ({ std::move (job), std::move (cancel) });
    }

    if (! thread.joinable())
    {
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
            return false;
        }
    }

    wake.notify_one();
    return true;
}

void WorkerThread::requestStop()
{
    std::deque<Entry> dropped;  // their captures go here, outside the lock
    {
        const std::scoped_lock hold (lock);
        stopRequested.store (true);
        dropped.swap (waiting);
    }
    wake.notify_all();
}

void WorkerThread::stop()
{
    jassert (thread.get_id() != std::this_thread::get_id());

    requestStop();

    if (thread.joinable())
    {
        if (auto* w = watcher.load())
            w->stopping (name);
        thread.join();  // no time limit: the job returns at its next check
    }

    const std::scoped_lock hold (lock);
    stopRequested.store (false);
}

void WorkerThread::finish()
{
    jassert (thread.get_id() != std::this_thread::get_id());

    {
        const std::scoped_lock hold (lock);
        finishing = true;
    }
    wake.notify_all();

    if (thread.joinable())
    {
        if (auto* w = watcher.load())
            w->stopping (name);
        thread.join();  // no time limit: every job runs to its end
    }

    const std::scoped_lock hold (lock);
    finishing = false;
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
        Entry entry;
        {
            std::unique_lock hold (lock);
            wake.wait (hold, [this] { return stopRequested.load() || finishing || ! waiting.empty(); });

            // Woken: a thread the scheduler keeps waiting here is held by the watcher in tests.
            if (auto* w = watcher.load())
            {
                hold.unlock();
                w->waking (name);
                hold.lock();
            }

            if (stopRequested.load() || (finishing && waiting.empty()))
                break;
            if (waiting.empty())
                continue;

            entry = std::move (waiting.front());
            waiting.pop_front();
            running = true;
        }

        const CancelCheck stopped = [this, cancel = entry.cancel]
        {
            if (auto* w = watcher.load())
                w->checking (name);
            return stopRequested.load() || (cancel != nullptr && cancel->load());
        };
        entry.job (stopped);
        entry = {};

        const std::scoped_lock hold (lock);
        running = false;
    }

    threadCount.fetch_sub (1);
}

} // namespace vl
