/*
 * Draws without antialiasing into a 32-bit image, the store, which CanvasView copies to the
 * screen. Callers give local coordinates; each drawing call subtracts the origin, cuts to the clip
 * (kept in store coordinates) and reports the changed area through Touched, which the view turns
 * into an update. Lines, frames, ovals, text and masks first mark a Coverage, and Transfer then
 * applies pen, pattern and mode; solid fills, erasing, inverting and picture copies write the rows
 * directly. Drawing is only allowed between Focus and Release. AnimatedCursor is separate and
 * steps its frames when polled.
 */
#include "platform/ui/Canvas.h"

#include "foundation/Memory.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fw {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Keeps the high byte of each 16-bit channel: red 0x8000 becomes 0x80. The top byte is set because
// the store's format expects it to be 0xFF.
uint32_t Pixel(RGBColor c)
{
    return kOpaque | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

// Copies n words with the alpha byte set: the 1:1 copy runs at the speed of
// a plain block copy (AVX2 where the processor has it).
void CopyOpaqueScalar(uint32_t* __restrict out, uint32_t const* __restrict in, int n, int i)
{
    // Starts at i, so the vector loops can hand over the tail they did not reach.
    for (; i < n; ++i)
        out[i] = in[i] | kOpaque;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The target attribute allows AVX2 in this one function whatever the build's baseline, so it may
// only be called after the processor check in CopyOpaque.
__attribute__((target("avx2"))) void CopyOpaqueAvx2(uint32_t* __restrict out, uint32_t const* __restrict in, int n)
{
    __m256i const alpha = _mm256_set1_epi32(int(kOpaque));
    int i = 0;
    // Takes 32 pixels a round: for n = 70 two rounds copy 64 and the scalar loop the last 6. Loads
    // and stores are the unaligned kind because a clipped row can start at any column.
    for (; i + 32 <= n; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(in + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(in + i + 8));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(in + i + 16));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(in + i + 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(a, alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_or_si256(b, alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), _mm256_or_si256(c, alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 24), _mm256_or_si256(d, alpha));
    }
    CopyOpaqueScalar(out, in, n, i);
}
#endif

void CopyOpaque(uint32_t* __restrict out, uint32_t const* __restrict in, int n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static bool const avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        CopyOpaqueAvx2(out, in, n);
        return;
    }
#endif
    int i = 0;
#ifdef __SSE2__
    __m128i const alpha = _mm_set1_epi32(int(kOpaque));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i)), alpha));
#endif
    CopyOpaqueScalar(out, in, n, i);
}

int FloorMod8(int v)
{
    // The % of a negative number is negative in C++, so 8 is added first: -3 gives -3 + 8 = 5,
    // which keeps patterns continuous to the left of and above their origin.
    return ((v % 8) + 8) % 8;
}

// Destination columns [first, last) whose source column lies in [0, limit),
// with the source column of each; the mapping is monotonic, so the valid
// columns are one run.
struct Axis {
    int first = 0;
    int last = 0;
    std::vector<int> source; // indexed by column - first
};

Axis MapAxis(int dstStart, int dstLen, int srcStart, int srcLen, int limit, int clipLo, int clipHi)
{
    Axis a;
    // Only the clipped columns are walked. Getting past the next test also proves dstLen positive,
    // so the divisions below cannot divide by zero.
    int lo = std::max(dstStart, clipLo);
    int hi = std::min(dstStart + dstLen, clipHi);
    if (hi <= lo)
        return a;
    a.source.reserve(std::size_t(hi - lo));
    // srcStart + (x - dstStart) * srcLen / dstLen, stepped without a division
    // per column.
    int64_t num = int64_t(lo - dstStart) * srcLen;
    // Starts in the middle of the mapping when the clip cuts the left side. num is not negative
    // for a positive srcLen, so the division rounds down and rem is the remainder to carry on
    // with.
    int64_t s = srcStart + num / dstLen;
    int64_t rem = num % dstLen;
    int64_t whole = srcLen / dstLen;
    int64_t part = srcLen % dstLen;
    for (int x = lo; x < hi; ++x) {
        // Columns whose source lies before the picture are skipped, and the first one past its end
        // stops the walk, so a source rectangle may reach beyond the picture.
        if (s >= 0 && s < limit) {
            if (a.source.empty())
                a.first = x;
            a.source.push_back(int(s));
        } else if (!a.source.empty()) {
            break;
        }
        // Adds srcLen / dstLen as a whole part and a remainder. Stretching 2 source columns over 4
        // has whole 0 and part 2: rem runs 0, 2, 0, 2 and the sources are 0, 0, 1, 1.
        s += whole;
        rem += part;
        if (rem >= dstLen) {
            rem -= dstLen;
            ++s;
        }
    }
    // With no valid column both ends stay 0, an empty run, and source must not be indexed.
    a.last = a.first + int(a.source.size());
    return a;
}

} // namespace

