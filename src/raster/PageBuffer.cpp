#include "raster/PageBuffer.h"

#include "foundation/Paths.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "raster/BandCacheRegistry.h"
#include "raster/BandGeometry.h"
#include "raster/PageReports.h"
#include "reduction/DownSampleData.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr int kReportSize = 512;

// Largest size band access keeps in an int together with its spare bytes.
constexpr int64_t kLargestBlock = int64_t(INT_MAX) - kBandSpare;

} // namespace

CPageBuffer::CPageBuffer()
{
    m_BuiltDotGainSet.RemoveColor(0);
    BuildSharedBitTables();
}

CPageBuffer::~CPageBuffer()
{
    // First, so that the reclaimer never visits a page buffer on its way out.
    UnregisterBandCache(&m_BandCache);
    delete[] m_DevName;
    delete[] m_JobName;
    delete[] m_JobNameUTF8;
    delete[] m_PageSide;
    delete[] m_PageSetup;
    if (m_ColorEntries != nullptr) {
        for (int i = 0; i < m_ColorEntryCount; ++i)
            delete m_ColorEntries[i];
        delete[] m_ColorEntries;
    }
    delete[] m_HeaderText;
}

bool CPageBuffer::SetHeaderString(char*& field, char const* text)
{
    int n = StringLength(text);
    char* copy = new (std::nothrow) char[size_t(n) + 1];
    if (copy == nullptr)
        return false;
    MoveMemory(copy, text, n);
    copy[n] = 0;
    delete[] field;
    field = copy;
    return true;
}

uint8_t const (*CPageBuffer::BitExpandTable())[8]
{
    BuildSharedBitTables();
    return ::BitExpandTable;
}

// ---- Geometry -------------------------------------------------------------------

int CPageBuffer::ImageWidth(bool reduced) const
{
    if (reduced && m_ReductionScale > 1)
        return int((int64_t(m_ImageWidth) + m_ReductionScale - 1) / m_ReductionScale);
    return m_ImageWidth;
}

int CPageBuffer::ImageHeight(bool reduced) const
{
    if (reduced && m_ReductionScale > 1)
        return int((int64_t(m_ImageHeight) + m_ReductionScale - 1) / m_ReductionScale);
    return m_ImageHeight;
}

double CPageBuffer::XResolution(bool reduced) const
{
    double r = m_XResolution + m_XResFrac;
    return reduced && m_ReductionScale > 1 ? r / m_ReductionScale : r;
}

double CPageBuffer::YResolution(bool reduced) const
{
    double r = m_YResolution + m_YResFrac;
    return reduced && m_ReductionScale > 1 ? r / m_ReductionScale : r;
}

namespace {

// The whole ratio of high to low, or 1 when they are not in one (within a
// millionth) or the ratio is not above 1.
int WholeRatio(double low, double high)
{
    double r = high / low;
    if (!(r < double(INT_MAX)))
        return 1;
    double e = std::round(r); // halves away from zero
    if (e <= 1.0)
        return 1;
    if (std::fabs(e * low - high) > 1e-6 * e)
        return 1;
    return int(e);
}

} // namespace

void CPageBuffer::SetPixelAspect(bool on)
{
    m_XAspectFactor = 1;
    m_YAspectFactor = 1;
    if (!on)
        return;
    double x = m_XResolution + m_XResFrac;
    double y = m_YResolution + m_YResFrac;
    // A header without a resolution has no aspect to correct.
    if (!(x > 0.0) || !(y > 0.0))
        return;
    if (x < y)
        m_YAspectFactor = WholeRatio(x, y);
    else if (y < x)
        m_XAspectFactor = WholeRatio(y, x);
}

int CPageBuffer::BandCount() const
{
    if (!m_FormatChecked)
        return 0;
    return int((int64_t(m_ImageHeight) + m_BandHeight - 1) / m_BandHeight);
}

int CPageBuffer::BandTableEntries() const
{
    int bands = BandCount();
    return m_InterleavingStyle == 4 ? bands * m_ChannelCount : bands;
}

// ---- Errors -----------------------------------------------------------------------

bool CPageBuffer::ReportError(char const* message)
{
    // Once per file for the page on view; nothing is lost of the repeats.
    std::string const shown = PathShown(m_FileName);
    if (!CPageReportScope::ShowReportFor(m_FileName)) {
        std::fprintf(stderr, "%s: %s %s (shown once for this view)\n", ProgramName(), message != nullptr ? message : "",
                     shown.c_str());
        return false;
    }
    int n = StringLength(message) + 3 + static_cast<int>(shown.size());
    if (n >= kReportSize)
        return CWarningDialog::DisplayWarning(message);
    char text[kReportSize];
    FormatString(text, kReportSize, "%s\r  %s", message, shown.c_str());
    return CWarningDialog::DisplayWarning(text);
}

