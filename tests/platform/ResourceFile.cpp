// The resource-file layer: current-file rules, fresh images, creation, and
// the limits of the layout.
#include "platform/ResourceFile.h"

#include <gtest/gtest.h>

#include <random>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kType = 0x54455354; // 'TEST'

class ResourceFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        dir = fs::path(std::getenv("QUARRYVIEW_HOME")) / ("res" + std::to_string(n++));
        fs::create_directories(dir);
        a = (dir / "a.data").string();
        b = (dir / "b.data").string();
    }
    std::vector<char> Bytes(std::string const& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir;
    std::string a, b;
};

TEST_F(ResourceFileTest, OpeningMakesCurrentAndAnOpenFileIsReturnedAsItIs)
{
    EXPECT_EQ(ResFileOpen(a), -1);
    EXPECT_EQ(ResFileError(), kResFileNotFound);
    ASSERT_TRUE(ResFileCreate(a));
    ASSERT_TRUE(ResFileCreate(b));
    short ra = ResFileOpen(a);
    ASSERT_GT(ra, 0);
    EXPECT_EQ(ResFileCurrent(), ra);
    short rb = ResFileOpen(b);
    EXPECT_EQ(ResFileCurrent(), rb);
    // The same file by another spelling: its reference, current file unchanged.
    EXPECT_EQ(ResFileOpen((dir / "." / "a.data").string()), ra);
    EXPECT_EQ(ResFileCurrent(), rb);
    EXPECT_TRUE(ResFileUse(ra));
    EXPECT_FALSE(ResFileUse(12345));
    EXPECT_EQ(ResFileError(), kResFileRefErr);
    EXPECT_TRUE(ResFileClose(rb));
    EXPECT_TRUE(ResFileClose(ra));
    EXPECT_EQ(ResFileCurrent(), -1);
    EXPECT_FALSE(ResFileClose(ra));
}

TEST_F(ResourceFileTest, ChangesReachTheDiskAtCloseOnly)
{
    ASSERT_TRUE(ResFileCreate(a));
    auto empty = Bytes(a);
    short r = ResFileOpen(a);
    ASSERT_TRUE(ResFilePut(r, kType, 5, "hello", 5));
    EXPECT_EQ(Bytes(a), empty);
    EXPECT_TRUE(ResFileDiscard(r));
    EXPECT_EQ(Bytes(a), empty);

    r = ResFileOpen(a);
    ASSERT_TRUE(ResFilePut(r, kType, 5, "hello", 5));
    ASSERT_TRUE(ResFilePut(r, kType, 6, "x", 1));
    ASSERT_TRUE(ResFileRemove(r, kType, 6));
    EXPECT_FALSE(ResFileRemove(r, kType, 6));
    ASSERT_TRUE(ResFileClose(r));
    r = ResFileOpen(a);
    EXPECT_EQ(ResFileCount(r), 1);
    char buf[8] = {};
    EXPECT_FALSE(ResFileGet(r, kType, 5, buf, 4)); // size-exact
    EXPECT_EQ(buf[0], 0);
    EXPECT_TRUE(ResFileGet(r, kType, 5, buf, 5));
    EXPECT_EQ(std::string(buf), "hello");
    EXPECT_EQ(ResFileGetSize(r, kType, 6), -1);
    EXPECT_EQ(ResFileError(), kResNotFound);
    ResFileDiscard(r);
}

TEST_F(ResourceFileTest, FreshImagesReplaceTheFileOnlyWhenClosed)
{
    ASSERT_TRUE(ResFileCreate(a));
    short r = ResFileOpen(a);
    ResFilePut(r, kType, 1, "old", 3);
    ResFileClose(r);
    auto old = Bytes(a);

    r = ResFileOpenFresh(a);
    ASSERT_GT(r, 0);
    EXPECT_EQ(ResFileOpenFresh(a), -1); // one image per file
    EXPECT_EQ(ResFileOpen(a), r);       // the open image is the file for now
    EXPECT_EQ(ResFileGetSize(r, kType, 1), -1);
    ResFilePut(r, kType, 2, "new", 3);
    ResFileDiscard(r);
    EXPECT_EQ(Bytes(a), old);

    r = ResFileOpenFresh(a);
    ResFilePut(r, kType, 2, "new", 3);
    ASSERT_TRUE(ResFileClose(r));
    r = ResFileOpen(a);
    EXPECT_EQ(ResFileGetSize(r, kType, 1), -1);
    EXPECT_EQ(ResFileGetSize(r, kType, 2), 3);
    ResFileDiscard(r);
}