// ---- Coverage -----------------------------------------------------------------

void Canvas::Coverage::Reset(QRect const& r)
{
    bounds = r;
    // One byte per pixel, row after row without padding; Transfer relies on this layout.
    bits.assign(r.isEmpty() ? 0 : std::size_t(r.width()) * std::size_t(r.height()), 0);
}

void Canvas::Coverage::Set(int x, int y)
{
    if (bounds.contains(x, y))
        bits[std::size_t(y - bounds.top()) * bounds.width() + (x - bounds.left())] = 1;
}

void Canvas::Coverage::SetRect(QRect const& r)
{
    // The cut to bounds lets callers pass a pen or frame that hangs over the clip. When nothing is
    // left, bottom lies above top and the loop does not run.
    QRect c = r & bounds;
    for (int y = c.top(); y <= c.bottom(); ++y)
        std::memset(&bits[std::size_t(y - bounds.top()) * bounds.width() + (c.left() - bounds.left())], 1,
                    std::size_t(c.width()));
}

// ---- Canvas -------------------------------------------------------------------

Canvas::Canvas(QSize size)
{
    Resize(size);
}

void Canvas::ScrollStore(int dh, int dv)
{
    int const w = m_Image.width(), h = m_Image.height();
    // n is the width that survives the shift. A shift by the full width or height, or by nothing,
    // leaves the store as it is.
    int const n = w - std::abs(dh);
    if (n <= 0 || std::abs(dv) >= h || (dh == 0 && dv == 0))
        return;
    uchar* base = m_Image.bits();
    qsizetype const stride = m_Image.bytesPerLine();
    // With width 100 and dh = 10, columns 0..89 go to 10..99; with dh = -10, columns 10..99 go to
    // 0..89. The uncovered strips keep their old pixels, so the caller has to repaint them.
    int const from = std::max(-dh, 0), to = std::max(dh, 0);
    // Rows are taken in the order that reads each before it is overwritten.
    auto move = [&](int y) {
        std::memmove(base + (y + dv) * stride + to * 4, base + y * stride + from * 4, std::size_t(n) * 4);
    };
    // Moving down starts at the bottom row, moving up or sideways at the top. For dv = 0 source
    // and target are the same row, which is why the rows are moved with memmove.
    if (dv > 0)
        for (int y = h - 1 - dv; y >= 0; --y)
            move(y);
    else
        for (int y = -dv; y < h; ++y)
            move(y);
    Touched(m_Image.rect());
}

