// The barcode reader's front: the registered barcode types (id, translated
// name, panel), decoding of the 8-bit image of a page rectangle with every
// decoder, interpretation of each result (GS1, HIBC), one copy of each
// distinct result, and publishing the results of a measurement to the panels.
//
// A measurement is one or more DecodeImage calls (one per shown separation)
// followed by CommitBarCodes. The palette then lists one entry per type found
// (GetBarCodeCount, GetBarCodeName, ShowBarCode), or every registered type in
// name order when nothing was found.
#pragma once

#include "foundation/BKWArray.h"
#include "measure/barcode/BarCodeDisplay.h"
#include "measure/barcode/BarCodeResult.h"

constexpr int kBarCodeTypeNameSize = 512;

// One registered type.
struct CBarCodeInformation {
    CBarCodeDisplay* display = nullptr; // not owned
    int type = 0;
    char name[kBarCodeTypeNameSize] = {};
};

// One entry of the palette's list when results exist.
struct CBarCodeDisplayInformation {
    CBarCodeInformation* information; // not owned
    CUIBarCode* result;               // the first shown result of the type
};

class CBarCodeManager {
public:
    CBarCodeManager() = default;
    ~CBarCodeManager();
    CBarCodeManager(CBarCodeManager const&) = delete;
    CBarCodeManager& operator=(CBarCodeManager const&) = delete;

    // Registers a type, or replaces the panel and name of a registered id in
    // place. The types stay sorted by name. False when memory runs out.
    bool AddBarCodeType(CBarCodeDisplay* display, int type, char const* name);
    void SetUnit(char* unitLabel, double pixelsPerUnit);

    int GetBarCodeCount() const;
    char* GetBarCodeName(int index);
    CBarCodeDisplay* ShowBarCode(int index, bool select);
    int GetLastViewedIndex() const { return lastViewedIndex; }
    bool HaveAvailableBarCodesChanged() const { return changed; }
    int GetSelectedType() const { return selectedType; }
    void ClearBarCodes();

    // Decodes the image (width x height bytes, line the middle line of the
    // rectangle, resolution in pixels per inch) into the pending results.
    void DecodeImage(unsigned char const* image, int width, int height, int line, double resolution);
    // Publishes the pending results; true when they differ from the shown ones.
    bool CommitBarCodes(bool keepSelection);

    // Read access for the palette and the tests.
    int GetTypeCount() const { return types.GetCount(); }
    CBarCodeInformation const* GetType(int index) const;
    int GetShownCount() const { return shownResults.GetCount(); }
    CUIBarCode const* GetShownResult(int index) const;
    int GetPendingCount() const { return pendingResults.GetCount(); }
    CUIBarCode const* GetPendingResult(int index) const;

private:
    void InterpretResult(CUIBarCode& result, CBKWList<CUIBarCode*>& found);
    void AddResult(CUIBarCode& result, CBKWList<CUIBarCode*>& list);
    bool AddDisplayInformation(CUIBarCode* result);
    void UpdateLastViewedIndex();
    int FindType(int type) const;
    static bool ContainsEqual(CBKWList<CUIBarCode*> const& list, CUIBarCode const& result);

    char* unitLabel = nullptr;
    double pixelsPerUnit = 0;
    int selectedType = 0;
    int lastViewedIndex = 0;
    bool changed = false;
    CBKWList<CBarCodeInformation*> types;
    CBKWArray<CBarCodeDisplayInformation> displayEntries;
    CBKWList<CUIBarCode*> shownResults;
    CBKWList<CUIBarCode*> pendingResults;
};
