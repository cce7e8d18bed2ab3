// The PGB header text that describes a page buffer read from a file of
// another kind, so that every page buffer has a header the PGB writers can
// edit (the down-sample cache's levels start from it).
#include "raster/BandGeometry.h"
#include "raster/PGBFormat.h"
#include "raster/PageBuffer.h"

#include "foundation/Format.h"

namespace {

// The float arithmetic of the colour values, one rounding per operation
// (each product and difference is exact in double, then rounded to float).
float Times(float a, float b) { return float(double(a) * double(b)); }
float Minus(float a, float b) { return float(double(a) - double(b)); }

// c - k, m - k, y - k and k of an ink colour, in single precision.
void InkCMYK(uint8_t const* rgb, float cmyk[4])
{
    // 255 times q rounds to exactly 1.0 in float, so a full component leaves exactly 0 ink;
    // NeutralDensity depends on this when it compares for equality. Red 255, 0, 0 becomes 0, 1, 1,
    // 0 and black becomes 0, 0, 0, 1.
    float const q = float(1.0 / 255.0);
    float c = Minus(1.0f, Times(float(rgb[0]), q));
    float m = Minus(1.0f, Times(float(rgb[1]), q));
    float y = Minus(1.0f, Times(float(rgb[2]), q));
    float k = c < m ? c : m;
    if (y < k)
        k = y;
    cmyk[0] = Minus(c, k);
    cmyk[1] = Minus(m, k);
    cmyk[2] = Minus(y, k);
    cmyk[3] = k;
}

// Only an ink of one full component gets a density: RGB 0, 255, 255 arrives as 1, 0, 0, 0 and
// gives 0.54. Tints, mixtures and white match no row and give -1.
double NeutralDensity(float const cmyk[4])
{
    static double const kDensity[4] = {0.54, 0.65, 0.12, 1.72};
    for (int i = 0; i < 4; ++i) {
        bool pure = true;
        for (int j = 0; j < 4; ++j)
            pure = pure && cmyk[j] == (i == j ? 1.0f : 0.0f);
        if (pure)
            return kDensity[i];
    }
    return -1.0;
}

// The family number is the index into the table; one outside 0 to 4 becomes Unknown instead of
// reading past it.
char const* FamilyName(int family)
{
    static char const* const kNames[5] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "DeviceLab", "DeviceXYZ"};
    return family >= 0 && family < 5 ? kNames[family] : "Unknown";
}

} // namespace

