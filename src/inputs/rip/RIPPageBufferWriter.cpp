#include "inputs/rip/RIPPageBufferWriter.h"

#include "foundation/Format.h"
#include "foundation/Paths.h"
#include "foundation/ScriptText.h"
#include "foundation/Strings.h"
#include "inputs/Connection.h"
#include "inputs/rip/RIPHeaderEdits.h"
#include "platform/FileCalls.h"
#include "raster/PGBPageBuffer.h"
#include "raster/PageBuffer.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

bool Fits(int64_t v)
{
    return v >= 0 && v <= INT_MAX;
}

// The name with the colour's mark in its brackets; "" when it has no mark or
// keeps the one it has.
std::string Renamed(char const* name, char const* color)
{
    std::string out(size_t(StringLength(name)) + size_t(StringLength(color)) + 8, '\0');
    if (!CPageBufferWriter::MakeSeparationName(name, color, out.data(), int(out.size())))
        return "";
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The media size, where the source's header gives it as the image's own
// size (as every header we make does), follows the output's size; a media
// size of its own is the RIP's and is kept.
bool MediaKeys(CPageBuffer const& source, SWriterGeometry const& g, SPGBHeaderKeyList* keys)
{
    auto const* pgb = dynamic_cast<CPGBPageBuffer const*>(&source);
    if (pgb == nullptr)
        return true;
    if (pgb->MediaWidth() == source.ImageWidth(false)
        && !keys->Add(kPGBIntegerKey | kPGBKeyOptional, "/MediaWidth", std::to_string(g.ImageWidth).c_str()))
        return false;
    if (pgb->MediaHeight() == source.ImageHeight(false)
        && !keys->Add(kPGBIntegerKey | kPGBKeyOptional, "/MediaHeight", std::to_string(g.ImageHeight).c_str()))
        return false;
    return true;
}

} // namespace

bool CRIPPageBufferWriter::Refuse()
{
    m_Failed = true;
    return false;
}

