// The record store: spaces and paths, size-exact records, brackets and the
// current-file rules, deletion, rewrites that never lose the old file, and
// the file's resource layout read back by an independent reader.
#include "database/DataBase.h"
#include "platform/ResourceFile.h"
#include "support/DatabaseFakes.h"
#include "support/ResourceFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Two types no production record uses here, so a test can check that the type is part of the key.
// The layout test casts them to uint32_t to look them up among the types read from the file.
constexpr int kTypeA = RecordType("TSTA");
constexpr int kTypeB = RecordType("TSTB");

// Byte i is seed * 31 + i * 7 cut to eight bits, so Pattern(8, 1) starts 31, 38, 45. Seeds less
// than 256 apart differ in every byte, which lets a comparison tell which write a record came
// from. Size 0 gives an empty vector.
std::vector<uint8_t> Pattern(int size, int seed)
{
    std::vector<uint8_t> v(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(seed * 31 + i * 7);
    return v;
}

// Hands control between two threads step by step, the way a yield inside a
// bracket lets another thread run.
class CSteps {
public:
    // Returns at once if the step has already been reached, so it does not matter which thread
    // gets there first. There is no timeout: a partner that stops before its Advance leaves this
    // thread waiting for good.
    void WaitFor(int step)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [&] { return m_Step >= step; });
    }
    // Steps must be handed out in rising order, because waiters test for "at least this step" and
    // a lower number would make them block again.
    void Advance(int step)
    {
        {
            // The step changes under the lock so that a waiter cannot test the old value and then
            // miss the notification. The inner block releases the lock before notify_all, so a
            // woken thread does not run straight into it.
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Step = step;
        }
        m_Changed.notify_all();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    // Read and written only under m_Lock. Real steps start at 1, since 0 is the state before any
    // Advance.
    int m_Step = 0;
};

// The framework builds a new fixture object for each test, so brackets and the last error kept in
// db do not carry over from one test to the next.
class DataBaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static because the fixture object is new for each test and a member would start at 0
        // every time. The first test gets user 1000, the next 1001.
        static int n = 0;
        db.SetUserSpace(1000 + n++); // a fresh user folder per test
        // Built after SetUserSpace, since the user space contains the user ID. The space ends in a
        // colon, so a file name can be appended directly.
        path = std::string(db.GetUsrSpace()) + "Test.data";
        other = std::string(db.GetUsrSpace()) + "Other.data";
    }

    // A whole-record save that takes its size from the vector. It also works inside an open
    // bracket, where it follows the nesting rules tested below.
    bool Save(std::string const& p, std::vector<uint8_t> const& data, int type, int id)
    {
        return db.SaveRecord(p.c_str(), data.data(), static_cast<int>(data.size()), type, id);
    }

    CDataBase db;
    std::string path, other;
};

TEST_F(DataBaseTest, SpacesAreBuiltFromTheDataRootAndTheUserID)
{
    // No SetUserSpace call here: the store's initial user ID must show as FFFFFFFF in the path.
    CDataBase fresh;
    std::string sys = fresh.GetSysSpace();
    // Stops the test for a shorter string, where size() - 5 would wrap round and make substr
    // throw.
    ASSERT_GE(sys.size(), 5u);
    EXPECT_EQ(sys.substr(sys.size() - 5), "Data:");
    std::string usr = fresh.GetUsrSpace();
    EXPECT_EQ(usr, sys + "QVUsers:FFFFFFFF:");
    // The ID is written as eight uppercase hex digits with leading zeros: 31 is 1F, so the folder
    // is 0000001F.
    fresh.SetUserSpace(31);
    EXPECT_EQ(std::string(fresh.GetUsrSpace()), sys + "QVUsers:0000001F:");
    EXPECT_EQ(std::string(fresh.MakeSysPath("QVUser.data")), sys + "QVUser.data");
    EXPECT_EQ(std::string(fresh.MakeUsrPath("QVStatus.data")), sys + "QVUsers:0000001F:QVStatus.data");
    fresh.SetUserSpace(1);
    EXPECT_EQ(std::string(fresh.MakeJobCachePath("QVPGB", 255)),
              sys + "QVUsers:00000001:QVPGB:QVConnections:000000FF.data");
    // A list path lies under the system space and has no user folder, unlike the job cache path
    // above it. The number is formatted the same way: 255 becomes 000000FF.
    EXPECT_EQ(std::string(fresh.MakeListPath("QVPGB:QVHeldSetups", 255)),
              sys + "QVPGB:QVHeldSetups:000000FF.data");
    // Both roots exist once a store is made.
    EXPECT_TRUE(std::filesystem::is_directory(PosixOf(sys.c_str())));
}

