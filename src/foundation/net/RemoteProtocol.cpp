/*
 * Translates between the bytes of the remote-control socket and checked C++ values, in both
 * directions and without doing any I/O itself. On the receiving side CRemoteFrameReader gathers a
 * request from stream pieces, and its code and payload then go to DecodeRemotePayload, which
 * checks the size before it reads a field and answers with a result code. On the sending side the
 * payload builders fill the same layouts for RemoteRequestFrame to wrap. Frame headers and replies
 * are big-endian, while marked payload words follow the sender's order. Only the frame reader
 * keeps state between calls.
 */
#include "foundation/net/RemoteProtocol.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies instead of casting the pointer, because words may sit at unaligned places in a payload.
uint32_t ReadHost32(uint8_t const* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteHost32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Its own inverse, so reading and writing share it: 0x000000FF becomes 0xFF000000 and back.
uint32_t Reverse32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t ReadBig32(uint8_t const* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The payload's words as the sender meant them: reversed when its byte-order
// word does not read as 255 in this host's order.
struct SWords {
    uint8_t const* p;
    bool swap;
    // Reads four bytes at once, so the payload size must be checked before an SWords is built. A
    // sender of the other order makes 255 read as 0xFF000000, which sets swap; so does any other
    // value than 255.
    explicit SWords(uint8_t const* payload) : p(payload), swap(ReadHost32(payload) != kRemoteByteOrderWord) {}
    uint32_t At(int offset) const
    {
        uint32_t const v = ReadHost32(p + offset);
        return swap ? Reverse32(v) : v;
    }
};

// The text of a fixed field, or false when it has no NUL inside the field.
bool FieldText(uint8_t const* field, int width, std::string* out)
{
    // The search stops at the field's width, so a text without its NUL can't run on into the next
    // field. Bytes after the NUL are ignored, and *out stays untouched on failure.
    void const* nul = std::memchr(field, 0, size_t(width));
    if (!nul)
        return false;
    out->assign(reinterpret_cast<char const*>(field), static_cast<uint8_t const*>(nul) - field);
    return true;
}

// Writes no NUL of its own: the builders zero the whole payload first, and the bytes left over end
// the text.
bool PutField(uint8_t* field, int width, std::string const& text)
{
    // One byte must remain for the NUL, so the 16-byte key field takes at most 15 characters. A
    // NUL inside the text is refused because the reader would cut the text there.
    if (text.size() >= size_t(width) || text.find('\0') != std::string::npos)
        return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

void PutWord(uint8_t* p, uint32_t v, bool swap)
{
    WriteHost32(p, swap ? Reverse32(v) : v);
}

// Monitor profile names the options keep hold at most 62 characters.
constexpr size_t kMaxProfileName = 62;

// Layout: order word at 0, key at 4, type at 20, value at 24 (a word or a 256-byte text, ending at
// 280). The caller has checked the size. Value and type are read first and then judged by the key,
// since each key allows only one type and its own range.
int DecodeOption(uint8_t const* p, SRemoteOption* o)
{
    SWords const words(p);
    if (!FieldText(p + 4, kRemoteKeyField, &o->key))
        return kRemoteBadOption;
    int const type = p[20];
    int32_t number = 0;
    std::string text;
    if (type == 2 || type == 3)
        number = int32_t(words.At(24));
    else if (type == 4) {
        if (!FieldText(p + 24, kRemoteStringValueField, &text))
            return kRemoteBadOption;
    } else
        return kRemoteBadOption;

    // Accepts type 2 only, so a number sent as type 3 is read but refused by each key.
    auto integer = [&](int lo, int hi) { return type == 2 && number >= lo && number <= hi; };
    std::string const& k = o->key;
    if (k == "workspace") {
        if (type != 4 || text.empty())
            return kRemoteBadOption;
        o->hasWorkspace = true;
        o->workspace = text;
    } else if (k == "workspacesize") {
        if (!integer(1, INT32_MAX))
            return kRemoteBadOption;
        o->workspaceSize = number;
    } else if (k == "downsample") {
        // Maps the wire's 1, 2, 3, 4 to modes 4, 2, 3, 1. The range check must come before the
        // lookup, as number - 1 is the index.
        static constexpr int kModes[] = {4, 2, 3, 1};
        if (!integer(1, 4))
            return kRemoteBadOption;
        o->downSampleMode = kModes[number - 1];
    } else if (k == "defaultview") {
        if (!integer(1, 2))
            return kRemoteBadOption;
        o->defaultView = number;
    } else if (k == "idledownsample") {
        if (!integer(1, 3))
            return kRemoteBadOption;
        // One number sets up to two settings: 1 gives idle 0 and leaves the as-view setting not
        // given; 2 gives idle 1 with as-view 0; 3 gives idle 1 with as-view 1.
        o->hasIdle = true;
        o->idleDownSample = number == 1 ? 0 : 1;
        if (number != 1) {
            o->hasIdleAsView = true;
            o->idleAsView = number == 3 ? 1 : 0;
        }
    } else if (k == "colormethod") {
        if (!integer(1, 7))
            return kRemoteBadOption;
        // The wire counts from 1, the option from 0: 1 to 7 become 0 to 6, which stay apart from
        // the 99 that means not given.
        o->colorMethod = number - 1;
    } else if (k == "colorprofile") {
        // The field could carry 255 characters, but the limit here is 62. An empty name passes,
        // unlike an empty workspace; hasProfile tells it from a profile not given.
        if (type != 4 || text.size() > kMaxProfileName)
            return kRemoteBadOption;
        o->hasProfile = true;
        o->profile = text;
    } else if (k == "colorobserver") {
        if (!integer(1, 2))
            return kRemoteBadOption;
        o->observer = number - 1;
    } else
        return kRemoteBadOption;
    return kRemoteDone;
}

} // namespace

std::string RemoteCodeText(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // Bytes outside printable ASCII become '?', so a code from a foreign peer can be shown:
        // 0x56455253 gives "VERS", a zero byte gives '?'.
        char const c = char(code >> (24 - 8 * i));
        s[size_t(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

// The decoder stores the peer kind unjudged; this is the separate test for it.
bool RemotePeerKindAccepted(uint32_t kind)
{
    return kind == kRemotePeerCommandLine || kind == kRemotePeerAutomation;
}

char const* RemoteResultText(int code)
{
    switch (code) {
    case kRemoteDone: return "done";
    case kRemoteNoSession: return "no session: SCRT not yet accepted, or refused";
    case kRemoteNoVersion: return "protocol version not announced, or not the supported one";
    case kRemoteInputFailed: return "the client input could not be added, replaced or removed, or its filter not stored";
    case kRemoteFailed: return "the operation failed";
    case kRemoteUnknownCommand: return "unknown command";
    case kRemoteBadOption: return "unknown option key, wrong value type or value out of range";
    case kRemoteNoClientInput: return "no client input exists";
    case kRemoteBusy: return "busy, or the client input is not the current input";
    case kRemoteOtherKind: return "a client input of another kind exists";
    case kRemoteBadPayload: return "bad payload: wrong size, text without its NUL, or a refused path or name";
    case kRemoteBadUnit: return "a unit code out of range";
    case kRemoteRefused: return "refused for the logged-in user";
    default: return "unknown result";
    }
}

// Checks layout only: handshake words, version and peer kind are passed on as sent. *out is reset
// first, so nothing of an earlier command remains, but after a failure it may hold the fields read
// before the bad one.
int DecodeRemotePayload(uint32_t code, void const* payload, int size, SRemoteCommand* out)
{
    *out = SRemoteCommand();
    out->code = code;
    uint8_t const* p = static_cast<uint8_t const*>(payload);
    if (size < 0 || (size > 0 && !p))
        return kRemoteBadPayload;
    // Must precede any access to p in the fixed layouts, because the offsets below are constants
    // that rely on the exact size.
    auto fixed = [&](int want) { return size == want; };

    switch (code) {
    case kRemoteALIV:
    case kRemoteQUIT:
    case kRemoteDELT:
    case kRemoteRSET:
    case kRemoteCMMT:
    case kRemoteINIT:
    case kRemoteVIEW:
    case kRemoteVWST:
    case kRemoteHIDE:
    case kRemoteSHOW:
        // The size isn't compared either, so surplus bytes with these commands are ignored.
        return kRemoteDone; // no payload read
    case kRemoteVERS:
        if (!fixed(kRemoteVERSSize))
            return kRemoteBadPayload;
        out->version = SWords(p).At(4);
        return kRemoteDone;
    case kRemoteSCRT: {
        if (!fixed(kRemoteSCRTSize))
            return kRemoteBadPayload;
        SWords const w(p);
        for (int i = 0; i < 3; ++i)
            out->handshake[i] = w.At(4 + 4 * i);
        out->sessionID = int32_t(w.At(16));
        out->peerKind = w.At(20);
        return kRemoteDone;
    }
    case kRemoteADD1:
        if (!fixed(kRemoteADD1Size))
            return kRemoteBadPayload;
        // Any nonzero byte counts as true. The name follows unaligned at 5 and fills the rest: 5 +
        // 131 = 136.
        out->select = p[4] != 0;
        return FieldText(p + 5, kRemoteFileNameField, &out->fileName) ? kRemoteDone : kRemoteBadPayload;
    case kRemoteCREA:
        if (!fixed(kRemoteCREASize))
            return kRemoteBadPayload;
        out->defaultSlot = p[4] != 0;
        for (int i = 0; i < 5; ++i)
            out->create[i] = p[5 + i] != 0;
        // The fields lie end to end: 10 + 64 = 74, 74 + 256 = 330, 330 + 256 = 586, 586 + 130 =
        // 716. A changed width moves the later offsets here and in RemoteCREAPayload.
        if (!FieldText(p + 10, kRemoteInputNameField, &out->inputName) ||
            !FieldText(p + 74, kRemotePathField, &out->inputFolder) ||
            !FieldText(p + 330, kRemotePathField, &out->outputFolder) ||
            !FieldText(p + 586, kRemoteFilterField, &out->filter))
            return kRemoteBadPayload;
        return kRemoteDone;
    case kRemoteOPTN:
        if (!fixed(kRemoteOPTNSize))
            return kRemoteBadPayload;
        return DecodeOption(p, &out->option);
    case kRemoteUNIT:
        if (!fixed(kRemoteUNITSize))
            return kRemoteBadPayload;
        std::memcpy(out->units, p + 4, 4);
        return kRemoteDone;
    case kRemoteALRT:
    case kRemoteLCOL:
        // The last byte must be NUL, which keeps the strlen below inside the payload. A single NUL
        // is a valid empty text; a payload of no bytes is not.
        if (size < 1 || p[size - 1] != 0)
            return kRemoteBadPayload;
        // The text ends at its first NUL; the field is the whole payload.
        out->text.assign(reinterpret_cast<char const*>(p), std::strlen(reinterpret_cast<char const*>(p)));
        return kRemoteDone;
    default:
        return kRemoteUnknownCommand;
    }
}

// ---- Building payloads ----

std::vector<uint8_t> RemoteVERSPayload(uint32_t version, bool swap)
{
    std::vector<uint8_t> v(kRemoteVERSSize, 0);
    PutWord(v.data(), kRemoteByteOrderWord, swap);
    PutWord(v.data() + 4, version, swap);
    return v;
}

// A given handshake must point to three words; null selects the protocol's own.
std::vector<uint8_t> RemoteSCRTPayload(uint32_t sessionID, uint32_t peerKind, bool swap, uint32_t const* handshake)
{
    static constexpr uint32_t kWords[3] = {kRemoteHandshake1, kRemoteHandshake2, kRemoteHandshake3};
    uint32_t const* words = handshake ? handshake : kWords;
    std::vector<uint8_t> v(kRemoteSCRTSize, 0);
    PutWord(v.data(), kRemoteByteOrderWord, swap);
    for (int i = 0; i < 3; ++i)
        PutWord(v.data() + 4 + 4 * i, words[i], swap);
    PutWord(v.data() + 16, sessionID, swap);
    PutWord(v.data() + 20, peerKind, swap);
    return v;
}

// Bytes 0 to 3 stay zero, as this layout has no word to swap. When the name doesn't fit, *out is
// already sized and partly filled, so only a true result makes it usable.
bool RemoteADD1Payload(std::string const& name, bool select, std::vector<uint8_t>* out)
{
    out->assign(kRemoteADD1Size, 0);
    (*out)[4] = select ? 1 : 0;
    return PutField(out->data() + 5, kRemoteFileNameField, name);
}

bool RemoteCREAPayload(SRemoteCreate const& c, std::vector<uint8_t>* out)
{
    out->assign(kRemoteCREASize, 0);
    uint8_t* p = out->data();
    p[4] = c.defaultSlot ? 1 : 0;
    for (int i = 0; i < 5; ++i)
        p[5 + i] = c.create[i] ? 1 : 0;
    return PutField(p + 10, kRemoteInputNameField, c.name) && PutField(p + 74, kRemotePathField, c.inputFolder) &&
           PutField(p + 330, kRemotePathField, c.outputFolder) && PutField(p + 586, kRemoteFilterField, c.filter);
}

bool RemoteOPTNPayload(std::string const& key, int type, int32_t value, std::string const& text, bool swap,
                       std::vector<uint8_t>* out)
{
    out->assign(kRemoteOPTNSize, 0);
    uint8_t* p = out->data();
    PutWord(p, kRemoteByteOrderWord, swap);
    // Only the length of the key is checked here; whether it is known, and fits the type, is
    // decided by DecodeOption.
    if (!PutField(p + 4, kRemoteKeyField, key))
        return false;
    p[20] = uint8_t(type);
    if (type == 4)
        return PutField(p + 24, kRemoteStringValueField, text);
    PutWord(p + 24, uint32_t(value), swap);
    return true;
}

std::vector<uint8_t> RemoteUNITPayload(uint8_t page, uint8_t dots, uint8_t lines, uint8_t colour)
{
    return {0, 0, 0, 0, page, dots, lines, colour};
}

std::vector<uint8_t> RemoteTextPayload(std::string const& text)
{
    std::vector<uint8_t> v(text.begin(), text.end());
    v.push_back(0);
    return v;
}

// ---- Frames ----

std::vector<uint8_t> RemoteRequestFrame(uint32_t code, void const* payload, uint32_t size)
{
    std::vector<uint8_t> f(kRemoteHeaderSize + size);
    std::memcpy(f.data(), kRemoteMagic, 4);
    WriteBig32(f.data() + 4, code);
    WriteBig32(f.data() + 8, size);
    // Lets a command without payload pass a null pointer.
    if (size)
        std::memcpy(f.data() + kRemoteHeaderSize, payload, size);
    return f;
}

void RemoteReplyFrame(int32_t result, uint8_t out[kRemoteReplySize])
{
    std::memcpy(out, kRemoteMagic, 4);
    WriteBig32(out + 4, uint32_t(result));
}

bool RemoteParseReply(uint8_t const in[kRemoteReplySize], int32_t* result)
{
    // *result is written only when the magic matches.
    if (std::memcmp(in, kRemoteMagic, 4) != 0)
        return false;
    *result = int32_t(ReadBig32(in + 4));
    return true;
}

size_t CRemoteFrameReader::Needed() const
{
    if (fState != EState::Incomplete)
        return 0;
    // The length is unknown until the header is whole, so only the header's rest is asked for: 7
    // after 5 bytes. With 12 bytes in and a length of 24, the answer is 24.
    if (fHave < kRemoteHeaderSize)
        return kRemoteHeaderSize - fHave;
    return kRemoteHeaderSize + fLength - fHave;
}

// Each pass of the loop fills either the header or the payload. Given 20 bytes with a length of 5,
// it takes 12, then 5, and returns 17; the 3 left belong to the next frame and must be fed again
// after Reset.
size_t CRemoteFrameReader::Feed(void const* data, size_t n)
{
    uint8_t const* in = static_cast<uint8_t const*>(data);
    size_t taken = 0;
    while (taken < n && fState == EState::Incomplete) {
        if (fHave < kRemoteHeaderSize) {
            size_t const k = std::min(n - taken, kRemoteHeaderSize - fHave);
            std::memcpy(fHeader + fHave, in + taken, k);
            // A wrong magic is known from its first wrong byte.
            for (size_t i = fHave; i < fHave + k && i < 4; ++i)
                if (fHeader[i] != uint8_t(kRemoteMagic[i]))
                    fState = EState::Bad;
            fHave += k;
            taken += k;
            if (fState == EState::Bad)
                break;
            if (fHave == kRemoteHeaderSize) {
                fCode = ReadBig32(fHeader + 4);
                fLength = ReadBig32(fHeader + 8);
                // Checked before the reserve, so a peer's length can't cause an allocation above
                // the limit.
                if (fLength > kRemoteMaxPayload) {
                    fState = EState::Bad;
                    break;
                }
                fPayload.clear();
                fPayload.reserve(fLength);
            }
        } else {
            size_t const k = std::min(n - taken, size_t(kRemoteHeaderSize + fLength - fHave));
            fPayload.insert(fPayload.end(), in + taken, in + taken + k);
            fHave += k;
            taken += k;
        }
        // Tested after the header pass too, so a frame with length 0 completes at 12 bytes without
        // waiting for more input.
        if (fHave >= kRemoteHeaderSize && fHave == kRemoteHeaderSize + fLength)
            fState = EState::Complete;
    }
    return taken;
}

// fHeader needs no clearing, since fHave = 0 makes the next header overwrite it. The payload is
// emptied, so the caller must be done with Payload() before this.
void CRemoteFrameReader::Reset()
{
    fState = EState::Incomplete;
    fHave = 0;
    fCode = 0;
    fLength = 0;
    fPayload.clear();
}
