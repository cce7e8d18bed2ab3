// The main window, the tools palette, the floating windows, the navigator, the tool bars and the about box.
#pragma once

#include "Requirement.h"

inline std::vector<SRequirement> ViewsRequirements()
{
    return {
        {1000, "MAIN", {{241, "ROAM"}, {300, "mpvw"}, {321, "LPGL"}, {328, "IPGL"}}, {}},
        {18000, "FTOL", {{10, "mpvw"}, {702, "mpvw"}}, {{10, 10}, {702, 14}}},
    };
}