TEST_F(DataBaseTest, ReadsAreSizeExactAndLeaveTheBufferAloneOnFailure)
{
    auto rec = Pattern(312, 1);
    ASSERT_TRUE(Save(path, rec, kTypeA, 0));

    // The fill value shows whether a refused read copied anything. A record of 312 bytes asked for
    // as 432 must not even leave its 312 bytes in the buffer.
    std::vector<uint8_t> big(432, 0xEE);
    EXPECT_FALSE(db.LoadRecord(path.c_str(), big.data(), 432, kTypeA, 0));
    EXPECT_EQ(big, std::vector<uint8_t>(432, 0xEE));

    std::vector<uint8_t> exact(312, 0);
    EXPECT_TRUE(db.LoadRecord(path.c_str(), exact.data(), 312, kTypeA, 0));
    EXPECT_EQ(exact, rec);

    // Size -1 takes whatever is stored.
    std::vector<uint8_t> any(1000, 0);
    // Read and RecordSize work on the file of the open bracket, while LoadRecord takes a path and
    // needs no bracket around it.
    ASSERT_TRUE(db.Open(path.c_str()));
    EXPECT_EQ(db.RecordSize(kTypeA, 0), 312);
    // With -1 there is no size for the store to check against, so the caller must supply enough
    // room. Here 1000 bytes receive 312, and byte 312, the first one behind the record, stays 0.
    EXPECT_TRUE(db.Read(any.data(), -1, kTypeA, 0));
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), any.begin()));
    EXPECT_EQ(any[312], 0);
    // A record that does not exist also reports size 0, so RecordSize alone cannot tell it from an
    // empty record.
    EXPECT_EQ(db.RecordSize(kTypeA, 1), 0);
    EXPECT_TRUE(db.Close(false));
}

TEST_F(DataBaseTest, ReplacingARecordTakesItsNewSize)
{
    ASSERT_TRUE(Save(path, Pattern(100, 1), kTypeA, 7));
    // The second save is shorter on purpose: if the old length survived, the record would still
    // report 100 bytes instead of 40.
    ASSERT_TRUE(Save(path, Pattern(40, 2), kTypeA, 7));
    ASSERT_TRUE(Save(path, Pattern(0, 0), kTypeA, 8));
    ASSERT_TRUE(db.Open(path.c_str()));
    EXPECT_EQ(db.RecordSize(kTypeA, 7), 40);
    std::vector<uint8_t> got(40);
    EXPECT_TRUE(db.Read(got.data(), 40, kTypeA, 7));
    EXPECT_EQ(got, Pattern(40, 2));
    // An empty record exists with size 0 and reads as such.
    uint8_t none = 0x55;
    EXPECT_TRUE(db.Read(&none, 0, kTypeA, 8));
    EXPECT_EQ(none, 0x55);
    EXPECT_TRUE(db.Close(false));
}

