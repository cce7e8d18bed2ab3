// Start-up and idle work: the parts of the core that the session's commands
// build on.
#include "core/Quarryview.h"

bool CQuarryview::Init()
{
    // Loading the managers from the database belongs to start-up; a core
    // that is only built (tests, tools) never needs it.
    return true;
}

bool CQuarryview::Idle()
{
    return false;
}

void CQuarryview::CheckOldJobs()
{
}
