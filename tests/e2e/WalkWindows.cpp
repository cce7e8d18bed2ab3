// The operator's walk through the windows kept in place: the event log,
// palettes' first places, the page view across dialogs, the page list and the
// keyboard (fixture and helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

namespace {

using namespace qvwalk;

} // namespace
