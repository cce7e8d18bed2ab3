// The record catalogue: for every kind of record, the data file and space
// its accessors use, its four-character type, its size and its ID, checked
// against the file on disk as an independent reader sees it. A typo in any
// of these orphans every user's stored data, so each row spells them out.
#include "database/DataBase.h"
#include "support/DatabaseFakes.h"
#include "support/ResourceFileReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The type as it stands in a data file: four characters, first one highest.
uint32_t FourCharacters(char const* type)
{
    // QVOP becomes 0x51564F50. Each character goes through uint8_t first, so one above 0x7F cannot
    // spread its sign into the higher bytes. The string must have at least four characters.
    return (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) |
           (uint32_t(uint8_t(type[2])) << 8) | uint32_t(uint8_t(type[3]));
}

// Turns a plain pointer into a reference to an array of N bytes, which the accessors with a fixed
// record size accept. Nothing compares N with the buffer behind the pointer, so each catalogue row
// must give the same number in its size column.
template <int N>
uint8_t (&As(uint8_t* p))[N]
{
    return *reinterpret_cast<uint8_t(*)[N]>(p);
}

std::vector<uint8_t> Pattern(int size, int seed)
{
    std::vector<uint8_t> v(static_cast<size_t>(size));
    // Stepping by 13 runs through all 256 byte values before it repeats, and the added block
    // number shifts every further block. With seed 1, byte 0 is 29 and byte 256 is 30, so data
    // displaced by a whole block is noticed as well.
    for (int i = 0; i < size; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(seed * 29 + i * 13 + (i >> 8));
    return v;
}

using Access = std::function<bool(CDataBase&, uint8_t*)>;

// One operation inside a bracket the opener opens; the bracket always closes.
bool InBracket(CDataBase& db, bool opened, std::function<bool()> const& op)
{
    // The caller has already tried to open the file while evaluating the argument. If that failed
    // there is nothing to close.
    if (!opened)
        return false;
    bool ok = op();
    // Closes even when the operation failed, so that the next kind does not start inside an open
    // bracket. A failing close makes the whole access fail.
    bool closed = db.Close(false);
    return ok && closed;
}

// One row of the catalogue. The keys are written out as plain text and numbers and not taken from
// the program's constants, so a changed constant cannot change the expectation with it.
struct SKind {
    char const* accessors;
    bool userSpace;
    char const* file; // relative to the space
    char const* type;
    int size;
    int id;
    // Left empty, this tests as false, and CheckKind then skips the writing half.
    Access write; // empty for layouts that are only read
    Access read;
    int zeroedAt = -1; // the reader clears the 8 bytes of a child count and list here
};

std::vector<SKind> Catalogue()
{
    // The connection ID shows up in the file name as eight hexadecimal digits: 255 gives
    // 000000FF.data, and the 12 below gives 0000000C.data.
    constexpr int kList = 255;   // connection ID of the list file
    constexpr int kCache = 12;   // connection ID of the job cache
    // The three openers are captured by value in the rows, because the rows are returned and run
    // after these locals are gone.
    auto list = [](CDataBase& db) { return db.OpenListFile("QVPGB:QVHeldSetups", kList); };
    auto colors = [](CDataBase& db) { return db.OpenColorFile(); };
    auto cache = [](CDataBase& db) { return db.OpenJobCache("QVTIFF", kCache); };
    // Several rows share a file and even a type and ID, differing only in size, as the 432-byte
    // and 312-byte options do. The space matters too: QVOptions.data exists in both, and each
    // reader must look in its own.
    return {
        // System space.
        {"WriteFilter/ReadFilter", false, "QVFilters.data", "QVFL", 164, 5,
         [](CDataBase& db, uint8_t* p) { return db.WriteFilter(As<164>(p), 5); },
         [](CDataBase& db, uint8_t* p) { return db.ReadFilter(As<164>(p), 5); }},
        {"ReadFilterOldP2", false, "QVFilters.data", "QVFL", 164, 6, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadFilterOldP2(As<164>(p), 6); }},
        {"WriteSite/ReadSite", false, "QVSite.data", "QVSS", 144, 3,
         [](CDataBase& db, uint8_t* p) { return db.WriteSite(As<144>(p), 3); },
         [](CDataBase& db, uint8_t* p) { return db.ReadSite(As<144>(p), 3); }},
        {"WriteUser/ReadUser", false, "QVUser.data", "QVUU", 400, 4,
         [](CDataBase& db, uint8_t* p) { return db.WriteUser(As<400>(p), 4); },
         [](CDataBase& db, uint8_t* p) { return db.ReadUser(As<400>(p), 4); }},
        {"ReadOptionsOldP2", false, "QVOptions.data", "QVOP", 312, 0, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadOptionsOldP2(As<312>(p)); }},
        {"ReadOptionsOldP1", false, "QVOptions.data", "QVOP", 312, 0, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadOptionsOldP1(As<312>(p)); }},
        {"WriteConnection/ReadConnection", false, "QVTIFF:QVConnection.data", "QVCN", 96, 2,
         [](CDataBase& db, uint8_t* p) { return db.WriteConnection(p, 96, "QVTIFF", 2); },
         [](CDataBase& db, uint8_t* p) { return db.ReadConnection(p, 96, "QVTIFF", 2); }},
        {"ReadConnectionOldP2", false, "QVLEN:QVConnection.data", "QVCN", 80, 1, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadConnectionOldP2(p, 80, "QVLEN", 1); }},
        {"ReadRIPConnectionV10", false, "QVConnection.data", "QVCN", 344, 7, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadRIPConnectionV10(As<344>(p), 7); }},
        {"WriteSetupBool/ReadSetupBool", false, "QVPGB:QVHeldSetups:000000FF.data", "PSUS", 136, 2,
         [list](CDataBase& db, uint8_t* p) {
             // The file is opened while the arguments are evaluated, so it is open by the time the
             // operation runs. Capturing by reference is fine here, as the lambda is used up
             // before this one returns.
             return InBracket(db, list(db), [&] { return db.WriteSetupBool(As<136>(p), 2); });
         },
         [list](CDataBase& db, uint8_t* p) {
             return InBracket(db, list(db), [&] { return db.ReadSetupBool(As<136>(p), 2); });
         }},
        // User space.
        {"WriteOptions/ReadOptions", true, "QVOptions.data", "QVOP", 432, 0,
         [](CDataBase& db, uint8_t* p) { return db.WriteOptions(As<432>(p)); },
         [](CDataBase& db, uint8_t* p) { return db.ReadOptions(As<432>(p)); }},
        {"ReadOptionsV3", true, "QVOptions.data", "QVOP", 312, 0, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadOptionsV3(As<312>(p)); }},
        {"WriteSampleFlags/ReadSampleFlags", true, "QVOptions.data", "QVDS", 4, 0,
         [](CDataBase& db, uint8_t* p) { return db.WriteSampleFlags(As<4>(p)); },
         [](CDataBase& db, uint8_t* p) { return db.ReadSampleFlags(As<4>(p)); }},
        {"WriteStatus/ReadStatus", true, "QVStatus.data", "QVST", 488, 0,
         [](CDataBase& db, uint8_t* p) { return db.WriteStatus(As<488>(p)); },
         [](CDataBase& db, uint8_t* p) { return db.ReadStatus(As<488>(p)); }},
        {"WriteColorHeader/ReadColorHeader", true, "QVColor.data", "QVCO", 8, 0,
         [](CDataBase& db, uint8_t* p) { return db.WriteColorHeader(As<8>(p)); },
         [](CDataBase& db, uint8_t* p) { return db.ReadColorHeader(As<8>(p)); }},
        {"WriteColor/ReadColor", true, "QVColor.data", "QVCL", 100, 9,
         [colors](CDataBase& db, uint8_t* p) {
             return InBracket(db, colors(db), [&] { return db.WriteColor(As<100>(p), 9); });
         },
         [colors](CDataBase& db, uint8_t* p) {
             return InBracket(db, colors(db), [&] { return db.ReadColor(As<100>(p), 9); });
         }},
        {"ReadColorV2", true, "QVColor.data", "QVCL", 96, 9, {},
         [colors](CDataBase& db, uint8_t* p) {
             // The older colour layouts lie under the same type and ID as the current one, with 96
             // and 48 bytes instead of 100.
             return InBracket(db, colors(db), [&] { return db.ReadColorV2(As<96>(p), 9); });
         }},
        {"ReadColorV1", true, "QVColor.data", "QVCL", 48, 9, {},
         [colors](CDataBase& db, uint8_t* p) {
             return InBracket(db, colors(db), [&] { return db.ReadColorV1(As<48>(p), 9); });
         }},
        {"WriteRecentColor/ReadRecentColor", true, "QVColor.data", "QVRC", 4, 7,
         [colors](CDataBase& db, uint8_t* p) {
             // This accessor takes a number and not a buffer. The pattern bytes are read as a
             // little-endian value, so the record on disk matches the pattern only if it is stored
             // in that order too.
             auto id = static_cast<unsigned>(GetLE32At(p, 0));
             return InBracket(db, colors(db), [&] { return db.WriteRecentColor(id, 7); });
         },
         [colors](CDataBase& db, uint8_t* p) {
             unsigned id = 0;
             bool ok = InBracket(db, colors(db), [&] { return db.ReadRecentColor(&id, 7); });
             // Turns the number back into bytes, so that CheckKind can compare it like any other
             // record.
             PutLE32At(p, 0, static_cast<int32_t>(id));
             return ok;
         }},
        {"WriteWindowPosition/ReadWindowPosition", true, "QVWindows.data", "QVWP", 28, 3,
         [](CDataBase& db, uint8_t* p) { return db.WriteWindowPosition(3, As<28>(p)); },
         [](CDataBase& db, uint8_t* p) { return db.ReadWindowPosition(3, As<28>(p)); }},
        {"WriteToolBarPosition/ReadToolBarPosition", true, "QVWindows.data", "QVTP", 20, 4,
         [](CDataBase& db, uint8_t* p) { return db.WriteToolBarPosition(4, As<20>(p)); },
         [](CDataBase& db, uint8_t* p) { return db.ReadToolBarPosition(4, As<20>(p)); }},
        {"WriteDotGainSet/ReadDotGainSet", true, "QVDotGain.data", "QVDG", 1588, 2,
         [](CDataBase& db, uint8_t* p) { return db.WriteDotGainSet(As<1588>(p), 2); },
         [](CDataBase& db, uint8_t* p) { return db.ReadDotGainSet(As<1588>(p), 2); }},
        {"ReadDotGainSetV1", true, "QVDotGain.data", "QVDG", 48, 2, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadDotGainSetV1(As<48>(p), 2); }},
        {"WriteToneCurveSet/ReadToneCurveSet", true, "QVToneCurve.data", "QVTC", 7728, 1,
         [](CDataBase& db, uint8_t* p) { return db.WriteToneCurveSet(As<7728>(p), 1); },
         [](CDataBase& db, uint8_t* p) { return db.ReadToneCurveSet(As<7728>(p), 1); }},
        {"ReadToneCurveSetV1", true, "QVToneCurve.data", "QVTC", 7724, 1, {},
         [](CDataBase& db, uint8_t* p) { return db.ReadToneCurveSetV1(As<7724>(p), 1); }},
        {"WriteCropSelectionSet/ReadCropSelectionSet", true, "QVSelections.data", "QVSS", 1980, 3,
         [](CDataBase& db, uint8_t* p) { return db.WriteCropSelectionSet(As<1980>(p), 3); },
         [](CDataBase& db, uint8_t* p) { return db.ReadCropSelectionSet(As<1980>(p), 3); }},
        {"WriteSpectralData/ReadSpectralData", true, "QVSpectral.data", "QVSD", 11192, 1,
         [](CDataBase& db, uint8_t* p) { return db.WriteSpectralData(As<11192>(p), 1); },
         [](CDataBase& db, uint8_t* p) { return db.ReadSpectralData(As<11192>(p), 1); }},
        {"WriteLightSource/ReadLightSource", true, "QVLightSource.data", "QVLS", 11192, 2,
         [](CDataBase& db, uint8_t* p) { return db.WriteLightSource(As<11192>(p), 2); },
         [](CDataBase& db, uint8_t* p) { return db.ReadLightSource(As<11192>(p), 2); }},
        {"WritePGID/ReadPGID", true, "QVTIFF:QVConnections:0000000C.data", "PGID", 4, 0,
         [cache](CDataBase& db, uint8_t* p) {
             // Passed by value like the recent colour, with the same little-endian step on both
             // sides. The accessor takes no ID, and the row expects the record under 0.
             int pgid = GetLE32At(p, 0);
             return InBracket(db, cache(db), [&] { return db.WritePGID(pgid); });
         },
         [cache](CDataBase& db, uint8_t* p) {
             int pgid = 0;
             bool ok = InBracket(db, cache(db), [&] { return db.ReadPGID(&pgid); });
             PutLE32At(p, 0, pgid);
             return ok;
         }},
        {"WriteRIPJob/ReadRIPJob", true, "QVTIFF:QVConnections:0000000C.data", "RIPJ", 344, 1,
         [cache](CDataBase& db, uint8_t* p) {
             return InBracket(db, cache(db), [&] { return db.WriteRIPJob(As<344>(p), 1); });
         },
         [cache](CDataBase& db, uint8_t* p) {
             // The reader demands a place for the count, but the value is not compared. What the
             // row does check is the record itself, with bytes 332 to 339 cleared.
             int pages = 0;
             return InBracket(db, cache(db), [&] { return db.ReadRIPJob(As<344>(p), 1, &pages); });
         },
         332},
        {"WriteRIPPage/ReadRIPPage", true, "QVTIFF:QVConnections:0000000C.data", "RIPP", 124, 2,
         [cache](CDataBase& db, uint8_t* p) {
             return InBracket(db, cache(db), [&] { return db.WriteRIPPage(As<124>(p), 2); });
         },
         [cache](CDataBase& db, uint8_t* p) {
             int seps = 0;
             return InBracket(db, cache(db), [&] { return db.ReadRIPPage(As<124>(p), 2, &seps); });
         },
         104},
        {"ReadRIPPageV1", true, "QVTIFF:QVConnections:0000000C.data", "RIPP", 116, 2, {},
         [cache](CDataBase& db, uint8_t* p) {
             // The older page record is 8 bytes shorter, at 116 instead of 124, but the cleared
             // bytes start at 104 in both.
             int seps = 0;
             return InBracket(db, cache(db), [&] { return db.ReadRIPPageV1(As<116>(p), 2, &seps); });
         },
         104},
        {"WriteRIPSep/ReadRIPSep", true, "QVTIFF:QVConnections:0000000C.data", "RIPS", 244, 3,
         [cache](CDataBase& db, uint8_t* p) {
             return InBracket(db, cache(db), [&] { return db.WriteRIPSep(As<244>(p), 3); });
         },
         [cache](CDataBase& db, uint8_t* p) {
             // Separations have no cleared bytes, so every one of the 244 must come back as
             // stored.
             return InBracket(db, cache(db), [&] { return db.ReadRIPSep(As<244>(p), 3); });
         }},
    };
}

