#pragma once

namespace veldrin::test
{

/** Counts heap allocations made by the current thread while alive (global operator new is
    replaced in the test binary). */
struct CountAllocations
{
    CountAllocations();
    ~CountAllocations();
    int count() const;
};

} // namespace veldrin::test
