// The remote-control socket in a temporary runtime folder: its modes, the
// folder checks, stale and live sockets, peers of another user, frame limits,
// stalled frames on the fake clock and on the server's own timer, the
// connection limit and the places of peers that left, and what runs while a
// command runs or the service is limited.
#include "foundation/Memory.h"
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A private XDG_RUNTIME_DIR for one test (short, so the socket path fits).
class RuntimeDir {
public:
    // Sets up one private folder and points XDG_RUNTIME_DIR at it. The environment belongs to the
    // whole process, so two of these must not overlap in different threads, and code that reads
    // the variable has to run inside the object's lifetime.
    RuntimeDir()
    {
        // mkdtemp writes the chosen name over the six X's in place, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/qvrt.XXXXXX";
        char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        fPath = made ? made : "";
        char const* old = std::getenv("XDG_RUNTIME_DIR");
        fHadOld = old != nullptr;
        // The text is copied because the setenv below may invalidate the pointer getenv returned.
        if (old)
            fOld = old;
        setenv("XDG_RUNTIME_DIR", fPath.c_str(), 1);
    }
    // fHadOld is kept apart from fOld because an unset variable and an empty one both leave fOld
    // empty, yet have to be restored differently. The error code overload of remove_all keeps a
    // failed cleanup from throwing out of the destructor.
    ~RuntimeDir()
    {
        if (fHadOld)
            setenv("XDG_RUNTIME_DIR", fOld.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(fPath, ec);
    }
    // The constructor does not create this folder. A test either lets Start() make it or makes it
    // first with the mode, owner or link it wants to try.
    std::string Folder() const { return fPath + "/quarryview"; }
    std::string Socket() const { return Folder() + "/remote.sock"; }

private:
    std::string fPath, fOld;
    bool fHadOld = false;
};

// Keeps each dispatched command with its payload. The handler it gives out holds a pointer to the
// recorder, so a recorder must be declared before the server that uses it and must not be moved.
struct SRecorder {
    std::vector<std::pair<uint32_t, Bytes>> calls;
    CRemoteServer::Handler Handler(int result = 0)
    {
        // The payload is copied into its own vector, so a test can look at the bytes after the
        // call has returned. A payload of zero length gives an empty vector.
        return [this, result](uint32_t code, void const* p, int n) {
            calls.emplace_back(code, Bytes(static_cast<uint8_t const*>(p), static_cast<uint8_t const*>(p) + n));
            return result;
        };
    }
};

// Uses lstat, so a symbolic link would show its own mode and not its target's. The mask drops the
// file type bits and keeps the permission, set-id and sticky bits: a socket with mode 0600 yields
// exactly 0600.
mode_t ModeOf(std::string const& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The caller owns the descriptor and closes it. A failure is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the negative descriptor is then handed
// on.
int Connect(std::string const& path)
{
    std::string error;
    int const fd = RemoteConnect(path, &error);
    EXPECT_GE(fd, 0) << error;
    return fd;
}

// A single send may take just part of the buffer, so the loop goes on from where the last one
// stopped. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
// whole test program. The ASSERT leaves this helper but not the test that called it.
void Send(int fd, Bytes const& b)
{
    size_t at = 0;
    while (at < b.size()) {
        ssize_t const n = send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << std::strerror(errno);
        at += size_t(n);
    }
}

// Services the server until done() or about two seconds pass.
template <class F> bool ServiceUntil(CRemoteServer& s, F done)
{
    // 400 passes of up to 5 ms each make the two seconds. The loop stops at the first true and
    // does not ask again, which matters because conditions built on Peek use up what they read.
    // The check after the loop counts the effect of the last pass.
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        s.Service(5);
    }
    return done();
}

// What the peer sees next: a reply (its result), end of stream (-1000), or
// nothing yet (-2000).
int32_t Peek(int fd)
{
    // A zero timeout makes this a pure look that never blocks, so it can alternate with the server
    // on the same thread. Despite its name it consumes the reply: a caller has to store the
    // result, because a second call reports what comes after it.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return -2000;
    uint8_t reply[8];
    ssize_t const n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
    // When the server closes a socket that still holds unread bytes, Linux reports a reset to the
    // peer instead of a plain end of stream. Both mean that the connection is closed.
    if (n == 0 || (n < 0 && errno == ECONNRESET))
        return -1000;
    if (n != 8)
        return -2000;
    // The start value differs from the two markers above, so a reply that was not parsed cannot
    // pass for a closed or silent connection.
    int32_t result = -3000;
    EXPECT_TRUE(RemoteParseReply(reply, &result));
    return result;
}

// Stores the result inside the condition because Peek can read a reply just once. Returns -2000 if
// about two seconds pass with nothing seen, and -1000 if the server closed the connection without
// replying.
int32_t AwaitReply(CRemoteServer& s, int fd)
{
    int32_t r = -2000;
    ServiceUntil(s, [&] { return (r = Peek(fd)) != -2000; });
    return r;
}

Bytes Request(uint32_t code, Bytes const& payload)
{
    return RemoteRequestFrame(code, payload.data(), uint32_t(payload.size()));
}

} // namespace