// Appends the dictionary in one pass and ignores each append's result, because a failed CPGBText
// stays failed and Release then returns null. On failure the previous header text is kept.
bool CPageBuffer::BuildPGBHeader()
{
    CPGBText t;
    // Rounds up in 64 bits, so a partial last band counts: 1000 lines in bands of 256 give 4.
    // Without a band height there are 0 bands and /TrimEnd becomes -1.
    int64_t bands = m_BandHeight > 0 ? (int64_t(m_ImageHeight) + m_BandHeight - 1) / m_BandHeight : 0;
    // A missing unit is replaced for the row size alone; m_PackingUnit keeps its value.
    int packing = m_PackingUnit > 0 ? m_PackingUnit : m_RasterDepth == 1 ? 32 : 4;
    int64_t rowBytes = m_ImageWidth > 0 && m_ChannelCount >= 0
                           ? StoredRowBytes(m_ImageWidth, m_ChannelCount, m_RasterDepth, m_InterleavingStyle, packing)
                           : 0;
    // With interleaving style 3 a band holds a set of rows for each channel: rows of 1000 bytes,
    // height 100 and 4 channels make 400000 bytes, where another style with that row size makes
    // 100000.
    int64_t bandBytes = rowBytes * m_BandHeight * (m_InterleavingStyle == 3 ? m_ChannelCount : 1);
    CRIPColorEntry const* first = m_ColorEntries != nullptr && m_ChannelCount > 0 ? m_ColorEntries[0] : nullptr;

    t.AppendLine("/PGB ");
    t.AppendLine("<<");
    // Above 10, so PGBWideOffsets calls for 8-byte offsets in the band tables of a file that
    // carries this header.
    t.AppendLine("  /PageHeaderVersion 19");
    t.AppendLine("  /HighByteFirst false");
    t.AppendNumberLine("  /BandHeight", m_BandHeight);
    t.AppendNumberLine("  /BytesInLine", rowBytes);
    t.AppendNumberLine("  /BytesInBand", bandBytes);
    t.AppendLine("  /TrimStart 0");
    t.AppendNumberLine("  /TrimEnd", bands - 1);
    t.AppendNumberLine("  /MaxBand", bands);
    t.AppendLine("  /Compressed 7");
    t.AppendLine("  /DeviceName (None)");
    t.AppendLine("  /DeviceSpecifier");
    t.AppendLine("  [");
    for (int i = 0; i < 8; ++i)
        t.AppendLine("    0");
    t.AppendLine("  ]\n");
    t.AppendNumberLine("  /XResolution", m_XResolution);
    t.AppendNumberLine("  /YResolution", m_YResolution);
    t.AppendLine("  /PrintQuality 0");
    t.AppendLine(m_ImageNegate ? "  /ImageNegate true" : "  /ImageNegate false");
    t.AppendLine("  /MarginNegate false");
    t.AppendLine("  /Exposure -1");
    t.AppendLine("  /XNegEnhance 0");
    t.AppendLine("  /YNegEnhance 0");
    t.AppendLine("  /MediaSelect 1");
    t.AppendLine("  /MediaOffset 0");
    t.AppendNumberLine("  /MediaWidth", m_ImageWidth);
    t.AppendLine("  /FFFF 10000");
    t.AppendLine("  /LeftMargin 0");
    t.AppendLine("  /RightMargin 0");
    t.AppendLine("  /TopMargin 0");
    t.AppendLine("  /BottomMargin 0");
    t.AppendNumberLine("  /ImageWidth", m_ImageWidth);
    t.AppendNumberLine("  /ImageHeight", m_ImageHeight);
    t.AppendNumberLine("  /DataWidth", rowBytes);
    t.AppendLine("  /CutAfterPage false");
    t.AppendLine("  /PrePageFeed 0");
    t.AppendLine("  /PostPageFeed 0");
    t.AppendLine("  /NoCopies 1");
    t.AppendLine("  /CtCopies 0");
    t.AppendLine("  /QueueType true");
    // An unknown number (-1) is left out: a reader refuses negative ones
    // and keeps the same -1 when the key is absent.
    if (m_JobNumber >= 0)
        t.AppendNumberLine("  /JobNumber", m_JobNumber);
    if (m_PageNumber >= 0)
        t.AppendNumberLine("  /PageNumber", m_PageNumber);
    if (m_PageSide != nullptr && m_PageSide[0] != 0)
        t.AppendStringLine("  /PageSide", m_PageSide);
    if (m_PageSetup != nullptr && m_PageSetup[0] != 0)
        t.AppendStringLine("  /PageSetup", m_PageSetup);
    t.AppendStringLine("  /JobName", m_JobName);
    t.AppendLine("  /Locked false");
    t.AppendLine("  /MediaCenterPageWidth false");
    t.AppendLine("  /ColorType 0");
    t.AppendLine("  /ColorBits");
    t.AppendLine("  [");
    // Four entries are written whatever the channel count. The prefix's three blanks and the one
    // AppendNumberLine adds indent each by four.
    for (int i = 0; i < 4; ++i)
        t.AppendNumberLine("   ", m_RasterDepth);
    t.AppendLine("  ]\n");
    t.AppendLine("  /ColorValues");
    t.AppendLine("  [");
    // Style 1 scales the first channel's ink to 0 to 65535 and truncates; black, also used when
    // there is no entry, gives 0, 0, 0, 65535. Styles 2 and 3 list 0 to 3, others four zeros.
    if (m_InterleavingStyle == 1) {
        static uint8_t const kBlack[3] = {0, 0, 0};
        float cmyk[4];
        InkCMYK(first != nullptr ? first->InkRGB : kBlack, cmyk);
        for (float v : cmyk)
            t.AppendNumberLine("   ", int64_t(Times(65535.0f, v)));
    } else if (m_InterleavingStyle == 2 || m_InterleavingStyle == 3) {
        for (int i = 0; i < 4; ++i)
            t.AppendNumberLine("   ", i);
    } else {
        for (int i = 0; i < 4; ++i)
            t.AppendLine("    0\n");
    }
    t.AppendLine("  ]\n");
    if (m_InterleavingStyle == 1)
        t.AppendStringLine("  /ColorName", first != nullptr ? first->ColorName() : "");
    else
        t.AppendLine("  /ColorName (Composite)");
    t.AppendLine("  /TrimThePage false");
    t.AppendRealLine("  /XResFrac", m_XResFrac);
    t.AppendRealLine("  /YResFrac", m_YResFrac);
    t.AppendLine("  /RunLength false");
    t.AppendLine("  /ScreenDataCount 0");
    t.AppendLine("  /PluginDecompression -1");
    t.AppendLine("  /InsertSheet false");
    t.AppendLine("  /PaintNo 1");
    t.AppendLine("  /MediaCenterPageLength false");
    t.AppendNumberLine("  /MediaHeight", m_ImageHeight);
    t.AppendLine("  /RleScreenControl ()");
    t.AppendLine("  /RleScreenGenNum 0");
    t.AppendLine("  /Accelerator ()");
    t.AppendLine("  /CollateCopies false");
    t.AppendLine("  /RunOverlap true");
    t.AppendLine("  /OutputAttributes 0");
    t.AppendNumberLine("  /NumSeparations", m_SeparationCount);
    t.AppendNumberLine("  /NumChannels", m_ChannelCount);
    t.AppendNumberLine("  /InterleavingStyle", m_InterleavingStyle);
    t.AppendNumberLine("  /RasterDepth", m_RasterDepth);
    t.AppendLine("  /RasterFormat 0");
    // Written without escaping, which is enough because FamilyName returns fixed names free of
    // parentheses.
    t.Append("  /ColorantFamily (");
    t.Append(FamilyName(m_ColorantFamily));
    t.AppendLine(")");
    t.AppendLine("  /DeviceType (None)");
    t.AppendLine("  /Plugin (testnone.i32)");
    t.AppendLine("  /DeviceAddress ()");
    t.AppendLine("  /OutputQuality ()");
    t.AppendStringLine("  /JobNameUTF8", m_JobNameUTF8 != nullptr ? m_JobNameUTF8 : m_JobName);
    t.AppendLine("  /MediaSize ()");
    t.AppendLine("  /RleScreens");
    t.AppendLine("  [");
    t.AppendLine("  ]\n");
    t.AppendLine("  /OutputDeviceParameters");
    t.AppendLine("  <<");
    t.AppendLine("  >>\n");
    t.AppendLine("  /Colorants");
    t.AppendLine("  [");
    // Each of the first m_ChannelCount entries has to exist, as the loop tests only the array for
    // null.
    for (int i = 0; m_ColorEntries != nullptr && i < m_ChannelCount; ++i) {
        CRIPColorEntry const* e = m_ColorEntries[i];
        float cmyk[4];
        InkCMYK(e->InkRGB, cmyk);
        t.AppendLine("    <<");
        // Must equal the index, because CPGBFile applies channel list c to the dictionary whose
        // /Channel is c.
        t.AppendNumberLine("      /Channel", i);
        t.AppendStringLine("      /ColorantName", e->ColorName());
        // Both keys get the same three values, divided in double to lie between 0 and 1: 51
        // becomes 0.2.
        for (char const* key : {"      /sRGBOriginal", "      /sRGBEquivalent"}) {
            t.AppendLine(key);
            t.AppendLine("      [");
            for (int c = 0; c < 3; ++c)
                t.AppendRealLine("       ", e->InkRGB[c] / 255.0);
            t.AppendLine("      ]\n");
        }
        t.AppendLine("      /SpecialHandling 0");
        t.AppendLine("      /CMYKEquivalent");
        t.AppendLine("      [");
        for (float v : cmyk)
            t.AppendRealLine("       ", v);
        t.AppendLine("      ]\n");
        t.AppendRealLine("      /NeutralDensity", NeutralDensity(cmyk));
        t.AppendRealLine("      /AreaCoverage", e->AreaCoverage());
        t.AppendLine("    >>\n");
    }
    t.AppendLine("  ]\n");
    t.AppendLine("  /PaperType");
    t.AppendLine("  [");
    t.AppendLine("    (Any)");
    t.AppendLine("  ]\n");
    t.AppendLine(">>");
    t.Append("\n\n\n");
    // UpdateHeaderInPlace lengthens a text by taking up blanks before the end marker, so these are
    // its reserve; without them a longer value would be refused.
    t.AppendLine("                                ");
    // The marker has to come last, since the band tables begin at the header's length. It brings
    // its own line feed, hence Append and not AppendLine.
    t.Append(kPGBEndMarker);

    char* text = t.Release();
    if (text == nullptr)
        return false;
    // The old text goes only once the new one exists. Release hands over a new[] block, which a
    // later delete[] here matches.
    delete[] m_HeaderText;
    m_HeaderText = text;
    return true;
}
