// A RIP's PostScript input on loopback, for the tests of the RIP control
// jobs: two listening ports next to each other on 127.0.0.1, the control
// port P and the second port P + 1, each connection served by a thread of
// its own.
//
//     CFakeTicks clock(1000);                       // standing still (no step)
//     qvtest::SFakeRIPSetup setup;
//     setup.clock = &clock;                         // moved on when a fault stalls
//     setup.pageSetups = {"Proof", "Plate (A2)"};
//     qvtest::CFakeRIP rip(setup);
//     input.SetMachineName("127.0.0.1");
//     input.SetRIPPort(rip.Port());
//     ... code under test ...
//     auto jobs = rip.Jobs();                       // the control jobs, parsed
//     auto raw = rip.Connections();                 // every byte received
//
// What it does with what arrives:
//   - control port: reads the job until the client closes its side, records
//     it byte for byte, reads the names between "[" and "]" as PostScript
//     string literals (escapes, octal, balanced parentheses), and applies the
//     job to its held and active sets: a delete job removes the names it
//     knows, an output job makes them active;
//   - second port: a page-setup query (it holds "PageSetupManager") is
//     answered with the configured names: the count, a line feed, then each
//     name as "<hex>"; anything else (the wait job) is run as a RIP runs it,
//     one job at a time: once every control connection accepted before it
//     has ended, what the job prints (each hexadecimal string it hands to
//     "print", decoded) is written back on its connection, after the status
//     lines set up (statusBytes of them, none by default), and the
//     connection is then read to its end.
//
// Faults, per port. Where one keeps the client waiting, the fake moves the
// clock (when given) past the client's limit instead of waiting itself, so a
// time-out costs no real time. It moves it only once its own part is on the
// client's socket (what it sent acknowledged): while the client waits for an
// answer, the clock runs on the client's own readings of it (the step set,
// then taken back to none once the client closes); while the client waits
// for this side to close after its own end, it is moved past the long wait
// once that end has arrived, and a byte sent after makes the client look:
//   - Refused: the port is bound but nothing listens (connection refused);
//   - NeverRead: reads nothing; once the client starts to close, its wait
//     runs out (a query's answer never comes); on the control port, a RIP
//     stuck on that job: the wait job behind it is never run;
//   - CloseEarly: reads the first bytes of the request and drops the
//     connection with a reset, counted in Dropped() once reset (a test that
//     holds the client's next send until then has the reset come before the
//     client's end);
//   - RunThenReset (control port): reads the job to the client's end and
//     runs it, then resets the connection once its acknowledgement of all
//     the client sent, the end included, is at the client (a byte sent on
//     the connection acknowledged: the segment carried it);
//   - ResetAtOnce (control port): reads the job to the client's end, runs
//     it and resets the connection at once, its acknowledgement of the end
//     (which the kernel holds back a while) never sent;
//   - ResetUnread (control port): reads nothing; once the client's end has
//     arrived (the whole job in this side's buffer) and this side's
//     acknowledgement of all of it is at the client (as RunThenReset),
//     closes with the job unread, which resets the connection (a RIP that
//     crashed or gave up on the channel); counted in Dropped(). The wait
//     job behind it still runs;
//   - Slow: reads the request, then takes longer than the client waits; on
//     the control port it runs the job and closes only after the client's
//     long wait (a RIP busy printing), and the wait job behind it runs once
//     that connection has gone;
//   - AnswerThenReset: the wait job's answer, then a reset;
//   - ReplayPrevious (second port): a wait job is answered with what the
//     wait job before it on this fake printed (a RIP that replays an old
//     answer); the first one with its own;
//   - PartialAnswer: the count and half of the names, then nothing;
//   - CountMismatch: a count one more than the names sent, then closes;
//   - HugeCount: a count of 2,000,000,000;
//   - NonHex: one name with bytes that are not hexadecimal digits;
//   - EmptyAnswer: reads the query or the wait job to its end and closes
//     without a word (a peer that never runs what it reads);
//   - DropFirst: closes the port's first connection at once, unread (a RIP
//     that gave up on a connection left idle), counted once the end of file
//     is in the client's socket; later ones are served;
//   - DropAll: resets every connection at once, unread (a RIP whose port is
//     busy, or that is restarting); Dropped() counts them once reset;
//   - CloseAll: closes every connection at once, unread (what the client
//     sends after is answered with a reset), counted as DropFirst;
//   - EndAtOnce: ends its side of every connection at once and reads
//     nothing; counted once the end of file is in the client's socket, and
//     closed unread only as the fake stops (a few seconds at most), so the
//     client sees an orderly end and nothing else meanwhile;
//   - EndAfterPart: as EndAtOnce, once the first 8 bytes are read.
// Names of 128 characters or more are simply configured as page setups.
#pragma once

#include "foundation/Memory.h"
#include "foundation/net/TCPClient.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

enum class FakeRIPFault {
    None,
    Refused,
    NeverRead,
    CloseEarly,
    Slow,
    PartialAnswer,
    CountMismatch,
    HugeCount,
    NonHex,
    EmptyAnswer,
    DropFirst,
    DropAll,
    CloseAll,
    EndAtOnce,
    EndAfterPart,
    AnswerThenReset,
    RunThenReset,
    ResetAtOnce,
    ResetUnread,
    ReplayPrevious
};

