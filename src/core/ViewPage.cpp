// The View command, the view's size, and what is stored before quitting.
#include "core/Quarryview.h"

#include "viewmodel/RoamManager.h"

void CQuarryview::ViewPage() {}
void CQuarryview::SetViewSize(int, int) {}
bool CQuarryview::PrepareToQuit() { return true; }

void CQuarryview::CloseViewIfOpen()
{
    if (!m_PageOnView)
        return;
    m_PageOnView = false;
    UIResetApplicationState();
    delete m_RoamManager;
    m_RoamManager = nullptr;
    m_ZoomLevel = 0;
}
