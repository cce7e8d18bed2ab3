/*
 * Two independent process-wide slots, each a plain function pointer with its context, carry
 * notifications upwards to whoever installed them. Installing replaces the earlier function.
 * Passing null drops the context too, and later notifications then do nothing.
 */
#include "viewmodel/SelectionCallback.h"

namespace {
SelectionChangedFunction gFunction = nullptr;
void* gContext = nullptr;
CropSelectionChangedFunction gCropFunction = nullptr;
void* gCropContext = nullptr;
} // namespace

void SetSelectionChangedCallback(SelectionChangedFunction function, void* context)
{
    gFunction = function;
    gContext = function ? context : nullptr;
}

void SelectionChangedCallback()
{
    if (gFunction)
        gFunction(gContext);
}

void SetCropSelectionChangedCallback(CropSelectionChangedFunction function, void* context)
{
    gCropFunction = function;
    gCropContext = function ? context : nullptr;
}

void CropSelectionChangedCallback(bool geometry, bool list, bool current)
{
    if (gCropFunction)
        gCropFunction(gCropContext, geometry, list, current);
}