TEST(RemoteSocket, FolderAndSocketArePrivateAndTheSocketGoesWithTheServer)
{
    RuntimeDir rt;
    SRecorder rec;
    {
        CRemoteServer server(rec.Handler(0));
        // Neither the folder nor the socket exists yet, so the modes checked next are the ones
        // Start() gave them.
        ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
        EXPECT_EQ(server.SocketPath(), rt.Socket());
        EXPECT_EQ(ModeOf(rt.Folder()), 0700u);
        EXPECT_EQ(ModeOf(rt.Socket()), 0600u);

        int const fd = Connect(rt.Socket());
        Send(fd, Request(kRemoteALIV, {}));
        EXPECT_EQ(AwaitReply(server, fd), 0); // a zero result is sent too
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].first, kRemoteALIV);
        close(fd);
    }
    // The inner block has ended, so the server's destructor has run by now. symlink_status looks
    // at the name itself, so even a dangling link left there would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rt.Socket())));
}

// Four unfit setups, each with its own RuntimeDir so that nothing of one reaches the next. Two
// have no usable runtime path, and the others have a folder with the wrong mode, a link in the
// folder's place or a foreign owner.
TEST(RemoteSocket, NoServerWithoutARuntimeFolderOrOnAFolderThatIsNotPrivate)
{
    SRecorder rec;
    {
        RuntimeDir rt;
        unsetenv("XDG_RUNTIME_DIR");
        CRemoteServer server(rec.Handler());
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::NoRuntimeDir);
        setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::NoRuntimeDir);
    }
    {
        RuntimeDir rt;
        ASSERT_EQ(mkdir(rt.Folder().c_str(), 0700), 0);
        // mkdir applies the umask to its mode, so an explicit chmod is needed to get 0755 whatever
        // the umask is.
        chmod(rt.Folder().c_str(), 0755);
        CRemoteServer server(rec.Handler());
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::UnsafeFolder);
        EXPECT_FALSE(server.Running());
        EXPECT_FALSE(fs::exists(rt.Socket()));
        EXPECT_EQ(ModeOf(rt.Folder()), 0755u); // not "repaired" behind the user's back
    }
    {
        RuntimeDir rt;
        // The link's target has the right mode and the right owner, so the link itself is the one
        // thing left to refuse. The last check shows that no socket was made behind it either.
        std::string const elsewhere = rt.Folder() + ".real";
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        ASSERT_EQ(symlink(elsewhere.c_str(), rt.Folder().c_str()), 0);
        CRemoteServer server(rec.Handler());
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::UnsafeFolder);
        EXPECT_FALSE(fs::exists(elsewhere + "/remote.sock"));
    }
    {
        RuntimeDir rt;
        ASSERT_EQ(mkdir(rt.Folder().c_str(), 0700), 0);
        // The skip returns from the test, so this block has to stay last: the three before it have
        // then already run without root.
        if (geteuid() != 0) {
            GTEST_SKIP() << "a folder of another user needs root to make";
        }
        // Root can still write to a folder it gave away, so file permissions would not stop the
        // server here. The refusal has to come from comparing the owner.
        ASSERT_EQ(chown(rt.Folder().c_str(), 65534, 65534), 0);
        CRemoteServer server(rec.Handler());
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::UnsafeFolder);
        EXPECT_FALSE(fs::exists(rt.Socket()));
    }
}

