/*
 * Reads a PGB raster page from a file or a block of memory: first its text header, then its band
 * tables, then its bands. ReadHeader finds the end marker and keeps the text and the offset of the
 * data behind it; ParseHeader turns that text into the page's fields; ReadBandTable uses those
 * fields to locate, convert and check the size and offset tables. The band methods then index
 * these tables, so the three steps must run in that order. Source offsets are absolute, so no step
 * depends on where an earlier read stopped.
 */
#include "raster/PGBPageBuffer.h"

#include "foundation/ByteOrder.h"
#include "foundation/Dialogs.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "foundation/codecs/PGBCodec.h"
#include "raster/PGBFormat.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

// ---- Sources ----------------------------------------------------------------------------

int CPGBFileSource::ReadAt(int64_t offset, void* buffer, unsigned n)
{
    // A closed file, a negative offset and a failed seek all give -1, which callers keep apart
    // from a short read.
    if (!m_File.FileIsOpen() || offset < 0 || !m_File.SetPosition(offset))
        return -1;
    return m_File.Read(buffer, n);
}

int64_t CPGBFileSource::Size() { return m_File.FileIsOpen() ? m_File.GetSize() : -1; }

// Follows the same contract as the file source: -1 for a bad offset, otherwise the bytes
// delivered, which may be fewer than asked. With 10 bytes of data, offset 8 and n 5 give 2; offset
// 10 gives 0.
int CPGBMemorySource::ReadAt(int64_t offset, void* buffer, unsigned n)
{
    if (offset < 0)
        return -1;
    if (uint64_t(offset) >= m_Size)
        return 0;
    // The end was ruled out above, so this subtraction cannot wrap and left is at least 1.
    size_t left = m_Size - size_t(offset);
    size_t count = n < left ? n : left;
    // The count is returned as an int, so a larger request is cut short rather than turned into a
    // negative number that would read as a failure.
    if (count > size_t(INT_MAX))
        count = size_t(INT_MAX);
    std::memcpy(buffer, m_Data + offset, count);
    return int(count);
}

// ---- The header keys --------------------------------------------------------------------------

