/*
 * Owns one pixel block and carries out the copies, mirrors, turns and layout changes on it.
 * Operations that need a second block build it in a local scratch bitmap and exchange it through
 * TakeBlock as the last step, so a failed allocation leaves the picture as it was. Allocate is the
 * one place that obtains memory, and it presses the band caches for room first. The pixel loops
 * themselves are in BitMapKernels; the methods here check the layout, work out sizes and pass
 * plane or word pointers on.
 */
#include "raster/BitMap.h"

#include "foundation/Memory.h"
#include "raster/BandCacheRegistry.h"
#include "raster/BitMapKernels.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

using qvbitmap::Turn;

namespace {

// The largest block AllocateMemory can serve: its count is 32-bit and holds
// the header and a rounding to 4 bytes.
constexpr uint64_t kMaxBlockBytes = UINT32_MAX - kMemoryHeaderSize - 3;

// Reserves, in units of CBitMap::kReserveUnit, that Allocate keeps free while
// it asks for a block: the reclaimer frees band caches down to each in turn.
constexpr int kReserveSteps[] = {32, 16, 8, 0};

// Bytes of a width x height x depth block; false when a size is negative or
// the product is past what the allocator can hold.
bool BlockBytes(int64_t width, int64_t height, int64_t depth, uint64_t* bytes)
{
    if (width < 0 || height < 0 || depth < 0)
        return false;
    const uint64_t area = uint64_t(width) * uint64_t(height); // below 2^62
    // Dividing the limit avoids a product that wraps: an area of 2^62 times depth 4 would come out
    // as 0. Depth 0 skips the division and gives 0 bytes.
    if (depth != 0 && area > kMaxBlockBytes / uint64_t(depth))
        return false;
    *bytes = area * uint64_t(depth);
    return true;
}

} // namespace

CBitMap::CBitMap(bool planar) : m_Tag(kTag), m_Planar(planar) { }

CBitMap::~CBitMap() { FreeMemory(m_Pixels); }

void CBitMap::Release()
{
    FreeMemory(m_Pixels);
    m_Pixels = nullptr;
    m_Width = m_Height = m_Depth = 0;
}

bool CBitMap::Allocate(int width, int height, int depth)
{
    if (width == m_Width && height == m_Height && depth == m_Depth)
        return true;
    // The old block goes before the new one is requested, so the two need not fit together. A
    // caller that still needs its pixels must allocate in another bitmap.
    Release();
    uint64_t bytes = 0;
    if (!BlockBytes(width, height, depth, &bytes))
        return false;
    void* block = nullptr;
    if (bytes != 0) {
        for (int reserve : kReserveSteps) {
            const int64_t need = reserve * kReserveUnit;
            // The first reserve asks for 32 * 1,232,896 = 39,452,672 free bytes. ReclaimMemory
            // returns true only when it freed something, so the loop ends once the budget is met
            // or no idle entry is left.
            while (GetFreeMemoryBudget() < need && ReclaimMemory(need)) {
            }
            block = AllocateMemory(unsigned(bytes));
            if (block != nullptr)
                break;
        }
        if (block == nullptr)
            return false;
    }
    m_Pixels = block;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    return true;
}

CBitMap& CBitMap::operator=(CBitMap const& other)
{
    if (&other == this)
        return *this;
    m_Tag = other.m_Tag;
    m_Planar = other.m_Planar;
    m_OriginX = other.m_OriginX;
    m_OriginY = other.m_OriginY;
    // A source without a block leaves this bitmap with all sizes 0, even when the source has
    // stored sizes such as 0 x 5 x 4.
    if (other.m_Pixels == nullptr) {
        Release();
        return *this;
    }
    // With equal sizes the present block is reused. On failure Pixels() is null, which is how a
    // caller can tell.
    if (Allocate(other.m_Width, other.m_Height, other.m_Depth))
        std::memcpy(m_Pixels, other.m_Pixels, ByteCount());
    return *this;
}

void CBitMap::Swap(CBitMap& other)
{
    std::swap(m_OriginX, other.m_OriginX);
    std::swap(m_OriginY, other.m_OriginY);
    std::swap(m_Width, other.m_Width);
    std::swap(m_Height, other.m_Height);
    std::swap(m_Depth, other.m_Depth);
    std::swap(m_Pixels, other.m_Pixels);
}

void CBitMap::TakeBlock(CBitMap& scratch)
{
    // Swap exchanges origins too, so scratch gets this origin first. The old block ends up in
    // scratch and is freed by its destructor.
    scratch.SetOrigin(m_OriginX, m_OriginY);
    Swap(scratch);
}

// Tests the depth and not m_Planar, so a planar bitmap of four planes passes as well; the mirrors
// and the half turn therefore look at the flag first.
bool CBitMap::HoldsWords() const { return m_Pixels != nullptr && m_Depth == 4; }

void CBitMap::ZeroBits()
{
    if (m_Pixels != nullptr)
        std::memset(m_Pixels, 0, ByteCount());
}

void CBitMap::FillMix(unsigned char r, unsigned char g, unsigned char b)
{
    if (!HoldsWords())
        return;
    // Each 8-bit value sits in a field of 10 bits, so four such pixels can be added without a
    // carry into the next field (4 * 255 = 1020). The values 1, 2, 3 give 0x100803.
    const uint32_t mix = uint32_t(r) << 20 | uint32_t(g) << 10 | uint32_t(b);
    std::fill_n(Words(), PixelCount(), mix);
}

