// The page-buffer file of the test kind ("QVTEST"): a tiny format of our own,
// so that scans, job lists and views run on real files before the real
// formats land. Header-only, like TestKind.h.
//
// A file is a text header of "key value" lines, then the bands, raw:
//
//     QVTP 1
//     width 64                 height 64      depth 1    style 1   band 32
//     packing 0                family 5       negate 0   highbyte 0
//     xres 2400                yres 2400      version 1  compression 0
//     copies 1                 separations 4  jobnumber 12
//     page 3                   side Front     device Proofer
//     job 12. Brochure (K)     jobutf8 ...    setup Proof
//     channel 255 0 0 12.5 Cyan                  (red green blue coverage name)
//     end
//
// (one key a line; the texts run to the end of the line). The bands follow
// the "end" line: band-table entry i (band + separation x bands for style 4,
// else the band) holds rowBytes x lines bytes, uncompressed, in entry order.
// Every number is checked; a missing or malformed line is a corrupt header.
//
//     qvtest::STestPageFile page;
//     page.job = "12. Brochure (K)";
//     page.channels = {{"Black", 0, 0, 0, 35.0}};
//     qvtest::WriteTestPageFile(tree.Posix("Job.qvt"), page);
#pragma once

#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "raster/BandGeometry.h"
#include "foundation/Paths.h"
#include "raster/PageBuffer.h"
#include "raster/PageBufferWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace qvtest {

// One "channel" line of the header. ParseHeader accepts colours from 0 to 255 only, so values
// outside that range make a header it refuses.
struct STestChannel {
    std::string name;
    int red = 0;
    int green = 0;
    int blue = 0;
    double coverage = -1.0;
};

// Nothing here is checked when the file is built: values go into the header as given, so a test
// can describe a page the reader must refuse. The texts must not hold a line break, which would
// start a new header line.
struct STestPageFile {
    int width = 64;
    int height = 64;
    int depth = 1;
    int style = 1;
    int bandHeight = 32;
    int packing = 0;
    int family = 5;
    bool negate = false;
    bool highByteFirst = false;
    int xResolution = 2400;
    int yResolution = 2400;
    int version = 1;
    int compression = 0;
    int copies = 1;
    int separations = -1;
    int jobNumber = -1;
    int pageNumber = -1;
    std::string side;
    std::string device;
    std::string job;
    std::string jobUTF8;  // written when not empty
    std::string setup;    // written when not empty
    std::vector<STestChannel> channels{{"Black", 0, 0, 0, -1.0}};
    // Needs its own final line break: "width 5" without one runs into the end mark as "width
    // 5end", and ReadHeader then finds no end.
    std::string extraLines; // raw lines put before "end" (corrupt headers)
    bool withoutBands = false; // the header alone: a short file
};

constexpr int kTestPageHeaderMax = 65536;

inline int64_t TestPageRowBytes(STestPageFile const& f)
{
    // A packing of 0 stands for 32 at depth 1 and for 4 at any other depth. The bands are sized
    // with that value, so it must agree with what the reader holds in m_PackingUnit when
    // ReadBandTable runs.
    int packing = f.packing != 0 ? f.packing : (f.depth == 1 ? 32 : 4);
    return StoredRowBytes(f.width, static_cast<int64_t>(f.channels.size()), f.depth, f.style, packing);
}

