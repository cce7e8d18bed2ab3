// The View command, the view's size, and what is stored before quitting.
#include "core/Quarryview.h"

#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DownSampleServer.h"
#include "viewmodel/RoamManager.h"

void CQuarryview::ViewPage() {}
void CQuarryview::SetViewSize(int, int) {}

bool CQuarryview::PrepareToQuit()
{
    if (!m_SpectralStoredInUse)
        CommitSpectralDataSet(true);
    if (!m_LightSourceStoredInUse)
        CommitLightSourceSet(true);
    CloseViewIfOpen();
    // Nothing may still read the list that is saved below.
    EndScanBeforeChange();
    if (m_CurrentInput >= -1)
        EndJobNotesEditing();
    // The default slot (a client input or an opened folder) is never stored.
    if (m_AllInputs->HasDefaultConnection(kConnectionAll)) {
        m_AllInputs->DeleteConnection(-1, kConnectionAll);
        if (m_CurrentInput == -1)
            m_CurrentInput = -2;
    }
    m_AllInputs->WriteConnections();
    if (m_CurrentInput >= 0) {
        m_DownSampleServer->StopDownSample(false, false);
        if (m_JobManager != nullptr)
            m_JobManager->SaveJobList();
    }
    return true;
}

void CQuarryview::CloseViewIfOpen()
{
    if (!m_PageOnView)
        return;
    CloseView();
    SyncViewWithSelection();
}
