/*
 * Runs a page operation from opened sources to committed or discarded outputs. AddSeparation opens
 * each source and stores it beside its record, so PerformOperation can pair input i with record i,
 * take writers from CreateWriter and buffers from NewScratchBuffer, and leave their release to
 * EndOperationChecked. RunOperation commits only after a successful PerformOperation; any failure
 * leads to an abandoning pass that deletes the temporary files. InitOperation comes before the
 * writers, which are opened on the connection it stores.
 */
#include "operations/OperationManager.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/RIPJob.h"
#include "inputs/ScanPaths.h"
#include "raster/BandGeometry.h"
#include "raster/PageBuffer.h"
#include "raster/PageBufferWriter.h"

#include <string>

namespace {

// Band access of an operation: bands through shared buffers, nothing kept,
// the buffers prepared when the file is opened.
constexpr int kOperationOpenMode = 0x87;

} // namespace

COperationManager::COperationManager() = default;

COperationManager::~COperationManager()
{
    // Records alone do not count: they outlive a finished run, and abandoning because of them
    // would delete temporary files that were already committed.
    if (m_Inputs.GetCount() > 0 || m_Writers.GetCount() > 0 || m_Scratch.GetCount() > 0)
        EndOperationChecked(true);
}

bool COperationManager::InitOperation(CConnection* connection)
{
    m_Connection = connection;
    return true;
}

bool COperationManager::OpenSourcePageBuffer(CPageBuffer** page, SOperationDetails const& details)
{
    if (page == nullptr || *page == nullptr)
        return false;
    return (*page)->Open(nullptr, details.sourcePath, kOperationOpenMode, true, true);
}

bool COperationManager::CompatibleInput(int i)
{
    CPageBuffer const* first = Input(0);
    CPageBuffer const* other = Input(i);
    if (first == nullptr || other == nullptr)
        return false;
    // Image size is not compared here. Merge and knock-out add that test in their overrides, while
    // clean and crop treat each input by itself.
    return first->Version() == other->Version() && first->HighByteFirst() == other->HighByteFirst() &&
           first->WaterMarkRip() == other->WaterMarkRip() && first->BandHeight() == other->BandHeight() &&
           first->RasterDepth() == other->RasterDepth();
}

bool COperationManager::AcceptInput(CPageBuffer const* page)
{
    // Pixel-interleaved 1-bit rows are not plain rows of pixels.
    if (page->InterleavingStyle() == 2 && page->RasterDepth() == 1)
        return false;
    return page->ChannelCount() == 1 && (page->RasterDepth() == 1 || page->RasterDepth() == 8);
}

bool COperationManager::OpenWriter(CPageBufferWriter* writer, CPageBuffer* source, SOperationDetails const& details)
{
    return writer->Open(m_Connection, details.tempPath, details.colorName, source);
}

bool COperationManager::MemoryError()
{
    CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    return false;
}

bool COperationManager::AddSeparation(CPageBuffer* page, SOperationDetails const& details)
{
    if (page == nullptr)
        return MemoryError();
    // From here the page is owned by this method until both lists hold it, so each failure below
    // deletes it.
    if (!OpenSourcePageBuffer(&page, details) || page == nullptr || !AcceptInput(page)) {
        // An override may have swapped the page for another, or given it up.
        if (page != nullptr && page->Opened())
            page->CloseFile();
        delete page;
        return false;
    }
    // The page buffer and its record enter the lists together or not at all,
    // so input i always pairs with record i.
    int const at = m_Inputs.Add(page);
    if (at < 0) {
        delete page;
        return MemoryError();
    }
    // If the record cannot be stored, the page just added is taken out again; otherwise later
    // records would pair with the wrong inputs.
    if (m_Details.Add(details) < 0) {
        m_Inputs.Remove(at);
        page->CloseFile();
        delete page;
        return MemoryError();
    }
    // An incompatible page is already in both lists when false is returned, and stays there until
    // EndOperationChecked releases it. The first input has nothing to be compared with.
    if (m_Inputs.GetCount() >= 2)
        return CompatibleInput(at);
    return true;
}

bool COperationManager::RunOperation(CCoreHelper* helper)
{
    if (PerformOperation(helper) && EndOperationChecked(false))
        return true;
    // A writer that did not close complete may have left its file behind:
    // nothing of this run may be taken for a result.
    EndOperationChecked(true);
    return false;
}

