/*
 * Narrows sizes to the allocator's 32 bits; zero or above 0xFFFFFFF0 gives null.
 */
#include "reduction/Allocation.h"

#include "foundation/Memory.h"

namespace qvreduce {

void* Allocate(uint64_t n)
{
    if (n == 0 || n > 0xFFFFFFF0ull)
        return nullptr;
    return AllocateMemory(unsigned(n));
}

void Release(void* p) { FreeMemory(p); }

} // namespace qvreduce
