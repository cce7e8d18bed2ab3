// The RAS input: a watched folder of RAS page buffers ("ras" files), a plain
// folder input. The kind has no connection manager (no RAS input is
// configured or stored); an input comes into being by `create` or `clone`
// of one, and then its job manager, scans and page edits work as for the
// other folder kinds. Renumbering a page and changing a separation's job
// name or colour edit the file's header in place (RASHeaderEdits.h).
#pragma once

#include "inputs/FolderKinds.h"
#include "inputs/std/STDJobManager.h"
#include "inputs/std/STDScanManager.h"
#include "inputs/std/STDSetupManager.h"

class CRASConnection : public CSTDConnection {
public:
    CRASConnection() : CSTDConnection(kRASKindCode) {}

    char const* ConnectionName() const override { return kRASConnectionName; }
    CConnection* create() const override;
    CConnection* clone() const override;
    int ConnectionType() const override { return kConnectionRAS; }
    int ConnectionSize() const override { return kRASConnectionSize; }
    // The kind code and the folder input's checks.
    bool ValidData() const override;
    CAccessManager* NewAccessManager(CDataBaseBase* db) override;
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
};

class CRASAccessManager : public CSTDAccessManager {
public:
    char const* InputName() const override { return kRASConnectionName; }
};

class CRASJobManager : public CSTDJobManager {
public:
    explicit CRASJobManager(CDiskGarbageCollectorBase* diskCache) : CSTDJobManager(diskCache) {}

    bool ChangePageNumber(CConnection* connection, int fd, int pageNumber) override;
    bool ChangeJobColorName(CConnection* connection, int fd, char const* jobName,
                            char const* colorName) override;
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager() override;
    char const* ConnectionName() const override { return kRASConnectionName; }
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) override;
};

class CRASScanManager : public CSTDScanManager {
public:
    CPageBuffer* NewPageBuffer() override;
    char const* Extension3() const override { return "ras"; }
};