TEST(RemoteSocket, ASocketPathLongerThanTheAddressHoldsStartsNoServer)
{
    RuntimeDir rt;
    // The temporary folder's name has 16 characters, so this path has 16 + 1 + 100 = 117, and 140
    // with the folder and socket names added. Linux holds 108 bytes in sun_path. The 100-character
    // name is still short enough for mkdir to accept.
    std::string const deep = fs::path(rt.Folder()).parent_path().string() + "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    SRecorder rec;
    CRemoteServer server(rec.Handler());
    EXPECT_EQ(server.Start(), CRemoteServer::EStart::Failed);
    EXPECT_FALSE(server.Running());
    std::string error;
    // The client has to refuse such a path as well. Cutting it to fit would address a different
    // socket.
    EXPECT_EQ(RemoteConnect(deep + "/quarryview/remote.sock", &error), -1);
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST(RemoteSocket, AStaleSocketIsReplacedAndALiveOneLeftAlone)
{
    RuntimeDir rt;
    SRecorder rec;
    ASSERT_EQ(mkdir(rt.Folder().c_str(), 0700), 0);
    {
        // What a crashed instance leaves: the file of a socket nobody listens on.
        int const dead = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The copy is not bounded, so the path has to fit sun_path. Here it has 16 + 23 = 39
        // characters plus the terminator.
        std::strcpy(a.sun_path, rt.Socket().c_str());
        ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Closing a bound Unix socket leaves its file in place. A later connect is then refused,
        // which tells a stale socket from a live one.
        close(dead);
    }
    CRemoteServer first(rec.Handler(0));
    ASSERT_EQ(first.Start(), CRemoteServer::EStart::Started);

    {
        // The block ends the second server's life while the first is still running, so the checks
        // after it also cover what its destructor does to a socket that belongs to another.
        CRemoteServer second(rec.Handler(0));
        EXPECT_EQ(second.Start(), CRemoteServer::EStart::OtherInstance);
        // The first server's listen queue now holds the probe; it is served
        // like any connection that sends nothing.
    }
    // The second one's end removed nothing: the first still answers.
    ASSERT_TRUE(fs::exists(fs::symlink_status(rt.Socket())));
    int const fd = Connect(rt.Socket());
    Send(fd, Request(kRemoteALIV, {}));
    EXPECT_EQ(AwaitReply(first, fd), 0);
    close(fd);

    // A regular file in the socket's place is not ours to remove.
    first.Stop();
    // This creates a file only because Stop() has taken the socket away. Opening a socket file
    // with fopen fails on Linux.
    std::FILE* f = std::fopen(rt.Socket().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    CRemoteServer third(rec.Handler(0));
    EXPECT_EQ(third.Start(), CRemoteServer::EStart::Failed);
    EXPECT_TRUE(fs::is_regular_file(rt.Socket()));
}

// A child process plays the foreign peer while the parent services the server. The child's exit
// code says how far it got: 10 to 12 for a failed setup step, 13 for a reply it should not have
// had, 0 for a connection closed in silence.
TEST(RemoteSocket, APeerOfAnotherUserIsClosedWithNothingRead)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "dropping to another user needs root";
    RuntimeDir rt;
    SRecorder rec;
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    // Open the way as a careless administrator might; the peer check still holds.
    chmod(rt.Folder().c_str(), 0711);
    // Connecting to a Unix socket takes write permission on the socket and search permission on
    // the folders above it. With all of that granted, the file system no longer keeps the peer
    // out.
    chmod(rt.Socket().c_str(), 0666);
    chmod(fs::path(rt.Folder()).parent_path().c_str(), 0711);

    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // The child holds copies of the server and the RuntimeDir. It leaves by _exit on each path, so
    // their destructors do not run there and cannot remove the parent's socket and folder.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        int const fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, rt.Socket().c_str());
        // The kernel completes this connect by queueing it, so it succeeds although the parent has
        // not serviced the server yet.
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            _exit(11);
        Bytes const f = RemoteRequestFrame(kRemoteALIV, nullptr, 0);
        if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != ssize_t(f.size()))
            _exit(12);
        char c = 1;
        (void)!write(pipefd[1], &c, 1);
        // The server closes without a reply.
        uint8_t reply[8];
        // Blocks until the server closes the connection. Zero is an end of stream, and a negative
        // result is the reset that follows when the request was left unread; both count as
        // success.
        ssize_t const n = recv(fd, reply, sizeof reply, 0);
        _exit(n <= 0 ? 0 : 13);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 at once instead of blocking forever.
    close(pipefd[1]);
    char c = 0;
    ASSERT_EQ(read(pipefd[0], &c, 1), 1);
    close(pipefd[0]);
    int status = 0;
    // A blocking waitpid would hang: the child waits for the server to close, and the server acts
    // only when this loop services it. The condition stops at its first true, as a child can be
    // reaped just once.
    ServiceUntil(server, [&] { return waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST(RemoteSocket, PayloadLimitAndBadMagicAnswer12AndClose)
{
    RuntimeDir rt;
    SRecorder rec;
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);

    Bytes atLimit(kRemoteMaxPayload, 'a');
    atLimit.back() = 0;
    int fd = Connect(rt.Socket());
    // The whole frame is sent before the server runs, on the same thread, so header and payload
    // together have to fit in the kernel's socket buffers.
    Send(fd, Request(kRemoteALRT, atLimit));
    EXPECT_EQ(AwaitReply(server, fd), 0);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second.size(), kRemoteMaxPayload);
    close(fd);

    // One byte more: refused from its header, before the payload is read.
    Bytes header = RemoteRequestFrame(kRemoteALRT, nullptr, 0);
    // The length stands in bytes 8 to 11, highest byte first: 0, 1, 0, 1 is 1 * 65536 + 1. No
    // payload follows, so an answer shows that the server did not wait for one.
    header[8] = 0;
    header[9] = 1;
    header[10] = 0;
    header[11] = 1; // 65537
    fd = Connect(rt.Socket());
    Send(fd, header);
    EXPECT_EQ(AwaitReply(server, fd), kRemoteBadPayload);
    // The reply has been read, so a second wait is needed to see the close that comes after it.
    int32_t next = -2000;
    ServiceUntil(server, [&] { return (next = Peek(fd)) != -2000; });
    EXPECT_EQ(next, -1000);
    close(fd);

    fd = Connect(rt.Socket());
    // The frame is complete, with a known code and a length of zero, which leaves the magic as the
    // one reason to refuse it.
    Send(fd, {'Q', 'V', 'R', '2', 'A', 'L', 'I', 'V', 0, 0, 0, 0});
    EXPECT_EQ(AwaitReply(server, fd), kRemoteBadPayload);
    close(fd);
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(RemoteSocket, AStalledHalfFrameIsClosedOnTheTickClock)
{
    RuntimeDir rt;
    SRecorder rec;
    // Ticks pass here only when the test calls Advance, so the limit can be checked to the exact
    // tick without real waiting.
    CFakeTicks clock(5000);
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    int const fd = Connect(rt.Socket());
    Bytes const frame = Request(kRemoteALIV, {});
    // Seven of the header's twelve bytes: enough to begin a frame, too few to tell its length.
    Send(fd, Bytes(frame.begin(), frame.begin() + 7));
    ASSERT_TRUE(ServiceUntil(server, [&] { return server.ConnectionCount() == 1; }));
    // The count may reach 1 as soon as the connection is accepted, with the seven bytes still
    // unread. This pass lets the server take them in before the clock moves.
    server.Service(10);
    // Checks both sides of the limit: one tick short of kFrameTicks the connection still stands,
    // and at exactly kFrameTicks it is closed without a reply.
    clock.Advance(CRemoteServer::kFrameTicks - 1);
    server.Service(10);
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_EQ(Peek(fd), -2000);
    clock.Advance(1);
    server.Service(10);
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_EQ(Peek(fd), -1000);
    EXPECT_TRUE(rec.calls.empty());
    close(fd);
}

TEST(RemoteSocket, TheNinthConnectionIsClosedAtOnce)
{
    RuntimeDir rt;
    SRecorder rec;
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    std::vector<int> fds;
    for (int i = 0; i < CRemoteServer::kMaxConnections; ++i) {
        fds.push_back(Connect(rt.Socket()));
        // Waiting for each connection to be counted before making the next one ensures that all
        // places are taken when the extra peer comes.
        ASSERT_TRUE(ServiceUntil(server, [&] { return server.ConnectionCount() == i + 1; }));
    }
    // This connect succeeds because the kernel queues it. The refusal shows later, as an end of
    // stream without a reply.
    int const ninth = Connect(rt.Socket());
    int32_t seen = -2000;
    ServiceUntil(server, [&] { return (seen = Peek(ninth)) != -2000; });
    EXPECT_EQ(seen, -1000);
    EXPECT_EQ(server.ConnectionCount(), CRemoteServer::kMaxConnections);
    // The eight still work.
    Send(fds[3], Request(kRemoteALIV, {}));
    EXPECT_EQ(AwaitReply(server, fds[3]), 0);
    for (int fd : fds)
        close(fd);
    close(ninth);
}

TEST(RemoteSocket, WhileACommandRunsOnlyAliveAndVersionRunAndTheRestAnswerBusy)
{
    RuntimeDir rt;
    std::vector<std::string> events;
    // The handler has to call the server it is being passed to, which does not exist yet. It
    // captures this pointer by reference, and the pointer is set before the first command can
    // arrive.
    CRemoteServer* self = nullptr;
    int second = -1, third = -1;
    int32_t hideSeen = -2000, aliveSeen = -2000;
    CRemoteServer server([&](uint32_t code, void const*, int) {
        events.push_back("begin " + RemoteCodeText(code));
        if (code == kRemoteALRT) {
            // A modal alert's nested event loop keeps servicing the socket.
            Send(second, Request(kRemoteHIDE, {}));
            Send(third, Request(kRemoteALIV, {}));
            // Each Peek stops once its answer is in, since another call would replace the stored
            // reply with -2000. The bound on passes lets the test fail instead of hang if an
            // answer never comes.
            for (int i = 0; i < 400 && (hideSeen == -2000 || aliveSeen == -2000); ++i) {
                // Service is entered again from inside a handler here. The ALIV command comes back
                // into this same handler one level deeper, which is why its begin and end stand
                // between those of ALRT.
                self->Service(5);
                if (hideSeen == -2000)
                    hideSeen = Peek(second);
                if (aliveSeen == -2000)
                    aliveSeen = Peek(third);
            }
        }
        events.push_back("end " + RemoteCodeText(code));
        return code == kRemoteALRT ? 3 : 0;
    });
    self = &server;
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    int const first = Connect(rt.Socket());
    second = Connect(rt.Socket());
    third = Connect(rt.Socket());
    Send(first, Request(kRemoteALRT, {'h', 'i', 0}));
    EXPECT_EQ(AwaitReply(server, first), 3);
    // Both were answered while the alert was still up.
    EXPECT_EQ(hideSeen, kRemoteBusy);
    EXPECT_EQ(aliveSeen, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"begin ALRT", "begin ALIV", "end ALIV", "end ALRT"}));
    // ALRT and ALIV make two. The refused HIDE is answered without being dispatched, so it does
    // not count.
    EXPECT_EQ(server.Dispatched(), 2u);
    // Afterwards the refused command runs when sent again.
    Send(second, Request(kRemoteHIDE, {}));
    EXPECT_EQ(AwaitReply(server, second), 0);
    EXPECT_EQ(events.back(), "end HIDE");
    close(first);
    close(second);
    close(third);
}

