// CTIFFAccessManager: the page setups of a TIFF input (its sub-folders) and
// which of them a site's users may reach, kept under the kind's name
// (std/STDSetupManager.h).
#pragma once

#include "inputs/ConnectionKinds.h"
#include "inputs/std/STDSetupManager.h"

class CTIFFAccessManager : public CSTDAccessManager {
public:
    char const* InputName() const override { return kTIFFConnectionName; }
};
