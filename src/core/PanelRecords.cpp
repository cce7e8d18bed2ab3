#include "core/Quarryview.h"

bool CQuarryview::AddJobNoteStamp(char*, CFileIO*)
{
    return false;
}

void CQuarryview::ToggleJobNotes()
{
}

void CQuarryview::AddLastSelection(CBKWArray<SCropListEntry>*, double, double, char*)
{
}

void CQuarryview::UpdateSelectionWindow(int, int, int, int, int)
{
}

void CQuarryview::UpdateJobButtons(CConnection*, int, CRIPJob*)
{
}

void CQuarryview::UpdateInputButtonMenu()
{
}

void CQuarryview::UpdateLightSourceView(bool)
{
}

void CQuarryview::SelectLightSourceDevice(int)
{
}

void CQuarryview::UpdateSpectralTest(bool)
{
}

void CQuarryview::SelectSpectralTestDevice(int)
{
}

bool CQuarryview::MeasureSpectralTestEmissive()
{
    return false;
}

bool CQuarryview::MeasureSpectralTestReflective()
{
    return false;
}

void CQuarryview::ShowEventLog(int)
{
}

void CQuarryview::ShowMultiSelectionDialog()
{
}

void CQuarryview::RefreshAccessManager()
{
}

uint64_t CQuarryview::SelectedSeparationsDate()
{
    return 0;
}

int64_t CQuarryview::SelectedSeparationsSize(unsigned*)
{
    return 0;
}

bool CQuarryview::SelectedSeparationsAre(int, int)
{
    return false;
}

void CQuarryview::GetSelectedPageGeometry(void*)
{
}

int CQuarryview::FindConnection(CMultiConnectionManager*, char const*, int, int)
{
    return 0;
}
