// quarryview-remote: sends one remote-control command to the workstation of
// the same user and prints its result.
//
//   quarryview-remote [--socket PATH] [--swap] COMMAND [ARGS]
//
// Exit status: the command's result code (0 done); 64 for a usage error or a
// text too long for its field (nothing sent); 69 when the server cannot be
// reached or answers outside the protocol.
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;
// The limit handed to RemoteRequest for the whole exchange; a shorter one would report 69 for an
// alert the operator has not closed yet.
constexpr int kReplyTimeoutMs = 120000; // an alert waits for the operator

void Usage(FILE* out)
{
    std::fputs("usage: quarryview-remote [--socket PATH] [--swap] COMMAND [ARGS]\n"
               "commands:\n"
               "  aliv | quit | delt | rset | cmmt | init | view | vwst | hide | show\n"
               "  vers [VERSION]                 announce the protocol version\n"
               "  scrt [--id N] [--kind K]       open the session\n"
               "  add1 [--select] NAME           add one file of the client folder to the pending scan\n"
               "  crea KIND... (--default | --entry) --in DIR [--out DIR] [--filter PATTERN] [--name NAME]\n"
               "                                 KIND: rip tiff ras len pdi\n"
               "  optn KEY VALUE                 set one option\n"
               "  unit P D L C                   page, dot, line and colour unit codes (0 keeps)\n"
               "  lcol PATH                      import a colour list file\n"
               "  alrt TEXT                      show an alert\n",
               out);
}

