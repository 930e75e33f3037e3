#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vl
{

/** The threads an analysis or a set of decodes uses by default: one per core. */
int analysisThreads();

/** Runs task (0) .. task (count - 1) on up to `threads` threads of its own, taking the tasks in
    order; the destructor waits for every thread. Tasks must write only their own results. The
    owner's thread waits for each result in turn and keeps its reports going meanwhile. */
class TaskPool
{
public:
    TaskPool (size_t count, int threads, std::function<void (size_t)> task);
    ~TaskPool();

    /** Waits until task i has finished, calling keepGoing about every 40 ms meanwhile; false when
        keepGoing said to stop (the tasks not yet started are then skipped). */
    bool waitFor (size_t i, const std::function<bool()>& keepGoing);

private:
    void work();

    std::function<void (size_t)> task;
    std::vector<char> done; // guarded by mutex
    std::atomic<size_t> next{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> workers;

    JUCE_DECLARE_NON_COPYABLE (TaskPool)
};

} // namespace vl
