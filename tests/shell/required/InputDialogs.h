// The input, filter, colour-library, multi-selection and event-log dialogs.
#pragma once

#include "Requirement.h"

inline std::vector<SRequirement> InputDialogsRequirements()
{
    return {};
}