TEST_F(ResourceFileTest, CreateLeavesFilesWithDataAlone)
{
    {
        std::ofstream out(a, std::ios::binary);
        out << "not a resource file";
    }
    EXPECT_FALSE(ResFileCreate(a));
    EXPECT_EQ(ResFileError(), kResDupFileErr);
    EXPECT_EQ(ResFileOpen(a), -1);
    EXPECT_EQ(ResFileError(), kResMapReadErr);
    auto bytes = Bytes(a);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "not a resource file");
    // An empty file gets an empty map.
    std::ofstream(b, std::ios::binary).close();
    EXPECT_TRUE(ResFileCreate(b));
    short r = ResFileOpen(b);
    EXPECT_EQ(ResFileCount(r), 0);
    ResFileDiscard(r);
}

TEST_F(ResourceFileTest, ThePutThatWouldOverflowTheLayoutIsRefused)
{
    ASSERT_TRUE(ResFileCreate(a));
    short r = ResFileOpen(a);
    long most = ResFileMaxResources(1);
    EXPECT_EQ(most, 2727);
    for (long i = 0; i < most; ++i)
        ASSERT_TRUE(ResFilePut(r, kType, static_cast<int16_t>(i), "", 0)) << i;
    EXPECT_FALSE(ResFilePut(r, kType, static_cast<int16_t>(most), "", 0));
    EXPECT_EQ(ResFileError(), kResAddFailed);
    // A second type needs 8 more bytes of map: one resource fewer fits.
    EXPECT_FALSE(ResFilePut(r, kType + 1, 0, "", 0));
    // Replacing an existing resource still works.
    EXPECT_TRUE(ResFilePut(r, kType, 0, "abc", 3));
    ASSERT_TRUE(ResFileClose(r));
    r = ResFileOpen(a);
    EXPECT_EQ(ResFileCount(r), most);
    EXPECT_EQ(ResFileGetSize(r, kType, 0), 3);

    // The data section stays below 16 MiB.
    std::vector<char> big(8 * 1024 * 1024, 'x');
    EXPECT_TRUE(ResFilePut(r, kType, 1, big.data(), static_cast<long>(big.size())));
    EXPECT_FALSE(ResFilePut(r, kType, 2, big.data(), static_cast<long>(big.size())));
    EXPECT_EQ(ResFileError(), kResAddFailed);
    ResFileDiscard(r);
}

// Damaged files (bytes changed anywhere, cut anywhere) are either read as
// some well-formed map or refused; they are never read out of bounds and
// never changed by the attempt.
TEST_F(ResourceFileTest, DamagedFilesAreRefusedOrReadSafely)
{
    ASSERT_TRUE(ResFileCreate(a));
    short r = ResFileOpen(a);
    for (int16_t id = -2; id < 6; ++id)
        ResFilePut(r, kType + static_cast<uint32_t>(id & 1), id, "abcdefghijklmnop", 4 + id + 2);
    ASSERT_TRUE(ResFileClose(r));
    auto good = Bytes(a);
    std::mt19937 rng(12345);
    int refused = 0;
    for (int round = 0; round < 600; ++round) {
        auto bad = good;
        if (round % 3 == 0) {
            bad.resize(rng() % bad.size());
        } else {
            int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f)
                bad[rng() % bad.size()] = static_cast<char>(rng());
        }
        {
            std::ofstream out(b, std::ios::binary | std::ios::trunc);
            out.write(bad.data(), static_cast<std::streamsize>(bad.size()));
        }
        short ref = ResFileOpen(b);
        if (ref < 0) {
            ++refused;
            EXPECT_EQ(ResFileError(), kResMapReadErr);
        } else {
            char buf[16];
            for (int16_t id = -2; id < 6; ++id) {
                long size = ResFileGetSize(ref, kType + static_cast<uint32_t>(id & 1), id);
                if (size >= 0 && size <= 16)
                    EXPECT_TRUE(ResFileGet(ref, kType + static_cast<uint32_t>(id & 1), id, buf, size));
            }
            ResFileDiscard(ref);
        }
        EXPECT_EQ(Bytes(b), bad);
    }
    EXPECT_GT(refused, 100);
}

} // namespace
