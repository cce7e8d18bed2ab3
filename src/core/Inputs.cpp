// The current input: its title, the RIP hold mode, choosing and leaving it,
// and the client inputs made at run time.
#include "core/Quarryview.h"

#include "inputs/JobManager.h"

void CQuarryview::GetInputName(int, unsigned) {}
void CQuarryview::SetRIPMode(int) {}
void CQuarryview::SelectInput(int) {}
void CQuarryview::ReselectInput() {}
void CQuarryview::CloseInput() {}
void CQuarryview::LoadInputJobs() {}
int CQuarryview::CreateRIPClientInput(bool, char const*, char const*) { return 3; }
int CQuarryview::CreateRASClientInput(bool, char const*, char const*, char const*) { return 3; }
int CQuarryview::CreateTIFFClientInput(bool, char const*, char const*, char const*, char const*) { return 3; }
int CQuarryview::CreateLENClientInput(bool, char const*, char const*, char const*, char const*) { return 3; }
int CQuarryview::CreatePDIClientInput(bool, char const*, char const*, char const*, char const*) { return 3; }
int CQuarryview::InstallClientInput(CConnection*, bool) { return 3; }
int CQuarryview::DeleteClientInput() { return 3; }
int CQuarryview::ReloadClientJobs() { return 4; }
void CQuarryview::SelectFilter() {}
bool CQuarryview::IsClientInputCurrent(bool) { return false; }
bool CQuarryview::IsOtherInputCurrent() { return false; }
int CQuarryview::FindConnectionByID(CMultiConnectionManager*, int, int, int) { return 0; }
bool CQuarryview::UpdateCacheInputFolders() { return true; }
CConnection* CQuarryview::CurrentConnection() { return nullptr; }
int CQuarryview::CurrentListItem() { return m_CurrentInput; }
void CQuarryview::LeaveCurrentInput() {}
int CQuarryview::CreateClientInput(CConnection*, int, bool, char const*, char const*, char const*, char const*)
{
    return 3;
}