// Ends the program with status 64. Every call comes before RemoteConnect, so no command is half
// sent and there is no descriptor to close.
[[noreturn]] void Fail(char const* what, std::string const& detail = "")
{
    std::fprintf(stderr, "quarryview-remote: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::exit(kExitUsage);
}

// Reads the whole text as one number within lo to hi, both ends allowed. Base 0 takes the C
// prefixes, so 0x10 is 16 and 010 is 8. *out is written only on success, so a caller's default
// survives a failure.
bool ParseNumber(char const* text, long long lo, long long hi, long long* out)
{
    if (!text || !*text)
        return false;
    // strtoll sets errno on overflow but never clears it; a value left by an earlier call would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long const v = std::strtoll(text, &end, 0);
    // A character left at end refuses "12x", and also a text with no digits, where end stays at
    // its start.
    if (errno || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Paths travel absolute; a relative one is taken from the working folder.
std::string Absolute(std::string const& path)
{
    // An empty path stays empty instead of becoming the working folder. Nothing is normalised:
    // ../a typed in /home/u becomes /home/u/../a.
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        Fail("cannot read the working folder");
    return std::string(cwd) + "/" + path;
}

// A cursor over the arguments that only moves forward. Peek does not check the range, so More must
// be true before it; Next checks for itself and exits when nothing is left.
struct SArgs {
    std::vector<std::string> v;
    size_t i = 0;
    bool More() const { return i < v.size(); }
    std::string const& Peek() const { return v[i]; }
    std::string Next(char const* what)
    {
        if (i >= v.size())
            Fail("missing", what);
        return v[i++];
    }
    // Called once a command has taken its arguments, so that a surplus word stops the program
    // before anything is sent.
    void End() const
    {
        if (i < v.size())
            Fail("unexpected argument", v[i]);
    }
};

} // namespace

int main(int argc, char** argv)
{
    SArgs a;
    for (int k = 1; k < argc; ++k)
        a.v.emplace_back(argv[k]);

    std::string socketPath;
    bool swap = false;
    // Options for the program itself count only before the command; the first argument without a
    // leading "--" ends this loop. Later ones belong to the command.
    while (a.More() && a.Peek().rfind("--", 0) == 0) {
        std::string const opt = a.Next("option");
        if (opt == "--socket")
            socketPath = a.Next("socket path");
        else if (opt == "--swap")
            swap = true;
        else if (opt == "--help") {
            Usage(stdout);
            return 0;
        } else
            Fail("unknown option", opt);
    }
    if (!a.More()) {
        Usage(stderr);
        return kExitUsage;
    }
    std::string const name = a.Next("command");
    // Zero means that no bare command matched, so the codes in the table below must not be zero.
    // The payload stays empty for those commands.
    uint32_t code = 0;
    std::vector<uint8_t> payload;

    static constexpr struct {
        char const* name;
        uint32_t code;
    } kBare[] = {{"aliv", kRemoteALIV}, {"quit", kRemoteQUIT}, {"delt", kRemoteDELT}, {"rset", kRemoteRSET},
                 {"cmmt", kRemoteCMMT}, {"init", kRemoteINIT}, {"view", kRemoteVIEW}, {"vwst", kRemoteVWST},
                 {"hide", kRemoteHIDE}, {"show", kRemoteSHOW}};
    for (auto const& b : kBare)
        if (name == b.name)
            code = b.code;

    if (code) {
        a.End();
    } else if (name == "vers") {
        // Held as long long so that the whole unsigned 32-bit range can be checked before the
        // cast. Without an argument the program's own protocol version is sent.
        long long version = kRemoteProtocolVersion;
        if (a.More() && !ParseNumber(a.Next("version").c_str(), 0, UINT32_MAX, &version))
            Fail("bad version");
        a.End();
        code = kRemoteVERS;
        payload = RemoteVERSPayload(uint32_t(version), swap);
    } else if (name == "scrt") {
        // The identifier may be written signed or unsigned: -1 and 4294967295 both end as the same
        // 32 bits after the cast.
        long long id = 1, kind = kRemotePeerCommandLine;
        while (a.More()) {
            std::string const opt = a.Next("option");
            if (opt == "--id" && ParseNumber(a.Next("identifier").c_str(), INT32_MIN, UINT32_MAX, &id))
                continue;
            if (opt == "--kind" && ParseNumber(a.Next("kind").c_str(), 0, UINT32_MAX, &kind))
                continue;
            // Reached for an unknown option and also for a known one whose number was refused,
            // since both conditions above then fail.
            Fail("bad scrt argument", opt);
        }
        code = kRemoteSCRT;
        payload = RemoteSCRTPayload(uint32_t(id), uint32_t(kind), swap);
    } else if (name == "add1") {
        bool select = false;
        // The flag is looked for only in front of the name, so "add1 --select --select" selects a
        // file called --select.
        if (a.More() && a.Peek() == "--select") {
            select = true;
            a.Next("");
        }
        std::string const file = a.Next("file name");
        a.End();
        code = kRemoteADD1;
        if (!RemoteADD1Payload(file, select, &payload))
            Fail("file name longer than 130 bytes", file);
    } else if (name == "crea") {
        SRemoteCreate c;
        // Kept apart from defaultSlot, whose value alone could not tell --entry from no choice at
        // all.
        bool slotGiven = false;
        static char const* const kKinds[5] = {"rip", "tiff", "ras", "len", "pdi"};
        // Arguments come in any order. Several kinds can be combined, each setting the create flag
        // at its index in kKinds (tiff sets create[1]); when --default and --entry are both given,
        // the last one counts.
        while (a.More()) {
            std::string const arg = a.Next("argument");
            bool kind = false;
            for (int k = 0; k < 5; ++k)
                if (arg == kKinds[k])
                    kind = c.create[k] = true;
            if (kind)
                continue;
            if (arg == "--default" || arg == "--entry") {
                c.defaultSlot = arg == "--default";
                slotGiven = true;
            } else if (arg == "--in")
                c.inputFolder = Absolute(a.Next("input folder"));
            else if (arg == "--out")
                c.outputFolder = Absolute(a.Next("output folder"));
            else if (arg == "--filter")
                c.filter = a.Next("filter");
            else if (arg == "--name")
                c.name = a.Next("name");
            else
                Fail("bad crea argument", arg);
        }
        if (!slotGiven)
            Fail("crea needs --default or --entry");
        code = kRemoteCREA;
        if (!RemoteCREAPayload(c, &payload))
            Fail("a name, folder or filter is too long for its field");
    } else if (name == "optn") {
        std::string const key = a.Next("key");
        std::string value = a.Next("value");
        a.End();
        code = kRemoteOPTN;
        // These two keys carry text and go out with type 4; any other key must be a whole number
        // and goes out with type 2.
        bool const text = key == "workspace" || key == "colorprofile";
        long long number = 0;
        // Only the workspace is made absolute; a colorprofile value is sent as typed.
        if (key == "workspace")
            value = Absolute(value);
        if (!text && !ParseNumber(value.c_str(), INT32_MIN, INT32_MAX, &number))
            Fail("the value of this key is a whole number", key);
        if (!RemoteOPTNPayload(key, text ? 4 : 2, int32_t(number), value, swap, &payload))
            Fail("key longer than 15 bytes or value longer than 255 bytes");
    } else if (name == "unit") {
        // Filled in the order page, dot, line, colour. The range check to 255 lets the casts to
        // uint8_t below keep the value.
        long long u[4];
        for (long long& x : u)
            if (!ParseNumber(a.Next("unit code").c_str(), 0, 255, &x))
                Fail("unit codes are numbers from 0 to 255");
        a.End();
        code = kRemoteUNIT;
        payload = RemoteUNITPayload(uint8_t(u[0]), uint8_t(u[1]), uint8_t(u[2]), uint8_t(u[3]));
    } else if (name == "lcol" || name == "alrt") {
        std::string text = a.Next("text");
        a.End();
        // Made absolute before the length check, so the working folder's part counts towards the
        // limit too.
        if (name == "lcol")
            text = Absolute(text);
        // One byte beyond the text is counted, so the longest text accepted has kRemoteMaxPayload
        // - 1 bytes.
        if (text.find('\0') != std::string::npos || text.size() + 1 > kRemoteMaxPayload)
            Fail("text too long");
        code = name == "lcol" ? kRemoteLCOL : kRemoteALRT;
        payload = RemoteTextPayload(text);
    } else {
        Fail("unknown command", name);
    }

    std::string error;
    // The arguments are fully checked by now. The default path is looked up only when --socket
    // gave none or an empty one.
    if (socketPath.empty() && !RemoteSocketPath(&socketPath, &error)) {
        std::fprintf(stderr, "quarryview-remote: %s\n", error.c_str());
        return kExitUnavailable;
    }
    int const fd = RemoteConnect(socketPath, &error);
    if (fd < 0) {
        std::fprintf(stderr, "quarryview-remote: %s\n", error.c_str());
        return kExitUnavailable;
    }
    int32_t result = 0;
    bool const ok = RemoteRequest(fd, code, payload, kReplyTimeoutMs, &result, &error);
    // Closed before ok is tested, so success and failure both release the descriptor.
    close(fd);
    if (!ok) {
        std::fprintf(stderr, "quarryview-remote: %s\n", error.c_str());
        return kExitUnavailable;
    }
    std::printf("%s %d %s\n", RemoteCodeText(code).c_str(), int(result), RemoteResultText(result));
    // Only 0 to 63 pass through as the exit status. A larger result could be mistaken for 64 or
    // 69, and one of 256 would be cut to 0 and read as done; these and negative ones give 69,
    // while the printed line keeps the real number.
    return result >= 0 && result < 64 ? int(result) : kExitUnavailable;
}
