// Locks between program instances: exclusive and shared locks that exclude
// each other across open file descriptions (two processes, or two objects in
// one), bounded waits, probes, release on death, and the lock file's creation.
#include "platform/FileLock.h"

#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// Which locks a second holder gets while a first one holds another.
TEST(FileLock, ExclusiveExcludesEverythingSharedOnlyExclusive)
{
    CScratchFolder folder;
    std::string path = folder.Posix("list.lock");
    struct SCase {
        FileLock_Type held, wanted;
        bool granted;
    } const cases[] = {
        {kFileLockExclusive, kFileLockExclusive, false},
        {kFileLockExclusive, kFileLockShared, false},
        {kFileLockShared, kFileLockExclusive, false},
        {kFileLockShared, kFileLockShared, true},
    };
    for (SCase const& c : cases) {
        CFileLock first, second;
        ASSERT_TRUE(first.Lock(path, c.held, 0, true));
        EXPECT_EQ(second.Lock(path, c.wanted, 0, false), c.granted);
        if (!c.granted) {
            EXPECT_EQ(second.Error(), EWOULDBLOCK);
            EXPECT_FALSE(second.Held());
            EXPECT_TRUE(FileLockIsHeld(path, c.wanted));
        }
        first.Unlock();
        // Only a granted second lock is left.
        EXPECT_EQ(FileLockIsHeld(path, kFileLockExclusive), c.granted);
    }
}

// Unlike a POSIX record lock, the lock is not dropped when the process closes
// some other descriptor of the same file.
TEST(FileLock, ClosingAnotherDescriptorOfTheFileKeepsTheLock)
{
    CScratchFolder folder;
    std::string path = folder.Posix("keep.lock");
    CFileLock held;
    ASSERT_TRUE(held.Lock(path, kFileLockExclusive, 0, true));
    int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    close(other);
    CFileLock probe;
    EXPECT_FALSE(probe.Lock(path, kFileLockExclusive, 0, false));

    // A descriptor the caller holds: locked in place, and left open.
    std::string data = folder.Posix("data");
    qvtest::WriteWholeFile(data, "x");
    int fd = open(data.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        CFileLock reading;
        ASSERT_TRUE(reading.LockDescriptor(fd, kFileLockShared, 0));
        EXPECT_TRUE(FileLockIsHeld(data, kFileLockExclusive));
        EXPECT_FALSE(FileLockIsHeld(data, kFileLockShared));
    }
    EXPECT_FALSE(FileLockIsHeld(data, kFileLockExclusive));
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor stays open";
    close(fd);
}

TEST(FileLock, AWaitEndsWhenTheHolderLetsGoOrWhenItRunsOut)
{
    CScratchFolder folder;
    std::string path = folder.Posix("wait.lock");
    CFileLock holder;
    ASSERT_TRUE(holder.Lock(path, kFileLockExclusive, 0, true));

    // A holder that never lets go: the wait runs out with ETIMEDOUT.
    CFileLock waiter;
    EXPECT_FALSE(waiter.Lock(path, kFileLockExclusive, 30, false));
    EXPECT_EQ(waiter.Error(), ETIMEDOUT);

    // One that lets go meanwhile: the waiter gets the lock.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        holder.Unlock();
    });
    EXPECT_TRUE(waiter.Lock(path, kFileLockExclusive, 60000, false));
    release.join();
    EXPECT_TRUE(waiter.Held());
}

// A process that dies, however it dies, leaves no lock behind.
TEST(FileLock, AKilledHoldersLockIsGone)
{
    CScratchFolder folder;
    std::string path = folder.Posix("died.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFileLock mine;
        char ok = mine.Lock(path, kFileLockExclusive, 0, true) ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    CFileLock probe;
    EXPECT_FALSE(probe.Lock(path, kFileLockShared, 0, false));
    EXPECT_EQ(probe.Error(), EWOULDBLOCK);
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
    EXPECT_TRUE(probe.Lock(path, kFileLockExclusive, 0, false));
    close(ready[0]);
    close(ready[1]);
}

TEST(FileLock, TheLockFileIsMadeOnlyWhenAskedAndNeverThroughALink)
{
    CScratchFolder folder;
    std::string path = folder.Posix("new.lock");
    CFileLock lock;
    EXPECT_FALSE(lock.Lock(path, kFileLockExclusive, 0, false));
    EXPECT_EQ(lock.Error(), ENOENT);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(lock.Lock(path, kFileLockExclusive, 0, true));
    EXPECT_TRUE(fs::is_regular_file(path));
    lock.Unlock();

    std::string elsewhere = folder.Posix("target");
    qvtest::WriteWholeFile(elsewhere, "keep");
    std::string link = folder.Posix("link.lock");
    fs::create_symlink(elsewhere, link);
    EXPECT_FALSE(lock.Lock(link, kFileLockExclusive, 0, true));
    EXPECT_EQ(lock.Error(), ELOOP);
    EXPECT_FALSE(FileLockIsHeld(elsewhere, kFileLockShared));
    EXPECT_FALSE(FileLockIsHeld(folder.Posix("missing"), kFileLockShared));
}

} // namespace