// The header text and the bands (all zero) of a page file.
inline std::string TestPageFileBytes(STestPageFile const& f)
{
    // ReadHeader compares these 7 bytes and ParseHeader skips them by starting at 7, so all three
    // places change together.
    std::string h = "QVTP 1\n";
    // The space is written even before an empty value, as in "side ", because ParseHeader refuses
    // a line without one.
    auto line = [&](char const* key, std::string const& value) { h += std::string(key) + " " + value + "\n"; };
    auto number = [&](char const* key, long long value) { line(key, std::to_string(value)); };
    // ParseHeader expects exactly 17 number lines, the ones from here to "page". A new one also
    // needs an entry in NumberField and a higher count in ParseHeader.
    number("width", f.width);
    number("height", f.height);
    number("depth", f.depth);
    number("style", f.style);
    number("band", f.bandHeight);
    number("packing", f.packing);
    number("family", f.family);
    number("negate", f.negate ? 1 : 0);
    number("highbyte", f.highByteFirst ? 1 : 0);
    number("xres", f.xResolution);
    number("yres", f.yResolution);
    number("version", f.version);
    number("compression", f.compression);
    number("copies", f.copies);
    number("separations", f.separations);
    number("jobnumber", f.jobNumber);
    number("page", f.pageNumber);
    line("side", f.side);
    line("device", f.device);
    line("job", f.job);
    if (!f.jobUTF8.empty())
        line("jobutf8", f.jobUTF8);
    if (!f.setup.empty())
        line("setup", f.setup);
    for (STestChannel const& c : f.channels) {
        char coverage[64];
        std::snprintf(coverage, sizeof coverage, "%.17g", c.coverage);
        line("channel", std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + " " +
                            coverage + " " + c.name);
    }
    h += f.extraLines;
    h += "end\n";
    // A page with no area or no channels has no bands to size, so its file ends after the header.
    if (f.withoutBands || f.width <= 0 || f.height <= 0 || f.channels.empty())
        return h;
    int64_t rowBytes = TestPageRowBytes(f);
    // Style 4 stores each channel as a plane of its own: four channels of height 64 give 256 rows.
    // The other styles count one plane and leave the channels to StoredRowBytes.
    int64_t planes = f.style == 4 ? static_cast<int64_t>(f.channels.size()) : 1;
    if (rowBytes > 0)
        h.append(static_cast<size_t>(rowBytes * f.height * planes), '\0');
    return h;
}

