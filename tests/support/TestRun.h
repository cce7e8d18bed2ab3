// The body of every test program's main: points the data root at a fresh
// temporary folder so no test ever touches a real installation, starts every
// test with the headless core helper and dialogs, the system's memory figures
// and no injected allocation failures, runs the tests and removes the folder.
#pragma once

int RunAllTestsInFreshHome(int argc, char** argv);

namespace qvtest {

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