namespace {

// Selects the token reader that ParseKeys uses for the value after a key.
enum Value_Type { kBooleanValue, kIntegerValue, kRealValue, kStringValue, kColorantsValue };

// What a value must be: the int fields hold any 32-bit value unless stated;
// two keys are only compared and take any value.
enum Check_Type { kAnyInt, kAnyValue, kNotNegative, kPositive, kDepth, kStyle, kColorType, kFalse, kPacking, kChannels };

// One header key: how its value is read, what it must satisfy and how errors name it. The message
// name can differ from the key, as /MaxBand is reported as BandCount.
struct SKey {
    char const* key;
    Value_Type type;
    Check_Type check;
    char const* name; // in the messages
};

// In the order they are handled.
enum {
    // The order matters where one key needs another: kNumChannels comes before kColorants because
    // ParseColorants creates and bounds its entries by m_ChannelCount.
    kHighByteFirst, kBytesInLine, kBytesInBand, kPageNumber, kXResolution, kYResolution, kImageHeight, kImageWidth,
    kDataWidth, kMediaWidth, kMediaHeight, kTrimStart, kTrimEnd, kMaxBand, kRasterDepth, kRasterFormat, kJobNumber,
    kNumSeparations, kCompressed, kBandHeight, kFFFF, kJobName, kInterleavingStyle, kNumChannels, kColorants,
    kCtCopies, kPageHeaderVersion, kColorTypeKey, kRunLength, kColorantFamily, kDeviceName, kXResFrac, kYResFrac,
    kImageNegate, kPageSide, kPageSetup, kJobNameUTF8, kPackingUnit, kPlugin, kKeyCount
};

// Rows must stand in the order of the enum above, since ParseKeys uses one number both as row and
// as case label. A new key needs an enum value, a row at the same place and a case. /Colorants has
// no message name because ParseColorants reports its own errors.
SKey const kKeys[kKeyCount] = {
    {"/HighByteFirst", kBooleanValue, kAnyValue, "HighByteFirst"},
    {"/BytesInLine", kIntegerValue, kAnyInt, "BytesInLine"},
    {"/BytesInBand", kIntegerValue, kAnyInt, "BytesInBand"},
    {"/PageNumber", kIntegerValue, kNotNegative, "PageNumber"},
    {"/XResolution", kIntegerValue, kNotNegative, "XResolution"},
    {"/YResolution", kIntegerValue, kNotNegative, "YResolution"},
    {"/ImageHeight", kIntegerValue, kPositive, "ImageHeight"},
    {"/ImageWidth", kIntegerValue, kPositive, "ImageWidth"},
    {"/DataWidth", kIntegerValue, kAnyInt, "DataWidth"},
    {"/MediaWidth", kIntegerValue, kAnyInt, "MediaWidth"},
    {"/MediaHeight", kIntegerValue, kAnyInt, "MediaHeight"},
    {"/TrimStart", kIntegerValue, kAnyInt, "TrimStart"},
    {"/TrimEnd", kIntegerValue, kAnyInt, "TrimEnd"},
    {"/MaxBand", kIntegerValue, kAnyInt, "BandCount"},
    {"/RasterDepth", kIntegerValue, kDepth, "RasterDepth"},
    {"/RasterFormat", kIntegerValue, kAnyInt, "RasterFormat"},
    {"/JobNumber", kIntegerValue, kNotNegative, "JobNumber"},
    {"/NumSeparations", kIntegerValue, kAnyInt, "SeparationCount"},
    {"/Compressed", kIntegerValue, kAnyValue, "Compressed"},
    {"/BandHeight", kIntegerValue, kPositive, "BandHeight"},
    {"/FFFF", kIntegerValue, kAnyValue, "FFFF"},
    {"/JobName", kStringValue, kAnyValue, "JobName"},
    {"/InterleavingStyle", kIntegerValue, kStyle, "InterleavingStyle"},
    {"/NumChannels", kIntegerValue, kChannels, "ChannelCount"},
    {"/Colorants", kColorantsValue, kAnyValue, nullptr},
    {"/CtCopies", kIntegerValue, kNotNegative, "CtCopies"},
    {"/PageHeaderVersion", kIntegerValue, kPositive, "Version"},
    {"/ColorType", kIntegerValue, kColorType, "ColorType"},
    {"/RunLength", kBooleanValue, kFalse, "RunLength"},
    {"/ColorantFamily", kStringValue, kAnyValue, "ColorantFamily"},
    {"/DeviceName", kStringValue, kAnyValue, "DevName"},
    {"/XResFrac", kRealValue, kNotNegative, "XResFrac"},
    {"/YResFrac", kRealValue, kNotNegative, "YResFrac"},
    {"/ImageNegate", kBooleanValue, kAnyValue, "ImageNegate"},
    {"/PageSide", kStringValue, kAnyValue, "PageSide"},
    {"/PageSetup", kStringValue, kAnyValue, "PageSetup"},
    {"/JobNameUTF8", kStringValue, kAnyValue, "JobNameUTF8"},
    {"/PackingUnit", kIntegerValue, kPacking, "PackingUnit"},
    {"/Plugin", kStringValue, kAnyValue, "Plugin"},
};

// Takes the value as 64 bits so that it is judged before it is narrowed: 4294967297 would become 1
// as an int and pass as a depth, but here it is refused.
bool IntegerPasses(Check_Type check, int64_t v)
{
    switch (check) {
    case kAnyValue: return true;
    case kAnyInt: return v >= INT_MIN && v <= INT_MAX;
    case kNotNegative: return v >= 0 && v <= INT_MAX;
    case kPositive: return v > 0 && v <= INT_MAX;
    case kDepth: return v == 1 || v == 8;
    case kStyle: return v >= 1 && v <= 4;
    case kColorType: return v >= 0 && v <= 6;
    case kPacking: return v == 4 || v == 8 || v == 32 || v == 64;
    case kChannels: return v > 0 && v <= kPGBMostChannels;
    // kFalse ends up here; it belongs to a boolean key, which ParseKeys tests itself.
    default: return false;
    }
}

int FamilyOf(char const* name)
{
    // The position in this list is the family number that is stored, so the order has to agree
    // with the kFamily constants. The comparison is exact, including case.
    static char const* const kFamilies[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "DeviceLab", "DeviceXYZ"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(name, kFamilies[i]) == 0)
            return i;
    return kFamilyOther;
}

// The cursor just past a key found at `at`.
char* After(char* text, int at, char const* key) { return text + at + StringLength(key); }

// Skips white space; true (and past it) when the next character is c.
bool Expect(char** cursor, char c)
{
    // Works on a copy of the cursor, so on a mismatch the caller's cursor stays where it was,
    // before the white space.
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    if (*p != c)
        return false;
    *cursor = p + 1;
    return true;
}

// The byte of a colour component given from 0 to 1.
uint8_t ComponentByte(double v)
{
    // Rounds to the nearest step: 0.5 gives 128, and 1.0 gives 255.5, which is held at 255 below.
    double x = v * 255.0 + 0.5;
    // Written as a negated comparison so that a NaN also yields 0 instead of reaching the cast.
    if (!(x >= 0.0))
        return 0;
    return x >= 255.0 ? 255 : uint8_t(x);
}

} // namespace

CPGBPageBuffer::~CPGBPageBuffer() { ReleaseBandTables(); }

// Clears the pointers and the count along with the memory, so that a repeated release cannot free
// a block twice and the index checks of the accessors find no entries.
void CPGBPageBuffer::ReleaseBandTables()
{
    FreeMemory(m_BandSizes);
    FreeMemory(m_BandOffsets);
    m_BandSizes = nullptr;
    m_BandOffsets = nullptr;
    m_TableEntries = 0;
}

