/*
 * Builds the header text and key edits a level file goes through, and judges from the file on disk
 * whether it can serve. At creation PrepareLevelHeaderSource pads the source header with blanks
 * and BuildLevelHeaderKeys lists the level's keys, with the stamp at -1. After the last band
 * BuildPatchKeys lists the real stamp and coverages, which grow into those blanks.
 * ReadLevelFileState reads the same stamp keys back and LevelFileMatches compares them with a
 * source's stamp. No state is kept between calls, but kStampKeys fixes the order of the stamp
 * values for both writing and reading.
 */
#include "inputs/cache/LevelFiles.h"

#include "foundation/FileIO.h"
#include "foundation/FileIdentity.h"
#include "foundation/Format.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "raster/PGBFormat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <iterator>
#include <vector>

namespace {

// Header integers hold 18 digits: hashes and inodes keep their low 59 bits.
constexpr uint64_t kStampMask = (uint64_t(1) << 59) - 1;

// The stamp's keys, in the order of SSourceStamp's fields.
constexpr char const* kStampKeys[] = {kLevelSourceSizeKey,  kLevelSourceDateKey,  kLevelSourceNanosKey,
                                      kLevelSourceInodeKey, kLevelSourcePlaceKey, kLevelSourceChangedKey};

// Keys inserted into a header that lacks them go on lines of their own
// after the image height, which every readable header has.
constexpr char kAnchorKey[] = "/ImageHeight";
constexpr char kIndent[] = "  ";

bool HostIsBigEndian()
{
    uint16_t probe = 1;
    // The lowest-addressed byte of the 16-bit value 1 is 0 just when the high byte is stored
    // first.
    return *reinterpret_cast<uint8_t*>(&probe) == 0;
}

// A key the level needs: replaced where the header has it, else inserted.
bool AddNeeded(SPGBHeaderKeyList* list, unsigned type, char const* key, char const* value, int parameter = 0)
{
    return list->AddAnchored(type, key, value, kAnchorKey, kPGBIntegerKey, kIndent, parameter);
}

// A key an old header may lack: replaced where it has it, else left out.
bool AddReplaced(SPGBHeaderKeyList* list, unsigned type, char const* key, char const* value, int parameter = 0)
{
    return list->Add(type | kPGBKeyOptional, key, value, parameter);
}

std::string Integer(int64_t v) { return std::to_string(v); }

// Array value text: "[", each number on its own line after two tabs, "]".
std::string ArrayText(std::initializer_list<int> values)
{
    // {8, 0} becomes "[", then 8 and 0 each after a newline and two tabs, then a newline, one tab
    // and "]".
    std::string s = "[";
    for (int v : values)
        s += "\n\t\t" + std::to_string(v);
    return s + "\n\t]";
}

std::string Decimal6(double v)
{
    char text[kNumberTextSize];
    FormatDecimal6(text, v, false);
    return text;
}

} // namespace

