// The reduction engine's working blocks come from the counted allocator, so
// that they count against the memory budget like every other raster block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvreduce {

// A block of n bytes or null; n above 4 GiB - 1 is refused (the allocator
// counts in 32 bits).
void* Allocate(uint64_t n);
void Release(void* p);

} // namespace qvreduce
