// Connection records of earlier versions of the RIP and TIFF kinds, as they
// stand in the settings database, and their conversion into current inputs.
//
// A kind's manager reads its connection file in the current layout first;
// when that gives no input it tries the older layouts, newest first (RIP
// 2.1, 2.0, 1.5, then 1.0 from the data folder's own "QVConnection.data";
// TIFF 3.1, 3.0, 2.0, 1.5), and the first layout that yields an input ends
// the search. A layout is recognised by its record length; TIFF 3.0 and
// 3.1 have one length and are told apart by the kind code of record 0
// ('TC' 3 or 'TC' 4). The RIP manager reads the old records one at a time
// (rip/RIPConnectionUpgrade.h); the TIFF manager through
// LoadTIFFConnectionVersions.
//
// Each old layout is a class whose fields are exactly the record, read
// field by field (ConnectionRecord.h), never written. Conversion carries the
// fields into a current input of the kind, made with its initial values;
// the kind's own fields (the RIP's port and machine, the TIFF input's output
// folder, filter, stable time and tag) come out in SRIPUpgradeFields and
// STIFFUpgradeFields for the kind's class to take.
//
// A converted input keeps the identifier its old record stored (offset 12
// in every layout) when that is not negative and no input of the list has
// it yet; otherwise it gets a new one. Its job cache, access lists and held
// page setups are keyed by that identifier and stay its own.
#pragma once

#include "inputs/Connection.h"

#include <cstdint>
#include <functional>
#include <string>

class CConnectionFieldReader;
class CConnectionManager;
class CDataBaseBase;

// ---- Common bases of the old layouts ------------------------------------------------------------

// 1.5 base, 312 bytes: kind code, reserved, script, ID, Name (32), ImagePath
// (256) at 48, IsValid at 304, Selected at 305, Units at 308.
class CConnectionV15 {
public:
    static constexpr int kBaseSize = 312;
    virtual ~CConnectionV15() = default;
    virtual CConnectionV15* create() const = 0;
    virtual CConnectionV15* clone() const = 0;
    virtual int ConnectionType() const = 0;
    // The record length plus 4.
    virtual int ConnectionSize() const = 0;
    // Takes every field from a record of ConnectionSize() - 4 bytes; false
    // (nothing changed) for another length.
    bool Read(uint8_t const* record, int size);

    uint32_t KindCode() const { return m_KindCode; }
    int32_t Reserved() const { return m_Reserved; }
    int32_t JobNameEncoding() const { return m_JobNameEncoding; }
    int32_t ID() const { return m_ID; }
    char const* Name() const { return m_Name.c_str(); }
    char const* ImagePath() const { return m_ImagePath.c_str(); }
    bool IsValid() const { return m_IsValid; }
    bool Selected() const { return m_Selected; }
    int32_t Units() const { return m_Units; }

protected:
    virtual void KindFields(CConnectionFieldReader& io) = 0;

private:
    uint32_t m_KindCode = 0;
    int32_t m_Reserved = 0;
    int32_t m_JobNameEncoding = 0;
    int32_t m_ID = -1;
    std::string m_Name;
    std::string m_ImagePath;
    bool m_IsValid = false;
    bool m_Selected = false;
    int32_t m_Units = 0;
};

// 2.0 base, 576 bytes: as 1.5 to ImagePath, then BackupPath (256) at 304,
// IsValid 560, Backup 561, Selected 562, PageUnits 564, DotsUnits 568,
// LineUnits 572.
class CConnectionV20 {
public:
    static constexpr int kBaseSize = 576;
    virtual ~CConnectionV20() = default;
    virtual CConnectionV20* create() const = 0;
    virtual CConnectionV20* clone() const = 0;
    virtual int ConnectionType() const = 0;
    virtual int ConnectionSize() const = 0;
    bool Read(uint8_t const* record, int size);

