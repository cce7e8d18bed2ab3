// One configured input ("connection"): its kind, ID, name, input and backup
// folders, option flags and measuring units. Every input kind derives from
// CConnection and adds its own fields after these.
//
// Stored form: one record per connection in the kind's connection file of the
// system space (kind name + ":QVConnection.data", type QVCN, record i = the
// connection at list position i). The record is ConnectionSize() - 4 bytes:
// the 616 bytes of ConnectionLayout (ConnectionKinds.h), then the kind's
// fields. It is written field by field (ConnectionRecord.h), never copied
// from the object, and its length is a constant of the kind.
//
// Texts live in std::string; only their stored fields have fixed widths, and
// ValidData refuses a connection whose texts would not fit them (Name and Back
// at most 31 bytes, the folders at most 255), which also catches a stored
// field without its terminator.
#pragma once

#include "database/InputServices.h"
#include "foundation/Units.h"
#include "inputs/ConnectionKinds.h"

#include <cstdint>
#include <string>
#include <vector>

class CAccessManager;
class CConnectionFieldReader;
class CConnectionFieldWriter;
class CDataBaseBase;
class CHeldManager;
class CJobManager;

// Measuring units of pages (all five), dots and screen rulings (0, 1, 3): the
// foundation's units, so that the inputs and the code that converts lengths
// share one type.
constexpr UM_Type kUnitsInches = UM_Inches;
constexpr UM_Type kUnitsCentimetres = UM_Centimeters;
constexpr UM_Type kUnitsPixels = UM_Pixels;
constexpr UM_Type kUnitsMillimetres = UM_Millimeters;
constexpr UM_Type kUnitsPoints = UM_Points;

// FilterID values besides a filter's ID.
constexpr int kClientJobNameFilter = -1; // the filter remote control sets
constexpr int kNoJobNameFilter = -2;

constexpr int kConnectionNameMax = 31;  // Name and Back, bytes
constexpr int kConnectionPathMax = 255; // ImagePath and BackupPath, bytes

// A validation message naming the folder it is about: the text, a line
// break, and the folder as the operator knows it (its Linux path where the
// volume table reaches it).
std::string NamingFolder(char const* text, std::string const& folder);

class CConnection : public CConnectionBase {
public:
    explicit CConnection(uint32_t kindCode);
    ~CConnection() override;

