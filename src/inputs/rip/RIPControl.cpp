#include "inputs/rip/RIPControl.h"

#include "foundation/Dialogs.h"
#include "foundation/Format.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/PlainFiles.h"
#include "inputs/folders/FolderLayer.h"
#include "platform/FileCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char const kRIPDeleteStart[]
    = "save /HqnThroughputControl /ProcSet findresource begin 1024 dict begin (%pgb%) currentdevparams "
      "/OutputState get (On) eq false pgbenable {null def} pgbheldforall {null def} pgbactiveforall [";
char const kRIPDeleteEnd[]
    = "] { currentdict 1 index known { pgbdelete }{ pop } ifelse } forall pgbenable end end restore ";
char const kRIPOutputStart[] = "save /HqnThroughputControl /ProcSet findresource begin (%pgb%) currentdevparams "
                               "/OutputState get (On) eq false pgbenable [";
char const kRIPOutputEnd[] = "] { pgbaddtoactivequeue } forall pgbenable end end restore ";
char const kRIPSentEnding[] = "currentfile closefile ";
char const kRIPFileEnding[]
    = "{ currentfile 256 string statusdict /filename get exec pop   status pop pop pop exch pop currentfile "
      "fileposition eq currentfile fileposition 0 eq or  { currentfile 256 string statusdict /filename get exec "
      "pop currentfile closefile deletefile } if } exec ";
char const kRIPWaitWord[] = "QVDONE";
// The token goes as a hexadecimal string, so that no echo of the job's text
// (an error message quoting it) can pass for the answer: only running it does.
char const kRIPWaitJobStart[] = "usertime 100 add{dup usertime lt{exit}if}loop pop <";
char const kRIPWaitJobEnd[] = ">print flush currentfile closefile ";
char const kRIPPageSetupQuery[] = "/f(%stdout%)(w)file def (%fs%PageSetupManager)run exch pop/Setups get dup length = "
                                  "{f(<)writestring f exch writehexstring f(>)writestring}forall flush ";

namespace {

struct SRequestTexts {
    char const* start;
    char const* end;
    char const* handWorkFile;
    char const* error; // first line of every warning
    char const* notDynamic; // the send failed
    char const* mayStay; // the wait job failed
    char const* notManual; // the hand-work file could not be written
    char const* instruction; // the hand-work file was written
    char const* manualQuestion; // the RIP cannot be reached
};

SRequestTexts const kTexts[] = {
    {kRIPDeleteStart, kRIPDeleteEnd, kRIPDeleteFile, "Error in Deleting Job.", "Can't dynamically delete Job in RIP.",
        "Job may still exist when RIP next starts.", "Can't manually delete Job in RIP.",
        "Go 'Print File...' on 'BKWDelete.ps' (in the RIP's Page buffer folder) to delete your Job from the RIP's "
        "Output Controller.",
        "Do you want to Delete the Job manually?"},
    {kRIPDeleteStart, kRIPDeleteEnd, kRIPDeleteFile, "Error in Deleting Pages/Separations.",
        "Can't dynamically delete Pages/Separations in RIP.", "Pages/Separations may still exist when RIP next starts.",
        "Can't manually delete Pages/Separations in RIP.",
        "Go 'Print File...' on 'BKWDelete.ps' (in the RIP's Page buffer folder) to delete your Pages/Separations from "
        "the RIP's Output Controller.",
        "Do you want to Delete the Pages/Separations manually?"},
    {kRIPOutputStart, kRIPOutputEnd, kRIPOutputFile, "Error in Outputting Job.", "Can't dynamically load Job in RIP.",
        "Job may only load when RIP next starts.", "Can't manually load Job in RIP.",
        "Either 'Re-Boot' your RIP, or go 'Print File...' on 'BKWOutput.ps' (in the RIP's Page buffer folder) to add "
        "your Job to the RIP's Output Controller.",
        "Do you want to Output the Job manually?"},
};

// The output's failures carry a last line of their own.
constexpr char kLoadsAtRestart[] = "Job will load when RIP next starts.";

// The whole text written at offset; false when a write fails.
bool WriteAllAt(int fd, std::string const& text, off_t offset)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t const n = PlatformPWrite(fd, text.data() + done, text.size() - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Looks for a token in a stream as it arrives, keeping only the bytes a
// token split between two pieces needs.
class CTokenSearch {
public:
    explicit CTokenSearch(char const* token)
        : m_Token(token)
    {
    }
    // False once the token has been seen: nothing more needs reading.
    bool Take(char const* bytes, int length)
    {
        m_Tail.append(bytes, static_cast<size_t>(length));
        if (m_Tail.find(m_Token) != std::string::npos) {
            m_Found = true;
            return false;
        }
        size_t const keep = m_Token.size() - 1;
        if (m_Tail.size() > keep)
            m_Tail.erase(0, m_Tail.size() - keep);
        return true;
    }
    bool Found() const { return m_Found; }

private:
    std::string const m_Token;
    std::string m_Tail;
    bool m_Found = false;
};

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// Where this program's request numbers start: drawn at random (the clock and
// the process mixed in, should the system's source be poor), so that another
// workstation's, or another instance's, run elsewhere.
uint64_t FirstRequestNumber()
{
    uint64_t number = 0;
    try {
        std::random_device source;
        number = (uint64_t(source()) << 32) ^ uint64_t(source());
    } catch (std::exception const&) {
    }
    number ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    number ^= uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    return number ^ (uint64_t(getpid()) << 40);
}

} // namespace

std::string NewRIPWaitToken()
{
    // Counted up from there, one a request: no two of this program's alike.
    static std::atomic<uint64_t> next{FirstRequestNumber()};
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(next.fetch_add(1)));
    return std::string(kRIPWaitWord) + digits;
}

