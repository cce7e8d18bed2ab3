#include "foundation/net/RemoteServer.h"

#include "foundation/Memory.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kFolderName[] = "quarryview";
constexpr char kSocketName[] = "remote.sock";

void Complain(char const* what, std::string const& detail)
{
    std::fprintf(stderr, "quarryview: remote control: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
}

std::string ErrnoText()
{
    return std::strerror(errno);
}

bool FillAddress(std::string const& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerUser(int fd, uid_t* uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    *uid = cred.uid;
    return true;
}

// Writes all of data or fails; the socket may be non-blocking, so a full
// buffer is waited on with poll up to the deadline.
bool SendAll(int fd, uint8_t const* data, size_t n, std::chrono::steady_clock::time_point deadline)
{
    while (n > 0) {
        ssize_t const w = send(fd, data, n, MSG_NOSIGNAL);
        if (w > 0) {
            data += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            CBatonRelease unlocked;
            poll(&p, 1, int(left.count()));
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

bool RemoteSocketPath(std::string* path, std::string* error)
{
    char const* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] == 0) {
        *error = "XDG_RUNTIME_DIR is not set";
        return false;
    }
    if (dir[0] != '/') {
        *error = std::string("XDG_RUNTIME_DIR is not an absolute path (\"") + dir + "\")";
        return false;
    }
    std::string p = dir;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    *path = p + "/" + kFolderName + "/" + kSocketName;
    return true;
}

struct CRemoteServer::SConnection {
    int fd = -1;
    CRemoteFrameReader reader;
    unsigned frameStart = 0; // ticks when the wait for the current frame began
    bool closing = false;
    bool running = false; // its request is in the handler; its reply is due
    unsigned long serial = 0; // tells it from a later connection at the same address
};

bool CRemoteServer::RunsWhileBusy(uint32_t code)
{
    return code == kRemoteALIV || code == kRemoteVERS;
}

bool CRemoteServer::Reading(SConnection const& c)
{
    return !c.closing && !c.running && c.reader.State() == CRemoteFrameReader::EState::Incomplete;
}

CRemoteServer::CRemoteServer(Handler handler) : fHandler(std::move(handler)) {}

CRemoteServer::~CRemoteServer()
{
    Stop();
}

char const* CRemoteServer::StartText(EStart e)
{
    switch (e) {
    case EStart::Started: return "started";
    case EStart::NoRuntimeDir: return "XDG_RUNTIME_DIR is not set or not absolute; remote control is off";
    case EStart::UnsafeFolder: return "the socket folder is not a private folder of this user; remote control is off";
    case EStart::OtherInstance: return "another instance answers on the socket; remote control is off";
    case EStart::Failed: return "the socket could not be made; remote control is off";
    }
    return "";
}

CRemoteServer::EStart CRemoteServer::Start()
{
    Stop();
    std::string path, error;
    if (!RemoteSocketPath(&path, &error)) {
        Complain((error + "; remote control is off").c_str(), "");
        return EStart::NoRuntimeDir;
    }
    std::string const folder = path.substr(0, path.size() - sizeof kSocketName);

    // The folder: ours alone, never a link to somewhere else.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Complain(StartText(EStart::UnsafeFolder), folder + ": " + ErrnoText());
        return EStart::UnsafeFolder;
    }
    int const dirfd = open(folder.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        Complain(StartText(EStart::UnsafeFolder), folder + ": " + ErrnoText());
        return EStart::UnsafeFolder;
    }
    struct stat ds {};
    bool const dirOK = fstat(dirfd, &ds) == 0 && S_ISDIR(ds.st_mode) && ds.st_uid == geteuid() &&
                       (ds.st_mode & 077) == 0;
    close(dirfd);
    if (!dirOK) {
        Complain(StartText(EStart::UnsafeFolder), folder + ": not a directory of this user with mode 0700");
        return EStart::UnsafeFolder;
    }

    sockaddr_un addr;
    if (!FillAddress(path, &addr)) {
        Complain(StartText(EStart::Failed), path + ": path too long for a socket");
        return EStart::Failed;
    }
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Complain(StartText(EStart::Failed), ErrnoText());
        return EStart::Failed;
    }
    auto fail = [&](EStart e, std::string const& why) {
        close(fd);
        Complain(StartText(e), why);
        return e;
    };
    for (int attempt = 0;; ++attempt) {
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            break;
        if (errno != EADDRINUSE || attempt > 0)
            return fail(EStart::Failed, path + ": " + ErrnoText());
        // Something is there: a live server of another instance, a stale
        // socket left by a crash, or a file that is not ours to remove.
        struct stat ss {};
        if (lstat(path.c_str(), &ss) != 0 || !S_ISSOCK(ss.st_mode) || ss.st_uid != geteuid())
            return fail(EStart::Failed, path + ": exists and is not a socket of this user");
        // Without blocking: a live server whose queue is full (busy, or held
        // by careless peers) must not hold this start.
        int const probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0)
            return fail(EStart::Failed, ErrnoText());
        int const r = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        int const why = errno;
        close(probe);
        if (r == 0 || why == EAGAIN || why == EINPROGRESS)
            return fail(EStart::OtherInstance, path);
        if (why != ECONNREFUSED)
            return fail(EStart::Failed, path + ": " + std::strerror(why));
        unlink(path.c_str());
    }
    int const timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0 || timer < 0) {
        int const why = errno;
        unlink(path.c_str());
        if (timer >= 0)
            close(timer);
        return fail(EStart::Failed, path + ": " + std::strerror(why));
    }
    struct stat ss {};
    if (lstat(path.c_str(), &ss) == 0) {
        fSocketDev = uint64_t(ss.st_dev);
        fSocketIno = uint64_t(ss.st_ino);
    }
    fListen = fd;
    fTimer = timer;
    fPath = path;
    return EStart::Started;
}

