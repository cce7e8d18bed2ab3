// The errors page buffers report while a page is on view: each file's first
// one is shown, the repeats (every tile and level drawn again meets the same
// corrupt band, and an alert's own loop draws again) go to standard error,
// message and file whole. The view holds a scope for as long as its page is
// on view; without a live scope every report is shown, as before.
#pragma once

#include <set>
#include <string>

class CPageReportScope {
public:
    CPageReportScope();
    // Ends the scope wherever it is among the live ones.
    ~CPageReportScope();
    CPageReportScope(CPageReportScope const&) = delete;
    CPageReportScope& operator=(CPageReportScope const&) = delete;

    // True when a report about the file is to be shown: there is no live
    // scope, or the newest one has not had one about the file yet (it is
    // remembered from now on). Any thread.
    static bool ShowReportFor(char const* file);

private:
    std::set<std::string> m_Files;
};