bool CBitMap::DuplicateHorizontally()
{
    if (!HoldsWords())
        return false;
    CBitMap scratch(m_Planar);
    // The doubling is tested in 64 bits before it is done in int: a width of 1,073,741,824 is
    // refused here.
    if (int64_t(m_Width) * 2 > INT_MAX || !scratch.Allocate(m_Width * 2, m_Height, 4))
        return false;
    const size_t rowBytes = size_t(m_Width) * 4;
    for (int y = 0; y < m_Height; ++y) {
        uint8_t const* from = Bytes() + size_t(y) * rowBytes;
        uint8_t* to = scratch.Bytes() + size_t(y) * rowBytes * 2;
        std::memcpy(to, from, rowBytes);
        std::memcpy(to + rowBytes, from, rowBytes);
    }
    TakeBlock(scratch);
    return true;
}

bool CBitMap::DuplicateVertically()
{
    if (!HoldsWords())
        return false;
    CBitMap scratch(m_Planar);
    if (int64_t(m_Height) * 2 > INT_MAX || !scratch.Allocate(m_Width, m_Height * 2, 4))
        return false;
    const size_t bytes = ByteCount();
    // Rows lie one after the other without padding, so each copy of the picture is a single block
    // move.
    std::memcpy(scratch.Bytes(), Bytes(), bytes);
    std::memcpy(scratch.Bytes() + bytes, Bytes(), bytes);
    TakeBlock(scratch);
    return true;
}

void CBitMap::FlipHorizontal()
{
    if (m_Planar) {
        // Sizes can be stored without a block, so the pointer is tested before a plane address is
        // formed.
        for (int k = 0; m_Pixels != nullptr && k < m_Depth; ++k)
            qvbitmap::ReverseRowsBytes(Plane(k), m_Width, m_Height);
    } else if (HoldsWords()) {
        qvbitmap::ReverseRowsWords(Words(), m_Width, m_Height);
    }
}

void CBitMap::FlipVertical()
{
    if (m_Planar) {
        for (int k = 0; m_Pixels != nullptr && k < m_Depth; ++k)
            qvbitmap::FlipRows(Plane(k), size_t(m_Width), m_Height);
    } else if (HoldsWords()) {
        // FlipRows counts a row in bytes, hence the factor 4 for packed pixels.
        qvbitmap::FlipRows(Bytes(), size_t(m_Width) * 4, m_Height);
    }
}

// A half turn reverses the whole picture, whatever its shape, so it never
// needs a second block.
void CBitMap::Rotate180()
{
    if (m_Planar) {
        for (int k = 0; m_Pixels != nullptr && k < m_Depth; ++k)
            qvbitmap::ReverseBytes(Plane(k), PixelCount());
    } else if (HoldsWords()) {
        // Pixel i goes to PixelCount() - 1 - i. In a 3 x 2 picture, (0, 0) is word 0 and lands on
        // word 5, which is (2, 1).
        qvbitmap::ReverseWords(Words(), PixelCount());
    }
}

void CBitMap::Rotate90Clockwise() { Reorient(Turn::Clockwise); }
void CBitMap::Rotate90CounterClockwise() { Reorient(Turn::CounterClockwise); }
void CBitMap::Transpose() { Reorient(Turn::Transpose); }
void CBitMap::Transverse() { Reorient(Turn::Transverse); }

void CBitMap::Reorient(Turn turn)
{
    if (m_Pixels == nullptr) {
        std::swap(m_Width, m_Height); // nothing to move
        return;
    }
    // The word kernels read four bytes per pixel, so a packed block of another depth is left
    // alone.
    if (!m_Planar && m_Depth != 4)
        return;
    if (m_Width == m_Height) {
        if (m_Planar) {
            for (int k = 0; k < m_Depth; ++k)
                qvbitmap::TurnSquareBytes(Plane(k), m_Width, turn);
        } else {
            qvbitmap::TurnSquareWords(Words(), m_Width, turn);
        }
        return;
    }
    CBitMap scratch(m_Planar);
    // Width and height change places here. Both blocks exist until the turn is done, and a failure
    // shows only in the unchanged sizes.
    if (!scratch.Allocate(m_Height, m_Width, m_Depth))
        return;
    if (m_Planar) {
        for (int k = 0; k < m_Depth; ++k)
            qvbitmap::TurnBytes(Plane(k), scratch.Plane(k), m_Width, m_Height, turn);
    } else {
        qvbitmap::TurnWords(Words(), scratch.Words(), m_Width, m_Height, turn);
    }
    TakeBlock(scratch);
}

bool CBitMap::PackedToPlanar()
{
    if (!HoldsWords())
        return false;
    // The flag given to scratch does not reach this bitmap, as Swap leaves it out; later mirrors
    // and turns still follow the old flag.
    CBitMap scratch(true);
    if (!scratch.Allocate(m_Width, m_Height, 4))
        return false;
    qvbitmap::SplitPlanes(Words(), scratch.Plane(0), scratch.Plane(1), scratch.Plane(2), PixelCount());
    TakeBlock(scratch);
    return true;
}

bool CBitMap::PlanarToPacked()
{
    if (m_Pixels == nullptr || m_Depth < 3)
        return false;
    CBitMap scratch(false);
    if (!scratch.Allocate(m_Width, m_Height, 4))
        return false;
    // Planes past the third are ignored. Bytes 0x12, 0x34 and 0x56 join to 0x00123456.
    qvbitmap::JoinPlanes(Plane(0), Plane(1), Plane(2), scratch.Words(), PixelCount());
    TakeBlock(scratch);
    return true;
}
