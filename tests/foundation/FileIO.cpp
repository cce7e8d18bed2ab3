/*
 * Tests CFileIO on real files in a scratch folder: chunked transfers, positions and sizes, open
 * modes, and the sorting of result codes into error classes. The fixture writes and checks files
 * by POSIX path, while the object under test opens them by HFS path, so path translation is
 * exercised as well. Failed calls return false or -1, and GetErrorClass can then tell the kind of
 * failure. Transfers yield through the installed core helper, which one test replaces with a
 * counter.
 */
#include "foundation/FileIO.h"
#include "foundation/CoreHelper.h"
#include "foundation/Paths.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

namespace {

using qvtest::CScratchFolder;

// Counts the yields of the file object.
class CYieldCounter : public CMacCoreHelperImp {
public:
    void YieldTime() override { ++yields; }
    int yields = 0;
};

class FileObject : public ::testing::Test {
protected:
    std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        qvtest::WriteWholeFile(folder.Posix(name), bytes);
        // Open takes the HFS form returned here; checks made behind the object's back use
        // folder.Posix with the same name.
        return folder.HFS(name);
    }
    CScratchFolder folder;
};

TEST_F(FileObject, ReadingPastTheEndGivesWhatIsThere)
{
    std::string bytes = qvtest::PatternBytes(300000);
    std::string path = MakeFile("page.pgb", bytes);
    CFileIO file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileRead));
    std::vector<char> buffer(1000000);
    EXPECT_EQ(file.Read(buffer.data(), 0), 0);
    EXPECT_EQ(file.GetPosition(), 0);
    ASSERT_EQ(file.Read(buffer.data(), 1000000), 300000) << "two chunks, the second ending at end of file";
    EXPECT_EQ(file.GetPosition(), 300000);
    EXPECT_EQ(std::string(buffer.data(), 300000), bytes);
    EXPECT_EQ(file.Read(buffer.data(), 10), 0);
    // A position beyond the end is allowed. Reading there gives 0 bytes, leaves the position alone
    // and sets no error class, so end of file is told from failure by 0 against -1.
    EXPECT_TRUE(file.SetPosition(5000000));
    EXPECT_EQ(file.Read(buffer.data(), 10), 0);
    EXPECT_EQ(file.GetPosition(), 5000000);
    EXPECT_EQ(file.GetErrorClass(), 0);
}

TEST_F(FileObject, TransfersGoInChunksWithAYieldBetween)
{
    CYieldCounter counter;
    // Kept so that the last line can put it back, since counter goes away with this test.
    CMacCoreHelperImp* old = SetCoreHelper(&counter);
    std::string path = MakeFile("chunks", "");
    std::string bytes = qvtest::PatternBytes(3 * CFileIO::kChunkSize + 17);
    CFileIO file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileReadWrite));
    // Opening yields once by itself, so the yields of the write are counted from here.
    int afterOpen = counter.yields;
    EXPECT_EQ(afterOpen, 1);
    ASSERT_EQ(file.Write(bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    EXPECT_EQ(counter.yields - afterOpen, 3) << "four chunks, a yield between each two";
    EXPECT_EQ(file.GetSize(), static_cast<long long>(bytes.size()));

    std::string back(bytes.size(), '\0');
    file.SetPosition(0);
    ASSERT_EQ(file.Read(back.data(), CFileIO::kChunkSize), static_cast<int>(CFileIO::kChunkSize));
    file.SetPosition(0);
    // Drops the yields of the calls before, so that only the full read is counted. Its three whole
    // chunks and the 17 bytes left over make four transfers with three gaps.
    counter.yields = 0;
    ASSERT_EQ(file.Read(back.data(), static_cast<unsigned>(back.size())), static_cast<int>(bytes.size()));
    EXPECT_EQ(counter.yields, 3);
    EXPECT_EQ(back, bytes);
    SetCoreHelper(old);
}

TEST_F(FileObject, WritingAtAPositionExtendsAndSetSizeTruncates)
{
    std::string path = MakeFile("sized", "0123456789");
    CFileIO file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileRead | kFileWrite));
    // Ten bytes past the end of a 10-byte file. The write fills 20 and 21, so the size becomes 22
    // and takes in the gap.
    file.SetPosition(20);
    ASSERT_EQ(file.Write("ab", 2), 2);
    EXPECT_EQ(file.GetPosition(), 22);
    EXPECT_EQ(file.GetSize(), 22);
    file.SetPosition(4);
    ASSERT_TRUE(file.TruncateAtPosition());
    EXPECT_EQ(file.GetSize(), 4);
    ASSERT_TRUE(file.SetSize(8));
    // A negative size is refused with the position error and leaves the file at 8 bytes, as the
    // final contents show.
    EXPECT_FALSE(file.SetSize(-1));
    EXPECT_EQ(file.GetErrorClass(), kFileErrorPosition);
    ASSERT_TRUE(file.Close());
    // The length is given because the string would otherwise end at the first zero byte. Growing
    // from 4 to 8 has added four zeros.
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("sized")), std::string("0123\0\0\0\0", 8));
}