// Sends each command over the same connection in limited mode. An unknown code is answered busy
// like the known ones that are held back, and does not reach the handler.
TEST(RemoteSocket, TheLimitedServiceRunsOnlyAliveAndVersion)
{
    RuntimeDir rt;
    SRecorder rec;
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    struct SCase {
        uint32_t code;
        Bytes payload;
        int32_t answer;
        bool runs;
    };
    std::vector<SCase> const cases = {
        {kRemoteALIV, {}, 0, true},
        {kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, false), 0, true},
        {kRemoteSCRT, RemoteSCRTPayload(1, kRemotePeerCommandLine, false), kRemoteBusy, false},
        {kRemoteALRT, RemoteTextPayload("x"), kRemoteBusy, false},
        {kRemoteQUIT, {}, kRemoteBusy, false},
        {RemoteCode("ZZZZ"), {}, kRemoteBusy, false},
    };
    int const fd = Connect(rt.Socket());
    for (SCase const& c : cases) {
        size_t const before = rec.calls.size();
        Send(fd, Request(c.code, c.payload));
        int32_t r = -2000;
        // ServiceUntil and AwaitReply service in the default mode, so the loop is written out here
        // to pass Limited on each pass.
        for (int i = 0; i < 400 && r == -2000; ++i) {
            server.Service(5, CRemoteServer::EMode::Limited);
            r = Peek(fd);
        }
        EXPECT_EQ(r, c.answer) << RemoteCodeText(c.code);
        EXPECT_EQ(rec.calls.size(), before + (c.runs ? 1 : 0)) << RemoteCodeText(c.code);
    }
    // The connection stays usable for the full service.
    Send(fd, Request(kRemoteQUIT, {}));
    EXPECT_EQ(AwaitReply(server, fd), 0);
    EXPECT_EQ(rec.calls.back().first, kRemoteQUIT);
    close(fd);
}

