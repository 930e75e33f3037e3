/*
 * Runs indexed tasks on worker threads that claim indices from a shared atomic counter, mark each
 * one done under the mutex and notify. The owner waits for one index at a time, calling keepGoing
 * between bounded waits; stopping makes workers claim no more, and the destructor joins them all.
 */
#include "TaskPool.h"

#include <algorithm>
#include <chrono>

namespace vl
{

int analysisThreads()
{
    return std::max (1, (int) std::thread::hardware_concurrency());
}

TaskPool::TaskPool (size_t count, int threads, std::function<void (size_t)> taskToRun)
    : task (std::move (taskToRun)), done (count, 0)
{
    // Never more threads than tasks; a count of 0 starts none.
    const auto n = std::min<size_t> (count, (size_t) std::max (1, threads));
    for (size_t w = 0; w < n; ++w)
        workers.emplace_back ([this] { work(); });
}

TaskPool::~TaskPool()
{
    stopping.store (true);
    for (auto& w : workers)
        w.join();
}

bool TaskPool::waitFor (size_t i, const std::function<bool()>& keepGoing)
{
    std::unique_lock lock (mutex);
    while (done[i] == 0)
    {
        // The 40 ms bound keeps keepGoing called even when no task finishes; the lock is let go
        // around it so workers can mark results meanwhile.
        finished.wait_for (lock, std::chrono::milliseconds (40));
        lock.unlock();
        const bool goOn = keepGoing();
        lock.lock();
        if (! goOn)
        {
            stopping.store (true);
            return false;
        }
    }
    return true;
}

void TaskPool::work()
{
    for (;;)
    {
        // Claims may run past count; such a worker just leaves, and stopping is checked after a
        // claim, so a task already running finishes but no later one starts.
        const auto i = next.fetch_add (1);
        if (i >= done.size() || stopping.load())
            return;
        task (i);
        {
            const std::scoped_lock lock (mutex);
            done[i] = 1;
        }
        finished.notify_all();
    }
}

} // namespace vl
