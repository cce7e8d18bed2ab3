// Small job lists built in memory, for job-manager tests:
//
//     CRIPJob job = qvtest::MakeJob(12, "Brochure", kScanPathInput,
//                                   {qvtest::MakePage(1, 2), qvtest::MakePage(2, 1)});
//     job.GetPage(0)->GetSep(1)->Select();
//     manager.InsertJob(manager.GetJobCount(), job);
//
// A page of MakePage is 1-bit, one channel per file, 2400 dpi both ways, 100
// x 200 pixels in bands of 32 lines; its separations are "Sep 1", "Sep 2" ...
// in files "P<page>S<k>.qvt", each channel 0 of its own file.
#pragma once

#include "inputs/RIPJob.h"

#include <string>
#include <vector>

namespace qvtest {

inline CRIPSep MakeSep(char const* color, char const* file, int channel = 0)
{
    CRIPSep sep;
    sep.SetColorName(color);
    sep.SetFileName(file);
    sep.SetChannel(channel);
    return sep;
}

inline CRIPPage MakePage(int number, int seps, int width = 100, int height = 200)
{
    CRIPPage page;
    page.SetPageNumber(number);
    page.SetWidth(width);
    page.SetHeight(height);
    page.SetBandHeight(32);
    page.SetRasterDepth(1);
    page.SetInterleaving(1);
    page.SetChannelsPerFile(1);
    page.SetXResolution(2400.0);
    page.SetYResolution(2400.0);
    for (int k = 1; k <= seps; ++k) {
        std::string color = "Sep " + std::to_string(k);
        std::string file = "P" + std::to_string(number) + "S" + std::to_string(k) + ".qvt";
        page.InsertSep(page.GetSepCount(), MakeSep(color.c_str(), file.c_str()));
    }
    return page;
}

inline CRIPJob MakeJob(int number, char const* name, int location, std::vector<CRIPPage> const& pages = {})
{
    CRIPJob job;
    job.SetJobNumber(number);
    job.SetJobName(name);
    job.SetLocation(location);
    for (CRIPPage const& page : pages)
        job.InsertPage(job.GetPageCount(), page);
    return job;
}

} // namespace qvtest
