// The settings database: keyed records in data files.
//
// A record is addressed by its data file (a full HFS path), a four-character
// type (RecordType("QVOP")) and a 16-bit ID. Each data file is a resource file
// in the published Resource Manager layout, kept in the file's data fork
// (platform/ResourceFile.h); changes reach the disk when the file closes, by
// writing a new file beside it and renaming it over the old one.
//
// Two roots: the system space ("Data:" in the data root, shared by every user)
// and the user space ("QVUsers:" + eight hex digits of the user's ID + ":").
//
// Records are byte blocks of a fixed size per layout. Owners serialise their
// objects field by field into such a block (database/RecordIO.h) and hand it
// to the accessors below; a read succeeds only when the stored size equals the
// size asked for, and leaves the buffer untouched otherwise.
//
// Brackets. Open ... Close gives several record operations on one file. Each
// thread has its own stack of brackets: the file, the path and the previous
// current file belong to the bracket, so a bracket that another thread opens
// and closes while this one yields (the job-cache writer yields once per page)
// can neither redirect this bracket's records nor make its Close(true) delete
// another file. Brackets of one thread nest; the inner one must close first.
//
// Rewrites. A data set that is saved whole ("delete the file, write every
// record again") opens a rewrite bracket instead (OpenRewrite and the
// Rewrite... accessors): records go into a fresh, empty file image, and
// Close(false) swaps it in for the old file in one rename. Close(true), or a
// failure while the new file is written, leaves the old file exactly as it
// was. Whole-record accessors called inside a rewrite bracket of the same file
// write into the new image; another thread's Open of that file fails (busy)
// until the rewrite is closed, so nobody reads a half-built data set.
//
// Several program instances may share the data folder (platform/ResourceFile.h
// has the details). A bracket that changed records writes them at its close
// under a lock between instances, over the file as it is then: records that
// another instance wrote meanwhile stay. Reading takes no lock and never
// creates or changes a file: a missing data file reads as one without records
// and appears when a bracket writes to it. A list saved whole carries the
// generation of the file it was read from (SDataGeneration, taken with
// Generation inside the bracket that read it): a rewrite given that generation
// is not written when another instance changed the file since, and LastError
// then says kDataChangedElsewhere, so that the owner reloads the list instead
// of overwriting what the other instance saved.
#pragma once

#include "database/Records.h"
#include "platform/ResourceFile.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The state of a data file when a list was read from it (see above).
using SDataGeneration = SResFileStamp;

// LastError: the file was changed by another instance since it was read.
constexpr int kDataChangedElsewhere = kResConflict;

class CDataBaseBase {
public:
    CDataBaseBase();
    virtual ~CDataBaseBase();
    CDataBaseBase(CDataBaseBase const&) = delete;
    CDataBaseBase& operator=(CDataBaseBase const&) = delete;

    // ---- Spaces and paths ----------------------------------------------------
    // The user space becomes system space + "QVUsers:" + FormatHex(id) + ":".
    // Nothing is created on disk.
    void SetUserSpace(int userID);
    // Copy the space into the path buffer and return it; valid until the next
    // call that builds a path or opens a file.
    char const* GetSysSpace();
    char const* GetUsrSpace();
    // The path buffer becomes the space followed by name; returned.
    char const* MakeSysPath(char const* name);
    char const* MakeUsrPath(char const* name);

    // ---- Whole-record operations (open, one record, close) --------------------
    bool LoadRecord(char const* path, void* buffer, int size, int type, int id);
    bool LoadSysRecord(char const* name, void* buffer, int size, int type, int id);
    bool LoadUsrRecord(char const* name, void* buffer, int size, int type, int id);
    bool SaveRecord(char const* path, void const* buffer, int size, int type, int id);
    bool SaveSysRecord(char const* name, void const* buffer, int size, int type, int id);
    bool SaveUsrRecord(char const* name, void const* buffer, int size, int type, int id);
    // Delete space + name; true when it does not exist.
    bool DeleteSysFile(char const* name);
    bool DeleteUsrFile(char const* name);