bool COperationManager::EndOperationChecked(bool abandon)
{
    // Starts from the result of writers that CloseWriter finished early, since those are no longer
    // in the list.
    bool ok = !m_CloseFailed;
    for (int i = 0; i < m_Inputs.GetCount(); ++i)
        if (m_Inputs[i] != nullptr)
            m_Inputs[i]->CloseFile();
    for (int i = 0; i < m_Writers.GetCount(); ++i) {
        // Close is called before the result is combined, so one failed writer does not keep the
        // rest from being closed. When abandoning, its result does not matter.
        bool const closed = m_Writers[i]->Close(abandon);
        ok = ok && (abandon || closed);
    }
    m_Inputs.DeleteAll();
    m_Writers.DeleteAll();
    for (int i = 0; i < m_Scratch.GetCount(); ++i)
        FreeMemory(m_Scratch[i]);
    m_Scratch.RemoveAll();
    // Cleared so that the abandoning pass after a failed commit is judged on its own work.
    m_CloseFailed = false;
    if (abandon) {
        for (int i = 0; i < m_Details.GetCount(); ++i) {
            // Goes by the records, not the writers, so files of writers already closed or released
            // are found too. An empty path or a missing file is no failure, and one failed
            // deletion does not stop the others.
            char const* temp = m_Details[i].tempPath;
            if (temp[0] != 0 && FileExists(temp) && !DeletePath(temp))
                ok = false;
        }
    }
    return ok;
}

void COperationManager::FindSeparationDetails(CRIPJob const* job, CRIPSep const* sep, char const* imagePath,
                                              SOperationDetails* out) const
{
    if (job == nullptr || sep == nullptr || out == nullptr)
        return;
    std::string folder;
    CScanPaths::BuildScanPath(job->Location(), imagePath != nullptr ? imagePath : "", &folder);
    // Joined without adding a separator and compared exactly below. When no record matches, out
    // keeps its former contents.
    std::string const path = folder + sep->FileName();
    for (int i = 0; i < m_Details.GetCount(); ++i) {
        if (path == m_Details[i].sourcePath) {
            *out = m_Details[i];
            return;
        }
    }
}

CPageBufferWriter* COperationManager::CreateWriter(int i)
{
    SOperationDetails details;
    CPageBuffer* source = Input(i);
    if (source == nullptr || !m_Details.Get(i, details))
        return nullptr;
    CPageBufferWriter* writer = source->NewPageBufferWriter();
    if (writer == nullptr)
        return nullptr;
    if (!OpenWriter(writer, source, details)) {
        delete writer;
        return nullptr;
    }
    // Until this succeeds the writer belongs to this method; afterwards the list owns it and
    // callers must not delete it.
    if (m_Writers.Add(writer) < 0) {
        writer->Close(true);
        delete writer;
        return nullptr;
    }
    return writer;
}

bool COperationManager::CloseWriter(CPageBufferWriter* writer)
{
    int const at = writer != nullptr ? m_Writers.IndexOf(writer) : -1;
    if (at < 0)
        return false;
    // Taken out of the list before it is deleted, so EndOperationChecked cannot close it a second
    // time. A failed close is remembered and fails the run even if the caller ignores the result.
    m_Writers.Remove(at);
    bool const closed = writer->Close(false);
    delete writer;
    if (!closed)
        m_CloseFailed = true;
    return closed;
}

uint8_t* COperationManager::NewScratchBuffer(int64_t n)
{
    // Also refuses the -1 of LineBytes. A request for 0 bytes gets one byte, so null stands for
    // failure alone.
    if (n < 0 || n > 0x7FFFFFFF - 64)
        return nullptr;
    void* block = AllocateMemory(static_cast<unsigned>(n > 0 ? n : 1));
    if (block == nullptr)
        return nullptr;
    if (m_Scratch.Add(block) < 0) {
        FreeMemory(block);
        return nullptr;
    }
    return static_cast<uint8_t*>(block);
}

void COperationManager::FreeScratchBuffer(void* data)
{
    int const at = data != nullptr ? m_Scratch.IndexOf(data) : -1;
    if (at < 0)
        return;
    m_Scratch.Remove(at);
    FreeMemory(data);
}

bool COperationManager::SwapInputs(int i, int j)
{
    // Both lists are range-checked before either is changed, to keep inputs and records paired.
    // Writers are not exchanged, so swapping belongs before CreateWriter.
    if (i < 0 || j < 0 || i >= m_Inputs.GetCount() || j >= m_Inputs.GetCount() || j >= m_Details.GetCount() ||
        i >= m_Details.GetCount())
        return false;
    return m_Inputs.Swap(i, j) && m_Details.Swap(i, j);
}

void COperationManager::Progress(CCoreHelper* helper, int step, int total, bool idle)
{
    if (helper != nullptr)
        helper->Progress(false, step, total);
    if (idle)
        GiveIdleTime();
}

int64_t COperationManager::LineBytes(int width, int depth, int packingUnit)
{
    if (width <= 0 || packingUnit <= 0 || (depth != 1 && depth != 8))
        return -1;
    // The page buffer's own rule, so that lines here are the rows it delivers.
    int64_t const bytes = StoredRowBytes(width, 1, depth, 1, packingUnit);
    return bytes <= 0 || bytes > 0x7FFFFFFF ? -1 : bytes;
}