bool CPGBPageBuffer::Report(char const* message) { return ReportError(TranslateMessage(message)); }

// For a value that could not be read or a required token that is absent; RangeError is for a value
// that was read but is not allowed. The name appears in the text, as in "Corrupt Image (parse
// error: Channel Scan)."
bool CPGBPageBuffer::ParseError(char const* name)
{
    char message[160];
    FormatString(message, sizeof message, "Corrupt Image (parse error: %s).", name);
    return Report(message);
}

bool CPGBPageBuffer::RangeError(char const* name)
{
    char message[160];
    FormatString(message, sizeof message, "Corrupt Image (%s error).", name);
    return Report(message);
}

// Band reads and decompression fail through here. While down-sampling they return false without a
// message; header and table errors call Report directly and are shown in that mode too.
bool CPGBPageBuffer::ReadFailure(char const* message)
{
    if (ModeFlags() == kModeDownSample)
        return false;
    return Report(message);
}

// Reads n bytes at offset in pieces the source can count; *got the bytes had.
bool CPGBPageBuffer::ReadAt(int64_t offset, void* buffer, unsigned n, int* got)
{
    CPGBSource* source = Source();
    *got = 0;
    if (source == nullptr)
        return false;
    // A piece of 2^30 bytes fits the int that a source returns, while n itself may go up to the
    // full unsigned range.
    constexpr unsigned kPiece = 1u << 30;
    unsigned done = 0;
    while (done < n) {
        unsigned piece = n - done < kPiece ? n - done : kPiece;
        int r = source->ReadAt(offset + done, static_cast<char*>(buffer) + done, piece);
        if (r < 0)
            return false;
        // The count is updated after each piece, so a caller still learns how much arrived when a
        // later piece fails.
        done += unsigned(r);
        *got = done > unsigned(INT_MAX) ? INT_MAX : int(done);
        // A short piece is taken as the end of the data and fails the whole read; this also ends
        // the loop when a source returns 0.
        if (unsigned(r) < piece)
            return false;
    }
    return true;
}

// ---- Header ----------------------------------------------------------------------------------

bool CPGBPageBuffer::ReadHeader()
{
    // Working buffer for the largest header accepted; only the part up to the marker is copied out
    // at the end.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPGBHeaderReadLimit + 1]);
    if (buffer == nullptr)
        return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    char* text = buffer.get();
    CPGBSource* source = Source();
    int previous = 0;
    int want = kPGBFirstHeaderRead;
    int end = -1;   // where the tables start
    int marker = 0; // where the marker starts
    for (;;) {
        // Each pass reads again from offset 0 with a larger size, so text always holds the whole
        // beginning and got is the total, not an increment.
        int got = source != nullptr ? source->ReadAt(0, text, unsigned(want)) : -1;
        if (got <= 0)
            return Report("File read error (header).");
        // No more bytes than last time means the data ended before a marker was found; without
        // this test a short file would loop forever.
        if (got <= previous)
            return Report("File read error (header loop).");
        previous = got;
        // Either sign is enough to go on. Testing on the first pass turns away other kinds of
        // files before more is read.
        if (FindPGBBytes(text, got, "/PGB", 4) < 0 && FindPGBBytes(text, got, "<<", 2) < 0)
            return Report("Unknown image type (header).");
        // The marker must lie wholly within the bytes read. If only its start has arrived, the
        // search falls through and the next, larger read sees it complete.
        int64_t s = FindPGBBytes(text, got, kPGBEndMarkerStart, sizeof kPGBEndMarkerStart - 1);
        if (s >= 0 && s + kPGBEndMarkerLength <= got) {
            marker = int(s);
            end = marker + kPGBEndMarkerLength;
        } else {
            // The last byte of the old marker is not compared but does count towards its length,
            // so the data begins one byte after the matched part.
            s = FindPGBBytes(text, got, kPGBOldMarker, kPGBOldMarkerLength - 1);
            if (s >= 0 && s + kPGBOldMarkerLength <= got) {
                marker = int(s);
                end = marker + kPGBOldMarkerLength;
            }
        }
        if (end >= 0)
            break;
        if (got >= kPGBHeaderReadLimit)
            return Report("Corrupt Image (header).");
        // Grows by one step but never past the limit, which is also the size of the buffer.
        want = got + kPGBHeaderReadStep < kPGBHeaderReadLimit ? got + kPGBHeaderReadStep : kPGBHeaderReadLimit;
    }
    // Line ends before the marker are left out of the searchable length but do not move the data
    // offset. With the marker at 500 after "\r\n", the length is 498 and the data still starts at
    // 500 plus the marker's length.
    int length = marker;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    // The copy is made before the old text is deleted, so a failed allocation leaves the previous
    // header in place.
    char* header = new (std::nothrow) char[size_t(end) + 1];
    if (header == nullptr)
        return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    std::memcpy(header, text, size_t(end));
    // Expect and the token readers are given no end position, so the text has to be terminated.
    header[end] = 0;
    delete[] m_HeaderText;
    m_HeaderText = header;
    m_HeaderLength = length;
    m_DataOffset = end;
    return true;
}

