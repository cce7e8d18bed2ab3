// The memory purge: frees idle band-cache entries of the page buffers, a
// little at a time from the shell's periodical and at once when an
// allocation is about to fail. It lists itself as a low-memory listener
// while it exists. Main thread only.
#pragma once

#include "foundation/LowMemory.h"

#include <cstdint>

class QVGarbageCollector : public CLowMemoryListener {
public:
    // What a purge asks the band caches to make free.
    static constexpr int64_t kPurgeSize = 33554432;
    // Ticks that must pass before the periodical purges again.
    static constexpr unsigned kPurgeInterval = 6;

    QVGarbageCollector();
    ~QVGarbageCollector() override;
    QVGarbageCollector(QVGarbageCollector const&) = delete;
    QVGarbageCollector& operator=(QVGarbageCollector const&) = delete;

    // One periodical step: purges when more than kPurgeInterval ticks passed
    // since the last purge.
    void SpendTime();
    // Message kLowMemoryMessage: purges and writes the bytes the band caches
    // gave back into the 32-bit word the parameter points to. Others are ignored.
    void ListenToMessage(long message, void* parameter) override;

    unsigned LastPurge() const { return m_LastPurge; }

private:
    unsigned m_LastPurge = 0; // ticks
};
