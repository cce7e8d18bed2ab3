// Files are the same only byte for byte: pages of one geometry all have one
// size, so a size alone never shows a copy to be the page. Through the
// folder layer's comparison, and in a move by copying, whose source goes
// only once the file at the destination is the very copy it made.
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/TransferRecords.h"

#include "platform/FileCalls.h"
#include "support/DecisionRuns.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

namespace fs = std::filesystem;

void Write(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

TEST(TransferRecordBytes, TwoFilesOfOneSizeAreTheSameOnlyByteForByte)
{
    CScratchFolder folder;
    ASSERT_TRUE(folder.Valid());
    struct SRow {
        char const* label;
        std::string a, b;
        transfer_records::CFolderLayer::Bytes_Type bytes;
    } const rows[] = {
        {"the same bytes", "the page's bytes", "the page's bytes", transfer_records::CFolderLayer::kBytesSame},
        {"one size, the last byte other", "the page's bytes", "the page's bytez", transfer_records::CFolderLayer::kBytesOther},
        {"one size, the first byte other", "the page's bytes", "The page's bytes", transfer_records::CFolderLayer::kBytesOther},
        {"a strict prefix", "the page", "the page's bytes", transfer_records::CFolderLayer::kBytesShorter},
        {"longer, the other its start", "the page's bytes", "the page", transfer_records::CFolderLayer::kBytesLonger},
        {"empty before the page", "", "the page's bytes", transfer_records::CFolderLayer::kBytesShorter},
        // (More than one piece of the comparison's reading, differing in the last.)
        {"one size, past the first piece", std::string(200000, 'p') + "a", std::string(200000, 'p') + "b",
         transfer_records::CFolderLayer::kBytesOther},
        {"the same, past the first piece", std::string(200001, 'p'), std::string(200001, 'p'),
         transfer_records::CFolderLayer::kBytesSame},
    };
    transfer_records::CFolderLayer const at({folder.HFS()});
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.label);
        Write(folder.Posix("a.qvt"), row.a);
        Write(folder.Posix("b.qvt"), row.b);
        EXPECT_EQ(at.CompareBytes(folder.HFS("a.qvt"), folder.HFS("b.qvt")), row.bytes);
        EXPECT_EQ(at.SameBytes(folder.HFS("a.qvt"), folder.HFS("b.qvt")),
                  row.bytes == transfer_records::CFolderLayer::kBytesSame);
    }
}

namespace {

// Another program renames a file of its own over the page's name in the
// output the moment our copy took it (before its folder is synced): a file
// of the page's size, other bytes.
struct SOverTheCopy {
    std::string output; // the page's name in the output (POSIX)
    std::string bytes;  // what the other program puts there
    bool taken = false; // our copy took the name
    bool done = false;
};

int OverTheCopy(void* context, SFileCall const& call)
{
    auto* over = static_cast<SOverTheCopy*>(context);
    if (call.kind == kFileCallRename && call.path != nullptr && over->output == call.path)
        over->taken = true;
    else if (over->taken && !over->done && call.kind == kFileCallSync) {
        over->done = true;
        std::string const incoming = over->output + ".incoming";
        Write(incoming, over->bytes);
        fs::rename(incoming, over->output);
    }
    return 0;
}

} // namespace

// Where the copy's name is taken over by another's file of the page's size,
// the page stays at home: the source goes only once the very copy made
// stands at its destination (no size tells them apart).
TEST(TransferRecordBytes, AMoveByCopyingKeepsItsSourceWhenAnothersFileOfThePagesSizeTookTheCopysName)
{
    CDecisionInput fixture(kOtherVolume);
    if (!fixture.CrossesVolumes())
        GTEST_SKIP() << "/dev/shm is the test folder's file system";
    fixture.Build();
    ASSERT_TRUE(fixture.Refresh());
    fixture.SelectJob(12);
    Snapshot const before = fixture.Snapshot();
    std::string page = before.at("Input/Brochure 1 C.qvt");
    std::string theirs = page;
    theirs.back() = static_cast<char>(theirs.back() ^ 0x5a);
    SOverTheCopy over{fixture.outputRoot + "/Brochure 1 C.qvt", theirs};
    bool output = true;
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        PlatformSetFileFaultHook(&OverTheCopy, &over);
        bool changed = false;
        output = fixture.jobs->OutputJob(kOutputFlat, "", &changed, nullptr);
        PlatformSetFileFaultHook(nullptr, nullptr);
    }
    ASSERT_TRUE(over.done) << "the copy never took its name";
    EXPECT_FALSE(output);
    Snapshot const after = fixture.Snapshot();
    // Every page of the job at home with its bytes; the other's file where it put it.
    for (std::string const& rel : kBrochure)
        EXPECT_TRUE(after.count("Input/" + rel) && after.at("Input/" + rel) == before.at("Input/" + rel))
            << "Input/" << rel << " is not at home as it was";
    EXPECT_EQ(after.count("Output/Brochure 1 C.qvt") ? after.at("Output/Brochure 1 C.qvt") : "", theirs);
    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_EQ(fixture.Snapshot(), after) << qvtest::powercuts::Joined(done);
}
