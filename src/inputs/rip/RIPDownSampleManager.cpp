/*
 * Gives the shared down-sample manager its RIP page buffers and connection name.
 */
#include "inputs/rip/RIPDownSampleManager.h"

#include "inputs/ConnectionKinds.h"
#include "inputs/rip/RIPPageBuffer.h"

#include <new>

CRIPDownSampleManager::~CRIPDownSampleManager() { ReleaseCacheFiles(); }

// Returns null instead of throwing when the allocation fails.
CPageBuffer* CRIPDownSampleManager::NewPageBuffer() { return new (std::nothrow) CRIPPageBuffer; }

char const* CRIPDownSampleManager::ConnectionName() { return kRIPConnectionName; }
