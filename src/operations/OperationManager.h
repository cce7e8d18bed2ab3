// COperationManager: the base of the page operations (merge, clean, crop,
// knock-out, rotate). It holds one record and one opened source page buffer
// per separation the runner adds, the writers of the outputs (each made by
// its source's own kind), the scratch buffers of the band loops, and the end
// of an operation: every writer committed, or every writer abandoned and its
// temporary file deleted. The operation reads its sources and writes their
// records' tempPath files; it never touches job records or final names (the
// job manager's runner does, through COperationBase).
//
// A subclass implements PerformOperation and the texts; inside it:
//
//     CPageBuffer* source = Input(i);                   // pairs with Details()[i]
//     CPageBufferWriter* out = CreateWriter(i);          // owned by the list
//     uint8_t* band = NewScratchBuffer(bytes);           // freed at the end
//     ... source->ReadBand / BandData, out->WriteBand, Progress(helper, b, n) ...
//
// and RunOperation ends it: a false PerformOperation, or any writer whose
// Close(false) fails, abandons every writer and deletes every ".tmp" the
// operation may have written, so a failed run leaves nothing behind.
#pragma once

#include "foundation/BKWArray.h"
#include "inputs/PageOperation.h"

#include <cstdint>

class CPageBufferWriter;

class COperationManager : public COperationBase {
public:
    COperationManager();
    // Abandons an operation that was prepared but not ended.
    ~COperationManager() override;
    COperationManager(COperationManager const&) = delete;
    COperationManager& operator=(COperationManager const&) = delete;

    // ---- What subclasses may replace --------------------------------------------------
    bool InitOperation(CConnection* connection) override;
    // Opens page on the record's sourcePath for band access (mode 0x87).
    virtual bool OpenSourcePageBuffer(CPageBuffer** page, SOperationDetails const& details);
    // Whether input i can be processed together with input 0: equal version,
    // byte order, watermark flag, band height and depth.
    virtual bool CompatibleInput(int i);
    // Whether an opened source can be processed at all: one channel per
    // file (a result holds one separation), depth 1 or 8.
    virtual bool AcceptInput(CPageBuffer const* page);
    // Opens a writer for one input on the record's tempPath.
    virtual bool OpenWriter(CPageBufferWriter* writer, CPageBuffer* source, SOperationDetails const& details);
    // Processes every input band by band and writes the outputs; helper may be null.
    virtual bool PerformOperation(CCoreHelper* helper) = 0;

    // ---- COperationBase ---------------------------------------------------------------
    void SetStatusManager(CStatusManager* status) override { m_Status = status; }
    bool AddSeparation(CPageBuffer* page, SOperationDetails const& details) override;
    bool RunOperation(CCoreHelper* helper) override;
    void EndOperation(bool abandon) override { EndOperationChecked(abandon); }
    void FindSeparationDetails(CRIPJob const* job, CRIPSep const* sep, char const* imagePath,
                               SOperationDetails* out) const override;
    COperationDetailsList const& Details() const override { return m_Details; }
    void SetOperatedJob(bool on) override { m_OperatedJob = m_OperatedJob || on; }
    void SetOperatedPages(bool on) override { m_OperatedPages = m_OperatedPages || on; }
    void SetOperatedSeps(bool on) override { m_OperatedSeps = m_OperatedSeps || on; }
    bool OperatedJob() const override { return m_OperatedJob; }
    bool OperatedPages() const override { return m_OperatedPages; }
    bool OperatedSeps() const override { return m_OperatedSeps; }

    // ---- For the operations -------------------------------------------------------------
    // Closes every source, closes every writer (abandon: without finishing),
    // releases inputs, writers and scratch, and when abandoning deletes every
    // record's tempPath that exists. True when every writer that was to be
    // committed closed complete and every file to delete is gone. The
    // records stay.
    bool EndOperationChecked(bool abandon);
    // The writer of input i opened on its tempPath; null on any failure.
    CPageBufferWriter* CreateWriter(int i);
    // Finishes a writer of the list early (closed without abandoning and
    // deleted); false when its Close failed, and for a writer not in the list.
    bool CloseWriter(CPageBufferWriter* writer);
    // A counted buffer of at least n bytes (contents undefined), released at
    // the end of the operation; null when memory runs out.
    uint8_t* NewScratchBuffer(int64_t n);
    // Frees a buffer of NewScratchBuffer now; other pointers are ignored.
    void FreeScratchBuffer(void* data);

    int InputCount() const { return m_Inputs.GetCount(); }
    CPageBuffer* Input(int i) const { return i >= 0 && i < m_Inputs.GetCount() ? m_Inputs[i] : nullptr; }
    // Record i into out; false when there is none.
    bool GetDetails(int i, SOperationDetails* out) const { return m_Details.Get(i, *out); }
    bool SetDetails(int i, SOperationDetails const& details) { return m_Details.Set(details, i); }
    // Exchanges inputs i and j and their records.
    bool SwapInputs(int i, int j);
    CConnection* Connection() const { return m_Connection; }
    CStatusManager* StatusManager() const { return m_Status; }
    int WriterCount() const { return m_Writers.GetCount(); }

    // Progress (false, step, total) when a helper is given; with idle, idle
    // time for the event loop afterwards.
    static void Progress(CCoreHelper* helper, int step, int total, bool idle);
    // Bytes of a stored line: width rounded up to the packing unit, an eighth
    // at depth 1; -1 when that is not a positive int.
    static int64_t LineBytes(int width, int depth, int packingUnit);

protected:
    // "Memory exhaustion error" as a warning; false.
    static bool MemoryError();

private:
    COperationDetailsList m_Details;
    bool m_OperatedJob = false;
    bool m_OperatedPages = false;
    bool m_OperatedSeps = false;
    CConnection* m_Connection = nullptr;
    CStatusManager* m_Status = nullptr;
    CBKWList<CPageBuffer*> m_Inputs;
    CBKWList<CPageBufferWriter*> m_Writers;
    CBKWArray<void*> m_Scratch; // counted blocks (AllocateMemory)
    bool m_CloseFailed = false; // a writer finished early did not close complete
};
