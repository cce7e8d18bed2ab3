/*
 * Computes an MD5 digest incrementally and keeps it both as 16 bytes and as lower-case hex text.
 * Update passes whole 64-byte blocks to the compression routine straight from the caller's memory
 * and holds back only an incomplete tail, which the next Update or Final completes. Final pads,
 * stores the results and closes the object: further input is ignored until Reset starts a new
 * message.
 */
#include "foundation/MD5.h"

#include <bit>
#include <cstring>

namespace {

inline uint32_t LoadLE32(uint8_t const* p)
{
    uint32_t v;
    // Copying bytes instead of casting the pointer allows any alignment, which matters because
    // Update passes the caller's buffer through unchanged.
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return v;
}

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The four rounds of RFC 1321, section 3.4. G and I use the forms with one
// operation less that give the same values.
#define MD5_STEP(f, a, b, c, d, x, t, s)                                                                              \
    a += f(b, c, d) + (x) + (t);                                                                                       \
    a = std::rotl(a, s) + b;
// A bitwise choice without a branch: where x has a 1 bit the result takes y, elsewhere z. With x =
// 1100, y = 1010 and z = 0110 it gives 1010.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

} // namespace

// The block buffer needs no clearing: with a fill of 0, each of its bytes is written again before
// it is hashed.
void CMD5::Reset()
{
    m_State[0] = 0x67452301u;
    m_State[1] = 0xefcdab89u;
    m_State[2] = 0x98badcfeu;
    m_State[3] = 0x10325476u;
    m_Fill = 0;
    m_BitCount = 0;
    m_Finished = false;
    std::memset(m_Digest, 0, sizeof m_Digest);
    std::memset(m_Hex, 0, sizeof m_Hex);
}

// Folds count consecutive 64-byte blocks into the state. The chaining values stay in locals during
// the loop and are written back once, so a long run costs one load and one store of the state.
void CMD5::Blocks(uint8_t const* data, size_t count)
{
    uint32_t a0 = m_State[0], b0 = m_State[1], c0 = m_State[2], d0 = m_State[3];
    for (; count > 0; --count, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = LoadLE32(data + 4 * i);
        uint32_t a = a0, b = b0, c = c0, d = d0;

        // The variables never move; each step names them rotated by one place instead, so the
        // order of the steps matters. Word indexes run 0, 1, 2 in the first round, then from 1 in
        // steps of 5, from 5 in steps of 3 and from 0 in steps of 7, all modulo 16.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478u, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756u, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070dbu, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceeeu, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0fafu, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62au, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613u, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501u, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8u, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7afu, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1u, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7beu, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122u, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193u, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438eu, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821u, 22)

        MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562u, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340u, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51u, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aau, 20)
        MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105du, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453u, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681u, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8u, 20)
        MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6u, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6u, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87u, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14edu, 20)
        MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905u, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8u, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9u, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8au, 20)

        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942u, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681u, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122u, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380cu, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44u, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9u, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60u, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70u, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6u, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fau, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085u, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05u, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039u, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5u, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8u, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665u, 23)

        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244u, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97u, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7u, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039u, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3u, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92u, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47du, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1u, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4fu, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0u, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314u, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1u, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82u, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235u, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bbu, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391u, 21)

        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    m_State[0] = a0;
    m_State[1] = b0;
    m_State[2] = c0;
    m_State[3] = d0;
}

// Between calls the fill stays within 0 to 63, since a full block is hashed at once. With 60 bytes
// held and 200 arriving, 4 complete the block, 192 are hashed in place as three blocks and 4 are
// kept.
void CMD5::Update(void const* bytes, size_t length)
{
    if (m_Finished || length == 0)
        return;
    auto const* p = static_cast<uint8_t const*>(bytes);
    m_BitCount += uint64_t(length) << 3; // modulo 2^64, as the padding wants it
    if (m_Fill > 0) {
        size_t take = size_t(64 - m_Fill);
        if (take > length)
            take = length;
        std::memcpy(m_Block + m_Fill, p, take);
        m_Fill += int(take);
        p += take;
        length -= take;
        // Still short of a block means the input is used up, so nothing is left for the steps
        // below.
        if (m_Fill < 64)
            return;
        Blocks(m_Block, 1);
        m_Fill = 0;
    }
    size_t whole = length / 64;
    if (whole > 0) {
        Blocks(p, whole);
        p += whole * 64;
        length -= whole * 64;
    }
    if (length > 0) {
        std::memcpy(m_Block, p, length);
        m_Fill = int(length);
    }
}

// A second call returns early and leaves the digest as it stands. Padding is written directly into
// the block rather than through Update, so it never enters the bit count.
void CMD5::Final()
{
    if (m_Finished)
        return;
    uint64_t bits = m_BitCount;
    // A one bit, zeros up to 56 bytes of the block, then the bit count.
    m_Block[m_Fill++] = 0x80;
    // The count needs the last 8 bytes. A 55-byte tail plus the marker fills exactly 56 and fits
    // one block; a 56-byte tail makes 57, so this block is zero-filled and hashed, and the count
    // goes into another.
    if (m_Fill > 56) {
        std::memset(m_Block + m_Fill, 0, size_t(64 - m_Fill));
        Blocks(m_Block, 1);
        m_Fill = 0;
    }
    std::memset(m_Block + m_Fill, 0, size_t(56 - m_Fill));
    // The low half goes first, giving a 64-bit little-endian count.
    StoreLE32(m_Block + 56, uint32_t(bits));
    StoreLE32(m_Block + 60, uint32_t(bits >> 32));
    Blocks(m_Block, 1);
    m_Fill = 0;
    // Each state word is stored lowest byte first, so 0x67452301 would become 01 23 45 67 on any
    // host.
    for (int i = 0; i < 4; ++i)
        StoreLE32(m_Digest + 4 * i, m_State[i]);
    static char const digits[] = "0123456789abcdef";
    for (int i = 0; i < kDigestSize; ++i) {
        // High nibble first, so byte 0x4a reads "4a".
        m_Hex[2 * i] = digits[m_Digest[i] >> 4];
        m_Hex[2 * i + 1] = digits[m_Digest[i] & 15];
    }
    m_Hex[2 * kDigestSize] = 0;
    m_Finished = true;
}
