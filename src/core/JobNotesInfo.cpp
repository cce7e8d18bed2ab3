#include "core/Quarryview.h"

bool CQuarryview::LoadJobNotes(CFileIO*)
{
    return false;
}

void CQuarryview::BuildPageInfo()
{
}

void CQuarryview::RefreshPageListsAndInfo()
{
}

void CQuarryview::BuildJobInfoText()
{
}

void CQuarryview::MarkColorantMissing(int, int, int)
{
}

void CQuarryview::MarkSelectedColorantsMissing()
{
}

char const* CompressionKindName(unsigned)
{
    return "";
}
