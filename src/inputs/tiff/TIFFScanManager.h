// CTIFFScanManager: the scan of one folder of a TIFF input (see ScanManager.h
// for the walk, std/STDScanManager.h for the folder inputs' name and
// stability rules). It takes the names ending in "." and the input's file
// extension, "tif" or "tiff"; headers are read through CTIFFPageBuffer.
#pragma once

#include "inputs/std/STDScanManager.h"

class CTIFFScanManager : public CSTDScanManager {
public:
    CPageBuffer* NewPageBuffer() override;
    char const* Extension3() const override { return "tif"; }
    char const* Extension4() const override { return "tiff"; }
};
