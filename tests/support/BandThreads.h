// Scopes for tests of the composite's band thread: the thread held before
// its next band while in scope, or the bands made on the caller's thread
// (off) instead of a thread of their own.
#pragma once

#include "inputs/cache/DownSampleManager.h"

namespace qvtest {

struct SPaused {
    SPaused() { CDownSampleManager::PauseBandThreads(true); }
    ~SPaused() { CDownSampleManager::PauseBandThreads(false); }
};

struct SOnThread {
    explicit SOnThread(bool on) { CDownSampleManager::SetBandsOnThread(on); }
    ~SOnThread() { CDownSampleManager::SetBandsOnThread(true); }
};

} // namespace qvtest
