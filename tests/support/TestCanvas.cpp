/*
 * Keeps a grid of pixels in memory and draws lines, circles, frames and text into it, so that
 * tests can compare or count the results. Outline and text drawing goes through Plot, which
 * applies the pattern and transfer mode and passes the pixel to Set, where canvas bounds and clip
 * are checked. Lines and text start from a shared pen position and leave it moved. Origin, clip,
 * pattern and mode stay in force until changed, so they must be set before the drawing they should
 * affect.
 */
#include "support/TestCanvas.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace qvtest {

// Negative sizes become 0. The pixel count reads m_Width and m_Height, so both must stay declared
// before m_Pixels.
CTestCanvas::CTestCanvas(int width, int height, uint32_t fill)
    : m_Width(width > 0 ? width : 0), m_Height(height > 0 ? height : 0),
      m_Pixels(size_t(m_Width) * size_t(m_Height), fill)
{
}

// Moves no pixels: those already drawn answer to new coordinates afterwards. The clip keeps its
// numbers, so it covers other pixels.
void CTestCanvas::SetOrigin(int x, int y)
{
    m_OriginX = x;
    m_OriginY = y;
}

void CTestCanvas::SetClip(int left, int top, int right, int bottom)
{
    m_Clipped = true;
    m_ClipLeft = left;
    m_ClipTop = top;
    m_ClipRight = right;
    m_ClipBottom = bottom;
}

void CTestCanvas::ClearClip() { m_Clipped = false; }

bool CTestCanvas::Inside(int x, int y) const
{
    int const cx = x - m_OriginX, cy = y - m_OriginY;
    return cx >= 0 && cy >= 0 && cx < m_Width && cy < m_Height;
}

uint32_t CTestCanvas::At(int x, int y, uint32_t outside) const
{
    if (!Inside(x, y))
        return outside;
    // Row by row: with width 200 and origin (10, 20), point (13, 22) is index 2 * 200 + 3 = 403.
    return m_Pixels[size_t(y - m_OriginY) * size_t(m_Width) + size_t(x - m_OriginX)];
}

void CTestCanvas::Set(int x, int y, uint32_t rgb)
{
    if (!Inside(x, y))
        return;
    if (m_Clipped && (x < m_ClipLeft || y < m_ClipTop || x >= m_ClipRight || y >= m_ClipBottom))
        return;
    m_Pixels[size_t(y - m_OriginY) * size_t(m_Width) + size_t(x - m_OriginX)] = rgb;
}

void CTestCanvas::Fill(uint32_t rgb)
{
    // Ignores the clip, unlike FillRect, which goes through Set.
    for (uint32_t& p : m_Pixels)
        p = rgb;
}

int CTestCanvas::Differences(CTestCanvas const& other) const
{
    if (other.m_Pixels.size() != m_Pixels.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < m_Pixels.size(); ++i)
        n += m_Pixels[i] != other.m_Pixels[i] ? 1 : 0;
    return n;
}

int CTestCanvas::Count(uint32_t rgb) const
{
    int n = 0;
    for (uint32_t p : m_Pixels)
        n += p == rgb ? 1 : 0;
    return n;
}

int CTestCanvas::CountIn(uint32_t rgb, int left, int top, int right, int bottom) const
{
    int n = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            n += Inside(x, y) && At(x, y) == rgb ? 1 : 0;
    return n;
}

// Leaves the pen position, origin and clip alone.
void CTestCanvas::PenNormal()
{
    m_Color = kBlack;
    PenSolid();
    m_Xor = false;
}

void CTestCanvas::PenSolid() { PenPattern(kSolidPattern, 0, 0); }

void CTestCanvas::PenGrey() { PenPattern(kGreyPattern, 0, 0); }

void CTestCanvas::PenPattern(uint8_t const rows[8], int anchorX, int anchorY)
{
    std::memcpy(m_Pattern, rows, 8);
    m_AnchorX = anchorX;
    m_AnchorY = anchorY;
}

bool CTestCanvas::IsSolid() const { return std::memcmp(m_Pattern, kSolidPattern, 8) == 0; }

bool CTestCanvas::PatternBit(int x, int y) const
{
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again: -3 gives -3, then 5.
    int const col = ((x - m_AnchorX) % 8 + 8) % 8, row = ((y - m_AnchorY) % 8 + 8) % 8;
    return ((m_Pattern[row] >> (7 - col)) & 1) != 0;
}

void CTestCanvas::Plot(int x, int y)
{
    bool const bit = PatternBit(x, y);
    if (m_Xor) {
        if (bit)
            Set(x, y, At(x, y) ^ 0xFFFFFFu);
    } else {
        Set(x, y, bit ? m_Color : kWhite);
    }
}

void CTestCanvas::MoveTo(int x, int y)
{
    m_PenX = x;
    m_PenY = y;
}

void CTestCanvas::LineTo(int x, int y)
{
    int x0 = m_PenX, y0 = m_PenY;
    int const dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int const sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    // From (0, 0) to (3, 1), err starts at 2 and the loop plots (0, 0), (1, 0), (2, 1), (3, 1).
    int err = dx + dy;
    for (;;) {
        Plot(x0, y0);
        if (x0 == x && y0 == y)
            break;
        int const e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    // The next LineTo plots this end point again, so in XOR mode a joint between two lines is
    // inverted twice.
    m_PenX = x;
    m_PenY = y;
}

void CTestCanvas::FrameCircle(int x, int y, int radius)
{
    if (radius < 0)
        return;
    // Midpoint circle; the set keeps each pixel once so that XOR shows it.
    std::set<std::pair<int, int>> points;
    // Radius 2 visits (2, 0) and (2, 1), mirrored into 12 distinct points; radius 0 gives the
    // centre alone.
    int px = radius, py = 0, err = 1 - radius;
    while (px >= py) {
        int const o[8][2] = {{px, py}, {py, px}, {-py, px}, {-px, py}, {-px, -py}, {-py, -px}, {py, -px}, {px, -py}};
        for (auto const& d : o)
            points.insert({x + d[0], y + d[1]});
        ++py;
        if (err < 0) {
            err += 2 * py + 1;
        } else {
            --px;
            err += 2 * (py - px) + 1;
        }
    }
    for (auto const& p : points)
        Plot(p.first, p.second);
}

void CTestCanvas::FillRect(int left, int top, int right, int bottom, uint32_t rgb)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            Set(x, y, rgb);
}

void CTestCanvas::FrameRect(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    // Corners belong to two edges, and a one-pixel-wide frame has coinciding sides; the set stops
    // XOR from undoing them.
    std::set<std::pair<int, int>> points;
    for (int x = left; x < right; ++x) {
        points.insert({x, top});
        points.insert({x, bottom - 1});
    }
    for (int y = top; y < bottom; ++y) {
        points.insert({left, y});
        points.insert({right - 1, y});
    }
    for (auto const& p : points)
        Plot(p.first, p.second);
}

int CTestCanvas::StringWidth(char const* text)
{
    return text != nullptr ? int(std::strlen(text)) * kCharWidth : 0;
}

void CTestCanvas::DrawString(char const* text)
{
    if (text == nullptr)
        return;
    for (char const* c = text; *c != '\0'; ++c) {
        unsigned const code = static_cast<unsigned char>(*c);
        // A glyph of 5 x 7 from the character's bits, each row shifted, so
        // that different characters leave different marks.
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (((code >> ((row + col) % 8)) & 1) != 0)
                    Plot(m_PenX + col, m_PenY - kAscent + row);
        // Six columns for a glyph of five leaves a blank one between characters.
        m_PenX += kCharWidth;
    }
}

} // namespace qvtest
