// The remote-control socket in a temporary runtime folder: its modes, the
// folder checks, stale and live sockets, peers of another user, frame limits,
// stalled frames on the fake clock, the connection limit, and one command at
// a time when the handler services the server again.
#include "foundation/Memory.h"
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    RuntimeDir()
    {
        char tmpl[] = "/tmp/qvrt.XXXXXX";
        char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        fPath = made ? made : "";
        char const* old = std::getenv("XDG_RUNTIME_DIR");
        fHadOld = old != nullptr;
        if (old)
            fOld = old;
        setenv("XDG_RUNTIME_DIR", fPath.c_str(), 1);
    }
    ~RuntimeDir()
    {
        if (fHadOld)
            setenv("XDG_RUNTIME_DIR", fOld.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(fPath, ec);
    }
    std::string Folder() const { return fPath + "/quarryview"; }
    std::string Socket() const { return Folder() + "/remote.sock"; }

private:
    std::string fPath, fOld;
    bool fHadOld = false;
};

struct SRecorder {
    std::vector<std::pair<uint32_t, Bytes>> calls;
    CRemoteServer::Handler Handler(int result = 0)
    {
        return [this, result](uint32_t code, void const* p, int n) {
            calls.emplace_back(code, Bytes(static_cast<uint8_t const*>(p), static_cast<uint8_t const*>(p) + n));
            return result;
        };
    }
};

mode_t ModeOf(std::string const& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

int Connect(std::string const& path)
{
    std::string error;
    int const fd = RemoteConnect(path, &error);
    EXPECT_GE(fd, 0) << error;
    return fd;
}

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
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return -2000;
    uint8_t reply[8];
    ssize_t const n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno == ECONNRESET))
        return -1000;
    if (n != 8)
        return -2000;
    int32_t result = -3000;
    EXPECT_TRUE(RemoteParseReply(reply, &result));
    return result;
}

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
    EXPECT_FALSE(fs::exists(fs::symlink_status(rt.Socket())));
}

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
        chmod(rt.Folder().c_str(), 0755);
        CRemoteServer server(rec.Handler());
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::UnsafeFolder);
        EXPECT_FALSE(server.Running());
        EXPECT_FALSE(fs::exists(rt.Socket()));
        EXPECT_EQ(ModeOf(rt.Folder()), 0755u); // not "repaired" behind the user's back
    }
    {
        RuntimeDir rt;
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
        if (geteuid() != 0) {
            GTEST_SKIP() << "a folder of another user needs root to make";
        }
        ASSERT_EQ(chown(rt.Folder().c_str(), 65534, 65534), 0);
        CRemoteServer server(rec.Handler());
        EXPECT_EQ(server.Start(), CRemoteServer::EStart::UnsafeFolder);
        EXPECT_FALSE(fs::exists(rt.Socket()));
    }
}

