/*
 * Turns an image into barcode results and publishes them to the palette. DecodeImage runs the
 * decoders, InterpretResult offers each accepted reading to the interpreters, AddResult scales and
 * copies the records, and the new ones wait in pendingResults. CommitBarCodes compares these with
 * shownResults and, on a difference, replaces the shown records and rebuilds displayEntries. Those
 * entries borrow pointers from both types and shownResults, so they have to be dropped whenever
 * the shown records are deleted.
 */
#include "measure/barcode/BarCodeManager.h"

#include "foundation/Strings.h"
#include "measure/barcode/BarCode.h"
#include "measure/barcode/BarCode128.h"
#include "measure/barcode/BarCode25.h"
#include "measure/barcode/BarCodeCD39.h"
#include "measure/barcode/BarCodeCodabar.h"
#include "measure/barcode/BarCodeDataMatrix.h"
#include "measure/barcode/BarCodeEAN.h"
#include "measure/barcode/BarCodeGS1.h"
#include "measure/barcode/BarCodeHIBC.h"
#include "measure/barcode/BarCodeMSI.h"
#include "measure/barcode/BarCodePharmacode.h"

#include <new>

namespace {

// Whether the extent lies inside one of the others: within it along the
// line (to half a pixel), on lines it covers.
bool LiesInside(SBarCodeExtent const& e, SBarCodeExtent const* others, int count)
{
    for (int i = 0; i < count; ++i) {
        SBarCodeExtent const& o = others[i];
        // Along the line the extent must be contained, but across the lines any overlap is enough.
        // Against an extent from 100 to 300, one from 99.5 to 300.5 still counts as inside. Line
        // ranges that merely touch, such as 10 to 20 and 20 to 30, do not overlap.
        if (e.left >= o.left - 0.5 && e.right <= o.right + 0.5 && e.top < o.bottom && e.bottom > o.top)
            return true;
    }
    return false;
}

} // namespace

CBarCodeManager::~CBarCodeManager()
{
    // This has to come before the types are deleted, because ClearBarCodes ends by searching types
    // for the selected type.
    ClearBarCodes();
    types.DeleteAll();
}

int CBarCodeManager::FindType(int type) const
{
    for (int i = 0; i < types.GetCount(); ++i)
        if (types[i]->type == type)
            return i;
    return -1;
}

bool CBarCodeManager::AddBarCodeType(CBarCodeDisplay* display, int type, char const* name)
{
    if (name == nullptr)
        name = "";
    int existing = FindType(type);
    if (existing >= 0) {
        // Replaced in place: the list is not sorted again.
        types[existing]->display = display;
        CopyStringField(types[existing]->name, name, kBarCodeTypeNameSize);
        return true;
    }
    CBarCodeInformation* info = new (std::nothrow) CBarCodeInformation;
    if (info == nullptr)
        return false;
    info->display = display;
    info->type = type;
    CopyStringField(info->name, name, kBarCodeTypeNameSize);
    int at = 0;
    // The search stops at the first name that is not smaller, so a new type goes in front of a
    // registered one with an equal name.
    while (at < types.GetCount() && CompareStrings(types[at]->name, info->name) < 0)
        ++at;
    // The list owns the record only once Insert has succeeded; until then it must be freed here.
    if (types.Insert(info, at) < 0) {
        delete info;
        return false;
    }
    return true;
}

// Only the label's pointer is kept, so the caller's buffer must outlive its use in ShowBarCode.
// The scale applies to results added later; records already stored keep their values. A scale of 0
// leaves widths in the decoder's own unit.
void CBarCodeManager::SetUnit(char* label, double perUnit)
{
    unitLabel = label;
    pixelsPerUnit = perUnit;
}

CBarCodeInformation const* CBarCodeManager::GetType(int index) const
{
    return index >= 0 && index < types.GetCount() ? types[index] : nullptr;
}

CUIBarCode const* CBarCodeManager::GetShownResult(int index) const
{
    return index >= 0 && index < shownResults.GetCount() ? shownResults[index] : nullptr;
}

CUIBarCode const* CBarCodeManager::GetPendingResult(int index) const
{
    return index >= 0 && index < pendingResults.GetCount() ? pendingResults[index] : nullptr;
}

// An index means a position in displayEntries while that list has entries, and a position in types
// otherwise. GetBarCodeName and ShowBarCode make the same choice, so the three must change
// together.
int CBarCodeManager::GetBarCodeCount() const
{
    return displayEntries.GetCount() > 0 ? displayEntries.GetCount() : types.GetCount();
}

char* CBarCodeManager::GetBarCodeName(int index)
{
    if (displayEntries.GetCount() > 0) {
        if (index < 0 || index >= displayEntries.GetCount())
            return nullptr;
        return displayEntries[index].information->name;
    }
    if (index < 0 || index >= types.GetCount())
        return nullptr;
    return types[index]->name;
}

