// Fakes the installed memory so that GetFreeMemoryBudget reports about
// `bytes` (within 2 bytes above) given what is allocated right now. Blocks
// freed or allocated later move the figure as they would on a real machine.
#pragma once

#include "foundation/Memory.h"

#include <cstdint>

namespace qvtest {

inline void SetFreeBudget(int64_t bytes)
{
    int64_t want = GetAllocatedMemory() + bytes;
    SetInstalledMemoryForTesting((want + 2) / 3 * 4);
}

constexpr int64_t kMiB = 1024 * 1024;

} // namespace qvtest