bool BuildLevelHeaderKeys(SPGBHeaderKeyList* list, SLevelHeaderValues const& level, SLevelSourceValues const& source,
                          int colorMethod)
{
    const bool composite = colorMethod != 0;
    const int version = source.version;
    const int style = source.interleavingStyle;
    const int family = source.colorantFamily;
    // Widened before the first multiplication, so a large band times its channels does not
    // overflow an int.
    const int64_t bytesInBand = int64_t(level.bandHeight) * level.bytesInLine * level.channels;
    // Collected with &=, which does not short-circuit: later keys are still added after a failure,
    // and one failure makes the result false.
    bool ok = true;
    // Width and height go in without an anchor. The height is itself the anchor the other keys are
    // inserted after, so it cannot be inserted that way.
    ok &= list->Add(kPGBIntegerKey, "/ImageWidth", Integer(level.width).c_str());
    ok &= list->Add(kPGBIntegerKey, "/ImageHeight", Integer(level.height).c_str());
    ok &= AddNeeded(list, kPGBIntegerKey, "/BandHeight", Integer(level.bandHeight).c_str());
    ok &= AddNeeded(list, kPGBIntegerKey, "/MaxBand", Integer(level.bandCount).c_str());
    ok &= AddNeeded(list, kPGBIntegerKey, "/BytesInLine", Integer(level.bytesInLine).c_str());
    // The line length in bits: 1000 bytes give 8000.
    ok &= AddNeeded(list, kPGBIntegerKey, "/DataWidth", Integer(int64_t(level.bytesInLine) * 8).c_str());
    ok &= AddNeeded(list, kPGBIntegerKey, "/BytesInBand", Integer(bytesInBand).c_str());
    // The level declares the byte order of the machine that builds it; ReadLevelFileState reads
    // this key back to decode the band size table.
    ok &= AddNeeded(list, kPGBBooleanKey, "/HighByteFirst", HostIsBigEndian() ? "true" : "false");
    ok &= AddNeeded(list, kPGBIntegerKey, "/Compressed", "7");
    auto add = [&](bool mayLack, unsigned type, char const* key, char const* value, int parameter = 0) {
        ok &= mayLack ? AddReplaced(list, type, key, value, parameter) : AddNeeded(list, type, key, value, parameter);
    };
    // A version 14 header without this key stays without it, while a version 15 header gets it
    // inserted. The next key works the same way with its limit at version 20.
    add(version <= 14, kPGBIntegerKey, "/RasterDepth", "8");
    add(version <= 20, kPGBIntegerKey, "/PackingUnit", "4");
    // A separation gets a new colour type only for styles 2 and 4 with family 1 or 2; in other
    // cases the source's own value stays in the header.
    if (composite)
        ok &= AddNeeded(list, kPGBIntegerKey, "/ColorType", "5");
    else if ((style == 2 || style == 4) && (family == 1 || family == 2))
        ok &= AddNeeded(list, kPGBIntegerKey, "/ColorType", family == 1 ? "5" : "6");
    // Separations of style 1 or 3 keep the style they have; everything else is declared as style
    // 3.
    if (composite || (style != 1 && style != 3))
        add(version <= 14, kPGBIntegerKey, "/InterleavingStyle", "3");
    // The array has four entries whatever the channel count, with 0 in the unused places.
    std::string bits;
    if (composite)
        bits = ArrayText({8, 8, 8, 0});
    else if (style == 1 || style == 2)
        bits = ArrayText({8, 0, 0, 0});
    else
        bits = family == 1 ? ArrayText({8, 8, 8, 0}) : ArrayText({8, 8, 8, 8});
    ok &= AddNeeded(list, kPGBArrayKey, "/ColorBits", bits.c_str(), 4);
    if (composite) {
        ok &= AddNeeded(list, kPGBIntegerKey, "/NumChannels", "3");
        ok &= AddNeeded(list, kPGBArrayKey, "/ColorValues", ArrayText({1, 2, 3, 0}).c_str(), 4);
        // Methods other than 4 and 5 fall to RGB. BuildCompositeColorants makes the same choice
        // for the colorant names, so the two must change together.
        char const* name = colorMethod == 4 ? "(DeviceXYZ)" : colorMethod == 5 ? "(DeviceLab)" : "(DeviceRGB)";
        ok &= AddNeeded(list, kPGBStringKey, "/ColorantFamily", name);
        ok &= AddNeeded(list, kPGBStringKey, "/ColorName", "(Composite)");
    }
    // Whole parts truncated, fractions to six decimals.
    double xWhole = std::trunc(level.xResolution), yWhole = std::trunc(level.yResolution);
    // A resolution of 304.8 is stored as 304 here and as 0.800000 in the matching fraction key
    // below.
    ok &= AddNeeded(list, kPGBIntegerKey, "/XResolution", Integer(int64_t(xWhole)).c_str());
    ok &= AddNeeded(list, kPGBIntegerKey, "/YResolution", Integer(int64_t(yWhole)).c_str());
    ok &= AddNeeded(list, kPGBRealKey, "/XResFrac", Decimal6(level.xResolution - xWhole).c_str());
    ok &= AddNeeded(list, kPGBRealKey, "/YResFrac", Decimal6(level.yResolution - yWhole).c_str());
    // Raises the version written to the level; the version tests above still go by the source's
    // own number.
    if (version <= 10)
        ok &= AddNeeded(list, kPGBIntegerKey, "/PageHeaderVersion", "11");
    // ReadLevelFileState refuses negative stamp values, so a level whose build stops before the
    // patch never counts as complete.
    for (char const* key : kStampKeys)
        ok &= AddNeeded(list, kPGBIntegerKey, key, "-1");
    return ok;
}

bool BuildCoverageKeys(SPGBHeaderKeyList* list, int version, char const* value)
{
    // The anchor differs by version, and the three tabs match the depth at which
    // BuildCompositeColorants writes a channel's keys.
    return list->AddAnchored(kPGBRealKey, "/AreaCoverage", value, version == 15 ? "/ColorantMixing" : "/NeutralDensity",
                             kPGBRealKey, "\t\t\t");
}