TEST_F(DataBaseTest, TypesIDsAndFilesAreIndependentKeys)
{
    ASSERT_TRUE(Save(path, Pattern(8, 1), kTypeA, 1));
    ASSERT_TRUE(Save(path, Pattern(8, 2), kTypeB, 1));
    // IDs are signed, so -1 is an ordinary ID here and must not collide with 1.
    ASSERT_TRUE(Save(path, Pattern(8, 3), kTypeA, -1));
    ASSERT_TRUE(Save(other, Pattern(8, 4), kTypeA, 1));
    // Each row names a file, type and ID together with the seed saved under them. Neighbouring
    // rows differ in just one part of the key, so ignoring a part would return another row's seed.
    struct SCase {
        std::string const* file;
        int type, id, seed;
    } cases[] = {{&path, kTypeA, 1, 1}, {&path, kTypeB, 1, 2}, {&path, kTypeA, -1, 3}, {&other, kTypeA, 1, 4}};
    for (auto const& c : cases) {
        std::vector<uint8_t> got(8);
        EXPECT_TRUE(db.LoadRecord(c.file->c_str(), got.data(), 8, c.type, c.id));
        EXPECT_EQ(got, Pattern(8, c.seed)) << c.id;
    }
}

TEST_F(DataBaseTest, IDsOutsideSixteenBitsAreRefusedNotWrapped)
{
    ASSERT_TRUE(Save(path, Pattern(4, 1), kTypeA, 0));
    // Cut to 16 bits, 65536 would be 0 and overwrite the record just saved. 32768 would become
    // -32768, which is the lowest valid ID and is accepted in its own right below.
    EXPECT_FALSE(Save(path, Pattern(4, 2), kTypeA, 65536));
    EXPECT_FALSE(Save(path, Pattern(4, 2), kTypeA, 32768));
    EXPECT_TRUE(Save(path, Pattern(4, 3), kTypeA, -32768));
    std::vector<uint8_t> got(4);
    EXPECT_TRUE(db.LoadRecord(path.c_str(), got.data(), 4, kTypeA, 0));
    EXPECT_EQ(got, Pattern(4, 1));
    // Loading has the same limit. A wrapped ID would find record 0 and wrongly succeed.
    EXPECT_FALSE(db.LoadRecord(path.c_str(), got.data(), 4, kTypeA, 65536));
}

// Reading never creates or changes a file: a missing file, its missing
// folder and an empty file (one the reader may not write included) read as
// files without records and stay as they were.
TEST_F(DataBaseTest, ReadingAMissingOrEmptyFileCreatesAndChangesNothing)
{
    // The folder "sub" does not exist either, so the checks on the parent path show that reading
    // does not create folders.
    std::string missing = std::string(db.GetUsrSpace()) + "sub:Missing.data";
    uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_FALSE(db.LoadRecord(missing.c_str(), buf, 4, kTypeA, 0));
    EXPECT_EQ(buf[0], 1);
    std::string posix = PosixOf(missing.c_str());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(posix).parent_path()));
    // Opening a missing file succeeds, and the bracket then behaves like one on a file without
    // records. As nothing is written in it, closing must leave no file behind.
    ASSERT_TRUE(db.Open(missing.c_str()));
    EXPECT_EQ(db.RecordSize(kTypeA, 0), 0);
    EXPECT_TRUE(db.Close(false));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(posix).parent_path()));

    std::string empty = PosixOf(path.c_str());
    // Nothing has been saved for this user yet, so the folder may be missing, and ofstream does
    // not create folders.
    std::filesystem::create_directories(std::filesystem::path(empty).parent_path());
    std::ofstream(empty).close();
    std::filesystem::permissions(empty, std::filesystem::perms::owner_read);
    EXPECT_FALSE(db.LoadRecord(path.c_str(), buf, 4, kTypeA, 0));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    // Write permission comes back before the save below, which has to turn the empty file into a
    // data file.
    std::filesystem::permissions(empty, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The first write makes it a data file.
    ASSERT_TRUE(Save(path, Pattern(4, 3), kTypeA, 0));
    EXPECT_TRUE(db.LoadRecord(path.c_str(), buf, 4, kTypeA, 0));
}