CBarCodeDisplay* CBarCodeManager::ShowBarCode(int index, bool select)
{
    if (displayEntries.GetCount() > 0) {
        if (index < 0 || index >= displayEntries.GetCount())
            return nullptr;
        CBarCodeDisplayInformation const& entry = displayEntries[index];
        CBarCodeDisplay* display = entry.information->display;
        if (display != nullptr)
            display->DisplayBarCode(entry.result, unitLabel);
        // The selection is stored as a type id, not an index, and is set even when the type has no
        // panel.
        if (select)
            selectedType = entry.result->type;
        return display;
    }
    if (index < 0 || index >= types.GetCount())
        return nullptr;
    CBarCodeDisplay* display = types[index]->display;
    if (display != nullptr)
        display->DisplayNoBarCode();
    if (select)
        selectedType = types[index]->type;
    return display;
}

// The index found is a position in types, so it fits the palette's list only while displayEntries
// is empty. An unregistered selected type leaves the index as it was.
void CBarCodeManager::UpdateLastViewedIndex()
{
    int index = FindType(selectedType);
    if (index >= 0)
        lastViewedIndex = index;
}

void CBarCodeManager::ClearBarCodes()
{
    shownResults.DeleteAll();
    pendingResults.DeleteAll();
    displayEntries.RemoveAll();
    UpdateLastViewedIndex();
    changed = true;
}

bool CBarCodeManager::ContainsEqual(CBKWList<CUIBarCode*> const& list, CUIBarCode const& result)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (list[i]->IsEqual(result))
            return true;
    return false;
}

void CBarCodeManager::AddResult(CUIBarCode& result, CBKWList<CUIBarCode*>& list)
{
    // The division changes the caller's record as well as the copy, so a record may pass through
    // here only once. With 3 pixels per unit, a gain of 6 becomes 2.
    if (pixelsPerUnit != 0) {
        result.gain /= pixelsPerUnit;
        result.minModule /= pixelsPerUnit;
        result.maxModule /= pixelsPerUnit;
        result.meanModule /= pixelsPerUnit;
    }
    CUIBarCode* copy = new (std::nothrow) CUIBarCode;
    if (copy == nullptr)
        return;
    // A copy that cannot be completed or listed is dropped without telling the caller.
    if (!copy->CopyFrom(result) || list.Add(copy) < 0)
        delete copy;
}

// The interpreters must see the reading before it is added itself, since AddResult rescales it in
// place. Each of them gets the decoder's reading, not the output of the interpreter before it, so
// one symbol can yield several results.
void CBarCodeManager::InterpretResult(CUIBarCode& result, CBKWList<CUIBarCode*>& found)
{
    CBarCodeGS1DataInterpreter gs1Data;
    CBarCodeGS1Interpreter gs1;
    CBarCodeHIBCDataInterpreter hibcData;
    CBarCodeHIBCInterpreter hibc;
    CBarCodeInterpreter* interpreters[4] = {&gs1Data, &gs1, &hibcData, &hibc};
    for (CBarCodeInterpreter* interpreter : interpreters) {
        CUIBarCode target;
        if (interpreter->Interpret(result, &target))
            AddResult(target, found);
    }
    // The decoder's own reading comes after its interpretations.
    AddResult(result, found);
}

