// CMD5: the MD5 message digest (RFC 1321), fed in pieces of any length.
//
//     CMD5 md5;
//     md5.Update(bytes, n);   // as often as needed
//     md5.Final();
//     md5.Digest();           // 16 bytes
//     md5.HexDigest();        // 32 lower-case hexadecimal digits
//
// LEN page buffers carry the digest of their raster in an authentication
// block; the writer keeps it up to date line by line. Whole 64-byte blocks of
// the input are compressed where they lie, without a copy.
#pragma once

#include <cstddef>
#include <cstdint>

class CMD5 {
public:
    static constexpr int kDigestSize = 16;

    CMD5() { Reset(); }

    // Back to the initial state of an empty message.
    void Reset();
    // Adds length bytes to the message; nothing after Final.
    void Update(void const* bytes, size_t length);
    // Pads with the bit count and forms the digest and its text; a second
    // call changes nothing.
    void Final();
    bool Finished() const { return m_Finished; }

    uint8_t const* Digest() const { return m_Digest; }
    // Zero-terminated, 32 characters.
    char const* HexDigest() const { return m_Hex; }
    // Bits given so far.
    uint64_t BitCount() const { return m_BitCount; }

private:
    // Compresses count consecutive 64-byte blocks into the state.
    void Blocks(uint8_t const* data, size_t count);

    uint32_t m_State[4];
    uint8_t m_Block[64];
    int m_Fill = 0;
    uint64_t m_BitCount = 0;
    uint8_t m_Digest[kDigestSize] = {};
    char m_Hex[2 * kDigestSize + 1] = {};
    bool m_Finished = false;
};
