#include "support/FakeRIP.h"

#include "foundation/Strings.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtest {

namespace {

using Clock = std::chrono::steady_clock;

// Every wait of the fake is bounded, whatever the client does.
constexpr auto kBudget = std::chrono::seconds(5);
constexpr int kBudgetMs = 5000;

// Ticks the clock moves on at each of the client's readings while it waits
// for an answer that does not come: its step limit passes in a few looks.
constexpr unsigned kStallStep = 100;

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// poll's events on fd within ms (0 when none came).
short Events(int fd, short wanted, int ms)
{
    pollfd p{fd, wanted, 0};
    return poll(&p, 1, ms) > 0 ? p.revents : 0;
}

bool Readable(int fd, int ms)
{
    return (Events(fd, POLLIN, ms) & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// The client has shut down its sending side (or gone).
bool ClientClosing(int fd)
{
    return (Events(fd, POLLRDHUP, 0) & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Reads until what arrived is enough, or the client closes its side (or
// drops the connection).
template <typename Enough> std::string ReadUntil(int fd, Enough enough)
{
    std::string bytes;
    char chunk[4096];
    auto const end = Clock::now() + kBudget;
    while (Clock::now() < end && !enough(bytes)) {
        if (!Readable(fd, 10))
            continue;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

std::string ReadToEnd(int fd)
{
    return ReadUntil(fd, [](std::string const&) { return false; });
}

// The page-setup query: 152 bytes, the last one zero.
std::string ReadQuery(int fd)
{
    return ReadUntil(
        fd, [](std::string const& bytes) { return bytes.size() >= 152 || bytes.find('\0') != std::string::npos; });
}

// A job as far as its "closefile", where a RIP stops reading it.
std::string ReadJob(int fd)
{
    return ReadUntil(fd, [](std::string const& bytes) { return bytes.find("closefile") != std::string::npos; });
}

std::string Peek(int fd)
{
    char chunk[256];
    auto const end = Clock::now() + kBudget;
    while (Clock::now() < end && !Readable(fd, 10)) { }
    ssize_t n = recv(fd, chunk, sizeof chunk, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? std::string(chunk, static_cast<size_t>(n)) : std::string();
}

// Until the client's side has acknowledged everything sent on fd, its end
// of file too: on loopback it is then in the client's socket, before the
// client's clock is let run or the drop is counted.
void AwaitAcknowledged(int fd)
{
    auto const end = Clock::now() + kBudget;
    int unacknowledged = 0;
    while (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 && Clock::now() < end)
        Pause(1);
}

void SendAll(int fd, std::string const& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

std::string Hex(std::string const& name)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : name) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

// Status lines as a RIP prints them while it works, cut to the size asked.
std::string Status(size_t size)
{
    std::string status;
    for (int line = 1; status.size() < size; ++line)
        status += "%%[ Status: busy; job: page " + std::to_string(line) + " of proof ]%%\r\n";
    status.resize(size);
    return status;
}

bool White(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// The PostScript string literal at text[i] == '(' into out; i just past it.
bool ReadLiteral(std::string const& text, size_t& i, std::string* out)
{
    out->clear();
    int depth = 0;
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == ')' && depth == 0) {
            ++i;
            return true;
        }
        if (c == '\\') {
            if (++i == text.size())
                return false;
            char e = text[i];
            switch (e) {
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case '\n':
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
                            v = v * 8 + (text[++i] - '0');
                        *out += static_cast<char>(v & 0xFF);
                    } else {
                        *out += e;
                    }
            }
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        *out += c;
    }
    return false;
}

} // namespace

SFakeRIPJob CFakeRIP::ParseJob(std::string const& text)
{
    SFakeRIPJob job;
    size_t i = 0;
    std::string literal;
    // Past the strings of the start text, to the array of names.
    while (i < text.size() && text[i] != '[') {
        if (text[i] == '(') {
            if (!ReadLiteral(text, i, &literal))
                return job;
        } else {
            ++i;
        }
    }
    if (i == text.size())
        return job;
    ++i;
    for (;;) {
        while (i < text.size() && White(text[i]))
            ++i;
        if (i == text.size())
            return job;
        if (text[i] == ']')
            break;
        if (text[i] != '(' || !ReadLiteral(text, i, &literal))
            return job;
        job.names.push_back(literal);
    }
    std::string const rest = text.substr(i);
    job.output = rest.find("pgbaddtoactivequeue") != std::string::npos;
    job.parsed = job.output || rest.find("pgbdelete") != std::string::npos;
    return job;
}

std::string CFakeRIP::Printed(std::string const& job)
{
    std::string out;
    for (size_t at = job.find(">print"); at != std::string::npos; at = job.find(">print", at + 1)) {
        size_t const open = job.rfind('<', at);
        if (open == std::string::npos)
            continue;
        int high = -1;
        for (size_t i = open + 1; i < at; ++i) {
            int const v = HexDigitValue(job[i]);
            if (v < 0)
                continue;
            if (high < 0) {
                high = v;
            } else {
                out += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
    }
    return out;
}

CFakeRIP::CFakeRIP(SFakeRIPSetup setup)
    : m_Setup(std::move(setup))
{
    for (int attempt = 0; attempt < 64 && m_Port == 0; ++attempt) {
        int first = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, m_Setup.address, &a.sin_addr);
        socklen_t len = sizeof a;
        if (first < 0 || bind(first, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || getsockname(first, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (first >= 0)
                close(first);
            continue;
        }
        int const port = ntohs(a.sin_port);
        int second = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        a.sin_port = htons(static_cast<uint16_t>(port + 1));
        if (port < 65535 && second >= 0 && bind(second, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            m_Listen[0] = first;
            m_Listen[1] = second;
            m_Port = port;
        } else {
            close(first);
            if (second >= 0)
                close(second);
        }
    }
    if (m_Port == 0)
        return;
    // A refused port stays bound, so nothing else takes it meanwhile.
    if (m_Setup.control != FakeRIPFault::Refused)
        listen(m_Listen[0], 8);
    if (m_Setup.second != FakeRIPFault::Refused)
        listen(m_Listen[1], 8);
    // Accepted under the lock and never waited on there: WaitIdle sees a
    // connection either still queued or with its handler.
    for (int listening : m_Listen)
        fcntl(listening, F_SETFL, fcntl(listening, F_GETFL) | O_NONBLOCK);
    m_Acceptor = std::thread([this] { Accept(); });
}

CFakeRIP::~CFakeRIP()
{
    m_Stop = true;
    if (m_Acceptor.joinable())
        m_Acceptor.join();
    for (auto& h : m_Handlers)
        h->thread.join();
    for (int fd : m_Listen) {
        if (fd >= 0)
            close(fd);
    }
}

void CFakeRIP::Accept()
{
    while (!m_Stop) {
        pollfd p[2] = {{m_Listen[0], POLLIN, 0}, {m_Listen[1], POLLIN, 0}};
        if (poll(p, 2, 10) <= 0)
            continue;
        for (int port = 0; port < 2; ++port) {
            if ((p[port].revents & POLLIN) == 0)
                continue;
            std::lock_guard<std::mutex> hold(m_Lock);
            int fd = accept4(m_Listen[port], nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            size_t const slot = m_Connections.size();
            m_Connections.push_back({port, ""});
            auto handler = std::make_unique<SHandler>();
            SHandler* h = handler.get();
            h->port = port;
            h->thread = std::thread([this, fd, port, slot, h] {
                Serve(fd, port, slot, h);
                h->settled = true;
                h->done = true;
            });
            m_Handlers.push_back(std::move(handler));
        }
    }
}

void CFakeRIP::Record(size_t slot, std::string const& bytes)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Connections[slot].bytes = bytes;
}

void CFakeRIP::CountDrop()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        ++m_Dropped;
    }
    m_DroppedChanged.notify_all();
}

void CFakeRIP::Serve(int fd, int port, size_t slot, SHandler* self)
{
    FakeRIPFault const fault = port == 0 ? m_Setup.control : m_Setup.second;
    if ((fault == FakeRIPFault::DropFirst && m_DroppedFirst[port].exchange(true) == false)
        || fault == FakeRIPFault::DropAll || fault == FakeRIPFault::CloseAll) {
        // An idle connection the RIP gave up on (closed, its end of file in
        // the client's socket before it is counted), or one it never meant to
        // serve (reset at once): nothing of it read.
        Record(slot, "");
        if (fault == FakeRIPFault::DropAll) {
            linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        } else {
            shutdown(fd, SHUT_WR);
            AwaitAcknowledged(fd);
        }
        close(fd);
        CountDrop();
        return;
    }
    if (fault == FakeRIPFault::EndAtOnce || fault == FakeRIPFault::EndAfterPart) {
        // Its side ended with nothing (or a few bytes) read; the rest is
        // never read, and the close that would tell the client so comes
        // only as the fake stops.
        std::string bytes;
        if (fault == FakeRIPFault::EndAfterPart && Readable(fd, kBudgetMs)) {
            char part[8];
            ssize_t const n = recv(fd, part, sizeof part, 0);
            if (n > 0)
                bytes.assign(part, static_cast<size_t>(n));
        }
        shutdown(fd, SHUT_WR);
        AwaitAcknowledged(fd);
        Record(slot, bytes);
        self->settled = true;
        CountDrop();
        auto const end = Clock::now() + kBudget;
        while (!m_Stop && Clock::now() < end)
            Pause(2);
        close(fd);
        return;
    }
    if (fault == FakeRIPFault::CloseEarly) {
        // A reset once the first bytes of the request are in: the rest of the
        // client's data is dropped unread.
        linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        char some[16];
        std::string bytes;
        if (Readable(fd, kBudgetMs)) {
            ssize_t n = recv(fd, some, sizeof some, 0);
            if (n > 0)
                bytes.assign(some, static_cast<size_t>(n));
        }
        Record(slot, bytes);
        close(fd);
        CountDrop();
        return;
    }
    if (fault == FakeRIPFault::ResetUnread) {
        // Everything the client sends is in once its end is; a byte's
        // segment then carries this side's acknowledgement of all of it to
        // the client before the close, which the job left unread makes a
        // reset.
        Events(fd, POLLRDHUP, kBudgetMs);
        if (send(fd, " ", 1, MSG_NOSIGNAL) == 1)
            AwaitAcknowledged(fd);
        Record(slot, "");
        close(fd);
        CountDrop();
        return;
    }
    bool const query = port == 1 && Peek(fd).find("PageSetupManager") != std::string::npos;
    if (fault == FakeRIPFault::NeverRead) {
        if (query)
            StallReceive(fd);
        else
            StallClose(fd);
        close(fd);
        return;
    }
    if (query) {
        std::string const bytes = ReadQuery(fd);
        Record(slot, bytes);
        switch (fault) {
            case FakeRIPFault::EmptyAnswer:
                break;
            case FakeRIPFault::Slow:
                StallReceive(fd);
                break;
            case FakeRIPFault::PartialAnswer:
                SendAll(fd, Answer(fault));
                StallReceive(fd);
                break;
            case FakeRIPFault::CountMismatch:
                SendAll(fd, Answer(fault));
                shutdown(fd, SHUT_WR);
                ReadToEnd(fd);
                break;
            default:
                SendAll(fd, Answer(fault));
                ReadToEnd(fd);
        }
        close(fd);
        return;
    }
    if (port == 1) {
        ServeWaitJob(fd, fault, slot);
        return;
    }
    std::string const bytes = ReadToEnd(fd);
    Record(slot, bytes);
    {
        SFakeRIPJob job = ParseJob(bytes);
        std::lock_guard<std::mutex> hold(m_Lock);
        if (job.parsed) {
            for (std::string const& name : job.names) {
                if (job.output) {
                    m_Held.erase(name);
                    m_Active.insert(name);
                } else {
                    m_Held.erase(name);
                    m_Active.erase(name);
                }
            }
        }
        m_Jobs.push_back(std::move(job));
    }
    // A RIP busy printing: it ends this connection only after the client's
    // long wait, and runs nothing after it until then.
    if (fault == FakeRIPFault::Slow)
        StallClose(fd);
    // The job run, its end read. RunThenReset: the byte's segment carries
    // the acknowledgement of that end, which this side's kernel would
    // otherwise hold back past the reset; once the client acknowledged the
    // byte, it has it. ResetAtOnce leaves the end unacknowledged.
    if (fault == FakeRIPFault::RunThenReset && send(fd, " ", 1, MSG_NOSIGNAL) == 1)
        AwaitAcknowledged(fd);
    if (fault == FakeRIPFault::RunThenReset || fault == FakeRIPFault::ResetAtOnce) {
        linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    self->settled = true;
    close(fd);
}

// The RIP runs one job at a time: the wait job runs once the control jobs
// before it have, and what it prints goes back on its own connection, after
// any status the RIP prints. One that never runs it (EmptyAnswer), takes too
// long (Slow), or is stuck on a control job it never reads, prints nothing
// of it.
void CFakeRIP::ServeWaitJob(int fd, FakeRIPFault fault, size_t slot)
{
    std::string bytes = ReadJob(fd);
    bool const runs = fault != FakeRIPFault::EmptyAnswer && fault != FakeRIPFault::Slow
        && m_Setup.control != FakeRIPFault::NeverRead;
    if (runs)
        AwaitEarlierControlJobs(slot);
    std::string printed = runs ? Printed(bytes) : std::string();
    if (runs && fault == FakeRIPFault::ReplayPrevious) {
        std::lock_guard<std::mutex> hold(m_Lock);
        std::string const own = printed;
        if (m_Printed)
            printed = m_LastPrinted;
        m_LastPrinted = own;
        m_Printed = true;
    }
    // In one piece: the client reads it in the same pieces every time.
    SendAll(fd, Status(static_cast<size_t>(m_Setup.statusBytes)) + printed);
    if (runs && fault == FakeRIPFault::AnswerThenReset) {
        Record(slot, bytes);
        linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(fd);
        return;
    }
    bytes += ReadToEnd(fd);
    Record(slot, bytes);
    if (fault == FakeRIPFault::Slow)
        StallClose(fd);
    close(fd);
}

void CFakeRIP::AwaitEarlierControlJobs(size_t slot) const
{
    auto const end = Clock::now() + kBudget;
    for (;;) {
        bool running = false;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            for (size_t i = 0; i < slot && i < m_Handlers.size(); ++i)
                running = running || (m_Handlers[i]->port == 0 && !m_Handlers[i]->settled);
        }
        if (!running || Clock::now() >= end)
            return;
        Pause(1);
    }
}

std::string CFakeRIP::Answer(FakeRIPFault fault) const
{
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        names = m_Setup.pageSetups;
    }
    size_t count = names.size();
    if (fault == FakeRIPFault::HugeCount)
        return "2000000000\n";
    if (fault == FakeRIPFault::PartialAnswer)
        names.resize(names.size() / 2);
    if (fault == FakeRIPFault::CountMismatch)
        ++count;
    std::string answer = std::to_string(count) + "\n";
    for (size_t i = 0; i < names.size(); ++i) {
        std::string hex = Hex(names[i]);
        if (fault == FakeRIPFault::NonHex && i == names.size() / 2 && hex.size() > 2)
            hex[1] = 'G';
        answer += hex;
    }
    return answer;
}

// The client is waiting for an answer that does not come (or for the rest
// of one): once what this side sent is in the client's socket, its clock runs
// on as the client reads it, until it gives up and closes. The clock moves
// only on the client's looks at it, so whatever it reads before it looks
// again is what was sent, whichever thread the machine runs first.
void CFakeRIP::StallReceive(int fd) const
{
    AwaitAcknowledged(fd);
    if (m_Setup.clock != nullptr)
        m_Setup.clock->SetStep(kStallStep);
    auto const end = Clock::now() + kBudget;
    while (Clock::now() < end && !ClientClosing(fd))
        Pause(2);
    if (m_Setup.clock != nullptr)
        m_Setup.clock->SetStep(0);
}

// The client waits for this side to close after its own: once it has started
// closing, its clock passes even the long wait, and a byte makes it look.
// Held until the client has gone, so it never sees an orderly close. The
// clock moves only once the client has acknowledged a first byte: the
// segment that carried it also acknowledged all the client sent, its end
// included, which this side's kernel may otherwise hold back a while, and
// the client must not reach its limit before that is in.
void CFakeRIP::StallClose(int fd) const
{
    auto const end = Clock::now() + kBudget;
    while (Clock::now() < end && !ClientClosing(fd))
        Pause(2);
    if (send(fd, " ", 1, MSG_NOSIGNAL) == 1)
        AwaitAcknowledged(fd);
    if (m_Setup.clock != nullptr)
        m_Setup.clock->Advance(2000);
    while (Clock::now() < end) {
        if (send(fd, " ", 1, MSG_NOSIGNAL) < 0)
            break;
        Pause(5);
    }
}

void CFakeRIP::WaitIdle() const
{
    auto const end = Clock::now() + kBudget;
    for (;;) {
        bool busy = false;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            for (auto const& h : m_Handlers)
                busy = busy || !h->settled;
            // A connection made but not accepted yet is to be served too.
            pollfd p[2] = {{m_Listen[0], POLLIN, 0}, {m_Listen[1], POLLIN, 0}};
            if (poll(p, 2, 0) > 0)
                busy = busy || ((p[0].revents | p[1].revents) & POLLIN) != 0;
        }
        if (!busy || Clock::now() >= end)
            return;
        Pause(2);
    }
}

bool CFakeRIP::AwaitDropped(int count) const
{
    std::unique_lock<std::mutex> hold(m_Lock);
    return m_DroppedChanged.wait_for(hold, kBudget, [&] { return m_Dropped >= count; });
}

void CFakeRIP::SetPageSetups(std::vector<std::string> names)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Setup.pageSetups = std::move(names);
}

void CFakeRIP::SetHeld(std::set<std::string> names)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Held = std::move(names);
}

void CFakeRIP::SetActive(std::set<std::string> names)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Active = std::move(names);
}

std::set<std::string> CFakeRIP::Held() const
{
    WaitIdle();
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Held;
}

std::set<std::string> CFakeRIP::Active() const
{
    WaitIdle();
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Active;
}

std::vector<SFakeRIPConnection> CFakeRIP::Connections() const
{
    WaitIdle();
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Connections;
}

std::vector<SFakeRIPJob> CFakeRIP::Jobs() const
{
    WaitIdle();
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Jobs;
}

} // namespace qvtest