    uint32_t KindCode() const { return m_KindCode; }
    int32_t Reserved() const { return m_Reserved; }
    int32_t JobNameEncoding() const { return m_JobNameEncoding; }
    int32_t ID() const { return m_ID; }
    char const* Name() const { return m_Name.c_str(); }
    char const* ImagePath() const { return m_ImagePath.c_str(); }
    char const* BackupPath() const { return m_BackupPath.c_str(); }
    bool IsValid() const { return m_IsValid; }
    bool Backup() const { return m_Backup; }
    bool Selected() const { return m_Selected; }
    int32_t PageUnits() const { return m_PageUnits; }
    int32_t DotsUnits() const { return m_DotsUnits; }
    int32_t LineUnits() const { return m_LineUnits; }

protected:
    virtual void KindFields(CConnectionFieldReader& io) = 0;

private:
    uint32_t m_KindCode = 0;
    int32_t m_Reserved = 0;
    int32_t m_JobNameEncoding = 0;
    int32_t m_ID = -1;
    std::string m_Name;
    std::string m_ImagePath;
    std::string m_BackupPath;
    bool m_IsValid = false;
    bool m_Backup = false;
    bool m_Selected = false;
    int32_t m_PageUnits = 0;
    int32_t m_DotsUnits = 0;
    int32_t m_LineUnits = 0;
};

// 3.0 base, 616 bytes: the current common fields from the kind code to
// LineUnits (608); the word at 612 is not read.
class CConnectionV30 {
public:
    static constexpr int kBaseSize = 616;
    virtual ~CConnectionV30() = default;
    virtual CConnectionV30* create() const = 0;
    virtual CConnectionV30* clone() const = 0;
    virtual int ConnectionType() const = 0;
    virtual int ConnectionSize() const = 0;
    bool Read(uint8_t const* record, int size);

    uint32_t KindCode() const { return m_KindCode; }
    int32_t Reserved() const { return m_Reserved; }
    int32_t JobNameEncoding() const { return m_JobNameEncoding; }
    int32_t ID() const { return m_ID; }
    char const* Name() const { return m_Name.c_str(); }
    char const* Back() const { return m_Back.c_str(); }
    char const* ImagePath() const { return m_ImagePath.c_str(); }
    char const* BackupPath() const { return m_BackupPath.c_str(); }
    bool ScanDirectories() const { return m_ScanDirectories; }
    bool MoveFilesOutput() const { return m_MoveFilesOutput; }
    bool DeleteDirectoriesOutput() const { return m_DeleteDirectoriesOutput; }
    bool IsValid() const { return m_IsValid; }
    bool Backup() const { return m_Backup; }
    bool Selected() const { return m_Selected; }
    int32_t PageUnits() const { return m_PageUnits; }
    int32_t DotsUnits() const { return m_DotsUnits; }
    int32_t LineUnits() const { return m_LineUnits; }

protected:
    virtual void KindFields(CConnectionFieldReader& io) = 0;

private:
    uint32_t m_KindCode = 0;
    int32_t m_Reserved = 0;
    int32_t m_JobNameEncoding = 0;
    int32_t m_ID = -1;
    std::string m_Name;
    std::string m_Back;
    std::string m_ImagePath;
    std::string m_BackupPath;
    bool m_ScanDirectories = false;
    bool m_MoveFilesOutput = false;
    bool m_DeleteDirectoriesOutput = false;
    bool m_IsValid = false;
    bool m_Backup = false;
    bool m_Selected = false;
    int32_t m_PageUnits = 0;
    int32_t m_DotsUnits = 0;
    int32_t m_LineUnits = 0;
};

// ---- RIP layouts -------------------------------------------------------------------------------------

// 1.0, 344 bytes, no base: words 0 to 3 at 0, 4, 8, 12, RIPName (32) at 16,
// ImagePath (256) at 48, MachineName (32) at 304, IsValidConnection at 336,
// Selected at 337, Units at 340. Read from the data folder's own
// "QVConnection.data".
class CRIPConnectionV10 {
public:
    static constexpr int kRecordSize = 344;
    bool Read(uint8_t const* record, int size);