TEST(RemoteSocket, ASocketPathLongerThanTheAddressHoldsStartsNoServer)
{
    RuntimeDir rt;
    std::string const deep = fs::path(rt.Folder()).parent_path().string() + "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    SRecorder rec;
    CRemoteServer server(rec.Handler());
    EXPECT_EQ(server.Start(), CRemoteServer::EStart::Failed);
    EXPECT_FALSE(server.Running());
    std::string error;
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
        std::strcpy(a.sun_path, rt.Socket().c_str());
        ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(dead);
    }
    CRemoteServer first(rec.Handler(0));
    ASSERT_EQ(first.Start(), CRemoteServer::EStart::Started);

    {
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
    std::FILE* f = std::fopen(rt.Socket().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    CRemoteServer third(rec.Handler(0));
    EXPECT_EQ(third.Start(), CRemoteServer::EStart::Failed);
    EXPECT_TRUE(fs::is_regular_file(rt.Socket()));
}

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
    chmod(rt.Socket().c_str(), 0666);
    chmod(fs::path(rt.Folder()).parent_path().c_str(), 0711);

    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        int const fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, rt.Socket().c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            _exit(11);
        Bytes const f = RemoteRequestFrame(kRemoteALIV, nullptr, 0);
        if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != ssize_t(f.size()))
            _exit(12);
        char c = 1;
        (void)!write(pipefd[1], &c, 1);
        // The server closes without a reply.
        uint8_t reply[8];
        ssize_t const n = recv(fd, reply, sizeof reply, 0);
        _exit(n <= 0 ? 0 : 13);
    }
    close(pipefd[1]);
    char c = 0;
    ASSERT_EQ(read(pipefd[0], &c, 1), 1);
    close(pipefd[0]);
    int status = 0;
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
    Send(fd, Request(kRemoteALRT, atLimit));
    EXPECT_EQ(AwaitReply(server, fd), 0);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second.size(), kRemoteMaxPayload);
    close(fd);

    // One byte more: refused from its header, before the payload is read.
    Bytes header = RemoteRequestFrame(kRemoteALRT, nullptr, 0);
    header[8] = 0;
    header[9] = 1;
    header[10] = 0;
    header[11] = 1; // 65537
    fd = Connect(rt.Socket());
    Send(fd, header);
    EXPECT_EQ(AwaitReply(server, fd), kRemoteBadPayload);
    int32_t next = -2000;
    ServiceUntil(server, [&] { return (next = Peek(fd)) != -2000; });
    EXPECT_EQ(next, -1000);
    close(fd);

    fd = Connect(rt.Socket());
    Send(fd, {'Q', 'V', 'R', '2', 'A', 'L', 'I', 'V', 0, 0, 0, 0});
    EXPECT_EQ(AwaitReply(server, fd), kRemoteBadPayload);
    close(fd);
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(RemoteSocket, AStalledHalfFrameIsClosedOnTheTickClock)
{
    RuntimeDir rt;
    SRecorder rec;
    CFakeTicks clock(5000);
    CRemoteServer server(rec.Handler(0));
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    int const fd = Connect(rt.Socket());
    Bytes const frame = Request(kRemoteALIV, {});
    Send(fd, Bytes(frame.begin(), frame.begin() + 7));
    ASSERT_TRUE(ServiceUntil(server, [&] { return server.ConnectionCount() == 1; }));
    server.Service(10);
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
        ASSERT_TRUE(ServiceUntil(server, [&] { return server.ConnectionCount() == i + 1; }));
    }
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

TEST(RemoteSocket, ACommandArrivingWhileOneRunsWaitsForItsEnd)
{
    RuntimeDir rt;
    std::vector<std::string> events;
    CRemoteServer* self = nullptr;
    int second = -1;
    CRemoteServer server([&](uint32_t code, void const*, int) {
        events.push_back("begin " + RemoteCodeText(code));
        if (code == kRemoteALRT) {
            // A modal alert's nested event loop keeps servicing the socket.
            Send(second, Request(kRemoteHIDE, {}));
            for (int i = 0; i < 40; ++i)
                self->Service(5);
        }
        events.push_back("end " + RemoteCodeText(code));
        return code == kRemoteALRT ? 0 : 4;
    });
    self = &server;
    ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    int const first = Connect(rt.Socket());
    second = Connect(rt.Socket());
    Send(first, Request(kRemoteALRT, {'h', 'i', 0}));
    EXPECT_EQ(AwaitReply(server, first), 0);
    EXPECT_EQ(AwaitReply(server, second), 4);
    EXPECT_EQ(events, (std::vector<std::string>{"begin ALRT", "end ALRT", "begin HIDE", "end HIDE"}));
    close(first);
    close(second);
}

TEST(RemoteSocket, TheClientRefusesAServerOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a server of another user needs root";
    RuntimeDir rt;
    std::string const path = fs::path(rt.Folder()).parent_path().string() + "/other.sock";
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
        char c = 1;
        (void)!write(ready[1], &c, 1);
        int const fd = accept(s, nullptr, nullptr);
        uint8_t b[64];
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
