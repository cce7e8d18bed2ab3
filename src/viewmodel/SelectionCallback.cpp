#include "viewmodel/SelectionCallback.h"

namespace {
SelectionChangedFunction gFunction = nullptr;
void* gContext = nullptr;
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
