// The first view of a job: the fit-to-window composite (scale 26: 764 x 1080
// of a 19,843 x 28,063 page) of a four-plate CMYK A4 page at 2400 dpi, from
// opening the files to display pixels.
//
// The page is bench/pages/cmyk-job.ps, separated by Ghostscript (tiffsep1:
// four G4 TIFF plates, strips of 3 lines), and the same plates written as
// PGB files by CPGBFile (bands of 256 lines, compressed). Each way runs in a
// child process of its own, so that its wall time counts everything from
// open to pixels and its peak resident memory is its own:
//  - engine: a page buffer per plate (the TIFF or the PGB reader), RenderArea
//    of each into one accumulator, EndRender; with 3 x 3 dot gain or not;
//    with every processor or with one (CPageBuffer::SetRenderWorkers);
//  - reference: the plain pipeline a capable engineer would write with the
//    same libraries: libtiff (TIFFReadEncodedStrip) or the PGB codec
//    (pread and DecompressPGBBand) decodes, a popcount box reduction (with
//    dot gain: each pixel's 3 x 3 table value summed), the same ink mix; the
//    plates split into row ranges over as many threads as the engine has.
// Cold runs drop the files from the page cache first (posix_fadvise
// DONTNEED); warm runs read them from it. The ways take turns in every
// round. The engine's pixels are checked against the reference's.
//
// QV_VIEW_BENCH_ROUNDS sets the rounds (default 3); QV_VIEW_BENCH_WAYS keeps
// the ways whose name holds it (for example "PGB  plain").
#include "BenchPages.h"
#include "database/Color.h"
#include "database/DotGain.h"
#include "foundation/codecs/PGBCodec.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "platform/Volumes.h"
#include "raster/BitMap.h"
#include "raster/DotGainTable.h"
#include "raster/PGBFile.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "support/PGBBytes.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Index order of the plates throughout: file paths, names, inks and the reference's planes use the
// same 0 to 3. RenderPlates tests plate 3 to see whether the separation exists.
constexpr int kPlates = 4;
// These must match the names Ghostscript puts between the brackets, as in plate(Cyan).tif, because
// the paths are built from them.
constexpr char const* kPlateNames[kPlates] = {"Cyan", "Magenta", "Yellow", "Black"};
// The colour of solid ink on white. The engine gets these values as colorants and the reference
// takes 255 minus each as absorbance, so cyan absorbs 255, 95 and 25 of red, green and blue.
constexpr uint8_t kInkRGB[kPlates][3] = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}};
constexpr int kViewWidth = 1920, kViewHeight = 1080;
// Lines per PGB band, used both for writing the files and for reading them back. 28,063 lines make
// 110 bands, the last with 159 lines.
constexpr int kPGBBand = 256;

// POSIX paths of the plates in both formats; the page buffers want them converted with
// PlatformPOSIXToHFS first. The size comes from the first TIFF and is taken to hold for the other
// plates too.
struct SFiles {
    std::string tiff[kPlates], pgb[kPlates];
    int width = 0, height = 0;
};

// ---- The plates ----------------------------------------------------------------------------

