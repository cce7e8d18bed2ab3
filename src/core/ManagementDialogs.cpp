// The management dialogs opened from the core and what their OK applies.
#include "core/Quarryview.h"

namespace {
bool sGlobalBusy = false;
}

bool CQuarryview::GlobalBusy()
{
    return sGlobalBusy;
}

void CQuarryview::SetGlobalBusy(bool on)
{
    sGlobalBusy = on;
}

bool CQuarryview::UserIsAdministrator() const
{
    return m_CurrentUser.GetAdmin();
}

void CQuarryview::BeginDialog(bool /*closeInput*/)
{
}

void CQuarryview::FinishDialog()
{
}

void CQuarryview::OpenColorManager(int /*what*/, int /*job*/, int /*page*/, int /*sep*/, unsigned /*mode*/)
{
}

void CQuarryview::OpenPageSetupManager(unsigned /*mode*/)
{
}

void CQuarryview::OpenSiteManager(unsigned /*mode*/)
{
}

void CQuarryview::OpenUserManager(unsigned /*mode*/)
{
}

void CQuarryview::OpenFilterManager(unsigned /*mode*/)
{
}

void CQuarryview::OpenInputManager(unsigned /*mode*/)
{
}

void CQuarryview::OpenOptions(unsigned /*mode*/)
{
}

void CQuarryview::DeleteDownSampledData()
{
}