    // ---- Virtual operations, in slot order -------------------------------------
    // Writes a 124-byte page record as (RIPP, id).
    virtual bool WriteRIPPage(uint8_t const (&page)[kRIPPageRecordSize], int id);
    // Hooks through which owners read layouts of earlier versions, which lived
    // in the system space; both do LoadSysRecord.
    virtual bool OldLoadP1(char const* name, void* buffer, int size, int type, int id);
    virtual bool OldLoadP2(char const* name, void* buffer, int size, int type, int id);
    // Opens (creating when missing) the data file at an HFS path.
    virtual bool Open(char const* path) = 0;
    // Ends the innermost bracket of the calling thread. True only when
    // deleteFile is false and everything reached the disk. With deleteFile the
    // file is deleted (a rewrite bracket instead drops its new image and keeps
    // the old file) and the result is false.
    virtual bool Close(bool deleteFile) = 0;
    // Adds or replaces (type, id) with size bytes (any size, 0 included).
    virtual bool Write(void const* buffer, int size, int type, int id) = 0;
    // Reads (type, id) when its stored size is size; size -1 takes any size
    // (the buffer must hold RecordSize bytes). False leaves the buffer as it was.
    virtual bool Read(void* buffer, int size, int type, int id) = 0;
    // The stored size, 0 when the record is missing.
    virtual int RecordSize(int type, int id) = 0;
    // Opens a rewrite bracket on the data file at an HFS path (see above).
    virtual bool OpenRewrite(char const* path) = 0;
    // The same with a generation: Close(false) writes only when the file is
    // still in that state, and then stores the new file's generation into it
    // (through OpenRewrite, which the bracket's open is handed to).
    bool OpenRewrite(char const* path, SDataGeneration* generation);
    // The generation of the calling thread's innermost bracket's file as it
    // was opened (for a rewrite: the one it checks against).
    virtual bool Generation(SDataGeneration* generation) = 0;
    // Why the calling thread's last failed operation failed: kResNoErr, one
    // of the ResFileError codes (platform/ResourceFile.h), or
    // kDataChangedElsewhere. A write refused inside a bracket keeps its code
    // through the close that follows.
    virtual int LastError() const = 0;

    // ---- Record kinds of the system space -------------------------------------
    bool WriteFilter(uint8_t const (&rec)[kFilterRecordSize], int i);
    bool ReadFilter(uint8_t (&rec)[kFilterRecordSize], int i);
    bool ReadFilterOldP2(uint8_t (&rec)[kFilterRecordSize], int i);
    bool WriteSite(uint8_t const (&rec)[kSiteRecordSize], int i);
    bool ReadSite(uint8_t (&rec)[kSiteRecordSize], int i);
    bool WriteUser(uint8_t const (&rec)[kUserRecordSize], int i);
    bool ReadUser(uint8_t (&rec)[kUserRecordSize], int i);
    bool ReadOptionsOldP2(uint8_t (&rec)[kOptionsV1RecordSize]);
    bool ReadOptionsOldP1(uint8_t (&rec)[kOptionsV1RecordSize]);
    // Connection records: `size` is the connection's ConnectionSize() less 4.
    bool WriteConnection(void const* rec, int size, char const* kind, int i);
    bool ReadConnection(void* rec, int size, char const* kind, int i);
    // The earliest stored connection layout, through OldLoadP2.
    bool ReadConnectionOldP2(void* rec, int size, char const* kind, int i);
    // RIP connections of version 1.0 in QVConnection.data, through OldLoadP1.
    bool ReadRIPConnectionV10(uint8_t (&rec)[kRIPConnectionV10RecordSize], int i);
    // On the open list file.
    bool WriteSetupBool(uint8_t const (&rec)[kSetupBoolRecordSize], int i);
    bool ReadSetupBool(uint8_t (&rec)[kSetupBoolRecordSize], int i);

