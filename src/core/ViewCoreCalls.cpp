#include "core/ViewCoreCalls.h"

#include <cstring>

// The page view core lands beside the core; until it does, the core's
// operations run as if no page view existed.
namespace viewcore {

void UpdateView(CRoamBase*, int, int, int) {}
void SetTool(CRoamBase*, int) {}
int Tool(CRoamBase*) { return 0; }
bool EditingSelection(CRoamBase*) { return false; }
void SetGridLines(CRoamBase*, int, float) {}
void SetHandSpeed(CRoamBase*, int) {}
bool GetSelections(CRoamBase*, SCropSelections* selections, double* xResolution, double* yResolution)
{
    *selections = SCropSelections();
    *xResolution = 0;
    *yResolution = 0;
    return false;
}
void SetSelections(CRoamBase*, SCropSelections const*, double, double) {}
bool HasSelection(CRoamBase*) { return false; }
void GetSelectionRect(CRoamBase*, double* left, double* top, double* right, double* bottom)
{
    *left = *top = *right = *bottom = 0;
}
bool ToggleSelection(CRoamBase*, int) { return false; }
void AddSelection(CRoamBase*, int) {}
void HandleDelete(CRoamBase*) {}
void ToggleHoverSampling(CRoamBase*) {}
void UpdateNavigators(CRoamBase*) {}
int LastMeasurementTool(CRoamBase*, int fallback) { return fallback; }
void Detach(CRoamBase*) {}

} // namespace viewcore