std::string BuildCompositeColorants(int colorMethod)
{
    static char const* const kNames[3][3] = {{"X", "Y", "Z"}, {"L", "a", "b"}, {"Red", "Green", "Blue"}};
    int set = colorMethod == 4 ? 0 : colorMethod == 5 ? 1 : 2;
    std::string s = "/Colorants\n\t[\n";
    // One buffer is reused for each line, so a single formatted line has to fit in 128 bytes.
    char line[128];
    auto put = [&s, &line](char const* format, auto... args) {
        FormatString(line, int(sizeof line), format, args...);
        s += line;
        s += "\n";
    };
    for (int i = 0; i < 3; ++i) {
        // Channel i gets the pure primary i, whichever set of names is used. For i = 0, rgb is 1,
        // 0, 0, so k is min(0, 1, 1) = 0 and cmyk is 0, 1, 1, 0.
        double rgb[3] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
        double k = std::min({1 - rgb[0], 1 - rgb[1], 1 - rgb[2]});
        double cmyk[4] = {1 - rgb[0] - k, 1 - rgb[1] - k, 1 - rgb[2] - k, k};
        put("\t\t<<");
        put("\t\t\t/Channel %d", i);
        put("\t\t\t/ColorantName %p", kNames[set][i]);
        for (char const* key : {"\t\t\t/sRGBOriginal", "\t\t\t/sRGBEquivalent"}) {
            put(key);
            put("\t\t\t[");
            for (double v : rgb)
                put("\t\t\t\t%f", v);
            put("\t\t\t]");
        }
        put("\t\t\t/SpecialHandling 0");
        put("\t\t\t/CMYKEquivalent");
        put("\t\t\t[");
        for (double v : cmyk)
            put("\t\t\t\t%f", v);
        put("\t\t\t]");
        put("\t\t\t/NeutralDensity -1.0");
        // The placeholder that BuildPatchKeys later has replaced through BuildCoverageKeys.
        put("\t\t\t/AreaCoverage -1.0");
        put("\t\t>>");
    }
    put("\t]");
    return s;
}

double LevelCoverage(int64_t bitCount, int64_t width, int64_t height, bool imageNegate, int colorantFamily)
{
    const int64_t pixels = width * height;
    // An empty level has no coverage, and the division below would have a zero divisor.
    if (pixels <= 0)
        return 0.0;
    // Turns the byte sum into whole pixels of 255, rounded to the nearest: 25500 gives 25628 / 255
    // = 100, and a sum below 127 gives 0.
    int64_t n = (bitCount + 128) / 255;
    // Flips the count when exactly one of the two conditions holds; together they cancel out.
    if (imageNegate != (colorantFamily == 1))
        n = pixels - n;
    double coverage = double(n) * 100.0 / double(pixels);
    // With 100 of 1,000,000 pixels the 0.01 percent is raised to 0.1. With 999,900 the 99.99 is
    // lowered to 99.9. The tests on n leave a true 0 and a true 100 alone.
    if (n > 0 && coverage < 0.1)
        coverage = 0.1;
    if (n < pixels && coverage > 99.9)
        coverage = 99.9;
    return coverage;
}

bool BuildPatchKeys(SPGBHeaderKeyList* list, SPGBHeaderKeyList* channelLists, int channels, double const* coverages,
                    int version, SSourceStamp const& stamp)
{
    // Paired with kStampKeys by index, so the order here must be the order there.
    int64_t const values[] = {stamp.size, stamp.date, stamp.nanos, stamp.inode, stamp.place, stamp.changed};
    bool ok = true;
    // No anchor is needed: BuildLevelHeaderKeys has already put these keys into the header. Unlike
    // there, the loop stops at the first failure.
    for (size_t i = 0; ok && i < std::size(kStampKeys); ++i)
        ok = list->Add(kPGBIntegerKey, kStampKeys[i], Integer(values[i]).c_str());
    if (version <= 14 && channels <= 4) {
        // Eight entries: the channel count, then seven coverages rounded to whole percents, with 0
        // past the last channel. One channel at 12.6 gives 1, 13, 0, 0, 0, 0, 0, 0.
        std::string specifier = "[\n\t\t" + std::to_string(channels);
        for (int c = 0; c < 8 - 1; ++c)
            specifier += "\n\t\t"
                    + std::to_string(c < channels ? int64_t(std::floor(coverages[c] + 0.5)) : int64_t(0));
        specifier += "\n\t]";
        ok = ok && AddNeeded(list, kPGBArrayKey, "/DeviceSpecifier", specifier.c_str(), 8);
    }
    for (int c = 0; ok && c < channels; ++c)
        ok = BuildCoverageKeys(&channelLists[c], version, Decimal6(coverages[c]).c_str());
    return ok;
}

