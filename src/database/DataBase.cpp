/*
 * Stores fixed-size records, addressed by file, type and 16-bit ID, in resource files under a
 * system folder and a user folder. The base class turns names into paths and each record kind into
 * a file, type and size; the derived class supplies the bracket and record operations on top of
 * the ResFile calls. Whole-record calls open a bracket, move one record and close it, while the
 * other record calls need a bracket opened first. The brackets of a thread form a stack, and
 * record calls use its top. Failure codes travel beside the bool results in a per-thread variable.
 */
#include "database/DataBase.h"

#include "foundation/CoreHelper.h"
#include "foundation/Format.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "platform/ResourceFile.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Counts the terminator, so 255 characters is the longest path. It has to equal the size of the
// char[256] members in the class, because whole buffers are copied between them and locals of this
// size.
constexpr int kPathMax = 256;

// dst = a + b (+ c + d), false when the result would not fit a 256-byte path.
bool JoinPath(char* dst, char const* a, char const* b, char const* c = "", char const* d = "")
{
    // All lengths are measured before anything is written. Pieces of 200 and 55 characters fill
    // 255 bytes plus the terminator and pass; 200 and 56 are refused, and dst becomes the empty
    // string that path callers test for. dst must hold kPathMax bytes and must not overlap a
    // piece.
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c), ld = std::strlen(d);
    if (la + lb + lc + ld >= static_cast<size_t>(kPathMax)) {
        dst[0] = 0;
        return false;
    }
    std::memcpy(dst, a, la);
    std::memcpy(dst + la, b, lb);
    std::memcpy(dst + la + lb, c, lc);
    std::memcpy(dst + la + lb + lc, d, ld);
    dst[la + lb + lc + ld] = 0;
    return true;
}

// Record IDs are narrowed to int16_t when handed to the resource file. Without this range check an
// ID of 65537 would wrap to 1 and address a different record.
bool ValidID(int id) { return id >= -32768 && id <= 32767; }

// Why the calling thread's last failed store operation failed.
thread_local int tStoreError = kResNoErr;
// The generation the calling thread's next rewrite bracket checks (handed
// from OpenRewrite(path, generation) to the virtual OpenRewrite(path)).
thread_local SDataGeneration* tRewriteGeneration = nullptr;

// The per-connection file name piece: eight hex digits and ".data".
void HexDataName(char* out, int capacity, int id)
{
    // The cast prints a negative ID as its 32-bit pattern, so connection -1 gets a name made of
    // eight f digits and ".data" instead of one with a minus sign.
    FormatString(out, capacity, "%x.data", static_cast<unsigned>(id));
}

