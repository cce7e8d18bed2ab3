// The View command, the view's size, and what is stored before quitting.
#include "core/Quarryview.h"

void CQuarryview::ViewPage() {}
void CQuarryview::SetViewSize(int, int) {}
bool CQuarryview::PrepareToQuit() { return true; }
void CQuarryview::CloseViewIfOpen() {}
