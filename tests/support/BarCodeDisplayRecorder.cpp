#include "support/BarCodeDisplayRecorder.h"

#include "measure/barcode/BarCodeResult.h"

namespace qvtest {

void BarCodeDisplayRecorder::DisplayBarCode(CUIBarCode* result, char* unitLabel)
{
    Call call{Call::kDisplay};
    call.type = result != nullptr ? result->type : 0;
    call.unit = unitLabel != nullptr ? unitLabel : "";
    call.result = result;
    calls.push_back(call);
}

void BarCodeDisplayRecorder::DisplayNoBarCode()
{
    calls.push_back(Call{Call::kNoBarCode});
}

void BarCodeDisplayRecorder::Hide()
{
    calls.push_back(Call{Call::kHide});
}

void BarCodeDisplayRecorder::Show()
{
    calls.push_back(Call{Call::kShow});
}

} // namespace qvtest
