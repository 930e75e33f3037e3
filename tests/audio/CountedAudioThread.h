#pragma once

#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <functional>
#include <thread>

namespace vl::test
{

/** Calls `block` over and over on a thread of its own, as a device's audio thread would, and counts
    that thread's heap allocations and frees until it is stopped. */
class CountedAudioThread
{
public:
    explicit CountedAudioThread (std::function<void()> blockToRun) : block (std::move (blockToRun))
    {
        thread = std::thread ([this]
        {
            const AllocationCounter counter;
            while (! done.load())
            {
                block();
                ++blockCount;
            }
            allocationCount = counter.allocations();
            freeCount = counter.frees();
        });
    }

    ~CountedAudioThread() { stopAfter (0); }

    int64_t blocks() const { return blockCount.load(); }

    /** Waits until at least n blocks have run, then stops the thread. */
    void stopAfter (int64_t n)
    {
        while (thread.joinable() && blockCount.load() < n)
            std::this_thread::yield();
        done.store (true);
        if (thread.joinable())
            thread.join();
    }

    /** Read after stopAfter. */
    int64_t allocations() const { return allocationCount; }
    int64_t frees() const { return freeCount; }

private:
    std::function<void()> block;
    std::atomic<bool> done { false };
    std::atomic<int64_t> blockCount { 0 };
    int64_t allocationCount = -1, freeCount = -1;
    std::thread thread;
};

} // namespace vl::test
