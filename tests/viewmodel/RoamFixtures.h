// Job lists for the roam manager's tests: one input's jobs with pages and
// separations, selected and expanded as the page list leaves them.
#pragma once

#include "inputs/RIPJob.h"
#include "inputs/cache/DownSampleManager.h"
#include "support/TestKind.h"
#include "viewmodel/RoamManager.h"

#include <string>
#include <vector>

namespace qvtest {

struct SRoamSep {
    std::string file;
    bool selected = true;
    int channel = 0;
    bool opaque = false;
};

struct SRoamPage {
    std::vector<SRoamSep> seps;
    int width = 16, height = 16;
    double xResolution = 300, yResolution = 300;
    int pageNumber = 1;
    bool expanded = true;
    bool back = false;
};

// Appends a selected job of these pages (location: the input folder).
inline CRIPJob* AddRoamJob(CJobManager& jobs, int jobNumber, std::vector<SRoamPage> const& pages,
                           int location = kScanPathInput)
{
    CRIPJob job;
    job.SetJobNumber(jobNumber);
    job.SetLocation(location);
    job.Select();
    for (size_t p = 0; p < pages.size(); ++p) {
        SRoamPage const& rp = pages[p];
        CRIPPage page;
        page.SetWidth(rp.width);
        page.SetHeight(rp.height);
        page.SetXResolution(rp.xResolution);
        page.SetYResolution(rp.yResolution);
        page.SetPageNumber(rp.pageNumber);
        page.SetBackSide(rp.back);
        if (rp.expanded)
            page.Expand();
        page.Select();
        for (size_t s = 0; s < rp.seps.size(); ++s) {
            CRIPSep sep;
            sep.SetFileName(rp.seps[s].file.c_str());
            sep.SetChannel(rp.seps[s].channel);
            sep.SetColorName(("Ink " + std::to_string(s)).c_str());
            sep.SetOpaqueInk(rp.seps[s].opaque);
            if (rp.seps[s].selected)
                sep.Select();
            page.InsertSep(int(s), sep);
        }
        job.InsertPage(int(p), page);
    }
    jobs.InsertJob(jobs.GetJobCount(), job);
    return jobs.GetJob(jobs.GetJobCount() - 1);
}

// One page of one-channel separation files.
inline SRoamPage RoamPageOf(std::vector<std::string> const& files, int width = 16, int height = 16)
{
    SRoamPage page;
    page.width = width;
    page.height = height;
    for (std::string const& f : files)
        page.seps.push_back(SRoamSep{f});
    return page;
}

// Slices until the separations and any composite are idle (or failed); the
// last state. A slice that finishes a build may start another: then the
// state it answers is idle, the state kept is not.
inline int ReduceAll(CRoamManager& roam)
{
    auto busy = [&roam] {
        int const composite = roam.CompositeState();
        return roam.SeparationsState() != kRoamIdle || (composite != kRoamNeverStarted && composite != kRoamIdle);
    };
    int state = roam.SeparationsState();
    for (int guard = 0; guard < 100000 && (state != kRoamIdle || busy()) && state != kRoamError; ++guard) {
        int switchTo;
        state = roam.DownSampleSlice(&switchTo, false, false);
        // A slice only looks in on levels the level threads make: the next
        // one comes once a piece of them is made, not after a count of
        // slices that a slow machine's threads outlast.
        if (roam.SliceOnlyWaited()) {
            std::vector<CDownSampleManager*> managers;
            for (int i = 0; i < roam.SlotCount(); ++i)
                managers.push_back(roam.SlotManager(i));
            CDownSampleManager::RunFirstLevels(managers, 1);
        }
    }
    return state;
}

} // namespace qvtest
