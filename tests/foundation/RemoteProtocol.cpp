// The remote-control protocol: payload layouts decoded at every offset in both
// byte orders, strings read only within their fields, option keys and their
// mappings, and the frame reader fed in pieces. Payloads are written byte by
// byte here, not with the protocol's own builders.
#include "foundation/net/RemoteProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first by shifting, so the result does not depend on the host: 0x01020304
// becomes 01 02 03 04. The buffer must already hold at + 4 bytes, as nothing here grows it.
void PutBE(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

// The mirror of PutBE, with the same demand on the buffer: 0x01020304 becomes 04 03 02 01.
void PutLE(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
    b[at + 2] = uint8_t(v >> 16);
    b[at + 3] = uint8_t(v >> 24);
}

// Copies no terminating NUL; the caller's zero-filled buffer supplies it, which lets a test fill a
// field to its very last byte.
void PutText(Bytes& b, size_t at, std::string const& s)
{
    std::memcpy(b.data() + at, s.data(), s.size());
}

// A text of n distinct-looking characters starting with c.
std::string Text(size_t n, char c)
{
    std::string s;
    // The characters repeat every seven, so 'a' gives "abcdefgabc" and so on; a field read one
    // byte off its place gives a different text.
    for (size_t i = 0; i < n; ++i)
        s += char(c + i % 7);
    return s;
}

// Pairs a byte order with its writer, so one test body can play a sender of either kind; the name
// labels failures.
struct SOrder {
    char const* name;
    void (*put)(Bytes&, size_t, uint32_t);
};
// Some tests pick an entry by index: 0 is big-endian, 1 little-endian.
SOrder const kOrders[] = {{"big-endian", PutBE}, {"little-endian", PutLE}};

// Passes the exact size of the buffer, so a test changes the announced length by resizing its
// bytes.
int Decode(uint32_t code, Bytes const& b, SRemoteCommand* out)
{
    return DecodeRemotePayload(code, b.data(), int(b.size()), out);
}

} // namespace

TEST(RemotePayload, CodesAreTheirFourCharactersFirstInTheHighByte)
{
    // 'A', 'L', 'I' and 'V' are 41, 4C, 49 and 56 in hexadecimal, read from the high byte down.
    EXPECT_EQ(kRemoteALIV, 0x414C4956u);
    EXPECT_EQ(kRemoteADD1, 0x41444431u);
    EXPECT_EQ(RemoteCodeText(kRemoteSCRT), "SCRT");
}

TEST(RemotePayload, VersionAndHandshakeWordsAreReadInEitherSendersOrder)
{
    for (SOrder const& o : kOrders) {
        SCOPED_TRACE(o.name);
        Bytes vers(8, 0);
        // The first word tells the decoder the sender's order: 255 arrives as 00 00 00 FF from a
        // big-endian sender and as FF 00 00 00 from a little-endian one. The words after it are
        // read accordingly.
        o.put(vers, 0, 255);
        o.put(vers, 4, 0x56570006);
        SRemoteCommand c;
        ASSERT_EQ(Decode(kRemoteVERS, vers, &c), 0);
        EXPECT_EQ(c.version, 0x56570006u);

        Bytes scrt(24, 0);
        o.put(scrt, 0, 255);
        // The three handshake words share no byte, so a mix-up of words or of bytes within a word
        // changes the result.
        o.put(scrt, 4, 0x11223344);
        o.put(scrt, 8, 0x55667788);
        o.put(scrt, 12, 0x99AABBCC);
        o.put(scrt, 16, 0xFFFFFFFE); // identifier -2
        o.put(scrt, 20, 0x01020304);
        ASSERT_EQ(Decode(kRemoteSCRT, scrt, &c), 0);
        EXPECT_EQ(c.handshake[0], 0x11223344u);
        EXPECT_EQ(c.handshake[1], 0x55667788u);
        EXPECT_EQ(c.handshake[2], 0x99AABBCCu);
        EXPECT_EQ(c.sessionID, -2);
        EXPECT_EQ(c.peerKind, 0x01020304u);
    }
}

