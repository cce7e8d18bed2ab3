#include "foundation/codecs/LZWCodec.h"

#include "foundation/codecs/CodecCommon.h"

#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kClear = 256, kEndCode = 257, kFirstEntry = 258, kTableLimit = 4095;

int64_t BandSize(int width, int rows, int alignment)
{
    if (rows < 0)
        return -1;
    if (rows == 0)
        return width <= 0 ? -1 : (int64_t(width) + 7) / 8;
    const int64_t aw = AlignedCodecWidth(width, alignment);
    if (aw < 0)
        return -1;
    const int64_t n = aw / 8 * rows;
    return n > INT_MAX ? -1 : n;
}

void ClearTable(SLZWEncodeState& s)
{
    for (auto& slot : s.table)
        slot.key = -1;
    s.width = 9;
    s.next = kFirstEntry;
    s.maxCode = (1u << 9) - 1;
}

} // namespace

int LZWEncodeWorkSize() { return 0; }
int LZWEncodeStateSize() { return int(sizeof(SLZWEncodeState)); }

int CompressLZW(const uint8_t* bytes, int width, int rows, int alignment, uint8_t* out, int capacity, void*,
                void* statePtr, uint32_t flags)
{
    const int64_t total = BandSize(width, rows, alignment);
    if (total <= 0 || bytes == nullptr || capacity < 0 || (out == nullptr && capacity > 0))
        return -1;
    const uint32_t seq = flags & (kCodecFirstBand | kCodecMiddleBand | kCodecLastBand);
    const uint32_t alt = flags & (kCodecAltFirstBand | kCodecAltMiddleBand | kCodecAltLastBand);
    if (((seq || alt) && statePtr == nullptr) || (seq && alt) || (statePtr != nullptr && !seq && !alt))
        return -1;
    // The alternative first and middle bands drop pending bits unless told to
    // flush them: no use for that.
    if ((flags & (kCodecAltFirstBand | kCodecAltMiddleBand)) && !(flags & kCodecFlushPartialByte))
        return -1;

    // A single band codes with its state on the stack.
    SLZWEncodeState local;
    SLZWEncodeState& s = statePtr ? *static_cast<SLZWEncodeState*>(statePtr) : local;
    CodecBitWriter w(out, capacity);

    const uint8_t* p = bytes;
    const uint8_t* const e = bytes + total;
    if (flags & (kCodecMiddleBand | kCodecLastBand)) {
        if (s.pendingCount > 7 || s.width < 9 || s.width > 12 || s.next < kFirstEntry || s.next > kTableLimit ||
            s.prefix > 4095)
            return -1;
        w.setPending(s.pendingBits, int(s.pendingCount));
    } else {
        ClearTable(s);
        if (!(flags & (kCodecAltMiddleBand | kCodecAltLastBand)) && !w.put(kClear, 9))
            return -1;
        s.prefix = *p++;
    }

    uint32_t prefix = s.prefix, next = s.next, bits = s.width, maxCode = s.maxCode;
    SLZWEncodeState::Slot* const table = s.table;
    while (p < e) {
        const uint32_t c = *p++;
        const int32_t key = int32_t((c << 12) | prefix);
        int h = int((c << 5) ^ prefix);
        const int step = (kLZWHashSlots - 1) - h;
        bool found = false;
        while (table[h].key != -1) {
            if (table[h].key == key) {
                found = true;
                break;
            }
            h -= step;
            if (h < 0)
                h += kLZWHashSlots;
        }
        if (found) {
            prefix = uint32_t(table[h].code);
            continue;
        }
        table[h].key = key;
        table[h].code = int32_t(next);
        if (!w.put(prefix, int(bits)))
            return -1;
        ++next;
        prefix = c;
        if (next == kTableLimit) {
            if (!w.put(kClear, 12))
                return -1;
            for (auto& slot : s.table)
                slot.key = -1;
            next = kFirstEntry;
            bits = 9;
            maxCode = 511;
        } else if (next > maxCode) {
            ++bits;
            maxCode = (1u << bits) - 1;
        }
    }

    if (statePtr == nullptr || (flags & (kCodecLastBand | kCodecAltLastBand))) {
        if (!w.put(prefix, int(bits)) || !w.put(kEndCode, int(bits)) || !w.put(kEndCode, int(bits)) || !w.fillByte())
            return -1;
        return w.size();
    }
    if (seq) {
        if (!w.drain())
            return -1;
        s.prefix = prefix;
        s.next = next;
        s.width = bits;
        s.maxCode = maxCode;
        s.pendingCount = uint32_t(w.pending());
        s.pendingBits = w.pendingBits();
        return w.size();
    }
    // Alternative bands end with the prefix and a clear code, so that the
    // next band starts a fresh table on its own.
    if (!w.put(prefix, int(bits)))
        return -1;
    ++next;
    const uint32_t clearBits = next == kTableLimit ? 12 : (next > maxCode ? bits + 1 : bits);
    if (!w.put(kClear, int(clearBits)))
        return -1;
    if (flags & kLZWPadWithClears) {
        while (w.pending() % 8 != 0)
            if (!w.put(kClear, 9))
                return -1;
    }
    const int valid = w.pending() % 8;
    if (!w.fillByte())
        return -1;
    s.pendingCount = uint32_t(valid);
    s.pendingBits = 0;
    return w.size();
}

