// The LEN input: a watched folder of LEN page buffers ("len" files), a
// folder input with a job-name filter (FolderKinds.h). Its job
// manager leaves the files alone when a page is renumbered or a separation
// changes colour: LEN files carry neither in their header.
#pragma once

#include "inputs/FolderKinds.h"
#include "inputs/std/STDConnectionManager.h"
#include "inputs/std/STDJobManager.h"
#include "inputs/std/STDScanManager.h"
#include "inputs/std/STDSetupManager.h"

class CLENConnection : public CFilteredConnection {
public:
    CLENConnection() : CFilteredConnection(kLENKindCode) {}

    char const* ConnectionName() const override { return kLENConnectionName; }
    CConnection* create() const override;
    CConnection* clone() const override;
    int ConnectionType() const override { return kConnectionLEN; }
    int ConnectionSize() const override { return kLENConnectionSize; }
    CAccessManager* NewAccessManager(CDataBaseBase* db) override;
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
};

class CLENAccessManager : public CSTDAccessManager {
public:
    char const* InputName() const override { return kLENConnectionName; }
};

class CLENJobManager : public CSTDJobManager {
public:
    explicit CLENJobManager(CDiskGarbageCollectorBase* diskCache) : CSTDJobManager(diskCache) {}

    bool ChangePageNumber(CConnection*, int, int) override { return true; }
    bool ChangeJobColorName(CConnection*, int, char const*, char const*) override { return true; }
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager() override;
    char const* ConnectionName() const override { return kLENConnectionName; }
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) override;
};

class CLENScanManager : public CSTDScanManager {
public:
    CPageBuffer* NewPageBuffer() override;
    char const* Extension3() const override { return "len"; }
};

class CLENConnectionManager : public CSTDConnectionManager {
public:
    char const* ConnectionName() const override { return kLENConnectionName; }
    int ConnectionType() const override { return kConnectionLEN; }
    CConnection* DefaultConnection(int) override { return &m_Template; }
    // "Sample LENs" on "Samples:LEN:Input:" and "Samples:LEN:Output:", once
    // (the third sample flag).
    void ConfigureSampleConnection() override;

private:
    CLENConnection m_Template;
};
