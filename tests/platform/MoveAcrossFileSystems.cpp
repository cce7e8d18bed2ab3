// A move to another file system removes its source only if the copy equals
// it at that moment: a writer's bytes landing as the copy ends are not lost,
// nor those of a writer that kept its descriptor through the move.
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace qvtest;

namespace {

// Appends to the source the first time it is renamed or removed once its
// copy has begun: after the copy's last byte, before the source goes.
struct SGrowAtTheEnd {
    std::string source;
    std::string bytes;
    bool copied = false; // a chunk of the copy went
    bool done = false;

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<SGrowAtTheEnd*>(context);
        if (call.kind == kFileCallCopyChunk)
            self->copied = true;
        bool const touchesSource = (call.kind == kFileCallUnlink && call.path != nullptr && self->source == call.path) ||
                                   (call.kind == kFileCallRename && call.from != nullptr && self->source == call.from);
        if (self->copied && !self->done && touchesSource) {
            self->done = true;
            int const fd = open(self->source.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0) {
                EXPECT_EQ(write(fd, self->bytes.data(), self->bytes.size()), static_cast<ssize_t>(self->bytes.size()));
                close(fd);
            }
        }
        return 0;
    }
};

std::vector<std::string> Names(std::string const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(MoveAcrossFileSystems, ASourceThatGrowsAsTheCopyEndsStaysAndNothingArrives)
{
    CScratchFolder here;
    CScratchFolder there("/dev/shm");
    ASSERT_TRUE(here.Valid() && there.Valid());
    if (SameFileSystem(here.Posix(), there.Posix()))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    std::string const source = here.Posix("Page 3 C.tif");
    std::string const destination = there.Posix("Page 3 C.tif");
    std::string const page = PatternBytes(256 * 1024);
    WriteWholeFile(source, page);

    SGrowAtTheEnd grow{source, PatternBytes(4096, 9)};
    PlatformSetFileFaultHook(&SGrowAtTheEnd::Hook, &grow);
    int const err = PlatformMoveFile(source, destination, nullptr, nullptr);
    PlatformSetFileFaultHook(nullptr, nullptr);

    ASSERT_TRUE(grow.done);
    EXPECT_NE(err, 0);
    EXPECT_EQ(ReadWholeFile(source), page + grow.bytes) << "the source keeps its name and every byte";
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(Names(here.Posix()), std::vector<std::string>{"Page 3 C.tif"});
    EXPECT_TRUE(Names(there.Posix()).empty());
}

TEST(MoveAcrossFileSystems, AnUnchangedSourceGoesOnceItsCopyHasItsName)
{
    CScratchFolder here;
    CScratchFolder there("/dev/shm");
    ASSERT_TRUE(here.Valid() && there.Valid());
    if (SameFileSystem(here.Posix(), there.Posix()))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    std::string const source = here.Posix("Page 3 C.tif");
    std::string const destination = there.Posix("Page 3 C.tif");
    std::string const page = PatternBytes(256 * 1024, 3);
    WriteWholeFile(source, page);

    EXPECT_EQ(PlatformMoveFile(source, destination, nullptr, nullptr), 0);
    EXPECT_EQ(ReadWholeFile(destination), page);
    EXPECT_TRUE(Names(here.Posix()).empty());
    EXPECT_EQ(Names(there.Posix()), std::vector<std::string>{"Page 3 C.tif"});
}

// Another process's descriptors, held through the move: a writer's appends
// land as the copy takes the destination's name, after every comparison of
// the source that precedes it.
struct SHeldDescriptors {
    std::string source;
    std::string destination;
    int writer = -1;
    std::string bytes;
    bool refuseLease = false;
    bool wrote = false;

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<SHeldDescriptors*>(context);
        if (call.kind == kFileCallLease && self->refuseLease)
            return EINVAL; // a file system that gives no leases
        // The copy taking the destination's name (not the first try of a
        // plain rename from the source).
        if (call.kind == kFileCallRename && call.path != nullptr && self->destination == call.path &&
            call.from != nullptr && self->source != call.from && self->writer >= 0 && !self->wrote) {
            self->wrote = true;
            EXPECT_EQ(write(self->writer, self->bytes.data(), self->bytes.size()),
                      static_cast<ssize_t>(self->bytes.size()));
        }
        return 0;
    }
};

struct SHeldCase {
    char const* name;
    bool writer;       // a writer keeps a descriptor open for appending
    bool reader;       // a reader keeps a descriptor open
    bool refuseLease;  // the file system gives no lease
    bool moved;
};

TEST(MoveAcrossFileSystems, AWriterHoldingItsDescriptorKeepsTheSourceAndEveryByte)
{
    SHeldCase const cases[] = {
        {"writer, leases", true, false, false, false},
        {"writer, no leases", true, false, true, false},
        {"reader, leases", false, true, false, true},
        {"reader, no leases", false, true, true, true},
        {"nobody, no leases", false, false, true, true},
    };
    for (SHeldCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder here;
        CScratchFolder there("/dev/shm");
        ASSERT_TRUE(here.Valid() && there.Valid());
        if (SameFileSystem(here.Posix(), there.Posix()))
            GTEST_SKIP() << "/dev/shm and the test folder are one file system";
        std::string const source = here.Posix("Page 4 K.tif");
        std::string const destination = there.Posix("Page 4 K.tif");
        std::string const page = PatternBytes(192 * 1024, 5);
        WriteWholeFile(source, page);

        SHeldDescriptors held;
        held.source = source;
        held.destination = destination;
        held.bytes = PatternBytes(3000, 11);
        held.refuseLease = c.refuseLease;
        if (c.writer)
            held.writer = open(source.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        int const reader = c.reader ? open(source.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        ASSERT_TRUE(!c.writer || held.writer >= 0);
        ASSERT_TRUE(!c.reader || reader >= 0);

        PlatformSetFileFaultHook(&SHeldDescriptors::Hook, &held);
        int const err = PlatformMoveFile(source, destination, nullptr, nullptr);
        PlatformSetFileFaultHook(nullptr, nullptr);

        std::string const written = page + (held.wrote ? held.bytes : std::string());
        if (c.moved) {
            EXPECT_EQ(err, 0);
            EXPECT_TRUE(ReadWholeFile(destination) == page);
            EXPECT_TRUE(Names(here.Posix()).empty());
            EXPECT_EQ(Names(there.Posix()), std::vector<std::string>{"Page 4 K.tif"});
        } else {
            EXPECT_EQ(err, EBUSY);
            // The writer goes on through its descriptor: its file is the
            // source, under its own name, with every byte.
            std::string const more = PatternBytes(700, 13);
            EXPECT_EQ(write(held.writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
            std::string const kept = ReadWholeFile(source);
            EXPECT_EQ(kept.size(), written.size() + more.size());
            EXPECT_TRUE(kept == written + more);
            EXPECT_EQ(Names(here.Posix()), std::vector<std::string>{"Page 4 K.tif"});
            EXPECT_FALSE(std::filesystem::exists(destination));
            EXPECT_TRUE(Names(there.Posix()).empty()) << "no copy left behind";
        }
        if (held.writer >= 0)
            close(held.writer);
        if (reader >= 0)
            close(reader);
    }
}

} // namespace
