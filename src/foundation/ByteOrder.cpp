/*
 * Turns the numeric fields of fixed-size records between little-endian and host order, in place.
 * Compact runs of fields are expanded at compile time into one list per record kind, and kLayouts
 * ties each list to its record size. The named swap functions pick a layout by kind and do nothing
 * on a little-endian host, while ReverseRecordFields does the reversal on any host. Bytes outside
 * the listed fields are left untouched.
 */
#include "foundation/ByteOrder.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// A run of `count` consecutive fields of `size` bytes from `offset`.
struct FieldRun {
    int offset, count, size;
};

template <size_t N>
struct FieldList {
    std::array<SByteOrderField, N> f{};
    int n = 0;
};

// Expands runs into single fields: {12, 2, 2} becomes two 2-byte fields at offsets 12 and 14. N
// must be at least the sum of the run counts, or the compile-time evaluation fails.
template <size_t N, size_t R>
constexpr FieldList<N> Fields(const FieldRun (&runs)[R])
{
    FieldList<N> l;
    for (const FieldRun& run : runs)
        for (int i = 0; i < run.count; ++i)
            l.f[size_t(l.n++)] = SByteOrderField{(unsigned short)(run.offset + i * run.size), (unsigned char)run.size};
    return l;
}

// The numeric fields of each record, as the file layouts list them.
constexpr FieldRun kRFHRuns[] = {{12, 2, 2},  {20, 16, 4}, {340, 1, 4}, {378, 1, 2},
                                 {412, 9, 4}, {448, 2, 2}, {452, 1, 4}, {456, 2, 2}, {460, 3, 4}};
constexpr FieldRun kNPHIRuns[] = {{0, 2, 2}, {4, 10, 4}, {108, 2, 4}};
constexpr FieldRun kNRFPRuns[] = {{0, 13, 4}, {116, 3, 4}};
constexpr FieldRun kCInfoRuns[] = {{64, 2, 4}};
constexpr FieldRun kRFCRuns[] = {{64, 5, 4}};
constexpr FieldRun kCImageRuns[] = {{0, 2, 4}};
constexpr FieldRun kEWFRuns[] = {{4, 2, 4}, {12, 2, 2}, {16, 1, 4}};

// The number is the sum of the counts in the runs, here 2+16+1+1+9+2+1+2+3 = 37; change it
// together with the runs.
constexpr auto kRFH = Fields<37>(kRFHRuns);
constexpr auto kNPHI = Fields<14>(kNPHIRuns);
constexpr auto kNRFP = Fields<16>(kNRFPRuns);
constexpr auto kCInfo = Fields<2>(kCInfoRuns);
constexpr auto kRFC = Fields<5>(kRFCRuns);
constexpr auto kCImage = Fields<2>(kCImageRuns);
constexpr auto kEWF = Fields<5>(kEWFRuns);

// Indexed by ByteOrderRecord_Type, so the entries must keep the order of that enum. The last
// number is the record size in bytes, used as the step from one record to the next.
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
    // The low byte of the probe is 0xFF and the others are 0. A little-endian host stores the low
    // byte first and reads 255; a big-endian one reads 0.
    const uint32_t probe = 0xFF;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first != 0;
}

const SByteOrderLayout& ByteOrderLayout(ByteOrderRecord_Type kind) { return kLayouts[kind]; }

// Works byte by byte, so the records need no alignment. Null records or a count of 0 or less
// change nothing.
void ReverseRecordFields(void* records, int n, const SByteOrderLayout& layout)
{
    if (records == nullptr)
        return;
    auto* base = static_cast<unsigned char*>(records);
    for (int r = 0; r < n; ++r, base += layout.recordSize) {
        for (int i = 0; i < layout.count; ++i) {
            unsigned char* p = base + layout.fields[i].offset;
            // Bytes 01 02 03 04 become 04 03 02 01. Any size other than 4 is handled as 2 bytes.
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

// Headers and single blocks pass a count of 1; the functions with n take that many records lying
// back to back.
void SwapRFHBlock(void* header) { SwapOnBigEndian(header, 1, kRFHRecord); }
void SwapNPHIBlock(void* block) { SwapOnBigEndian(block, 1, kNPHIRecord); }
void SwapNRFPBlock(void* block) { SwapOnBigEndian(block, 1, kNRFPRecord); }
void SwapCInfoBlocks(void* records, int n) { SwapOnBigEndian(records, n, kCInfoRecord); }
void SwapRFCBlocks(void* records, int n) { SwapOnBigEndian(records, n, kRFCRecord); }
void SwapCImageBlocks(void* entries, int n) { SwapOnBigEndian(entries, n, kCImageRecord); }
void SwapEWFHeader(void* header) { SwapOnBigEndian(header, 1, kEWFHeaderRecord); }