// Stores the low byte first whatever the machine's own order, so the record bytes are the same
// everywhere: 0x12345678 becomes 78 56 34 12. Shifting the unsigned copy keeps negative values
// well defined.
void PutLE32(uint8_t* p, int v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Undoes PutLE32. Each byte is widened to uint32_t before its shift, because a top byte of 0x80 or
// more shifted by 24 as a plain int would run into the sign bit.
int GetLE32(uint8_t const* p)
{
    return static_cast<int>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The folders of a store file, made where missing; errno says why not.
bool PrepareFolders(char const* path)
{
    // Cleared first so that FoldersRefused cannot mistake an ENOSPC left by some earlier call for
    // the reason of this failure.
    errno = 0;
    return PrepareClassicPath(path, nullptr, nullptr, nullptr, false);
}

// Why the folders of a store file could not be made: a disk out of room (or
// the user's quota) is said as such, anything else as the file not found.
int FoldersRefused()
{
    // Reads errno as PrepareFolders left it, so it has to be called straight after that failure,
    // before any other call that may change errno.
    return errno == ENOSPC || errno == EDQUOT ? kResDiskFullErr : kResFileNotFound;
}

} // namespace

// ---- CDataBaseBase ------------------------------------------------------------

CDataBaseBase::CDataBaseBase()
{
    // All three strings start empty; the derived constructor fills the two spaces, and the path
    // buffer is filled by the first path that is built or opened.
    m_SysSpace[0] = 0;
    m_UsrSpace[0] = 0;
    m_PathBuffer[0] = 0;
}

CDataBaseBase::~CDataBaseBase() = default;

// Builds on m_SysSpace, which therefore has to be set first. If the result does not fit, the user
// space becomes empty instead of a truncated path that names another folder.
void CDataBaseBase::SetUserSpace(int userID)
{
    char hex[kNumberTextSize];
    FormatHex(hex, static_cast<unsigned>(userID));
    if (!JoinPath(m_UsrSpace, m_SysSpace, "QVUsers:", hex, ":"))
        m_UsrSpace[0] = 0;
}

char const* CDataBaseBase::GetSysSpace()
{
    // Both arrays have the same size, so copying the whole array brings the terminator along.
    std::memcpy(m_PathBuffer, m_SysSpace, sizeof m_PathBuffer);
    return m_PathBuffer;
}

char const* CDataBaseBase::GetUsrSpace()
{
    std::memcpy(m_PathBuffer, m_UsrSpace, sizeof m_PathBuffer);
    return m_PathBuffer;
}

char const* CDataBaseBase::MakeSysPath(char const* name)
{
    // The result can be dropped here because a path that does not fit leaves the buffer empty, and
    // callers recognise that by its first character.
    JoinPath(m_PathBuffer, m_SysSpace, name);
    return m_PathBuffer;
}

char const* CDataBaseBase::MakeUsrPath(char const* name)
{
    JoinPath(m_PathBuffer, m_UsrSpace, name);
    return m_PathBuffer;
}

// Per-connection lists live in the system space, in a folder named after the list: space, list,
// ":", then the hex file name. An overlong result leaves the buffer empty.
char const* CDataBaseBase::MakeListPath(char const* list, int connectionID)
{
    char name[kNumberTextSize + 8];
    HexDataName(name, sizeof name, connectionID);
    JoinPath(m_PathBuffer, m_SysSpace, list, ":", name);
    return m_PathBuffer;
}

// Job caches live in the user space, unlike the lists. No separator is added between kind,
// kJobCacheFolder and the file name, so those strings have to bring their own.
char const* CDataBaseBase::MakeJobCachePath(char const* kind, int connectionID)
{
    char name[kNumberTextSize + 8];
    HexDataName(name, sizeof name, connectionID);
    JoinPath(m_PathBuffer, m_UsrSpace, kind, kJobCacheFolder, name);
    return m_PathBuffer;
}

bool CDataBaseBase::LoadRecord(char const* path, void* buffer, int size, int type, int id)
{
    if (!Open(path))
        return false;
    // In CDataBase a missing record or one of another size makes Read return false without an
    // error code, whereas a failed Open sets one. LastError can thus tell an absent record from a
    // file that could not be opened.
    bool ok = Read(buffer, size, type, id);
    Close(false);
    return ok;
}

bool CDataBaseBase::SaveRecord(char const* path, void const* buffer, int size, int type, int id)
{
    if (!Open(path))
        return false;
    // Close has to run even after a failed Write, or the bracket would stay on the thread's stack
    // and catch the records of later calls.
    bool ok = Write(buffer, size, type, id);
    // The write only counts when it reached the disk.
    bool closed = Close(false);
    return ok && closed;
}

bool CDataBaseBase::LoadFrom(char const* space, char const* name, void* buffer, int size, int type,
                             int id)
{
    // A local buffer keeps the join clear of m_PathBuffer, so name may itself point into that
    // buffer. Open overwrites it only after the path has been put together.
    char path[kPathMax];
    if (!JoinPath(path, space, name))
        return false;
    return LoadRecord(path, buffer, size, type, id);
}

bool CDataBaseBase::SaveTo(char const* space, char const* name, void const* buffer, int size, int type,
                           int id)
{
    char path[kPathMax];
    if (!JoinPath(path, space, name))
        return false;
    return SaveRecord(path, buffer, size, type, id);
}

bool CDataBaseBase::LoadSysRecord(char const* name, void* buffer, int size, int type, int id)
{
    return LoadFrom(m_SysSpace, name, buffer, size, type, id);
}

bool CDataBaseBase::LoadUsrRecord(char const* name, void* buffer, int size, int type, int id)
{
    return LoadFrom(m_UsrSpace, name, buffer, size, type, id);
}

bool CDataBaseBase::SaveSysRecord(char const* name, void const* buffer, int size, int type, int id)
{
    return SaveTo(m_SysSpace, name, buffer, size, type, id);
}

bool CDataBaseBase::SaveUsrRecord(char const* name, void const* buffer, int size, int type, int id)
{
    return SaveTo(m_UsrSpace, name, buffer, size, type, id);
}

bool CDataBaseBase::DeletePathIfPresent(char const* path, SDataGeneration const* ifUnchanged)
{
    // Under the file's lock, so that no other instance's write is half-way.
    std::string posix;
    if (path == nullptr || !PlatformHFSToPOSIX(path, &posix))
        return false;
    if (ResFileDelete(posix, ifUnchanged))
        return true;
    // Only a failed deletion updates the thread's error. A null path or one that cannot be
    // converted returns false above and leaves the previous code in place.
    tStoreError = ResFileError();
    return false;
}

bool CDataBaseBase::DeleteSysFile(char const* name)
{
    char path[kPathMax];
    if (!JoinPath(path, m_SysSpace, name))
        return false;
    return DeletePathIfPresent(path);
}

bool CDataBaseBase::DeleteUsrFile(char const* name)
{
    char path[kPathMax];
    if (!JoinPath(path, m_UsrSpace, name))
        return false;
    return DeletePathIfPresent(path);
}

bool CDataBaseBase::WriteRIPPage(uint8_t const (&page)[kRIPPageRecordSize], int id)
{
    // Reaches the derived class's Write through the virtual call, so the page goes into whatever
    // bracket is innermost for the calling thread.
    return Write(page, kRIPPageRecordSize, kTypeRIPPage, id);
}

// The version 1 options and RIP connection readers both pass through this hook, so an override
// changes where both of them look.
bool CDataBaseBase::OldLoadP1(char const* name, void* buffer, int size, int type, int id)
{
    return LoadSysRecord(name, buffer, size, type, id);
}

bool CDataBaseBase::OldLoadP2(char const* name, void* buffer, int size, int type, int id)
{
    return LoadSysRecord(name, buffer, size, type, id);
}

// Needs countOffset + 8 <= size, since eight bytes are cleared there. If the stored bytes at the
// offset are 03 00 00 00, count receives 3 and the caller's record ends up with zeros in both
// words. The count has to be taken before the clearing. A failed read changes neither the record
// nor count, and count may be null.
bool CDataBaseBase::ReadWithChildren(void* rec, int size, int type, int id, int countOffset, int* count)
{
    if (!Read(rec, size, type, id))
        return false;
    uint8_t* p = static_cast<uint8_t*>(rec) + countOffset;
    if (count != nullptr)
        *count = GetLE32(p);
    // The count and the list pointer word describe a list the reader rebuilds.
    std::memset(p, 0, 8);
    return true;
}

// ---- Record kinds ---------------------------------------------------------------

bool CDataBaseBase::WriteFilter(uint8_t const (&rec)[kFilterRecordSize], int i)
{
    // Each call opens and closes the file by itself. An owner saving a whole list puts the calls
    // inside a rewrite bracket on the same file, so that the records gather in one new image and
    // the file is replaced once.
    return SaveSysRecord(kFiltersFile, rec, kFilterRecordSize, kTypeFilter, i);
}
bool CDataBaseBase::ReadFilter(uint8_t (&rec)[kFilterRecordSize], int i)
{
    return LoadSysRecord(kFiltersFile, rec, kFilterRecordSize, kTypeFilter, i);
}
bool CDataBaseBase::ReadFilterOldP2(uint8_t (&rec)[kFilterRecordSize], int i)
{
    // Goes through the virtual hook and not directly to LoadSysRecord, so an override can send the
    // old layout's lookup elsewhere while ReadFilter stays as it is.
    return OldLoadP2(kFiltersFile, rec, kFilterRecordSize, kTypeFilter, i);
}
bool CDataBaseBase::WriteSite(uint8_t const (&rec)[kSiteRecordSize], int i)
{
    return SaveSysRecord(kSitesFile, rec, kSiteRecordSize, kTypeSite, i);
}
bool CDataBaseBase::ReadSite(uint8_t (&rec)[kSiteRecordSize], int i)
{
    return LoadSysRecord(kSitesFile, rec, kSiteRecordSize, kTypeSite, i);
}
bool CDataBaseBase::WriteUser(uint8_t const (&rec)[kUserRecordSize], int i)
{
    return SaveSysRecord(kUsersFile, rec, kUserRecordSize, kTypeUser, i);
}
bool CDataBaseBase::ReadUser(uint8_t (&rec)[kUserRecordSize], int i)
{
    return LoadSysRecord(kUsersFile, rec, kUserRecordSize, kTypeUser, i);
}
bool CDataBaseBase::ReadOptionsOldP2(uint8_t (&rec)[kOptionsV1RecordSize])
{
    return OldLoadP2(kOldOptionsFile, rec, kOptionsV1RecordSize, kTypeOptions, 0);
}
bool CDataBaseBase::ReadOptionsOldP1(uint8_t (&rec)[kOptionsV1RecordSize])
{
    return OldLoadP1(kOldOptionsFile, rec, kOptionsV1RecordSize, kTypeOptions, 0);
}

// The kind becomes part of the file name, so each kind has its own file and i has to be unique
// only within it. The record size is the caller's, because it differs between kinds.
bool CDataBaseBase::WriteConnection(void const* rec, int size, char const* kind, int i)
{
    char name[kPathMax];
    if (size < 0 || !JoinPath(name, kind, kConnectionFile))
        return false;
    return SaveSysRecord(name, rec, size, kTypeConnection, i);
}
bool CDataBaseBase::ReadConnection(void* rec, int size, char const* kind, int i)
{
    char name[kPathMax];
    // A negative size has to stop here: Read takes -1 to mean any stored size, which could write
    // past the end of the caller's buffer.
    if (size < 0 || !JoinPath(name, kind, kConnectionFile))
        return false;
    return LoadSysRecord(name, rec, size, kTypeConnection, i);
}
bool CDataBaseBase::ReadConnectionOldP2(void* rec, int size, char const* kind, int i)
{
    char name[kPathMax];
    if (size < 0 || !JoinPath(name, kind, kConnectionFile))
        return false;
    return OldLoadP2(name, rec, size, kTypeConnection, i);
}
bool CDataBaseBase::ReadRIPConnectionV10(uint8_t (&rec)[kRIPConnectionV10RecordSize], int i)
{
    return OldLoadP1(kOldConnectionFile, rec, kRIPConnectionV10RecordSize, kTypeConnection, i);
}
bool CDataBaseBase::WriteSetupBool(uint8_t const (&rec)[kSetupBoolRecordSize], int i)
{
    // Opens nothing itself. Without a bracket of the calling thread the record would go to the
    // current resource file, whichever that is.
    return Write(rec, kSetupBoolRecordSize, kTypeSetupBool, i);
}
bool CDataBaseBase::ReadSetupBool(uint8_t (&rec)[kSetupBoolRecordSize], int i)
{
    return Read(rec, kSetupBoolRecordSize, kTypeSetupBool, i);
}

bool CDataBaseBase::WriteOptions(uint8_t const (&rec)[kOptionsRecordSize])
{
    return SaveUsrRecord(kOptionsFile, rec, kOptionsRecordSize, kTypeOptions, 0);
}
bool CDataBaseBase::ReadOptions(uint8_t (&rec)[kOptionsRecordSize])
{
    return LoadUsrRecord(kOptionsFile, rec, kOptionsRecordSize, kTypeOptions, 0);
}
// Uses the same file, type and ID as ReadOptions and differs only in the size asked for. Since
// Read wants an exact size match, an owner can try one layout after the other, and a refused
// attempt leaves its buffer untouched.
bool CDataBaseBase::ReadOptionsV3(uint8_t (&rec)[kOptionsV3RecordSize])
{
    return LoadUsrRecord(kOptionsFile, rec, kOptionsV3RecordSize, kTypeOptions, 0);
}
// Shares the options file with WriteOptions and is kept apart by its record type, so
// DeleteOptionsFile removes the sample flags too.
bool CDataBaseBase::WriteSampleFlags(uint8_t const (&rec)[kSampleFlagsRecordSize])
{
    return SaveUsrRecord(kOptionsFile, rec, kSampleFlagsRecordSize, kTypeSampleFlags, 0);
}
bool CDataBaseBase::ReadSampleFlags(uint8_t (&rec)[kSampleFlagsRecordSize])
{
    return LoadUsrRecord(kOptionsFile, rec, kSampleFlagsRecordSize, kTypeSampleFlags, 0);
}
bool CDataBaseBase::WriteStatus(uint8_t const (&rec)[kStatusRecordSize])
{
    return SaveUsrRecord(kStatusFile, rec, kStatusRecordSize, kTypeStatus, 0);
}
bool CDataBaseBase::ReadStatus(uint8_t (&rec)[kStatusRecordSize])
{
    return LoadUsrRecord(kStatusFile, rec, kStatusRecordSize, kTypeStatus, 0);
}
bool CDataBaseBase::WriteColorHeader(uint8_t const (&rec)[kColorHeaderRecordSize])
{
    // Opens its own bracket, unlike WriteColor. When the thread already has the colour file open
    // for a rewrite, this nested bracket lands in the same new image.
    return SaveUsrRecord(kColorFile, rec, kColorHeaderRecordSize, kTypeColorHeader, 0);
}
bool CDataBaseBase::ReadColorHeader(uint8_t (&rec)[kColorHeaderRecordSize])
{
    return LoadUsrRecord(kColorFile, rec, kColorHeaderRecordSize, kTypeColorHeader, 0);
}
bool CDataBaseBase::WriteColor(uint8_t const (&rec)[kColorRecordSize], int i)
{
    return Write(rec, kColorRecordSize, kTypeColor, i);
}
bool CDataBaseBase::ReadColor(uint8_t (&rec)[kColorRecordSize], int i)
{
    return Read(rec, kColorRecordSize, kTypeColor, i);
}
// The older colour layouts keep the type and ID of the current one; the stored size alone decides
// which of the three readers succeeds.
bool CDataBaseBase::ReadColorV2(uint8_t (&rec)[kColorV2RecordSize], int i)
{
    return Read(rec, kColorV2RecordSize, kTypeColor, i);
}
bool CDataBaseBase::ReadColorV1(uint8_t (&rec)[kColorV1RecordSize], int i)
{
    return Read(rec, kColorV1RecordSize, kTypeColor, i);
}
bool CDataBaseBase::WriteRecentColor(unsigned colorID, int i)
{
    uint8_t rec[kRecentColorRecordSize];
    PutLE32(rec, static_cast<int>(colorID));
    return Write(rec, kRecentColorRecordSize, kTypeRecentColor, i);
}
bool CDataBaseBase::ReadRecentColor(unsigned* colorID, int i)
{
    uint8_t rec[kRecentColorRecordSize];
    // The caller's value is assigned only after a successful read, so on false it keeps what it
    // held.
    if (!Read(rec, kRecentColorRecordSize, kTypeRecentColor, i))
        return false;
    *colorID = static_cast<unsigned>(GetLE32(rec));
    return true;
}
bool CDataBaseBase::WriteWindowPosition(int i, uint8_t const (&rec)[kWindowPositionRecordSize])
{
    return SaveUsrRecord(kWindowsFile, rec, kWindowPositionRecordSize, kTypeWindowPosition, i);
}
bool CDataBaseBase::ReadWindowPosition(int i, uint8_t (&rec)[kWindowPositionRecordSize])
{
    return LoadUsrRecord(kWindowsFile, rec, kWindowPositionRecordSize, kTypeWindowPosition, i);
}
// Shares the windows file with the window positions. The record type separates the two, so the
// same i can be used in both.
bool CDataBaseBase::WriteToolBarPosition(int i, uint8_t const (&rec)[kToolBarPositionRecordSize])
{
    return SaveUsrRecord(kWindowsFile, rec, kToolBarPositionRecordSize, kTypeToolBarPosition, i);
}
bool CDataBaseBase::ReadToolBarPosition(int i, uint8_t (&rec)[kToolBarPositionRecordSize])
{
    return LoadUsrRecord(kWindowsFile, rec, kToolBarPositionRecordSize, kTypeToolBarPosition, i);
}
bool CDataBaseBase::WriteDotGainSet(uint8_t const (&rec)[kDotGainSetRecordSize], int i)
{
    return SaveUsrRecord(kDotGainFile, rec, kDotGainSetRecordSize, kTypeDotGainSet, i);
}
bool CDataBaseBase::ReadDotGainSet(uint8_t (&rec)[kDotGainSetRecordSize], int i)
{
    return LoadUsrRecord(kDotGainFile, rec, kDotGainSetRecordSize, kTypeDotGainSet, i);
}
// Asks for the earlier size under the current type and ID. Saving set i in the new layout replaces
// the old record, after which this reader no longer matches.
bool CDataBaseBase::ReadDotGainSetV1(uint8_t (&rec)[kDotGainSetV1RecordSize], int i)
{
    return LoadUsrRecord(kDotGainFile, rec, kDotGainSetV1RecordSize, kTypeDotGainSet, i);
}
bool CDataBaseBase::WriteToneCurveSet(uint8_t const (&rec)[kToneCurveSetRecordSize], int i)
{
    return SaveUsrRecord(kToneCurveFile, rec, kToneCurveSetRecordSize, kTypeToneCurveSet, i);
}
bool CDataBaseBase::ReadToneCurveSet(uint8_t (&rec)[kToneCurveSetRecordSize], int i)
{
    return LoadUsrRecord(kToneCurveFile, rec, kToneCurveSetRecordSize, kTypeToneCurveSet, i);
}
bool CDataBaseBase::ReadToneCurveSetV1(uint8_t (&rec)[kToneCurveSetV1RecordSize], int i)
{
    return LoadUsrRecord(kToneCurveFile, rec, kToneCurveSetV1RecordSize, kTypeToneCurveSet, i);
}
bool CDataBaseBase::WriteCropSelectionSet(uint8_t const (&rec)[kCropSelectionSetRecordSize], int i)
{
    return SaveUsrRecord(kSelectionsFile, rec, kCropSelectionSetRecordSize, kTypeCropSelectionSet, i);
}
bool CDataBaseBase::ReadCropSelectionSet(uint8_t (&rec)[kCropSelectionSetRecordSize], int i)
{
    return LoadUsrRecord(kSelectionsFile, rec, kCropSelectionSetRecordSize, kTypeCropSelectionSet, i);
}
bool CDataBaseBase::WriteSpectralData(uint8_t const (&rec)[kSpectralDataRecordSize], int i)
{
    return SaveUsrRecord(kSpectralFile, rec, kSpectralDataRecordSize, kTypeSpectralData, i);
}
bool CDataBaseBase::ReadSpectralData(uint8_t (&rec)[kSpectralDataRecordSize], int i)
{
    return LoadUsrRecord(kSpectralFile, rec, kSpectralDataRecordSize, kTypeSpectralData, i);
}
bool CDataBaseBase::WriteLightSource(uint8_t const (&rec)[kLightSourceRecordSize], int i)
{
    return SaveUsrRecord(kLightSourceFile, rec, kLightSourceRecordSize, kTypeLightSource, i);
}
bool CDataBaseBase::ReadLightSource(uint8_t (&rec)[kLightSourceRecordSize], int i)
{
    return LoadUsrRecord(kLightSourceFile, rec, kLightSourceRecordSize, kTypeLightSource, i);
}
// A job cache holds one such value, under the fixed ID 0, so a second write into the same cache
// replaces the first.
bool CDataBaseBase::WritePGID(int pgid)
{
    uint8_t rec[kPGIDRecordSize];
    PutLE32(rec, pgid);
    return Write(rec, kPGIDRecordSize, kTypePGID, 0);
}
bool CDataBaseBase::ReadPGID(int* pgid)
{
    uint8_t rec[kPGIDRecordSize];
    if (!Read(rec, kPGIDRecordSize, kTypePGID, 0))
        return false;
    *pgid = GetLE32(rec);
    return true;
}
// The block is stored as given, count word included. ReadRIPJob later takes its page count from
// those bytes, so the owner has to fill them in before writing.
bool CDataBaseBase::WriteRIPJob(uint8_t const (&rec)[kRIPJobRecordSize], int id)
{
    return Write(rec, kRIPJobRecordSize, kTypeRIPJob, id);
}
bool CDataBaseBase::ReadRIPJob(uint8_t (&rec)[kRIPJobRecordSize], int id, int* pages)
{
    return ReadWithChildren(rec, kRIPJobRecordSize, kTypeRIPJob, id, kRIPJobPageCountOffset, pages);
}
bool CDataBaseBase::ReadRIPPage(uint8_t (&rec)[kRIPPageRecordSize], int id, int* separations)
{
    return ReadWithChildren(rec, kRIPPageRecordSize, kTypeRIPPage, id, kRIPPageSepCountOffset, separations);
}
bool CDataBaseBase::ReadRIPPageV1(uint8_t (&rec)[kRIPPageV1RecordSize], int id, int* separations)
{
    // The older page layout is read with the same count offset as the current one, so moving that
    // offset affects both readers.
    return ReadWithChildren(rec, kRIPPageV1RecordSize, kTypeRIPPage, id, kRIPPageSepCountOffset,
                            separations);
}
bool CDataBaseBase::WriteRIPSep(uint8_t const (&rec)[kRIPSepRecordSize], int id)
{
    return Write(rec, kRIPSepRecordSize, kTypeRIPSep, id);
}
bool CDataBaseBase::ReadRIPSep(uint8_t (&rec)[kRIPSepRecordSize], int id)
{
    return Read(rec, kRIPSepRecordSize, kTypeRIPSep, id);
}

// ---- File operations -------------------------------------------------------------

bool CDataBaseBase::DeleteOptionsFile() { return DeleteUsrFile(kOptionsFile); }
bool CDataBaseBase::DeleteColorFile() { return DeleteUsrFile(kColorFile); }
bool CDataBaseBase::DeleteDotGainFile() { return DeleteUsrFile(kDotGainFile); }
bool CDataBaseBase::DeleteToneCurveFile() { return DeleteUsrFile(kToneCurveFile); }
bool CDataBaseBase::DeleteSelectionsFile() { return DeleteUsrFile(kSelectionsFile); }
bool CDataBaseBase::DeleteSpectralFile() { return DeleteUsrFile(kSpectralFile); }
bool CDataBaseBase::DeleteLightSourceFile() { return DeleteUsrFile(kLightSourceFile); }
// Filters, sites and users lie in the system space, so deleting one of these files takes the
// records away from every user, not just the current one.
bool CDataBaseBase::DeleteFiltersFile() { return DeleteSysFile(kFiltersFile); }
bool CDataBaseBase::DeleteSitesFile() { return DeleteSysFile(kSitesFile); }
bool CDataBaseBase::DeleteUsersFile() { return DeleteSysFile(kUsersFile); }

// Has to build the name the same way as WriteConnection, or it would look for a file that no
// connection was saved to.
bool CDataBaseBase::DeleteConnectionFile(char const* kind, SDataGeneration const* ifUnchanged)
{
    char name[kPathMax];
    char path[kPathMax];
    if (!JoinPath(name, kind, kConnectionFile) || !JoinPath(path, m_SysSpace, name))
        return false;
    return DeletePathIfPresent(path, ifUnchanged);
}

bool CDataBaseBase::OpenColorFile() { return Open(MakeUsrPath(kColorFile)); }
// Close takes no path: this ends the calling thread's innermost bracket whatever file that is on,
// so the pairing with OpenColorFile rests on the caller's nesting.
bool CDataBaseBase::CloseColorFile(bool deleteFile) { return Close(deleteFile); }

bool CDataBaseBase::DeleteListFile(char const* list, int connectionID)
{
    char path[kPathMax];
    // Takes a private copy of the path, terminator included, so the deletion no longer depends on
    // the shared path buffer.
    std::memcpy(path, MakeListPath(list, connectionID), kPathMax);
    return path[0] != 0 && DeletePathIfPresent(path);
}
bool CDataBaseBase::OpenListFile(char const* list, int connectionID)
{
    char const* path = MakeListPath(list, connectionID);
    // An overlong path arrives here as an empty string and is refused before a bracket exists, so
    // the caller must not call CloseListFile after a false result.
    return path[0] != 0 && Open(path);
}
bool CDataBaseBase::CloseListFile(bool deleteFile) { return Close(deleteFile); }

bool CDataBaseBase::DeleteJobCache(char const* kind, int connectionID)
{
    char path[kPathMax];
    std::memcpy(path, MakeJobCachePath(kind, connectionID), kPathMax);
    return path[0] != 0 && DeletePathIfPresent(path);
}
bool CDataBaseBase::OpenJobCache(char const* kind, int connectionID)
{
    char const* path = MakeJobCachePath(kind, connectionID);
    return path[0] != 0 && Open(path);
}
bool CDataBaseBase::CloseJobCache(bool deleteFile) { return Close(deleteFile); }

bool CDataBaseBase::OpenSysFile(char const* name)
{
    char const* path = MakeSysPath(name);
    return path[0] != 0 && Open(path);
}
bool CDataBaseBase::OpenUsrFile(char const* name)
{
    char const* path = MakeUsrPath(name);
    return path[0] != 0 && Open(path);
}

// The generation travels through a thread-local because the virtual overload takes only a path. A
// non-null generation has to stay alive until the bracket is closed, since Close stores the new
// stamp through the same pointer.
bool CDataBaseBase::OpenRewrite(char const* path, SDataGeneration* generation)
{
    tRewriteGeneration = generation;
    bool ok = OpenRewrite(path);
    // Cleared again in case an override did not pick it up; otherwise a later plain OpenRewrite on
    // this thread would check against a pointer meant for another file.
    tRewriteGeneration = nullptr;
    return ok;
}

// A null generation means the rewrite is not checked against changes made by another instance and
// simply replaces the file at its close.
bool CDataBaseBase::RewriteSysFile(char const* name, SDataGeneration* generation)
{
    char const* path = MakeSysPath(name);
    return path[0] != 0 && OpenRewrite(path, generation);
}
bool CDataBaseBase::RewriteUsrFile(char const* name, SDataGeneration* generation)
{
    char const* path = MakeUsrPath(name);
    return path[0] != 0 && OpenRewrite(path, generation);
}
bool CDataBaseBase::RewriteColorFile(SDataGeneration* generation) { return RewriteUsrFile(kColorFile, generation); }
bool CDataBaseBase::RewriteListFile(char const* list, int connectionID, SDataGeneration* generation)
{
    char const* path = MakeListPath(list, connectionID);
    return path[0] != 0 && OpenRewrite(path, generation);
}
bool CDataBaseBase::RewriteJobCache(char const* kind, int connectionID, SDataGeneration* generation)
{
    char const* path = MakeJobCachePath(kind, connectionID);
    return path[0] != 0 && OpenRewrite(path, generation);
}

// ---- CDataBase ---------------------------------------------------------------------

CDataBase::CDataBase()
{
    if (!JoinPath(m_SysSpace, GetApplicationFolder(0), "Data:"))
        m_SysSpace[0] = 0;
    // Has to follow the system space, which it uses as its prefix. User -1 gives a folder name of
    // eight f digits until an owner sets a real user.
    SetUserSpace(-1);
    char folder[kPathMax];
    // CreateFolder gets a scratch copy, so the stored spaces stay as they were built whatever it
    // does with the string.
    std::memcpy(folder, m_UsrSpace, kPathMax);
    CreateFolder(folder);
    std::memcpy(folder, m_SysSpace, kPathMax);
    CreateFolder(folder);
}

CDataBase::~CDataBase() = default;

// The pointer remains usable after the lock is released because only the owning thread pushes to
// or pops from its stack. When another thread makes the outer table grow or shrink, the stacks are
// moved and keep their element storage. The thread's own next Open or Close may invalidate it.
CDataBase::SBracket* CDataBase::Innermost()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::thread::id me = std::this_thread::get_id();
    for (SThreadBrackets& t : m_Brackets) {
        // An entry can have an empty stack when memory ran out between adding the entry and
        // pushing its first bracket, so back() needs this test.
        if (t.thread == me && !t.stack.empty())
            return &t.stack.back();
    }
    return nullptr;
}

