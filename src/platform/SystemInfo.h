// Memory figures and the tick clock of the machine we run on.
//
// Installed memory is what the kernel reports, lowered to the memory limit of
// our control group when one is set (a container or a systemd slice), because
// that is what we may really use. Figures are 64-bit byte counts; a figure the
// system does not give is -1.
#pragma once

#include <cstdint>
#include <string>

// Where the figures are read from; tests point these at a fake tree.
struct SSystemInfoPaths {
    std::string meminfo = "/proc/meminfo";
    std::string selfCgroup = "/proc/self/cgroup";
    std::string cgroupRoot = "/sys/fs/cgroup";
};

// Installed memory in bytes, lowered to the control group's limit; -1 when
// nothing can be read.
int64_t InstalledMemoryBytes();
int64_t InstalledMemoryBytes(SSystemInfoPaths const& paths);

// Memory that can still be had without swapping, in bytes (the kernel's
// estimate, lowered to what the control group's limit leaves); -1 when unknown.
int64_t AvailableMemoryBytes();
int64_t AvailableMemoryBytes(SSystemInfoPaths const& paths);

// The value in bytes of a "Key:   123 kB" line of /proc/meminfo text; -1 when
// the key is missing or its value unreadable.
int64_t ParseMeminfoField(char const* text, char const* key);

// A control group limit file's text ("max", or a byte count) as bytes; -1 for
// no limit or an unreadable value. Absurd limits (the "no limit" sentinels of
// cgroup v1, near 2^63) count as no limit.
int64_t ParseCgroupLimit(char const* text);

// Sixtieths of a second since an arbitrary fixed point (the monotonic clock:
// never goes back when the wall clock is set). Wraps after about 828 days.
uint32_t MonotonicTicks();
