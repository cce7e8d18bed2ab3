#include "foundation/ByteOrder.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

template <size_t N>
struct FieldList {
    std::array<SByteOrderField, N> f{};
    int n = 0;
    constexpr void add(int offset, int size) { f[n++] = SByteOrderField{(unsigned short)offset, (unsigned char)size}; }
    constexpr void run(int first, int count, int size)
    {
        for (int i = 0; i < count; ++i)
            add(first + i * size, size);
    }
};

constexpr auto kRFH = [] {
    FieldList<40> l;
    l.add(12, 2);
    l.add(14, 2);
    l.run(20, 16, 4); // 20 .. 80
    l.add(340, 4);
    l.add(378, 2);
    l.run(412, 9, 4); // 412 .. 444
    l.add(448, 2);
    l.add(450, 2);
    l.add(452, 4);
    l.add(456, 2);
    l.add(458, 2);
    l.run(460, 3, 4);
    return l;
}();
constexpr auto kNPHI = [] {
    FieldList<14> l;
    l.add(0, 2);
    l.add(2, 2);
    l.run(4, 10, 4); // 4 .. 40
    l.add(108, 4);
    l.add(112, 4);
    return l;
}();
constexpr auto kNRFP = [] {
    FieldList<16> l;
    l.run(0, 13, 4); // 0 .. 48
    l.run(116, 3, 4);
    return l;
}();
constexpr auto kCInfo = [] {
    FieldList<2> l;
    l.run(64, 2, 4);
    return l;
}();
constexpr auto kRFC = [] {
    FieldList<5> l;
    l.run(64, 5, 4);
    return l;
}();
constexpr auto kCImage = [] {
    FieldList<2> l;
    l.run(0, 2, 4);
    return l;
}();
constexpr auto kEWF = [] {
    FieldList<5> l;
    l.add(4, 4);
    l.add(8, 4);
    l.add(12, 2);
    l.add(14, 2);
    l.add(16, 4);
    return l;
}();

const SByteOrderLayout kLayouts[] = {
    {kRFH.f.data(), kRFH.n, 484},      {kNPHI.f.data(), kNPHI.n, 116},     {kNRFP.f.data(), kNRFP.n, 128},
    {kCInfo.f.data(), kCInfo.n, 72},   {kRFC.f.data(), kRFC.n, 84},        {kCImage.f.data(), kCImage.n, 8},
    {kEWF.f.data(), kEWF.n, 32},
};

void SwapOnBigEndian(void* records, int n, ByteOrderRecord_Type kind)
{
    if (HostIsLittleEndian())
        return;
    ReverseRecordFields(records, n, kLayouts[kind]);
}

} // namespace

bool HostIsLittleEndian()
{
    const uint32_t probe = 0xFF;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first != 0;
}

const SByteOrderLayout& ByteOrderLayout(ByteOrderRecord_Type kind) { return kLayouts[kind]; }

void ReverseRecordFields(void* records, int n, const SByteOrderLayout& layout)
{
    if (records == nullptr)
        return;
    auto* base = static_cast<unsigned char*>(records);
    for (int r = 0; r < n; ++r, base += layout.recordSize) {
        for (int i = 0; i < layout.count; ++i) {
            unsigned char* p = base + layout.fields[i].offset;
            if (layout.fields[i].size == 4) {
                unsigned char t = p[0];
                p[0] = p[3];
                p[3] = t;
                t = p[1];
                p[1] = p[2];
                p[2] = t;
            } else {
                unsigned char t = p[0];
                p[0] = p[1];
                p[1] = t;
            }
        }
    }
}

void SwapLittleEndianWords(unsigned* words, int n)
{
    if (n <= 0 || words == nullptr || HostIsLittleEndian())
        return;
    for (int i = 0; i < n; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

void SwapRFHBlock(void* header) { SwapOnBigEndian(header, 1, kRFHRecord); }
void SwapNPHIBlock(void* block) { SwapOnBigEndian(block, 1, kNPHIRecord); }
void SwapNRFPBlock(void* block) { SwapOnBigEndian(block, 1, kNRFPRecord); }
void SwapCInfoBlocks(void* records, int n) { SwapOnBigEndian(records, n, kCInfoRecord); }
void SwapRFCBlocks(void* records, int n) { SwapOnBigEndian(records, n, kRFCRecord); }
void SwapCImageBlocks(void* entries, int n) { SwapOnBigEndian(entries, n, kCImageRecord); }
void SwapEWFHeader(void* header) { SwapOnBigEndian(header, 1, kEWFHeaderRecord); }