void CRemoteServer::Stop()
{
    while (!fConnections.empty())
        CloseConnection(fConnections.size() - 1);
    if (fTimer >= 0) {
        close(fTimer);
        fTimer = -1;
    }
    if (fListen >= 0) {
        close(fListen);
        fListen = -1;
        // Only the file this server made: another instance may have replaced it.
        struct stat ss {};
        if (lstat(fPath.c_str(), &ss) == 0 && S_ISSOCK(ss.st_mode) && uint64_t(ss.st_dev) == fSocketDev &&
            uint64_t(ss.st_ino) == fSocketIno)
            unlink(fPath.c_str());
    }
}

std::vector<int> CRemoteServer::Descriptors() const
{
    std::vector<int> fds;
    if (fListen >= 0)
        fds.push_back(fListen);
    if (fTimer >= 0)
        fds.push_back(fTimer);
    for (auto const& c : fConnections)
        if (Reading(*c))
            fds.push_back(c->fd);
    return fds;
}

int CRemoteServer::ConnectionCount() const
{
    return int(fConnections.size());
}

void CRemoteServer::CloseConnection(size_t index)
{
    close(fConnections[index]->fd);
    fConnections.erase(fConnections.begin() + long(index));
}

void CRemoteServer::CloseMarked()
{
    // A running command's connection stays until its reply is sent.
    for (size_t i = fConnections.size(); i-- > 0;)
        if (fConnections[i]->closing && !fConnections[i]->running)
            CloseConnection(i);
}

void CRemoteServer::Accept()
{
    for (;;) {
        int const fd = accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        uid_t uid = 0;
        if (!PeerUser(fd, &uid) || uid != geteuid()) {
            Complain("closed a connection from another user", "uid " + std::to_string(uid));
            close(fd);
            continue;
        }
        // Peers that have hung up free their places first.
        if (int(fConnections.size()) >= kMaxConnections)
            ReapHungUp();
        if (int(fConnections.size()) >= kMaxConnections) {
            Complain("too many connections; closed one", "");
            close(fd);
            continue;
        }
        auto c = std::make_unique<SConnection>();
        c->fd = fd;
        c->serial = ++fSerial;
        c->frameStart = GetTicks();
        fConnections.push_back(std::move(c));
    }
}

void CRemoteServer::ReapHungUp()
{
    std::vector<pollfd> fds;
    std::vector<SConnection*> polled;
    for (auto const& c : fConnections)
        if (Reading(*c)) {
            fds.push_back({c->fd, POLLIN, 0});
            polled.push_back(c.get());
        }
    if (!fds.empty() && poll(fds.data(), nfds_t(fds.size()), 0) > 0)
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ReadFrom(*polled[i]);
    CloseMarked();
}

void CRemoteServer::ReadFrom(SConnection& c)
{
    uint8_t buffer[16384];
    while (!c.closing && c.reader.State() == CRemoteFrameReader::EState::Incomplete) {
        size_t const want = std::min(c.reader.Needed(), sizeof buffer);
        ssize_t const n = recv(c.fd, buffer, want, 0);
        if (n == 0) {
            c.closing = true;
            return;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                c.closing = true;
            return;
        }
        c.reader.Feed(buffer, size_t(n));
    }
    if (c.reader.State() == CRemoteFrameReader::EState::Bad) {
        // A wrong magic or an over-long payload: nothing of it is run.
        Reply(c, kRemoteBadPayload);
        c.closing = true;
    }
}

void CRemoteServer::Reply(SConnection& c, int32_t result)
{
    uint8_t out[kRemoteReplySize];
    RemoteReplyFrame(result, out);
    if (!SendAll(c.fd, out, sizeof out, std::chrono::steady_clock::now() + std::chrono::seconds(1)))
        c.closing = true;
}