    // ---- Operations of every kind, in the order of the kinds' tables ------------
    // The kind's folder name in the data folder; null for the no-input kind.
    virtual char const* ConnectionName() const = 0;
    // A new default connection of the same kind; null when memory runs out.
    virtual CConnection* create() const = 0;
    // A new copy; null when memory runs out.
    virtual CConnection* clone() const = 0;
    virtual int ConnectionType() const = 0;
    // New held and access lists of the kind, attached to the store and owned
    // by the caller; the base gives the lists of a kind without page setups.
    virtual CHeldManager* NewHeldManager(CDataBaseBase* db);
    CAccessManager* NewAccessManager(CDataBaseBase* db) override;
    // The file extension the kind's folder scan takes; none (null) here.
    virtual char const* FileExtension() const;
    // After the operator chose a folder: fills an empty Name from the input
    // folder's volume (its share name when that has at most 30 characters)
    // and sets *changed when the volume was found. A name already set is
    // never replaced. Kinds that check the folder set *searchAgain (may be
    // null) when the operator wants to choose again; the base never does.
    virtual void Update(bool* changed, bool* searchAgain = nullptr);
    // True when the input folder exists and, with Backup on, the backup
    // folder too. Shows nothing.
    virtual bool VerifyData() const;
    int ConnectionSize() const override = 0;
    // True when the values are in range (see the header comment and the units).
    virtual bool ValidData() const;
    // The check of an edited input: shows the first problem found through the
    // warning dialog and returns false, or marks the input valid. The three
    // texts come from the caller, already translated.
    virtual bool ValidateData(char const* noFolderText, char const* missingFolderText,
                              char const* invalidFolderPrefix);
    // Before a scan: true when the input folder exists, else shows text.
    virtual bool ValidateScan(char const* text) const;
    // A new job manager of the kind on the disk cache; owned by the caller.
    virtual CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) = 0;
    // The folder of scan index `index` (and whether its sub-folders are
    // scanned); an index the kind does not scan leaves both untouched.
    virtual void GetImageScanPath(int index, std::string* path, bool* subFolders) const = 0;

    // ---- What the folder scan asks of every kind ----------------------------------
    // True for the watched-folder kinds (their root files follow the access
    // list's RootBool).
    virtual bool FolderInput() const { return false; }
    // The output folder of the kinds that have one; "" for the others.
    virtual char const* OutputPath() const { return ""; }
    // The job-name filter the scan matches file names with: a filter's ID (0
    // or more), kClientJobNameFilter, or kNoJobNameFilter (the base).
    virtual int FilterID() const { return kNoJobNameFilter; }

    // ---- Stored record ------------------------------------------------------------
    // The record, ConnectionSize() - 4 bytes.
    std::vector<uint8_t> Record() const;
    // Takes every stored field from a record of exactly ConnectionSize() - 4
    // bytes; false (nothing changed) for another length. Whether the values
    // make sense is ValidData's question.
    bool SetFromRecord(uint8_t const* rec, int size);

    // ---- Fields -------------------------------------------------------------------
    uint32_t KindCode() const { return m_KindCode; }
    int CurrentJob() const { return m_CurrentJob; }
    void SetCurrentJob(int job) { m_CurrentJob = job; }
    int JobNameEncoding() const { return m_JobNameEncoding; }
    void SetJobNameEncoding(int script) { m_JobNameEncoding = script; }
    int ID() const override { return m_ID; }
    void SetID(int id) { m_ID = id; }
    char const* Name() const { return m_Name.c_str(); }
    void SetName(char const* name) { m_Name = name != nullptr ? name : ""; }
    char const* Back() const { return m_Back.c_str(); }
    void SetBack(char const* back) { m_Back = back != nullptr ? back : ""; }
    char const* ImagePath() const { return m_ImagePath.c_str(); }
    void SetImagePath(char const* path) { m_ImagePath = path != nullptr ? path : ""; }
    char const* BackupPath() const { return m_BackupPath.c_str(); }
    // The input's folder, output folder and backup folder ("" for none):
    // the folders that only the folder layer acts in.
    std::vector<std::string> SharedFolders() const
    {
        char const* output = OutputPath();
        return {ImagePath(), output != nullptr ? output : "", BackupPath()};
    }
    void SetBackupPath(char const* path) { m_BackupPath = path != nullptr ? path : ""; }
    bool ScanDirectories() const { return m_ScanDirectories; }
    void SetScanDirectories(bool on) { m_ScanDirectories = on; }
    bool MoveFilesOutput() const { return m_MoveFilesOutput; }
    void SetMoveFilesOutput(bool on) { m_MoveFilesOutput = on; }
    bool DeleteDirectoriesOutput() const { return m_DeleteDirectoriesOutput; }
    void SetDeleteDirectoriesOutput(bool on) { m_DeleteDirectoriesOutput = on; }
    bool IsValid() const { return m_Valid; }
    void SetValid(bool on) { m_Valid = on; }
    bool Backup() const { return m_Backup; }
    void SetBackup(bool on) { m_Backup = on; }
    void Select(bool on) { m_Selected = on; }
    bool Selected() const { return m_Selected; }
    int PageUnits() const { return m_PageUnits; }
    void SetPageUnits(int units) { m_PageUnits = units; }
    int DotsUnits() const { return m_DotsUnits; }
    void SetDotsUnits(int units) { m_DotsUnits = units; }
    int LineUnits() const { return m_LineUnits; }
    void SetLineUnits(int units) { m_LineUnits = units; }
    int ClDnUnits() const { return m_ClDnUnits; }
    void SetClDnUnits(int setting) { m_ClDnUnits = setting; }
    // Made at run time for a remote client (kept in memory only, copied with
    // the connection): a client's new input may replace only such an entry.
    bool ClientMade() const { return m_ClientMade; }
    void SetClientMade(bool on) { m_ClientMade = on; }

protected:
    CConnection(CConnection const&) = default;
    CConnection& operator=(CConnection const&) = default;

    // Each kind stores and loads its own fields after calling its base's.
    virtual void StoreFields(CConnectionFieldWriter& io) const;
    virtual void LoadFields(CConnectionFieldReader& io);
    // The port asked with the volume's server name; 0 but for the RIP kind.
    virtual int VolumeServerPort() const { return 0; }

private:
    template <class IO, class C>
    static void BaseFields(IO& io, C& c);

    uint32_t m_KindCode;
    int32_t m_CurrentJob = -1;
    int32_t m_JobNameEncoding = -1;
    int32_t m_ID = -1;
    std::string m_Name;
    std::string m_Back = "Back";
    std::string m_ImagePath;
    std::string m_BackupPath;
    bool m_ScanDirectories = true;
    bool m_MoveFilesOutput = false;
    bool m_DeleteDirectoriesOutput = false;
    bool m_Valid = false;
    bool m_Backup = false;
    bool m_Selected = false;
    int32_t m_PageUnits = kUnitsInches;
    int32_t m_DotsUnits = kUnitsInches;
    int32_t m_LineUnits = kUnitsInches;
    int32_t m_ClDnUnits = 5;
    bool m_ClientMade = false;
};
