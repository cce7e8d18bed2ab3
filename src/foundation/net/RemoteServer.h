// The remote-control transport: a stream socket in a folder of the user's own
// runtime directory, reached only by processes of the same user.
//
// Server: "$XDG_RUNTIME_DIR/quarryview/remote.sock". The folder is made 0700
// or, when it exists, used only when it is a real directory of the effective
// user without group or other bits; the socket is made 0600. Every accepted
// peer is checked with SO_PEERCRED. Frames (RemoteProtocol.h) are read without
// blocking; each complete request is handed to the handler on the calling
// (main) thread and answered. One command runs at a time: while one runs (the
// handler services the server again from a modal alert's event loop), and
// whenever the caller asks for the limited service (a modal dialog of the
// program is up), only ALIV and VERS reach the handler; any other request is
// answered 8 (busy) at once and nothing of it runs, so no peer waits on an
// operator. A frame left incomplete is dropped by a timer of the server's own
// (a descriptor among Descriptors()), without any other traffic.
//
// Client: connects, checks that the server runs as the same user, sends one
// request and reads its reply, within a time limit.
#pragma once

#include "foundation/net/RemoteProtocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The socket path for this user, or false with the reason: XDG_RUNTIME_DIR
// is not set (or empty), or is not an absolute path.
bool RemoteSocketPath(std::string* path, std::string* error);

class CRemoteServer {
public:
    // Runs one command: (code, payload, size) -> result.
    using Handler = std::function<int(uint32_t code, void const* payload, int size)>;

    static constexpr int kMaxConnections = 8;
    // A frame left incomplete this long (ticks of 1/60 s) closes its connection.
    static constexpr unsigned kFrameTicks = 600;

    // Full: every complete request runs, one after the other. Limited: only
    // the requests that RunsWhileBusy reach the handler, the others answer 8.
    enum class EMode { Full, Limited };
    // ALIV and VERS: they change nothing but the announced version, so they
    // may run while another command or a modal dialog is in progress.
    static bool RunsWhileBusy(uint32_t code);

    enum class EStart {
        Started,
        NoRuntimeDir,   // XDG_RUNTIME_DIR not set, or not absolute
        UnsafeFolder,   // the folder is not a private directory of ours
        OtherInstance,  // a live server answers on the socket
        Failed          // a system call failed (path too long, bind, listen)
    };

    explicit CRemoteServer(Handler handler);
    // Closes every connection and removes the socket file if it is still ours.
    ~CRemoteServer();
    CRemoteServer(CRemoteServer const&) = delete;
    CRemoteServer& operator=(CRemoteServer const&) = delete;

    // Makes the folder and the socket. Anything but Started leaves the server
    // stopped with a line on standard error; the program runs on without
    // remote control.
    EStart Start();
    void Stop();
    bool Running() const { return fListen >= 0; }
    std::string const& SocketPath() const { return fPath; }

    // The descriptors the caller waits on for reading before it calls Service:
    // the listening socket, the stall timer and the connections whose next
    // frame is being read (not one whose request waits or runs). The set
    // changes with every Service and every dispatch.
    std::vector<int> Descriptors() const;
    // Waits up to timeoutMs (0: only what is ready) for activity, accepts,
    // reads, dispatches complete requests and replies; closes connections that
    // misbehave or stall. Safe to call from inside the handler, where it
    // serves as Limited whatever the mode asked.
    void Service(int timeoutMs, EMode mode = EMode::Full);

    // The stall limit in ticks (kFrameTicks unless a test shortens it).
    void SetFrameTicks(unsigned ticks) { fFrameTicks = ticks; }
    unsigned FrameTicks() const { return fFrameTicks; }

    int ConnectionCount() const;
    // Commands handed to the handler so far.
    unsigned long Dispatched() const { return fDispatched; }

    // Describes EStart for messages.
    static char const* StartText(EStart e);

private:
    struct SConnection;
    static bool Reading(SConnection const& c);
    void Accept();
    void ReapHungUp();
    void ReadFrom(SConnection& c);
    bool DispatchOne(bool limited);
    void Reply(SConnection& c, int32_t result);
    void CloseConnection(size_t index);
    void CloseMarked();
    void CheckStalls();
    void ArmTimer();

    Handler fHandler;
    int fListen = -1;
    int fTimer = -1; // timerfd: readable when the oldest incomplete frame stalls
    std::string fPath;
    uint64_t fSocketDev = 0;
    uint64_t fSocketIno = 0;
    std::vector<std::unique_ptr<SConnection>> fConnections;
    int fRunning = 0; // commands in the handler (a nested ALIV or VERS adds one)
    unsigned fFrameTicks = kFrameTicks;
    unsigned long fDispatched = 0;
    unsigned long fSerial = 0;
};

// ---- Client ----

// Connects to the server at path and checks its peer user id. -1 with the
// reason on failure.
int RemoteConnect(std::string const& path, std::string* error);
// Sends one request and waits up to timeoutMs for its reply. False with the
// reason on failure.
bool RemoteRequest(int fd, uint32_t code, std::vector<uint8_t> const& payload, int timeoutMs, int32_t* result,
                   std::string* error);
