// ICMP echo: the cheapest "is that machine there at all?" before a TCP
// connection to a RIP's host is tried.
#pragma once

class CPing {
public:
    CPing() = default;
    virtual ~CPing();
    CPing(const CPing&) = delete;
    CPing& operator=(const CPing&) = delete;

    // Sends four echo requests, each followed by one wait of half a second.
    // Result and Status(): 0 when the host answered at least once; 1 a reply
    // that was too short, not an echo reply or not ours; 2 the name did not
    // resolve; otherwise the errno of the last failure.
    int Ping(char const* host);

    int Status() const { return fStatus; }
    int Replies() const { return fReplies; }
    void CloseSocket();

private:
    int fSocket = -1;
    int fStatus = 0;
    int fReplies = 0;
};

// Pings the host and closes the socket: true when it answered.
bool PingHost(char const* host);
