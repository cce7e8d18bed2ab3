/*
 * Stores the job manager and the mode and records each job's selection at that moment as 1 or 0; a
 * null job counts as 0.
 */
#include "viewmodel/MultiSelectionBase.h"

#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"

int CMultiSelectionBase::SetJobManager(CJobManager* jobs, int mode)
{
    m_JobManager = jobs;
    m_Mode = mode;
    m_Snapshot.clear();
    int const n = jobs ? jobs->GetJobCount() : 0;
    m_Snapshot.reserve(n > 0 ? size_t(n) : 0);
    for (int i = 0; i < n; ++i) {
        CRIPJob const* job = jobs->GetJob(i);
        m_Snapshot.push_back(job != nullptr && job->Selected() ? 1 : 0);
    }
    return n;
}