void Canvas::Resize(QSize size)
{
    QImage next(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    next.setDevicePixelRatio(1);
    next.fill(Qt::white);
    // The old picture stays at the top left and new area is white; a negative size was clamped to
    // 0 above.
    if (!m_Image.isNull()) {
        int w = std::min(next.width(), m_Image.width());
        int h = std::min(next.height(), m_Image.height());
        for (int y = 0; y < h; ++y)
            std::memcpy(next.scanLine(y), m_Image.constScanLine(y), std::size_t(w) * 4);
    }
    m_Image = std::move(next);
    m_Clip = m_Clip & m_Image.rect();
    if (m_FocusDepth == 0 || m_Clip.isEmpty())
        m_Clip = m_Image.rect();
}

void Canvas::Focus()
{
    // Only the outermost Focus resets the drawing state; nested ones go on with the current pen
    // and clip. The pen position and the font are not reset even by the outermost.
    if (m_FocusDepth++ > 0)
        return;
    PenNormal();
    m_BackColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    m_Origin = QPoint(0, 0);
    m_Clip = m_Image.rect();
}

void Canvas::Release()
{
    if (m_FocusDepth <= 0)
        throw Error(err_Assertion, "canvas released without focus");
    --m_FocusDepth;
}

void Canvas::Require() const
{
    if (m_FocusDepth <= 0)
        throw Error(err_Assertion, "canvas drawn without focus");
}

void Canvas::ClipRect(QRect const& local)
{
    // Replaces the clip instead of narrowing it, so a second call can also widen it, up to the
    // store's edges.
    m_Clip = ToStore(local) & m_Image.rect();
}

void Canvas::ClipToStore()
{
    m_Clip = m_Image.rect();
}

QRect Canvas::Clip() const
{
    return m_Clip.translated(m_Origin);
}

void Canvas::PenNormal()
{
    m_PenColor = RGBColor{0, 0, 0};
    m_PenSize = QSize(1, 1);
    m_Mode = PenMode::Copy;
    m_Pattern = kSolidPattern;
    m_PatternOrigin = QPoint(0, 0);
}

void Canvas::SetPenColor(RGBColor c)
{
    m_PenColor = c;
}

void Canvas::SetBackColor(RGBColor c)
{
    m_BackColor = c;
}

void Canvas::SetPenSize(int width, int height)
{
    // A size of 0 is allowed and makes lines and frames draw nothing.
    m_PenSize = QSize(std::max(0, width), std::max(0, height));
}

void Canvas::SetPenPattern(Pattern8 const& pattern, QPoint origin)
{
    m_Pattern = pattern;
    m_PatternOrigin = origin;
}

void Canvas::Touched(QRect const& r)
{
    if (!r.isEmpty() && m_Touched)
        m_Touched(r);
}

void Canvas::Transfer(Coverage const& c)
{
    QRect area = c.bounds & m_Clip;
    if (area.isEmpty())
        return;
    // The solid pattern has every bit set, so the bit lookup can be skipped for it.
    bool solid = m_Pattern == kSolidPattern;
    uint32_t pen = Pixel(m_PenColor);
    uint32_t back = Pixel(m_BackColor);
    // The pattern's origin in store coordinates.
    QPoint po = m_PatternOrigin - m_Origin;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(m_Image.scanLine(y));
        uint8_t const* bits = c.bits.data() + std::size_t(y - c.bounds.top()) * std::size_t(c.bounds.width());
        // The pattern repeats every 8 pixels from its origin, not from the shape, so neighbouring
        // shapes join without a seam.
        uint8_t patRow = m_Pattern[std::size_t(FloorMod8(y - po.y()))];
        for (int x = area.left(); x <= area.right(); ++x) {
            if (bits[x - c.bounds.left()] == 0)
                continue;
            // The high bit of a pattern byte is the leftmost column: at offset 0 the shift is 7,
            // at offset 7 it is 0.
            bool set = solid || ((patRow >> (7 - FloorMod8(x - po.x()))) & 1) != 0;
            // In Xor mode clear pattern bits leave the pixel alone and the pen color is not used;
            // in Copy mode they paint the back color. The mask 0x00FFFFFF spares the top byte.
            if (m_Mode == PenMode::Xor) {
                if (set)
                    row[x] ^= 0x00FFFFFFu;
            } else {
                row[x] = set ? pen : back;
            }
        }
    }
    Touched(area);
}