    int32_t Word(int i) const { return m_Words[i]; }
    int32_t ID() const { return m_Words[3]; }
    char const* RIPName() const { return m_RIPName.c_str(); }
    char const* ImagePath() const { return m_ImagePath.c_str(); }
    char const* MachineName() const { return m_MachineName.c_str(); }
    bool IsValidConnection() const { return m_IsValidConnection; }
    bool Selected() const { return m_Selected; }
    int32_t Units() const { return m_Units; }

private:
    int32_t m_Words[4] = {};
    std::string m_RIPName;
    std::string m_ImagePath;
    std::string m_MachineName;
    bool m_IsValidConnection = false;
    bool m_Selected = false;
    int32_t m_Units = 0;
};

// 1.5, 348 bytes: the 1.5 base, MachineName (32) at 312, a flag byte at 344.
class CRIPConnectionV15 : public CConnectionV15 {
public:
    CConnectionV15* create() const override { return new CRIPConnectionV15; }
    CConnectionV15* clone() const override { return new CRIPConnectionV15(*this); }
    int ConnectionType() const override { return kConnectionRIP; }
    int ConnectionSize() const override { return 352; }
    char const* MachineName() const { return m_MachineName.c_str(); }

protected:
    void KindFields(CConnectionFieldReader& io) override;

private:
    std::string m_MachineName;
    uint8_t m_Flag = 0;
};

// 2.0, 612 bytes: the 2.0 base, MachineName (32) at 576, a flag byte at 608.
class CRIPConnectionV20 : public CConnectionV20 {
public:
    CConnectionV20* create() const override { return new CRIPConnectionV20; }
    CConnectionV20* clone() const override { return new CRIPConnectionV20(*this); }
    int ConnectionType() const override { return kConnectionRIP; }
    int ConnectionSize() const override { return 616; }
    char const* MachineName() const { return m_MachineName.c_str(); }

protected:
    void KindFields(CConnectionFieldReader& io) override;

private:
    std::string m_MachineName;
    uint8_t m_Flag = 0;
};

// 2.1, 616 bytes: the 2.0 base, RIPPort at 576, MachineName (32) at 580, a
// flag byte at 612.
class CRIPConnectionV21 : public CConnectionV20 {
public:
    CConnectionV20* create() const override { return new CRIPConnectionV21; }
    CConnectionV20* clone() const override { return new CRIPConnectionV21(*this); }
    int ConnectionType() const override { return kConnectionRIP; }
    int ConnectionSize() const override { return 620; }
    int32_t RIPPort() const { return m_RIPPort; }
    char const* MachineName() const { return m_MachineName.c_str(); }

protected:
    void KindFields(CConnectionFieldReader& io) override;

private:
    int32_t m_RIPPort = 0;
    std::string m_MachineName;
    uint8_t m_Flag = 0;
};

// ---- TIFF layouts -------------------------------------------------------------------------------------

// 1.5, 580 bytes: the 1.5 base, OutputPath (256) at 312, FilterID 568,
// StableTime 572, JobNameTag 576.
class CTIFFConnectionV15 : public CConnectionV15 {
public:
    CConnectionV15* create() const override { return new CTIFFConnectionV15; }
    CConnectionV15* clone() const override { return new CTIFFConnectionV15(*this); }
    int ConnectionType() const override { return kConnectionTIFF; }
    int ConnectionSize() const override { return 584; }
    char const* OutputPath() const { return m_OutputPath.c_str(); }
    int32_t FilterID() const { return m_FilterID; }
    int32_t StableTime() const { return m_StableTime; }
    int32_t JobNameTag() const { return m_JobNameTag; }

protected:
    void KindFields(CConnectionFieldReader& io) override;

private:
    std::string m_OutputPath;
    int32_t m_FilterID = 0, m_StableTime = 0, m_JobNameTag = 0;
};

