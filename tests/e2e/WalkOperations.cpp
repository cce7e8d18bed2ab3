// The operator's walk through what is asked of a job and its pages: crop by a
// typed rectangle and by a selection, selection sets, Modify, output without
// moving, checked on disk (fixture and helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

namespace {

using namespace qvwalk;

} // namespace