TEST(RemotePayload, UnitBytesAreNeverSwappedWhateverTheFirstWord)
{
    // Two of these values, 255 and 0xFF000000, are what a big-endian read of the order word gives
    // for the two kinds of sender. The four units are single bytes, so neither value may reorder
    // them.
    for (uint32_t first : {0u, 255u, 0xFF000000u, 0x12345678u}) {
        Bytes b(8, 0);
        PutBE(b, 0, first);
        b[4] = 5;
        b[5] = 3;
        b[6] = 4;
        b[7] = 7;
        SRemoteCommand c;
        ASSERT_EQ(Decode(kRemoteUNIT, b, &c), 0);
        EXPECT_EQ(c.units[0], 5);
        EXPECT_EQ(c.units[1], 3);
        EXPECT_EQ(c.units[2], 4);
        EXPECT_EQ(c.units[3], 7);
    }
}

TEST(RemotePayload, AddOneFileReadsTheSelectFlagAndAFullLengthName)
{
    // Four bytes that are skipped, the flag at byte 4, then a name field from byte 5 to 135: 131
    // bytes, room for 130 characters and the NUL.
    Bytes b(136, 0);
    PutBE(b, 0, 0xDEADBEEF); // not read
    // Any value but zero selects, not just 1.
    b[4] = 9;
    std::string const name = Text(130, 'a');
    PutText(b, 5, name); // byte 135 stays the NUL
    SRemoteCommand c;
    ASSERT_EQ(Decode(kRemoteADD1, b, &c), 0);
    EXPECT_TRUE(c.select);
    EXPECT_EQ(c.fileName, name);
    b[4] = 0;
    ASSERT_EQ(Decode(kRemoteADD1, b, &c), 0);
    EXPECT_FALSE(c.select);
    b[135] = 'z'; // no NUL inside the field
    EXPECT_EQ(Decode(kRemoteADD1, b, &c), kRemoteBadPayload);
}

TEST(RemotePayload, CreateReadsEveryFieldAtItsOffsetAndRefusesAFieldWithoutItsNul)
{
    // The member pointer lets one loop fill, check and spoil each text field.
    struct SField {
        size_t offset, width;
        std::string SRemoteCommand::*member;
    };
    // The fields follow each other without gaps: 10 + 64 = 74, 74 + 256 = 330, 330 + 256 = 586,
    // and 586 + 130 = 716, the payload's size.
    SField const fields[] = {{10, 64, &SRemoteCommand::inputName},
                             {74, 256, &SRemoteCommand::inputFolder},
                             {330, 256, &SRemoteCommand::outputFolder},
                             {586, 130, &SRemoteCommand::filter}};
    Bytes b(716, 0);
    PutBE(b, 0, 0xCAFEF00D);
    b[4] = 1;
    // Values other than 1 are used on purpose, as each flag is true for any nonzero byte.
    uint8_t const flags[5] = {0, 2, 0, 3, 0};
    std::memcpy(b.data() + 5, flags, 5);
    // Every field gets its own first letter and is filled up to the byte before its NUL, so a
    // field that is swapped, shifted or cut short shows up.
    char start = 'A';
    for (SField const& f : fields)
        PutText(b, f.offset, Text(f.width - 1, start++));
    SRemoteCommand c;
    ASSERT_EQ(Decode(kRemoteCREA, b, &c), 0);
    EXPECT_TRUE(c.defaultSlot);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.create[i], flags[i] != 0) << i;
    // Starts again at 'A', so the expected texts are produced in the same order as when they were
    // written.
    start = 'A';
    for (SField const& f : fields)
        EXPECT_EQ(c.*f.member, Text(f.width - 1, start++)) << f.offset;

    for (SField const& f : fields) {
        // Works on a fresh copy, so exactly one field lacks its NUL and the refusal can be put
        // down to that field.
        Bytes bad = b;
        bad[f.offset + f.width - 1] = 'x';
        EXPECT_EQ(Decode(kRemoteCREA, bad, &c), kRemoteBadPayload) << f.offset;
    }
}

TEST(RemotePayload, FixedPayloadsOfAnyOtherSizeAnswer12)
{
    struct {
        uint32_t code;
        int size;
    } const fixed[] = {{kRemoteVERS, 8}, {kRemoteSCRT, 24}, {kRemoteADD1, 136},
                       {kRemoteCREA, 716}, {kRemoteOPTN, 280}, {kRemoteUNIT, 8}};
    for (auto const& f : fixed)
        for (int size : {0, f.size - 1, f.size + 1}) {
            // The buffer is one byte longer than the size announced at most, so data() points at
            // real storage even for size 0 and the length alone is under test.
            Bytes b(size_t(size) + 1, 0);
            SRemoteCommand c;
            EXPECT_EQ(DecodeRemotePayload(f.code, b.data(), size, &c), kRemoteBadPayload)
                << RemoteCodeText(f.code) << " size " << size;
        }
}