// 2.0, 848 bytes: the 2.0 base, Output at 576, OutputPath (256) at 577,
// FilterID 836, StableTime 840, JobNameTag 844.
class CTIFFConnectionV20 : public CConnectionV20 {
public:
    CConnectionV20* create() const override { return new CTIFFConnectionV20; }
    CConnectionV20* clone() const override { return new CTIFFConnectionV20(*this); }
    int ConnectionType() const override { return kConnectionTIFF; }
    int ConnectionSize() const override { return 852; }
    bool Output() const { return m_Output; }
    char const* OutputPath() const { return m_OutputPath.c_str(); }
    int32_t FilterID() const { return m_FilterID; }
    int32_t StableTime() const { return m_StableTime; }
    int32_t JobNameTag() const { return m_JobNameTag; }

protected:
    void KindFields(CConnectionFieldReader& io) override;

private:
    bool m_Output = false;
    std::string m_OutputPath;
    int32_t m_FilterID = 0, m_StableTime = 0, m_JobNameTag = 0;
};

// 3.0, 888 bytes: the 3.0 base, Output at 616, OutputPath (256) at 617,
// FilterID 876, StableTime 880, JobNameTag 884. Kind code 'TC' 3.
class CTIFFConnectionV30 : public CConnectionV30 {
public:
    static constexpr uint32_t kKindCode = 0x54430003u;
    CConnectionV30* create() const override { return new CTIFFConnectionV30; }
    CConnectionV30* clone() const override { return new CTIFFConnectionV30(*this); }
    int ConnectionType() const override { return kConnectionTIFF; }
    int ConnectionSize() const override { return 892; }
    bool Output() const { return m_Output; }
    char const* OutputPath() const { return m_OutputPath.c_str(); }
    int32_t FilterID() const { return m_FilterID; }
    int32_t StableTime() const { return m_StableTime; }
    int32_t JobNameTag() const { return m_JobNameTag; }

protected:
    void KindFields(CConnectionFieldReader& io) override;

private:
    bool m_Output = false;
    std::string m_OutputPath;
    int32_t m_FilterID = 0, m_StableTime = 0, m_JobNameTag = 0;
};

// 3.1's folder-input part: the current common record (ClDnUnits at 612),
// Output at 616, OutputPath (256) at 617, StableTime at 876. A current
// connection whose operations do nothing: it only holds a record.
class CSTDConnectionV31 : public CConnection {
public:
    explicit CSTDConnectionV31(uint32_t kindCode) : CConnection(kindCode) {}
    char const* ConnectionName() const override { return kTIFFConnectionName; }
    bool ValidData() const override { return false; }
    bool ValidateData(char const*, char const*, char const*) override { return false; }
    bool ValidateScan(char const*) const override { return false; }
    bool VerifyData() const override { return false; }
    CAccessManager* NewAccessManager(CDataBaseBase*) override { return nullptr; }
    CJobManager* NewJobManager(CDiskGarbageCollectorBase*) override { return nullptr; }
    void Update(bool*, bool*) override {}
    void GetImageScanPath(int, std::string*, bool*) const override {}

    // Takes every field from a record of 888 bytes; false for another length.
    bool Read(uint8_t const* record, int size) { return SetFromRecord(record, size); }
    bool Output() const { return m_Output; }
    char const* OutputPath() const override { return m_OutputPath.c_str(); }
    int32_t StableTime() const { return m_StableTime; }

protected:
    void LoadFields(CConnectionFieldReader& io) override;
    void StoreFields(CConnectionFieldWriter& io) const override;

private:
    bool m_Output = false;
    std::string m_OutputPath;
    int32_t m_StableTime = 0;
};

