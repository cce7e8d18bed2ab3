// The operator's walk through the page view's other panels: backup, job
// notes, duplex view and the smaller things around them (fixture and helpers
// in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

namespace {

using namespace qvwalk;

} // namespace
