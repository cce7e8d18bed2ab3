/*
 * Gives the folder scan a new TIFF page buffer, null when memory runs out.
 */
#include "inputs/tiff/TIFFScanManager.h"

#include "inputs/tiff/TIFFPageBuffer.h"

#include <new>

CPageBuffer* CTIFFScanManager::NewPageBuffer() { return new (std::nothrow) CTIFFPageBuffer; }
