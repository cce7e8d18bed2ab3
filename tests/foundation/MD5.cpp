// CMD5 against the test suite of RFC 1321 and against Python's hashlib on
// messages around the block and padding boundaries, fed whole and in pieces.
#include "foundation/MD5.h"

#include "support/FilesTestSupport.h"
#include "support/PythonDigest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Digest of the message as hex text. A piece of 0 feeds it in one Update; otherwise it goes in
// pieces of that size with a shorter last one, so 26 bytes by 7 become 7, 7, 7 and 5. An empty
// message in pieces gets no Update at all, and Final alone must give its digest.
std::string Hex(std::string const& message, size_t piece = 0)
{
    CMD5 md5;
    if (piece == 0) {
        md5.Update(message.data(), message.size());
    } else {
        for (size_t at = 0; at < message.size(); at += piece)
            md5.Update(message.data() + at, std::min(piece, message.size() - at));
    }
    md5.Final();
    return md5.HexDigest();
}

TEST(MD5, TheTestSuiteOfTheRFC)
{
    struct SCase {
        char const* message;
        char const* digest;
    };
    SCase const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Hex(c.message), c.digest);
        EXPECT_EQ(Hex(c.message, 1), c.digest);
        // Seven does not divide the 64-byte block: in the 80-byte message the tenth piece covers
        // bytes 63 to 69 and crosses the block's end.
        EXPECT_EQ(Hex(c.message, 7), c.digest);
    }
}

TEST(MD5, DigestBytesAreTheTextsAndFinalIsDoneOnce)
{
    CMD5 md5;
    md5.Update("abc", 3);
    md5.Final();
    std::string fromBytes;
    for (int i = 0; i < CMD5::kDigestSize; ++i) {
        char two[3];
        // Two digits with a leading zero: the second byte here is 0x01 and must give "01".
        std::snprintf(two, sizeof two, "%02x", md5.Digest()[i]);
        fromBytes += two;
    }
    EXPECT_EQ(fromBytes, "900150983cd24fb0d6963f7d28e17f72");
    // Nothing changes after Final.
    md5.Update("more", 4);
    md5.Final();
    EXPECT_STREQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
    // 3 bytes of 8 bits: neither the padding nor the late "more" is counted.
    EXPECT_EQ(md5.BitCount(), 24u);
    md5.Reset();
    md5.Final();
    // The digest of an empty message shows that Reset drops both the old text and the finished
    // state.
    EXPECT_STREQ(md5.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, LengthsAroundEveryBoundaryAgreeWithPython)
{
    qvtest::CScratchFolder folder;
    // Around the padding limit (55, 56), a block (64) and several blocks, and
    // a message of a few megabytes, in pieces that straddle blocks.
    std::vector<size_t> const lengths = {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 3 * 1024 * 1024 + 17};
    std::vector<std::string> paths;
    for (size_t n : lengths) {
        paths.push_back(folder.Posix("message" + std::to_string(n)));
        // The length is also the seed, so the loop below can rebuild the same bytes without
        // reading the file.
        qvtest::WriteWholeFile(paths.back(), qvtest::PatternBytes(n, unsigned(n)));
    }
    std::vector<std::string> expected = qvtest::PythonMD5(paths);
    // Must stop the test here, since expected is indexed by the same i as lengths.
    ASSERT_EQ(expected.size(), lengths.size()) << "python3 did not run";
    for (size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        std::string message = qvtest::PatternBytes(lengths[i], unsigned(lengths[i]));
        EXPECT_EQ(Hex(message), expected[i]);
        // 13 drifts across block ends, 64 always meets them, and 1001 is 15 whole blocks plus 41
        // bytes.
        EXPECT_EQ(Hex(message, 13), expected[i]);
        EXPECT_EQ(Hex(message, 64), expected[i]);
        EXPECT_EQ(Hex(message, 1001), expected[i]);
    }
}

} // namespace
