// The options, user, site, page-setup, page-operation and crop dialogs.
#pragma once

#include "Requirement.h"

inline std::vector<SRequirement> AdminDialogsRequirements()
{
    return {};
}