// The reason of a refused write is still there after the close that ends its
// bracket (and the close writes what was not refused).
TEST_F(DataBaseTest, ARefusedWriteSaysWhyAfterItsClose)
{
    // One byte more than 16 MiB, 16777217 in all, which is too large for a single record.
    std::vector<uint8_t> tooBig(16 * 1024 * 1024 + 1, 7);
    EXPECT_FALSE(db.SaveRecord(path.c_str(), tooBig.data(), static_cast<int>(tooBig.size()), kTypeA, 0));
    EXPECT_EQ(db.LastError(), kResAddFailed);

    // The same refusal inside an explicit bracket, after a write that was accepted. Close still
    // returns true because it stores what was accepted, so a caller has to look at LastError to
    // learn of the refused record.
    ASSERT_TRUE(db.Open(path.c_str()));
    EXPECT_TRUE(db.Write("kept", 4, kTypeA, 1));
    EXPECT_FALSE(db.Write(tooBig.data(), static_cast<int>(tooBig.size()), kTypeA, 2));
    EXPECT_TRUE(db.Close(false));
    EXPECT_EQ(db.LastError(), kResAddFailed);
    // Five zeroed bytes for a four-byte record: the last one stays 0 and ends the string for the
    // comparison.
    char got[5] = {};
    EXPECT_TRUE(db.LoadRecord(path.c_str(), got, 4, kTypeA, 1));
    EXPECT_STREQ(got, "kept");
    // The successful load has cleared the earlier error, so the reason for a refusal must be read
    // before the next operation.
    EXPECT_EQ(db.LastError(), kResNoErr);
}

TEST_F(DataBaseTest, CloseWithDeletionRemovesTheFileAndReportsFalse)
{
    ASSERT_TRUE(db.Open(path.c_str()));
    ASSERT_TRUE(db.Write("abcd", 4, kTypeA, 0));
    // The record written just before is thrown away with the file. False is the normal result of a
    // close with deletion, so it cannot be taken to mean that the deletion failed.
    EXPECT_FALSE(db.Close(true));
    EXPECT_FALSE(std::filesystem::exists(PosixOf(path.c_str())));
    // Nothing is open any more: a second close has nothing to do.
    EXPECT_FALSE(db.Close(false));
    // Deleting a file that does not exist counts as success, so callers need not check for it
    // first.
    EXPECT_TRUE(db.DeleteUsrFile("NeverThere.data"));
    EXPECT_TRUE(db.DeleteSysFile("NeverThere.data"));
}

TEST_F(DataBaseTest, VolumeNamesMatchWithoutRegardToCase)
{
    std::string p = path;
    // The volume name ends at the first colon. Only its letters are switched, so "Disk:" would
    // become "dISK:" while the folders and the file name keep their case.
    size_t colon = p.find(':');
    for (size_t i = 0; i < colon; ++i)
        p[i] = static_cast<char>(std::islower(static_cast<unsigned char>(p[i])) ? std::toupper(p[i]) : std::tolower(p[i]));
    ASSERT_TRUE(Save(p, Pattern(4, 9), kTypeA, 0));
    std::vector<uint8_t> got(4);
    // Saved under the switched spelling and loaded under the usual one, which works only if both
    // lead to the same file.
    EXPECT_TRUE(db.LoadRecord(path.c_str(), got.data(), 4, kTypeA, 0));
    EXPECT_EQ(got, Pattern(4, 9));
    // Only the volume differs from a path that works, so the refusal must come from the unknown
    // name and not from the rest of the path.
    std::string unknown = "NoSuchVolume-qv:" + path.substr(colon + 1);
    EXPECT_FALSE(Save(unknown, Pattern(4, 1), kTypeA, 0));
}