void Canvas::LineTo(int h, int v)
{
    Require();
    QPoint a = m_Pen - m_Origin;
    QPoint b = QPoint(h, v) - m_Origin;
    // The pen moves to the end point even when nothing gets drawn, so a chain of LineTo calls
    // stays connected.
    m_Pen = QPoint(h, v);
    int pw = m_PenSize.width();
    int ph = m_PenSize.height();
    if (pw <= 0 || ph <= 0)
        return;
    // The pen hangs to the right of and below each point, so the area grows by its size less 1 on
    // those sides.
    QRect bounds(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()) + pw - 1, std::max(a.y(), b.y()) + ph - 1));
    m_Scratch.Reset(bounds & m_Clip);
    if (m_Scratch.bounds.isEmpty())
        return;
    // Bresenham's walk; every point of it, both ends included, carries the pen.
    int dx = std::abs(b.x() - a.x());
    int dy = -std::abs(b.y() - a.y());
    int sx = a.x() < b.x() ? 1 : -1;
    int sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    int x = a.x();
    int y = a.y();
    // From (0,0) to (3,1): dx = 3, dy = -1, err = 2. The walk visits (0,0), (1,0), (2,1) and
    // (3,1); at (1,0) e2 is 2, which passes both tests and gives the diagonal step.
    for (;;) {
        // Marking first and transferring once matters for thick pens: their squares overlap from
        // point to point, and in Xor mode painting each directly would flip the shared pixels
        // back.
        if (pw == 1 && ph == 1)
            m_Scratch.Set(x, y);
        else
            m_Scratch.SetRect(QRect(x, y, pw, ph));
        if (x == b.x() && y == b.y())
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    Transfer(m_Scratch);
}

void Canvas::PaintRect(QRect const& r)
{
    Require();
    QRect s = ToStore(r);
    if (m_Pattern == kSolidPattern) {
        // The views' large fills (white, error red, pending orange) go
        // straight to the rows.
        QRect area = s & m_Clip;
        if (area.isEmpty())
            return;
        uint32_t pen = Pixel(m_PenColor);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(m_Image.scanLine(y)) + area.left();
            if (m_Mode == PenMode::Xor)
                for (int x = 0; x < area.width(); ++x)
                    row[x] ^= 0x00FFFFFFu;
            else
                std::fill_n(row, area.width(), pen);
        }
        Touched(area);
        return;
    }
    // A pattern needs a decision per pixel, so this case takes the way through Transfer.
    m_Scratch.Reset(s & m_Clip);
    m_Scratch.SetRect(s);
    Transfer(m_Scratch);
}

void Canvas::FrameRect(QRect const& r)
{
    Require();
    QRect s = ToStore(r);
    m_Scratch.Reset(s & m_Clip);
    if (m_Scratch.bounds.isEmpty())
        return;
    int pw = m_PenSize.width();
    int ph = m_PenSize.height();
    if (pw <= 0 || ph <= 0)
        return;
    // The frame lies wholly inside the rectangle. When both sides together fill it, as with a pen
    // 5 wide on a width of 10, it is painted solid.
    if (2 * pw >= s.width() || 2 * ph >= s.height()) {
        m_Scratch.SetRect(s);
    } else {
        // The four bars overlap in the corners, which the coverage counts once. With a width of 10
        // and a pen 2 wide the side bars take columns 0..1 and 8..9.
        m_Scratch.SetRect(QRect(s.left(), s.top(), s.width(), ph));
        m_Scratch.SetRect(QRect(s.left(), s.bottom() - ph + 1, s.width(), ph));
        m_Scratch.SetRect(QRect(s.left(), s.top(), pw, s.height()));
        m_Scratch.SetRect(QRect(s.right() - pw + 1, s.top(), pw, s.height()));
    }
    Transfer(m_Scratch);
}

void Canvas::EraseRect(QRect const& r)
{
    Require();
    QRect area = ToStore(r) & m_Clip;
    if (area.isEmpty())
        return;
    // Erasing uses only the back color; pen pattern and mode have no effect here.
    uint32_t back = Pixel(m_BackColor);
    uchar* base = m_Image.bits();
    qsizetype const stride = m_Image.bytesPerLine();
    // White (every byte 0xFF), the usual background, fills bytewise: the fastest fill there is.
    bool const bytewise = back == 0xFFFFFFFFu;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + y * stride) + area.left();
        if (bytewise)
            std::memset(row, 0xFF, std::size_t(area.width()) * 4);
        else
            std::fill_n(row, area.width(), back);
    }
    Touched(area);
}

