// Job selection: which jobs of the current input are selected, and what the
// view model reports when the operator changes that selection.
#include "core/Quarryview.h"

void CQuarryview::SelectJob(int /*index*/, bool /*a*/, int /*b*/)
{
}
