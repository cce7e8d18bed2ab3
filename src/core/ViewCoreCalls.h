// The calls the core makes on the page view core (CRoamBase), each safe with
// no core at all (the shell has no page view yet, or a test runs without
// one). Kept in one place so that the core's operations read as their steps.
#pragma once

#include "database/CropSelections.h"

class CRoamBase;

namespace viewcore {

// The tool ids of the page view core.
enum Tool_Type {
    kToolHand = 3,
    kToolSelection = 4,
    kToolZoomIn = 5,
    kToolZoomOut = 6,
    kToolZoomArea = 7,
    kToolMeasurements = 14,
    kToolObject1D = 15,
    kToolObject2D = 16,
    kToolScreen = 17,
    kToolScreenAuto = 18,
    kToolColor = 19,
    kToolDensity = 20,
    kToolBarcode = 21,
    kToolSurfacePattern = 22,
};

void UpdateView(CRoamBase* view, int change, int dx, int dy);
void SetTool(CRoamBase* view, int tool);
// 0 without a view core.
int Tool(CRoamBase* view);
bool EditingSelection(CRoamBase* view);
void SetGridLines(CRoamBase* view, int setting, float size);
void SetHandSpeed(CRoamBase* view, int speed);
// False (selections emptied, resolutions 0) without a view core.
bool GetSelections(CRoamBase* view, SCropSelections* selections, double* xResolution, double* yResolution);
void SetSelections(CRoamBase* view, SCropSelections const* selections, double xResolution, double yResolution);
bool HasSelection(CRoamBase* view);
void GetSelectionRect(CRoamBase* view, double* left, double* top, double* right, double* bottom);
bool ToggleSelection(CRoamBase* view, int number);
void AddSelection(CRoamBase* view, int index);
void HandleDelete(CRoamBase* view);
void ToggleHoverSampling(CRoamBase* view);
void UpdateNavigators(CRoamBase* view);
// The last measurement tool; fallback without a view core.
int LastMeasurementTool(CRoamBase* view, int fallback);
void Detach(CRoamBase* view);

} // namespace viewcore
