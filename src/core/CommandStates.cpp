// Which commands the shell enables and checks.
#include "core/CommandStates.h"
#include "core/Quarryview.h"

#include <cstring>

void CQuarryview::BuildCommandStates(SCommandStates* states)
{
    std::memset(states->flags, 0, sizeof states->flags);
    states->separationCount = 0;
    states->currentSeparation = -1;
}
void CQuarryview::UpdateCommandStates() {}
void CQuarryview::UpdateControlBox() {}