short CDataBase::OpenFile() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::thread::id me = std::this_thread::get_id();
    for (SThreadBrackets const& t : m_Brackets) {
        if (t.thread == me && !t.stack.empty())
            return t.stack.back().openFile;
    }
    return -1;
}

// Record operations act on the calling thread's innermost bracket; outside any
// bracket, on the current resource file.
short CDataBase::RecordFile()
{
    if (SBracket* b = Innermost())
        return b->openFile;
    return ResFileCurrent();
}

// Brackets on the same file are recognised by an equal file reference. The caller's own rewrites
// are skipped on purpose: whole-record calls nested in a rewrite have to get through to the new
// image.
bool CDataBase::RewrittenByAnotherThread(short ref) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::thread::id me = std::this_thread::get_id();
    for (SThreadBrackets const& t : m_Brackets) {
        if (t.thread == me)
            continue;
        for (SBracket const& b : t.stack) {
            if (b.openFile == ref && b.rewrite)
                return true;
        }
    }
    return false;
}

// Opens the file, works out whether this call really opened it, and pushes a bracket holding all
// that Close needs to undo it. On failure no bracket is pushed, so a false result must not be
// followed by Close.
bool CDataBase::OpenBracket(char const* path, bool rewrite, SDataGeneration* generation)
{
    tStoreError = kResNoErr;
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kPathMax))
        return Failed(kResParamErr);
    SBracket b;
    std::memcpy(b.path, path, std::strlen(path) + 1);
    // The path buffer follows the last path opened. When the path was built in that buffer the two
    // strings already agree and the copy is skipped.
    if (CompareStrings(m_PathBuffer, b.path) != 0)
        std::memcpy(m_PathBuffer, b.path, sizeof b.path);
    std::string posix;
    if (!PlatformHFSToPOSIX(b.path, &posix))
        return Failed(kResFileNotFound);
    // Has to be read before the open, which may itself change the current file; Close returns to
    // this one.
    b.previousFile = ResFileCurrent();
    short ref;
    if (rewrite) {
        // Only the folders: the new file appears when the rewrite commits.
        if (!PrepareFolders(b.path))
            return Failed(FoldersRefused());
        ref = ResFileOpenFresh(posix, generation);
    } else {
        // A missing file reads as one without records; nothing is created
        // until a write is closed.
        ref = ResFileOpen(posix, true);
    }
    if (ref < 0)
        return Failed(ResFileError());
    // Another thread is building a new image of this file: its records are
    // not complete yet, so the file counts as busy rather than half-read.
    if (RewrittenByAnotherThread(ref))
        return Failed(kResFileLocked);
    b.openFile = ref;
    // Comparing this with ref tells Close whose file it is. With previous 3, ref 5 and current 5,
    // this bracket opened the file and will close it. With ref 5 but current still 3, the file was
    // open already: it is only made current here, and Close only goes back to 3. With previous 5
    // and ref 5, there is nothing to switch.
    b.currentAfterOpen = ResFileCurrent();
    b.rewrite = rewrite;
    b.generation = rewrite ? generation : nullptr;
    if (ref != b.previousFile && ref != b.currentAfterOpen)
        ResFileUse(ref);
    try {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::thread::id me = std::this_thread::get_id();
        SThreadBrackets* mine = nullptr;
        for (SThreadBrackets& t : m_Brackets) {
            if (t.thread == me)
                mine = &t;
        }
        // A thread gets its table entry with its first bracket, and Close removes the entry with
        // the last one.
        if (mine == nullptr) {
            m_Brackets.push_back(SThreadBrackets{me, {}});
            mine = &m_Brackets.back();
        }
        mine->stack.push_back(b);
    } catch (std::bad_alloc const&) {
        // Discards the file only if this call opened it; a file that was open before still belongs
        // to an outer bracket. The lock has been released by the time the handler runs, so no
        // ResFile call is made under it.
        if (ref != b.previousFile && ref == b.currentAfterOpen)
            ResFileDiscard(ref);
        ResFileUse(b.previousFile);
        return Failed(kResMemFullErr);
    }
    return true;
}