namespace {

// Services the server only when one of its descriptors is ready, as the
// application's event loop does; false when done() does not hold within
// limitMs (a safety net: the server says when it is there).
template <class F> bool DriveUntil(CRemoteServer& s, F done, int limitMs)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The list is built anew each round because connections come and go, and a closed
        // descriptor must not be polled.
        std::vector<pollfd> fds;
        for (int fd : s.Descriptors())
            fds.push_back({fd, POLLIN, 0});
        // The 20 ms only bound how long the loop goes without checking done() and the deadline. A
        // timeout does not lead to Service, so a stalled frame can be dropped only if a descriptor
        // becomes ready by itself.
        if (poll(fds.data(), nfds_t(fds.size()), 20) > 0)
            s.Service(0);
    }
    return true;
}

// A header promising 100 bytes, followed by ten of them.
Bytes LyingFrame()
{
    Bytes f = RemoteRequestFrame(kRemoteALRT, nullptr, 0);
    // The lowest byte of the length alone gives 100. With ten bytes following, 90 never arrive and
    // the frame stays unfinished.
    f[11] = 100;
    f.insert(f.end(), 10, 'x');
    return f;
}

} // namespace

TEST(RemoteSocket, AFrameWhoseLengthLiesIsDroppedByTheServersOwnTimer)
{
    RuntimeDir rt;
    SRecorder rec;
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    server.SetFrameTicks(12); // 200 ms: the mechanism, not the operator's 10 s
    std::vector<int> liars;
    for (int i = 0; i < CRemoteServer::kMaxConnections; ++i) {
        liars.push_back(Connect(rt.Socket()));
        Send(liars.back(), LyingFrame());
    }
    auto const start = std::chrono::steady_clock::now();
    // Nothing but the liars: no later client wakes the server.
    std::vector<int32_t> seen(liars.size(), -2000);
    bool const dropped = DriveUntil(
        server,
        [&] {
            bool all = true;
            for (size_t i = 0; i < liars.size(); ++i) {
                if (seen[i] == -2000)
                    seen[i] = Peek(liars[i]);
                // The loop does not stop at the first silent peer, so each round looks at all of
                // them. A result already stored is not read again.
                all = all && seen[i] != -2000;
            }
            return all;
        },
        20000);
    auto const took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(dropped) << "the stalled frames were never dropped";
    for (int32_t r : seen)
        EXPECT_EQ(r, -1000); // closed, no reply
    // 12 ticks at 60 a second are 12 * 1000 / 60 = 200 ms. The 20 ms taken off allow for rounding
    // between ticks and the steady clock, so a drop before 180 ms fails.
    EXPECT_GE(took, std::chrono::milliseconds(12 * 1000 / 60 - 20)) << "dropped before the limit";
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_TRUE(rec.calls.empty());

    // The places are free again: a good request is answered.
    int const good = Connect(rt.Socket());
    Send(good, Request(kRemoteALIV, {}));
    int32_t r = -2000;
    ASSERT_TRUE(DriveUntil(server, [&] { return (r = Peek(good)) != -2000; }, 20000));
    EXPECT_EQ(r, 0);
    for (int fd : liars)
        close(fd);
    close(good);
}