TEST_F(DataBaseTest, NestedBracketsRestoreTheOuterFile)
{
    ASSERT_TRUE(db.Open(path.c_str()));
    // The current file's reference number, kept to check that closing the inner bracket makes this
    // same file current again.
    short outer = ResFileCurrent();
    ASSERT_TRUE(db.Write("outr", 4, kTypeA, 1));
    ASSERT_TRUE(db.Open(other.c_str()));
    EXPECT_NE(ResFileCurrent(), outer);
    ASSERT_TRUE(db.Write("innr", 4, kTypeA, 1));
    // Ends only the inner bracket. The outer one is still open and needs a Close of its own
    // further down.
    EXPECT_TRUE(db.Close(false));
    EXPECT_EQ(ResFileCurrent(), outer);
    // Records go to the outer file again.
    ASSERT_TRUE(db.Write("out2", 4, kTypeA, 2));
    EXPECT_TRUE(db.Close(false));

    char got[5] = {};
    EXPECT_TRUE(db.LoadRecord(path.c_str(), got, 4, kTypeA, 2));
    EXPECT_STREQ(got, "out2");
    // Record 2 was written after the inner close, so it must be missing from the inner file.
    // Record 1 exists in both files with different text, which shows that neither write went
    // astray.
    EXPECT_FALSE(db.LoadRecord(other.c_str(), got, 4, kTypeA, 2));
    EXPECT_TRUE(db.LoadRecord(other.c_str(), got, 4, kTypeA, 1));
    EXPECT_STREQ(got, "innr");
}

TEST_F(DataBaseTest, OpeningTheCurrentFileAgainNeitherSwitchesNorCloses)
{
    ASSERT_TRUE(db.Open(path.c_str()));
    short ref = db.OpenFile();
    ASSERT_TRUE(db.Write("one.", 4, kTypeA, 1));
    // A whole-record save of the same file inside the bracket.
    ASSERT_TRUE(db.SaveRecord(path.c_str(), "two.", 4, kTypeA, 2));
    EXPECT_EQ(ResFileCurrent(), ref);
    EXPECT_EQ(db.OpenFile(), ref);
    // Still open: the outer bracket reads both and writes once at its close.
    char got[5] = {};
    // Read before the outer close, so a record is visible inside its bracket without waiting for
    // the file to be written.
    EXPECT_TRUE(db.Read(got, 4, kTypeA, 2));
    EXPECT_STREQ(got, "two.");
    EXPECT_TRUE(db.Close(false));
    EXPECT_TRUE(db.LoadRecord(path.c_str(), got, 4, kTypeA, 1));
    EXPECT_STREQ(got, "one.");
}

// Another thread's bracket that opens and closes while a bracket is open must
// neither redirect its records nor make its Close(true) delete the other file.
TEST_F(DataBaseTest, InterleavedBracketOfAnotherThreadStaysApart)
{
    // The path of the cache that OpenJobCache opens for the same folder name and job number. It is
    // needed later to check on disk that the close deleted this file.
    std::string cache = std::string(db.MakeJobCachePath("QVPGB", 7));
    CSteps steps;
    auto waitFor = [&](int s) { steps.WaitFor(s); };
    auto advance = [&](int s) { steps.Advance(s); };
    // Each flag starts with the value opposite to the one expected, so a step that did not run
    // cannot pass. The scan thread only sets them, and they are checked after the join.
    bool firstWrite = false, secondWrite = false, closeResult = true;
    // Both threads use the same db. The numbered steps fix the order: scan opens and writes, the
    // main thread saves, scan writes again and closes.
    std::thread scan([&] {
        firstWrite = db.OpenJobCache("QVPGB", 7) && db.WritePGID(41);
        advance(1);   // yields to the main thread in the middle of the bracket
        waitFor(2);
        secondWrite = db.WritePGID(42);
        closeResult = db.CloseJobCache(true); // the scan gives up its cache
        advance(3);
    });
    waitFor(1);
    // The main thread saves a whole record meanwhile.
    EXPECT_TRUE(Save(other, Pattern(16, 5), kTypeA, 0));
    advance(2);
    waitFor(3);
    scan.join();

    EXPECT_TRUE(firstWrite);
    EXPECT_TRUE(secondWrite);
    // False is what a close with deletion returns. The next checks show that it removed the scan's
    // cache and left the main thread's file alone.
    EXPECT_FALSE(closeResult);
    EXPECT_FALSE(std::filesystem::exists(PosixOf(cache.c_str())));
    std::vector<uint8_t> got(16);
    EXPECT_TRUE(db.LoadRecord(other.c_str(), got.data(), 16, kTypeA, 0));
    EXPECT_EQ(got, Pattern(16, 5));
    // The scan's second write went to its own file, not to the main thread's.
    ASSERT_TRUE(db.Open(other.c_str()));
    EXPECT_EQ(db.RecordSize(kTypePGID, 0), 0);
    db.Close(false);
}

