// What the job manager's operation runner needs of a page operation (merge,
// clean, rotate, crop, knock-out), as abstract interfaces: the operations
// live in a higher subsystem and implement these, so the runner never
// includes them.
//
// SOperationDetails is the record the runner, the operate dialog and the
// operation share for one separation: the runner fills the names and paths,
// the dialog the operator's choices, the operation its defaults. It is plain
// data, cleared to zero before use and copied by value.
//
// A run, as the runner drives it (COperationBase):
//
//     op->GetConfirmationMessage()            asked; Cancel ends the run
//     op->GetOperationDetails(&d)             defaults into a cleared record
//     op->InitOperation(connection)
//     op->AddSeparation(NewPageBuffer(), d)   every selected separation, in list order
//     op->GetFinalConfirmationMessage()       asked again
//     op->RunOperation(helper)                reads the sources, writes the ".tmp" files
//     op->FindSeparationDetails(...)          per separation: where its ".tmp" goes
//     op->SetOperatedSeps(true) ...           for the core
#pragma once

#include "foundation/BKWArray.h"
#include "foundation/CoreHelper.h"

#include <cstdint>

class CConnection;
class CPageBuffer;
class CRIPJob;
class CRIPSep;
class CStatusManager;

// The operation of a record.
enum OperationType_Type : int32_t {
    kOperationTypeModify = 1,
    kOperationTypeMerge = 2,
    kOperationTypeClean = 3,
    kOperationTypeRotate = 4,
    kOperationTypeKnockout = 5,
    kOperationTypeCrop = 6
};

constexpr int kOperationColorNameSize = 64;
constexpr int kOperationNameSize = 128;
constexpr int kOperationPathSize = 256;

struct SOperationDetails {
    int32_t operationType;     // OperationType_Type
    bool imageType;            // merge, clean: the ink sense chosen (compared with ImageNegate)
    bool replaceOriginal;      // the result takes the separation's place and name
    bool deleteOriginal;       // the result gets sepName and the source goes
    char colorName[kOperationColorNameSize];
    char sepName[kOperationNameSize];
    bool applyToAll;           // the operator closed the dialog for every remaining separation
    bool jobNameEditable;      // modify
    int32_t sepOrdinal;        // 0 for the first separation of the run, then 1, 2 ...
    bool deleteOriginalLocked; // modify
    bool knockoutOption;       // knock-out: true keeps the order of selection
    int32_t cleanType;         // CL_Type: 1 eight neighbours, else four
    bool mirror;               // rotate
    int32_t rotation;          // rotate: 0, 90, 180, 270
    char jobName[kOperationNameSize];
    int32_t jobNameEncoding;   // modify: the input's script code of job names
    int32_t cropLeft;          // crop rectangle in pixels
    int32_t cropTop;
    int32_t cropWidth;
    int32_t cropHeight;
    int32_t imageWidth;        // the source page's size in pixels
    int32_t imageHeight;
    int32_t cropSetIndex;
    double xResolution;        // dots per inch
    double yResolution;
    int32_t units;             // UM_Type of the input
    char sourcePath[kOperationPathSize];
    char tempPath[kOperationPathSize];
    char destPath[kOperationPathSize];
};

// Records are copied in and out whole.
class COperationDetailsList : public CBKWArray<SOperationDetails> {};

// The core's progress and dialog bridge for job operations. A null helper
// means no progress and no dialog (the runner then keeps the defaults).
class CCoreHelper : public CCoreHelperBase {
public:
    // Shows the operate dialog of the record's operation on the record; the
    // operator sets the result's choices and names. False: cancelled.
    virtual bool RunOperateDialog(SOperationDetails* details) = 0;
    // A long operation's busy display around its Progress calls; nothing by default.
    virtual void BeginProgress() {}
    virtual void EndProgress() {}
    // Makes job index the selected one in the job list (and on view); nothing
    // by default.
    virtual void SelectJob(int /*index*/, bool /*a*/, bool /*b*/) {}
    // The operator has confirmed a page operation for the last time: it is
    // about to read and write the separations. What shows them lets go now
    // (a run cancelled before this point leaves them shown); nothing by default.
    virtual void OperationGoesAhead() {}

protected:
    ~CCoreHelper() = default;
};

// A page operation as the runner sees it (the operations' COperationManager).
class COperationBase {
public:
    virtual ~COperationBase() = default;

    // ---- Texts (translated) --------------------------------------------------------
    virtual char const* GetConfirmationMessage() = 0;
    virtual char const* GetFinalConfirmationMessage() = 0;
    virtual char const* GetErrorMessage() = 0;
    virtual char const* GetOperationName() = 0;
    virtual char const* OperationStartStatus() = 0;
    virtual char const* OperationEndStatus() = 0;

    // ---- The run -------------------------------------------------------------------
    // Fills a cleared record with the operation's defaults.
    virtual void GetOperationDetails(SOperationDetails* details) = 0;
    virtual bool InitOperation(CConnection* connection) = 0;
    virtual void SetStatusManager(CStatusManager* status) = 0;
    // Takes a new, unopened page buffer of the input's kind (owned from now
    // on, also when false is returned) and the separation's record.
    virtual bool AddSeparation(CPageBuffer* page, SOperationDetails const& details) = 0;
    // Writes every result to its record's tempPath. False: every ".tmp" of
    // the operation is deleted and the sources are as they were.
    virtual bool RunOperation(CCoreHelper* helper) = 0;
    // Abandons a prepared operation that will not run (its sources closed,
    // nothing written); the destructor does the same.
    virtual void EndOperation(bool abandon) = 0;
    // The record of the separation's file (the job's folder under imagePath
    // followed by the separation's name), compared exactly; out is left
    // unchanged when the separation was not part of the operation.
    virtual void FindSeparationDetails(CRIPJob const* job, CRIPSep const* sep, char const* imagePath,
                                       SOperationDetails* out) const = 0;
    virtual COperationDetailsList const& Details() const = 0;

    // ---- For the core afterwards -----------------------------------------------------
    virtual void SetOperatedJob(bool on) = 0;
    virtual void SetOperatedPages(bool on) = 0;
    virtual void SetOperatedSeps(bool on) = 0;
    virtual bool OperatedJob() const = 0;
    virtual bool OperatedPages() const = 0;
    virtual bool OperatedSeps() const = 0;
};

// The crop operation's source size, given by the job manager from the first
// selected separation before the run.
class CCropSourceBase {
public:
    virtual void SetCropSource(int width, int height, double xResolution, double yResolution, int units) = 0;

protected:
    ~CCropSourceBase() = default;
};