inline void WriteTestPageFile(std::string const& posixPath, STestPageFile const& f)
{
    std::string bytes = TestPageFileBytes(f);
    // Binary mode writes the line breaks unchanged; ReadHeader looks for bare "\n" and would not
    // recognise translated ones.
    std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class CTestKindPageWriter;

// The reader of these files.
class CTestKindPageBuffer : public CPageBuffer {
public:
    CTestKindPageBuffer() = default;
    ~CTestKindPageBuffer() override { m_File.Close(); }

    bool OpenFile(CConnection*, char const* path) override
    {
        if (!m_File.Open(path, 1))
            return ReportError("File open error.");
        return true;
    }
    bool CloseFile() override { return m_File.Close(); }
    CPageBufferWriter* NewPageBufferWriter() override;
    CPageBuffer* NewPageBuffer() override { return new (std::nothrow) CTestKindPageBuffer; }

    bool ReadHeader() override
    {
        // A piece at a time up to the longest header: headers are short, and
        // the crash sweeps open every page of their folders at every step.
        if (!m_File.SetPosition(0))
            return ReportError("Corrupt Image (Header Read error).");
        std::string text;
        size_t end = std::string::npos;
        while (end == std::string::npos && text.size() < size_t(kTestPageHeaderMax)) {
            char piece[4096];
            unsigned const want = unsigned(std::min(sizeof piece, size_t(kTestPageHeaderMax) - text.size()));
            int const n = m_File.Read(piece, want);
            if (n < 0)
                return ReportError("Corrupt Image (Header Read error).");
            // The end mark is 5 characters long and may be split between two pieces. Stepping back
            // 4 still finds it: with 4096 characters held, the search starts at 4092 instead of
            // going over everything again.
            size_t const from = text.size() < 4 ? 0 : text.size() - 4;
            text.append(piece, size_t(n));
            end = text.find("\nend\n", from);
            // A short read is taken as the end of the file, so no further piece is tried; the
            // search above has already covered what arrived.
            if (unsigned(n) < want)
                break;
        }
        if (text.compare(0, 7, "QVTP 1\n") != 0 || end == std::string::npos)
            return ReportError("Corrupt Image (Header Read error).");
        // The line break before "end" stays in the header, so each line ParseHeader cuts has one.
        // With that break at 300, the header is 301 bytes and the bands start at 305, past the 5
        // characters of the mark.
        m_Header = text.substr(0, end + 1);
        m_DataOffset = static_cast<int64_t>(end + 5);
        return true;
    }

    // Works on the text ReadHeader left in m_Header. Numbers and texts go into the page buffer's
    // fields line by line, while the channels are collected first and applied once all lines have
    // passed.
    bool ParseHeader(bool) override
    {
        std::vector<STestChannel> channels;
        size_t at = 7; // past the first line
        int seen = 0;
        while (at < m_Header.size()) {
            size_t eol = m_Header.find('\n', at);
            std::string lineText = m_Header.substr(at, eol - at);
            at = eol + 1;
            size_t space = lineText.find(' ');
            if (space == std::string::npos)
                return Corrupt("Header");
            std::string key = lineText.substr(0, space);
            std::string value = lineText.substr(space + 1);
            if (key == "channel") {
                STestChannel c;
                char* p = value.data();
                long rgb[3];
                for (long& v : rgb) {
                    // Integer moves p past the number and one space: in "255 0 0 12.5 Cyan" the
                    // three calls leave p at "12.5 Cyan".
                    if (!Integer(&p, &v) || v < 0 || v > 255)
                        return Corrupt("Colorant");
                }
                c.red = int(rgb[0]);
                c.green = int(rgb[1]);
                c.blue = int(rgb[2]);
                errno = 0;
                char* after = nullptr;
                c.coverage = std::strtod(p, &after);
                if (after == p || errno != 0 || *after != ' ')
                    return Corrupt("Colorant");
                c.name = after + 1;
                channels.push_back(c);
                // Tested after adding, so 256 channels pass and the 257th is refused.
                if (channels.size() > 256)
                    return Corrupt("ChannelCount");
                continue;
            }
            if (key == "side" || key == "device" || key == "job" || key == "jobutf8" || key == "setup") {
                char*& field = key == "side" ? m_PageSide
                             : key == "device" ? m_DevName
                             : key == "job" ? m_JobName
                             : key == "jobutf8" ? m_JobNameUTF8
                                                : m_PageSetup;
                if (!SetHeaderString(field, value.c_str()))
                    return false;
                continue;
            }
            long v = 0;
            char* p = value.data();
            // Integer has skipped one space after the number, so "64 " passes, while "64x" and "64
            // x" leave text behind and are refused.
            if (!Integer(&p, &v) || *p != 0)
                return Corrupt("Header");
            int* target = NumberField(key);
            if (target == nullptr)
                return Corrupt("Header");
            *target = static_cast<int>(v);
            ++seen;
        }
        // One number line missing gives 16 and one extra gives 18, and both are refused. Text
        // lines are not counted, so a header without them passes.
        if (seen != 17 || channels.empty())
            return Corrupt("Header");
        m_Channels = channels;
        m_ChannelCount = static_cast<int>(channels.size());
        m_ImageNegate = m_Negate != 0;
        m_HighByteFirst = m_HighByte != 0;
        if (!CreateColorEntries())
            return false;
        for (int i = 0; i < m_ChannelCount; ++i) {
            STestChannel const& c = channels[size_t(i)];
            uint8_t rgb[3] = {uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue)};
            if (!SetColorName(i, c.name.c_str()))
                return false;
            SetColorantRGB(i, rgb, false);
            SetAreaCoverage(i, c.coverage);
        }
        return true;
    }

    // The format stores no table, so the check is only that the file is long enough for all the
    // bands; a longer file passes. It needs the fields ParseHeader filled, and BandSize and
    // ReadRawBand need the row size it sets.
    bool ReadBandTable(bool) override
    {
        int64_t rowBytes = StoredRowBytes(m_ImageWidth, m_ChannelCount, m_RasterDepth, m_InterleavingStyle,
                                          m_PackingUnit);
        int64_t planes = m_InterleavingStyle == 4 ? m_ChannelCount : 1;
        int64_t size = m_File.GetSize();
        if (rowBytes <= 0 || size < m_DataOffset + rowBytes * m_ImageHeight * planes)
            return Corrupt("Band Table");
        m_RowBytes = rowBytes;
        return true;
    }
    // The index runs through the bands of plane 0, then of plane 1 and so on. The planes are
    // divided alike, so the remainder is enough to find the height. A negative index or a page
    // without bands gives 0.
    int BandSize(int index) override
    {
        int bands = BandCount();
        if (bands <= 0 || index < 0)
            return 0;
        int band = index % bands;
        int64_t lines = m_BandHeight;
        // The last band may be short: with height 70 and bands of 32, band 2 would end at 96, so
        // it holds 70 - 64 = 6 lines.
        if (int64_t(band + 1) * m_BandHeight > m_ImageHeight)
            lines = m_ImageHeight - int64_t(band) * m_BandHeight;
        return static_cast<int>(m_RowBytes * lines);
    }
    bool ReadRawBand(int index, void* dest, unsigned size) override
    {
        int bands = BandCount();
        if (bands <= 0 || index < 0)
            return ReportError("File read error.");
        int band = index % bands;
        int plane = index / bands;
        // Planes lie one image height apart, since the last band of each is stored short. With
        // height 70 and 3 bands of up to 32 lines, index 4 is band 1 of plane 1 and starts at row
        // 70 + 32 = 102.
        int64_t offset = m_DataOffset + (int64_t(plane) * m_ImageHeight + int64_t(band) * m_BandHeight) * m_RowBytes;
        if (!m_File.SetPosition(offset) || m_File.Read(dest, size) != static_cast<int>(size))
            return ReportError("File read error.");
        return true;
    }
    bool BandCompressed(int) override { return false; }
    bool DecompressBand(void*, int, int, void const*, int, bool, int) override { return false; }

private:
    // Reads one decimal number, then steps over a single space. On failure neither the value nor
    // the position changes. The bounds matter where long is 64 bits wide, as the results are
    // stored as int.
    static bool Integer(char** p, long* value)
    {
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(*p, &end, 10);
        if (end == *p || errno != 0 || v < -2147483647L - 1 || v > 2147483647L)
            return false;
        *value = v;
        *p = *end == ' ' ? end + 1 : end;
        return true;
    }
    bool Corrupt(char const* what)
    {
        std::string text = std::string("Corrupt Image (") + what + " error).";
        return ReportError(text.c_str());
    }
    // Returns an address so that ParseHeader can store a number whatever its key; null marks an
    // unknown key, which makes the header corrupt. The keys must match those TestPageFileBytes
    // writes.
    int* NumberField(std::string const& key)
    {
        if (key == "width") return &m_ImageWidth;
        if (key == "height") return &m_ImageHeight;
        if (key == "depth") return &m_RasterDepth;
        if (key == "style") return &m_InterleavingStyle;
        if (key == "band") return &m_BandHeight;
        if (key == "packing") return &m_PackingUnit;
        if (key == "family") return &m_ColorantFamily;
        if (key == "negate") return &m_Negate;
        if (key == "highbyte") return &m_HighByte;
        if (key == "xres") return &m_XResolution;
        if (key == "yres") return &m_YResolution;
        if (key == "version") return &m_Version;
        if (key == "compression") return &m_CompType;
        if (key == "copies") return &m_CtCopies;
        if (key == "separations") return &m_SeparationCount;
        if (key == "jobnumber") return &m_JobNumber;
        if (key == "page") return &m_PageNumber;
        return nullptr;
    }

    CFileIO m_File;
    std::string m_Header;
    int64_t m_DataOffset = 0;
    int64_t m_RowBytes = 0;
    int m_Negate = 0;
    int m_HighByte = 0;
    std::vector<STestChannel> m_Channels;
};