std::string RIPWaitJob(std::string const& token)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string job = kRIPWaitJobStart;
    for (unsigned char c : token) {
        job += hex[c >> 4];
        job += hex[c & 15];
    }
    return job + kRIPWaitJobEnd;
}

std::string PostScriptString(char const* text)
{
    // Every byte takes at most four in the literal (an octal escape).
    size_t const n = std::strlen(text != nullptr ? text : "");
    std::string out(n * 4 + 3, '\0');
    int const written = FormatString(out.data(), static_cast<int>(out.size()), "%p", text != nullptr ? text : "");
    out.resize(static_cast<size_t>(written));
    return out;
}

bool RIPMessage(char const* first, char const* second, char const* name, char const* question)
{
    std::string text = TranslateMessage(first);
    text += '\r';
    text += TranslateMessage(second);
    text += "\r  '";
    text += name != nullptr ? name : "";
    text += '\'';
    if (question != nullptr) {
        text += '\r';
        text += TranslateMessage(question);
        return CYesNoDialog::DisplayYesNo(text.c_str());
    }
    CWarningDialog::DisplayWarning(text.c_str());
    return false;
}

// ---- Requests ----------------------------------------------------------------------------

CRIPRequest::CRIPRequest(RIPRequest_Type kind, char const* host, int port, char const* folder)
    : m_Kind(kind)
    , m_Host(host != nullptr ? host : "")
    , m_Port(port)
    , m_Folder(folder != nullptr ? folder : "")
{
    m_Text = kTexts[m_Kind].start;
}

CRIPRequest::~CRIPRequest()
{
    // Not finished: the RIP gets nothing of the job.
    if (m_Connected)
        m_Control.Close(true, false);
}

bool CRIPRequest::Open()
{
    if (m_Control.Connect(m_Host.c_str(), m_Port)) {
        m_Connected = true;
        return true;
    }
    SRequestTexts const& t = kTexts[m_Kind];
    if (!RIPMessage(t.error, "RIP can't be found on the network:", m_Host.c_str(), t.manualQuestion))
        return false;
    m_Manual = true;
    return true;
}

bool CRIPRequest::AddName(char const* name)
{
    std::string literal = PostScriptString(name);
    if (m_Text.size() + literal.size() > static_cast<size_t>(kRIPJobTextLimit))
        return false;
    m_Text += literal;
    return true;
}

bool CRIPRequest::Finish()
{
    m_Text += kTexts[m_Kind].end;
    if (m_Manual)
        return WriteHandWorkFile();
    return Send();
}

void CRIPRequest::Warn(char const* second, char const* third) const
{
    std::string text = TranslateMessage(kTexts[m_Kind].error);
    text += '\r';
    text += TranslateMessage(second);
    if (third != nullptr) {
        text += '\r';
        text += TranslateMessage(third);
    }
    CWarningDialog::DisplayWarning(text.c_str());
}

