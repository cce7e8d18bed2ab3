// Header values of existing PGB files changed in place: the new header takes
// exactly the old one's bytes (blanks padded or taken up), everything after
// it stays, a failed edit leaves the file byte for byte, job names go in the
// input's script, an edit under every fault of the disk leaves the old or the
// new file, and another workstation's edit made meanwhile is not overwritten.
#include "inputs/rip/RIPHeaderEdits.h"

#include "inputs/rip/RIPPageBuffer.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/RecordingDialogs.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/TestKind.h"
#include "OpenedForEdit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using qvtest::BuildPGBPage;
using qvtest::COpenedForEdit;
using qvtest::CScratchFolder;
using qvtest::PGBLayoutKeys;
using qvtest::SPGBKeys;
using qvtest::SPGBPage;
using qvtest::SPGBPageLayout;

namespace {

class HeaderEditTest : public testing::Test {
protected:
    // A page with a line of `blanks` blanks before its end-of-header line.
    std::string Put(SPGBKeys const& keys, int blanks, SPGBPageLayout layout = SPGBPageLayout{})
    {
        layout.blankLine = blanks;
        SPGBPage page = BuildPGBPage(layout, keys);
        original = page.bytes;
        tablesAt = page.tablesAt;
        qvtest::WriteWholeFile(folder.Posix("page.PGB"), original);
        return folder.HFS("page.PGB");
    }
    std::string Put(int blanks) { return Put(PGBLayoutKeys(SPGBPageLayout{}), blanks); }
    std::string Now() const { return qvtest::ReadWholeFile(folder.Posix("page.PGB")); }

    // The original with `from` replaced by `to` in its header, blanks of the
    // blank line taken or given so that the length stays.
    std::string Expected(std::vector<std::pair<std::string, std::string>> const& changes) const
    {
        // The header text ends before the line ends in front of the marker.
        size_t line = original.find("%%PGBEndHeader:");
        while (line > 0 && (original[line - 1] == '\n' || original[line - 1] == '\r'))
            --line;
        std::string head = original.substr(0, line), tail = original.substr(line);
        for (auto const& [from, to] : changes) {
            size_t at = head.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            head.replace(at, from.size(), to);
        }
        size_t want = line;
        while (head.size() > want && head.back() == ' ')
            head.pop_back();
        head.resize(want, ' ');
        return head + tail;
    }

    CScratchFolder folder;
    std::string original;
    size_t tablesAt = 0;
};

// ---- What each edit writes -----------------------------------------------------------------------------

TEST_F(HeaderEditTest, FewerDigitsArePaddedWithOneBlank)
{
    SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
    keys.Set("/NumSeparations", "10");
    std::string path = Put(keys, 0); // no blanks needed to shorten
    ASSERT_TRUE(CRIPHeaderEdits::ChangeSepnCount(nullptr, COpenedForEdit(path), 9));
    std::string now = Now();
    ASSERT_EQ(now.size(), original.size());
    EXPECT_EQ(now, Expected({{"/NumSeparations 10", "/NumSeparations 9"}}));
    // The blank sits right before the line ends of the header.
    size_t marker = now.find("%%PGBEndHeader:");
    EXPECT_EQ(now.substr(marker - 5, 5), ">> \n\n");
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, path.c_str(), kModeView, true, true));
    EXPECT_EQ(page.SeparationCount(), 9);
}

TEST_F(HeaderEditTest, MoreDigitsWithoutBlanksFailAndChangeNothing)
{
    SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
    keys.Set("/PageNumber", "9").Set("/JobName", "(9. Flyer (K))").Set("/JobNameUTF8", "(9. Flyer (K))");
    std::string path = Put(keys, 0);
    EXPECT_FALSE(CRIPHeaderEdits::ChangePageNumber(nullptr, COpenedForEdit(path), 10));
    EXPECT_EQ(Now(), original);
    // One blank is room for the page number, not for the job names too.
    path = Put(keys, 1);
    EXPECT_FALSE(CRIPHeaderEdits::ChangePageNumber(nullptr, COpenedForEdit(path), 10));
    EXPECT_EQ(Now(), original);
    path = Put(keys, 3);
    ASSERT_TRUE(CRIPHeaderEdits::ChangePageNumber(nullptr, COpenedForEdit(path), 10));
    EXPECT_EQ(Now(),
        Expected({{"/PageNumber 9", "/PageNumber 10"}, {"/JobName (9. Flyer (K))", "/JobName (10. Flyer (K))"},
            {"/JobNameUTF8 (9. Flyer (K))", "/JobNameUTF8 (10. Flyer (K))"}}));
}