void Canvas::InvertRect(QRect const& r)
{
    Require();
    QRect area = ToStore(r) & m_Clip;
    if (area.isEmpty())
        return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(m_Image.scanLine(y)) + area.left();
        // The same call repeated restores the pixels, since the xor undoes itself. Pen and pattern
        // play no part.
        for (int x = 0; x < area.width(); ++x)
            row[x] ^= 0x00FFFFFFu;
    }
    Touched(area);
}

// The pixels whose centres lie inside the oval inscribed in r, less those
// inside the oval inscribed in r inset by `inset` (none when inset is empty).
void Canvas::OvalCoverage(QRect const& r, QSize inset, Coverage* c) const
{
    auto inside = [](QRect const& o, int x, int y) {
        if (o.width() <= 0 || o.height() <= 0)
            return false;
        // Centre test in doubled coordinates: ((2x + 1 - (2l + w)) / w)^2 + (...)^2 <= 1.
        int64_t w = o.width();
        int64_t h = o.height();
        // Doubling keeps pixel centres whole numbers: for a width of 4 starting at 0, columns 0..3
        // give dx = -3, -1, 1, 3, symmetric around the middle.
        int64_t dx = 2 * int64_t(x) + 1 - (2 * int64_t(o.left()) + w);
        int64_t dy = 2 * int64_t(y) + 1 - (2 * int64_t(o.top()) + h);
        // The ellipse equation multiplied by w*w*h*h, so no division rounds. In a 4 by 4 oval the
        // corner gives 144 + 144 = 288 > 256 and stays out, while its neighbour gives 16 + 144 =
        // 160 and is in.
        return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
    };
    QRect inner;
    // An inset too large for the oval leaves an inner width or height of 0 or less, for which
    // inside() is false, so the ring becomes a full oval.
    if (inset.isValid() && !inset.isEmpty())
        inner = r.adjusted(inset.width(), inset.height(), -inset.width(), -inset.height());
    QRect area = c->bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (inside(r, x, y) && !(inset.isValid() && !inset.isEmpty() && inside(inner, x, y)))
                c->Set(x, y);
}

void Canvas::PaintOval(QRect const& r)
{
    Require();
    QRect s = ToStore(r);
    m_Scratch.Reset(s & m_Clip);
    // The default QSize is invalid, which OvalCoverage takes as no hole.
    OvalCoverage(s, QSize(), &m_Scratch);
    Transfer(m_Scratch);
}

void Canvas::FrameOval(QRect const& r)
{
    Require();
    if (m_PenSize.isEmpty())
        return;
    QRect s = ToStore(r);
    m_Scratch.Reset(s & m_Clip);
    OvalCoverage(s, m_PenSize, &m_Scratch);
    Transfer(m_Scratch);
}

void Canvas::FrameCircle(int h, int v, int radius)
{
    // Both corner points belong to the rectangle, so the circle is 2 * radius + 1 pixels wide and
    // centred on the pixel (h, v): radius 3 gives 7.
    FrameOval(QRect(QPoint(h - radius, v - radius), QPoint(h + radius, v + radius)));
}

void Canvas::SetTextTraits(TextTraits const& traits)
{
    SetFont(FontOfTextTraits(traits));
    // This is the same color that lines and fills use, so it stays in force for them after the
    // text.
    m_PenColor = traits.color;
}

void Canvas::SetFont(QFont const& font)
{
    m_Font = font;
    // Set on the stored font, so that measuring and drawing both use it without antialiasing.
    m_Font.setStyleStrategy(QFont::NoAntialias);
}

int Canvas::StringWidth(std::string const& utf8) const
{
    return QFontMetrics(m_Font).horizontalAdvance(QString::fromStdString(utf8));
}

int Canvas::Ascent() const
{
    return QFontMetrics(m_Font).ascent();
}

int Canvas::Descent() const
{
    return QFontMetrics(m_Font).descent();
}