void CBarCodeManager::DecodeImage(unsigned char const* image, int width, int height, int line, double resolution)
{
    CBarCodeRaw raw;
    bool const rowsRead = raw.Read(image, width, height, line);
    int imageWidth = 0, imageHeight = 0;
    if (!rowsRead && raw.GetImage(&imageWidth, &imageHeight) == nullptr)
        return;
    CBarCodeDataMatrix dataMatrix(&raw);
    CBarCodeUPCA upca(&raw);
    CBarCodeJAN jan(&raw);
    CBarCodeISBN isbn(&raw);
    CBarCodeEAN13 ean13(&raw);
    CBarCodeCD32 code32(&raw);
    CBarCodePZN pzn(&raw);
    CBarCodeCD39 code39(&raw);
    CBarCodeITF16 itf16(&raw);
    CBarCodeITF14 itf14(&raw);
    CBarCodeInt25 int25(&raw);
    CBarCodeCD128 code128(&raw);
    CBarCodeStd25 std25(&raw);
    CBarCodeCodabar codabar(&raw);
    CBarCodeMSI msi(&raw);
    CBarCodeUPCE6 upce(&raw);
    CBarCodeEAN08 ean8(&raw);
    CBarCodePharmacode pharmacode(&raw);
    // The order matters: the loop below relies on the DataMatrix being at index 0 and on the
    // Pharmacode coming last, when the extents of the other symbols are known. It also sets the
    // order of the results, and with it which type is listed first.
    CBarCode* decoders[] = {&dataMatrix, &upca, &jan, &isbn, &ean13, &code32, &pzn, &code39, &itf16, &itf14,
        &int25, &code128, &std25, &codabar, &msi, &upce, &ean8, &pharmacode};

    CBKWList<CUIBarCode*> found;
    // Each decoder runs once and adds at most one extent, so one slot per decoder is enough.
    SBarCodeExtent read[sizeof decoders / sizeof decoders[0]];
    int readCount = 0;
    bool haveMatrix = false;
    // Without rows only the DataMatrix, which samples the image itself,
    // has anything to read.
    int const decoderCount = rowsRead ? static_cast<int>(sizeof decoders / sizeof decoders[0]) : 1;
    for (int d = 0; d < decoderCount; ++d) {
        CBarCode* decoder = decoders[d];
        CUIBarCode result;
        if (!decoder->Decode(resolution, &result))
            continue;
        SBarCodeExtent extent;
        // A reading without an extent skips both containment tests and is kept, but cannot rule
        // out later readings.
        bool placed = decoder->GetSymbolExtent(&extent);
        // A Pharmacode has no guards: bars inside a symbol that another
        // decoder read are that symbol's, not a code of their own. Nor is
        // a row of modules inside a DataMatrix that was read (the first
        // decoder) a linear symbol, whatever it happens to spell.
        if (decoder == &pharmacode && placed && LiesInside(extent, read, readCount))
            continue;
        if (d > 0 && placed && haveMatrix && LiesInside(extent, read, 1))
            continue;
        // The DataMatrix, when read, holds the first extent.
        if (d == 0 && placed)
            haveMatrix = true;
        if (placed)
            read[readCount++] = extent;
        InterpretResult(result, found);
    }
    // Distinct results only: the same symbol seen in another separation, or
    // read by two decoders alike, is kept once.
    for (int i = 0; i < found.GetCount(); ++i) {
        CUIBarCode* candidate = found[i];
        // Once the pending list has taken a record, its slot is cleared so that DeleteAll below
        // does not free it. Duplicates and records that could not be added stay in found and are
        // freed there.
        if (!ContainsEqual(pendingResults, *candidate) && pendingResults.Add(candidate) >= 0)
            found[i] = nullptr;
    }
    found.DeleteAll();
}

bool CBarCodeManager::AddDisplayInformation(CUIBarCode* result)
{
    // Only the first result of a type gets an entry; later ones remain in shownResults.
    for (int i = 0; i < displayEntries.GetCount(); ++i)
        if (displayEntries[i].result->type == result->type)
            return true;
    int index = FindType(result->type);
    // An unregistered type has no name or panel to list, which is not counted as a failure.
    if (index < 0)
        return true;
    CBarCodeDisplayInformation entry = {types[index], result};
    return displayEntries.Add(entry) >= 0;
}

bool CBarCodeManager::CommitBarCodes(bool keepSelection)
{
    // Equal counts plus every pending record being found among the shown ones means equal sets,
    // because DecodeImage lets no duplicates into the pending list. Order does not matter: A, B
    // against B, A is no difference.
    bool differ = pendingResults.GetCount() != shownResults.GetCount();
    for (int i = 0; i < pendingResults.GetCount() && !differ; ++i)
        differ = !ContainsEqual(shownResults, *pendingResults[i]);

    // The shown records stay in place, so the pointers in displayEntries remain valid and only the
    // new duplicates are deleted.
    if (!differ) {
        if (!keepSelection && displayEntries.GetCount() > 0) {
            selectedType = displayEntries[0].result->type;
            lastViewedIndex = 0;
        }
        pendingResults.DeleteAll();
        changed = false;
        return false;
    }

    lastViewedIndex = 0;
    // From here until RemoveAll the entries point to deleted records, so nothing may read them in
    // between.
    shownResults.DeleteAll();
    displayEntries.RemoveAll();
    // The pending records change lists; none is copied or deleted.
    if (!shownResults.Append(pendingResults.GetArray(), pendingResults.GetCount()))
        pendingResults.DeleteAll();
    else
        pendingResults.RemoveAll();
    for (int i = 0; i < shownResults.GetCount(); ++i)
        AddDisplayInformation(shownResults[i]);

    // With no entries the palette falls back to the registered types, so the index is looked up
    // there from the selected type.
    if (displayEntries.GetCount() == 0)
        UpdateLastViewedIndex();
    else if (!keepSelection) {
        selectedType = displayEntries[0].result->type;
        lastViewedIndex = 0;
    }
    changed = true;
    return true;
}
