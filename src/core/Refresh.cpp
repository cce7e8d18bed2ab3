// Refreshing the current input's job list on the background thread, the
// idle poll of the scan and the installation of a new job list.
#include "core/Quarryview.h"

#include "inputs/JobManager.h"

void CQuarryview::Refresh(CJobManager*) {}
void CQuarryview::IncrementalRefresh() {}
void CQuarryview::FullRefresh() {}
void CQuarryview::AutoRefresh() {}
void CQuarryview::ScanProgress() {}
void CQuarryview::FinishScan(int, bool) {}
void CQuarryview::InstallJobManager(bool) {}
void CQuarryview::SetStatusText(char const*) {}
void CQuarryview::ToggleAutoRefresh() {}
void CQuarryview::EndScanBeforeChange() {}
void CQuarryview::DeleteScanningJobManager() {}
CJobManager* CQuarryview::NewContextJobManager(CConnection*) { return nullptr; }
