// Field-by-field serialisation of stored records.
//
// Stored records keep the byte layout of the original 32-bit little-endian
// program: fixed offsets, 32-bit integers, IEEE floats and doubles, one-byte
// booleans, zero-terminated text in fixed fields. A C++ object of this build
// has other sizes, pointers and alignment, so records are never copied from
// or into objects as raw memory: every owner writes and reads its fields at
// their offsets through these two classes.
//
// Both work on a caller's byte buffer of known size. An access that would run
// past the end is dropped (the writer writes nothing, the reader gives 0) and
// clears Good(), so a wrong offset shows up in tests instead of corrupting
// memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Length of the longest prefix of s, at most maxBytes long, that does not end
// inside a UTF-8 character. Bytes that are not part of a valid sequence count
// as single characters. Reads stop at a zero byte and never go past `avail`
// bytes, so unterminated fixed fields are safe.
inline int RecordTextCut(char const* s, int maxBytes, int avail = 0x7FFFFFFF)
{
    int n = 0;
    while (n < maxBytes && n < avail && s[n] != 0) {
        unsigned char c = static_cast<unsigned char>(s[n]);
        int len = 1;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        if (len > 1) {
            int k = 1;
            while (k < len && n + k < avail && (static_cast<unsigned char>(s[n + k]) & 0xC0) == 0x80)
                ++k;
            if (k < len)
                len = 1; // broken sequence: the lead byte stands alone
        }
        if (n + len > maxBytes)
            break;
        n += len;
    }
    return n;
}

class CRecordWriter {
public:
    // Clears the whole buffer first, so padding and pointer slots are 0.
    CRecordWriter(uint8_t* buffer, int size) : m_Buffer(buffer), m_Size(size)
    {
        if (m_Buffer != nullptr && m_Size > 0)
            std::memset(m_Buffer, 0, static_cast<size_t>(m_Size));
    }

    bool Good() const { return m_Good; }
    int Size() const { return m_Size; }