struct SFakeRIPSetup {
    FakeRIPFault control = FakeRIPFault::None;
    FakeRIPFault second = FakeRIPFault::None;
    std::vector<std::string> pageSetups;
    CFakeTicks* clock = nullptr;
    // Bytes of status lines printed on the second port before what the wait
    // job prints (whether it prints anything or not).
    int statusBytes = 0;
    // The IPv4 loopback address both ports listen on.
    char const* address = "127.0.0.1";
};

struct SFakeRIPConnection {
    int port = 0; // 0: the control port, 1: the second port
    std::string bytes;
};

struct SFakeRIPJob {
    bool output = false; // else a delete
    bool parsed = false; // the names read as literals between "[" and "]"
    std::vector<std::string> names;
};

class CFakeRIP {
public:
    explicit CFakeRIP(SFakeRIPSetup setup = {});
    ~CFakeRIP();
    CFakeRIP(CFakeRIP const&) = delete;
    CFakeRIP& operator=(CFakeRIP const&) = delete;

    // The control port P (the second is P + 1); 0 when no pair was free.
    int Port() const { return m_Port; }

    void SetPageSetups(std::vector<std::string> names);
    void SetHeld(std::set<std::string> names);
    void SetActive(std::set<std::string> names);
    std::set<std::string> Held() const;
    std::set<std::string> Active() const;

    // Once every connection so far is served (a few seconds at most): what
    // each brought, in the order they were accepted, and the control jobs.
    std::vector<SFakeRIPConnection> Connections() const;
    std::vector<SFakeRIPJob> Jobs() const;

    // Connections given up on unread so far (DropFirst, DropAll, CloseAll,
    // EndAtOnce, EndAfterPart, CloseEarly, ResetUnread).
    int Dropped() const { return m_Dropped; }
    // Until that many are (a few seconds at most); whether they are.
    bool AwaitDropped(int count) const;

    // The names of a job text, as the fake reads them.
    static SFakeRIPJob ParseJob(std::string const& text);
    // What a job prints as a RIP runs it: each hexadecimal string it hands
    // to "print", decoded (the wait job's answer).
    static std::string Printed(std::string const& job);

private:
    struct SHandler {
        std::thread thread;
        int port = 0;
        // Its job read and recorded (or the connection given up on), though
        // the connection may stay open a while.
        std::atomic<bool> settled{false};
        std::atomic<bool> done{false};
    };

    void Accept();
    void Serve(int fd, int port, size_t slot, SHandler* self);
    void ServeWaitJob(int fd, FakeRIPFault fault, size_t slot);
    void CountDrop();
    void AwaitEarlierControlJobs(size_t slot) const;
    void WaitIdle() const;
    void Record(size_t slot, std::string const& bytes);
    std::string Answer(FakeRIPFault fault) const;
    void StallReceive(int fd) const;
    void StallClose(int fd) const;

    SFakeRIPSetup m_Setup;
    int m_Listen[2] = {-1, -1};
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_DroppedFirst[2] = {false, false};
    std::atomic<int> m_Dropped{0};
    std::thread m_Acceptor;
    mutable std::mutex m_Lock;
    mutable std::condition_variable m_DroppedChanged;
    std::vector<std::unique_ptr<SHandler>> m_Handlers;
    std::vector<SFakeRIPConnection> m_Connections;
    std::vector<SFakeRIPJob> m_Jobs;
    std::set<std::string> m_Held;
    std::set<std::string> m_Active;
    std::string m_LastPrinted; // what the last wait job printed (ReplayPrevious)
    bool m_Printed = false;
};

// While it lives, holds the TCP client's send number `at` (from 1, counted
// from its making) until the fake has dropped `drops` connections (a few
// seconds at most): e.g. the wait job's send until a CloseEarly reset of the
// control connection is made, so that it comes before the client's end.
class CHoldSendUntilDropped {
public:
    CHoldSendUntilDropped(CFakeRIP const& rip, int at, int drops) : m_Rip(rip), m_At(at), m_Drops(drops)
    {
        CTCPClient::SetSendHook(&CHoldSendUntilDropped::Hook, this);
    }
    ~CHoldSendUntilDropped() { CTCPClient::SetSendHook(nullptr, nullptr); }
    CHoldSendUntilDropped(CHoldSendUntilDropped const&) = delete;
    CHoldSendUntilDropped& operator=(CHoldSendUntilDropped const&) = delete;

    // Whether the send was held and the drops came in time.
    bool Held() const { return m_Held; }

private:
    static void Hook(void* context)
    {
        auto* self = static_cast<CHoldSendUntilDropped*>(context);
        if (++self->m_Sends == self->m_At)
            self->m_Held = self->m_Rip.AwaitDropped(self->m_Drops);
    }
    CFakeRIP const& m_Rip;
    int const m_At, m_Drops;
    int m_Sends = 0;
    bool m_Held = false;
};

} // namespace qvtest
