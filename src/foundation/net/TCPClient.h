// The TCP client the RIP input talks PostScript through, and the test of
// whether a machine can be reached at all.
//
// Every step (connect, send, receive, close) runs on the calling thread over a
// non-blocking socket, waiting in short poll slices with the application's
// idle time between them, so the program stays alive and a dead peer costs at
// most the step's limit. There is no worker thread to abandon or kill.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How a close found the connection as it ended.
struct STCPCloseOutcome {
    // The connection ended in a reset (or another error), seen at any step:
    // a send, the shutdown of our side, a read, or a last look as the
    // socket went. Never so after an orderly end that nothing followed.
    bool reset = false;
    // The peer's side had acknowledged every byte sent, our end included.
    bool acknowledged = false;
    // Every byte of the data had gone out at least once (our end aside):
    // the peer may have had all of it, whether it acknowledged it or not.
    bool transmitted = false;
};

struct STCPState {
    bool longWait = false;
    bool abort = false;
    bool timedOut = false;
    bool result = false;
    bool done = false;
    int port = 0;
    void* data = nullptr;
    int length = 0;
    int probePort = 0;
    char host[512] = {};
    int socket = -1;
    // Where a close hands what the peer still sends before its own close,
    // piece by piece, or null to discard it.
    std::function<bool(char const*, int)> const* reader = nullptr;
    // Whether our end of the data has gone out (a shutdown of the sending
    // side the connection took).
    bool ended = false;
    // Whether any step has seen the connection reset (or broken by another
    // error): kept, since the kernel tells an error only once.
    bool reset = false;
    // Set by a close.
    STCPCloseOutcome outcome;
};

class CTCPClient {
public:
    // Limits of the steps, in ticks of 1/60 s.
    static constexpr uint32_t kStepTicks = 300;
    static constexpr uint32_t kLongCloseTicks = 1800;

    // Takes each piece of what the peer sends while a close waits for its
    // end, in order; false when it has what it wanted, which ends the close.
    using CloseReader = std::function<bool(char const* bytes, int length)>;

    CTCPClient() = default;
    ~CTCPClient();
    CTCPClient(const CTCPClient&) = delete;
    CTCPClient& operator=(const CTCPClient&) = delete;

    bool Connect(char const* host, int port);
    // Fails at once, sending nothing, when the peer has already ended its
    // side or reset the connection: it would never read what is sent.
    bool Send(char const* data, int length);
    // Bytes received (0 when the peer had closed), or -1 on failure or time-out.
    int Receive(void* buffer, int capacity);
    // Without abort: shuts the sending side, reads and discards until the
    // peer closes its side, then closes. True only when the peer closed in
    // order having acknowledged every byte sent: false when the wait runs
    // out, or the peer reset the connection or hung up without taking what
    // was sent. With abort: closes at once. With reader, everything the peer
    // sends before its close goes to it as it arrives rather than being
    // discarded (the way a RIP's job answers on its own connection); once it
    // returns false the close ends there, false, the peer's close unseen.
    // With outcome: how the connection stood as the close ended (in order,
    // at its limit, stopped by the reader, or by a reset or another error),
    // looked at before the socket goes. Acknowledgement is the peer's
    // kernel, not its program: a peer that closes with what it was sent
    // unread resets the connection after acknowledging all of it. Not
    // acknowledged when our end never went out (the connection was gone
    // first); neither acknowledged nor transmitted after an abort.
    bool Close(bool abort, bool longWait, CloseReader const& reader = nullptr, STCPCloseOutcome* outcome = nullptr);
    void Shutdown();
    // Whether the peer has closed or reset the connection (looked at without
    // waiting or taking any byte it sent); true without a connection.
    bool PeerClosed() const;
    // The numeric address (dotted IPv4, or IPv6 with its scope) of the
    // machine this client is connected to: of a name's addresses, the one
    // the connect reached. False without a connection.
    bool PeerAddress(std::string* numeric) const;

    static bool IsHostReachable(char const* host, int port);

    // For tests: called at the start of every Send, before a byte goes out,
    // with the context given (null removes it), so that a test can hold the
    // client there while its peer does something first.
    using SendHook = void (*)(void* context);
    static void SetSendHook(SendHook hook, void* context);

    // For tests: the step state, or null.
    STCPState const* State() const { return fState; }

private:
    STCPState* fState = nullptr;
};
