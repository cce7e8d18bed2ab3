// The PDI input: a watched folder of PDI page buffers, a folder input with a
// job-name filter (FolderKinds.h). Each file is one separation; the
// separations of a page share a name and differ in their extension, which
// the scan takes (".cyn", ".mag", ".yel", ".blk", ".uuu", ".vvv", ".xxx",
// ".zzz", or ".s" and two digits, letters of either case) and which stays
// part of a separation's identity. The job manager leaves the files alone
// when a page is renumbered or a separation changes colour: PDI files carry
// neither in their header.
#pragma once

#include "inputs/FolderKinds.h"
#include "inputs/std/STDConnectionManager.h"
#include "inputs/std/STDJobManager.h"
#include "inputs/std/STDScanManager.h"
#include "inputs/std/STDSetupManager.h"

class CPDIConnection : public CFilteredConnection {
public:
    CPDIConnection() : CFilteredConnection(kPDIKindCode) {}

    char const* ConnectionName() const override { return kPDIConnectionName; }
    CConnection* create() const override;
    CConnection* clone() const override;
    int ConnectionType() const override { return kConnectionPDI; }
    int ConnectionSize() const override { return kPDIConnectionSize; }
    CAccessManager* NewAccessManager(CDataBaseBase* db) override;
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
};

class CPDIAccessManager : public CSTDAccessManager {
public:
    char const* InputName() const override { return kPDIConnectionName; }
};

class CPDIJobManager : public CSTDJobManager {
public:
    explicit CPDIJobManager(CDiskGarbageCollectorBase* diskCache) : CSTDJobManager(diskCache) {}

    bool ExtensionMakesUnique() const override { return true; }
    bool ChangePageNumber(CConnection*, int, int) override { return true; }
    bool ChangeJobColorName(CConnection*, int, char const*, char const*) override { return true; }
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager() override;
    char const* ConnectionName() const override { return kPDIConnectionName; }
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) override;
};

class CPDIScanManager : public CSTDScanManager {
public:
    // The separation extensions; the input's own extension is not used.
    bool AcceptFileName(char const* name, char const* extension) override;
    CPageBuffer* NewPageBuffer() override;
    char const* Extension3() const override { return nullptr; }
};

class CPDIConnectionManager : public CSTDConnectionManager {
public:
    char const* ConnectionName() const override { return kPDIConnectionName; }
    int ConnectionType() const override { return kConnectionPDI; }
    CConnection* DefaultConnection(int) override { return &m_Template; }
    // "Sample PDIs" on "Samples:PDI:Input:" and "Samples:PDI:Output:", once
    // (the fourth sample flag).
    void ConfigureSampleConnection() override;

private:
    CPDIConnection m_Template;
};