TEST(RemotePayload, TextsMustEndWithTheirNulAndMayNotBeEmpty)
{
    for (uint32_t code : {kRemoteALRT, kRemoteLCOL}) {
        SRemoteCommand c;
        // No payload at all is refused as well, with a null pointer beside the zero size.
        EXPECT_EQ(DecodeRemotePayload(code, nullptr, 0, &c), kRemoteBadPayload);
        Bytes ok = {'h', 'i', 0};
        ASSERT_EQ(Decode(code, ok, &c), 0);
        EXPECT_EQ(c.text, "hi");
        Bytes open = {'h', 'i'};
        EXPECT_EQ(Decode(code, open, &c), kRemoteBadPayload);
        // The last byte decides whether the payload is accepted, but the text ends at the first
        // NUL, so "b" is dropped.
        Bytes inner = {'a', 0, 'b', 0};
        ASSERT_EQ(Decode(code, inner, &c), 0);
        EXPECT_EQ(c.text, "a");
    }
}

TEST(RemotePayload, CommandsWithoutPayloadIgnoreItAndUnknownCodesAnswer5)
{
    // These bytes form no valid payload, so a command that looked at them would not answer 0.
    Bytes junk = {1, 2, 3};
    SRemoteCommand c;
    for (uint32_t code : {kRemoteALIV, kRemoteQUIT, kRemoteDELT, kRemoteRSET, kRemoteCMMT, kRemoteINIT, kRemoteVIEW,
                          kRemoteVWST, kRemoteHIDE, kRemoteSHOW})
        EXPECT_EQ(Decode(code, junk, &c), 0) << RemoteCodeText(code);
    EXPECT_EQ(Decode(RemoteCode("ZZZZ"), junk, &c), kRemoteUnknownCommand);
    EXPECT_EQ(Decode(0, {}, &c), kRemoteUnknownCommand);
}

namespace {

// Builds an option payload of 280 bytes: the order word, a key field of 16 bytes at 4, the type at
// 20, three bytes of padding, and a value field of 256 bytes at 24. Type 4 puts text there; any
// other type puts a word in the sender's order, even a type the decoder refuses.
Bytes Option(SOrder const& o, std::string const& key, int type, uint32_t value, std::string const& text = "")
{
    Bytes b(280, 0);
    o.put(b, 0, 255);
    PutText(b, 4, key);
    b[20] = uint8_t(type);
    b[21] = 0xAA; // padding, not read
    if (type == 4)
        PutText(b, 24, text);
    else
        o.put(b, 24, value);
    return b;
}

} // namespace