TEST_F(HeaderEditTest, PageAndColourRulesRenameTheJob)
{
    std::string path = Put(8); // "3. Brochure (K)", page 3, colour Black
    ASSERT_TRUE(CRIPHeaderEdits::ChangePageNumber(nullptr, COpenedForEdit(path), 4));
    EXPECT_EQ(Now(),
        Expected({{"/PageNumber 3", "/PageNumber 4"}, {"/JobName (3. Brochure (K))", "/JobName (4. Brochure (K))"},
            {"/JobNameUTF8 (3. Brochure (K))", "/JobNameUTF8 (4. Brochure (K))"}}));

    path = Put(8);
    ASSERT_TRUE(CRIPHeaderEdits::ChangeJobColorName(nullptr, COpenedForEdit(path), "Leaflet", "Magenta"));
    EXPECT_EQ(Now(),
        Expected({{"/JobName (3. Brochure (K))", "/JobName (3. Leaflet (M))"},
            {"/JobNameUTF8 (3. Brochure (K))", "/JobNameUTF8 (3. Leaflet (M))"},
            {"/ColorName (Black)", "/ColorName (Magenta)"}, {"/ColorantName (Black)", "/ColorantName (Magenta)"},
            {"/AreaCoverage 12.5", "/AreaCoverage -1.0"}}));

    // A UTF-8 name of its own is left; an unnumbered name gets no number.
    SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
    keys.Set("/JobName", "(Brochure (K))").Set("/JobNameUTF8", "(Other)");
    path = Put(keys, 8);
    ASSERT_TRUE(CRIPHeaderEdits::ChangeJobColorName(nullptr, COpenedForEdit(path), "Leaflet", "Gold"));
    EXPECT_EQ(Now(),
        Expected({{"/JobName (Brochure (K))", "/JobName (Leaflet (Gold))"}, {"/ColorName (Black)", "/ColorName (Gold)"},
            {"/ColorantName (Black)", "/ColorantName (Gold)"}, {"/AreaCoverage 12.5", "/AreaCoverage -1.0"}}));
    path = Put(keys, 8);
    ASSERT_TRUE(CRIPHeaderEdits::ChangePageNumber(nullptr, COpenedForEdit(path), 7));
    EXPECT_EQ(Now(), Expected({{"/PageNumber 3", "/PageNumber 7"}}));
}

TEST_F(HeaderEditTest, CopiesAreReset)
{
    std::string path = Put(0);
    ASSERT_TRUE(CRIPHeaderEdits::SetCtCopies(nullptr, COpenedForEdit(path), 0));
    EXPECT_EQ(Now(), Expected({{"/CtCopies 1", "/CtCopies 0"}}));
}

TEST_F(HeaderEditTest, APageSetupIsInsertedAfterThePageNumberWhenBlanksMakeRoom)
{
    std::string const line = "\n\t\t\t/PageSetup (Proof)"; // 22 characters
    std::string path = Put(21);
    EXPECT_FALSE(CRIPHeaderEdits::SetPageSetup(COpenedForEdit(path), "Proof"));
    EXPECT_EQ(Now(), original);
    path = Put(22);
    ASSERT_TRUE(CRIPHeaderEdits::SetPageSetup(COpenedForEdit(path), "Proof"));
    EXPECT_EQ(Now(), Expected({{"/PageNumber 3", "/PageNumber 3" + line}}));
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, path.c_str(), kModeView, true, true));
    EXPECT_STREQ(page.PageSetup(), "Proof");
    // A header that names one gets the new name in its place.
    SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
    keys.Set("/PageSetup", "()");
    path = Put(keys, 5);
    ASSERT_TRUE(CRIPHeaderEdits::SetPageSetup(COpenedForEdit(path), "Proof"));
    EXPECT_EQ(Now(), Expected({{"/PageSetup ()", "/PageSetup (Proof)"}}));
}