TEST_F(FileObject, OpenModes)
{
    std::string path = MakeFile("job.tif", "old contents");
    CFileIO file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileWrite | kFileTruncate));
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.GetPosition(), 0);
    char c;
    EXPECT_EQ(file.Read(&c, 1), -1) << "write-only";
    ASSERT_TRUE(file.Close());

    qvtest::WriteWholeFile(folder.Posix("job.tif"), "abc");
    ASSERT_TRUE(file.Open(path.c_str(), kFileRead));
    EXPECT_EQ(file.Write("x", 1), -1) << "read-only";
    EXPECT_EQ(file.Read(&c, 1), 1);
    file.Close();
    ASSERT_TRUE(file.Open(path.c_str(), kFileReadWrite | 16)); // unknown bits are ignored
    // Without kFileTruncate the old contents stay, and writing starts at position 0: only the "a"
    // of "abc" is replaced.
    EXPECT_EQ(file.Write("X", 1), 1);
    file.Close();
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("job.tif")), "Xbc");
}

TEST_F(FileObject, OpenFailures)
{
    CFileIO file;
    std::string missing = folder.HFS("missing");
    EXPECT_FALSE(file.Open(missing.c_str(), kFileRead));
    EXPECT_EQ(file.GetErrorClass(), 0) << "an unresolvable path is reported by the result only";
    EXPECT_FALSE(file.FileIsOpen());
    EXPECT_FALSE(file.Open("not a path", kFileRead));
    // Unlike the two paths before, a folder does resolve, so this failure comes later and does set
    // an error class.
    EXPECT_FALSE(file.Open(folder.HFS().c_str(), kFileRead));
    EXPECT_EQ(file.GetErrorClass(), kFileErrorOther) << "a folder is no file";

    std::string locked = MakeFile("locked", "x");
    chmod(folder.Posix("locked").c_str(), 0444);
    // Root may write to the file in spite of its mode, so the check would fail for that user.
    if (geteuid() != 0) {
        EXPECT_FALSE(file.Open(locked.c_str(), kFileWrite));
        EXPECT_EQ(file.GetErrorClass(), kFileErrorLocked);
    }
}

TEST_F(FileObject, CloseTwiceFails)
{
    std::string path = MakeFile("c", "x");
    CFileIO file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileRead));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.GetErrorClass(), kFileErrorOther);
    EXPECT_EQ(file.GetRefNum(), -1);
}

TEST(FileErrorClasses, ClassicResultCodes)
{
    // The classes do not follow ranges: -125 falls in class 6, -124 in 2, -121 in 5 and -120 in 2
    // again. Even 0 and 1, which are no errors of the classic kind, land in class 6.
    struct Case {
        short result;
        int errorClass;
    } cases[] = {
        {-49, 1}, {-42, 1}, {-38, 1}, {-36, 1}, {-27, 1}, {-24, 1}, {-17, 1},
        {-124, 2}, {-120, 2}, {-57, 2}, {-56, 2}, {-53, 2}, {-43, 2}, {-35, 2},
        {-61, 3}, {-54, 3}, {-46, 3}, {-45, 3}, {-44, 3},
        {-52, 4}, {-40, 4},
        {-121, 5}, {-41, 5}, {-34, 5}, {-33, 5},
        {-51, 6}, {-39, 6}, {-16, 6}, {-125, 6}, {0, 6}, {1, 6},
    };
    CFileIO file;
    for (const Case& c : cases) {
        // SetErrorClass returns false for every code here, including 0. One object takes them all,
        // so each call has to replace the class left by the one before.
        EXPECT_FALSE(file.SetErrorClass(c.result));
        EXPECT_EQ(file.GetErrorClass(), c.errorClass) << "result " << c.result;
    }
}

} // namespace