TEST(RemotePayload, IntegerOptionsMapToTheOptionValues)
{
    // The expected value is often not the one sent: downsample turns 1 into 4 and 4 into 1 but
    // keeps 2 and 3, while colormethod and colorobserver count from 1 on the wire and from 0 in
    // the option. Rows with a null field are refused, so only their result is compared.
    struct SCase {
        char const* key;
        int32_t value;
        int result;
        int SRemoteOption::*field; // null: checked by hand below
        int expected;
    };
    SCase const cases[] = {
        {"workspacesize", 1, 0, &SRemoteOption::workspaceSize, 1},
        {"workspacesize", 70000, 0, &SRemoteOption::workspaceSize, 70000},
        {"workspacesize", 0, 6, nullptr, 0},
        {"workspacesize", -5, 6, nullptr, 0},
        {"downsample", 1, 0, &SRemoteOption::downSampleMode, 4},
        {"downsample", 2, 0, &SRemoteOption::downSampleMode, 2},
        {"downsample", 3, 0, &SRemoteOption::downSampleMode, 3},
        {"downsample", 4, 0, &SRemoteOption::downSampleMode, 1},
        {"downsample", 0, 6, nullptr, 0},
        {"downsample", 5, 6, nullptr, 0},
        {"defaultview", 1, 0, &SRemoteOption::defaultView, 1},
        {"defaultview", 2, 0, &SRemoteOption::defaultView, 2},
        {"defaultview", 3, 6, nullptr, 0},
        {"colormethod", 0, 6, nullptr, 0},
        {"colormethod", 1, 0, &SRemoteOption::colorMethod, 0},
        {"colormethod", 7, 0, &SRemoteOption::colorMethod, 6},
        {"colormethod", 8, 6, nullptr, 0},
        {"colorobserver", 1, 0, &SRemoteOption::observer, 0},
        {"colorobserver", 2, 0, &SRemoteOption::observer, 1},
        {"colorobserver", 0, 6, nullptr, 0},
        {"idledownsample", 0, 6, nullptr, 0},
        {"idledownsample", 4, 6, nullptr, 0},
        {"ColorMethod", 1, 6, nullptr, 0}, // keys are case-sensitive
        {"nosuchkey", 1, 6, nullptr, 0},
    };
    for (SOrder const& o : kOrders)
        for (SCase const& k : cases) {
            SCOPED_TRACE(std::string(o.name) + " " + k.key + " " + std::to_string(k.value));
            SRemoteCommand c;
            // The cast keeps the bits of a negative value: -5 travels as 0xFFFFFFFB and must be
            // read as signed to be refused.
            ASSERT_EQ(Decode(kRemoteOPTN, Option(o, k.key, 2, uint32_t(k.value)), &c), k.result);
            if (k.field) {
                EXPECT_EQ(c.option.*k.field, k.expected);
                // Nothing else is given.
                SRemoteOption untouched;
                // Begins with a default option and changes the one expected field, so the
                // comparisons below also catch a decoder that set a second field.
                untouched.*k.field = k.expected;
                EXPECT_EQ(c.option.workspaceSize, untouched.workspaceSize);
                EXPECT_EQ(c.option.downSampleMode, untouched.downSampleMode);
                EXPECT_EQ(c.option.defaultView, untouched.defaultView);
                EXPECT_EQ(c.option.colorMethod, untouched.colorMethod);
                EXPECT_EQ(c.option.observer, untouched.observer);
                EXPECT_FALSE(c.option.hasIdle || c.option.hasIdleAsView || c.option.hasWorkspace ||
                             c.option.hasProfile);
            }
        }
}

TEST(RemotePayload, IdleDownSamplingSetsOneOrBothFlags)
{
    struct {
        int value;
        bool hasAsView;
        char idle, asView;
    } const cases[] = {{1, false, 0, 0}, {2, true, 1, 0}, {3, true, 1, 1}};
    // Value 1 turns idle down-sampling off and says nothing about the second flag, so asView is
    // compared only where it was given. Values 2 and 3 both turn it on and differ in that flag.
    for (auto const& k : cases) {
        SRemoteCommand c;
        ASSERT_EQ(Decode(kRemoteOPTN, Option(kOrders[0], "idledownsample", 2, uint32_t(k.value)), &c), 0);
        EXPECT_TRUE(c.option.hasIdle);
        EXPECT_EQ(c.option.idleDownSample, k.idle) << k.value;
        EXPECT_EQ(c.option.hasIdleAsView, k.hasAsView) << k.value;
        if (k.hasAsView)
            EXPECT_EQ(c.option.idleAsView, k.asView) << k.value;
    }
}

