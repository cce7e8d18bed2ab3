// Edits of RAS headers in place: the page number with the job name's number
// prefix, the job name and colour with the first colour record, byte for
// byte; and the edits that must leave the file exactly as it was (an older
// signature, names that do not fit, a failing disk, another workstation's
// edit in progress).
#include "inputs/ras/RASHeaderEdits.h"

#include "inputs/ras/RASFormat.h"
#include "platform/FileLock.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/RASBytes.h"
#include "OpenedForEdit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

using qvtest::COpenedForEdit;
using qvtest::SRASBuilt;
using qvtest::SRASFixture;

namespace {

// Put writes a fixture to page.ras and keeps its bytes in built. ExpectOnly then compares the file
// with those bytes, so a stray change anywhere fails the test, not just a wrong value in the
// edited field.
class RASEditTest : public testing::Test {
protected:
    // Writes the fixture as page.ras; returns its HFS path.
    std::string Put(SRASFixture f)
    {
        f.planes = qvtest::RASPlanes(f.width, f.height, f.channels, qvtest::RasterKind::FM);
        built = qvtest::BuildRAS(f);
        qvtest::WriteWholeFile(folder.Posix("page.ras"), built.bytes);
        return folder.HFS("page.ras");
    }
    std::string File() const { return qvtest::ReadWholeFile(folder.Posix("page.ras")); }

