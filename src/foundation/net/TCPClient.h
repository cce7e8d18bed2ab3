// The TCP client the RIP input talks PostScript through, and the test of
// whether a machine can be reached at all.
//
// Every step (connect, send, receive, close) runs on the calling thread over a
// non-blocking socket, waiting in short poll slices with the application's
// idle time between them, so the program stays alive and a dead peer costs at
// most the step's limit. There is no worker thread to abandon or kill.
#pragma once

#include <cstdint>
#include <string>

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
    // Where a close keeps what the peer still sends before its own close
    // (the first kCloseAnswerMax bytes), or null to discard it.
    std::string* answer = nullptr;
};

class CTCPClient {
public:
    // Limits of the steps, in ticks of 1/60 s.
    static constexpr uint32_t kStepTicks = 300;
    static constexpr uint32_t kLongCloseTicks = 1800;
    // What a close keeps of the bytes the peer sends before it closes.
    static constexpr int kCloseAnswerMax = 4096;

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
    // was sent. With abort: closes at once. With answer, the bytes the peer
    // sent before its close (the first kCloseAnswerMax) are put there rather
    // than discarded: the way a RIP's job answers on its own connection.
    bool Close(bool abort, bool longWait, std::string* answer = nullptr);
    void Shutdown();
    // Whether the peer has closed or reset the connection (looked at without
    // waiting or taking any byte it sent); true without a connection.
    bool PeerClosed() const;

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
