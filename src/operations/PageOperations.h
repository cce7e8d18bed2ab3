// The page operations on COperationManager: merge (the inks of several
// separations into the first one), clean (stray single pixels removed), crop
// (a rectangle cut out of the page) and knock-out (overlaps removed, the
// separation first in order keeping its ink). Each reads its sources band by
// band and writes its records' temporary files; the runner does the rest.
#pragma once

#include "operations/OperationManager.h"

// Merge: one output, under the first separation's record. Ink is the set
// bit (or the larger value) of a source whose ImageNegate differs from the
// first record's imageType, else the clear bit (smaller value), and the
// result keeps ink from every source.
class CMergeManager : public COperationManager {
public:
    void GetOperationDetails(SOperationDetails* details) override;
    char const* GetConfirmationMessage() override;
    char const* GetFinalConfirmationMessage() override;
    char const* GetErrorMessage() override;
    char const* GetOperationName() override;
    char const* OperationStartStatus() override;
    char const* OperationEndStatus() override;
    bool PerformOperation(CCoreHelper* helper) override;
    // The base's check, and the same packing unit, width and height.
    bool CompatibleInput(int i) override;
};

// Clean: every 1-bit source on its own; an ink pixel without an ink pixel
// among its four (cleanType other than 1) or eight neighbours becomes
// background. Ink is decided on the stored rows by the record's imageType
// against the source's ImageNegate, the same way for every colorant family;
// outside the image counts as the view's 0 bits (stored 1 bits on a 1-bit
// RGB page, whose rows the view inverts).
class CCleanManager : public COperationManager {
public:
    void GetOperationDetails(SOperationDetails* details) override;
    char const* GetConfirmationMessage() override;
    char const* GetFinalConfirmationMessage() override;
    char const* GetErrorMessage() override;
    char const* GetOperationName() override;
    char const* OperationStartStatus() override;
    char const* OperationEndStatus() override;
    bool PerformOperation(CCoreHelper* helper) override;
    bool AcceptInput(CPageBuffer const* page) override;

private:
    bool CleanInput(int i, CCoreHelper* helper);
};

// Crop: every source cut to the record's rectangle (cropLeft, cropTop,
// cropWidth, cropHeight) taken as closed: where the page goes on past its
// right or bottom edge, that edge's column or line is inside too, and the
// record is grown by it (the runner sizes the page from the record). The
// bits after the last pixel are 0.
class CCropManager : public COperationManager, public CCropSourceBase {
public:
    void GetOperationDetails(SOperationDetails* details) override;
    char const* GetConfirmationMessage() override;
    char const* GetFinalConfirmationMessage() override;
    char const* GetErrorMessage() override;
    char const* GetOperationName() override;
    char const* OperationStartStatus() override;
    char const* OperationEndStatus() override;
    bool PerformOperation(CCoreHelper* helper) override;
    // Sets the writer's width and height to the rectangle's.
    bool OpenWriter(CPageBufferWriter* writer, CPageBuffer* source, SOperationDetails const& details) override;
    // The first selected separation's page: size in pixels, resolutions, units.
    void SetCropSource(int width, int height, double xResolution, double yResolution, int units) override;

private:
    bool CropInput(int i, CCoreHelper* helper);

    int m_PageWidth = 0;
    int m_PageHeight = 0;
    double m_XResolution = 0;
    double m_YResolution = 0;
    int m_Units = 0;
};

// Knock-out: where several sources have ink at a pixel, only the first in
// processing order keeps it; ink in every source stays in all. The order is
// the reverse of selection unless the last record's knockoutOption is set.
// Ink is each page's own: 1 bits on a positive page, 0 bits on one whose
// header says it is negative (ImageNegate), whatever its colorant family; so
// no output ever holds ink where no source had any.
class CKnockoutManager : public COperationManager {
public:
    void GetOperationDetails(SOperationDetails* details) override;
    char const* GetConfirmationMessage() override;
    char const* GetFinalConfirmationMessage() override;
    char const* GetErrorMessage() override;
    char const* GetOperationName() override;
    char const* OperationStartStatus() override;
    char const* OperationEndStatus() override;
    bool PerformOperation(CCoreHelper* helper) override;
    // 1-bit sources only.
    bool AcceptInput(CPageBuffer const* page) override;
    // The base's check, and the same packing unit, width and height.
    bool CompatibleInput(int i) override;
};

// Merge and knock-out read every source with the first one's geometry.
bool SameGeometry(CPageBuffer const* a, CPageBuffer const* b);
