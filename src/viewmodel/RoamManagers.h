// The roam managers of the input kinds: each makes the page buffers and the
// down-sample managers of its kind, as the kind's job manager does, and adds
// nothing else. The View command picks the one of the viewed job's place.
#pragma once

#include "viewmodel/RoamManager.h"

class CRIPRoamManager : public CRoamManager {
public:
    using CRoamManager::CRoamManager;
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager(CDiskGarbageCollectorBase* cache) override;
};

class CTIFFRoamManager : public CRoamManager {
public:
    using CRoamManager::CRoamManager;
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager(CDiskGarbageCollectorBase* cache) override;
};

class CLENRoamManager : public CRoamManager {
public:
    using CRoamManager::CRoamManager;
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager(CDiskGarbageCollectorBase* cache) override;
};

class CPDIRoamManager : public CRoamManager {
public:
    using CRoamManager::CRoamManager;
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager(CDiskGarbageCollectorBase* cache) override;
};

class CRASRoamManager : public CRoamManager {
public:
    using CRoamManager::CRoamManager;
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager(CDiskGarbageCollectorBase* cache) override;
};
