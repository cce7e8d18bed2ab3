#include "core/Quarryview.h"

void CQuarryview::CloseView()
{
}

void CQuarryview::SyncViewWithSelection()
{
}