void Canvas::DrawString(std::string const& utf8)
{
    Require();
    QString text = QString::fromStdString(utf8);
    QFontMetrics fm(m_Font);
    int advance = fm.horizontalAdvance(text);
    QPoint at = m_Pen - m_Origin;
    // Moves by the same amount StringWidth reports, also when the text is clipped away, so the
    // next string follows on. The start point was taken just before.
    m_Pen.rx() += advance;
    // Glyphs can reach beyond their advance box, so the area is their bounding box with a margin
    // of 2, joined with the full line box around the baseline.
    QRect ink = fm.boundingRect(text).adjusted(-2, -2, 2, 2).united(QRect(0, -fm.ascent(), advance, fm.height()));
    QRect bounds = ink.translated(at) & m_Clip;
    if (bounds.isEmpty() || text.isEmpty())
        return;
    QImage mask(bounds.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(m_Font);
        p.setPen(Qt::black);
        // The pen position is the left end of the baseline; subtracting the area's corner turns it
        // into mask coordinates.
        p.drawText(at - bounds.topLeft(), text);
    }
    // The glyphs go through a coverage so that pen pattern and mode apply to text as to any shape.
    m_Scratch.Reset(bounds);
    for (int y = 0; y < mask.height(); ++y) {
        uchar const* line = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            if (line[x] >= 128)
                m_Scratch.Set(bounds.left() + x, bounds.top() + y);
    }
    Transfer(m_Scratch);
}

void Canvas::CopyBits(uint32_t const* words, int width, int height, QRect const& src, QRect const& dst)
{
    Require();
    if (words == nullptr || width <= 0 || height <= 0 || src.isEmpty() || dst.isEmpty())
        return;
    QRect d = ToStore(dst);
    // QRect's right() and bottom() are the last pixel inside, while MapAxis wants an end one past
    // it, hence the + 1.
    Axis xs = MapAxis(d.left(), d.width(), src.left(), src.width(), width, m_Clip.left(), m_Clip.right() + 1);
    Axis ys = MapAxis(d.top(), d.height(), src.top(), src.height(), height, m_Clip.top(), m_Clip.bottom() + 1);
    int n = xs.last - xs.first;
    if (n <= 0 || ys.last <= ys.first)
        return;
    // At equal widths the source columns are consecutive, so the row can be copied as a block from
    // the first one.
    bool identity = src.width() == dst.width();
    int previous = -1;
    uint32_t* previousRow = nullptr;
    uchar* base = m_Image.bits(); // one detach check for the whole copy
    qsizetype stride = m_Image.bytesPerLine();
    for (int y = ys.first; y < ys.last; ++y) {
        int sy = ys.source[std::size_t(y - ys.first)];
        auto* out = reinterpret_cast<uint32_t*>(base + y * stride) + xs.first;
        // When a picture is enlarged, several rows in turn share a source row; the finished output
        // row is then copied instead of being scaled again. The start value -1 matches no source
        // row.
        if (sy == previous) {
            std::memcpy(out, previousRow, std::size_t(n) * 4);
            continue;
        }
        // The words are taken as rows of exactly width pixels without padding, so the caller must
        // supply width * height of them.
        uint32_t const* in = words + std::size_t(sy) * std::size_t(width);
        if (identity) {
            CopyOpaque(out, in + xs.source[0], n);
        } else {
            int const* map = xs.source.data();
            for (int i = 0; i < n; ++i)
                out[i] = in[map[i]] | kOpaque;
        }
        previous = sy;
        previousRow = out;
    }
    Touched(QRect(xs.first, ys.first, n, ys.last - ys.first));
}

void Canvas::PlotIcon(QImage const& icon, QRect const& dst)
{
    Require();
    if (icon.isNull() || dst.isEmpty())
        return;
    // This format does not premultiply, so a partly transparent pixel still holds its full color
    // when it is copied as opaque.
    QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    QRect d = ToStore(dst);
    Axis xs = MapAxis(d.left(), d.width(), 0, argb.width(), argb.width(), m_Clip.left(), m_Clip.right() + 1);
    Axis ys = MapAxis(d.top(), d.height(), 0, argb.height(), argb.height(), m_Clip.top(), m_Clip.bottom() + 1);
    for (int y = ys.first; y < ys.last; ++y) {
        auto const* in = reinterpret_cast<uint32_t const*>(argb.constScanLine(ys.source[std::size_t(y - ys.first)]));
        auto* out = reinterpret_cast<uint32_t*>(m_Image.scanLine(y));
        for (int x = xs.first; x < xs.last; ++x) {
            uint32_t p = in[xs.source[std::size_t(x - xs.first)]];
            // There is no blending: alpha 128 and above replaces the pixel, anything lower leaves
            // the background.
            if (qAlpha(p) >= 128)
                out[x] = p | kOpaque;
        }
    }
    Touched(QRect(xs.first, ys.first, xs.last - xs.first, ys.last - ys.first));
}

