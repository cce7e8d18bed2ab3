// The barcode panels of the tools palette, as the barcode manager sees them:
// one panel per registered barcode type shows a result, or shows itself
// empty. The manager stores the panels without owning them and only calls
// DisplayBarCode and DisplayNoBarCode; Hide and Show belong to the palette.
#pragma once

class CUIBarCode;

class CBarCodeDisplay {
public:
    virtual ~CBarCodeDisplay() = default;

    // Shows result with its lengths labelled in unitLabel.
    virtual void DisplayBarCode(CUIBarCode* result, char* unitLabel) = 0;
    // Shows the panel without a result.
    virtual void DisplayNoBarCode() = 0;
    virtual void Hide() = 0;
    virtual void Show() = 0;
};
