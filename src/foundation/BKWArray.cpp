#include "foundation/BKWArray.h"

#include <cstdlib>

namespace {
BKWAllocationHook gAllocationHook = nullptr;
}

void* BKWAllocateBlock(std::size_t bytes)
{
    if (gAllocationHook != nullptr && !gAllocationHook(bytes))
        return nullptr;
    // A zero-byte request still gets a real block, so null always means failure.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void BKWFreeBlock(void* block)
{
    std::free(block);
}

BKWAllocationHook SetBKWAllocationHook(BKWAllocationHook hook)
{
    BKWAllocationHook old = gAllocationHook;
    gAllocationHook = hook;
    return old;
}