// Four channels give 24 + 120 + 64 + 16 = 224 blanks. Any key added to the patch, or any longer
// value, has to be counted here too.
int LevelHeaderRoom(int channels)
{
    // "100.000000" for "-1.0" per channel, six 20-digit stamps for "-1", a
    // /DeviceSpecifier of 3-digit values, and a little to spare.
    return 6 * channels + 6 * 20 + 64 + 16;
}

bool PrepareLevelHeaderSource(char const* text, int length, int room, CPGBText* out)
{
    if (text == nullptr || length <= 0 || room < 0)
        return false;
    // Page buffers keep the text before the marker; a whole header has it.
    int64_t cut = FindPGBBytes(text, length, kPGBEndMarkerStart, int(sizeof kPGBEndMarkerStart) - 1);
    // Without the new marker the old one ends the text, and without either the whole text is taken
    // as the dictionary.
    if (cut < 0)
        cut = FindPGBBytes(text, length, kPGBOldMarker, kPGBOldMarkerLength);
    if (cut < 0)
        cut = length;
    // Blanks already there (a level made from a level) are counted anew.
    int64_t a = cut;
    while (a > 0 && (text[a - 1] == '\n' || text[a - 1] == '\r' || text[a - 1] == ' '))
        --a;
    std::string blanks(size_t(room), ' ');
    // The appends are not checked one by one; a failure in any of them shows in Failed() at the
    // end.
    out->Append(text, a);
    out->Append(blanks.c_str());
    out->Append("\n");
    out->Append(kPGBEndMarker);
    return !out->Failed();
}

int64_t SourcePlace(std::string const& hfsPath)
{
    // The product wraps modulo 2^64, which the hash relies on and which unsigned arithmetic
    // guarantees.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : hfsPath) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // The mask also keeps the result from being negative, which SSourceStamp::Known() would take
    // for unknown.
    return int64_t(hash & kStampMask);
}

SSourceStamp FileStamp(char const* hfsPath)
{
    SSourceStamp stamp;
    SFileIdentity const id = FileIdentity(hfsPath);
    // A file that cannot be identified, or one dated before 1970, gets a stamp with all fields at
    // -1, which matches no level.
    if (!id.Known() || id.modifiedNs < 0)
        return stamp;
    stamp.size = id.size;
    // Seconds and remainder come from one reading of the time: 5,000,000,250 ns gives 5 seconds,
    // moved to the 1904 epoch, and 250 in nanos.
    stamp.date = id.modifiedNs / 1000000000 + kSecondsFrom1904To1970;
    stamp.nanos = id.modifiedNs % 1000000000;
    stamp.inode = int64_t(id.inode & kStampMask);
    stamp.place = SourcePlace(hfsPath);
    stamp.changed = int64_t(uint64_t(id.changedNs) & kStampMask);
    return stamp;
}

namespace {

bool HeaderInteger(std::string const& text, char const* key, int64_t* value)
{
    // When the key is absent, *value is left as it was, so a default set by the caller survives.
    int at = FindPGBToken(text.c_str(), 0, int(text.size()), key);
    if (at < 0)
        return false;
    char* p = const_cast<char*>(text.c_str()) + at + StringLength(key);
    return ReadPGBInteger(&p, value);
}

} // namespace