// The writer of these files: a one-channel page of the source's kind of
// data (depth, byte order, polarity, family, names) in the output geometry,
// the colour name given, the bands as WriteBand gets them. Every step is a
// real file call, so the fault layer reaches each one.
//
// Scripted failures for tests: failOpen, failWriteBand (the band index that
// fails), failClose (Close(false) reports an incomplete file).
class CTestKindPageWriter : public CPageBufferWriter {
public:
    CTestKindPageWriter() = default;
    ~CTestKindPageWriter() override { m_File.Close(); }

    // Turns the source page into a header, writes it and leaves the file open for WriteBand to
    // append to. The line and band counts start again from zero here.
    bool Open(CConnection*, char const* path, char const* colorName, CPageBuffer* source) override
    {
        ++opens;
        if (failOpen || source == nullptr || path == nullptr)
            return false;
        SWriterGeometry const g = Geometry(*source);
        STestPageFile f;
        f.width = int(g.ImageWidth);
        f.height = int(g.ImageHeight);
        f.depth = source->RasterDepth();
        f.style = 1;
        f.bandHeight = int(g.BandHeight);
        f.packing = source->PackingUnit();
        f.family = source->ColorantFamily();
        f.negate = source->ImageNegate();
        f.highByteFirst = source->HighByteFirst();
        f.xResolution = int(source->XResolution(false));
        f.yResolution = int(source->YResolution(false));
        f.version = source->Version();
        f.copies = source->CtCopies();
        f.separations = source->SeparationCount();
        f.jobNumber = source->JobNumber();
        f.pageNumber = source->PageNumber();
        f.side = source->PageSide() != nullptr ? source->PageSide() : "";
        f.device = source->DevName() != nullptr ? source->DevName() : "";
        f.job = source->JobName() != nullptr ? source->JobName() : "";
        uint8_t const* rgb = source->ColorantRGB(0, false);
        f.channels = {{colorName != nullptr ? colorName : "", rgb[0], rgb[1], rgb[2], -1.0}};
        // Only the header text is wanted, as the bands come through WriteBand. Without this,
        // TestPageFileBytes would put zero bands in front of them.
        f.withoutBands = true;
        m_RowBytes = TestPageRowBytes(f);
        m_Lines = 0;
        m_Height = f.height;
        m_NextBand = 0;
        if (!FileExists(path) && !CreateEmptyFile(const_cast<char*>(path)))
            return false;
        if (!m_File.Open(path, kFileWrite | kFileTruncate)) {
            m_File.Close();
            return false;
        }
        std::string const header = TestPageFileBytes(f);
        return m_File.Write(header.data(), unsigned(header.size())) == int(header.size());
    }