    // ---- Record kinds of the user space ---------------------------------------
    bool WriteOptions(uint8_t const (&rec)[kOptionsRecordSize]);
    bool ReadOptions(uint8_t (&rec)[kOptionsRecordSize]);
    bool ReadOptionsV3(uint8_t (&rec)[kOptionsV3RecordSize]);
    bool WriteSampleFlags(uint8_t const (&rec)[kSampleFlagsRecordSize]);
    bool ReadSampleFlags(uint8_t (&rec)[kSampleFlagsRecordSize]);
    bool WriteStatus(uint8_t const (&rec)[kStatusRecordSize]);
    bool ReadStatus(uint8_t (&rec)[kStatusRecordSize]);
    bool WriteColorHeader(uint8_t const (&rec)[kColorHeaderRecordSize]);
    bool ReadColorHeader(uint8_t (&rec)[kColorHeaderRecordSize]);
    // On the open colour file.
    bool WriteColor(uint8_t const (&rec)[kColorRecordSize], int i);
    bool ReadColor(uint8_t (&rec)[kColorRecordSize], int i);
    bool ReadColorV2(uint8_t (&rec)[kColorV2RecordSize], int i);
    bool ReadColorV1(uint8_t (&rec)[kColorV1RecordSize], int i);
    bool WriteRecentColor(unsigned colorID, int i);
    bool ReadRecentColor(unsigned* colorID, int i);
    bool WriteWindowPosition(int i, uint8_t const (&rec)[kWindowPositionRecordSize]);
    bool ReadWindowPosition(int i, uint8_t (&rec)[kWindowPositionRecordSize]);
    bool WriteToolBarPosition(int i, uint8_t const (&rec)[kToolBarPositionRecordSize]);
    bool ReadToolBarPosition(int i, uint8_t (&rec)[kToolBarPositionRecordSize]);
    bool WriteDotGainSet(uint8_t const (&rec)[kDotGainSetRecordSize], int i);
    bool ReadDotGainSet(uint8_t (&rec)[kDotGainSetRecordSize], int i);
    bool ReadDotGainSetV1(uint8_t (&rec)[kDotGainSetV1RecordSize], int i);
    bool WriteToneCurveSet(uint8_t const (&rec)[kToneCurveSetRecordSize], int i);
    bool ReadToneCurveSet(uint8_t (&rec)[kToneCurveSetRecordSize], int i);
    bool ReadToneCurveSetV1(uint8_t (&rec)[kToneCurveSetV1RecordSize], int i);
    bool WriteCropSelectionSet(uint8_t const (&rec)[kCropSelectionSetRecordSize], int i);
    bool ReadCropSelectionSet(uint8_t (&rec)[kCropSelectionSetRecordSize], int i);
    bool WriteSpectralData(uint8_t const (&rec)[kSpectralDataRecordSize], int i);
    bool ReadSpectralData(uint8_t (&rec)[kSpectralDataRecordSize], int i);
    bool WriteLightSource(uint8_t const (&rec)[kLightSourceRecordSize], int i);
    bool ReadLightSource(uint8_t (&rec)[kLightSourceRecordSize], int i);
    // On the open job cache.
    bool WritePGID(int pgid);
    bool ReadPGID(int* pgid);
    bool WriteRIPJob(uint8_t const (&rec)[kRIPJobRecordSize], int id);
    // These three hand the stored child count back and set the count and list
    // words of the caller's record to 0.
    bool ReadRIPJob(uint8_t (&rec)[kRIPJobRecordSize], int id, int* pages);
    bool ReadRIPPage(uint8_t (&rec)[kRIPPageRecordSize], int id, int* separations);
    bool ReadRIPPageV1(uint8_t (&rec)[kRIPPageV1RecordSize], int id, int* separations);
    bool WriteRIPSep(uint8_t const (&rec)[kRIPSepRecordSize], int id);
    bool ReadRIPSep(uint8_t (&rec)[kRIPSepRecordSize], int id);