TEST_F(DataBaseTest, FailedRewriteKeepsTheOldFileByteForByte)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Save(path, Pattern(50, i), kTypeA, i));
    std::string posix = PosixOf(path.c_str());
    auto before = FileBytes(posix);
    // Without this check, two failed reads of the file would compare as equal and the tests below
    // would prove nothing.
    ASSERT_FALSE(before.empty());

    // A record fails in the middle of the new file: the old one stays.
    ASSERT_TRUE(db.OpenRewrite(path.c_str()));
    // The temporary vector lives until the end of the full expression, so its data stays valid for
    // the length of the call.
    EXPECT_TRUE(db.Write(Pattern(50, 9).data(), 50, kTypeA, 0));
    // 40000 is above 32767, the highest 16-bit ID, so this record is refused in the middle of the
    // rewrite.
    EXPECT_FALSE(db.Write(Pattern(50, 9).data(), 50, kTypeA, 40000));
    // In a rewrite bracket, Close(true) drops the new file and keeps the old one. After a plain
    // Open the same call deletes the file itself.
    EXPECT_FALSE(db.Close(true));
    EXPECT_EQ(FileBytes(posix), before);

    // The disk fills up while the new file is written: the old one stays.
    ASSERT_TRUE(db.OpenRewrite(path.c_str()));
    // 50 records of 500 bytes make 25000 bytes, far above the limit of 4096 set below. The writes
    // are made before the limit applies, so it is the close that has to report the failure.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(db.Write(Pattern(500, i).data(), 500, kTypeA, i));
    {
        // Confined to this block so that the limit covers the close alone and not the rewrite
        // further down, which must succeed.
        CFileSizeLimit full(4096);
        EXPECT_FALSE(db.Close(false));
    }
    EXPECT_EQ(FileBytes(posix), before);
    // No temporary file is left beside it: the file and its lock file only.
    std::vector<std::string> files;
    for (auto const& e : std::filesystem::directory_iterator(std::filesystem::path(posix).parent_path())) {
        if (e.path().filename().string().find("Test.data") != std::string::npos)
            files.push_back(e.path().filename().string());
    }
    // Directory order is not defined, so the names are sorted first. A dot sorts before "T", which
    // puts the lock file in front.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".Test.data.lock", "Test.data"}));

    // A rewrite that succeeds replaces the whole set.
    ASSERT_TRUE(db.OpenRewrite(path.c_str()));
    ASSERT_TRUE(db.Write("new!", 4, kTypeB, 0));
    EXPECT_TRUE(db.Close(false));
    ASSERT_TRUE(db.Open(path.c_str()));
    // Records 0 to 4 of the first type were not written again, so they are gone: a rewrite starts
    // empty and does not merge with the old file.
    EXPECT_EQ(db.RecordSize(kTypeA, 0), 0);
    EXPECT_EQ(db.RecordSize(kTypeB, 0), 4);
    db.Close(false);
}

TEST_F(DataBaseTest, AFileBeingRewrittenByAnotherThreadIsBusy)
{
    ASSERT_TRUE(Save(path, Pattern(8, 1), kTypeA, 0));
    CSteps steps;
    auto waitFor = [&](int s) { steps.WaitFor(s); };
    auto advance = [&](int s) { steps.Advance(s); };
    std::thread writer([&] {
        // These checks use EXPECT because a failing ASSERT would leave the lambda before
        // advance(1), and the main thread would wait for ever.
        EXPECT_TRUE(db.OpenRewrite(path.c_str()));
        EXPECT_TRUE(db.Write(Pattern(8, 2).data(), 8, kTypeA, 0));
        advance(1);
        waitFor(2);
        EXPECT_TRUE(db.Close(false));
        advance(3);
    });
    waitFor(1);
    std::vector<uint8_t> got(8, 0);
    // While the rewrite is open, a load from another thread is refused instead of returning the
    // old record, and its buffer stays as it was. The load after the writer's close gets the new
    // bytes.
    EXPECT_FALSE(db.LoadRecord(path.c_str(), got.data(), 8, kTypeA, 0));
    EXPECT_EQ(got, std::vector<uint8_t>(8, 0));
    advance(2);
    waitFor(3);
    writer.join();
    EXPECT_TRUE(db.LoadRecord(path.c_str(), got.data(), 8, kTypeA, 0));
    EXPECT_EQ(got, Pattern(8, 2));
}

