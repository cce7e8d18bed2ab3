#include "foundation/Memory.h"

#include "foundation/CoreHelper.h"
#include "foundation/LowMemory.h"
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr uint32_t kBlockMarker = 0xDEADBEEF;

// Counters are atomic so that a library thread outside the baton may allocate too.
std::atomic<int64_t> sAllocated{0};
std::atomic<int64_t> sBudget{0}; // 0 until first use
// Installed memory for tests: 0 none, -1 "the system cannot tell", else bytes.
std::atomic<int64_t> sInstalledOverride{0};
// Available memory for tests: 0 none, else bytes (negative: none left).
std::atomic<int64_t> sAvailableOverride{0};

std::mutex sFaultLock;
std::atomic<bool> sFaultArmed{false};
int sFaultSucceed = 0;
int sFaultFail = 0;

std::atomic<TickSource> sTickSource{nullptr};
std::atomic<void*> sTickContext{nullptr};

// Installed memory as the platform reports it; -1 when it does not answer.
int64_t InstalledOrUnknown()
{
    int64_t forced = sInstalledOverride.load();
    if (forced != 0)
        return forced;
    return InstalledMemoryBytes();
}

int64_t SystemAvailable()
{
    int64_t forced = sAvailableOverride.load();
    int64_t available = forced != 0 ? forced : AvailableMemoryBytes();
    return available > 0 ? available : 0;
}

bool InjectedFailure()
{
    if (!sFaultArmed.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> lock(sFaultLock);
    if (sFaultSucceed > 0) {
        --sFaultSucceed;
        return false;
    }
    if (sFaultFail > 0) {
        if (--sFaultFail == 0)
            sFaultArmed = false;
        return true;
    }
    sFaultArmed = false;
    return false;
}

struct SBlockHeader {
    uint32_t fromTemporary; // always 0 here: one allocator serves every block
    uint32_t size;          // whole block, header included
    uint32_t reserved;
    uint32_t marker;
};
static_assert(sizeof(SBlockHeader) == kMemoryHeaderSize);

// Blocks from this size on ask the kernel for huge pages. A fresh block of a
// few hundred megabytes (a turned page, a band cache) otherwise costs one page
// fault per 4 KiB on first touch, which on virtual machines takes longer than
// the work done in it.
constexpr uint64_t kHugePageBlock = uint64_t(4) << 20;
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

void AdviseHugePages(void* block, uint64_t bytes)
{
#if defined(MADV_HUGEPAGE)
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // a hint: failure changes nothing
#else
    (void)block;
    (void)bytes;
#endif
}

// The C library's defaults give every block from 128 KiB up (the threshold
// then creeps up as such blocks are freed) a mapping of its own, which goes
// back to the system when freed, and trim the heap as soon as 128 KiB lie free
// at its top. Band blocks of a few hundred kilobytes come and go by the
// hundred as pages are viewed, so every new page would fault in every page of
// every block again, which on a virtual machine costs far more than decoding
// into them. Blocks below kMappedBlock therefore come from the heap, and freed
// heap stays with the process for the next page until more than kKeptFree lies
// free at its top; larger blocks (whole-page bitmaps) keep their own mappings
// and go back to the system when freed.
//
// The library also gives every new thread an arena of its own, and what a
// thread frees stays in its arena. Levels are made on threads that come and
// go while pages are then viewed on the program's thread, so the blocks the
// level threads let go would sit unused beside the view's new ones (some
// 60 MB more at the peak of a large press sheet). One arena serves all:
// the threads allocate a few large blocks per piece of work, not per pixel.
constexpr int kMappedBlock = 32 << 20;
constexpr int kKeptFree = 512 << 20;
std::once_flag sAllocatorTuned;

void TuneAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMappedBlock); // also stops the threshold from moving
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
    mallopt(M_ARENA_MAX, 1);
#endif
}

// True when `block` bytes may be taken from a pool of `available` bytes
// leaving more than the reserve.
bool Fits(int64_t available, int64_t block)
{
    return available > block && available - block > kSystemMemoryReserve;
}

} // namespace

void PrepareAllocator() { std::call_once(sAllocatorTuned, TuneAllocator); }

int64_t GetMemoryBudget()
{
    int64_t budget = sBudget.load();
    if (budget != 0)
        return budget;
    int64_t installed = InstalledOrUnknown();
    budget = installed > 0 ? installed / 4 * 3 : kDefaultMemoryBudget;
    int64_t expected = 0;
    sBudget.compare_exchange_strong(expected, budget);
    return sBudget.load();
}