// Turns a missing error code into kResIOErr, so that a failed operation does not leave LastError
// saying that nothing went wrong. Returning false lets callers report and leave in one statement.
bool CDataBase::Failed(int error)
{
    tStoreError = error != kResNoErr ? error : kResIOErr;
    return false;
}

bool CDataBase::Open(char const* path) { return OpenBracket(path, false, nullptr); }

bool CDataBase::OpenRewrite(char const* path)
{
    SDataGeneration* generation = tRewriteGeneration;
    // Taken and cleared before the open, so the generation serves exactly one bracket.
    tRewriteGeneration = nullptr;
    return OpenBracket(path, true, generation);
}

bool CDataBase::Generation(SDataGeneration* generation)
{
    SBracket* b = Innermost();
    // Needs an open bracket of the calling thread, so an owner has to ask before closing the file
    // it read its list from.
    return b != nullptr && generation != nullptr && ResFileGetStamp(b->openFile, generation);
}

int CDataBase::LastError() const { return tStoreError; }

// Pops the bracket first, then restores the previous current file, and only then writes, discards
// or deletes. The bracket is gone even when a later step fails, so a failed close cannot be
// repeated; the owner has to open the file and write again.
bool CDataBase::Close(bool deleteFile)
{
    SBracket b;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::thread::id me = std::this_thread::get_id();
        auto it = std::find_if(m_Brackets.begin(), m_Brackets.end(),
                               [&](SThreadBrackets const& t) { return t.thread == me; });
        if (it == m_Brackets.end() || it->stack.empty())
            return false; // no bracket of ours: nothing to close, nothing to delete
        // Copied because popping destroys the original, and the file work below runs on the copy
        // without the lock, so a slow write does not hold up other threads' record calls.
        b = it->stack.back();
        it->stack.pop_back();
        // Dropping empty entries keeps the table to threads with open brackets. Thread IDs may be
        // reused, so a new thread should not come upon an old entry.
        if (it->stack.empty())
            m_Brackets.erase(it);
    }
    // A write refused inside the bracket keeps its error through the close.
    tStoreError = b.refusedError;
    SDataGeneration opened;
    // Taken while the file is still open, because the reference is of no use after the close; the
    // deletion below compares the file against this stamp.
    bool known = ResFileGetStamp(b.openFile, &opened);
    if (b.openFile != b.previousFile) {
        if (!ResFileUse(b.previousFile))
            ResFileUse(-1); // the previous file was closed meanwhile
        // True only when this bracket opened the file. Otherwise the file stays open and its
        // changes wait for the bracket that did, so the result here does not yet mean they are on
        // disk.
        if (b.openFile == b.currentAfterOpen) {
            if (deleteFile) {
                ResFileDiscard(b.openFile);
            } else {
                // The folders of a file that appears now.
                if (ResFileIsDirty(b.openFile) && !PrepareFolders(b.path)) {
                    // The reason is read from errno before the discard, which may make system
                    // calls that overwrite it.
                    int const refused = FoldersRefused();
                    ResFileDiscard(b.openFile);
                    return Failed(refused);
                }
                SDataGeneration written;
                if (!ResFileClose(b.openFile, &written))
                    return Failed(ResFileError());
                // The owner's generation moves on to the file just written, so its next rewrite is
                // not refused because of its own save.
                if (b.generation != nullptr)
                    *b.generation = written;
            }
        }
    }
    if (deleteFile) {
        // A rewrite that is abandoned keeps the old file as it was. Another
        // bracket's file is deleted only as it was opened: what another
        // instance wrote since is not this bracket's to drop.
        if (!b.rewrite) {
            std::string posix;
            if (PlatformHFSToPOSIX(b.path, &posix) && !ResFileDelete(posix, known ? &opened : nullptr))
                tStoreError = ResFileError();
        }
        // False here is not a failure sign: a close that deletes reports false even when all went
        // well, and LastError holds the reason if something was refused.
        return false;
    }
    return true;
}

