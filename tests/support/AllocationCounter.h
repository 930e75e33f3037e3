#pragma once

#include <cstdint>

namespace vl::test
{

/** Counts the heap allocations and frees made on the calling thread while it is alive, through a
    replaced global operator new and delete (under ThreadSanitizer, through its runtime's hooks, which
    count malloc too). Use it around code that must not touch the heap, such
    as rendering on the audio thread. Scopes may not nest. Other threads are never counted. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    /** Stops counting; the totals stay readable. */
    void stop() noexcept;

    int64_t allocations() const noexcept;
    int64_t frees() const noexcept;

    /** The size in bytes of the largest single allocation counted (through operator new). */
    int64_t largestAllocation() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};

} // namespace vl::test
