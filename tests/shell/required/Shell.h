// What the application's hooks look up: alerts, the logon and password dialogs, find job, printing, the name dialogs, the splash window and the panes of other windows the hooks reach.
#pragma once

#include "Requirement.h"

inline std::vector<SRequirement> ShellRequirements()
{
    return {};
}
