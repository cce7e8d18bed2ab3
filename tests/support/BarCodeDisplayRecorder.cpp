/*
 * Appends one entry to calls for each panel request, in order of arrival, with a null result noted
 * as type 0 and a null label as an empty string.
 */
#include "support/BarCodeDisplayRecorder.h"

#include "measure/barcode/BarCodeResult.h"

namespace qvtest {

void BarCodeDisplayRecorder::DisplayBarCode(CUIBarCode* result, char* unitLabel)
{
    Call call;
    call.kind = Call::kDisplay;
    call.type = result != nullptr ? result->type : 0;
    call.unit = unitLabel != nullptr ? unitLabel : "";
    // Just the pointer is kept, so follow it only while the caller's result still lives.
    call.result = result;
    calls.push_back(call);
}

void BarCodeDisplayRecorder::Push(Call::Kind kind)
{
    Call call;
    call.kind = kind;
    calls.push_back(call);
}

void BarCodeDisplayRecorder::DisplayNoBarCode()
{
    Push(Call::kNoBarCode);
}

void BarCodeDisplayRecorder::Hide()
{
    Push(Call::kHide);
}

void BarCodeDisplayRecorder::Show()
{
    Push(Call::kShow);
}

} // namespace qvtest