// Runs after ReadHeader. The keys come first, then for versions up to 14 the old colour keys,
// which replace depth, style, family and channel count; the checks and adjustments below therefore
// see the final values.
bool CPGBPageBuffer::ParseHeader(bool)
{
    if (m_HeaderText == nullptr)
        return Report("Corrupt Image (header).");
    if (!ParseKeys())
        return false;
    if (m_PageSide == nullptr && !SetHeaderString(m_PageSide, ""))
        return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    if (m_PageSetup == nullptr && !SetHeaderString(m_PageSetup, ""))
        return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    if (m_Version <= 14 && !ParseOldColorKeys())
        return false;
    // Nothing is divided by or sized from a count the header left at 0.
    if (m_ImageHeight <= 0)
        return RangeError("ImageHeight");
    if (m_BandHeight <= 0)
        return RangeError("BandHeight");
    if (m_ChannelCount <= 0)
        return RangeError("ChannelCount");
    // In style 4 the count covers the bands of every channel, so 40 bands in 4 channels become 10.
    // The channel count was checked above, which keeps this from dividing by zero.
    if (m_InterleavingStyle == 4)
        m_MaxBand /= m_ChannelCount;
    // Three conditions together: 8-bit data with a unit of 8 is handled as a unit of 4 only when
    // the plugin name ended in ".i32".
    if (m_RasterDepth == 8 && m_PackingUnit == 8 && m_Plugin32)
        m_PackingUnit = 4;
    m_CompType = m_Compressed ? 3 : 1;
    // Every channel has an entry, described or not.
    if (m_ColorEntries == nullptr && !CreateColorEntries())
        return false;
    return true;
}

// Finds the position of each key in one search, then reads the values in table order whatever
// their order in the text. An absent key is skipped and its field keeps the value it had.
bool CPGBPageBuffer::ParseKeys()
{
    char* text = m_HeaderText;
    int length = m_HeaderLength;
    char const* names[kKeyCount];
    int offsets[kKeyCount];
    for (int k = 0; k < kKeyCount; ++k)
        names[k] = kKeys[k].key;
    FindPGBTokens(text, 0, length, names, kKeyCount, offsets);

    for (int k = 0; k < kKeyCount; ++k) {
        if (offsets[k] < 0)
            continue;
        SKey const& key = kKeys[k];
        char* p = After(text, offsets[k], key.key);
        int64_t n = 0;
        double real = 0.0;
        char flag = 0;
        char* string = nullptr;
        switch (key.type) {
        case kBooleanValue:
            if (!ReadBooleanToken(&p, &flag))
                return ParseError(key.name);
            // A header may state /RunLength as long as it is false; true stops the parse.
            if (key.check == kFalse && flag != 0)
                return Report("Image format (RLE) not supported.");
            break;
        case kIntegerValue:
            if (!ReadPGBInteger(&p, &n))
                return ParseError(key.name);
            if (!IntegerPasses(key.check, n))
                return RangeError(key.name);
            break;
        case kRealValue:
            if (!ReadRealToken(&p, &real))
                return ParseError(key.name);
            // The negated comparison refuses NaN as well as negative numbers, and isfinite refuses
            // infinity.
            if (!(real >= 0.0) || !std::isfinite(real))
                return RangeError(key.name);
            break;
        case kStringValue:
            if (!ReadStringToken(&p, &string))
                return ParseError(key.name);
            break;
        case kColorantsValue:
            if (!ParseColorants(p))
                return false;
            // ParseColorants has stored its results in the colour entries, so there is no single
            // value to assign below.
            continue;
        }
        int value = int(n); // checked above for every int field
        // String fields only note their destination here; the one SetHeaderString call after the
        // switch copies the text and handles lack of memory for them.
        char** copy = nullptr;
        switch (k) {
        case kHighByteFirst: m_HighByteFirst = flag != 0; break;
        case kBytesInLine: m_BytesInLine = value; break;
        case kBytesInBand: m_BytesInBand = value; break;
        case kPageNumber: m_PageNumber = value; break;
        case kXResolution: m_XResolution = value; break;
        case kYResolution: m_YResolution = value; break;
        case kImageHeight: m_ImageHeight = value; break;
        case kImageWidth: m_ImageWidth = value; break;
        case kDataWidth: m_DataWidth = value; break;
        case kMediaWidth: m_MediaWidth = value; break;
        case kMediaHeight: m_MediaHeight = value; break;
        case kTrimStart: m_TrimStart = value; break;
        case kTrimEnd: m_TrimEnd = value; break;
        case kMaxBand: m_MaxBand = value; break;
        case kRasterDepth: m_RasterDepth = value; break;
        case kRasterFormat: m_RasterFormat = value; break;
        case kJobNumber: m_JobNumber = value; break;
        case kNumSeparations: m_SeparationCount = value; break;
        // Compares the 64-bit n, not value: this key and /FFFF are not range checked, so the
        // narrowed int could match by accident.
        case kCompressed: m_Compressed = n != -1; break;
        case kBandHeight: m_BandHeight = value; break;
        case kFFFF: m_WaterMarkRip = n != 10000; break;
        case kJobName: copy = &m_JobName; break;
        case kInterleavingStyle: m_InterleavingStyle = value; break;
        case kNumChannels: m_ChannelCount = value; break;
        case kCtCopies: m_CtCopies = value; break;
        case kPageHeaderVersion: m_Version = value; break;
        case kColorTypeKey: m_ColorType = value; break;
        case kRunLength: break;
        case kColorantFamily: m_ColorantFamily = FamilyOf(string); break;
        case kDeviceName: copy = &m_DevName; break;
        case kXResFrac: m_XResFrac = real; break;
        case kYResFrac: m_YResFrac = real; break;
        case kImageNegate: m_ImageNegate = flag != 0; break;
        case kPageSide: copy = &m_PageSide; break;
        case kPageSetup: copy = &m_PageSetup; break;
        case kJobNameUTF8: copy = &m_JobNameUTF8; break;
        case kPackingUnit: m_PackingUnit = value; break;
        case kPlugin: {
            // At least five characters are needed, so "a.i32" counts but a bare ".i32" does not.
            int len = StringLength(string);
            m_Plugin32 = len >= 5 && std::strcmp(string + len - 4, ".i32") == 0;
            break;
        }
        }
        if (copy != nullptr && !SetHeaderString(*copy, string))
            return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    }
    return true;
}