    void PutU8(int offset, uint8_t v)
    {
        if (uint8_t* p = At(offset, 1))
            p[0] = v;
    }
    void PutBool(int offset, bool v) { PutU8(offset, v ? 1 : 0); }
    void PutI16(int offset, int16_t v) { PutU16(offset, static_cast<uint16_t>(v)); }
    void PutU16(int offset, uint16_t v)
    {
        if (uint8_t* p = At(offset, 2)) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
        }
    }
    void PutI32(int offset, int32_t v) { PutU32(offset, static_cast<uint32_t>(v)); }
    void PutU32(int offset, uint32_t v)
    {
        if (uint8_t* p = At(offset, 4)) {
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    void PutI64(int offset, int64_t v) { PutU64(offset, static_cast<uint64_t>(v)); }
    void PutU64(int offset, uint64_t v)
    {
        if (uint8_t* p = At(offset, 8)) {
            for (int i = 0; i < 8; ++i)
                p[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    void PutFloat(int offset, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        PutU32(offset, bits);
    }
    void PutDouble(int offset, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        PutU64(offset, bits);
    }
    // A pointer slot of the 32-bit layout: always stored as 0.
    void PutPointerSlot(int offset) { PutU32(offset, 0); }
    // Text into a field of width bytes: at most width - 1 bytes, cut on a
    // character boundary, zero-filled to the end of the field.
    void PutText(int offset, int width, char const* text)
    {
        uint8_t* p = At(offset, width);
        if (p == nullptr || width <= 0)
            return;
        std::memset(p, 0, static_cast<size_t>(width));
        if (text == nullptr)
            return;
        int n = RecordTextCut(text, width - 1);
        std::memcpy(p, text, static_cast<size_t>(n));
    }
    // Raw bytes kept as they are (reserved fields carried through).
    void PutBytes(int offset, void const* bytes, int n)
    {
        if (uint8_t* p = At(offset, n))
            std::memcpy(p, bytes, static_cast<size_t>(n));
    }

private:
    uint8_t* At(int offset, int n)
    {
        if (m_Buffer == nullptr || offset < 0 || n < 0 || offset > m_Size - n) {
            m_Good = false;
            return nullptr;
        }
        return m_Buffer + offset;
    }

    uint8_t* m_Buffer;
    int m_Size;
    bool m_Good = true;
};

class CRecordReader {
public:
    CRecordReader(uint8_t const* buffer, int size) : m_Buffer(buffer), m_Size(size) {}

    bool Good() const { return m_Good; }
    int Size() const { return m_Size; }

    uint8_t GetU8(int offset) const
    {
        uint8_t const* p = At(offset, 1);
        return p ? p[0] : 0;
    }
    // Stored booleans count as set when their byte is not zero.
    bool GetBool(int offset) const { return GetU8(offset) != 0; }
    uint16_t GetU16(int offset) const
    {
        uint8_t const* p = At(offset, 2);
        return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
    }
    int16_t GetI16(int offset) const { return static_cast<int16_t>(GetU16(offset)); }
    uint32_t GetU32(int offset) const
    {
        uint8_t const* p = At(offset, 4);
        if (p == nullptr)
            return 0;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    int32_t GetI32(int offset) const { return static_cast<int32_t>(GetU32(offset)); }
    uint64_t GetU64(int offset) const
    {
        uint8_t const* p = At(offset, 8);
        if (p == nullptr)
            return 0;
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }
    int64_t GetI64(int offset) const { return static_cast<int64_t>(GetU64(offset)); }
    float GetFloat(int offset) const
    {
        uint32_t bits = GetU32(offset);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double GetDouble(int offset) const
    {
        uint64_t bits = GetU64(offset);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // Text of a field of width bytes into out (outSize bytes): stops at the
    // field's first zero byte or its end, whichever comes first, cut on a
    // character boundary to fit, always terminated. Returns the bytes copied.
    int GetText(int offset, int width, char* out, int outSize) const
    {
        if (out == nullptr || outSize <= 0)
            return 0;
        out[0] = 0;
        uint8_t const* p = At(offset, width);
        if (p == nullptr || width <= 0)
            return 0;
        int n = RecordTextCut(reinterpret_cast<char const*>(p), outSize - 1, width);
        std::memcpy(out, p, static_cast<size_t>(n));
        out[n] = 0;
        return n;
    }
    void GetBytes(int offset, void* bytes, int n) const
    {
        if (uint8_t const* p = At(offset, n))
            std::memcpy(bytes, p, static_cast<size_t>(n));
        else if (bytes != nullptr && n > 0)
            std::memset(bytes, 0, static_cast<size_t>(n));
    }

private:
    uint8_t const* At(int offset, int n) const
    {
        if (m_Buffer == nullptr || offset < 0 || n < 0 || offset > m_Size - n) {
            m_Good = false;
            return nullptr;
        }
        return m_Buffer + offset;
    }

    uint8_t const* m_Buffer;
    int m_Size;
    mutable bool m_Good = true;
};

// One list of fields for both directions. A record kind writes a single
// function template that names every field with its offset,
//
//     template <class IO, class R> void Fields(IO& io, R& r)
//     {
//         io.I32(0, r.number);
//         io.Text(20, 128, r.fileName);
//         io.Bool(160, r.opaqueInk);
//     }
//
// and calls it with a CRecordFieldWriter (r const) to store and with a
// CRecordFieldReader to load, so the two can never disagree on an offset.
class CRecordFieldWriter {
public:
    explicit CRecordFieldWriter(CRecordWriter& w) : m_W(w) {}
    void U8(int offset, uint8_t const& v) { m_W.PutU8(offset, v); }
    void Bool(int offset, bool const& v) { m_W.PutBool(offset, v); }
    void I32(int offset, int32_t const& v) { m_W.PutI32(offset, v); }
    void I64(int offset, int64_t const& v) { m_W.PutI64(offset, v); }
    void Float(int offset, float const& v) { m_W.PutFloat(offset, v); }
    void Double(int offset, double const& v) { m_W.PutDouble(offset, v); }
    template <size_t N>
    void Text(int offset, int width, char const (&v)[N]) { m_W.PutText(offset, width, v); }
    template <size_t N>
    void Bytes(int offset, uint8_t const (&v)[N]) { m_W.PutBytes(offset, v, static_cast<int>(N)); }

private:
    CRecordWriter& m_W;
};

class CRecordFieldReader {
public:
    explicit CRecordFieldReader(CRecordReader const& r) : m_R(r) {}
    void U8(int offset, uint8_t& v) { v = m_R.GetU8(offset); }
    void Bool(int offset, bool& v) { v = m_R.GetBool(offset); }
    void I32(int offset, int32_t& v) { v = m_R.GetI32(offset); }
    void I64(int offset, int64_t& v) { v = m_R.GetI64(offset); }
    void Float(int offset, float& v) { v = m_R.GetFloat(offset); }
    void Double(int offset, double& v) { v = m_R.GetDouble(offset); }
    template <size_t N>
    void Text(int offset, int width, char (&v)[N]) { m_R.GetText(offset, width, v, static_cast<int>(N)); }
    template <size_t N>
    void Bytes(int offset, uint8_t (&v)[N]) { m_R.GetBytes(offset, v, static_cast<int>(N)); }

private:
    CRecordReader const& m_R;
};

// Stores a record through its field list into a buffer of exactly N bytes.
template <size_t N, class R, class List>
void StoreFields(uint8_t (&rec)[N], R const& r, List list)
{
    CRecordWriter w(rec, static_cast<int>(N));
    CRecordFieldWriter io(w);
    list(io, r);
}

// Loads a record through its field list from a buffer of exactly N bytes.
template <size_t N, class R, class List>
void LoadFields(uint8_t const (&rec)[N], R& r, List list)
{
    CRecordReader rd(rec, static_cast<int>(N));
    CRecordFieldReader io(rd);
    list(io, r);
}

// A four-character record type as the 32-bit code the store keys on
// ("QVOP" -> 0x51564F50).
constexpr int RecordType(char const (&code)[5])
{
    return static_cast<int>((static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
                            (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
                            (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
                            static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}

// True for a float that lies in [lo, hi]; NaN fails.
inline bool RecordInRange(float v, float lo, float hi)
{
    return !std::isnan(v) && v >= lo && v <= hi;
}