bool CRIPRequest::Send()
{
    SRequestTexts const& t = kTexts[m_Kind];
    std::string const job = m_Text + kRIPSentEnding;
    // The job was prepared while the connection stood idle (files moved,
    // backups copied): a RIP that closed it meanwhile would never read what
    // is sent now, so the connection is made again first.
    if (m_Connected && m_Control.PeerClosed()) {
        m_Control.Close(true, false);
        m_Connected = m_Control.Connect(m_Host.c_str(), m_Port);
    }
    bool const sent = m_Connected && m_Control.Send(job.data(), static_cast<int>(job.size()));
    CTCPClient wait;
    bool waitSent = false;
    // This request's own: an answer a RIP replays from an earlier request
    // (or another workstation's) carries another.
    std::string const token = NewRIPWaitToken();
    if (sent) {
        // The RIP runs the wait job only after the control job has ended.
        // It goes to the machine the control job reached: a name with
        // several addresses may have another one first, where another
        // machine (or none) listens on the second port.
        std::string reached;
        if (!m_Control.PeerAddress(&reached))
            reached = m_Host;
        std::string const waitJob = RIPWaitJob(token);
        waitSent = wait.Connect(reached.c_str(), m_Port + 1)
            && wait.Send(waitJob.data(), static_cast<int>(waitJob.size()));
    }
    // The long wait lets the RIP read the whole job before the connection
    // goes; a RIP busy printing may close it later still.
    STCPCloseOutcome control;
    if (m_Connected)
        m_Control.Close(!sent, true, nullptr, &control);
    m_Connected = false;
    // Nothing TCP says proves that the RIP read what its side acknowledged:
    // a peer that ended its side and closes unread later looks, until then,
    // like one that read everything. The token the wait job prints on its
    // own connection does, and the RIP prints it only once it has run the
    // control job before it. This request's token alone counts; it is looked
    // for in all the RIP prints there, however much status comes first; once
    // it is read, nothing after it (more output, a reset) changes the answer.
    bool answered = false;
    if (waitSent) {
        CTokenSearch search(token.c_str());
        wait.Close(false, false, [&search](char const* bytes, int length) { return search.Take(bytes, length); });
        answered = search.Found();
    }
    // A reset says nothing of what the RIP's program did with the job: its
    // kernel acknowledges what arrives whether the program reads it or not,
    // and a program that closes with the job unread (it crashed, or gave up
    // on the channel) resets the connection all the same. So a control
    // connection ended by a reset is never taken, token or not.
    if (answered && sent && control.acknowledged && !control.reset)
        return true;
    // The RIP may still have run it wherever its token came back, or the
    // whole job had gone out to it before the connection ended (a RIP that
    // runs the job and resets at once may never acknowledge it); only where
    // it cannot have had the whole job is it told flatly.
    bool const mayHaveRun = answered || (sent && (control.transmitted || !control.reset));
    bool const output = m_Kind == kRIPOutputJobs;
    if (!mayHaveRun)
        Warn(t.notDynamic, output ? kLoadsAtRestart : nullptr);
    else
        Warn(t.notDynamic, t.mayStay);
    return false;
}

bool CRIPRequest::WriteHandWorkFile()
{
    SRequestTexts const& t = kTexts[m_Kind];
    std::string const job = m_Text + kRIPFileEnding;
    std::string const path = m_Folder + t.handWorkFile;
    auto cannot = [&](std::string text) {
        text += '\r';
        text += TranslateMessage(t.notManual);
        if (m_Kind == kRIPOutputJobs) {
            text += '\r';
            text += TranslateMessage(kLoadsAtRestart);
        }
        CWarningDialog::DisplayWarning(text.c_str());
        return false;
    };
    // Reached through the page-buffer folder's descriptor, a plain file only:
    // a stranger's link there is not followed, and a FIFO (whose open would
    // hold the program until someone reads it) or a folder is refused at once.
    transfer_records::CFolderLayer const at({m_Folder});
    struct stat st;
    if (NotAPlainFile(at, path, &st))
        return cannot(NotAPlainFileText(t.error, path, st));
    int fd = at.OpenRegular(path, true);
    if (fd < 0 && errno == ENOENT && at.CreateNew(path, &fd, O_RDWR) == EEXIST)
        fd = at.OpenRegular(path, true); // made by another meanwhile: appended to
    bool ok = fd >= 0;
    if (ok) {
        struct stat opened;
        off_t const size = fstat(fd, &opened) == 0 ? opened.st_size : -1;
        ok = size >= 0 && WriteAllAt(fd, job, size) && PlatformSync(fd) == 0;
        // A job cut short would stop the RIP at its error and lose the jobs
        // after it: take back whatever part of it was written. Once the
        // job is on the disk, the close cannot take it back.
        if (!ok && size >= 0)
            PlatformTruncate(fd, size);
        PlatformClose(fd);
    }
    if (!ok) {
        // Put there since the look above: named as well.
        if (NotAPlainFile(at, path, &st))
            return cannot(NotAPlainFileText(t.error, path, st));
        return cannot(TranslateMessage(t.error));
    }
    CWarningDialog::DisplayWarning(TranslateMessage(t.instruction));
    return true;
}

