// Global operator new/delete for the test binary, counting per thread while armed.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so allocations made by other threads during a measurement do not change the result.
thread_local bool counting = false;
thread_local int allocations = 0;

void* countedAllocate (std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc (0) may return null, which would read as failure here; asking for one byte gives a
    // zero-size request a real pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The count has already gone up when malloc fails, so a failed request counts too.
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// free needs no size, so it is ignored. Memory from the replaced operator new comes from malloc
// and must go back through free.
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace veldrin::test
{
// Zeroed before arming. One instance per thread at a time: a second one restarts the shared count,
// and its end disarms the first.
CountAllocations::CountAllocations() { allocations = 0; counting = true; }
CountAllocations::~CountAllocations() { counting = false; }
int CountAllocations::count() const { return allocations; }
} // namespace veldrin::test