void Canvas::FillMask(QImage const& mask, QRect const& dst)
{
    Require();
    if (mask.isNull() || dst.isEmpty())
        return;
    QImage argb = mask.convertToFormat(QImage::Format_ARGB32);
    QRect d = ToStore(dst);
    Axis xs = MapAxis(d.left(), d.width(), 0, argb.width(), argb.width(), m_Clip.left(), m_Clip.right() + 1);
    Axis ys = MapAxis(d.top(), d.height(), 0, argb.height(), argb.height(), m_Clip.top(), m_Clip.bottom() + 1);
    m_Scratch.Reset(QRect(xs.first, ys.first, xs.last - xs.first, ys.last - ys.first));
    for (int y = ys.first; y < ys.last; ++y) {
        auto const* in = reinterpret_cast<uint32_t const*>(argb.constScanLine(ys.source[std::size_t(y - ys.first)]));
        for (int x = xs.first; x < xs.last; ++x)
            if (qAlpha(in[xs.source[std::size_t(x - xs.first)]]) >= 128)
                m_Scratch.Set(x, y);
    }
    Transfer(m_Scratch);
}

// ---- CanvasView ---------------------------------------------------------------

CanvasView::CanvasView(PaneInfo const& info, QWidget* parent) : View(info, parent)
{
    // paintEvent covers its whole area from the store, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_Canvas.Resize(size());
    // Store pixels and view coordinates are the same, so the changed area can be passed to
    // update() as it is.
    m_Canvas.SetTouchedHandler([this](QRect const& r) { update(r); });
}

Canvas& CanvasView::GetCanvas()
{
    // Qt can hold back the resize event of a hidden widget, so the size is compared on every
    // access rather than trusting resizeEvent alone.
    if (m_Canvas.Size() != size())
        m_Canvas.Resize(size());
    return m_Canvas;
}

void CanvasView::paintEvent(QPaintEvent* e)
{
    // Called for its effect of matching the store to the view before it is read.
    GetCanvas();
    QPainter p(this);
    p.drawImage(e->rect().topLeft(), m_Canvas.Image(), e->rect());
}

void CanvasView::resizeEvent(QResizeEvent* e)
{
    m_Canvas.Resize(e->size());
    View::resizeEvent(e);
}

// ---- AnimatedCursor -----------------------------------------------------------

AnimatedCursor AnimatedCursor::Standard()
{
    return AnimatedCursor({CursorSpec{CursorSpec::Kind::Theme, kThemeWatchCursor}}, 10);
}

AnimatedCursor::AnimatedCursor(std::vector<CursorSpec> frames, unsigned intervalTicks)
    : m_Frames(std::move(frames)), m_Interval(intervalTicks)
{
}

void AnimatedCursor::Start(QWidget* over)
{
    m_Over = over;
    m_Index = 0;
    m_Last = GetTicks();
    // Without frames it never runs, which keeps Spin from taking a remainder by zero.
    m_Running = !m_Frames.empty();
    if (m_Running)
        Cursors().ShowCursor(m_Over, m_Frames[0]);
}

bool AnimatedCursor::Spin()
{
    if (!m_Running)
        return false;
    unsigned now = GetTicks();
    if (now - m_Last < m_Interval)
        return false;
    // Counts from now, so a late call advances one frame and does not catch up on missed ones.
    m_Last = now;
    m_Index = (m_Index + 1) % m_Frames.size();
    Cursors().ShowCursor(m_Over, m_Frames[m_Index]);
    return true;
}

void AnimatedCursor::Stop()
{
    // The arrow is shown only if this cursor was running, so a repeated Stop does not replace a
    // cursor set since.
    if (m_Running)
        Cursors().ShowArrow();
    m_Running = false;
}

} // namespace fw