    // Takes the bands strictly in order from 0, because each is appended with no seek to its
    // place. A band that is out of turn, has another row size or runs past the page height is
    // refused.
    bool WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit) override
    {
        ++bandsWritten;
        if (band == failWriteBand || band != m_NextBand || lines <= 0 || !m_File.FileIsOpen())
            return false;
        int64_t const rowBytes = RowBytes(width, depth, packingUnit);
        if (rowBytes != m_RowBytes || m_Lines + lines > m_Height)
            return false;
        int64_t const bytes = rowBytes * lines;
        ++m_NextBand;
        m_Lines += lines;
        return m_File.Write(data, unsigned(bytes)) == int(bytes);
    }

    // Closes the file in either case, but returns true only for a finished page: with a height of
    // 64 and one band of 32 lines written, Close(false) is false. Close(true) returns false as
    // well.
    bool Close(bool abandon) override
    {
        ++closes;
        bool const complete = abandon || m_Lines == m_Height;
        bool const closed = m_File.Close();
        return !abandon && !failClose && complete && closed;
    }

    bool failOpen = false;
    int failWriteBand = -1;
    bool failClose = false;
    // These count calls, including the ones refused or scripted to fail.
    int opens = 0;
    int bandsWritten = 0;
    int closes = 0;

private:
    CFileIO m_File;
    int64_t m_RowBytes = 0;
    int64_t m_Lines = 0;
    int64_t m_Height = 0;
    int m_NextBand = 0;
};

// Scripted for the next writers made (tests).
struct STestWriterScript {
    bool failOpen = false;
    int failWriteBand = -1;
    bool failClose = false;
    int failCloseOfWriter = -1; // the n-th writer made (from 0) fails its Close(false)
    int made = 0;
};
// One object serves the whole program, so the settings and the number of writers made last until a
// test resets them.
inline STestWriterScript& TestWriterScript()
{
    static STestWriterScript script;
    return script;
}

inline CPageBufferWriter* CTestKindPageBuffer::NewPageBufferWriter()
{
    auto* writer = new (std::nothrow) CTestKindPageWriter;
    if (writer == nullptr)
        return nullptr;
    STestWriterScript& script = TestWriterScript();
    writer->failOpen = script.failOpen;
    writer->failWriteBand = script.failWriteBand;
    // Compared before made goes up, so the first writer is number 0: with failCloseOfWriter at 1,
    // the second one fails its close.
    writer->failClose = script.failClose || script.failCloseOfWriter == script.made;
    ++script.made;
    return writer;
}

} // namespace qvtest
