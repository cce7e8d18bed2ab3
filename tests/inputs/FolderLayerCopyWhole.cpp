// The layer's whole copy: the name appears only with every byte, whatever
// call of the copy fails, and never through a folder swapped for a link.
#include "inputs/folders/FolderLayer.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

using namespace qvtest;

namespace {

TEST(FolderLayerCopyWhole, TheNameHoldsTheWholeCopyOrNothingAtEveryFailedCall)
{
    CScratchFolder here;
    CScratchFolder there("/dev/shm");
    ASSERT_TRUE(here.Valid() && there.Valid());
    std::string const page = PatternBytes(3 << 20, 7); // more than one chunk of the copy
    WriteWholeFile(here.Posix("Page.qvt"), page);
    std::filesystem::create_directory(there.Posix("Proof"));
    auto copy = [&] {
        transfer_records::CFolderLayer at({here.HFS(), there.HFS()});
        return at.CopyWhole(here.HFS("Page.qvt"), there.HFS("Proof:Page.qvt"));
    };
    int err = 0;
    int const steps = CountFileCalls([&] { err = copy(); }, there.Posix());
    if (err == EOPNOTSUPP)
        GTEST_SKIP() << "no unnamed files on " << there.Posix();
    ASSERT_EQ(err, 0);
    ASSERT_GT(steps, 2);
    for (int k = 1; k <= steps; ++k) {
        std::filesystem::remove(there.Posix("Proof/Page.qvt"));
        std::string log;
        {
            CFileFaults faults;
            faults.OnlyUnder(there.Posix());
            faults.FailAt(k);
            err = copy();
            log = faults.Describe(k);
        }
        SCOPED_TRACE(log);
        bool const there_ = std::filesystem::exists(there.Posix("Proof/Page.qvt"));
        EXPECT_EQ(there_, err == 0);
        if (there_)
            EXPECT_TRUE(ReadWholeFile(there.Posix("Proof/Page.qvt")) == page);
        int names = 0;
        for (auto const& entry : std::filesystem::directory_iterator(there.Posix("Proof"))) {
            (void)entry;
            ++names;
        }
        EXPECT_EQ(names, there_ ? 1 : 0) << "nothing else appeared";
    }

    // A folder swapped for a link: refused, and nothing appears behind it.
    std::filesystem::remove_all(there.Posix("Proof"));
    std::filesystem::create_directory(there.Posix("Operator"));
    std::filesystem::create_directory_symlink(there.Posix("Operator"), there.Posix("Proof"));
    EXPECT_NE(copy(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(there.Posix("Operator")));
}

} // namespace
