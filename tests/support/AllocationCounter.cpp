// The replaced global operator new and delete live in this file together with the counter, so every
// program that uses AllocationCounter links them (the linker may take them into other programs of the
// support library too). Counting is off unless a counter is alive: they then behave as the standard
// ones.
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VELMORA_COUNT_THROUGH_SANITIZER 1
  #include <sanitizer/allocator_interface.h>
 #endif
#endif

namespace
{
// Plain thread-locals with constant initialisation: reading them never allocates.
thread_local bool counting = false;
thread_local int64_t allocationCount = 0;
thread_local int64_t freeCount = 0;
thread_local std::size_t largestSize = 0;

#if ! VELMORA_COUNT_THROUGH_SANITIZER
void* allocate (std::size_t size)
{
    if (counting)
    {
        ++allocationCount;
        largestSize = std::max (largestSize, size);
    }

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
    {
        ++allocationCount;
        largestSize = std::max (largestSize, size);
    }

    const auto a = std::max<std::size_t> ((std::size_t) alignment, sizeof (void*));
    const std::size_t rounded = (size + a - 1) / a * a;

    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;

    if (counting)
        ++freeCount;

    std::free (p);
}
#endif
} // namespace

#if VELMORA_COUNT_THROUGH_SANITIZER
// ThreadSanitizer's runtime brings its own operator new and delete, which may not be replaced: it
// tells of every allocation and free instead, operator new's and malloc's alike.
namespace
{
void counted (const volatile void*, std::size_t size)
{
    if (counting)
    {
        ++allocationCount;
        largestSize = std::max (largestSize, size);
    }
}

void uncounted (const volatile void*)
{
    if (counting)
        ++freeCount;
}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (counted, uncounted);
} // namespace
#else
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

#endif

namespace vl::test
{

AllocationCounter::AllocationCounter() noexcept
{
    allocationCount = 0;
    freeCount = 0;
    largestSize = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() noexcept { counting = false; }

void AllocationCounter::stop() noexcept { counting = false; }

int64_t AllocationCounter::allocations() const noexcept { return allocationCount; }

int64_t AllocationCounter::frees() const noexcept { return freeCount; }

int64_t AllocationCounter::largestAllocation() const noexcept { return (int64_t) largestSize; }

} // namespace vl::test