TEST_F(DataBaseTest, WholeRecordSavesInsideARewriteGoIntoTheNewFile)
{
    // An old record under ID 5, which the rewrite below does not write again. Its absence at the
    // end proves that the set went into the new file and not into the old one.
    ASSERT_TRUE(db.SaveUsrRecord("QVDotGain.data", "old.", 4, kTypeDotGainSet, 5));
    ASSERT_TRUE(db.RewriteUsrFile("QVDotGain.data"));
    uint8_t set[kDotGainSetRecordSize] = {1, 2, 3};
    // A save that names its own file internally. Inside the rewrite bracket it must join the new
    // file and not open the old one beside it.
    EXPECT_TRUE(db.WriteDotGainSet(set, 0));
    EXPECT_TRUE(db.Close(false));
    uint8_t got[kDotGainSetRecordSize] = {};
    EXPECT_TRUE(db.ReadDotGainSet(got, 0));
    EXPECT_EQ(got[2], 3);
    char old[4];
    EXPECT_FALSE(db.LoadUsrRecord("QVDotGain.data", old, 4, kTypeDotGainSet, 5));
}

TEST_F(DataBaseTest, CorruptDataFilesAreRefusedAndLeftAsTheyAre)
{
    std::string posix = PosixOf(path.c_str());
    std::filesystem::create_directories(std::filesystem::path(posix).parent_path());
    ASSERT_TRUE(Save(path, Pattern(64, 1), kTypeA, 0));
    // A valid file with a single record. Each binary case below spoils one thing in a copy of it,
    // so a refusal can be traced to that fault.
    auto good = FileBytes(posix);
    struct SCase {
        char const* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<SCase> cases;
    // Ten bytes are fewer than the 16 that the header of a resource file takes.
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    // The map is the last part of the file, so losing five bytes leaves the header's map length
    // pointing past the end.
    cases.push_back({"truncated map", std::vector<uint8_t>(good.begin(), good.end() - 5)});
    auto hugeMap = good;
    hugeMap[4] = 0x7F; // map offset far past the end
    cases.push_back({"map offset past the end", hugeMap});
    auto badData = good;
    // The one reference's data offset (3 bytes at map + 28 + 2 + 8 + 5).
    size_t map = (size_t(good[4]) << 24) | (size_t(good[5]) << 16) | (size_t(good[6]) << 8) | good[7];
    // Sets the top byte of a 3-byte offset, which makes it at least 0xFF0000, far behind a data
    // section holding 68 bytes.
    badData[map + 28 + 2 + 8 + 5] = 0xFF;
    cases.push_back({"data offset past the section", badData});
    auto badLength = good;
    // The data section starts at byte 256 with the record's big-endian length. 64 is stored as 00
    // 00 00 40, so this turns it into 0x7F000040.
    badLength[256] = 0x7F; // the resource's length word
    cases.push_back({"resource length past the section", badLength});
    cases.push_back({"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}});
    for (auto const& c : cases) {
        {
            // The block closes the stream, so all bytes are on disk before the store opens the
            // file.
            std::ofstream out(posix, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<char const*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        uint8_t buf[64];
        EXPECT_FALSE(db.LoadRecord(path.c_str(), buf, 64, kTypeA, 0)) << c.what;
        // Writing is refused as well. Treating the damaged file as empty would replace whatever
        // could still be recovered from it.
        EXPECT_FALSE(Save(path, Pattern(64, 2), kTypeA, 1)) << c.what;
        EXPECT_EQ(FileBytes(posix), c.bytes) << c.what;
    }
}

TEST_F(DataBaseTest, DataFilesFollowThePublishedResourceLayout)
{
    ASSERT_TRUE(db.Open(path.c_str()));
    // The sizes include an odd one, 11, and the IDs a negative one and one that needs two bytes,
    // so padding, sign and byte order are all put to the test.
    ASSERT_TRUE(db.Write(Pattern(432, 1).data(), 432, kTypeOptions, 0));
    ASSERT_TRUE(db.Write(Pattern(4, 2).data(), 4, kTypeSampleFlags, 0));
    ASSERT_TRUE(db.Write(Pattern(10, 3).data(), 10, kTypeA, -2));
    ASSERT_TRUE(db.Write(Pattern(11, 4).data(), 11, kTypeA, 300));
    ASSERT_TRUE(db.Close(false));
    bool named = true;
    // The flag starts as true, so the false expected below must come from the reader: the store
    // gives its records no names.
    auto records = ReadResourceFile(FileBytes(PosixOf(path.c_str())), &named);
    EXPECT_FALSE(named);
    ASSERT_EQ(records.size(), 4u);
    // Looking up a missing key in the map adds an empty vector, which then fails the comparison.
    // The count is therefore checked before the lookups. The extra parentheses keep the commas in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ((records[{0x51564F50u, 0}]), Pattern(432, 1)); // 'QVOP'
    EXPECT_EQ((records[{0x51564453u, 0}]), Pattern(4, 2));   // 'QVDS'
    EXPECT_EQ((records[{uint32_t(kTypeA), -2}]), Pattern(10, 3));
    EXPECT_EQ((records[{uint32_t(kTypeA), 300}]), Pattern(11, 4));
}

TEST_F(DataBaseTest, JobCacheAccessorsHandBackTheChildCount)
{
    // Starts without a cache, so that the records read back can only come from this bracket.
    ASSERT_TRUE(db.DeleteJobCache("QVTIFF", 3));
    ASSERT_TRUE(db.OpenJobCache("QVTIFF", 3));
    uint8_t job[kRIPJobRecordSize] = {};
    PutLE32At(job, 0, 1);
    // The word at 332 holds the job's page count, and the word after it gets a marker. A page
    // record has the same pair at 104 and 108.
    PutLE32At(job, 332, 6);
    PutLE32At(job, 336, 0x12345678);
    ASSERT_TRUE(db.WriteRIPJob(job, 1));
    uint8_t page[kRIPPageRecordSize] = {};
    PutLE32At(page, 104, 4);
    PutLE32At(page, 108, 0x0BADF00D);
    ASSERT_TRUE(db.WriteRIPPage(page, 1));
    uint8_t back[kRIPJobRecordSize];
    int pages = -1;
    // The count comes back only through the pointer. In the returned record both words are 0,
    // while other fields, such as the one at 0, keep their values.
    ASSERT_TRUE(db.ReadRIPJob(back, 1, &pages));
    EXPECT_EQ(pages, 6);
    EXPECT_EQ(GetLE32At(back, 0), 1);
    EXPECT_EQ(GetLE32At(back, 332), 0);
    EXPECT_EQ(GetLE32At(back, 336), 0);
    uint8_t pageBack[kRIPPageRecordSize];
    int seps = -1;
    ASSERT_TRUE(db.ReadRIPPage(pageBack, 1, &seps));
    EXPECT_EQ(seps, 4);
    EXPECT_EQ(GetLE32At(pageBack, 108), 0);
    uint8_t v1[kRIPPageV1RecordSize];
    EXPECT_FALSE(db.ReadRIPPageV1(v1, 1, &seps)); // a 124-byte page is no 116-byte page
    EXPECT_TRUE(db.CloseJobCache(false));
}

} // namespace