// ---- The page-setup answer -------------------------------------------------------------

RIPSetupAnswer_Type ReadRIPSetupAnswer(std::function<int(char*, int)> const& read, std::string* names)
{
    // The count: at most 15 bytes at first, more only while its digits run
    // to the end of what arrived.
    constexpr int kHead = 15;
    std::string head;
    char chunk[kHead];
    int got = read(chunk, kHead);
    if (got <= 0)
        return kRIPAnswerNothing;
    head.assign(chunk, static_cast<size_t>(got));
    size_t at = 0;
    while (at < head.size() && IsWhite(head[at]) && head[at] != 0)
        ++at;
    size_t digits = at;
    for (;;) {
        while (digits < head.size() && head[digits] >= '0' && head[digits] <= '9')
            ++digits;
        if (digits < head.size() || head.size() >= static_cast<size_t>(kHead))
            break;
        got = read(chunk, kHead - static_cast<int>(head.size()));
        if (got < 0)
            return kRIPAnswerReadError;
        if (got == 0)
            break;
        head.append(chunk, static_cast<size_t>(got));
    }
    // Digits, then white space or the end: nothing else makes a count.
    if (digits == at || digits - at > 9 || (digits < head.size() && !IsWhite(head[digits])))
        return kRIPAnswerBadCount;
    long long const count = std::stoll(head.substr(at, digits - at));
    // Every name takes at least its two brackets.
    if (count > (kRIPSetupAnswerMax - static_cast<long long>(head.size())) / 2)
        return kRIPAnswerBadCount;
    names->assign(head, digits, std::string::npos);
    long long received = std::count(names->begin(), names->end(), '>');
    std::string more;
    while (received < count) {
        if (names->size() >= static_cast<size_t>(kRIPSetupAnswerMax))
            return kRIPAnswerTooLong;
        int const room = std::min(kRIPSetupAnswerMax - static_cast<int>(names->size()), 65536);
        try {
            more.resize(static_cast<size_t>(room));
        } catch (std::bad_alloc const&) {
            return kRIPAnswerTooLong;
        }
        got = read(more.data(), room);
        if (got < 0)
            return kRIPAnswerReadError;
        if (got == 0)
            break;
        names->append(more.data(), static_cast<size_t>(got));
        received += std::count(more.begin(), more.begin() + got, '>');
    }
    return received == count ? kRIPAnswerComplete : kRIPAnswerMismatch;
}

bool DecodeRIPSetupNames(std::string const& text, std::vector<std::string>* names)
{
    std::vector<std::string> decoded;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && IsWhite(text[i]))
            ++i;
        if (i == text.size())
            break;
        if (text[i] != '<')
            return false;
        ++i;
        std::string name;
        int high = -1;
        for (;; ++i) {
            if (i == text.size())
                return false;
            char const c = text[i];
            if (c == '>')
                break;
            if (IsWhite(c))
                continue;
            int const v = HexDigitValue(c);
            if (v < 0)
                return false;
            if (high < 0) {
                high = v;
            } else {
                name += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        ++i;
        if (high >= 0)
            return false;
        if (name.size() < 128 && name.find('\0') == std::string::npos)
            decoded.push_back(std::move(name));
    }
    names->swap(decoded);
    return true;
}
