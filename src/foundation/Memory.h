// Counted memory, the memory figures and the tick clock.
//
// The large working blocks (band buffers and caches, codec buffers, reducer
// tables, tiles, barcode images) come from AllocateMemory, which counts what
// it has handed out against a budget of three quarters of the installed
// memory. Memory reclaim elsewhere asks GetFreeMemoryBudget how much is left.
// Every block starts with a 16-byte header that records its size, so
// FreeMemory can take the right amount off the count. Sizes and counts are
// 64-bit: machines have more than 2 GiB.
//
// Failures are results: AllocateMemory gives null, it never throws.
#pragma once

#include <atomic>
#include <cstdint>

// Fallback budget when the installed memory cannot be read.
constexpr int64_t kDefaultMemoryBudget = 268435456;
// Free system memory that a request past the budget must leave.
constexpr int64_t kSystemMemoryReserve = 2097152;
// Size of the header in front of every block.
constexpr unsigned kMemoryHeaderSize = 16;

// Sets the C library's allocator up for the program's blocks; the first
// AllocateMemory does it too. Call it before any thread starts, since the
// arenas threads have already taken stay theirs.
void PrepareAllocator();

// A block of at least n bytes (16-byte aligned), or null when the budget and
// the system's free memory cannot serve it. Give it back with FreeMemory only.
void* AllocateMemory(unsigned n);
// Gives back a block of AllocateMemory; null is ignored.
void FreeMemory(void* p);

// Bytes of the budget not yet handed out; when that is negative, the system's
// available memory instead.
int64_t GetFreeMemoryBudget();
// The memory budget (three quarters of the installed memory, or
// kDefaultMemoryBudget), fixed at first use.
int64_t GetMemoryBudget();
// Bytes currently handed out by AllocateMemory, headers included.
int64_t GetAllocatedMemory();
// Installed memory in bytes; when the system does not tell, its available memory.
int64_t GetPhysicalMemory();
// Memory the system can still give us, in bytes.
int64_t GetPurgeableMemory();
// Always true: memory decisions use the installed memory and the budget.
bool UsesVirtualMemory();

// Sets n bytes to value; nothing when n <= 0.
void FillMemory(void* p, int n, unsigned char value);
// Copies n bytes, overlapping ranges included; nothing when n <= 0.
void MoveMemory(void* dst, void const* src, int n);
// 0 when the n bytes are equal, 1 or -1 when they differ; n <= 0 gives 1.
int CompareMemory(void const* a, void const* b, int n);

// Sixtieths of a second from a fixed point (monotonic).
unsigned GetTicks();
// Lets the application run its idle work (the core helper's IdleTime).
void GiveIdleTime();

// The memory figures under the names the page model uses.
class CMemoryUtils {
public:
    static int64_t PhysicalMemory() { return GetPhysicalMemory(); }
    static int64_t PhysicalMemoryFree() { return GetFreeMemoryBudget(); }
};

// ---- Test hooks ------------------------------------------------------------

// Pretends the machine has `bytes` of installed memory (-1: the system cannot
// tell; 0: ask the system again) and forgets the budget so that the next use
// computes it afresh. Blocks already handed out stay counted.
void SetInstalledMemoryForTesting(int64_t bytes);

// Pretends the system has `bytes` of memory available (0: ask the system
// again; negative: none left); decides whether a request past the budget is
// served.
void SetAvailableMemoryForTesting(int64_t bytes);

// The next `succeed` allocations work, then the `fail` after them return null
// (as if memory ran out), then allocations work again. (0, 0) turns it off.
void InjectAllocationFailure(int succeed, int fail = 1);

// Replaces the tick source; null restores the system clock. The function is
// called with the context on every GetTicks, from any thread.
using TickSource = unsigned (*)(void* context);
void SetTickSource(TickSource source, void* context);

// A settable clock for time-out tests: installed while it exists. Every read
// returns the current value and then advances it by `step` ticks, so a wait
// loop runs into its time-out without the test waiting.
class CFakeTicks {
public:
    explicit CFakeTicks(unsigned start = 1000, unsigned step = 0);
    ~CFakeTicks();
    CFakeTicks(CFakeTicks const&) = delete;
    CFakeTicks& operator=(CFakeTicks const&) = delete;

    void Set(unsigned ticks);
    void Advance(unsigned ticks);
    void SetStep(unsigned step);
    unsigned Now() const;

private:
    static unsigned Read(void* context);
    std::atomic<unsigned> m_Now;
    std::atomic<unsigned> m_Step;
};
