#include "raster/PageReports.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Scan threads report too (thumbnails): the list is shared.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<CPageReportScope*>& Scopes()
{
    static std::vector<CPageReportScope*> scopes;
    return scopes;
}

} // namespace

CPageReportScope::CPageReportScope()
{
    std::lock_guard<std::mutex> hold(Lock());
    Scopes().push_back(this);
}

CPageReportScope::~CPageReportScope()
{
    // A new view is made before the old one goes: scopes do not end in order.
    std::lock_guard<std::mutex> hold(Lock());
    auto& scopes = Scopes();
    scopes.erase(std::remove(scopes.begin(), scopes.end(), this), scopes.end());
}

bool CPageReportScope::ShowReportFor(char const* file)
{
    std::lock_guard<std::mutex> hold(Lock());
    auto& scopes = Scopes();
    if (scopes.empty())
        return true;
    try {
        return scopes.back()->m_Files.insert(file != nullptr ? file : "").second;
    } catch (...) {
        return true; // no memory to remember it: shown, as without a scope
    }
}