// ---- Opening ------------------------------------------------------------------------

bool CPageBuffer::Open(CConnection* connection, char const* path, int mode, bool parse, bool bandTable)
{
    // A page buffer is opened once; another file gets a new page buffer.
    if (m_OpenCalled)
        return false;
    m_OpenCalled = true;
    m_ModeFlags = mode;
    if (path == nullptr || path[0] == 0)
        return CWarningDialog::DisplayWarning("Image name required.");
    // A cut path would name another file.
    if (StringLength(path) >= kFileNameSize)
        return CWarningDialog::DisplayWarning(TranslateMessage("Image name too long."));
    CopyStringField(m_FileName, path, kFileNameSize);

    if (!OpenFile(connection, m_FileName) || !ReadHeader())
        return false;
    if (!parse)
        return true;
    if (!CheckFormat())
        return false;
    if (!bandTable)
        return true;
    if (!ReadBandTableChecked())
        return false;

    if ((m_ModeFlags & kModeRefuseBlank) == kModeRefuseBlank) {
        int entries = BandTableEntries();
        for (int i = 0; i < entries; ++i)
            if (BandSize(i) == 0 && BandCompressed(i))
                return false;
    }
    bool prepare = (m_ModeFlags & 7) == 7 && (m_ModeFlags & 0xE0) != 0;
    if (prepare && !PrepareBandAccess())
        return false;
    m_Opened = true;
    return true;
}

namespace {

// Whether band access can lay the page out: positive sizes, and every buffer,
// table and count it derives from the header fits the allocator and the int
// fields. 1-bit rows must be whole 32-bit words holding the whole width, as
// the 1-bit kernels and the band codec work word by word.
bool BandGeometryFits(int width, int height, int bandHeight, int channels, int depth, int style, int packing)
{
    if (width <= 0 || height <= 0 || bandHeight <= 0 || channels <= 0)
        return false;
    int64_t rowBytes = StoredRowBytes(width, channels, depth, style, packing);
    if (depth == 1 && style != 2 && (rowBytes % 4 != 0 || rowBytes * 8 < width))
        return false;
    if (rowBytes <= 0 || rowBytes * 8 > INT_MAX)
        return false;
    int64_t lines = bandHeight < height ? bandHeight : height;
    int64_t bandBytes = rowBytes * lines;
    int64_t bufferBytes = style == 3 ? bandBytes * channels : bandBytes;
    if (bufferBytes > kLargestBlock || lines * channels > INT_MAX)
        return false;
    if (style == 2 && RoundUpTo(width, packing) * lines > kLargestBlock)
        return false;
    if (int64_t(width) * 4 > kLargestBlock || SideRowWords(width) * 20 > kLargestBlock)
        return false;
    int64_t bands = (int64_t(height) + bandHeight - 1) / bandHeight;
    int64_t entries = style == 4 ? bands * channels : bands;
    return entries <= INT_MAX && entries * int64_t(sizeof(SBandCacheEntry)) <= kLargestBlock;
}

} // namespace

bool CPageBuffer::CheckFormat()
{
    if (!ParseHeader(true))
        return false;
    if (m_RasterDepth == 1 || m_RasterDepth == 8) {
        if (m_PackingUnit == 0)
            m_PackingUnit = m_RasterDepth == 1 ? 32 : 4;
        bool packing = m_PackingUnit == 4 || m_PackingUnit == 8 || m_PackingUnit == 32 || m_PackingUnit == 64;
        if (packing && m_ColorEntries != nullptr && m_ColorEntryCount == m_ChannelCount &&
            BandGeometryFits(m_ImageWidth, m_ImageHeight, m_BandHeight, m_ChannelCount, m_RasterDepth,
                             m_InterleavingStyle, m_PackingUnit)) {
            m_FormatChecked = true;
            m_MixTablesStale = true;
            if (m_ToneCurvesEnabled && m_RasterDepth == 8)
                for (int i = 0; i < m_ChannelCount; ++i)
                    BuildToneTable(m_ColorEntries[i]);
            return true;
        }
    }
    return CWarningDialog::DisplayWarning("Unsupported Image format.");
}

bool CPageBuffer::ReadBandTableChecked() { return ReadBandTable(true); }
