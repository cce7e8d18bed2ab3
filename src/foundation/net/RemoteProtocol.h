// The remote-control protocol shared by the workstation and its client
// program: the frames on the per-user socket, the command payloads, their
// pure decoding, and the constants that name the protocol.
//
// Frames. Request: "QVR1", the four-character command code, a big-endian
// 32-bit payload length, the payload (at most kRemoteMaxPayload bytes).
// Reply: "QVR1" and a big-endian 32-bit result, always sent, 0 included.
//
// Payloads keep their fixed layouts; where a payload carries a byte-order
// word (its first 32-bit word, 255 in the sender's order), the marked 32-bit
// words are byte-reversed when that word does not read as 255 here.
// Strings are NUL-terminated 8-bit texts in fixed fields, read only within
// their field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The four-character code as a number, first character in the high byte.
constexpr uint32_t RemoteCode(char const (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}
// The code as its four characters.
std::string RemoteCodeText(uint32_t code);

// ---- Constants that name the protocol (no secret: access rests on the
// socket's owner check and the logged-in user's rights) ----
constexpr uint32_t kRemoteProtocolVersion = 0x56570006;
constexpr uint32_t kRemoteHandshake1 = RemoteCode("QVRC");
constexpr uint32_t kRemoteHandshake2 = RemoteCode("SESS");
constexpr uint32_t kRemoteHandshake3 = RemoteCode("OPEN");
// Accepted peer kinds of SCRT: a command-line client, an automation program.
constexpr uint32_t kRemotePeerCommandLine = 1;
constexpr uint32_t kRemotePeerAutomation = 2;
bool RemotePeerKindAccepted(uint32_t kind);

constexpr char kRemoteMagic[4] = {'Q', 'V', 'R', '1'};
constexpr uint32_t kRemoteMaxPayload = 64 * 1024;
constexpr size_t kRemoteHeaderSize = 12;
constexpr size_t kRemoteReplySize = 8;
constexpr uint32_t kRemoteByteOrderWord = 255;

// ---- Commands ----
constexpr uint32_t kRemoteALIV = RemoteCode("ALIV");
constexpr uint32_t kRemoteVERS = RemoteCode("VERS");
constexpr uint32_t kRemoteSCRT = RemoteCode("SCRT");
constexpr uint32_t kRemoteQUIT = RemoteCode("QUIT");
constexpr uint32_t kRemoteDELT = RemoteCode("DELT");
constexpr uint32_t kRemoteRSET = RemoteCode("RSET");
constexpr uint32_t kRemoteADD1 = RemoteCode("ADD1");
constexpr uint32_t kRemoteCMMT = RemoteCode("CMMT");
constexpr uint32_t kRemoteINIT = RemoteCode("INIT");
constexpr uint32_t kRemoteCREA = RemoteCode("CREA");
constexpr uint32_t kRemoteVIEW = RemoteCode("VIEW");
constexpr uint32_t kRemoteVWST = RemoteCode("VWST");
constexpr uint32_t kRemoteOPTN = RemoteCode("OPTN");
constexpr uint32_t kRemoteUNIT = RemoteCode("UNIT");
constexpr uint32_t kRemoteLCOL = RemoteCode("LCOL");
constexpr uint32_t kRemoteALRT = RemoteCode("ALRT");
constexpr uint32_t kRemoteHIDE = RemoteCode("HIDE");
constexpr uint32_t kRemoteSHOW = RemoteCode("SHOW");

// Fixed payload sizes.
constexpr int kRemoteVERSSize = 8;
constexpr int kRemoteSCRTSize = 24;
constexpr int kRemoteADD1Size = 136;
constexpr int kRemoteCREASize = 716;
constexpr int kRemoteOPTNSize = 280;
constexpr int kRemoteUNITSize = 8;

// Field widths of the fixed payloads (each includes its terminating NUL).
constexpr int kRemoteFileNameField = 131;
constexpr int kRemoteInputNameField = 64;
constexpr int kRemotePathField = 256;
constexpr int kRemoteFilterField = 130;
constexpr int kRemoteKeyField = 16;
constexpr int kRemoteStringValueField = 256;

// ---- Result codes ----
enum : int {
    kRemoteDone = 0,
    kRemoteNoSession = 1,
    kRemoteNoVersion = 2,
    kRemoteInputFailed = 3,
    kRemoteFailed = 4,
    kRemoteUnknownCommand = 5,
    kRemoteBadOption = 6,
    kRemoteNoClientInput = 7,
    kRemoteBusy = 8,
    kRemoteOtherKind = 11,
    kRemoteBadPayload = 12,
    kRemoteBadUnit = 13,
    kRemoteRefused = 14,
};
// The meaning of a result code in one line.
char const* RemoteResultText(int code);

// Input kinds in CREA's order of creation.
enum : int { kRemoteKindRIP = 2, kRemoteKindTIFF = 3, kRemoteKindRAS = 4, kRemoteKindLEN = 5, kRemoteKindPDI = 6 };

// One decoded OPTN: exactly one of the fields differs from its "not given"
// value (null, 0 or 99), ready for the core's option setter.
struct SRemoteOption {
    std::string key;
    bool hasWorkspace = false;
    std::string workspace;
    int workspaceSize = 0;
    int downSampleMode = 0;
    int defaultView = 0;
    bool hasIdle = false; // DownSampleOnIdle given
    char idleDownSample = 0;
    bool hasIdleAsView = false; // DownSampleIdleAsView given
    char idleAsView = 0;
    int colorMethod = 99;
    bool hasProfile = false;
    std::string profile;
    int observer = 99;
};

// A payload decoded and checked for its command's layout.
struct SRemoteCommand {
    uint32_t code = 0;
    // VERS
    uint32_t version = 0;
    // SCRT
    uint32_t handshake[3] = {};
    int32_t sessionID = 0;
    uint32_t peerKind = 0;
    // ADD1
    bool select = false;
    std::string fileName;
    // CREA
    bool defaultSlot = false;
    bool create[5] = {}; // RIP, TIFF, RAS, LEN, PDI
    std::string inputName;
    std::string inputFolder;
    std::string outputFolder;
    std::string filter;
    // OPTN
    SRemoteOption option;
    // UNIT (page, dots, lines, colour), never swapped
    uint8_t units[4] = {};
    // ALRT, LCOL
    std::string text;
};

// Decodes the payload of `code`. 0 with *out filled; or the result the command
// answers at once: 5 unknown code, 12 a payload of the wrong size, a text
// without its NUL inside its field, or an empty ALRT/LCOL; 6 an OPTN with a
// bad key, type or value (its strings without their NUL included).
// Never reads outside [payload, payload + size).
int DecodeRemotePayload(uint32_t code, void const* payload, int size, SRemoteCommand* out);

// ---- Building payloads (the client, the tests) ----
// `swap` writes the byte-order word and the marked words in the other order.
std::vector<uint8_t> RemoteVERSPayload(uint32_t version, bool swap);
std::vector<uint8_t> RemoteSCRTPayload(uint32_t sessionID, uint32_t peerKind, bool swap,
                                       uint32_t const* handshake = nullptr);
// False when a text does not fit its field with its NUL.
bool RemoteADD1Payload(std::string const& name, bool select, std::vector<uint8_t>* out);
struct SRemoteCreate {
    bool defaultSlot = true;
    bool create[5] = {}; // RIP, TIFF, RAS, LEN, PDI
    std::string name;
    std::string inputFolder;
    std::string outputFolder;
    std::string filter;
};
bool RemoteCREAPayload(SRemoteCreate const& c, std::vector<uint8_t>* out);
// type 2 (integer) or 4 (string); other types are written as given for tests.
bool RemoteOPTNPayload(std::string const& key, int type, int32_t value, std::string const& text, bool swap,
                       std::vector<uint8_t>* out);
std::vector<uint8_t> RemoteUNITPayload(uint8_t page, uint8_t dots, uint8_t lines, uint8_t colour);
// The text with its NUL.
std::vector<uint8_t> RemoteTextPayload(std::string const& text);

// ---- Frames ----
std::vector<uint8_t> RemoteRequestFrame(uint32_t code, void const* payload, uint32_t size);
void RemoteReplyFrame(int32_t result, uint8_t out[kRemoteReplySize]);
// False when the magic is wrong.
bool RemoteParseReply(uint8_t const in[kRemoteReplySize], int32_t* result);

// Reads one request frame from a byte stream in pieces of any size. Feed
// takes only the bytes of the current frame, so a following frame stays in
// the stream; after Complete or Bad, Reset starts the next frame.
class CRemoteFrameReader {
public:
    enum class EState { Incomplete, Complete, Bad };

    // Bytes the current frame still needs (0 once complete or bad).
    size_t Needed() const;
    // Takes up to n bytes; returns how many were taken.
    size_t Feed(void const* data, size_t n);
    EState State() const { return fState; }
    // True once any byte of the current frame has arrived.
    bool Started() const { return fHave > 0; }
    uint32_t Code() const { return fCode; }
    std::vector<uint8_t> const& Payload() const { return fPayload; }
    void Reset();

private:
    EState fState = EState::Incomplete;
    uint8_t fHeader[kRemoteHeaderSize] = {};
    size_t fHave = 0; // bytes of the frame so far, header included
    uint32_t fCode = 0;
    uint32_t fLength = 0;
    std::vector<uint8_t> fPayload;
};
