/*
 * Ties the general reduction-level cache to TIFF pages and releases its cache files when the
 * manager is destroyed.
 */
#include "inputs/tiff/TIFFDownSampleManager.h"

#include "inputs/ConnectionKinds.h"
#include "inputs/tiff/TIFFPageBuffer.h"

#include <new>

CTIFFDownSampleManager::~CTIFFDownSampleManager() { ReleaseCacheFiles(); }

CPageBuffer* CTIFFDownSampleManager::NewPageBuffer() { return new (std::nothrow) CTIFFPageBuffer; }

char const* CTIFFDownSampleManager::ConnectionName() { return kTIFFConnectionName; }