bool CRemoteServer::DispatchOne(bool limited)
{
    for (auto& ptr : fConnections) {
        SConnection* c = ptr.get();
        if (c->closing || c->running || c->reader.State() != CRemoteFrameReader::EState::Complete)
            continue;
        uint32_t const code = c->reader.Code();
        if (limited && !RunsWhileBusy(code)) {
            // Another command or a dialog holds the program: said at once,
            // rather than leaving the peer waiting on an operator.
            c->reader.Reset();
            c->frameStart = GetTicks();
            Reply(*c, kRemoteBusy);
            return true;
        }
        // Keep the request: a nested Service may read further connections
        // (never this one: it is not read while it runs) and change the list.
        std::vector<uint8_t> const payload = c->reader.Payload();
        unsigned long const serial = c->serial;
        c->running = true;
        ++fRunning;
        ++fDispatched;
        int32_t result = kRemoteFailed;
        try {
            result = fHandler ? fHandler(code, payload.data(), int(payload.size())) : kRemoteUnknownCommand;
        } catch (...) {
            result = kRemoteFailed;
        }
        --fRunning;
        // The list may have changed while the handler ran (a Stop closes all):
        // the connection is answered only if it is still there.
        for (auto& again : fConnections)
            if (again->serial == serial) {
                c = again.get();
                c->running = false;
                c->reader.Reset();
                c->frameStart = GetTicks();
                Reply(*c, result);
                break;
            }
        return true;
    }
    return false;
}

void CRemoteServer::CheckStalls()
{
    unsigned const now = GetTicks();
    for (auto& c : fConnections)
        if (Reading(*c) && now - c->frameStart >= fFrameTicks) {
            Complain("closed a connection whose request stalled", "");
            c->closing = true;
        }
}

void CRemoteServer::ArmTimer()
{
    if (fTimer < 0)
        return;
    // The earliest stall among the frames being read; none disarms.
    unsigned const now = GetTicks();
    long left = LONG_MAX;
    for (auto const& c : fConnections)
        if (Reading(*c))
            left = std::min(left, long(int(c->frameStart + fFrameTicks - now)));
    itimerspec due{};
    if (left != LONG_MAX) {
        long const ms = left <= 0 ? 1 : (left * 1000 + 59) / 60;
        due.it_value.tv_sec = ms / 1000;
        due.it_value.tv_nsec = (ms % 1000) * 1000000;
    }
    timerfd_settime(fTimer, 0, &due, nullptr);
}

void CRemoteServer::Service(int timeoutMs, EMode mode)
{
    if (fListen < 0)
        return;
    std::vector<pollfd> fds;
    fds.push_back({fListen, POLLIN, 0});
    fds.push_back({fTimer, POLLIN, 0});
    // A connection whose request waits or runs is not read further.
    std::vector<SConnection*> polled;
    for (auto const& c : fConnections)
        if (Reading(*c)) {
            fds.push_back({c->fd, POLLIN, 0});
            polled.push_back(c.get());
        }
    int n;
    {
        CBatonRelease unlocked;
        n = poll(fds.data(), nfds_t(fds.size()), timeoutMs < 0 ? 0 : timeoutMs);
    }
    if (n > 0) {
        if (fds[1].revents & POLLIN) {
            uint64_t expirations = 0;
            (void)!read(fTimer, &expirations, sizeof expirations);
        }
        // Read the connections polled before accepting new ones: nothing has
        // changed the list since the poll.
        for (size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ReadFrom(*polled[i - 2]);
        CloseMarked();
        if (fds[0].revents & POLLIN)
            Accept();
    }
    CheckStalls();
    CloseMarked();
    // Inside a running command only what cannot disturb it runs.
    bool const limited = mode == EMode::Limited || fRunning > 0;
    while (fListen >= 0 && DispatchOne(limited))
        CloseMarked();
    ArmTimer();
}

// ---- Client ----

int RemoteConnect(std::string const& path, std::string* error)
{
    sockaddr_un addr;
    if (!FillAddress(path, &addr)) {
        *error = path + ": path too long for a socket";
        return -1;
    }
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = ErrnoText();
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = path + ": " + ErrnoText();
        close(fd);
        return -1;
    }
    uid_t uid = 0;
    if (!PeerUser(fd, &uid) || uid != geteuid()) {
        *error = path + ": the server runs as another user";
        close(fd);
        return -1;
    }
    return fd;
}

bool RemoteRequest(int fd, uint32_t code, std::vector<uint8_t> const& payload, int timeoutMs, int32_t* result,
                   std::string* error)
{
    using Clock = std::chrono::steady_clock;
    auto const deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> const frame = RemoteRequestFrame(code, payload.data(), uint32_t(payload.size()));
    if (!SendAll(fd, frame.data(), frame.size(), deadline)) {
        *error = "sending the request failed";
        return false;
    }
    uint8_t reply[kRemoteReplySize];
    size_t have = 0;
    while (have < sizeof reply) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            *error = "no reply in time";
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        int r;
        {
            CBatonRelease unlocked;
            r = poll(&p, 1, int(left));
        }
        if (r < 0 && errno != EINTR) {
            *error = ErrnoText();
            return false;
        }
        if (r <= 0)
            continue;
        ssize_t const n = recv(fd, reply + have, sizeof reply - have, MSG_DONTWAIT);
        if (n == 0) {
            *error = "the server closed the connection";
            return false;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            *error = ErrnoText();
            return false;
        }
        have += size_t(n);
    }
    if (!RemoteParseReply(reply, result)) {
        *error = "the reply is not of this protocol";
        return false;
    }
    return true;
}