bool CRIPPageBufferWriter::Open(CConnection* connection, char const* path, char const* colorName, CPageBuffer* source)
{
    if (m_File.FileIsOpen() || source == nullptr || path == nullptr)
        return Refuse();
    int headerLength = 0;
    char const* header = source->PGBHeader(headerLength);
    if (header == nullptr)
        return Refuse();
    SWriterGeometry const g = Geometry(*source);
    // A header a reader refuses, or values its fields cannot hold, are no output.
    if (g.ImageWidth <= 0 || g.ImageHeight <= 0 || g.BandHeight <= 0 || !Fits(g.ImageWidth) || !Fits(g.ImageHeight)
        || !Fits(g.BandHeight) || !Fits(g.BandCount) || !Fits(g.BytesInLine) || !Fits(g.BytesInLine * 8)
        || !Fits(g.BytesInBand))
        return Refuse();
    int64_t entries = (g.ImageHeight + g.BandHeight - 1) / g.BandHeight;
    if (source->InterleavingStyle() == 4)
        entries *= source->ChannelCount();
    int64_t rawBand = CPageBufferWriter::RowBytes(g.ImageWidth, source->RasterDepth(), source->PackingUnit())
        * g.BandHeight * (source->InterleavingStyle() == 3 ? source->ChannelCount() : 1);
    if (entries <= 0 || entries > INT_MAX || rawBand <= 0)
        return Refuse();

    // The keys, in the order the header is rewritten.
    SPGBHeaderKeyList keys;
    auto number = [&](char const* key, int64_t v) { return keys.Add(kPGBIntegerKey, key, std::to_string(v).c_str()); };
    bool listed = number("/ImageWidth", g.ImageWidth) && number("/ImageHeight", g.ImageHeight)
        && number("/BandHeight", g.BandHeight) && number("/MaxBand", g.BandCount)
        && number("/BytesInLine", g.BytesInLine) && number("/DataWidth", g.BytesInLine * 8)
        && number("/BytesInBand", g.BytesInBand) && MediaKeys(*source, g, &keys)
        && keys.Add(kPGBIntegerKey, "/Compressed", "7")
        && keys.Add(kPGBRealKey | kPGBKeyOptional, "/AreaCoverage", "-1.0");
    std::string const color = CRIPHeaderEdits::ValueLiteral(colorName);
    if (listed && !color.empty())
        listed = keys.Add(kPGBStringKey, "/ColorName", color.c_str())
            && keys.Add(kPGBStringKey | kPGBKeyOptional, "/ColorantName", color.c_str());
    // The job name with the new colour's mark, in the input's script; the
    // UTF-8 key, when it repeats the plain name, gets UTF-8 text.
    char const* jobName = source->JobName() != nullptr ? source->JobName() : "";
    char const* colorText = colorName != nullptr ? colorName : "";
    std::string mark = colorText;
    int const script = connection != nullptr ? connection->JobNameEncoding() : -1;
    bool const convertible = script <= 0 || UTF8ToScriptText(colorText, script, &mark);
    std::string const renamed = convertible ? Renamed(jobName, mark.c_str()) : "";
    std::string const job = renamed.empty() ? "" : CRIPHeaderEdits::ValueLiteral(renamed.c_str());
    if (listed && !job.empty()) {
        listed = keys.Add(kPGBStringKey, "/JobName", job.c_str());
        char const* utf8 = source->JobNameUTF8();
        std::string const renamed8 = utf8 != nullptr && std::strcmp(utf8, jobName) == 0 ? Renamed(utf8, colorText) : "";
        std::string const job8 = renamed8.empty() ? "" : CRIPHeaderEdits::ValueLiteral(renamed8.c_str());
        if (listed && !job8.empty())
            listed = keys.Add(kPGBStringKey | kPGBKeyOptional, "/JobNameUTF8", job8.c_str());
    }
    if (!listed)
        return Refuse();

    // The edited header is measured before the file is made.
    int length = 0;
    if (!CPGBFile::EditHeaderText(&keys, header, 0, nullptr, 0, &length, nullptr, 0, nullptr))
        return Refuse();
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(length) + 1]);
    if (text == nullptr)
        return Refuse();
    bool made = m_File.Create(path, int(entries), source->Version(), source->HighByteFirst(), source->WaterMarkRip(),
        source->RasterDepth(), source->PackingUnit(), rawBand);
    if (!made || !m_File.RewriteHeader(&keys, header, 0, text.get(), length + 1, &length, nullptr, 0, nullptr)
        || !m_File.WriteBandTables(true)) {
        // Only a file this writer opened is removed.
        if (m_File.FileIsOpen()) {
            m_File.Close(true);
            DeletePath(path);
        }
        return Refuse();
    }
    m_Bands = int(entries);
    m_Written = 0;
    m_Failed = false;
    return true;
}

bool CRIPPageBufferWriter::WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit)
{
    if (!m_File.FileIsOpen() || m_Failed || data == nullptr || lines < 0)
        return Refuse();
    int64_t row = RowBytes(width, depth, packingUnit);
    if (row < 0 || row * 8 > INT_MAX)
        return Refuse();
    if (!m_File.WriteBand(band, data, int(row * 8), lines))
        return Refuse();
    ++m_Written;
    return true;
}

bool CRIPPageBufferWriter::Close(bool abandon)
{
    if (abandon) {
        m_File.Close(true);
        return true;
    }
    if (!m_File.FileIsOpen())
        return false;
    bool complete = !m_Failed && m_Written == m_Bands;
    // The final tables, then the bytes on disk before anyone moves the file into place.
    bool written = m_File.WriteBandTables(true) && PlatformSync(m_File.GetRefNum()) == 0;
    bool closed = m_File.Close(true); // nothing is left in the buffer
    return complete && written && closed;
}
