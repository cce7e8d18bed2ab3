// The operator's walk through the palettes: separations, dot gain, tone curve,
// ink limits and colour management, read back from the screen
// (fixture and helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

namespace {

using namespace qvwalk;

} // namespace
