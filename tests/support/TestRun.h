// The body of every test program's main: points the data root at a fresh
// temporary folder so no test ever touches a real installation, starts every
// test with the headless core helper and dialogs, the system's memory figures
// and no injected allocation failures, runs the tests and removes the folder.
#pragma once

#include <string>

int RunAllTestsInFreshHome(int argc, char** argv);

namespace qvtest {

// The folder the fresh data root is made in: /tmp where the tests may write
// there, else the system's temporary folder. A short root of its own, so
// that no test depends on how deep the temporary folder lies ($TMPDIR):
// page paths have a limit, a socket's path a shorter one, and messages that
// name a folder are cut at a fixed length.
std::string ShortTemporaryRoot();

// While one exists, the program's syncs (the fsync behind PlatformSync) end
// at once without waiting for the disk: the file fault hook still sees and
// counts every one, and may fail it, but no test can see whether the bytes
// reached the platters, and a crash loop spent most of its time waiting for
// them. (Programs linked with --wrap=fsync, as tests/CMakeLists.txt links
// every subsystem's; elsewhere the syncs run as ever.)
class CWithoutDiskSyncs {
public:
    CWithoutDiskSyncs();
    ~CWithoutDiskSyncs();
    CWithoutDiskSyncs(CWithoutDiskSyncs const&) = delete;
    CWithoutDiskSyncs& operator=(CWithoutDiskSyncs const&) = delete;
};

} // namespace qvtest
