// A move to another file system removes its source only if the copy equals
// it at that moment: a writer's bytes landing as the copy ends are not lost.
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