TEST(RemoteSocket, PeersThatHungUpFreeTheirPlacesBeforeTheNextAccept)
{
    RuntimeDir rt;
    SRecorder rec;
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    std::vector<int> fds;
    for (int i = 0; i < CRemoteServer::kMaxConnections; ++i) {
        fds.push_back(Connect(rt.Socket()));
        ASSERT_TRUE(ServiceUntil(server, [&] { return server.ConnectionCount() == i + 1; }));
    }
    // A burst of peers leaving, and a new one right behind them: the server
    // hears of all of it in one pass.
    for (int fd : fds)
        close(fd);
    // The hang-ups and this new peer all come before the next Service call. A server that accepted
    // first would still count the old peers, take this one for one too many and close it, and the
    // wait below would see -1000.
    int const next = Connect(rt.Socket());
    Send(next, Request(kRemoteALIV, {}));
    EXPECT_EQ(AwaitReply(server, next), 0);
    EXPECT_EQ(server.ConnectionCount(), 1);
    close(next);
}

TEST(RemoteSocket, ALiveServerWithAFullQueueIsLeftAloneWithoutWaiting)
{
    RuntimeDir rt;
    // Made with mode 0700 so that Start() gets past its folder check and reaches the socket.
    ASSERT_EQ(mkdir(rt.Folder().c_str(), 0700), 0);
    // Another instance that accepts nothing, its queue taken by one peer.
    int const live = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, rt.Socket().c_str());
    ASSERT_EQ(bind(live, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Linux still queues one connection at a backlog of 0. The next non-blocking connect then
    // fails at once instead of waiting, which ends the loop below.
    ASSERT_EQ(listen(live, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        int const c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(c);
            break; // the queue is full
        }
        queued.push_back(c);
    }
    ASSERT_FALSE(queued.empty());

    SRecorder rec;
    CRemoteServer server(rec.Handler(0));
    // Runs on its own thread so that a start that blocks can be noticed and released. The future's
    // get() has to come before the server goes out of scope, as the thread uses it by reference.
    auto started = std::async(std::launch::async, [&] { return server.Start(); });
    bool const ended = started.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended)
        close(live); // frees a start stuck in connect, so the test can end
    EXPECT_TRUE(ended) << "the start waited on the other instance";
    CRemoteServer::EStart const result = started.get();
    if (ended) {
        EXPECT_EQ(result, CRemoteServer::EStart::OtherInstance);
        EXPECT_TRUE(fs::exists(fs::symlink_status(rt.Socket()))); // its socket stays
        close(live);
    }
    for (int c : queued)
        close(c);
}

