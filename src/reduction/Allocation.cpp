#include "reduction/Allocation.h"

#include <cstdlib>

namespace qvreduce {

void* Allocate(uint64_t n)
{
    if (n == 0 || n > 0xFFFFFFF0ull)
        return nullptr;
    return std::malloc(size_t(n));
}

void Release(void* p) { std::free(p); }

} // namespace qvreduce
