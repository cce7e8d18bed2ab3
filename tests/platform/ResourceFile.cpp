// The resource-file layer: current-file rules, fresh images, creation, the
// limits of the layout, hostile files, and the files shared between program
// instances (merging writes, generations, stale temporaries, links).
#include "platform/ResourceFile.h"

#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <random>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every byte this program allocates through new while gCounting is on: what
// opening a file costs, whatever the parser does with it.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<size_t> gAllocated{0};
} // namespace

void* operator new(size_t n)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocated += n;
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, std::nothrow_t const&) noexcept
{
    try {
        return operator new(n);
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}
void* operator new[](size_t n, std::nothrow_t const& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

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

// ---------------------------------------------------------------------------
// Hostile files

// A resource file laid out by hand, in the published layout, so that its
// fields can be bent one at a time: data at 256, the map after the data, the
// type list right after the map header, the reference lists after it and the
// name list last.
struct SHandFile {
    struct SRef {
        int16_t id;
        uint32_t dataOffset; // within the data section
        uint16_t nameOffset = 0xFFFF;
    };
    struct SType {
        uint32_t type;
        std::vector<SRef> refs;
    };
    std::string data;  // the data section as it stands
    std::string names; // the name list as it stands
    std::vector<SType> types;

    // Where the parts landed in the last Bytes().
    size_t mapAt = 0, typeListAt = 0;
    std::vector<size_t> refListAt;

    static void Put32(std::string& s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
    static void Put16(std::string& s, size_t at, uint16_t v)
    {
        s[at] = static_cast<char>(v >> 8);
        s[at + 1] = static_cast<char>(v);
    }

    std::string Bytes()
    {
        size_t refs = 0;
        for (SType const& t : types)
            refs += t.refs.size();
        size_t typeList = 28;
        size_t refLists = typeList + 2 + 8 * types.size();
        size_t nameList = refLists + 12 * refs;
        size_t mapLen = nameList + names.size();
        mapAt = 256 + data.size();
        typeListAt = mapAt + typeList;
        std::string f(mapAt + mapLen, '\0');
        Put32(f, 0, 256);
        Put32(f, 4, static_cast<uint32_t>(mapAt));
        Put32(f, 8, static_cast<uint32_t>(data.size()));
        Put32(f, 12, static_cast<uint32_t>(mapLen));
        f.replace(256, data.size(), data);
        f.replace(mapAt, 16, f.substr(0, 16));
        Put16(f, mapAt + 24, static_cast<uint16_t>(typeList));
        Put16(f, mapAt + 26, static_cast<uint16_t>(nameList));
        Put16(f, typeListAt, static_cast<uint16_t>(types.size() - 1));
        size_t at = refLists;
        refListAt.clear();
        for (size_t t = 0; t < types.size(); ++t) {
            size_t entry = typeListAt + 2 + 8 * t;
            Put32(f, entry, types[t].type);
            Put16(f, entry + 4, static_cast<uint16_t>(types[t].refs.size() - 1));
            Put16(f, entry + 6, static_cast<uint16_t>(at - typeList));
            refListAt.push_back(mapAt + at);
            for (SRef const& r : types[t].refs) {
                Put16(f, mapAt + at, static_cast<uint16_t>(r.id));
                Put16(f, mapAt + at + 2, r.nameOffset);
                f[mapAt + at + 5] = static_cast<char>(r.dataOffset >> 16);
                f[mapAt + at + 6] = static_cast<char>(r.dataOffset >> 8);
                f[mapAt + at + 7] = static_cast<char>(r.dataOffset);
                at += 12;
            }
        }
        f.replace(mapAt + nameList, names.size(), names);
        return f;
    }
};

std::string Block(uint32_t length, char fill)
{
    std::string b(4, '\0');
    SHandFile::Put32(b, 0, length);
    return b + std::string(length, fill);
}

// n resources of one type, each with a data block of its own.
SHandFile Plain(int n, uint32_t length = 4)
{
    SHandFile f;
    f.types.push_back({kType, {}});
    for (int i = 0; i < n; ++i) {
        f.types[0].refs.push_back({static_cast<int16_t>(i), static_cast<uint32_t>(f.data.size())});
        f.data += Block(length, static_cast<char>('a' + i % 26));
    }
    return f;
}

TEST_F(ResourceFileTest, TheHandLaidFileIsOneTheLayerReads)
{
    SHandFile f = Plain(3);
    f.names = std::string("\x03one", 4);
    f.types[0].refs[1].nameOffset = 0;
    std::string bytes = f.Bytes();
    std::ofstream(a, std::ios::binary) << bytes;
    short r = ResFileOpen(a);
    ASSERT_GT(r, 0);
    EXPECT_EQ(ResFileCount(r), 3);
    char got[4];
    EXPECT_TRUE(ResFileGet(r, kType, 2, got, 4));
    EXPECT_EQ(std::string(got, 4), "cccc");
    ResFileDiscard(r);
}

// Each of these costs far more than its size to read naively (or cannot be
// written back): each is refused before its resources are allocated, costs
// memory in proportion to its size, and stays as it is.
TEST_F(ResourceFileTest, HostileMapsAreRefusedBeforeAnythingIsAllocatedForThem)
{
    struct SCase {
        char const* what;
        std::string bytes;
    };
    std::vector<SCase> cases;
    {
        // 8,191 references: their lists cannot lie below the 16-bit name
        // list offset.
        SHandFile f = Plain(1);
        for (int i = 1; i < 8191; ++i)
            f.types[0].refs.push_back({static_cast<int16_t>(i % 7), 0});
        cases.push_back({"8,191 references sharing IDs and data", f.Bytes()});
    }
    {
        // 2,000 references to one 512 KiB block: a gigabyte read naively.
        SHandFile f;
        f.data = Block(512 * 1024, 'x');
        f.types.push_back({kType, {}});
        for (int i = 0; i < 2000; ++i)
            f.types[0].refs.push_back({static_cast<int16_t>(i), 0});
        cases.push_back({"2,000 IDs sharing one 512 KiB resource", f.Bytes()});
    }
    {
        SHandFile f = Plain(2, 64);
        f.types[0].refs[1].dataOffset = 10; // inside the first block
        cases.push_back({"overlapping data", f.Bytes()});
    }
    {
        SHandFile f = Plain(2);
        f.names = std::string("\x03one", 4);
        f.types[0].refs[0].nameOffset = 0;
        f.types[0].refs[1].nameOffset = 0;
        cases.push_back({"two references to one name", f.Bytes()});
    }
    {
        SHandFile f = Plain(2);
        f.names = std::string("\x03one", 4);
        f.types[0].refs[0].nameOffset = 2;
        cases.push_back({"a name past the end of the map", f.Bytes()});
    }
    {
        SHandFile f = Plain(2);
        f.types[0].refs[1].dataOffset = 0x00FFFFF0;
        cases.push_back({"data offset outside the data section", f.Bytes()});
    }
    {
        SHandFile f = Plain(2, 16);
        std::string bytes = f.Bytes();
        SHandFile::Put32(bytes, 256 + 20, 0x7FFFFFF0); // the second block's length
        cases.push_back({"a block longer than the data section", bytes});
    }
    {
        SHandFile f = Plain(2);
        std::string bytes = f.Bytes();
        SHandFile::Put32(bytes, 8, static_cast<uint32_t>(bytes.size())); // data length
        cases.push_back({"total data above the file size", bytes});
    }
    {
        SHandFile f = Plain(2);
        std::string bytes = f.Bytes();
        SHandFile::Put32(bytes, 8, static_cast<uint32_t>(f.mapAt - 256 + 8)); // into the map
        cases.push_back({"data section running into the map", bytes});
    }
    {
        SHandFile f = Plain(2);
        f.types.push_back({kType + 1, {{0, 0}}});
        f.types[1].refs[0].dataOffset = 8;
        std::string bytes = f.Bytes();
        // The second type's list at the first one's.
        SHandFile::Put16(bytes, f.typeListAt + 2 + 8 + 6, static_cast<uint16_t>(f.refListAt[0] - f.typeListAt));
        cases.push_back({"two types sharing a reference list", bytes});
    }
    {
        SHandFile f = Plain(2);
        std::string bytes = f.Bytes();
        SHandFile::Put16(bytes, f.typeListAt + 2 + 6, 0); // the list over the type list
        cases.push_back({"a reference list over the type list", bytes});
    }
    {
        // 3,000 references whose lists fit the map: more than any file we
        // write can address, so it could never be saved again.
        SHandFile f = Plain(3000, 0);
        cases.push_back({"more references than the layout addresses", f.Bytes()});
    }

    for (SCase const& c : cases) {
        {
            std::ofstream out(b, std::ios::binary | std::ios::trunc);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        gAllocated = 0;
        gCounting = true;
        short ref = ResFileOpen(b);
        gCounting = false;
        EXPECT_EQ(ref, -1) << c.what;
        EXPECT_EQ(ResFileError(), kResMapReadErr) << c.what;
        if (ref > 0)
            ResFileDiscard(ref);
        EXPECT_LE(gAllocated.load(), 4 * c.bytes.size() + 256 * 1024) << c.what;
        auto now = Bytes(b);
        EXPECT_EQ(std::string(now.begin(), now.end()), c.bytes) << c.what;
    }
}

// One (type, ID) referenced twice would show one record and lose the other
// at the next save: the file is refused whole and left as it is. One ID
// under two types names two records.
TEST_F(ResourceFileTest, TwoReferencesOfOneTypeAndIDAreRefused)
{
    struct SCase {
        char const* what;
        SHandFile file;
        bool opens;
    };
    std::vector<SCase> cases;
    {
        SHandFile f = Plain(3);
        f.types[0].refs[2].id = 0;
        cases.push_back({"one list holding an ID twice", f, false});
    }
    {
        SHandFile f = Plain(2);
        f.types.push_back({kType, {{1, static_cast<uint32_t>(f.data.size())}}});
        f.data += Block(4, 'z');
        cases.push_back({"one type listed twice, an ID in each", f, false});
    }
    {
        SHandFile f = Plain(2);
        f.types.push_back({kType + 1, {{1, static_cast<uint32_t>(f.data.size())}}});
        f.data += Block(4, 'z');
        cases.push_back({"one ID under two types", f, true});
    }
    for (SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const bytes = c.file.Bytes();
        {
            std::ofstream out(b, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        short ref = ResFileOpen(b);
        if (c.opens) {
            ASSERT_GT(ref, 0);
            EXPECT_EQ(ResFileCount(ref), 3);
            char got[4];
            EXPECT_TRUE(ResFileGet(ref, kType + 1, 1, got, 4));
            EXPECT_EQ(std::string(got, 4), "zzzz");
            EXPECT_TRUE(ResFileGet(ref, kType, 1, got, 4));
            EXPECT_EQ(std::string(got, 4), "bbbb");
            ResFileDiscard(ref);
        } else {
            EXPECT_EQ(ref, -1);
            EXPECT_EQ(ResFileError(), kResMapReadErr);
            if (ref > 0)
                ResFileDiscard(ref);
        }
        auto now = Bytes(b);
        EXPECT_EQ(std::string(now.begin(), now.end()), bytes);
    }
}

// ---------------------------------------------------------------------------
// Files shared between program instances

std::string Slurp(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t CounterIn(std::string const& bytes)
{
    if (bytes.size() < 140 || bytes.compare(128, 4, "QVgn") != 0)
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[132 + i]);
    return v;
}

// Runs body in a child process (that shares nothing of this process's open
// images) and returns whether it exited with 0.
template <class Body>
bool InChild(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        // The images this process had open are not the child's to write.
        for (short ref = 1; ref < 64; ++ref)
            ResFileDiscard(ref);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PutOne(std::string const& path, int16_t id, char const* text)
{
    short r = ResFileOpen(path, true);
    return r > 0 && ResFilePut(r, kType, id, text, static_cast<long>(std::strlen(text))) && ResFileClose(r);
}

std::string Get(short r, int16_t id)
{
    long size = ResFileGetSize(r, kType, id);
    if (size < 0)
        return "<none>";
    std::string s(static_cast<size_t>(size), '\0');
    ResFileGet(r, kType, id, s.data(), size);
    return s;
}

// An image writes the records it changed over the file as another instance
// left it: records the other wrote since the open stay; a record both
// changed ends as this image has it; one this image removed goes.
TEST_F(ResourceFileTest, AClosingImageKeepsWhatAnotherInstanceWroteMeanwhile)
{
    ASSERT_TRUE(PutOne(a, 1, "one"));
    ASSERT_TRUE(PutOne(a, 2, "two"));
    short mine = ResFileOpen(a);
    ASSERT_GT(mine, 0);
    ASSERT_TRUE(InChild([&] {
        return PutOne(a, 3, "theirs") && PutOne(a, 2, "their two") && PutOne(a, 1, "their one");
    }));
    ASSERT_TRUE(ResFilePut(mine, kType, 4, "mine", 4));
    ASSERT_TRUE(ResFilePut(mine, kType, 2, "my two", 6));
    ASSERT_TRUE(ResFileRemove(mine, kType, 1));
    ASSERT_TRUE(ResFileClose(mine));

    short r = ResFileOpen(a);
    EXPECT_EQ(Get(r, 1), "<none>");
    EXPECT_EQ(Get(r, 2), "my two");
    EXPECT_EQ(Get(r, 3), "theirs");
    EXPECT_EQ(Get(r, 4), "mine");
    ResFileDiscard(r);
}

// Every write raises the file's generation; a fresh image given the state its
// list was read from is not written over another instance's change.
TEST_F(ResourceFileTest, GenerationsRiseAndAStaleWholeFileIsNotWritten)
{
    ASSERT_TRUE(PutOne(a, 1, "one"));
    uint64_t first = CounterIn(Slurp(a));
    ASSERT_TRUE(PutOne(a, 1, "one"));
    uint64_t second = CounterIn(Slurp(a));
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, first);

    short r = ResFileOpen(a);
    SResFileStamp read;
    ASSERT_TRUE(ResFileGetStamp(r, &read));
    ResFileDiscard(r);
    EXPECT_TRUE(ResFileSameStamp(read, ResFileStampOf(a)));
    EXPECT_EQ(read.counter, second);

    // Unchanged since: the whole file is replaced, and the stamp follows.
    r = ResFileOpenFresh(a, &read);
    ASSERT_TRUE(ResFilePut(r, kType, 7, "seven", 5));
    SResFileStamp written;
    ASSERT_TRUE(ResFileClose(r, &written));
    EXPECT_TRUE(ResFileSameStamp(written, ResFileStampOf(a)));
    EXPECT_FALSE(ResFileSameStamp(written, read));

    // Another instance wrote meanwhile: nothing is written.
    ASSERT_TRUE(InChild([&] { return PutOne(a, 8, "eight"); }));
    std::string theirs = Slurp(a);
    r = ResFileOpenFresh(a, &written);
    ASSERT_TRUE(ResFilePut(r, kType, 9, "nine", 4));
    EXPECT_FALSE(ResFileClose(r));
    EXPECT_EQ(ResFileError(), kResConflict);
    EXPECT_EQ(Slurp(a), theirs);

    // A missing file is a state too: made meanwhile by another, not written.
    SResFileStamp missing = ResFileStampOf(b);
    EXPECT_TRUE(missing.known);
    EXPECT_FALSE(missing.exists);
    ASSERT_TRUE(PutOne(b, 1, "first"));
    r = ResFileOpenFresh(b, &missing);
    EXPECT_FALSE(ResFileClose(r));
    EXPECT_EQ(ResFileError(), kResConflict);

    // So is deletion: only the state that was read is deleted.
    EXPECT_FALSE(ResFileDelete(a, &read));
    EXPECT_EQ(ResFileError(), kResConflict);
    EXPECT_TRUE(std::filesystem::exists(a));
    SResFileStamp now = ResFileStampOf(a);
    EXPECT_TRUE(ResFileDelete(a, &now));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(ResFileDelete(a));
}

// Reading creates nothing and changes nothing: a missing file, an empty one.
TEST_F(ResourceFileTest, ReadingNeverCreatesOrChangesAFile)
{
    short r = ResFileOpen(a, true);
    ASSERT_GT(r, 0);
    EXPECT_EQ(ResFileCount(r), 0);
    EXPECT_TRUE(ResFileClose(r));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(ResFileLockPath(a)));

    std::ofstream(b).close();
    r = ResFileOpen(b);
    ASSERT_GT(r, 0);
    EXPECT_EQ(ResFileCount(r), 0);
    EXPECT_TRUE(ResFileClose(r));
    EXPECT_EQ(std::filesystem::file_size(b), 0u);
}

// A temporary that a dead writer left is removed by the next open when no
// writer holds the lock, and kept while one does; temporaries of earlier
// versions (".<name>.XXXXXX", left before this run) go once they are old.
TEST_F(ResourceFileTest, OpeningRemovesTemporariesNoLiveWriterHolds)
{
    std::string oldTemp = (dir / ".a.data.Xy12Zq").string();
    std::string youngTemp = (dir / ".b.data.Ab34Cd").string();
    std::string stranger = (dir / ".a.data.notmine").string();
    for (std::string const& p : {oldTemp, youngTemp, stranger})
        std::ofstream(p) << "x";
    struct timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, oldTemp.c_str(), past, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, stranger.c_str(), past, 0), 0);

    ASSERT_TRUE(PutOne(a, 1, "one"));
    std::string temp = ResFileTemporaryPath(a);
    EXPECT_EQ(temp, (dir / ".a.data.new").string());
    std::ofstream(temp) << "half a file";
    {
        CFileLock writer;
        ASSERT_TRUE(writer.Lock(ResFileLockPath(a), kFileLockExclusive, 0, false));
        ResFileDiscard(ResFileOpen(a));
        EXPECT_TRUE(std::filesystem::exists(temp)) << "a live writer's temporary";
    }
    ASSERT_TRUE(PutOne(b, 1, "b"));
    ResFileDiscard(ResFileOpen(a));
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_FALSE(std::filesystem::exists(oldTemp));
    EXPECT_TRUE(std::filesystem::exists(youngTemp)) << "an earlier version's writer may still be at it";
    EXPECT_TRUE(std::filesystem::exists(stranger));
    short r = ResFileOpen(a);
    EXPECT_EQ(Get(r, 1), "one");
    ResFileDiscard(r);

    EXPECT_TRUE(ResFileIsCompanionName(".QVUser.data.lock"));
    EXPECT_TRUE(ResFileIsCompanionName(".QVUser.data.new"));
    EXPECT_TRUE(ResFileIsCompanionName(".QVUser.DATA.a1B2c3"));
    EXPECT_FALSE(ResFileIsCompanionName("QVUser.data"));
    EXPECT_FALSE(ResFileIsCompanionName(".notes.txt.lock"));
    EXPECT_FALSE(ResFileIsCompanionName(".QVUser.data.a1B2c"));
}

// A data file that is a symbolic link is written through to its target; the
// link stays a link.
TEST_F(ResourceFileTest, ALinkedDataFileIsWrittenThrough)
{
    std::filesystem::create_directories(dir / "shared");
    std::string target = (dir / "shared" / "colours.data").string();
    ASSERT_TRUE(PutOne(target, 1, "shared"));
    std::filesystem::create_symlink("shared/colours.data", a);
    ASSERT_TRUE(PutOne(a, 2, "through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(a));
    short r = ResFileOpen(target);
    EXPECT_EQ(Get(r, 1), "shared");
    EXPECT_EQ(Get(r, 2), "through the link");
    ResFileDiscard(r);
    EXPECT_EQ(ResFileLockPath(a), (dir / "shared" / ".colours.data.lock").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "shared" / ".colours.data.lock"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".a.data.lock"));
    // A whole-file rewrite goes through too.
    r = ResFileOpenFresh(a);
    ASSERT_TRUE(ResFilePut(r, kType, 3, "fresh", 5));
    ASSERT_TRUE(ResFileClose(r));
    EXPECT_TRUE(std::filesystem::is_symlink(a));
    r = ResFileOpen(target);
    EXPECT_EQ(Get(r, 1), "<none>");
    EXPECT_EQ(Get(r, 3), "fresh");
    ResFileDiscard(r);
}

// A put refused while the file was open keeps its error through the close
// that writes the rest.
TEST_F(ResourceFileTest, ARefusedPutsErrorSurvivesTheClose)
{
    short r = ResFileOpen(a, true);
    ASSERT_TRUE(ResFilePut(r, kType, 1, "kept", 4));
    std::vector<char> tooBig(16 * 1024 * 1024 + 1, 'x');
    EXPECT_FALSE(ResFilePut(r, kType, 2, tooBig.data(), static_cast<long>(tooBig.size())));
    EXPECT_TRUE(ResFileClose(r));
    EXPECT_EQ(ResFileError(), kResAddFailed);
    r = ResFileOpen(a);
    EXPECT_EQ(Get(r, 1), "kept");
    EXPECT_TRUE(ResFileClose(r));
    EXPECT_EQ(ResFileError(), kResNoErr);
}

} // namespace
