#include "TestRun.h"

#include <gtest/gtest.h>

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "platform/DefaultDialogs.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void InstallHeadlessDefaults()
{
    SetCoreHelper(nullptr);
    gAlertDialogImp = &gDefaultAlertDialogImp;
    gOKCancelDialogImp = &gDefaultOKCancelDialogImp;
    gWarningDialogImp = &gDefaultWarningDialogImp;
    gYesNoDialogImp = &gDefaultYesNoDialogImp;
    gModal = false;
    ClearDeferredWarnings();
    InjectAllocationFailure(0, 0);
    SetInstalledMemoryForTesting(0);
    SetAvailableMemoryForTesting(0);
}

// Puts the defaults back before each test. The standard alert is not touched:
// a recording alert restores the previous one itself when it goes.
class CResetGlobals : public testing::EmptyTestEventListener {
    void OnTestStart(testing::TestInfo const&) override { InstallHeadlessDefaults(); }
};

// How many CWithoutDiskSyncs exist (forked children keep their parent's count).
std::atomic<int> gWithoutSyncs{0};

} // namespace

qvtest::CWithoutDiskSyncs::CWithoutDiskSyncs() { gWithoutSyncs.fetch_add(1); }

qvtest::CWithoutDiskSyncs::~CWithoutDiskSyncs() { gWithoutSyncs.fetch_sub(1); }

// The program's fsync, where the link wraps it. A descriptor that is not open
// still fails as it would.
extern "C" int __wrap_fsync(int fd)
{
    if (gWithoutSyncs.load() > 0)
        return fcntl(fd, F_GETFD) == -1 ? -1 : 0;
    return static_cast<int>(syscall(SYS_fsync, fd));
}

std::string qvtest::ShortTemporaryRoot()
{
    return access("/tmp", W_OK | X_OK) == 0 ? std::string("/tmp") : std::filesystem::temp_directory_path().string();
}

int RunAllTestsInFreshHome(int argc, char** argv)
{
    std::string tmpl = qvtest::ShortTemporaryRoot() + "/qvtest-XXXXXX";
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr)
        return 2;
    setenv("QUARRYVIEW_HOME", dir, 1);
    setenv("XDG_DATA_HOME", dir, 1);

    InstallHeadlessDefaults();
    InstallStandardAlert(nullptr);

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CResetGlobals);
    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