TEST(RemotePayload, StringOptionsAndTheirLimits)
{
    SOrder const& o = kOrders[1];
    SRemoteCommand c;
    std::string const path = "/" + Text(254, 'p'); // 255 characters: the field's NUL is byte 255
    ASSERT_EQ(Decode(kRemoteOPTN, Option(o, "workspace", 4, 0, path), &c), 0);
    EXPECT_TRUE(c.option.hasWorkspace);
    EXPECT_EQ(c.option.workspace, path);
    // 256 characters leave no NUL in the field.
    Bytes full = Option(o, "workspace", 4, 0, "/" + Text(255, 'p'));
    EXPECT_EQ(Decode(kRemoteOPTN, full, &c), kRemoteBadOption);
    EXPECT_EQ(Decode(kRemoteOPTN, Option(o, "workspace", 4, 0, ""), &c), kRemoteBadOption);
    // The right key with an integer type is refused, as this option takes only text.
    EXPECT_EQ(Decode(kRemoteOPTN, Option(o, "workspace", 2, 5), &c), kRemoteBadOption);

    // The options hold a monitor profile name of at most 62 characters.
    ASSERT_EQ(Decode(kRemoteOPTN, Option(o, "colorprofile", 4, 0, Text(62, 'm')), &c), 0);
    EXPECT_EQ(c.option.profile, Text(62, 'm'));
    // One character over the limit is refused, not shortened.
    EXPECT_EQ(Decode(kRemoteOPTN, Option(o, "colorprofile", 4, 0, Text(63, 'm')), &c), kRemoteBadOption);

    // A key of 16 characters has no NUL in its field.
    EXPECT_EQ(Decode(kRemoteOPTN, Option(o, "workspacesize123", 2, 5), &c), kRemoteBadOption);
    // Integer options refuse the string type and type 3; unknown types too.
    EXPECT_EQ(Decode(kRemoteOPTN, Option(o, "colormethod", 4, 0, "3"), &c), kRemoteBadOption);
    EXPECT_EQ(Decode(kRemoteOPTN, Option(o, "colormethod", 3, 3), &c), kRemoteBadOption);
    EXPECT_EQ(Decode(kRemoteOPTN, Option(o, "colormethod", 9, 3), &c), kRemoteBadOption);
}

TEST(RemotePayload, TheClientsBuildersWriteTheDocumentedBytes)
{
    // Finds the host's order by looking at the first byte in memory of the integer 1, which is 1
    // only on a little-endian machine.
    bool const little = [] {
        uint32_t const one = 1;
        uint8_t b;
        std::memcpy(&b, &one, 1);
        return b == 1;
    }();
    for (bool swap : {false, true}) {
        // Without swap the builders write the host's order, with swap the other one. On a
        // little-endian host swap false picks entry 1 and swap true entry 0; on a big-endian host
        // it is the reverse.
        SOrder const& o = kOrders[(little != swap) ? 1 : 0];
        Bytes vers(8, 0);
        o.put(vers, 0, 255);
        o.put(vers, 4, 0x01020304);
        EXPECT_EQ(RemoteVERSPayload(0x01020304, swap), vers);

        Bytes scrt(24, 0);
        o.put(scrt, 0, 255);
        o.put(scrt, 4, kRemoteHandshake1);
        o.put(scrt, 8, kRemoteHandshake2);
        o.put(scrt, 12, kRemoteHandshake3);
        o.put(scrt, 16, 77);
        o.put(scrt, 20, 2);
        EXPECT_EQ(RemoteSCRTPayload(77, 2, swap), scrt);

        Bytes optn = Option(o, "downsample", 2, 3);
        // Option fills this padding byte with AA for the decoder tests, whereas the builder writes
        // zero.
        optn[21] = 0;
        Bytes built;
        ASSERT_TRUE(RemoteOPTNPayload("downsample", 2, 3, "", swap, &built));
        EXPECT_EQ(built, optn);
    }
    Bytes add;
    EXPECT_TRUE(RemoteADD1Payload(Text(130, 'a'), true, &add));
    EXPECT_EQ(add[4], 1);
    // The builder keeps the limit the decoder needs: 131 characters would leave no room for the
    // NUL in a field of 131 bytes.
    EXPECT_FALSE(RemoteADD1Payload(Text(131, 'a'), true, &add));
    SRemoteCreate cr;
    // The filter field is 130 bytes wide with its NUL, so 129 characters are the most it can hold.
    cr.filter = Text(130, 'f');
    EXPECT_FALSE(RemoteCREAPayload(cr, &add));
    // The first word is zero, not 255: the units are single bytes and need no order mark.
    EXPECT_EQ(RemoteUNITPayload(1, 2, 3, 4), (Bytes{0, 0, 0, 0, 1, 2, 3, 4}));
}

// ---- Frames ----

