// The no-input kind: what a lookup gives when there is no input. An input of
// kind 0 without a name, folders or job manager, and a job manager with no
// jobs and no folders, so that a refresh of it lists nothing.
#pragma once

#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/ScanManager.h"

class CNULLConnection : public CConnection {
public:
    explicit CNULLConnection(uint32_t kindCode = 0) : CConnection(kindCode) {}

    char const* ConnectionName() const override { return nullptr; }
    CConnection* create() const override { return nullptr; }
    CConnection* clone() const override { return nullptr; }
    int ConnectionType() const override { return kConnectionNone; }
    int ConnectionSize() const override { return -1; }
    CJobManager* NewJobManager(CDiskGarbageCollectorBase*) override { return nullptr; }
    void GetImageScanPath(int, std::string*, bool*) const override {}
};

class CNULLJobManager : public CJobManager {
public:
    explicit CNULLJobManager(CDiskGarbageCollectorBase* diskCache) : CJobManager(diskCache) {}

    bool OutputJob(int, char const*, bool*, CCoreHelperBase*) override { return false; }
    bool ChangeSepnCount(CConnection*, int, int) override { return false; }
    bool ChangePageNumber(CConnection*, int, int) override { return false; }
    bool ChangeJobColorName(CConnection*, int, char const*, char const*) override { return false; }
    CPageBuffer* NewPageBuffer() override { return nullptr; }
    CDownSampleManager* NewDownSampleManager() override { return nullptr; }
    int ScanPathCount(bool) const override { return 0; }
    int ScanPathTypeOfIndex(int) const override { return kScanPathNone; }
    int GetJobManagerScanPathType() const override { return kScanPathNone; }
    int ScanPathIndexOfType(int) const override { return -1; }
    char const* ConnectionName() const override { return "QVUNKNOWN"; }
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int) override { return {}; }
};