SLevelFileState ReadLevelFileState(char const* hfsPath)
{
    // Each early return hands back what is established so far: unreadable up to the table check,
    // then readable with an unknown stamp, then stamped but not complete.
    SLevelFileState state;
    CFileIO file;
    if (hfsPath == nullptr || !file.Open(hfsPath, kFileRead))
        return state;
    const long long fileSize = file.GetSize();
    if (fileSize <= 0)
        return state;
    // A marker that lies beyond this limit is not found, and the file counts as unreadable.
    std::vector<char> head(size_t(std::min<long long>(fileSize, kPGBHeaderReadLimit)));
    if (file.Read(head.data(), unsigned(head.size())) != int(head.size()))
        return state;
    // Only the new marker is looked for, as PrepareLevelHeaderSource always ends a level's header
    // with it.
    int64_t marker = FindPGBBytes(head.data(), int64_t(head.size()), kPGBEndMarker, kPGBEndMarkerLength);
    if (marker < 0)
        return state;
    const int64_t headerLength = marker + kPGBEndMarkerLength;
    std::string text(head.data(), size_t(marker));

    int64_t height = 0, bandHeight = 0, watermark = 10000;
    if (!HeaderInteger(text, "/ImageHeight", &height) || !HeaderInteger(text, "/BandHeight", &bandHeight)
        || height <= 0 || bandHeight <= 0 || height > INT32_MAX || bandHeight > INT32_MAX)
        return state;
    // Without the key the words are read low byte first; a key with an unreadable value makes the
    // file unreadable.
    int at = FindPGBToken(text.c_str(), 0, int(text.size()), "/HighByteFirst");
    char highByteFirst = 0;
    if (at >= 0) {
        // 14 is the length of "/HighByteFirst", so p stands just after the key.
        char* p = const_cast<char*>(text.c_str()) + at + 14;
        if (!ReadBooleanToken(&p, &highByteFirst))
            return state;
    }
    // A missing key keeps the default of 10000, which means the size table comes first. A key that
    // is present but has no readable number fails.
    if (FindPGBToken(text.c_str(), 0, int(text.size()), "/FFFF") >= 0 && !HeaderInteger(text, "/FFFF", &watermark))
        return state;
    int version = PGBHeaderVersion(text.c_str(), int(text.size()));
    if (version < 0)
        return state;
    const bool wide = PGBWideOffsets(version);
    // Rounded up so that a partial last band counts: 1000 lines in bands of 256 give 1255 / 256 =
    // 4.
    const int64_t bands = (height + bandHeight - 1) / bandHeight;
    const int64_t tableBytes = PGBTableBytes(bands, wide);
    // A file too short for its header and tables cannot be a level, and the reads below rely on
    // the tables being there.
    if (headerLength + tableBytes > fileSize)
        return state;
    state.readable = true;

    int64_t values[std::size(kStampKeys)];
    // The values are gathered aside first, so one missing or negative key leaves the whole stamp
    // unknown, not half filled.
    for (size_t i = 0; i < std::size(kStampKeys); ++i)
        if (!HeaderInteger(text, kStampKeys[i], &values[i]) || values[i] < 0)
            return state;
    state.stamp = SSourceStamp{values[0], values[1], values[2], values[3], values[4], values[5]};

    // The size table, after the offsets when the watermark says they come first.
    int64_t sizes = headerLength + (watermark != 10000 ? bands * (wide ? 8 : 4) : 0);
    // The table is read in pieces of at most 16384 words, which bounds the memory whatever the
    // header claims: 40,000 bands take reads of 16384, 16384 and 7232 words.
    std::vector<uint8_t> words(size_t(std::min<int64_t>(bands, 16384)) * 4);
    for (int64_t done = 0; done < bands;) {
        int64_t n = std::min<int64_t>(bands - done, 16384);
        if (!file.SetPosition(sizes + done * 4) || file.Read(words.data(), unsigned(n * 4)) != int(n * 4))
            return state;
        for (int64_t i = 0; i < n; ++i)
            if (LoadPGBWord(words.data() + i * 4, highByteFirst != 0) == 1)
                return state;
        done += n;
    }
    state.complete = true;
    return state;
}

bool LevelFileMatches(SLevelFileState const& state, SSourceStamp const& source)
{
    // Known() is asked as well because two stamps that are both unknown would compare equal.
    return state.complete && source.Known() && state.stamp == source;
}

int DeleteCacheFile(char const* hfsPath)
{
    std::string posix;
    if (hfsPath == nullptr || !PlatformHFSToPOSIX(hfsPath, &posix))
        return EINVAL;
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, handled below. O_NONBLOCK keeps the open
    // from waiting on a special file, and O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    int fd = PlatformOpenExisting(posix.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the calls further down set errno anew.
        int e = errno;
        if (e == ENOENT)
            return 0;
        if (e == ELOOP) {
            // A link is removed as the link; what it names stays.
            if (PlatformUnlink(posix.c_str()) == 0 || errno == ENOENT)
                return 0;
            return errno;
        }
        // Only errors that mean the file cannot be opened for writing go on to the lock query; any
        // other is returned as it is.
        if (e != EACCES && e != EROFS && e != EPERM)
            return e;
        // A file we may not write: ask whether anyone holds a lock instead.
        if (FileLockIsHeld(posix, kFileLockExclusive))
            return EWOULDBLOCK;
        if (PlatformUnlink(posix.c_str()) == 0 || errno == ENOENT)
            return 0;
        return errno;
    }
    int error = 0;
    // Only EWOULDBLOCK means that someone else holds the lock; any other locking error goes on to
    // the deletion.
    if (!LockOpenFile(fd, kFileLockExclusive, &error) && error == EWOULDBLOCK) {
        PlatformClose(fd);
        return EWOULDBLOCK;
    }
    // Held (or a file system without locks): delete under the lock.
    int result = PlatformUnlink(posix.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    // Closing drops the lock, so it comes after the unlink; the result is taken before it because
    // a close may change errno.
    PlatformClose(fd);
    return result;
}
