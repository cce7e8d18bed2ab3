/*
 * Turns packed rows of 1, 2 or 4-bit samples into one byte per sample by table lookup. Setup works
 * out, for one sample size and bit order, the output bytes of every possible source byte;
 * UnpackRow then copies one table entry per source byte into a row buffer it reuses. Until a Setup
 * succeeds, UnpackRow gives null.
 */
#include "raster/PixelUnpacker.h"

#include "foundation/Memory.h"

#include <cstdint>
#include <cstring>

namespace {

// Copies the table entry of every source byte: `Size` output bytes each, one
// fixed-size copy per byte and no per-sample work.
template <int Size>
void Expand(unsigned char const* row, size_t bytes, unsigned char const* table, unsigned char* out)
{
    for (size_t i = 0; i < bytes; ++i)
        std::memcpy(out + i * Size, table + size_t(row[i]) * Size, Size);
}

} // namespace

CPixelUnpacker::~CPixelUnpacker() { Release(); }

void CPixelUnpacker::Release()
{
    FreeMemory(m_Row);
    FreeMemory(m_Table);
    m_Row = nullptr;
    m_Table = nullptr;
}

bool CPixelUnpacker::Setup(int width, int bits, bool msbFirst)
{
    Release();
    // Cleared before the checks, so that after a failure UnpackRow finds no usable size and does
    // not touch the released buffers.
    m_Bits = 0;
    m_Width = 0;
    if (width < 0 || bits < 1 || bits > 16)
        return false;
    if (bits != 1 && bits != 2 && bits != 4) {
        // Whole bytes pass through; the other sizes have no expansion.
        m_Width = width;
        m_Bits = bits;
        return true;
    }
    const unsigned rowBytes = (unsigned(width) + 7u) / 8u * 8u + 56u;
    const int entry = 8 / bits; // output bytes per source byte
    m_Row = static_cast<unsigned char*>(AllocateMemory(rowBytes));
    m_Table = static_cast<unsigned char*>(AllocateMemory(256u * unsigned(entry)));
    if (m_Row == nullptr || m_Table == nullptr) {
        Release();
        return false;
    }
    m_Width = width;
    m_Bits = bits;
    const unsigned mask = (1u << bits) - 1;
    for (unsigned j = 0; j < 256; ++j)
        for (int k = 0; k < entry; ++k) {
            // At 2 bits the byte 0xB4 gives 2, 3, 1, 0 with msbFirst (shifts 6, 4, 2, 0), else 0,
            // 1, 3, 2.
            const int shift = msbFirst ? 8 - bits * (k + 1) : bits * k;
            m_Table[j * unsigned(entry) + unsigned(k)] = static_cast<unsigned char>((j >> shift) & mask);
        }
    return true;
}

unsigned char const* CPixelUnpacker::UnpackRow(unsigned char const* row)
{
    if (m_Bits == 8)
        return row;
    if (m_Bits != 1 && m_Bits != 2 && m_Bits != 4)
        return nullptr;
    // The last byte is expanded whole, unused samples included: 5 samples of 2 bits take 2 bytes
    // and write 8, which the rounded-up row buffer holds.
    const size_t bytes = (size_t(m_Width) * size_t(m_Bits) + 7) / 8;
    switch (m_Bits) {
        case 1: Expand<8>(row, bytes, m_Table, m_Row); break;
        case 2: Expand<4>(row, bytes, m_Table, m_Row); break;
        case 4: Expand<2>(row, bytes, m_Table, m_Row); break;
    }
    return m_Row;
}
