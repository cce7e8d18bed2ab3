// Printing the page on view, the zoom-level menu and the window title.
//
// A print needs reduced data at the printer's resolution, which the view
// model may still have to build in idle time: the prepare step asks for it
// and, when it is not ready, leaves the print pending; the zoom-level menu's
// refresh, which follows every finished reduction, then starts it.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "viewmodel/RoamManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Room of the title the shell shows, and of the separation letters in it.
constexpr size_t kTitleMax = 255;
constexpr size_t kMaxTitleLetters = 255;

} // namespace

void CQuarryview::PreparePrintData(double xResolution, double yResolution)
{
    if (m_RoamManager == nullptr)
        return;
    m_PrintPending = true;
    UIShowPrintingDialog();
    SetStatusText(TranslateMessage("Preparing Data For Printing..."));
    UIBeginProgress(true, false);
    if (m_RoamManager->PreparePrintScale(xResolution, yResolution) && !m_RoamManager->DownSampleBusy())
        Print();
}

void CQuarryview::PreparePrintDataToFit(int width, int height)
{
    if (m_RoamManager == nullptr)
        return;
    int pageWidth = 0, pageHeight = 0;
    m_RoamManager->GetImageSize(&pageWidth, &pageHeight, true, true, true);
    double xr = 0, yr = 0;
    m_RoamManager->GetResolution(&xr, &yr, true);
    if (pageWidth <= 0 || pageHeight <= 0)
        return;
    double const scale = std::min(double(width) / pageWidth, double(height) / pageHeight);
    PreparePrintData(scale * xr, scale * yr);
}

void CQuarryview::Print()
{
    UIEndProgress(true, false);
    m_PrintPending = false;
    UIHidePrintingDialog();
    if (m_RoamManager == nullptr)
        return;
    SetStatusText(TranslateMessage("Printing..."));
    SetDocumentTitle(false);
    bool switched = false;
    if (m_RoamManager->BeginPrinting(&switched)) {
        if (switched)
            UpdateView(129, 0, 0);
        double xr = 0, yr = 0;
        m_RoamManager->GetResolution(&xr, &yr, true);
        m_Printing = true;
        UIPrintView(xr, yr);
        m_Printing = false;
        m_RoamManager->EndPrinting(switched);
        if (switched)
            UpdateView(129, 0, 0);
    }
    SetStatusText(nullptr);
    SetDocumentTitle(true);
}

void CQuarryview::UpdateZoomLevelMenu()
{
    // As many records as levels: a large custom reduction factor in the
    // options grows the ladder past any fixed menu size.
    int const count = m_RoamManager != nullptr ? std::max(m_RoamManager->ZoomLevelCount(), 0) : 0;
    m_ZoomLevelsReady = true;
    std::vector<SLevelInfo> levels(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        m_RoamManager->GetLevelInfo(i, &levels[i]);
        if (!levels[i].complete)
            m_ZoomLevelsReady = false;
    }
    UIUpdateZoomLevelMenu(levels.data(), m_ZoomLevel, count);
    if (m_RoamManager != nullptr && !m_RoamManager->DownSampleBusy() && m_PrintPending)
        Print();
}

void CQuarryview::DownsampleAllRemaining()
{
    if (m_RoamManager != nullptr)
        m_RoamManager->DownSampleDone();
    UpdateZoomLevelMenu();
}

void CQuarryview::InvalidateThumbnails()
{
    UpdateZoomLevelMenu();
    MarkSelectedPagesStale(false, 0);
    UIRefreshPageList(false);
}

void CQuarryview::SetDocumentTitle(bool plain)
{
    if (plain) {
        std::string title = "Quarryview";
        char const* user = m_CurrentUser.GetUserName();
        if (user != nullptr && user[0] != 0) {
            title += " [";
            title += user;
            title += "]";
        }
        if (title.size() <= kTitleMax)
            UISetTitle(title.data());
        return;
    }
    CRIPJob* shown = ViewCurrentJob();
    if (m_JobManager == nullptr || shown == nullptr)
        return;
    std::string pageText, letters;
    bool pageFound = false;
    auto walk = [&](CRIPJob* job) {
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Selected())
                    continue;
                if (!pageFound) {
                    m_JobManager->GetPageDisplayName(&pageText, job, page);
                    pageFound = true;
                }
                if (letters.size() >= kMaxTitleLetters)
                    continue;
                CColor color;
                char letter = 0;
                if (m_ColorManager->FindColorName(sep->ColorName(), &color) && color.ColorAlias()[0] != 0)
                    letter = color.ColorAlias()[0];
                else
                    letter = sep->ColorName()[0];
                if (letter != 0)
                    letters += letter;
            }
        }
    };
    walk(shown);
    for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* job = m_JobManager->GetJob(j);
        if (job != shown && job->Selected())
            walk(job);
    }
    std::string const name = shown->JobName();
    // "%s - %s [%s]" adds six characters to the three texts.
    if (name.size() + pageText.size() + letters.size() + 6 > kTitleMax)
        return;
    std::string title = name + " - " + pageText + " [" + letters + "]";
    UISetTitle(title.data());
}