bool RenderPlates(SFiles& f, std::string& note)
{
    const std::string ps = std::string(QV_BENCH_PAGES_SOURCE) + "/cmyk-job.ps";
    std::string text;
    if (!qvbench::detail::ReadFile(ps, text)) {
        note = "missing " + ps;
        return false;
    }
    // The directory is keyed by a hash of the page text and of the settings string, so an edited
    // page is separated afresh. Whoever changes the device, compression or resolution below must
    // change that string as well, or the old plates are reused. 16 hex digits and the terminator
    // fill the 17 bytes.
    char key[17];
    std::snprintf(key, sizeof key, "%016llx",
                  static_cast<unsigned long long>(qvbench::detail::Fnv1a("tiffsep1 g4 2400 " + text)));
    const std::string dir = std::string(QV_BENCH_PAGES_CACHE) + "/cmyk-job-" + key;
    // The result is ignored because the directory usually exists already.
    mkdir(QV_BENCH_PAGES_CACHE, 0777);
    for (int p = 0; p < kPlates; ++p) {
        f.tiff[p] = dir + "/plate(" + kPlateNames[p] + ").tif";
        f.pgb[p] = dir + "/plate-" + kPlateNames[p] + ".PGB";
    }
    // One plate can stand for the four: the directory gets its final name only after Ghostscript
    // has succeeded, so it appears with its plates complete.
    if (!qvbench::detail::Exists(f.tiff[3])) {
        // Ghostscript writes plate(Cyan).tif and so on beside the name given.
        const std::string tmp = dir + ".tmp" + std::to_string(getpid());
        mkdir(tmp.c_str(), 0777);
        std::fprintf(stderr, "Separating %s with Ghostscript (tiffsep1, 2400 dpi) into %s\n", ps.c_str(), dir.c_str());
        std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep1 -sCompression=g4 -r2400 -g" +
                          std::to_string(qvbench::kPageWidth) + "x" + std::to_string(qvbench::kPageHeight) +
                          " -sOutputFile='" + tmp + "/plate.tif' '" + ps + "'";
        // The rename comes last and depends on exit status 0, so an interrupted separation is left
        // under its temporary name and is not found by the test above.
        if (std::system(cmd.c_str()) != 0 || std::rename(tmp.c_str(), dir.c_str()) != 0) {
            note = "Ghostscript could not separate " + ps;
            return false;
        }
    }
    TIFF* t = TIFFOpen(f.tiff[0].c_str(), "r");
    if (t == nullptr) {
        note = "unreadable " + f.tiff[0];
        return false;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(t);
    f.width = int(w);
    f.height = int(h);
    // The PGB plates: the TIFF rows, ink as set bits, through CPGBFile.
    for (int p = 0; p < kPlates; ++p) {
        if (qvbench::detail::Exists(f.pgb[p]))
            continue;
        TIFF* in = TIFFOpen(f.tiff[p].c_str(), "r");
        if (in == nullptr)
            return false;
        // TIFF rows end on a byte, PGB rows on a 32-bit word: 19,843 pixels take 2,481 bytes in
        // the first and 621 words (2,484 bytes) in the second.
        const size_t rowBytes = (size_t(w) + 7) / 8, words = (size_t(w) + 31) / 32;
        std::vector<uint8_t> bytes(rowBytes * h);
        // Strips lie back to back in the buffer. With 3 lines a full strip is 7,443 bytes; the
        // last one holds a single line, and the minimum limits its read to the 2,481 bytes left.
        const tmsize_t strip = TIFFStripSize(in);
        for (uint32_t s = 0; s < TIFFNumberOfStrips(in); ++s)
            TIFFReadEncodedStrip(in, s, bytes.data() + size_t(s) * size_t(strip),
                                 std::min<tmsize_t>(strip, tmsize_t(bytes.size()) - tmsize_t(s) * strip));
        // Min-is-white stays in force when the file has no such tag. With min-is-black a set bit
        // is paper, so the bits are flipped below to make set bits ink.
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFClose(in);
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (uint8_t& b : bytes)
                b = uint8_t(~b);
        std::vector<uint32_t> rows(words * h);
        qvtest::RasterBytesToWords(bytes.data(), rowBytes, rows.data(), words, int(w), int(h));
        qvtest::SPGBKeys k = qvtest::PGBPageKeys(int(w), int(h), kPGBBand, 1);
        k.Set("/XResolution", "2400").Set("/YResolution", "2400").Set("/JobName", "(Bench)");
        const std::string header = k.Text() + qvtest::PGBEndMarker();
        std::string hfs;
        const int bands = (int(h) + kPGBBand - 1) / kPGBBand;
        // Written under a temporary name and renamed once closed, so that a half-written file is
        // not taken for a finished plate by the Exists test at the top of the loop.
        const std::string tmp = f.pgb[p] + ".tmp";
        CPGBFile file;
        if (!PlatformPOSIXToHFS(tmp, false, &hfs) ||
            !file.Create(hfs.c_str(), bands, 15, false, false, 1, 32, int64_t(words) * 4 * kPGBBand))
            return false;
        int length = 0;
        SPGBHeaderKeyList keys;
        // This first call passes no buffer and is there for the length; RewriteHeader then gets a
        // buffer of that length plus one.
        if (!CPGBFile::EditHeaderText(&keys, header.c_str(), 0, nullptr, 0, &length, nullptr, 0, nullptr))
            return false;
        std::vector<char> edited(size_t(length) + 1);
        if (!file.RewriteHeader(&keys, header.c_str(), 0, edited.data(), length + 1, &length, nullptr, 0, nullptr) ||
            !file.WriteBandTables(true))
            return false;
        // The width passed is that of the padded row, 19,872 pixels for 621 words, while the line
        // count shrinks to 159 for the last band.
        for (int b = 0; b < bands; ++b)
            if (!file.WriteBand(b, rows.data() + size_t(b) * kPGBBand * words, int(words) * 32,
                                std::min(kPGBBand, int(h) - b * kPGBBand)))
                return false;
        if (!file.Close(false) || std::rename(tmp.c_str(), f.pgb[p].c_str()) != 0)
            return false;
    }
    return true;
}

// The one dot-gain setting for both sides of the comparison. Callers take a copy, since SetDotGain
// and BuildDotGainTables want a pointer they may write through.
CDotGainSet const& DotGainSet()
{
    static CDotGainSet set = [] {
        CDotGainSet s;
        s.GetColor(0).SetEnableColor(true);
        s.GetColor(0).SetLaserDot(0.6f);
        return s;
    }();
    return set;
}

// ---- The engine ------------------------------------------------------------------------------

struct SView {
    // scale is source pixels per view pixel along each axis; x1 and y1 are the last view column
    // and row, inclusive.
    int scale = 1, x1 = 0, y1 = 0;
};

// Takes the smallest whole scale at which both sides fit, rounding up. The width needs 11 (19,843
// / 1,920) and the height 26 (28,063 / 1,080), so 26 wins. The last column is 19,842 / 26 = 763
// and the last row 28,062 / 26 = 1,079, which counts the partly filled cells at the right and
// bottom edges and gives 764 x 1080.
SView FitView(SFiles const& f)
{
    SView v;
    v.scale = std::max((f.width + kViewWidth - 1) / kViewWidth, (f.height + kViewHeight - 1) / kViewHeight);
    v.x1 = (f.width - 1) / v.scale;
    v.y1 = (f.height - 1) / v.scale;
    return v;
}

// Opens, renders and closes one plate after another, so no two page buffers exist at once and the
// peak memory is that of one plate plus the accumulator. rgb and tint live outside the loop
// because they carry the sum from plate to plate.
bool EngineView(SFiles const& f, bool pgb, bool dotGain, std::vector<uint32_t>& pixels)
{
    const SView v = FitView(f);
    CBitMap rgb;
    SPaperTint tint;
    CColor paper;
    paper.SetRGB(1.0f, 1.0f, 1.0f);
    CDotGainSet set = DotGainSet();
    for (int p = 0; p < kPlates; ++p) {
        std::unique_ptr<CPageBuffer> page;
        if (pgb)
            page = std::make_unique<CRIPPageBuffer>();
        else
            page = std::make_unique<CTIFFPageBuffer>();
        std::string hfs;
        if (!PlatformPOSIXToHFS(pgb ? f.pgb[p] : f.tiff[p], false, &hfs) ||
            !page->Open(nullptr, hfs.c_str(), kModeView, true, true))
            return false;
        // Each file is a page of its own with a single separation, hence index 0 here whatever the
        // plate; the ink is what tells the plates apart.
        page->ShowSeparation(0);
        page->SetViewNegative(false); // pages show positive, whatever their photometry
        page->SetColorantRGB(0, kInkRGB[p], false);
        page->SetReductionScale(v.scale);
        if (dotGain)
            page->SetDotGain(true, &set);
        // The flag p == 0 marks the first plate of the composite; the later ones add to what rgb
        // already holds.
        if (!page->RenderArea(&rgb, nullptr, 0, 0, v.x1, v.y1, &tint, p == 0, &paper, -1, nullptr, 0, nullptr,
                              nullptr, 0, nullptr))
            return false;
        // Run once, when the last plate is in, and while that plate's page buffer is still open.
        if (p == kPlates - 1)
            page->EndRender(&rgb, &tint);
    }
    // A copy, because rgb ends with this function. The words must have the layout ReferenceView
    // builds, since main compares them one to one.
    pixels.assign(rgb.Words(), rgb.Words() + rgb.PixelCount());
    return true;
}

// ---- The reference ---------------------------------------------------------------------------

// The lines of one plate in order, as stored (1-bit rows, most significant
// bit leftmost, zero from the row's end to its last 32-bit word), three
// strips or bands decoded at a time so that the lines above and below a
// border are still there.
class CLineSource {
public:
    // A padded row is the 32-bit row plus 8 bytes that stay zero, 2,484 + 8 = 2,492 here. AddLine
    // loads 8 bytes at a time, and a load at the last pixel (byte 2,480) ends at byte 2,488, still
    // inside the row. A failed open shows in Ok, not here.
    CLineSource(std::string const& path, bool pgb, int width, int height)
        : m_Pgb(pgb), m_Width(width), m_Height(height), m_RowBytes((width + 7) / 8),
          m_PaddedBytes((width + 31) / 32 * 4 + 8)
    {
        if (pgb) {
            std::string hfs;
            m_Page = std::make_unique<CRIPPageBuffer>();
            // The reader for the band tables only; the bands are read and decoded here.
            if (PlatformPOSIXToHFS(path, false, &hfs) && m_Page->Open(nullptr, hfs.c_str(), kModeView, true, true))
                m_Fd = open(path.c_str(), O_RDONLY);
            m_Lines = kPGBBand;
        } else {
            m_Tiff = TIFFOpen(path.c_str(), "r");
            uint32_t rps = 0;
            if (m_Tiff != nullptr)
                TIFFGetFieldDefaulted(m_Tiff, TIFFTAG_ROWSPERSTRIP, &rps);
            // A TIFF without the tag reports a huge default, meaning one strip for the whole
            // image, so the value is capped at the height. If the file did not open, rps is 0 and
            // so is m_Lines, which Ok and Line both reject.
            m_Lines = int(std::min<uint32_t>(rps, uint32_t(height)));
        }
        // Allocated and zeroed once. Decode rewrites the pixel bytes of a row and leaves the zero
        // padding behind them alone.
        for (auto& c : m_Chunks)
            c.bytes.assign(size_t(m_Lines) * m_PaddedBytes, 0);
    }
    ~CLineSource()
    {
        if (m_Tiff != nullptr)
            TIFFClose(m_Tiff);
        if (m_Fd >= 0)
            close(m_Fd);
    }
    // To be asked before the first Line call.
    bool Ok() const { return m_Lines > 0 && (m_Pgb ? m_Fd >= 0 : m_Tiff != nullptr); }
    // Line y, or null beyond the image or on a failure.
    uint8_t const* Line(int y)
    {
        if (y < 0 || y >= m_Height || m_Lines <= 0)
            return nullptr;
        const int chunk = y / m_Lines;
        for (auto& c : m_Chunks)
            if (c.index == chunk)
                return c.bytes.data() + size_t(y - chunk * m_Lines) * m_PaddedBytes;
        // Slots are replaced in turn, so a returned pointer holds until its slot comes round
        // again. A caller walking down the page needs lines y - 1, y and y + 1 at once; these span
        // at most three chunks, which fits even with one line per strip.
        SChunk& c = m_Chunks[m_Next];
        m_Next = (m_Next + 1) % 3;
        // Cleared before decoding, so that a failure halfway does not leave the slot labelled with
        // a chunk whose bytes are already overwritten.
        c.index = -1;
        if (!Decode(chunk, c.bytes))
            return nullptr;
        c.index = chunk;
        return c.bytes.data() + size_t(y - chunk * m_Lines) * m_PaddedBytes;
    }

private:
    struct SChunk {
        // -1 matches no chunk, as chunk numbers start at 0.
        int index = -1;
        std::vector<uint8_t> bytes;
    };
    // Brings both formats to the same row layout. Bits are kept as the file has them; a negative
    // page is inverted later, in the ink mix of ReferenceView.
    bool Decode(int chunk, std::vector<uint8_t>& out)
    {
        const int lines = std::min(m_Lines, m_Height - chunk * m_Lines);
        if (!m_Pgb) {
            m_Rows.resize(size_t(m_Lines) * m_RowBytes);
            if (TIFFReadEncodedStrip(m_Tiff, uint32_t(chunk), m_Rows.data(), tmsize_t(m_Rows.size())) < 0)
                return false;
            // The decoder packs rows at 2,481 bytes while the chunk holds them at the padded
            // distance, so they are spread out one by one.
            for (int l = 0; l < lines; ++l)
                std::memcpy(out.data() + size_t(l) * m_PaddedBytes, m_Rows.data() + size_t(l) * m_RowBytes,
                            size_t(m_RowBytes));
            return true;
        }
        const int words = (m_Width + 31) / 32;
        m_Words.resize(size_t(words) * m_Lines + 64);
        // A size of 0 stands for a band without data and is read as blank. The fill is needed
        // because m_Words still holds the band decoded before.
        const int size = m_Page->BandSize(chunk);
        if (size == 0) {
            std::fill(m_Words.begin(), m_Words.end(), 0u);
        } else {
            m_Raw.resize(size_t(size));
            // A short read counts as a failure, as the decoder would otherwise run on stale bytes.
            if (pread(m_Fd, m_Raw.data(), size_t(size), off_t(m_Page->BandOffset(chunk))) != ssize_t(size))
                return false;
            if (m_Page->BandCompressed(chunk)) {
                if (DecompressPGBBand(m_Words.data(), words * 32, lines, m_Raw.data(), size, false) <= 0)
                    return false;
            } else {
                std::memcpy(m_Words.data(), m_Raw.data(), std::min(m_Raw.size(), m_Words.size() * 4));
            }
        }
        for (int l = 0; l < lines; ++l) {
            uint32_t const* w = m_Words.data() + size_t(l) * words;
            uint8_t* o = out.data() + size_t(l) * m_PaddedBytes;
            for (int i = 0; i < words; ++i) {
                // The words keep the leftmost pixel in their top bit, which a little-endian
                // machine stores in the last byte. The swap puts it first: 0x80000000 lies in
                // memory as 00 00 00 80 and comes out as 80 00 00 00.
                const uint32_t v = __builtin_bswap32(w[i]);
                std::memcpy(o + 4 * i, &v, 4);
            }
        }
        return true;
    }

    bool m_Pgb;
    int m_Width, m_Height, m_RowBytes;
    size_t m_PaddedBytes;
    // Lines per strip or band; 0 until a file is opened.
    int m_Lines = 0;
    TIFF* m_Tiff = nullptr;
    int m_Fd = -1;
    std::unique_ptr<CRIPPageBuffer> m_Page;
    SChunk m_Chunks[3];
    int m_Next = 0;
    // Scratch for Decode, kept between calls so that a chunk does not cost a new allocation.
    std::vector<uint8_t> m_Rows, m_Raw;
    std::vector<uint32_t> m_Words;
};

// Word i of a row with its leftmost pixel in the top bit. The memcpy makes the read independent of
// the row's alignment.
inline uint32_t BigWord(uint8_t const* p, int i)
{
    uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    return __builtin_bswap32(v);
}

// Adds a line's set pixels, 255 each, to the sums of its cells of k pixels.
__attribute__((target("popcnt"))) void AddLine(uint8_t const* line, int width, int k, uint32_t* sums)
{
    // The last cell may be narrower: 763 cells of 26 cover 19,838 pixels and leave 5 for the last
    // one.
    const int cells = (width + k - 1) / k;
    for (int c = 0; c < cells; ++c) {
        const int x0 = c * k, n = std::min(k, width - x0);
        uint32_t count = 0;
        for (int x = x0; x < x0 + n;) {
            uint64_t v;
            std::memcpy(&v, line + (x >> 3), 8);
            // Shifting out the bits before x costs up to 7 of the 64, so 57 are sure to be valid,
            // and a step takes at most 56. For cell 1 at scale 26, x is 26: the load starts at
            // byte 3, shifts by 2 and counts the top 26 bits, so one step does the whole cell.
            v = __builtin_bswap64(v) << (x & 7);
            const int take = std::min(x0 + n - x, 56);
            count += uint32_t(__builtin_popcountll(v >> (64 - take)));
            x += take;
        }
        sums[c] += count * 255;
    }
}

// Adds the 3 x 3 dot-gain value of each pixel of a line to the sums of its
// cells: the window reads the stored bits up to the line's last word, blank
// beyond them and beyond the image.
void AddDotGainLine(uint8_t const* up, uint8_t const* line, uint8_t const* down, int width, int k, uint32_t* sums,
                    CDotGainLUT const& t)
{
    const int words = (width + 31) / 32;
    uint8_t const* rows[3] = {up, line, down};
    // Absent lines and words outside the row read as 0, so the window needs no special case at the
    // page's edges. The 64-bit result is needed for the shift by 33 below.
    auto word = [&](int r, int i) -> uint64_t {
        return rows[r] == nullptr || i < 0 || i >= words ? 0 : BigWord(rows[r], i);
    };
    for (int w = 0; w < words; ++w) {
        uint64_t e[3]; // pixels -1 .. 32 of the word: bit 33 - (x + 1)
        // Each row's 32 pixels get one neighbour on either side: the last bit of the word before
        // goes to bit 33, the word itself to bits 32 to 1, and the first bit of the word after to
        // bit 0.
        for (int r = 0; r < 3; ++r)
            e[r] = (word(r, w - 1) & 1) << 33 | word(r, w) << 1 | word(r, w + 1) >> 31;
        // The last word is cut at the image width: 620 words cover 19,840 pixels, so word 620 adds
        // 3.
        const int n = std::min(32, width - w * 32);
        // With the windows blank, each code would be 0. The table's value for code 0 is still
        // added, since nothing says that it is zero.
        if ((e[0] | e[1] | e[2]) == 0) {
            for (int x = 0; x < n; ++x)
                sums[(w * 32 + x) / k] += t.table3x3[0];
            continue;
        }
        for (int x = 0; x < n; ++x) {
            const int s = 31 - x;
            // Nine bits, upper line first and left pixel first, in the order the table is indexed.
            // For x = 0 the shift is 31 and picks pixels -1, 0 and 1; for x = 31 it is 0 and picks
            // 30, 31 and 32. A single set pixel in the centre gives code 16.
            const unsigned code = unsigned(((e[0] >> s) & 7) << 6 | ((e[1] >> s) & 7) << 3 | ((e[2] >> s) & 7));
            sums[(w * 32 + x) / k] += t.table3x3[code];
        }
    }
}

// The page buffer's view of a plate: whether it reads negative, and the 3 x 3
// table it builds for the dot-gain set.
bool PlateInfo(std::string const& posix, bool pgb, bool* negative, CDotGainLUT* table)
{
    // Goes through the engine's own reader so that the reference works with the same table and the
    // same polarity, and a pixel difference then comes from the rendering. ReferenceView asks
    // about plate 0 and applies the answer to the four plates.
    std::unique_ptr<CPageBuffer> page;
    if (pgb)
        page = std::make_unique<CRIPPageBuffer>();
    else
        page = std::make_unique<CTIFFPageBuffer>();
    std::string hfs;
    CDotGainSet set = DotGainSet();
    if (!PlatformPOSIXToHFS(posix, false, &hfs) || !page->Open(nullptr, hfs.c_str(), kModeView, true, true))
        return false;
    *negative = page->ImageNegate();
    // A null table means a plain view, which needs the polarity alone.
    if (table == nullptr)
        return true;
    page->SetDotGain(true, &set);
    page->SetViewNegative(false);
    if (!page->BuildDotGainTables(&set) || page->DotGainTable(0) == nullptr)
        return false;
    // Copied out because the page buffer is destroyed on return.
    std::memcpy(table->table3x3, page->DotGainTable(0)->table3x3, sizeof table->table3x3);
    return true;
}

// Splits the work into jobs of one plate and one range of view rows. Workers draw job numbers from
// an atomic counter, reduce their rows into the plate's plane, and the planes are mixed after the
// join. No lock is needed on the planes, as no two jobs write the same rows of the same plate.
bool ReferenceView(SFiles const& f, bool pgb, bool dotGain, int threads, std::vector<uint32_t>& pixels)
{
    const SView v = FitView(f);
    const int k = v.scale, dw = v.x1 + 1, dh = v.y1 + 1;
    // One plane of bytes per plate.
    std::vector<std::vector<uint8_t>> planes(kPlates, std::vector<uint8_t>(size_t(dw) * dh));
    // Enough parts to give each thread a job: 16 threads make 4 parts and 16 jobs, one thread
    // makes 1 part and 4 jobs. The maximum also covers a thread count of 0, which
    // hardware_concurrency may report.
    const int parts = std::max(1, (threads + kPlates - 1) / kPlates);
    bool negative = false;
    CDotGainLUT table;
    if (!PlateInfo(pgb ? f.pgb[0] : f.tiff[0], pgb, &negative, dotGain ? &table : nullptr))
        return false;
    std::atomic<bool> ok{true};
    std::atomic<int> next{0};
    auto run = [&] {
        std::vector<uint32_t> sums(size_t(dw) + 8);
        for (int job; (job = next.fetch_add(1)) < kPlates * parts;) {
            // With four plates, job 5 is plate 1, part 1; with 4 parts that part covers view rows
            // 270 to 539.
            const int p = job % kPlates, part = job / kPlates;
            const int r0 = dh * part / parts, r1 = dh * (part + 1) / parts;
            // One source per job, since neither a TIFF handle nor the three decoded chunks may be
            // shared between threads.
            CLineSource lines(pgb ? f.pgb[p] : f.tiff[p], pgb, f.width, f.height);
            if (!lines.Ok()) {
                ok = false;
                return;
            }
            uint8_t const* above = lines.Line(r0 * k - 1);
            for (int r = r0; r < r1; ++r) {
                std::fill(sums.begin(), sums.end(), 0u);
                for (int y = r * k; y < std::min(f.height, r * k + k); ++y) {
                    uint8_t const* line = lines.Line(y);
                    if (line == nullptr) {
                        ok = false;
                        return;
                    }
                    if (dotGain) {
                        // May decode the next chunk, yet line and above stay valid, as CLineSource
                        // keeps three. Past the last line it is null and counts as blank.
                        uint8_t const* below = lines.Line(y + 1);
                        AddDotGainLine(above, line, below, f.width, k, sums.data(), table);
                    } else {
                        AddLine(line, f.width, k, sums.data());
                    }
                    above = line;
                }
                // The divisor is the full cell, 26 x 26 = 676, at the edges too, so pixels beyond
                // the image count as 0. A solid last column, 5 pixels wide, gives 5 x 26 x 255 /
                // 676 = 49. The division rounds down.
                uint8_t* o = planes[size_t(p)].data() + size_t(r) * dw;
                for (int j = 0; j < dw; ++j)
                    o[j] = uint8_t(sums[size_t(j)] / uint32_t(k * k));
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works as well, through its own run() below.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread& t : pool)
        t.join();
    // Tested after the join, when no worker can still change it or write to the planes.
    if (!ok)
        return false;
    // The ink mix: each plate's absorbance added (a negative page's samples
    // inverted first), then subtracted from white.
    pixels.assign(size_t(dw) * dh, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Solid cyan leaves 0, 160, 230, that is 0x00A0E6. With solid magenta on top the sums are
        // 280, 350 and 140; the first two are capped at 255 and the pixel is 0x000073. Each
        // plate's share is rounded down before it is added, so summing first and dividing once
        // could change pixels.
        int field[3] = {0, 0, 0};
        for (int p = 0; p < kPlates; ++p) {
            const int c = negative ? 255 - planes[size_t(p)][i] : planes[size_t(p)][i];
            for (int j = 0; j < 3; ++j)
                field[j] += (255 - kInkRGB[p][j]) * c / 255;
        }
        pixels[i] = uint32_t(255 - std::min(field[0], 255)) << 16 | uint32_t(255 - std::min(field[1], 255)) << 8 |
                    uint32_t(255 - std::min(field[2], 255));
    }
    return true;
}

// ---- Runs in child processes -----------------------------------------------------------------

struct SWay {
    std::string name;
    // one limits the engine to a single render worker and the reference to a single thread.
    bool engine, pgb, dotGain, one;
};

struct SSample {
    // Stays negative when the child fails or ends before it reports.
    double seconds = -1;
    // From ru_maxrss, which Linux counts in KiB.
    long peakKiB = 0;
};

void DropFromPageCache(SFiles const& f, bool pgb)
{
    for (int p = 0; p < kPlates; ++p) {
        const int fd = open((pgb ? f.pgb[p] : f.tiff[p]).c_str(), O_RDONLY);
        if (fd >= 0) {
            // Offset 0 and length 0 mean the whole file.
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
}

// The child sends its time as one double, then, if asked, the raw pixels; the end of the pipe
// marks their end. A failed run sends -1 and no pixels, so the caller gets an empty vector.
SSample RunInChild(SFiles const& f, SWay const& w, bool cold, std::vector<uint32_t>* pixels)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // Done before the fork, so it is not part of the measured time.
    if (cold)
        DropFromPageCache(f, w.pgb);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int cores = int(std::thread::hardware_concurrency());
        // Set in the child, so the choice does not carry over to the next run. 0 lets the engine
        // use every processor.
        CPageBuffer::SetRenderWorkers(w.one ? 1 : 0);
        std::vector<uint32_t> out;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = w.engine ? EngineView(f, w.pgb, w.dotGain, out)
                                 : ReferenceView(f, w.pgb, w.dotGain, w.one ? 1 : cores, out);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double result = ok ? s : -1;
        ssize_t n = write(fds[1], &result, sizeof result);
        if (pixels != nullptr && ok)
            n = write(fds[1], out.data(), out.size() * 4);
        (void)n;
        close(fds[1]);
        // Leaves without flushing stdio: the child inherited the parent's unprinted output, and an
        // ordinary exit could print it a second time.
        _exit(0);
    }
    // The parent must close its writing end, or the read loop below would never see the end of the
    // pipe.
    close(fds[1]);
    SSample sample;
    double s = -1;
    if (read(fds[0], &s, sizeof s) == ssize_t(sizeof s))
        sample.seconds = s;
    if (pixels != nullptr) {
        std::vector<uint8_t> bytes;
        uint8_t buf[65536];
        // Read to the end before waiting. The pixels are 764 x 1080 x 4 = 3,300,480 bytes, more
        // than a pipe normally holds, so the child would block in write while the parent waited
        // for it.
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        pixels->assign(bytes.size() / 4, 0);
        std::memcpy(pixels->data(), bytes.data(), pixels->size() * 4);
    }
    close(fds[0]);
    int status = 0;
    rusage use{};
    // Reaps the child and returns the usage of this one process, whereas getrusage over the
    // children would give the largest seen so far.
    wait4(pid, &status, 0, &use);
    sample.peakKiB = use.ru_maxrss;
    return sample;
}

// Takes its vector by value because it sorts it. With an even count it returns the upper of the
// two middle values.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    SFiles files;
    std::string note;
    if (!RenderPlates(files, note)) {
        std::fprintf(stderr, "No plates: %s\n", note.c_str());
        return 1;
    }
    int rounds = 3;
    // Text that is not a number reads as 0 and becomes one round; the minimum over the times
    // further down needs at least one.
    if (char const* r = std::getenv("QV_VIEW_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    std::vector<SWay> ways;
    // The engine loop is innermost, so each engine way is followed directly by its reference. The
    // ratio table relies on these pairs, and a filter in QV_VIEW_BENCH_WAYS should therefore match
    // text that both names share.
    for (bool pgb : {false, true})
        for (bool dotGain : {false, true})
            for (bool one : {false, true})
                for (bool engine : {true, false}) {
                    std::string name = std::string(engine ? "engine" : "reference") + (pgb ? " PGB " : " TIFF") +
                                       (dotGain ? " dot gain" : " plain   ") + (one ? " 1 core " : " all    ");
                    char const* only = std::getenv("QV_VIEW_BENCH_WAYS");
                    if (only == nullptr || name.find(only) != std::string::npos)
                        ways.push_back({name, engine, pgb, dotGain, one});
                }
    // Same pixels, or the race means nothing.
    for (bool pgb : {false, true})
        if (std::getenv("QV_VIEW_BENCH_WAYS") == nullptr)
        for (bool dotGain : {false, true}) {
            std::vector<uint32_t> a, b;
            RunInChild(files, {"", true, pgb, dotGain, std::getenv("QV_VIEW_BENCH_ONE") != nullptr}, false, &a);
            RunInChild(files, {"", false, pgb, dotGain, false}, false, &b);
            size_t differ = 0;
            // Compares up to the shorter length; a difference in length is still reported, as the
            // verdict uses a == b. Two empty results count as differing too, so two failed runs do
            // not pass for a match.
            for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
                if (a[i] != b[i] && differ < 4 && std::getenv("QV_VIEW_BENCH_DEBUG") != nullptr)
                    std::printf("  pixel %zu: engine %06x reference %06x\n", i, a[i], b[i]);
                differ += a[i] != b[i];
            }
            if (std::getenv("QV_VIEW_BENCH_DEBUG") != nullptr) {
                // 1080 and 764 are the view size FitView gives for this page; they have to follow
                // if the page or the window changes.
                std::vector<int> rows(1080, 0);
                for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
                    rows[i / 764] += a[i] != b[i];
                for (int r = 0; r < 1080; ++r)
                    if (rows[size_t(r)] != 0)
                        std::printf("%d:%d ", r, rows[size_t(r)]);
                std::printf("\n");
            }
            std::printf("%s %s: engine and reference pixels %s (%zu of %zu differ)\n", pgb ? "PGB " : "TIFF",
                        dotGain ? "dot gain" : "plain", a == b && !a.empty() ? "identical" : "DIFFER", differ,
                        a.size());
        }
    if (std::getenv("QV_VIEW_BENCH_DEBUG") != nullptr)
        return 0;
    // The first index is 1 for cold and 0 for warm, the same values the loop over cold uses.
    std::vector<std::vector<double>> times[2];
    std::vector<long> peak(ways.size(), 0);
    for (auto& t : times)
        t.assign(ways.size(), {});
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < ways.size(); ++i) {
            // Each round visits every way once but starts three further on, round 1 with way 3, so
            // that a way does not keep the same place in the sequence.
            const size_t w = (i + size_t(round) * 3) % ways.size();
            for (int cold : {1, 0}) {
                if (cold == 0)
                    RunInChild(files, ways[w], false, nullptr); // into the page cache
                const SSample s = RunInChild(files, ways[w], cold == 1, nullptr);
                // A failed run is stored as -1, so a negative minimum in the table means that a
                // run failed.
                times[cold][w].push_back(s.seconds);
                // The larger of the cold and the timed warm runs; the untimed run that fills the
                // cache is left out.
                peak[w] = std::max(peak[w], s.peakKiB);
            }
        }
    const SView v = FitView(files);
    // Used for the printed line alone; it does not choose any code here.
    const bool avx512 = __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("avx512bw");
    std::printf("\nFit-to-window composite %d x %d (scale %d) of four %d x %d plates, open to pixels, wall seconds "
                "over %d rounds; %u processors (%s)\n",
                v.x1 + 1, v.y1 + 1, v.scale, files.width, files.height, rounds, std::thread::hardware_concurrency(),
                avx512 ? "AVX-512 with vector popcount" : __builtin_cpu_supports("avx2") ? "AVX2" : "baseline");
    std::printf("ratio = reference / engine (target: at least 1.0); memory = engine / reference peak resident "
                "(target: at most 2.0)\n");
    std::printf("%-36s | %7s %7s | %7s %7s | %8s\n", "", "cold", "", "warm", "", "peak MiB");
    std::printf("%-36s | %7s %7s | %7s %7s |\n", "", "min", "median", "min", "median");
    for (size_t i = 0; i < ways.size(); ++i) {
        auto mn = [&](int c) { return *std::min_element(times[c][i].begin(), times[c][i].end()); };
        std::printf("%-36s | %7.2f %7.2f | %7.2f %7.2f | %8.1f\n", ways[i].name.c_str(), mn(1), Median(times[1][i]),
                    mn(0), Median(times[0][i]), double(peak[i]) / 1024);
    }
    std::printf("\nratios (reference / engine):\n");
    // Steps over engine and reference pairs. The times are reference / engine, so above 1.0 the
    // engine is faster; the memory is the other way round, so lower is better for the engine.
    for (size_t i = 0; i + 1 < ways.size(); i += 2) {
        auto mn = [&](int c, size_t w) { return *std::min_element(times[c][w].begin(), times[c][w].end()); };
        // Skipping 7 characters drops "engine " and leaves the part of the name the pair shares.
        // The maximum with 1 keeps a peak of 0 from being a divisor.
        std::printf("%-36s | cold min %5.2f median %5.2f | warm min %5.2f median %5.2f | memory %5.2f\n",
                    ways[i].name.c_str() + 7, mn(1, i + 1) / mn(1, i), Median(times[1][i + 1]) / Median(times[1][i]),
                    mn(0, i + 1) / mn(0, i), Median(times[0][i + 1]) / Median(times[0][i]),
                    double(peak[i]) / double(std::max(1l, peak[i + 1])));
    }
    return 0;
}
