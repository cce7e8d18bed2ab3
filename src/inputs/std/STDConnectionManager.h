// The inputs of one folder kind.
#pragma once

#include "inputs/ConnectionManager.h"

class CSTDConnectionManager : public CConnectionManager {
public:
    CSTDConnectionManager();
    ~CSTDConnectionManager() override;

    // True when the output folder of the input at index differs (exactly)
    // from connection's, else the base's answer (input folder, sub-folder
    // scanning). Both must be folder inputs: another kind throws
    // std::bad_cast.
    bool LocationChanged(int index, CConnection const* connection) override;
};
