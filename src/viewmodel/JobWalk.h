// Walks over the job list of the roam manager: the pages and separations of
// the selected jobs, in list order.
#pragma once

#include "inputs/JobManager.h"

namespace qvroam {

// Calls f(job, page) for every page of the selected jobs (expanded pages
// only when asked).
template <class F>
inline void ForEachPage(CJobManager* jobs, bool expandedOnly, F f)
{
    if (jobs == nullptr)
        return;
    for (int j = 0; j < jobs->GetJobCount(); ++j) {
        CRIPJob* job = jobs->GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            if (!expandedOnly || page->Expanded())
                f(job, page);
        }
    }
}

// The same for every separation of those pages.
template <class F>
inline void ForEachSeparation(CJobManager* jobs, bool expandedOnly, F f)
{
    ForEachPage(jobs, expandedOnly, [&](CRIPJob* job, CRIPPage* page) {
        for (int s = 0; s < page->GetSepCount(); ++s)
            f(job, page, page->GetSep(s));
    });
}

} // namespace qvroam
