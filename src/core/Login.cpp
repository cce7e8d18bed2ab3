// Sessions and login: who works with the program, and setting up that
// user's session.
#include "core/Quarryview.h"

bool CQuarryview::CheckMemory()
{
    return true;
}

bool CQuarryview::ProvisionAdministratorPassword()
{
    return false;
}

bool CQuarryview::LogUserIn(CUser* /*user*/, int /*userIndex*/, bool /*anySite*/)
{
    return false;
}

bool CQuarryview::RunLogon()
{
    return false;
}

bool CQuarryview::StartSession(bool /*first*/)
{
    return false;
}

void CQuarryview::Logon()
{
}

void CQuarryview::SetUpSession(bool /*noInput*/)
{
}
