// Faults in the file calls that change the disk (platform/FileCalls.h).
//
// While a CFileFaults exists it is the installed hook: it counts every call
// that creates, opens for writing, writes, syncs, renames, links, deletes,
// makes or removes a folder, re-dates, truncates or closes (a written file),
// and every chunk of a file copy, from 1 in the order they are made (on any
// thread). Armed, it fails the k-th call with an errno value:
//
//     FailAt(k, err)   only call k fails (a transient fault: one full disk,
//                      one refused rename); the calls after it run;
//     CrashAt(k, err)  call k and every later one fail: nothing after step k
//                      reaches the disk, as when the machine stops there.
//
// The usual loop takes a clean run's count and crashes at each step in turn:
//
//     int steps = CountFileCalls([&] { manager.WriteConnections(); });
//     ASSERT_GT(steps, 0);
//     for (int k = 1; k <= steps; ++k) {
//         RestoreOldState();
//         {
//             CFileFaults faults;
//             faults.CrashAt(k);
//             EXPECT_FALSE(manager.WriteConnections()) << faults.Describe(k);
//         }
//         ExpectOldOrNewState();
//     }
//
// OnlyUnder(folder) restricts counting and failing to that POSIX folder and
// the items under it (calls on a descriptor are placed by the file it names). Fixtures
// written with std::ofstream or std::filesystem never pass through the hook.
#pragma once

#include "platform/FileCalls.h"

#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CFileFaults {
public:
    struct SCall {
        FileCall_Type kind;
        std::string path; // the item changed ("" when unknown)
        bool failed;
    };

    CFileFaults();
    ~CFileFaults();
    CFileFaults(CFileFaults const&) = delete;
    CFileFaults& operator=(CFileFaults const&) = delete;

    void FailAt(int k, int err = EIO);
    void CrashAt(int k, int err = EIO);
    // Counts and fails only calls on items under this POSIX folder (and
    // under the folders AlsoUnder adds).
    void OnlyUnder(std::string const& posixFolder);
    void AlsoUnder(std::string const& posixFolder);
    // Calls on items whose path holds this fragment are neither counted nor
    // failed (the bookkeeping of the code under test, when a test aims at
    // the calls that move files).
    void Spare(std::string const& nameFragment);
    // Back to counting from 0, disarmed.
    void Reset();

    int Count() const;
    int FailedCount() const;
    std::vector<SCall> Calls() const;
    // "step 3 of ...: rename /a/b" for failure messages; the whole log when k is 0.
    std::string Describe(int k = 0) const;

private:
    static int Hook(void* context, SFileCall const& call);
    int OnCall(SFileCall const& call);

    mutable std::mutex m_Lock;
    std::vector<SCall> m_Calls;
    std::vector<std::string> m_Under;
    std::vector<std::string> m_Spared;
    int m_FailAt = 0;
    bool m_Crash = false;
    int m_Errno = EIO;
    int m_Failed = 0;
};

// The name of a call kind ("create", "rename", ...).
char const* FileCallName(FileCall_Type kind);

// Runs body under a counting CFileFaults and returns how many calls it made.
int CountFileCalls(std::function<void()> const& body, std::string const& onlyUnder = "");
int CountFileCalls(std::function<void()> const& body, std::vector<std::string> const& under);
