/*
 * Passes the core's requests on to the page view core and turns each into a harmless no-op when
 * the view pointer is null. Commands then get a neutral answer, such as false, zeros or a given
 * fallback, and can run their steps without testing the pointer. No state is kept here: the caller
 * supplies the view each time, and the view holds the tool, the selections and the grid.
 */
#include "core/ViewCoreCalls.h"

#include "viewmodel/RoamBase.h"

namespace viewcore {

void UpdateView(CRoamBase* view, int change, int dx, int dy)
{
    if (view != nullptr)
        view->UpdateView(change, dx, dy);
}

void SetTool(CRoamBase* view, int tool)
{
    if (view != nullptr)
        view->SetTool(tool);
}

int Tool(CRoamBase* view)
{
    return view != nullptr ? view->Tool() : 0;
}

// A selection counts as being edited while the view holds any handle other than kHandleNone.
bool EditingSelection(CRoamBase* view)
{
    return view != nullptr && view->Handle() != kHandleNone;
}

void SetGridLines(CRoamBase* view, int setting, float size)
{
    if (view != nullptr)
        view->SetGridLines(setting, size);
}

void SetHandSpeed(CRoamBase* view, int speed)
{
    if (view != nullptr)
        view->SetHandSpeed(speed);
}

bool GetSelections(CRoamBase* view, SCropSelections* selections, double* xResolution, double* yResolution)
{
    *selections = SCropSelections();
    *xResolution = 0;
    *yResolution = 0;
    // A detached view holds no selections of a page.
    if (view == nullptr || !view->Attached())
        return false;
    view->GetSelections(selections, xResolution, yResolution);
    return true;
}

void SetSelections(CRoamBase* view, SCropSelections const* selections, double xResolution, double yResolution)
{
    if (view != nullptr)
        view->SetSelections(selections, xResolution, yResolution);
}

bool HasSelection(CRoamBase* view)
{
    return view != nullptr && view->HasSelection();
}

// The four values are zeroed first, so callers that shift the view by the corner get a shift of 0
// without a view.
void GetSelectionRect(CRoamBase* view, double* left, double* top, double* right, double* bottom)
{
    *left = *top = *right = *bottom = 0;
    if (view != nullptr)
        view->GetSelectionRect(left, top, right, bottom);
}

// False can mean either that there is no view or that the view itself answered false.
bool ToggleSelection(CRoamBase* view, int number)
{
    return view != nullptr && view->ToggleSelection(number);
}

void AddSelection(CRoamBase* view, int index)
{
    if (view != nullptr)
        view->AddSelection(index);
}

void HandleDelete(CRoamBase* view)
{
    if (view != nullptr)
        view->HandleDelete();
}

void ToggleHoverSampling(CRoamBase* view)
{
    if (view != nullptr)
        view->ToggleHoverSampling();
}

void UpdateNavigators(CRoamBase* view)
{
    if (view != nullptr)
        view->UpdateNavigators();
}

int LastMeasurementTool(CRoamBase* view, int fallback)
{
    return view != nullptr ? view->LastMeasurementTool() : fallback;
}

void Detach(CRoamBase* view)
{
    if (view != nullptr)
        view->Detach();
}

} // namespace viewcore
