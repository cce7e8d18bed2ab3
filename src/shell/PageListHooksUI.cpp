// The application object's input, job and page list hooks: each hands over
// to the page-list hooks, which find their panes in the main window and the
// separations window.
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"

CPageListHooks& CQuarryviewUI::PageListHooks()
{
    if (!m_PageListHooks) {
        CPageListHooks::SWindows windows;
        windows.main = [this]() -> QWidget* { return mMainWindow; };
        // The separations window as it was made (it is known to the shell's
        // windows by its toggle command, not by its layout).
        windows.separations = [this]() -> QWidget* { return mSeparationsWindow; };
        m_PageListHooks = std::make_unique<CPageListHooks>(std::move(windows));
    }
    return *m_PageListHooks;
}

void CQuarryviewUI::UISelectInput(int index) { PageListHooks().SelectInput(index); }

void CQuarryviewUI::UISelectJob(int index) { PageListHooks().SelectJob(index); }

void CQuarryviewUI::UIUpdateInputList(CMultiConnectionManager* inputs, int selected)
{
    PageListHooks().UpdateInputList(inputs, selected);
}

void CQuarryviewUI::UISetInputItemStyle(int index, int valid) { PageListHooks().SetInputItemStyle(index, valid != 0); }

void CQuarryviewUI::UISetInputTitle(char const* name, int ripMode, bool inactive)
{
    PageListHooks().SetInputTitle(name, ripMode, inactive);
}

void CQuarryviewUI::UIUpdateInputButtonMenu(bool show, char* imagePath, char* outputPath, CHeldAccessBase* access)
{
    PageListHooks().UpdateInputButtonMenu(show, imagePath, outputPath, access);
}

void CQuarryviewUI::UIEnableInputButtons(bool a, bool b, bool c, bool d) { PageListHooks().EnableInputButtons(a, b, c, d); }

void CQuarryviewUI::UIUpdateJobList(CJobManager* jobs, int selected, int fontNumber, int alertNew, int alertOld)
{
    PageListHooks().UpdateJobList(jobs, selected, fontNumber, alertNew != 0, alertOld != 0);
}

void CQuarryviewUI::UIMarkJob(int index, bool mark) { PageListHooks().MarkJob(index, mark); }

void CQuarryviewUI::UISetJobItemStyle(int index, CRIPJob* job, bool alertNew, bool alertOld)
{
    PageListHooks().SetJobItemStyle(index, job, alertNew, alertOld);
}

void CQuarryviewUI::UISetJobIcon(int index, int location, int state)
{
    PageListHooks().SetJobIcon(index, unsigned(location), state);
}

void CQuarryviewUI::UIUpdatePageList(CJobManager* jobs, CThumbnailManager* thumbnails)
{
    PageListHooks().UpdatePageList(jobs, thumbnails);
}

void CQuarryviewUI::UIRefreshPageList(bool resync) { PageListHooks().RefreshPageList(resync); }

void CQuarryviewUI::UIEnableJobButtons(char* flags) { PageListHooks().EnableJobButtons(flags); }
