// A barcode panel that records what the barcode manager asks it to show:
// every call in order, with a copy of the shown result's type and text.
#pragma once

#include "measure/barcode/BarCodeDisplay.h"

#include <string>
#include <vector>

namespace qvtest {

class BarCodeDisplayRecorder : public CBarCodeDisplay {
public:
    struct Call {
        enum Kind { kDisplay, kNoBarCode, kHide, kShow } kind = kDisplay;
        int type = 0;          // the shown result's type (kDisplay)
        std::string unit;      // the unit label passed (kDisplay)
        CUIBarCode const* result = nullptr;
    };

    void DisplayBarCode(CUIBarCode* result, char* unitLabel) override;
    void DisplayNoBarCode() override;
    void Hide() override;
    void Show() override;

    std::vector<Call> calls;

private:
    void Push(Call::Kind kind);
};

} // namespace qvtest
