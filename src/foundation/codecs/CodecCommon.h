// Small helpers shared by the band codecs.
#pragma once

#include <cstdint>

// Width rounded up to the row alignment (a power of two, at least 32 bits),
// or -1 when the arguments make no sense.
inline int64_t AlignedCodecWidth(int width, int alignment)
{
    if (width <= 0 || alignment < 32 || (alignment & (alignment - 1)) != 0)
        return -1;
    return (int64_t(width) + alignment - 1) & ~int64_t(alignment - 1);
}

// Band-sequence flags of the CCITT and LZW encoders: one stream spanning
// several calls.
constexpr uint32_t kCodecFirstBand = 0x10000000;
constexpr uint32_t kCodecMiddleBand = 0x20000000;
constexpr uint32_t kCodecLastBand = 0x40000000;
constexpr uint32_t kCodecAltFirstBand = 0x01000000;
constexpr uint32_t kCodecAltMiddleBand = 0x02000000;
constexpr uint32_t kCodecAltLastBand = 0x04000000;
constexpr uint32_t kCodecFlushPartialByte = 0x08000000; // alternative bands: write the last partial byte

// Codes packed most significant bit first into a caller's buffer; put and
// the flushes fail (false) as soon as a byte would go past the capacity.
class CodecBitWriter {
public:
    CodecBitWriter(uint8_t* out, int capacity) : out_(out), cap_(capacity) {}
    bool put(uint32_t bits, int len) // len at most 25
    {
        acc_ = (acc_ << len) | bits;
        n_ += len;
        return n_ < 32 || drain();
    }
    // Whole bytes out; fewer than 8 bits stay pending.
    bool drain()
    {
        while (n_ >= 8) {
            if (size_ >= cap_)
                return false;
            n_ -= 8;
            out_[size_++] = uint8_t(acc_ >> n_);
        }
        return true;
    }
    // Everything out, the last byte filled with zero bits.
    bool fillByte()
    {
        if (!drain())
            return false;
        return n_ == 0 || (put(0, 8 - n_) && drain());
    }
    int size() const { return size_; }
    int pending() const { return n_; }
    uint32_t pendingBits() const { return uint32_t(acc_) & ((1u << n_) - 1u); }
    void setPending(uint32_t bits, int n)
    {
        acc_ = bits;
        n_ = n;
    }

private:
    uint8_t* out_;
    int cap_;
    int size_ = 0;
    uint64_t acc_ = 0;
    int n_ = 0;
};
