// The operator's walk through the measuring tools: density, colour, screen,
// object and surface measurement, barcode and the tools palette's buttons,
// read back from the screen and the clipboard (fixture and helpers in
// OperatorWalk.h).
#include "e2e/OperatorWalk.h"

namespace {

using namespace qvwalk;

} // namespace