TEST_F(HeaderEditTest, EditsThatCannotBeMadeChangeNothing)
{
    SPGBKeys noSeparations = PGBLayoutKeys(SPGBPageLayout{});
    noSeparations.Remove("/NumSeparations");
    SPGBKeys noColorName = PGBLayoutKeys(SPGBPageLayout{});
    noColorName.Remove("/ColorName");
    SPGBKeys corrupt = PGBLayoutKeys(SPGBPageLayout{});
    corrupt.Set("/RasterDepth", "4");
    struct SCase {
        char const* name;
        SPGBKeys keys;
        std::function<bool(int)> edit;
    } const cases[] = {
        {"a required key is missing", noSeparations,
            [](int p) { return CRIPHeaderEdits::ChangeSepnCount(nullptr, p, 3); }},
        {"no colour name", noColorName,
            [](int p) { return CRIPHeaderEdits::ChangeJobColorName(nullptr, p, "x", "Cyan"); }},
        {"a header the reader refuses", corrupt,
            [](int p) { return CRIPHeaderEdits::ChangePageNumber(nullptr, p, 1); }},
        {"a page setup too long for a value", PGBLayoutKeys(SPGBPageLayout{}),
            [](int p) { return CRIPHeaderEdits::SetPageSetup(p, std::string(130, 'P').c_str()); }},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingDialogs dialogs;
        std::string path = Put(c.keys, 200);
        EXPECT_FALSE(c.edit(COpenedForEdit(path)));
        EXPECT_EQ(Now(), original);
    }
    CRecordingDialogs dialogs;
    EXPECT_FALSE(CRIPHeaderEdits::ChangeSepnCount(nullptr, COpenedForEdit(folder.HFS("none.PGB")), 3));
}

TEST_F(HeaderEditTest, JobNamesGoIntoTheHeaderInTheInputsScript)
{
    CTestConnection input;
    input.SetJobNameEncoding(29); // Central European: ü is 0x9F (iconv -t MAC-CENTRALEUROPE)
    std::string path = Put(40);
    ASSERT_TRUE(CRIPHeaderEdits::ChangeJobColorName(&input, COpenedForEdit(path), "Gr\xc3\xbcn", "Cyan"));
    EXPECT_EQ(Now(),
        Expected({{"/JobName (3. Brochure (K))", "/JobName (3. Gr\x9fn (C))"},
            {"/JobNameUTF8 (3. Brochure (K))", "/JobNameUTF8 (3. Gr\xc3\xbcn (C))"},
            {"/ColorName (Black)", "/ColorName (Cyan)"}, {"/ColorantName (Black)", "/ColorantName (Cyan)"},
            {"/AreaCoverage 12.5", "/AreaCoverage -1.0"}}));

    // Japanese has no ü: the edit fails and the file stays.
    input.SetJobNameEncoding(1);
    path = Put(40);
    EXPECT_FALSE(CRIPHeaderEdits::ChangeJobColorName(&input, COpenedForEdit(path), "Gr\xc3\xbcn", "Cyan"));
    EXPECT_EQ(Now(), original);
    // 7-bit names are written as they are in any script; 日本 in Shift-JIS.
    ASSERT_TRUE(CRIPHeaderEdits::ChangeJobColorName(&input, COpenedForEdit(path), "\xe6\x97\xa5\xe6\x9c\xac", "Cyan"));
    EXPECT_EQ(
        qvtest::ReadWholeFile(folder.Posix("page.PGB")).find("/JobName (3. \x93\xfa\x96\x7b (C))") != std::string::npos,
        true);
}

// ---- Faults and other workstations ----------------------------------------------------------------------

struct SEdit {
    char const* name;
    std::function<bool(int)> run;
};

