// The in-memory raster: the target of region rendering, the picture behind the
// page views and thumbnails, and the buffers of the colour conversions.
//
// A bitmap is either packed (one 32-bit word per pixel in host order, a display
// pixel 0x00RRGGBB or a packed accumulator R << 20 | G << 10 | B, depth 4) or
// planar (`depth` byte planes one after the other, each width x height bytes).
// Pixel (x, y) is word x + width * y, or byte k * width * height + x + width * y
// of plane k. The layout flag is chosen at construction and only tells the
// reorientations how to treat the block; the layout conversions leave it alone
// (callers that convert keep track of the layout themselves).
//
// Sizes are ints but the block is counted in 64 bits: a 2400 dpi page at 4
// bytes per pixel is past 2 GiB. A request the allocator cannot hold is refused.
//
// Blocks come from AllocateMemory. Allocate first lets the band-cache
// reclaimer free idle bands until a reserve of 32, then 16, 8 and 0 units of
// 1,232,896 bytes stays free; see Allocate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvbitmap {
enum class Turn;
}

class CBitMap {
public:
    static constexpr uint32_t kTag = 0x424D0001; // 'B', 'M', version 1
    // Unit of the reserve Allocate keeps free: 0x12D000 bytes.
    static constexpr int64_t kReserveUnit = 1232896;

    explicit CBitMap(bool planar = false);
    ~CBitMap();
    // A copy can fail for want of memory: copy with operator= and check.
    CBitMap(CBitMap const&) = delete;

    // Gives the bitmap a block of width x height x depth bytes (contents
    // undefined). The same three sizes keep the block and its pixels. Any
    // other size first empties the bitmap; negative sizes, a product past what
    // the allocator can hold, or memory that cannot be had even after the
    // reclaimer ran leave it empty and give false. A product of 0 stores the
    // sizes with no block.
    bool Allocate(int width, int height, int depth);

    // Copies tag, layout flag, origin and pixels. When the block cannot be
    // had the bitmap is left empty with the copied tag, flag and origin.
    CBitMap& operator=(CBitMap const& other);

    // Exchanges origin, sizes and block; tag and layout flag stay.
    void Swap(CBitMap& other);

    // Every byte of the block to 0.
    void ZeroBits();
    // Every pixel of a packed bitmap to the accumulator r << 20 | g << 10 | b.
    void FillMix(unsigned char r, unsigned char g, unsigned char b);

    // The picture twice side by side (2 x width wide) or one above the other
    // (2 x height high); packed bitmaps only. False, the bitmap unchanged,
    // when the new block cannot be had or would be too large.
    bool DuplicateHorizontally();
    bool DuplicateVertically();

    // The orientations; (x, y) is where a pixel was, W x H the size before.
    //   FlipHorizontal           W x H   (W-1-x, y)
    //   FlipVertical             W x H   (x, H-1-y)
    //   Rotate90Clockwise        H x W   (H-1-y, x)
    //   Rotate90CounterClockwise H x W   (y, W-1-x)
    //   Rotate180                W x H   (W-1-x, H-1-y)
    //   Transpose                H x W   (y, x)
    //   Transverse               H x W   (H-1-y, W-1-x)
    // Planar bitmaps map every plane the same way. Mirrors, half turns and
    // every operation on a square work in place; the other turns and
    // reflections build a new block, and leave the bitmap unchanged when it
    // cannot be had.
    void FlipHorizontal();
    void FlipVertical();
    void Rotate90Clockwise();
    void Rotate90CounterClockwise();
    void Rotate180();
    void Transpose();
    void Transverse();

    // Packed 0x00RRGGBB pixels to planes R, G, B in a new block of depth 4 (the
    // fourth plane is not written), and back: plane0 << 16 | plane1 << 8 |
    // plane2, top byte 0. The layout flag stays. False, the bitmap unchanged,
    // when the block is not of the layout asked for (depth 4, or at least
    // three planes) or the new block cannot be had.
    bool PackedToPlanar();
    bool PlanarToPacked();

    uint32_t Tag() const { return m_Tag; }
    bool IsPlanar() const { return m_Planar; }
    int OriginX() const { return m_OriginX; }
    int OriginY() const { return m_OriginY; }
    void SetOrigin(int x, int y)
    {
        m_OriginX = x;
        m_OriginY = y;
    }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    int Depth() const { return m_Depth; }
    // Bytes of the block: width x height x depth.
    size_t ByteCount() const { return size_t(m_Width) * size_t(m_Height) * size_t(m_Depth); }
    // Pixels per plane (packed: per bitmap).
    size_t PixelCount() const { return size_t(m_Width) * size_t(m_Height); }

    void* Pixels() const { return m_Pixels; }
    uint32_t* Words() const { return static_cast<uint32_t*>(m_Pixels); }
    uint8_t* Bytes() const { return static_cast<uint8_t*>(m_Pixels); }
    // Plane k of a planar bitmap.
    uint8_t* Plane(int k) const { return Bytes() + size_t(k) * PixelCount(); }

private:
    void Release();
    // True when the block holds width x height 32-bit words.
    bool HoldsWords() const;
    // A turn or reflection that exchanges width and height.
    void Reorient(qvbitmap::Turn turn);
    // Makes scratch (sized by the caller) the bitmap, keeping the origin.
    void TakeBlock(CBitMap& scratch);

    uint32_t m_Tag;
    bool m_Planar;
    int m_OriginX = 0;
    int m_OriginY = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    void* m_Pixels = nullptr;
};