TEST(RemoteSocket, TheReasonForNoServerNamesWhatIsWrongWithTheRuntimeFolder)
{
    RuntimeDir rt;
    SRecorder rec;
    CRemoteServer server(rec.Handler());
    struct SCase {
        char const* value; // null: unset
        char const* said;
        char const* notSaid;
    };
    // One server object goes through three failed starts, so a failed start must leave it ready
    // for another. The notSaid text makes sure that an unset variable and a relative path are not
    // reported as each other.
    for (SCase const& c : {SCase{nullptr, "XDG_RUNTIME_DIR is not set", "absolute"},
                           SCase{"", "XDG_RUNTIME_DIR is not set", "absolute"},
                           SCase{"relative/dir", "XDG_RUNTIME_DIR is not an absolute path (\"relative/dir\")",
                                 "is not set"}}) {
        if (c.value)
            setenv("XDG_RUNTIME_DIR", c.value, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        testing::internal::CaptureStderr();
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::NoRuntimeDir);
        std::string const said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find(c.notSaid), std::string::npos) << said;
        std::string path, error;
        EXPECT_FALSE(RemoteSocketPath(&path, &error));
        // rfind with position 0 can match only at the very beginning, so the client's error has to
        // start with the same words as the server's message.
        EXPECT_EQ(error.rfind(c.said, 0), 0u) << error;
    }
}

TEST(RemoteSocket, TheClientRefusesAServerOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a server of another user needs root";
    RuntimeDir rt;
    std::string const path = fs::path(rt.Folder()).parent_path().string() + "/other.sock";
    // mkdtemp makes the folder for its owner alone. The child binds its socket after giving up
    // root, so it needs the right to create files here.
    chmod(fs::path(path).parent_path().c_str(), 0777);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        int const s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0)
            _exit(11);
        // Written after listen has succeeded, so the parent cannot connect too early and get an
        // error for the wrong reason.
        char c = 1;
        (void)!write(ready[1], &c, 1);
        int const fd = accept(s, nullptr, nullptr);
        uint8_t b[64];
        // Reads until the client closes its end, then the child exits. The parent's waitpid
        // without WNOHANG therefore relies on RemoteConnect closing the connection it refuses.
        while (fd >= 0 && recv(fd, b, sizeof b, 0) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    std::string error;
    EXPECT_EQ(RemoteConnect(path, &error), -1);
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    int status = 0;
    waitpid(child, &status, 0);
}