// Writes through the accessor and finds the record on disk; then stores a
// record under the catalogue's keys and reads it through the accessor.
void CheckKind(CDataBase& db, SKind const& k, int seed)
{
    // Adds the accessor names to each failure. Without them every row would report the same lines
    // of this helper.
    SCOPED_TRACE(k.accessors);
    // The path is put together with colons, as the database expects it. The converted form serves
    // the file system calls of the test.
    std::string const hfs = std::string(k.userSpace ? db.GetUsrSpace() : db.GetSysSpace()) + k.file;
    std::string const posix = PosixOf(hfs.c_str());
    // A failed ASSERT leaves only this function, so the loop in the test still goes on to the
    // remaining kinds.
    ASSERT_FALSE(posix.empty()) << hfs;
    uint32_t const type = FourCharacters(k.type);

    if (k.write) {
        // With the file gone beforehand, whatever is found afterwards was written by this
        // accessor, and the count of one record below can hold.
        fs::remove(posix);
        std::vector<uint8_t> written = Pattern(k.size, seed);
        ASSERT_TRUE(k.write(db, written.data()));
        ASSERT_TRUE(fs::exists(posix)) << "nothing written into " << k.file;
        // Starts as true so that the reader has to clear it. The check further down expects
        // records stored without names.
        bool named = true;
        // Reads the raw bytes of the file without the database class, so a mistake made equally in
        // writing and reading cannot hide.
        auto records = ReadResourceFile(FileBytes(posix), &named);
        EXPECT_EQ(records.size(), 1u);
        auto found = records.find({type, static_cast<int16_t>(k.id)});
        // Must stop here on failure, because the next check looks into the found record.
        ASSERT_NE(found, records.end()) << "no " << k.type << " " << k.id << " in " << k.file;
        EXPECT_EQ(found->second, written) << "stored size " << found->second.size();
        EXPECT_FALSE(named);
    }

    // The reader takes the record stored under exactly these keys and size.
    fs::remove(posix);
    // Another seed gives bytes that differ from those written above, so data kept from the first
    // half would not pass.
    std::vector<uint8_t> stored = Pattern(k.size, seed + 1);
    // Stores under keys taken only from the row. The read accessor has to arrive at the same file,
    // type, ID and size by itself.
    ASSERT_TRUE(db.SaveRecord(hfs.c_str(), stored.data(), k.size, static_cast<int>(type), k.id));
    // The fill makes bytes that the reader leaves untouched stand out in the comparison.
    std::vector<uint8_t> read(static_cast<size_t>(k.size), 0xEE);
    EXPECT_TRUE(k.read(db, read.data()))
        << "no " << k.type << " " << k.id << " of " << k.size << " bytes read from " << k.file;
    // The expectation is adjusted to the reader, not the other way round: for a job with 332 here,
    // bytes 332 to 339 must come back as 0 although the pattern was stored there.
    if (k.zeroedAt >= 0)
        std::memset(stored.data() + k.zeroedAt, 0, 8);
    EXPECT_EQ(read, stored);
    // The next row may use the same file and must find it gone.
    fs::remove(posix);
}

TEST(RecordKinds, EveryKindHasItsFileTypeSizeAndID)
{
    CDataBase db;
    // The user must be chosen before any row runs, since CheckKind builds its paths from the
    // current user space.
    db.SetUserSpace(0x51);
    int seed = 1;
    for (SKind const& k : Catalogue()) {
        CheckKind(db, k, seed);
        // Each kind uses two seeds, its own and the one after it: the first kind takes 1 and 2,
        // the second 3 and 4. No pattern is therefore used twice.
        seed += 2;
    }
}

} // namespace