namespace {

// The header is 12 bytes: the magic, then code and length, both big-endian. The length is passed
// apart from the payload so that a test can announce bytes that do not follow.
Bytes Frame(char const* magic, uint32_t code, uint32_t length, Bytes const& payload)
{
    Bytes f(12, 0);
    std::memcpy(f.data(), magic, 4);
    PutBE(f, 4, code);
    PutBE(f, 8, length);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

} // namespace

TEST(RemoteFrames, ARequestArrivesWholeFromPiecesOfAnySize)
{
    // The bytes step by 7 and wrap at 256, so a lost or doubled piece shifts the pattern and shows
    // in the comparison.
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7);
    Bytes const first = Frame("QVR1", kRemoteCREA, 300, payload);
    Bytes const second = Frame("QVR1", kRemoteALIV, 0, {});
    // Both requests run together as one stream of 312 + 12 = 324 bytes, so a piece can hold the
    // end of the first and the start of the second.
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    EXPECT_EQ(RemoteRequestFrame(kRemoteCREA, payload.data(), 300), first);

    // The fixed seed gives the same pieces on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        CRemoteFrameReader r;
        size_t at = 0;
        std::vector<std::pair<uint32_t, Bytes>> got;
        while (at < stream.size()) {
            // The first ten rounds feed single bytes, since any number modulo 1 is 0; the others
            // feed 1 to 40 bytes, never more than is left.
            size_t const chunk = std::min<size_t>(stream.size() - at, 1 + rng() % (round < 10 ? 1 : 40));
            // Feed returns how much it used and stops at the end of a frame. With 300 bytes
            // already read, a piece of 24 is used only to 12; the rest is offered again after the
            // Reset.
            size_t const took = r.Feed(stream.data() + at, chunk);
            at += took;
            if (r.State() == CRemoteFrameReader::EState::Complete) {
                // The payload is copied out before Reset prepares the reader for the next frame.
                got.emplace_back(r.Code(), r.Payload());
                r.Reset();
            } else {
                ASSERT_EQ(r.State(), CRemoteFrameReader::EState::Incomplete);
                ASSERT_EQ(took, chunk); // an incomplete frame takes everything offered
            }
        }
        // An ASSERT, because the lines below index both entries.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].first, kRemoteCREA);
        EXPECT_EQ(got[0].second, payload);
        EXPECT_EQ(got[1].first, kRemoteALIV);
        EXPECT_TRUE(got[1].second.empty());
    }
}

TEST(RemoteFrames, AWrongMagicOrAnOverlongPayloadIsBad)
{
    // A wrong first letter, a wrong last digit and the wrong case: all four bytes must match
    // exactly.
    for (char const* magic : {"XVR1", "QVR2", "qvr1"}) {
        CRemoteFrameReader r;
        Bytes const f = Frame(magic, kRemoteALIV, 0, {});
        r.Feed(f.data(), f.size());
        EXPECT_EQ(r.State(), CRemoteFrameReader::EState::Bad) << magic;
    }
    // The bad magic is known from its first byte, before the rest arrives.
    CRemoteFrameReader early;
    uint8_t const x = 'X';
    early.Feed(&x, 1);
    EXPECT_EQ(early.State(), CRemoteFrameReader::EState::Bad);

    CRemoteFrameReader atLimit, over;
    // Only the headers are fed, so the verdict on the length comes before a single payload byte:
    // 65536 is the largest accepted, one more is bad.
    Bytes const limitHeader = Frame("QVR1", kRemoteALRT, 65536, {});
    Bytes const overHeader = Frame("QVR1", kRemoteALRT, 65537, {});
    atLimit.Feed(limitHeader.data(), 12);
    over.Feed(overHeader.data(), 12);
    EXPECT_EQ(atLimit.State(), CRemoteFrameReader::EState::Incomplete);
    // With the header complete, Needed counts just the payload bytes still to come.
    EXPECT_EQ(atLimit.Needed(), 65536u);
    EXPECT_EQ(over.State(), CRemoteFrameReader::EState::Bad);
}

TEST(RemoteFrames, RepliesCarryTheResultBigEndian)
{
    uint8_t out[8];
    RemoteReplyFrame(0x0102030E, out);
    // A reply has 8 bytes, the magic and then the result with its high byte first; 0x0E is the 14
    // at the end.
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{'Q', 'V', 'R', '1', 1, 2, 3, 14}));
    int32_t result = 0;
    // A negative result must keep its sign on the way through the four bytes and back.
    RemoteReplyFrame(-3, out);
    ASSERT_TRUE(RemoteParseReply(out, &result));
    EXPECT_EQ(result, -3);
    // One wrong byte in the magic is enough for the reply to be refused.
    out[0] = 'X';
    EXPECT_FALSE(RemoteParseReply(out, &result));
}