bool DecompressLZW(uint8_t* dest, int width, int rows, int alignment, const uint8_t* stream, int length)
{
    const int64_t total = BandSize(width, rows, alignment);
    if (total <= 0 || dest == nullptr || stream == nullptr || length < 2)
        return false;
    // Every entry's string already lies in the output: the string of the
    // code that created it plus the next byte, which opens the following
    // string. An entry is therefore where it was written and how long.
    struct Entry {
        uint32_t at;
        uint32_t length;
    };
    Entry dict[4096];

    const uint8_t* p = stream;
    const uint8_t* const e = stream + length;
    uint64_t acc = 0;
    int n = 0;
    auto read = [&](uint32_t bits, uint32_t* code) -> bool {
        if (n < int(bits)) {
            if (e - p >= 8) {
                uint64_t v;
                std::memcpy(&v, p, 8);
                v = __builtin_bswap64(v);
                const int take = (63 - n) >> 3;
                acc = (acc << (take * 8)) | (v >> (64 - take * 8));
                p += take;
                n += take * 8;
            } else {
                while (n <= 56 && p < e) {
                    acc = (acc << 8) | *p++;
                    n += 8;
                }
                if (n < int(bits))
                    return false;
            }
        }
        n -= int(bits);
        *code = uint32_t(acc >> n) & ((1u << bits) - 1u);
        return true;
    };

    uint32_t code;
    if (!read(9, &code) || code != kClear)
        return false;
    uint32_t bits = 9, next = kFirstEntry;
    bool pending = false; // entry next - 1 still waits for its last byte
    uint8_t* const base = dest;
    uint8_t* o = dest;
    uint8_t* const oe = dest + total;
    while (o < oe) {
        if (!read(bits, &code))
            return false;
        const size_t room = size_t(oe - o);
        size_t len;
        if (code < 256) {
            len = 1;
            *o = uint8_t(code);
        } else if (code == kClear) {
            bits = 9;
            next = kFirstEntry;
            pending = false;
            continue;
        } else if (code == kEndCode) {
            return false; // the data is not complete
        } else if (code >= next || (code == next - 1 && !pending)) {
            return false; // names an entry not yet defined
        } else if (pending && code == next - 1) {
            // The entry being built: the previous string and its own first byte.
            const Entry& prev = dict[code];
            len = prev.length;
            if (len > room)
                return false;
            const uint8_t* src = base + prev.at;
            std::memmove(o, src, len - 1);
            o[len - 1] = o[0];
        } else {
            const Entry& en = dict[code];
            len = en.length;
            if (len > room)
                return false;
            const uint8_t* src = base + en.at;
            if (room >= len + 16) {
                // Whole 16-byte chunks: the string lies wholly before o, and
                // what lands past its end is overwritten by later strings.
                for (size_t i = 0; i < len; i += 16) {
                    uint8_t chunk[16];
                    std::memcpy(chunk, src + i, 16);
                    std::memcpy(o + i, chunk, 16);
                }
            } else {
                std::memmove(o, src, len);
            }
        }
        if (pending)
            pending = false; // its last byte is the first of this string, now at o
        const uint32_t at = uint32_t(o - base);
        o += len;
        if (o >= oe)
            break;
        if (next > kTableLimit)
            return false; // the encoder clears the table before this
        // The next entry: this string and the byte after it.
        dict[next] = Entry{at, uint32_t(len + 1)};
        pending = true;
        ++next;
        if (next > (1u << bits) - 1 && bits < 12)
            ++bits;
    }
    if (!read(bits, &code) || code != kEndCode || !read(bits, &code) || code != kEndCode)
        return false;
    return p == e && n < 8;
}