std::vector<SEdit> Edits()
{
    return {
        {"separations", [](int p) { return CRIPHeaderEdits::ChangeSepnCount(nullptr, p, 12345); }},
        {"page", [](int p) { return CRIPHeaderEdits::ChangePageNumber(nullptr, p, 42); }},
        {"colour", [](int p) { return CRIPHeaderEdits::ChangeJobColorName(nullptr, p, "Leaflet", "Yellow"); }},
        {"copies", [](int p) { return CRIPHeaderEdits::SetCtCopies(nullptr, p, 0); }},
        {"page setup", [](int p) { return CRIPHeaderEdits::SetPageSetup(p, "Proof"); }},
    };
}

TEST_F(HeaderEditTest, UnderEveryFaultTheFileIsTheOldOrTheNewOne)
{
    for (SEdit const& e : Edits()) {
        SCOPED_TRACE(e.name);
        std::string path = Put(40);
        ASSERT_TRUE(e.run(COpenedForEdit(path)));
        std::string const edited = Now();
        ASSERT_NE(edited, original);
        qvtest::WriteWholeFile(folder.Posix("page.PGB"), original);
        int steps = CountFileCalls([&] { e.run(COpenedForEdit(path)); }, folder.Posix());
        ASSERT_GE(steps, 3); // open for writing, write, sync, close
        for (bool crash : {false, true}) {
            for (int k = 1; k <= steps; ++k) {
                qvtest::WriteWholeFile(folder.Posix("page.PGB"), original);
                bool ok;
                std::string description;
                {
                    CFileFaults faults;
                    faults.OnlyUnder(folder.Posix());
                    if (crash)
                        faults.CrashAt(k);
                    else
                        faults.FailAt(k);
                    ok = e.run(COpenedForEdit(path));
                    description = faults.Describe(k);
                }
                std::string now = Now();
                SCOPED_TRACE(description);
                SCOPED_TRACE(crash ? "crash" : "one failure");
                EXPECT_TRUE(now == original || now == edited);
                // One failure leaves the rest of the edit able to put things right.
                if (!crash) {
                    EXPECT_EQ(ok, now == edited);
                } else if (ok) {
                    EXPECT_EQ(now, edited);
                }
            }
        }
    }
}

// Runs `change` once, the first time the edit opens the file for writing.
struct SMeanwhile {
    std::function<void()> change;
    bool done = false;
    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<SMeanwhile*>(context);
        if (call.kind == kFileCallOpenWrite && !self->done) {
            self->done = true;
            self->change();
        }
        return 0;
    }
};

TEST_F(HeaderEditTest, AnEditMadeMeanwhileElsewhereIsKept)
{
    std::string path = Put(40);
    // Another workstation sets the copies between this edit's read and its write.
    SMeanwhile other;
    other.change = [&] {
        std::string bytes = Now();
        size_t at = bytes.find("/CtCopies 1");
        bytes.replace(at, 11, "/CtCopies 7");
        qvtest::WriteWholeFile(folder.Posix("page.PGB"), bytes);
    };
    PlatformSetFileFaultHook(&SMeanwhile::Hook, &other);
    bool ok = CRIPHeaderEdits::ChangeSepnCount(nullptr, COpenedForEdit(path), 2);
    PlatformSetFileFaultHook(nullptr, nullptr);
    ASSERT_TRUE(other.done);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Now(), Expected({{"/CtCopies 1", "/CtCopies 7"}, {"/NumSeparations 4", "/NumSeparations 2"}}));
}

TEST_F(HeaderEditTest, EditsWaitForEachOtherButNotForReaders)
{
    std::string path = Put(40);
    {
        CRIPPageBuffer reader;
        ASSERT_TRUE(reader.Open(nullptr, path.c_str(), kModeView, true, true));
        ASSERT_TRUE(CRIPHeaderEdits::SetCtCopies(nullptr, COpenedForEdit(path), 0));
    }
    // Another instance in the middle of an edit holds the edits' lock throughout.
    int fd = open(folder.Posix("page.PGB").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(LockOpenFileRange(fd, kFileLockExclusive, kPGBEditLockAt, 1, 0, nullptr));
    std::string const before = Now();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CRIPHeaderEdits::SetCtCopies(nullptr, COpenedForEdit(path), 5));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(Now(), before);
    close(fd);
    EXPECT_TRUE(CRIPHeaderEdits::SetCtCopies(nullptr, COpenedForEdit(path), 5));
}

} // namespace
