// The scan of a RIP page-buffer folder: which names are page buffers, the
// pages read through the PGB reader, and page-setup folder names written
// into the pages that lie in them and name none.
#include "inputs/rip/RIPScanManager.h"

#include "inputs/ConnectionKinds.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "platform/RecordingDialogs.h"

#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// The candidate is a name relative to the scanned folder, so it may carry an HFS colon path. A
// stem is required before the extension, which is why ".PGB" and the bare "PGB" fail.
TEST(RIPScanManager, PageBuffersEndInPGBInEitherCase)
{
    CRIPScanManager scan;
    struct SCase {
        char const* name;
        bool accepted;
    } const cases[] = {
        {"A.PGB", true},
        {"a.pgb", true},
        {"Proof:Page 1.PgB", true},
        {".PGB", false},
        {"PGB", false},
        {"A.PGB.bak", false},
        {"A.PGBX", false},
        {"A_PGB", false},
        {"A.tif", false},
        {"", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(scan.AcceptFileName(c.name, "PGB"), c.accepted) << c.name;
    // The caller owns the new page buffer. The cast checks its dynamic type, since the return type
    // alone would not show which reader the scan uses.
    std::unique_ptr<CPageBuffer> page(scan.NewPageBuffer());
    EXPECT_NE(dynamic_cast<CRIPPageBuffer*>(page.get()), nullptr);
}

class CRIPInput : public CTestConnection {
public:
    int ConnectionType() const override { return kConnectionRIP; }
    bool FolderInput() const override { return false; }
};

TEST(RIPScanManager, PagesInASetupFolderGetItsNameWhenTheirHeaderHasRoom)
{
    CScratchFolder folder;
    // Returns the bytes as written, so that the file can be compared after the scan has had its
    // chance to edit it.
    auto put = [&](std::string const& relative, int blanks) {
        qvtest::SPGBPageLayout layout;
        layout.blankLine = blanks;
        std::string posix = folder.Posix(relative);
        // "Proof" does not exist until the first page is put there.
        fs::create_directories(fs::path(posix).parent_path());
        std::string bytes = qvtest::BuildPGBPage(layout).bytes;
        qvtest::WriteWholeFile(posix, bytes);
        return bytes;
    };
    put("A.PGB", 0);
    std::string const b = put("Proof/B.pgb", 40);
    std::string const c = put("Proof/C.PGB", 0);
    // Neither this file nor the next ends in the extension, so the entry list below must leave
    // both out.
    qvtest::WriteWholeFile(folder.Posix("Proof/notes.txt"), "notes");
    qvtest::WriteWholeFile(folder.Posix("A.PGB.bak"), "x");

    CRIPInput input;
    input.SetImagePath(folder.HFS().c_str());
    input.SetScanDirectories(true);
    CRIPScanManager scan;
    scan.SetContext(nullptr, nullptr, nullptr, &input);
    CRecordingDialogs dialogs;
    bool newFiles = false;
    ASSERT_TRUE(scan.ScanFolder(folder.HFS().c_str(), true, &newFiles));
    ASSERT_TRUE(scan.ReadEntries(folder.HFS().c_str(), "Back", -1, nullptr));
    std::vector<std::string> names;
    for (int i = 0; i < scan.GetEntryCount(); ++i) {
        CRIPPGB const* e = scan.GetEntry(i);
        names.push_back(e->fileName);
        // The three pages share one layout apart from the blanks, so each entry must give the same
        // job name and numbers.
        EXPECT_EQ(e->jobName, "Brochure");
        EXPECT_EQ(e->pageNumber, 3);
        EXPECT_EQ(e->jobNumber, 12);
    }
    // Sorting keeps the check independent of the order in which the entries were read.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.PGB", "Proof:B.pgb", "Proof:C.PGB"}));
    EXPECT_TRUE(dialogs.Texts().empty());

    // B had room: its page setup follows its page number; C had none and stays.
    std::string nowB = qvtest::ReadWholeFile(folder.Posix("Proof/B.pgb"));
    // The setup line takes up blanks already in the header: "\t\t\t/PageSetup (Proof)\n" is 22
    // bytes against 40 blanks, so the file must not grow.
    EXPECT_EQ(nowB.size(), b.size());
    EXPECT_NE(nowB.find("/PageNumber 3\n\t\t\t/PageSetup (Proof)\n"), std::string::npos);
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("Proof/C.PGB")), c);
    // Reading the page again shows that the edited header still parses and yields the folder's
    // name.
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, folder.HFS("Proof:B.pgb").c_str(), kModeView, true, true));
    EXPECT_STREQ(page.PageSetup(), "Proof");
}

} // namespace