    // The file equals the one built, but for the bytes given.
    void ExpectOnly(std::string const& file, std::vector<std::pair<size_t, std::string>> const& changes)
    {
        std::string want = built.bytes;
        // Each change overwrites as many bytes as it brings, so the expected size stays that of
        // the built file.
        for (auto const& [at, bytes] : changes)
            want.replace(at, bytes.size(), bytes);
        // Has to come before the loop, which indexes file up to the size of want.
        ASSERT_EQ(file.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(file[i], want[i]) << i;
    }

    static std::string Field(std::string const& text, size_t width)
    {
        // Pads with zeros to the full width of the field. The comparison then also catches the
        // tail of a longer old name left behind a shorter new one.
        std::string s = text;
        s.resize(width, '\0');
        return s;
    }

    qvtest::CScratchFolder folder;
    SRASBuilt built;
};

TEST_F(RASEditTest, RenumberingRewritesThePrefixAndThePageNumber)
{
    struct SCase {
        char const* name;
        int page;
        char const* renamed;
    };
    // A name without a prefix stays as it is, though the page number is still written. A lone "."
    // with no digits before it counts as a prefix and receives the number.
    SCase const cases[] = {{"12. Poster (K)", 3, "3. Poster (K)"},
                           {"Poster (K)", 3, "Poster (K)"},
                           {". Untitled", 40, "40. Untitled"}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        SRASFixture f;
        f.jobName = c.name;
        std::string path = Put(f);
        // The temporary lives until the end of the full expression, so the file stays open for the
        // whole call.
        ASSERT_TRUE(RASChangePageNumber(COpenedForEdit(path), c.page));
        std::string page(4, '\0');
        // Four bytes, lowest first: page 40 becomes 28 00 00 00 in hex.
        for (int k = 0; k < 4; ++k)
            page[size_t(k)] = char(c.page >> (8 * k));
        // The page number at 80 to 83 and the 256-byte name from 84 lie side by side, and nothing
        // outside them may change.
        ExpectOnly(File(), {{80, page}, {84, Field(c.renamed, 256)}});
    }
}

TEST_F(RASEditTest, ANewJobNameAndColourGoIntoTheHeaderAndTheFirstColourRecord)
{
    struct SCase {
        char const* name;
        char const* job;
        char const* color;
        char const* renamed;
    };
    // The number prefix is kept. A bracketed colour becomes a letter for Magenta and the full name
    // for a spot colour, and a name without brackets gets none.
    SCase const cases[] = {{"12. Poster (C)", "Leaflet", "Magenta", "12. Leaflet (M)"},
                           {"Poster (C)", "Poster", "Pantone 485 C", "Poster (Pantone 485 C)"},
                           {"Poster", "Poster", "Yellow", "Poster"}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        SRASFixture f;
        f.jobName = c.name;
        f.colorName = "Cyan";
        // The second record, "Other", is there to show that only the first one is renamed.
        f.channels = 2;
        f.cinfo = {{"Cyan", 0, 1}, {"Other", 1, 2}};
        std::string path = Put(f);
        ASSERT_TRUE(RASChangeJobColorName(COpenedForEdit(path), c.job, c.color));
        // The colour name stands in two places of different width, 34 bytes in the header and 64
        // in the record, and both have to change together.
        ExpectOnly(File(), {{84, Field(c.renamed, 256)}, {344, Field(c.color, 34)}, {built.cinfo, Field(c.color, 64)}});
    }
}

TEST_F(RASEditTest, EditsThatCannotBeMadeLeaveTheFileAsItWas)
{
    std::string const long34(34, 'x');
    struct SCase {
        char const* what;
        std::function<void(SRASFixture&)> change;
        std::function<bool(int)> edit;
    };
    // The renumbered name starts at exactly 255 bytes, "1. " and 252 letters. Page 1000 would make
    // it 258. In the last case the record's offset points 10 bytes before the end of the file,
    // where its 64-byte name has no room.
    SCase const cases[] = {
        {"renumbering an older file", [](SRASFixture& f) { f.signature = "COMPOSE02"; },
         [](int p) { return RASChangePageNumber(p, 3); }},
        {"renaming an older file", [](SRASFixture& f) { f.signature = "COMPOSE02"; },
         [](int p) { return RASChangeJobColorName(p, "Leaflet", "Magenta"); }},
        {"a colour of 34 bytes", nullptr, [&](int p) { return RASChangeJobColorName(p, "Leaflet", long34.c_str()); }},
        {"a job name past 255 bytes", nullptr,
         [](int p) { return RASChangeJobColorName(p, std::string(250, 'j').c_str(), "Magenta"); }},
        {"a renumbered name past 255 bytes", [](SRASFixture& f) { f.jobName = "1. " + std::string(252, 'j'); },
         [](int p) { return RASChangePageNumber(p, 1000); }},
        {"a colour record past the end", [](SRASFixture& f) {
             f.patch = [](std::string& s, SRASBuilt const& b) { qvtest::PutRAS32(s, b.nphi + 8, uint32_t(s.size() - 10)); };
         },
         [](int p) { return RASChangeJobColorName(p, "Leaflet", "Magenta"); }},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        SRASFixture f;
        if (c.change)
            c.change(f);
        std::string path = Put(f);
        EXPECT_FALSE(c.edit(COpenedForEdit(path)));
        // With no changes listed, the file must equal the built one byte for byte.
        ExpectOnly(File(), {});
    }
    EXPECT_FALSE(RASChangePageNumber(COpenedForEdit(folder.HFS("none.ras")), 1));
    // 400 bytes is less than the 484-byte header, so the edit has to be refused although the start
    // of the header is there.
    qvtest::WriteWholeFile(folder.Posix("short.ras"), built.bytes.substr(0, 400));
    EXPECT_FALSE(RASChangePageNumber(COpenedForEdit(folder.HFS("short.ras")), 1));
}

TEST_F(RASEditTest, AFailingDiskLeavesTheOldHeaderOrTheNewOne)
{
    SRASFixture f;
    f.jobName = "2. Brochure (C)";
    std::string path = Put(f);
    std::string const old = built.bytes;
    int steps = CountFileCalls([&] { ASSERT_TRUE(RASChangeJobColorName(COpenedForEdit(path), "Leaflet", "Magenta")); },
                               folder.Posix());
    // The counting run has really edited the file, and its result serves as the only valid new
    // state.
    std::string const edited = File();
    ASSERT_GT(steps, 1);
    for (int k = 1; k <= steps; ++k) {
        // An earlier round may have finished its edit, so each round starts again from the old
        // bytes.
        qvtest::WriteWholeFile(folder.Posix("page.ras"), old);
        bool ok = false;
        bool writeFailed = false;
        {
            CFileFaults faults;
            faults.OnlyUnder(folder.Posix());
            faults.FailAt(k, EIO);
            ok = RASChangeJobColorName(COpenedForEdit(path), "Leaflet", "Magenta");
            // Tells a failed write from any other failed call, because only the former demands the
            // old header below.
            for (CFileFaults::SCall const& call : faults.Calls())
                writeFailed = writeFailed || (call.failed && call.kind == kFileCallWrite);
            // The edit may not report success once any of its calls has failed.
            EXPECT_FALSE(ok && faults.FailedCount() > 0) << faults.Describe(k);
        }
        // A failed write leaves the old header (the record put back); a
        // failed close comes after both writes.
        std::string now = File();
        // Read after the block, when the fault object is gone. A mixture of old and new bytes
        // matches neither string.
        EXPECT_TRUE(now == old || now == edited) << k;
        if (writeFailed) {
            EXPECT_EQ(now, old) << k;
        }
    }
}

TEST_F(RASEditTest, AnEditWaitsForAnotherWorkstationsEdit)
{
    std::string path = Put(SRASFixture{});
    // Another open file description holds the edit lock.
    int fd = open(folder.Posix("page.ras").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // One byte at kRASEditLockAt stands for the whole edit, so edits exclude each other whichever
    // fields they change.
    ASSERT_TRUE(LockOpenFileRange(fd, kFileLockExclusive, kRASEditLockAt, 1, 0, nullptr));
    // While the lock is held the edit ends in a refusal and must not have touched the file.
    EXPECT_FALSE(RASChangePageNumber(COpenedForEdit(path), 5));
    ExpectOnly(File(), {});
    // Closing the descriptor drops the lock. The same edit then succeeds, which shows that the
    // lock alone had stopped it.
    close(fd);
    EXPECT_TRUE(RASChangePageNumber(COpenedForEdit(path), 5));
}

} // namespace
