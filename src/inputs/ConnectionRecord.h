// Field lists of stored connection records, for both directions.
//
// A connection kind names each of its stored fields once, with its offset, in
// a function template
//
//     template <class IO, class C> void Fields(IO& io, C& c)
//     {
//         io.I32(616, c.m_FilterID);
//         io.Text(624, 5, c.m_Extension);
//     }
//
// and runs it with a CConnectionFieldWriter to store (every byte the list
// does not name, padding included, is zero) and with a CConnectionFieldReader
// to load, so the two directions can never disagree on an offset. Integers
// are little-endian (database/RecordIO.h).
//
// Texts are std::string in memory. Stored, a text field of width w holds at
// most w - 1 bytes and a terminator. A stored field without a terminator
// loads as all w bytes, which the kind's ValidData refuses (its texts must be
// shorter than their fields): the loader never reads past a field.
#pragma once

#include "database/RecordIO.h"

#include <cstdint>
#include <cstring>
#include <string>

class CConnectionFieldWriter {
public:
    explicit CConnectionFieldWriter(CRecordWriter& w) : m_W(w) {}
    void U8(int offset, uint8_t const& v) { m_W.PutU8(offset, v); }
    void Bool(int offset, bool const& v) { m_W.PutBool(offset, v); }
    void I32(int offset, int32_t const& v) { m_W.PutI32(offset, v); }
    void U32(int offset, uint32_t const& v) { m_W.PutU32(offset, v); }
    void Double(int offset, double const& v) { m_W.PutDouble(offset, v); }
    // At most width - 1 bytes, cut on a character boundary, zero-filled.
    void Text(int offset, int width, std::string const& v) { m_W.PutText(offset, width, v.c_str()); }
    bool Good() const { return m_W.Good(); }

private:
    CRecordWriter& m_W;
};

class CConnectionFieldReader {
public:
    explicit CConnectionFieldReader(CRecordReader const& r, uint8_t const* bytes, int size)
        : m_R(r), m_Bytes(bytes), m_Size(size)
    {
    }
    void U8(int offset, uint8_t& v) { v = m_R.GetU8(offset); }
    void Bool(int offset, bool& v) { v = m_R.GetBool(offset); }
    void I32(int offset, int32_t& v) { v = m_R.GetI32(offset); }
    void U32(int offset, uint32_t& v) { v = m_R.GetU32(offset); }
    void Double(int offset, double& v) { v = m_R.GetDouble(offset); }
    // The bytes before the field's first zero, or all width bytes when it has none.
    void Text(int offset, int width, std::string& v)
    {
        v.clear();
        if (offset < 0 || width <= 0 || offset > m_Size - width) {
            m_Good = false;
            return;
        }
        char const* p = reinterpret_cast<char const*>(m_Bytes + offset);
        void const* zero = std::memchr(p, 0, static_cast<size_t>(width));
        size_t n = zero != nullptr ? static_cast<size_t>(static_cast<char const*>(zero) - p) : static_cast<size_t>(width);
        v.assign(p, n);
    }
    bool Good() const { return m_Good && m_R.Good(); }

private:
    CRecordReader const& m_R;
    uint8_t const* m_Bytes;
    int m_Size;
    bool m_Good = true;
};