// Walks the channel groups forward from the cursor. A group gives /Channel, /ColorantName and
// /sRGBOriginal in that order, then may give /AreaCoverage, and ends with ">>". Entries are filled
// by the index a group states, not by its place, so groups may come in any order and a repeated
// index overwrites the earlier one.
bool CPGBPageBuffer::ParseColorants(char* cursor)
{
    if (!CreateColorEntries())
        return false;
    char* text = m_HeaderText;
    int end = m_HeaderLength;
    int at = int(cursor - text);
    for (int i = 0; i < m_ChannelCount; ++i) {
        int found = FindPGBToken(text, at, end, "/Channel");
        // The first group is required, but fewer groups than channels are accepted; the remaining
        // entries stay as CreateColorEntries made them.
        if (found < 0)
            return i == 0 ? ParseError("Channel Find") : true;
        char* p = After(text, found, "/Channel");
        int64_t c = 0;
        if (!ReadPGBInteger(&p, &c))
            return ParseError("Channel Scan");
        // The index counts from 0 and is used directly on m_ColorEntries, so with 4 channels only
        // 0 to 3 may pass.
        if (c < 0 || c >= m_ChannelCount)
            return ParseError("Channel Index");
        CRIPColorEntry* entry = m_ColorEntries[c];

        found = FindPGBToken(text, int(p - text), end, "/ColorantName");
        if (found < 0)
            return ParseError("Colorant");
        p = After(text, found, "/ColorantName");
        char* name = nullptr;
        if (!ReadStringToken(&p, &name))
            return ParseError("Colorant Scan");
        if (name[0] == 0)
            return ParseError("Colorant Name");
        if (!entry->SetColorName(name))
            return false; // the copy has shown its message

        found = FindPGBToken(text, int(p - text), end, "/sRGBOriginal");
        if (found < 0)
            return ParseError("sRGBOriginal Find");
        p = After(text, found, "/sRGBOriginal");
        if (!Expect(&p, '['))
            return ParseError("sRGBOriginal Open");
        static char const* const kScan[3] = {"sRGBOriginal Scan 1", "sRGBOriginal Scan 2", "sRGBOriginal Scan 3"};
        for (int j = 0; j < 3; ++j) {
            double v = 0.0;
            if (!ReadRealToken(&p, &v))
                return ParseError(kScan[j]);
            entry->InkRGB[j] = ComponentByte(v);
        }

        found = FindPGBToken(text, int(p - text), end, "/AreaCoverage");
        if (found >= 0) {
            p = After(text, found, "/AreaCoverage");
            double coverage = 0.0;
            if (!ReadRealToken(&p, &coverage))
                return ParseError("AreaCoverage");
            entry->SetAreaCoverage(coverage);
        }

        found = FindPGBToken(text, int(p - text), end, ">>");
        if (found < 0)
            return ParseError("Channel End");
        // Steps over the two characters of ">>", so the next search starts behind this group.
        at = found + 2;
    }
    return true;
}

