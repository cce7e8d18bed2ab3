// ALIV round trips through the remote-control socket: the server serviced on
// a thread of its own as the shell's event loop would, the client in this
// thread. Three cases, taken side by side in interleaved rounds:
//   connect per command  what quarryview-remote does (connect, peer check,
//                        request, reply, close)
//   one connection       requests back to back on one connection
//   raw reference        a 12-byte request and an 8-byte reply over a plain
//                        socketpair between two threads: the floor the
//                        kernel sets for one round trip, no framing at all
// main prints microseconds per command (min and median of the rounds); the
// aim is well under a millisecond.
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"

#include "BenchTiming.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPerRound = 400;
constexpr int kRounds = 15;

bool Ask(int fd)
{
    int32_t result = -1;
    std::string error;
    return RemoteRequest(fd, kRemoteALIV, {}, 5000, &result, &error) && result == 0;
}

double ConnectPerCommand(std::string const& path)
{
    double const t0 = qvbench::WallSeconds();
    for (int i = 0; i < kPerRound; ++i) {
        std::string error;
        int const fd = RemoteConnect(path, &error);
        if (fd < 0 || !Ask(fd)) {
            std::fprintf(stderr, "round trip failed: %s\n", error.c_str());
            std::exit(1);
        }
        close(fd);
    }
    return (qvbench::WallSeconds() - t0) / kPerRound * 1e6;
}

double OneConnection(std::string const& path)
{
    std::string error;
    int const fd = RemoteConnect(path, &error);
    double const t0 = qvbench::WallSeconds();
    for (int i = 0; i < kPerRound; ++i)
        if (!Ask(fd)) {
            std::fprintf(stderr, "round trip failed\n");
            std::exit(1);
        }
    double const us = (qvbench::WallSeconds() - t0) / kPerRound * 1e6;
    close(fd);
    return us;
}

double RawReference()
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        std::exit(1);
    std::thread peer([&] {
        uint8_t in[12];
        uint8_t const out[8] = {'Q', 'V', 'R', '1', 0, 0, 0, 0};
        for (int i = 0; i < kPerRound; ++i) {
            size_t have = 0;
            while (have < sizeof in) {
                ssize_t const n = read(sv[1], in + have, sizeof in - have);
                if (n <= 0)
                    return;
                have += size_t(n);
            }
            if (write(sv[1], out, sizeof out) != ssize_t(sizeof out))
                return;
        }
    });
    std::vector<uint8_t> const req = RemoteRequestFrame(kRemoteALIV, nullptr, 0);
    double const t0 = qvbench::WallSeconds();
    for (int i = 0; i < kPerRound; ++i) {
        if (write(sv[0], req.data(), req.size()) != ssize_t(req.size()))
            std::exit(1);
        uint8_t reply[8];
        size_t have = 0;
        while (have < sizeof reply) {
            ssize_t const n = read(sv[0], reply + have, sizeof reply - have);
            if (n <= 0)
                std::exit(1);
            have += size_t(n);
        }
    }
    double const us = (qvbench::WallSeconds() - t0) / kPerRound * 1e6;
    peer.join();
    close(sv[0]);
    close(sv[1]);
    return us;
}

} // namespace

int main()
{
    char tmpl[] = "/tmp/qvbench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    setenv("XDG_RUNTIME_DIR", tmpl, 1);
    CRemoteServer server([](uint32_t, void const*, int) { return 0; });
    if (server.Start() != CRemoteServer::EStart::Started)
        return 1;
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop)
            server.Service(20);
    });

    std::vector<double> perConnect, oneConnection, raw;
    for (int r = 0; r < kRounds; ++r) {
        perConnect.push_back(ConnectPerCommand(server.SocketPath()));
        oneConnection.push_back(OneConnection(server.SocketPath()));
        raw.push_back(RawReference());
    }
    stop = true;
    loop.join();
    server.Stop();
    std::filesystem::remove_all(tmpl);

    auto show = [](char const* what, std::vector<double> const& v) {
        qvbench::SStats const s = qvbench::Stats(v);
        std::printf("%-22s %8.1f us min %8.1f us median per command\n", what, s.min, s.median);
    };
    std::printf("ALIV round trips, %d rounds of %d\n", kRounds, kPerRound);
    show("connect per command", perConnect);
    show("one connection", oneConnection);
    show("raw reference", raw);
    return 0;
}