    // ---- File operations --------------------------------------------------------
    bool DeleteOptionsFile();
    bool DeleteColorFile();
    bool DeleteDotGainFile();
    bool DeleteToneCurveFile();
    bool DeleteSelectionsFile();
    bool DeleteSpectralFile();
    bool DeleteLightSourceFile();
    bool DeleteFiltersFile();
    bool DeleteSitesFile();
    bool DeleteUsersFile();
    // With a generation: only while the file is still in that state (else
    // false, LastError kDataChangedElsewhere).
    bool DeleteConnectionFile(char const* kind, SDataGeneration const* ifUnchanged = nullptr);
    bool OpenColorFile();
    bool CloseColorFile(bool deleteFile);
    bool DeleteListFile(char const* list, int connectionID);
    bool OpenListFile(char const* list, int connectionID);
    bool CloseListFile(bool deleteFile);
    bool DeleteJobCache(char const* kind, int connectionID);
    bool OpenJobCache(char const* kind, int connectionID);
    bool CloseJobCache(bool deleteFile);

    // Read brackets on a file of a space (closed with Close).
    bool OpenSysFile(char const* name);
    bool OpenUsrFile(char const* name);

    // Rewrite brackets (closed with Close or the matching Close... above);
    // the generation as for OpenRewrite.
    bool RewriteSysFile(char const* name, SDataGeneration* generation = nullptr);
    bool RewriteUsrFile(char const* name, SDataGeneration* generation = nullptr);
    bool RewriteColorFile(SDataGeneration* generation = nullptr);
    bool RewriteListFile(char const* list, int connectionID, SDataGeneration* generation = nullptr);
    bool RewriteJobCache(char const* kind, int connectionID, SDataGeneration* generation = nullptr);

    // The HFS paths of the per-connection files (into the path buffer).
    char const* MakeListPath(char const* list, int connectionID);
    char const* MakeJobCachePath(char const* kind, int connectionID);

protected:
    bool DeletePathIfPresent(char const* path, SDataGeneration const* ifUnchanged = nullptr);
    bool LoadFrom(char const* space, char const* name, void* buffer, int size, int type, int id);
    bool SaveTo(char const* space, char const* name, void const* buffer, int size, int type, int id);
    // Reads a job-cache record and hands its child count back, zeroing the
    // count and the list word.
    bool ReadWithChildren(void* rec, int size, int type, int id, int countOffset, int* count);

    char m_SysSpace[256];
    char m_UsrSpace[256];
    char m_PathBuffer[256];
};

class CDataBase : public CDataBaseBase {
public:
    // System space = data root + "Data:"; user space for user -1; both folders
    // are created when missing.
    CDataBase();
    ~CDataBase() override;

    bool WriteRIPPage(uint8_t const (&page)[kRIPPageRecordSize], int id) override;
    bool Open(char const* path) override;
    bool Close(bool deleteFile) override;
    bool Write(void const* buffer, int size, int type, int id) override;
    bool Read(void* buffer, int size, int type, int id) override;
    int RecordSize(int type, int id) override;
    using CDataBaseBase::OpenRewrite;
    bool OpenRewrite(char const* path) override;
    bool Generation(SDataGeneration* generation) override;
    int LastError() const override;

    // The calling thread's innermost bracket: its file reference, -1 when none.
    short OpenFile() const;

private:
    struct SBracket {
        short openFile = -1;        // what Open opened
        short previousFile = -1;    // the current file before Open
        short currentAfterOpen = -1;
        bool rewrite = false;
        SDataGeneration* generation = nullptr; // a rewrite's check, updated at the close
        int refusedError = 0;       // the first write refused in the bracket
        char path[256] = {};
    };
    struct SThreadBrackets {
        std::thread::id thread;
        std::vector<SBracket> stack;
    };

    bool OpenBracket(char const* path, bool rewrite, SDataGeneration* generation);
    // Records why an operation failed (LastError); false.
    static bool Failed(int error);
    bool RewrittenByAnotherThread(short ref) const;
    SBracket* Innermost();
    short RecordFile();

    mutable std::mutex m_Lock; // guards the bracket table only
    std::vector<SThreadBrackets> m_Brackets;
};