// Derives depth, style, family, channels and colour entries from the older keys, with m_ColorType
// choosing the layout. It must follow ParseKeys, which sets m_ColorType, and it discards entries
// already made from /Colorants.
bool CPGBPageBuffer::ParseOldColorKeys()
{
    char* text = m_HeaderText;
    int length = m_HeaderLength;
    static char const* const kOldKeys[4] = {"/ColorBits", "/ColorValues", "/ColorName", "/DeviceSpecifier"};
    int offsets[4];
    FindPGBTokens(text, 0, length, kOldKeys, 4, offsets);

    // The three arrays: their key's number names them in the messages.
    struct SArray {
        int key;
        int count;
        // Starts as zeros, which is what the code below sees when a key is absent.
        int64_t values[8];
    } arrays[3] = {{0, 4, {}}, {1, 4, {}}, {3, 8, {}}};
    for (SArray& a : arrays) {
        if (offsets[a.key] < 0)
            continue;
        char* p = After(text, offsets[a.key], kOldKeys[a.key]);
        char message[64];
        if (!Expect(&p, '[')) {
            FormatString(message, sizeof message, "ColorBits %d Find", a.key);
            return ParseError(message);
        }
        // The number of values is fixed: a missing one fails the scan and an extra one fails the
        // test for the closing bracket.
        for (int i = 0; i < a.count; ++i)
            if (!ReadPGBInteger(&p, &a.values[i]) || a.values[i] < INT_MIN || a.values[i] > INT_MAX) {
                FormatString(message, sizeof message, "ColorBits %d Scan", a.key);
                return ParseError(message);
            }
        if (!Expect(&p, ']')) {
            FormatString(message, sizeof message, "ColorBits %d End", a.key);
            return ParseError(message);
        }
    }
    int64_t const* bits = arrays[0].values;
    int64_t const* positions = arrays[1].values;
    int64_t const* specifier = arrays[2].values;

    char colorName[256] = "Black";
    if (offsets[2] >= 0) {
        char* p = After(text, offsets[2], kOldKeys[2]);
        char* name = nullptr;
        if (!ReadStringToken(&p, &name))
            return ParseError("ColorBits 2 Scan");
        if (name[0] == 0)
            return ParseError("ColorBits 2 Name");
        CopyStringField(colorName, name, sizeof colorName);
    }

    int64_t depth = 0;
    // Zero marks an unused component; the others must agree. {8, 8, 8, 0} gives 8, while {8, 1, 0,
    // 0} is refused.
    for (int i = 0; i < 4; ++i) {
        if (bits[i] == 0)
            continue;
        if (depth == 0)
            depth = bits[i];
        else if (bits[i] != depth)
            return Report("Raster depth (ColorBits) anomaly exists in this Image.");
    }
    m_RasterDepth = int(depth);

    int style = 1;
    int family = kFamilyCMYK;
    // Types 3 and 4 give style 2, 5 and 6 give style 3, and the rest a single CMYK channel. For
    // example, type 5 becomes style 3 with three RGB channels.
    switch (m_ColorType) {
    case 3: style = 2; family = kFamilyRGB; break;
    case 4: style = 2; break;
    case 5: style = 3; family = kFamilyRGB; break;
    case 6: style = 3; break;
    default: break;
    }
    m_InterleavingStyle = style;
    m_ColorantFamily = family;
    m_ChannelCount = style == 1 ? 1 : family == kFamilyCMYK ? 4 : 3;
    // Entries from /Colorants were made for the earlier channel count, so they are released before
    // new ones are made for this count.
    ReleaseColorEntries();
    if (!CreateColorEntries())
        return false;

    static char const* const kCMYK[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    static char const* const kRGB[4] = {"Red", "Green", "Blue", "Gray"};
    for (int p = 0; p < m_ChannelCount; ++p) {
        // Maps component p to a channel counted from 1, with 0 for a component that is not
        // present. In RGB, {3, 2, 1} puts Red in entry 2 and Blue in entry 0. Style 1 always uses
        // entry 0.
        int64_t position = style == 1 ? 1 : positions[p];
        if (position == 0)
            continue;
        if (position < 0 || position > m_ChannelCount)
            return Report("Raster position (ColorValues) anomaly exists in this Image.");
        CRIPColorEntry* entry = m_ColorEntries[position - 1];
        char const* name = style == 1 ? colorName : family == kFamilyCMYK ? kCMYK[p] : kRGB[p];
        if (!entry->SetColorName(name))
            return false;
        // With several channels the component number is the primary. A single channel finds it by
        // name, and a name outside the list keeps -1 and gets ink 0, 0, 0.
        int primary = style == 1 ? -1 : p;
        if (style == 1) {
            static char const* const kPrimaries[3][2] = {{"Cyan", "Red"}, {"Magenta", "Green"}, {"Yellow", "Blue"}};
            for (int k = 0; k < 3; ++k)
                if (std::strcmp(name, kPrimaries[k][0]) == 0 || std::strcmp(name, kPrimaries[k][1]) == 0)
                    primary = k;
        }
        uint8_t rgb[3] = {0, 0, 0};
        // Component 3 has no primary and stays black. CMYK inks are the complement of one full
        // component: Cyan starts as 255, 0, 0 and becomes 0, 255, 255.
        if (primary >= 0 && primary < 3) {
            rgb[primary] = 255;
            if (family == kFamilyCMYK)
                for (uint8_t& v : rgb)
                    v = uint8_t(255 - v);
        }
        for (int k = 0; k < 3; ++k)
            entry->InkRGB[k] = entry->EquivalentRGB[k] = rgb[k];
        // The first value is a count, and the coverages after it are used only when it equals the
        // channel count; component 2 then takes the value at index 3. An absent key leaves 0,
        // which never matches.
        if (specifier[0] == m_ChannelCount)
            entry->SetAreaCoverage(double(specifier[p + 1]));
    }
    return true;
}

// ---- Band tables ---------------------------------------------------------------------------

bool CPGBPageBuffer::ReadBandTable(bool)
{
    // Old tables go first, so after any failure here the object has none rather than those of an
    // earlier read.
    ReleaseBandTables();
    if (m_ImageHeight <= 0)
        return RangeError("ImageHeight");
    if (m_BandHeight <= 0)
        return RangeError("BandHeight");
    if (m_InterleavingStyle == 4 && m_ChannelCount <= 0)
        return RangeError("ChannelCount");
    // Rounds up so that a partial last band counts: height 1000 with band height 256 gives 4. With
    // style 4 and 4 channels the tables then have 16 entries. The sum is done in 64 bits, as two
    // large ints could overflow.
    int64_t bands = (int64_t(m_ImageHeight) + m_BandHeight - 1) / m_BandHeight;
    int64_t n = m_InterleavingStyle == 4 ? bands * m_ChannelCount : bands;
    bool wide = PGBWideOffsets(m_Version);
    int64_t sizeBytes = n * 4;
    int64_t offsetBytes = n * (wide ? 8 : 4);
    char const* sizeMessage = "Corrupt Image (BandSizes error).";
    char const* offsetMessage = "Corrupt Image (BandOffsets error).";
    // m_WaterMarkRip means that the offsets are stored ahead of the sizes. The messages and byte
    // counts are swapped to match, so an error names the table that is really cut off.
    char const* firstMessage = m_WaterMarkRip ? offsetMessage : sizeMessage;
    char const* secondMessage = m_WaterMarkRip ? sizeMessage : offsetMessage;
    int64_t firstBytes = m_WaterMarkRip ? offsetBytes : sizeBytes;

    CPGBSource* source = Source();
    int64_t fileSize = source != nullptr ? source->Size() : -1;
    if (fileSize < 0)
        return Report("Corrupt Image (MetaDataOffset error).");
    // The tables must lie in the file before anything is allocated for them.
    int64_t tablesEnd = m_DataOffset + sizeBytes + offsetBytes;
    if (n > INT_MAX || m_DataOffset + firstBytes > fileSize)
        return Report(firstMessage);
    if (tablesEnd > fileSize)
        return Report(secondMessage);
    // AllocateMemory and ReadAt are passed unsigned counts, so the larger block, 8 bytes an entry,
    // must fit together with the memory header. The block of sizes is half as large and needs no
    // test of its own.
    if (n * 8 > int64_t(0xFFFFFFFFu) - kMemoryHeaderSize)
        return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    m_BandSizes = static_cast<uint32_t*>(AllocateMemory(unsigned(sizeBytes > 0 ? sizeBytes : 1)));
    // Always 8 bytes an entry, even for 4-byte offsets, so that these can be widened within the
    // same block.
    m_BandOffsets = static_cast<uint64_t*>(AllocateMemory(unsigned(n > 0 ? n * 8 : 1)));
    if (m_BandSizes == nullptr || m_BandOffsets == nullptr) {
        ReleaseBandTables();
        return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    }

    // Both tables are read as they are stored (the offsets into the start of
    // their block), then turned into host values in place.
    // Both tables are read as they are stored, in the file's order (the
    // offsets into the start of their block), then turned into host values.
    struct STableRead {
        void* block;
        int64_t bytes;
        char const* message;
    } tables[2] = {{m_BandSizes, sizeBytes, sizeMessage}, {m_BandOffsets, offsetBytes, offsetMessage}};
    if (m_WaterMarkRip)
        std::swap(tables[0], tables[1]);
    int64_t at = m_DataOffset;
    for (STableRead const& t : tables) {
        int got = 0;
        if (!ReadAt(at, t.block, unsigned(t.bytes), &got)) {
            ReleaseBandTables();
            return Report(t.message);
        }
        at += t.bytes;
    }
    uint8_t const* sizeBytesIn = reinterpret_cast<uint8_t const*>(m_BandSizes);
    // Entry i is loaded from the very four bytes it then replaces, so this order of conversion is
    // harmless.
    for (int64_t i = 0; i < n; ++i)
        m_BandSizes[i] = LoadPGBWord(sizeBytesIn + 4 * i, m_HighByteFirst);
    uint8_t const* offsetBytesIn = reinterpret_cast<uint8_t const*>(m_BandOffsets);
    if (wide) {
        for (int64_t i = 0; i < n; ++i)
            m_BandOffsets[i] = LoadPGBOffset(offsetBytesIn + 8 * i, m_HighByteFirst);
    } else {
        // Backwards: entry i is read from bytes 4i before 8i is written.
        for (int64_t i = n - 1; i >= 0; --i)
            m_BandOffsets[i] = LoadPGBWord(offsetBytesIn + 4 * i, m_HighByteFirst);
    }
    // The accessors see the entries only from here on, once the values are in host order; a
    // failure below releases the tables and sets the count back to 0.
    m_TableEntries = int(n);

    for (int64_t i = 0; i < n; ++i) {
        uint32_t size = m_BandSizes[i];
        // Refusing the top bit keeps the size within an int, as BandSize returns it.
        if (size & 0x80000000u) {
            ReleaseBandTables();
            return Report("Corrupt Image (BandSize error).");
        }
        // Sizes 0 and 1 both mean no bytes, since the low bit is only the compression flag, so
        // their offset is not looked at.
        if (size <= 1)
            continue;
        uint64_t offset = m_BandOffsets[i];
        uint64_t bytes = size & ~1u;
        // A band must start behind both tables and end within the file. Subtracting the offset
        // avoids a sum that could wrap. In a file of 1000 bytes, offset 900 with stored size 101
        // means 100 bytes and fits; 103 means 102 and fails.
        if (offset < uint64_t(tablesEnd) || offset > uint64_t(fileSize) || bytes > uint64_t(fileSize) - offset) {
            ReleaseBandTables();
            return Report("Corrupt Image (BandOffset error).");
        }
    }
    return true;
}

// An index outside the table gives 0, which BandSize passes on as no bytes and BandCompressed as
// not compressed. The same happens before the tables are read.
uint32_t CPGBPageBuffer::StoredSize(int index) const
{
    return index >= 0 && index < m_TableEntries ? m_BandSizes[index] : 0;
}

uint64_t CPGBPageBuffer::BandOffset(int index) const
{
    return index >= 0 && index < m_TableEntries ? m_BandOffsets[index] : 0;
}

// ---- Bands ---------------------------------------------------------------------------------

int CPGBPageBuffer::BandSize(int index) { return int(StoredSize(index) & ~1u); }

bool CPGBPageBuffer::BandCompressed(int index) { return (StoredSize(index) & 1u) != 0; }

// True only for 1-bit data in 64-bit units whose byte order is the host's own: low byte first on a
// little-endian host, or high byte first on a big-endian one.
bool CPGBPageBuffer::ExchangesUnits() const
{
    return m_RasterDepth == 1 && m_PackingUnit == 64 && m_HighByteFirst != HostIsLittleEndian();
}

// Reads size bytes, a number chosen by the caller, from the start of the band; dest must hold that
// many and be usable as 32-bit words. Fewer bytes in the source fail the read.
bool CPGBPageBuffer::ReadRawBand(int index, void* dest, unsigned size)
{
    if (index < 0 || index >= m_TableEntries)
        return ReadFailure("File read error.");
    int got = 0;
    if (!ReadAt(int64_t(m_BandOffsets[index]), dest, size, &got))
        return ReadFailure("File read error.");
    // A compressed band is left as stored, because its units exist only after decompression;
    // DecompressBandQuietly exchanges them then.
    if (!BandCompressed(index) && ExchangesUnits())
        ExchangePGBUnitHalves(static_cast<uint32_t*>(dest), size / 4);
    return true;
}

// The same work as DecompressBandQuietly, but a failure goes through ReadFailure and so may show a
// message.
bool CPGBPageBuffer::DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                                    bool highByteFirst, int index)
{
    if (!DecompressBandQuietly(dest, bitsPerLine, lines, src, srcSize, highByteFirst, index))
        return ReadFailure("Corrupt Image (Decompress error).");
    return true;
}

bool CPGBPageBuffer::DecompressBandQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                                           bool highByteFirst, int)
{
    int n = DecompressPGBBand(static_cast<uint32_t*>(dest), bitsPerLine, lines, static_cast<uint8_t const*>(src),
                              srcSize, highByteFirst);
    // Zero counts as a failure like a negative result, and the exchange is then skipped.
    if (n <= 0)
        return false;
    // The length is in 32-bit words with each line rounded up: 100 bits take 4 words, so 10 lines
    // make 40. The 64-bit product cannot overflow for large bands.
    if (ExchangesUnits())
        ExchangePGBUnitHalves(static_cast<uint32_t*>(dest), (int64_t(bitsPerLine) + 31) / 32 * lines);
    return true;
}
