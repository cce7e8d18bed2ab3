// An in-memory canvas for the tests of the view cores: 0x00RRGGBB pixels,
// a pen with a colour, a pattern and a transfer mode, QuickDraw's drawing
// rules, and a fixed-metric font.
//
//     qvtest::CTestCanvas canvas(200, 100);       // white
//     canvas.SetPenColor(qvtest::kRed);
//     canvas.XorMode();                          // inverts, whatever the colour
//     canvas.MoveTo(10, 10);
//     canvas.LineTo(50, 10);                      // both end points drawn
//     canvas.LineTo(50, 10);                      // a one-point line inverts it back
//
// Rules:
// - Coordinates are drawing coordinates; pixel (0, 0) of the canvas shows the
//   point SetOrigin gave (0, 0 unless set). Drawing outside the canvas or the
//   clip rectangle is dropped.
// - A line covers both end points and every pixel between them once
//   (Bresenham); a one-pixel pen.
// - The pattern (8 rows of 8 bits, the high bit left) is anchored: pixel
//   (x, y) takes bit (x - ax) mod 8 of row (y - ay) mod 8. Solid sets every
//   bit; the grey pattern is QuickDraw's 50 % checkerboard anchored at 0, 0.
// - Copy mode writes the pen colour where the bit is set and white where it
//   is clear (patCopy); XOR mode inverts the pixel (x ^ 0xFFFFFF) where the
//   bit is set and leaves the others, so every XOR drawing is its own inverse.
// - Circles and rectangle fills and frames plot each pixel once.
// - The font: every character is kCharWidth wide; a glyph is a 5 x 7 block
//   of the character's bits standing on the baseline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kOrange = 0xFF8000; // 65535, 32768, 0
constexpr uint32_t kGrey = 0xC0C0C0;   // 49152 per channel
constexpr uint32_t kLightGrey = 0xE0E0E0; // 57344 per channel

// QuickDraw's grey: alternate pixels.
constexpr uint8_t kGreyPattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kSolidPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The two outline patterns of the marching ants: diagonal stripes, one each way.
constexpr uint8_t kAntsPatterns[2][8] = {{0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
                                         {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87}};

class CTestCanvas {
public:
    static constexpr int kCharWidth = 6;
    static constexpr int kAscent = 7;
    static constexpr int kDescent = 2;

    CTestCanvas(int width, int height, uint32_t fill = kWhite);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    // Drawing coordinates of the canvas's pixel (0, 0).
    void SetOrigin(int x, int y);
    int OriginX() const { return m_OriginX; }
    int OriginY() const { return m_OriginY; }
    // Drawing outside the QuickDraw rectangle (right, bottom outside) is dropped.
    void SetClip(int left, int top, int right, int bottom);
    void ClearClip();

    // Pixel at drawing coordinates; `outside` when off the canvas.
    uint32_t At(int x, int y, uint32_t outside = 0xFF000000) const;
    void Set(int x, int y, uint32_t rgb);
    void Fill(uint32_t rgb);
    std::vector<uint32_t> const& Pixels() const { return m_Pixels; }
    // Pixels that differ from another canvas of the same size.
    int Differences(CTestCanvas const& other) const;
    int Count(uint32_t rgb) const;
    // Pixels equal to rgb within the drawing rectangle (inclusive).
    int CountIn(uint32_t rgb, int left, int top, int right, int bottom) const;

    // ---- The pen ----
    // Black, solid, copy mode.
    void PenNormal();
    void SetPenColor(uint32_t rgb) { m_Color = rgb; }
    uint32_t PenColor() const { return m_Color; }
    void PenSolid();
    void PenGrey();
    void PenPattern(uint8_t const rows[8], int anchorX, int anchorY);
    void CopyMode() { m_Xor = false; }
    void XorMode() { m_Xor = true; }
    bool IsXor() const { return m_Xor; }
    bool IsSolid() const;

    // ---- Drawing ----
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    int PenX() const { return m_PenX; }
    int PenY() const { return m_PenY; }
    // Plots one pixel with the pen.
    void Plot(int x, int y);
    void FrameCircle(int x, int y, int radius);
    // QuickDraw rectangle, plain colour, pen ignored.
    void FillRect(int left, int top, int right, int bottom, uint32_t rgb);
    // Outline of the QuickDraw rectangle with the pen.
    void FrameRect(int left, int top, int right, int bottom);
    // Text at the pen (baseline); the pen moves past it.
    void DrawString(char const* text);
    static int StringWidth(char const* text);

private:
    bool PatternBit(int x, int y) const;
    bool Inside(int x, int y) const;

    int m_Width;
    int m_Height;
    std::vector<uint32_t> m_Pixels;
    int m_OriginX = 0, m_OriginY = 0;
    bool m_Clipped = false;
    int m_ClipLeft = 0, m_ClipTop = 0, m_ClipRight = 0, m_ClipBottom = 0;
    uint32_t m_Color = kBlack;
    uint8_t m_Pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int m_AnchorX = 0, m_AnchorY = 0;
    bool m_Xor = false;
    int m_PenX = 0, m_PenY = 0;
};

} // namespace qvtest