// 3.1, 888 bytes: the folder-input part, FilterID at 880, JobNameTag at
// 884 (the current TIFF record without its file extension). Kind code 'TC' 4.
class CTIFFConnectionV31 : public CSTDConnectionV31 {
public:
    static constexpr uint32_t kKindCode = 0x54430004u;
    CTIFFConnectionV31() : CSTDConnectionV31(kKindCode) {}
    CConnection* create() const override { return new CTIFFConnectionV31; }
    CConnection* clone() const override { return new CTIFFConnectionV31(*this); }
    int ConnectionType() const override { return kConnectionTIFF; }
    int ConnectionSize() const override { return 892; }
    int FilterID() const override { return m_FilterID; }
    int32_t JobNameTag() const { return m_JobNameTag; }

protected:
    void LoadFields(CConnectionFieldReader& io) override;
    void StoreFields(CConnectionFieldWriter& io) const override;

private:
    int32_t m_FilterID = 0;
    int32_t m_JobNameTag = 0;
};

// ---- Conversion ------------------------------------------------------------------------------------------

// What a RIP input takes besides the common fields.
struct SRIPUpgradeFields {
    bool HasPort = false;  // 2.1 only; the others keep the initial port (28008)
    int32_t RIPPort = 0;
    std::string MachineName;
};

// What a TIFF input takes besides the common fields.
struct STIFFUpgradeFields {
    bool Output = false;
    std::string OutputPath;
    int32_t StableTime = 0;
    int32_t FilterID = 0;
    int32_t JobNameTag = 0;
};

// Each carries the fields of an old record into a current input of its kind
// (made with the kind's initial values) and the kind's own fields into
// *fields. The identifier is the stored one (the loader decides whether it
// is kept); Valid the stored flag (the loader asks VerifyData).
void UpgradeConnection(CRIPConnectionV10 const& old, CConnection* current, SRIPUpgradeFields* fields);
void UpgradeConnection(CRIPConnectionV15 const& old, CConnection* current, SRIPUpgradeFields* fields);
void UpgradeConnection(CRIPConnectionV20 const& old, CConnection* current, SRIPUpgradeFields* fields);
void UpgradeConnection(CRIPConnectionV21 const& old, CConnection* current, SRIPUpgradeFields* fields);
void UpgradeConnection(CTIFFConnectionV15 const& old, CConnection* current, STIFFUpgradeFields* fields);
void UpgradeConnection(CTIFFConnectionV20 const& old, CConnection* current, STIFFUpgradeFields* fields);
void UpgradeConnection(CTIFFConnectionV30 const& old, CConnection* current, STIFFUpgradeFields* fields);
void UpgradeConnection(CTIFFConnectionV31 const& old, CConnection* current, STIFFUpgradeFields* fields);

// ---- Loading ---------------------------------------------------------------------------------------------

// The identifier an upgraded input is listed with: its stored one when that
// is not negative and no input of the manager's list of that kind has it,
// else -1 (the insertion hands out a new one).
int KeptConnectionID(CConnectionManager& manager, int kind, int storedID);

enum ConnectionUpgrade_Type {
    kUpgradeNothing, // no layout gave an input
    kUpgradeLoaded,  // a layout gave at least one input
    kUpgradeFailed   // an insertion failed: the manager empties its list
};

// The manager's side of a load: a new input of its kind with its initial
// values (null when memory runs out); the kind's fields of an old record
// put into it; whether an input of the list already has an identifier; and
// the insertion at the end of the list (a connection whose identifier is -1
// gets a new one).
struct STIFFUpgradeHooks {
    std::function<CConnection*()> make;
    std::function<void(CConnection*, STIFFUpgradeFields const&)> apply;
    std::function<bool(int id)> used;
    std::function<bool(CConnection const*)> insert;
};

// Tries the old TIFF layouts of the kind's connection file (kindName,
// "QVTIFF"), newest first, and inserts every record that converts into an
// input passing the current ValidData, with Valid from VerifyData.
ConnectionUpgrade_Type LoadTIFFConnectionVersions(CDataBaseBase* db, char const* kindName,
                                                  STIFFUpgradeHooks const& hooks);