int64_t GetAllocatedMemory()
{
    return sAllocated.load();
}

namespace {

void* TryAllocateMemory(unsigned n)
{
    uint64_t block = ((uint64_t(n) + 3) & ~uint64_t(3)) + kMemoryHeaderSize;
    if (block > UINT32_MAX)
        return nullptr;
    if (InjectedFailure())
        return nullptr;
    std::call_once(sAllocatorTuned, TuneAllocator);

    // The budget limits only the first try: with the budget spent, a request
    // that still leaves the system a reserve is served.
    int64_t size = int64_t(block);
    int64_t available = GetMemoryBudget() - sAllocated.load();
    if (!Fits(available, size) && !Fits(SystemAvailable(), size))
        return nullptr;

    auto* header = static_cast<SBlockHeader*>(std::malloc(block));
    if (header == nullptr)
        return nullptr;
    if (block >= kHugePageBlock)
        AdviseHugePages(header, block);
    header->fromTemporary = 0;
    header->size = uint32_t(block);
    header->reserved = 0;
    header->marker = kBlockMarker;
    sAllocated += size;
    return header + 1;
}

} // namespace

void* AllocateMemory(unsigned n)
{
    if (void* p = TryAllocateMemory(n))
        return p;
    // Last chance: the low-memory listeners free caches, then one more try.
    if (NotifyLowMemory(int64_t(n) + kMemoryHeaderSize) <= 0)
        return nullptr;
    return TryAllocateMemory(n);
}

void FreeMemory(void* p)
{
    if (p == nullptr)
        return;
    auto* header = static_cast<SBlockHeader*>(p) - 1;
    sAllocated -= int64_t(header->size);
    std::free(header);
}

int64_t GetFreeMemoryBudget()
{
    int64_t left = GetMemoryBudget() - sAllocated.load();
    return left >= 0 ? left : SystemAvailable();
}

int64_t GetPhysicalMemory()
{
    int64_t installed = InstalledOrUnknown();
    return installed > 0 ? installed : SystemAvailable();
}

int64_t GetPurgeableMemory()
{
    return SystemAvailable();
}

bool UsesVirtualMemory()
{
    return true;
}

void FillMemory(void* p, int n, unsigned char value)
{
    if (n > 0)
        std::memset(p, value, size_t(n));
}

void MoveMemory(void* dst, void const* src, int n)
{
    if (n > 0)
        std::memmove(dst, src, size_t(n));
}

int CompareMemory(void const* a, void const* b, int n)
{
    if (n <= 0)
        return 1;
    int order = std::memcmp(a, b, size_t(n));
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

unsigned GetTicks()
{
    TickSource source = sTickSource.load();
    if (source != nullptr)
        return source(sTickContext.load());
    return MonotonicTicks();
}

void GiveIdleTime()
{
    CoreIdleTime();
}

void SetInstalledMemoryForTesting(int64_t bytes)
{
    sInstalledOverride = bytes < 0 ? -1 : bytes;
    sBudget = 0;
}

void SetAvailableMemoryForTesting(int64_t bytes)
{
    sAvailableOverride = bytes;
}

void InjectAllocationFailure(int succeed, int fail)
{
    std::lock_guard<std::mutex> lock(sFaultLock);
    sFaultSucceed = succeed > 0 ? succeed : 0;
    sFaultFail = fail > 0 ? fail : 0;
    sFaultArmed = sFaultFail > 0;
}

void SetTickSource(TickSource source, void* context)
{
    sTickContext = context;
    sTickSource = source;
}

CFakeTicks::CFakeTicks(unsigned start, unsigned step) : m_Now(start), m_Step(step)
{
    SetTickSource(&CFakeTicks::Read, this);
}

CFakeTicks::~CFakeTicks()
{
    SetTickSource(nullptr, nullptr);
}

void CFakeTicks::Set(unsigned ticks)
{
    m_Now = ticks;
}

void CFakeTicks::Advance(unsigned ticks)
{
    m_Now += ticks;
}

void CFakeTicks::SetStep(unsigned step)
{
    m_Step = step;
}

unsigned CFakeTicks::Now() const
{
    return m_Now.load();
}

unsigned CFakeTicks::Read(void* context)
{
    auto* clock = static_cast<CFakeTicks*>(context);
    return clock->m_Now.fetch_add(clock->m_Step.load());
}
