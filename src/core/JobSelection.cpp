// Job selection: which jobs of the current input are selected, Find Job's
// walk over the inputs and the order of the job list.
#include "core/Quarryview.h"

void CQuarryview::SelectJob(int /*index*/, bool /*a*/, int /*b*/)
{
}

void CQuarryview::FindJob(bool) {}
void CQuarryview::FindJobStep() {}
void CQuarryview::StopFindJob() {}
void CQuarryview::SortJobsBy(int) {}