bool CDataBase::Write(void const* buffer, int size, int type, int id)
{
    // A null buffer is accepted only with size 0, which stores an empty record.
    if (!ValidID(id) || size < 0 || (size > 0 && buffer == nullptr))
        return Failed(kResParamErr);
    short file = RecordFile();
    if (file < 0)
        return Failed(kResFileRefErr);
    if (ResFilePut(file, static_cast<uint32_t>(type), static_cast<int16_t>(id), buffer, size))
        return true;
    int error = ResFileError();
    // Only the first refusal is kept, since later ones are often its consequences. Close copies it
    // back into the thread's error, where it would otherwise be lost to the calls in between.
    if (SBracket* b = Innermost(); b != nullptr && b->refusedError == kResNoErr)
        b->refusedError = error;
    return Failed(error);
}

bool CDataBase::Read(void* buffer, int size, int type, int id)
{
    if (!ValidID(id) || buffer == nullptr)
        return false;
    short file = RecordFile();
    if (file < 0)
        return false;
    long stored = ResFileGetSize(file, static_cast<uint32_t>(type), static_cast<int16_t>(id));
    if (stored < 0)
        return false;
    // The caller must have made room for the stored size, usually by asking RecordSize within the
    // same bracket.
    if (size == -1)
        size = static_cast<int>(stored);
    // Checked before any byte is copied: a stored record of 124 bytes asked for as 120 returns
    // false and leaves the buffer alone, instead of handing over part of another layout.
    if (stored != size)
        return false;
    return ResFileGet(file, static_cast<uint32_t>(type), static_cast<int16_t>(id), buffer, size);
}

int CDataBase::RecordSize(int type, int id)
{
    if (!ValidID(id))
        return 0;
    short file = RecordFile();
    if (file < 0)
        return 0;
    long stored = ResFileGetSize(file, static_cast<uint32_t>(type), static_cast<int16_t>(id));
    // A missing record and a stored empty one both give 0; Read with size 0 and a non-null buffer
    // tells them apart.
    return stored < 0 ? 0 : static_cast<int>(stored);
}

bool CDataBase::WriteRIPPage(uint8_t const (&page)[kRIPPageRecordSize], int id)
{
    // A long job list written by the background scan hands time to the main
    // thread once per page.
    CoreYieldTime();
    // The file is looked up by thread only now, after the yield, so brackets that other threads
    // opened or closed meanwhile do not redirect the page. The bracket lock is not held during the
    // yield, which leaves those threads free to work.
    return CDataBaseBase::WriteRIPPage(page, id);
}
