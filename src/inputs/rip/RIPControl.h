// The PostScript control jobs through which we drive a RIP's page-buffer
// output (its "HqnThroughputControl" procedure set): deleting page buffers
// from its output controller, adding page buffers to its active queue, and
// asking for the names of its page setups.
//
// A delete or output is a CRIPRequest, made by the caller while it holds the
// RIP lock (RIPMode.h):
//
//     CFileIO lock;
//     if (!CRIPMode::LockRIP(folder, &lock)) return false;
//     CRIPRequest request(kRIPOutputJobs, host, port, folder);
//     if (!request.Open()) return false;       // the operator gave up
//     request.AddName("0000002A.PGB");         // false: the job text is full
//     bool sent = request.Finish();            // warnings already shown
//
// Open connects to the RIP's control port; when that fails the operator may
// choose to do it by hand, and Finish then appends the job to "BKWDelete.ps"
// or "BKWOutput.ps" in the page-buffer folder (never truncated), which the
// operator makes the RIP run. That file is made and opened through the
// folder layer, a plain file only: a link, a FIFO or a folder a stranger put
// at its name is refused at once, and the warning names it. Connected, Finish sends the job, then the wait
// job on the second port (the control port + 1), which the RIP only runs once
// the control job has ended, and closes the control connection with the long
// wait so the RIP has read all of it. A request not finished is dropped: the
// RIP never sees a part of a job.
//
// The RIP has the job (Finish true) only when it answered it: the wait job,
// which the RIP runs only once the control job before it has ended, prints a
// token made for this request alone ("QVDONE" and 16 hexadecimal digits of a
// number no other request of this program has, and drawn at random per
// program) back on its own connection. The request counts as taken when
// that token is read within the wait's close limit (whatever the RIP prints
// before it or after it) and the RIP's side had acknowledged the whole
// control job, our end included, before the control connection ended, in
// order or at its long wait (a RIP busy printing may close late), but never
// when a reset ended it: the RIP's kernel acknowledges what arrives whether
// its program reads it or not, and a program that closes with the job
// unread (crashed, or gave up on the channel) resets the connection, while
// its second port may still run the wait job. TCP alone cannot prove that
// a peer read what its kernel acknowledged: a RIP that ended its side,
// closed, read only part, or read everything but never ran the wait job
// (busy, restarting, or no RIP at all) sends no token, and the request is
// not taken; nor is it when the answer carries another request's token (an
// answer replayed, a stale buffer printed), nor when the RIP ended the
// control connection before our first byte. What neither shows is a RIP
// that reads part of the job and drops the rest, its side having
// acknowledged all of it, then ends the connection in order while its
// second port runs the wait job. The warning says that the RIP may still
// have done it ("may still exist", "may only load") wherever the token came
// back or the whole job had gone out to it before the connection ended
// (acknowledged or not: a RIP that runs the job and resets at once may
// never acknowledge our end); only where neither holds (the job refused, or
// the connection gone before all of it went) does it say flatly that it
// could not be done.
//
// Names go into the job as PostScript string literals with every special
// character escaped (FormatString "%p"): a page buffer's name is whatever
// file name the folder holds, and must never run as PostScript in the RIP.
#pragma once

#include "foundation/net/TCPClient.h"

#include <functional>
#include <string>
#include <vector>

enum RIPRequest_Type { kRIPDeleteJobs = 0, kRIPDeletePages = 1, kRIPOutputJobs = 2 };

// The job texts as the RIP receives them.
extern char const kRIPDeleteStart[];
extern char const kRIPDeleteEnd[];
extern char const kRIPOutputStart[];
extern char const kRIPOutputEnd[];
extern char const kRIPSentEnding[];
extern char const kRIPFileEnding[];
// The wait job prints a request's token on its own connection once it has
// run: the RIP's answer that it ran that request. A new token each call.
std::string NewRIPWaitToken();
// The wait job that prints the token (as a hexadecimal string).
std::string RIPWaitJob(std::string const& token);
// 151 characters; sent with a zero byte after them (152 bytes).
extern char const kRIPPageSetupQuery[];
constexpr int kRIPPageSetupQueryBytes = 152;

// The start text and the names of a job never pass this many characters.
constexpr int kRIPJobTextLimit = 32000;

constexpr char const kRIPDeleteFile[] = "BKWDelete.ps";
constexpr char const kRIPOutputFile[] = "BKWOutput.ps";
constexpr char const kRIPPageSetupsFile[] = "BKWPageSetups.txt";

// The text as a PostScript string literal.
std::string PostScriptString(char const* text);

// The RIP's messages: the first text, CR, the second, CR and two spaces, the
// name in single quotes, and with a question a CR and the question (texts
// translated, the name as it is). With a question it is asked (Yes/No) and
// the answer returned; without, it is shown as a warning (false).
bool RIPMessage(char const* first, char const* second, char const* name, char const* question);

class CRIPRequest {
public:
    // host and port: the RIP's control port; folder: its page-buffer folder.
    CRIPRequest(RIPRequest_Type kind, char const* host, int port, char const* folder);
    ~CRIPRequest();
    CRIPRequest(CRIPRequest const&) = delete;
    CRIPRequest& operator=(CRIPRequest const&) = delete;

    // Connects to the RIP. When it cannot be reached, asks whether to do it
    // by hand: false when the operator declines.
    bool Open();
    // Appends the name as a literal; false, with nothing appended, when the
    // start text and the names would pass kRIPJobTextLimit characters.
    bool AddName(char const* name);
    // Ends the job and sends it (or appends it to the hand-work file), shows
    // the warning or instruction that goes with the outcome, and closes.
    // True when the RIP (or the file) has the whole job.
    bool Finish();

    bool Manual() const { return m_Manual; }
    // The job text so far (start text and names).
    std::string const& Text() const { return m_Text; }

private:
    bool Send();
    bool WriteHandWorkFile();
    void Warn(char const* second, char const* third) const;

    RIPRequest_Type m_Kind;
    std::string m_Host;
    int m_Port;
    std::string m_Folder;
    std::string m_Text;
    CTCPClient m_Control;
    bool m_Connected = false;
    bool m_Manual = false;
};

// ---- The page-setup answer ------------------------------------------------------------

// "N" (decimal) and a line end, then N names each as a hexadecimal string
// between "<" and ">". The answer is read into a buffer that grows with what
// arrives, up to kRIPSetupAnswerMax bytes; a count that could not fit fails.
constexpr int kRIPSetupAnswerMax = 1 << 20;

enum RIPSetupAnswer_Type {
    kRIPAnswerComplete = 0, // exactly N names arrived
    kRIPAnswerNothing,      // nothing arrived at all
    kRIPAnswerBadCount,     // no count, a negative one, or one too large to hold
    kRIPAnswerReadError,    // a read failed (or timed out) part way
    kRIPAnswerTooLong,      // more than kRIPSetupAnswerMax bytes
    kRIPAnswerMismatch      // the stream ended with another number of names
};

// Reads an answer through read (bytes into a buffer of the given size: the
// count, 0 at the end, -1 on failure) into *names (the text after the count).
RIPSetupAnswer_Type ReadRIPSetupAnswer(std::function<int(char*, int)> const& read, std::string* names);
// The names of a complete answer's text, decoded; names that cannot be kept
// in a setup list (128 bytes or more, or holding a zero byte) are left out.
// False when the text is not a sequence of hexadecimal strings.
bool DecodeRIPSetupNames(std::string const& text, std::vector<std::string>* names);
