/*
 * Carries out merge, clean, crop and knock-out band by band on the stored rows, leaving the pixel
 * work to the qvops kernels. Each manager prepares a zeroed record in GetOperationDetails; its
 * PerformOperation then reads bands through ReadRows, builds the result in scratch buffers and
 * hands full bands to writers from CreateWriter. Merge and knock-out walk all inputs in step and
 * so need equal geometry, while clean and crop finish one input before the next. Writers and
 * buffers belong to the base class, so a false return needs no cleanup here.
 */
#include "operations/PageOperations.h"

#include "database/Status.h"
#include "foundation/Translate.h"
#include "operations/OperationKernels.h"
#include "raster/PageBuffer.h"
#include "raster/PageBufferWriter.h"

#include <cstring>

namespace {

// The geometry of a source as its band loop uses it.
struct SSourceGeometry {
    int width = 0;
    int height = 0;
    int bandHeight = 0;
    int depth = 0;
    int packing = 0;
    int bands = 0;
    // Kept in 64 bits so that products with line counts do not overflow an int.
    int64_t lineBytes = 0;

    // Lines of band b.
    int Lines(int b) const { return b < bands - 1 ? bandHeight : height - bandHeight * (bands - 1); }
};

// Fills g and returns false for a page that has no usable size, an unsupported depth, or a band
// too large for one scratch buffer.
bool TakeGeometry(CPageBuffer const* page, SSourceGeometry* g)
{
    g->width = page->ImageWidth(false);
    g->height = page->ImageHeight(false);
    g->bandHeight = page->BandHeight();
    g->depth = page->RasterDepth();
    g->packing = page->PackingUnit();
    if (g->width <= 0 || g->height <= 0 || g->bandHeight <= 0)
        return false;
    // Rounds up, with the sum in 64 bits. A height of 2500 with bands of 1024 lines gives 3 bands,
    // and Lines(2) is then 2500 - 2048 = 452.
    g->bands = int((int64_t(g->height) + g->bandHeight - 1) / g->bandHeight);
    g->lineBytes = COperationManager::LineBytes(g->width, g->depth, g->packing);
    // The upper limit is the one NewScratchBuffer applies, so a full band of this geometry is
    // never refused for its size. The first test also catches the -1 of LineBytes.
    return g->lineBytes > 0 && g->lineBytes * g->bandHeight <= 0x7FFFFFFF - 64;
}

// The band's rows as stored (decoded, never turned into the view's sense:
// an RGB source's view inverts its rows, and a result written from those
// would come out inverted).
uint8_t* ReadRows(CPageBuffer* page, int band)
{
    // The rows stay the page buffer's property. Callers finish with them before their next
    // ReadRows and write only to their own buffers.
    if (!page->ReadBand(band, false, false))
        return nullptr;
    return page->BandPointer(0);
}

} // namespace

bool SameGeometry(CPageBuffer const* a, CPageBuffer const* b)
{
    // With equal depth, equal width and packing unit mean equal line bytes, so one byte count
    // serves both pages. Neither pointer is checked for null, and band height and depth are left
    // to the caller.
    return a->PackingUnit() == b->PackingUnit() && a->ImageWidth(false) == b->ImageWidth(false) &&
           a->ImageHeight(false) == b->ImageHeight(false);
}

// ---- Merge -------------------------------------------------------------------------------

void CMergeManager::GetOperationDetails(SOperationDetails* d)
{
    // Clearing the whole record leaves paths empty and options off unless they are set below.
    std::memset(d, 0, sizeof *d);
    d->operationType = kOperationTypeMerge;
    d->imageType = StatusManager() != nullptr ? StatusManager()->ImageType() : false;
    // Merge marks the originals for deletion where the other three operations set replaceOriginal:
    // several inputs end in a single result.
    d->deleteOriginal = true;
}

char const* CMergeManager::GetConfirmationMessage()
{
    return TranslateMessage("Are you sure you want to Merge these Separations?");
}
char const* CMergeManager::GetFinalConfirmationMessage()
{
    return TranslateMessage("Please Confirm that you want to Merge these Separations");
}
char const* CMergeManager::GetErrorMessage() { return TranslateMessage("Error Merging Separations"); }
char const* CMergeManager::GetOperationName() { return TranslateMessage("MergeSelectedSeps"); }
char const* CMergeManager::OperationStartStatus() { return TranslateMessage("Merging selected Separations..."); }
char const* CMergeManager::OperationEndStatus() { return TranslateMessage("Merged selected Separations..."); }

bool CMergeManager::CompatibleInput(int i)
{
    // The base test must come first, as it rejects missing inputs before SameGeometry dereferences
    // them.
    return COperationManager::CompatibleInput(i) && SameGeometry(Input(0), Input(i));
}

bool CMergeManager::PerformOperation(CCoreHelper* helper)
{
    SOperationDetails first;
    CPageBuffer* base = Input(0);
    if (base == nullptr || !GetDetails(0, &first))
        return false;
    SSourceGeometry g;
    if (!TakeGeometry(base, &g))
        return false;
    // Tested again because a page that AddSeparation found incompatible is still in the list, and
    // the byte counts below are taken from input 0 but applied to every input.
    for (int j = 1; j < InputCount(); ++j)
        if (!SameGeometry(base, Input(j)) || Input(j)->RasterDepth() != g.depth)
            return false;
    // The single output is written to the tempPath of record 0; the other inputs are only read.
    CPageBufferWriter* writer = CreateWriter(0);
    if (writer == nullptr)
        return false;
    uint8_t* result = NewScratchBuffer(g.lineBytes * g.bandHeight);
    if (result == nullptr)
        return MemoryError();
    for (int b = 0; b < g.bands; ++b) {
        Progress(helper, b, g.bands, true);
        int const lines = g.Lines(b);
        size_t const bytes = size_t(g.lineBytes) * size_t(lines);
        uint8_t const* rows = ReadRows(base, b);
        if (rows == nullptr)
            return false;
        // The result starts as a copy of input 0 and gathers the others in turn, so the page
        // buffer's own rows stay unchanged.
        std::memcpy(result, rows, bytes);
        for (int j = 1; j < InputCount(); ++j) {
            uint8_t const* other = ReadRows(Input(j), b);
            if (other == nullptr)
                return false;
            // Ink is the set bit (larger value) where the flags differ.
            bool const inkIsSet = Input(j)->ImageNegate() != first.imageType;
            if (g.depth == 1)
                qvops::MergeBits(result, other, bytes, inkIsSet);
            else
                qvops::MergeBytes(result, other, bytes, inkIsSet);
        }
        if (!writer->WriteBand(b, result, g.width, lines, g.depth, g.packing))
            return false;
    }
    // Stored only after the last band is written, so a failed merge leaves the setting alone.
    // GetOperationDetails reads it back as the next default.
    if (StatusManager() != nullptr)
        StatusManager()->ImageType(first.imageType);
    return true;
}

// ---- Clean -------------------------------------------------------------------------------

void CCleanManager::GetOperationDetails(SOperationDetails* d)
{
    std::memset(d, 0, sizeof *d);
    d->operationType = kOperationTypeClean;
    CStatusManager* status = StatusManager();
    d->imageType = status != nullptr ? status->ImageType() : false;
    d->cleanType = status != nullptr ? status->CleanType() : kCleanEightNeighbour;
    d->replaceOriginal = true;
}

char const* CCleanManager::GetConfirmationMessage()
{
    return TranslateMessage("Are you sure you want to Clean these Separations?");
}
char const* CCleanManager::GetFinalConfirmationMessage()
{
    return TranslateMessage("Please confirm that you want to Clean these Separations.");
}
char const* CCleanManager::GetErrorMessage() { return TranslateMessage("Error Cleaning Separation(s)"); }
char const* CCleanManager::GetOperationName() { return TranslateMessage("CleanSelectedSeps"); }
char const* CCleanManager::OperationStartStatus() { return TranslateMessage("Cleaning selected Separations..."); }
char const* CCleanManager::OperationEndStatus() { return TranslateMessage("Cleaned selected Separations..."); }

bool CCleanManager::AcceptInput(CPageBuffer const* page)
{
    // The base class would also let 8-bit pages through, but the neighbour kernel works on 1-bit
    // lines.
    return COperationManager::AcceptInput(page) && page->RasterDepth() == 1;
}

bool CCleanManager::PerformOperation(CCoreHelper* helper)
{
    // Inputs do not depend on each other and may differ in size. One failure still ends the whole
    // run, because the base class then abandons every output.
    for (int i = 0; i < InputCount(); ++i)
        if (!CleanInput(i, helper))
            return false;
    SOperationDetails last;
    if (InputCount() > 0 && StatusManager() != nullptr && GetDetails(InputCount() - 1, &last)) {
        // Any type other than eight-neighbour is stored as four-neighbour, which matches how
        // CleanInput treats it.
        StatusManager()->CleanType(last.cleanType == kCleanEightNeighbour ? kCleanEightNeighbour
                                                                           : kCleanFourNeighbour);
        StatusManager()->ImageType(last.imageType);
    }
    return true;
}

bool CCleanManager::CleanInput(int i, CCoreHelper* helper)
{
    SOperationDetails d;
    CPageBuffer* source = Input(i);
    SSourceGeometry g;
    if (source == nullptr || !GetDetails(i, &d) || !TakeGeometry(source, &g) || g.depth != 1)
        return false;
    CPageBufferWriter* writer = CreateWriter(i);
    if (writer == nullptr)
        return false;
    uint8_t* band = NewScratchBuffer(g.lineBytes * g.bandHeight);
    if (band == nullptr)
        return MemoryError();
    qvops::CCleanLines lines;
    // Decided on the stored rows (one ink rule for every family); only what
    // lies outside the page is taken as the operator's view has it.
    uint64_t const mask = qvops::InkMask(source->ImageNegate(), d.imageType);
    uint8_t const outside = qvops::OutsideByte(source->ColorantFamily(), g.depth, source->InterleavingStyle());
    // The neighbourhood and ink sense are fixed for the whole page here, before the first Push.
    if (!lines.Init(int(g.lineBytes), source->HighByteFirst(), mask, d.cleanType == kCleanEightNeighbour, outside))
        return MemoryError();
    // Output line n is finished once source line n + 1 has been read.
    int outBand = 0, outLine = 0;
    // True until one source line has been pushed. That first push has no page line above it to
    // become the middle line, so nothing can be emitted yet.
    bool first = true;
    auto emit = [&]() -> bool {
        lines.CleanMiddle(band + int64_t(outLine) * g.lineBytes);
        if (++outLine < g.Lines(outBand))
            return true;
        bool const written = writer->WriteBand(outBand, band, g.width, outLine, g.depth, g.packing);
        ++outBand;
        outLine = 0;
        return written;
    };
    for (int b = 0; b < g.bands; ++b) {
        Progress(helper, b, g.bands, true);
        uint8_t const* rows = ReadRows(source, b);
        if (rows == nullptr)
            return false;
        int const n = g.Lines(b);
        for (int r = 0; r < n; ++r) {
            // The three-line window carries on across band borders, so the last line of one band
            // is cleaned with the first line of the next as its neighbour.
            lines.Push(rows + int64_t(r) * g.lineBytes);
            if (!first && !emit())
                return false;
            first = false;
        }
    }
    // The last page line becomes the middle line only when something is pushed below it. The emit
    // that follows completes the last band and writes it; on a page of one line it is the only
    // emit.
    lines.Push(nullptr);
    return emit();
}

// ---- Crop --------------------------------------------------------------------------------

void CCropManager::SetCropSource(int width, int height, double xResolution, double yResolution, int units)
{
    // These values become the starting record in GetOperationDetails, so they have to be set
    // before it is called.
    m_PageWidth = width;
    m_PageHeight = height;
    m_XResolution = xResolution;
    m_YResolution = yResolution;
    m_Units = units;
}

void CCropManager::GetOperationDetails(SOperationDetails* d)
{
    std::memset(d, 0, sizeof *d);
    d->operationType = kOperationTypeCrop;
    // The default rectangle is the whole page; cropTop and cropLeft are already 0 from the memset.
    d->cropWidth = d->imageWidth = m_PageWidth;
    d->cropHeight = d->imageHeight = m_PageHeight;
    d->replaceOriginal = true;
    d->xResolution = m_XResolution;
    d->yResolution = m_YResolution;
    d->units = m_Units;
}

char const* CCropManager::GetConfirmationMessage()
{
    return TranslateMessage("Are you sure you want to Crop these Separations?");
}
char const* CCropManager::GetFinalConfirmationMessage()
{
    return TranslateMessage("Please confirm that you want to Crop these Separations");
}
char const* CCropManager::GetErrorMessage() { return TranslateMessage("Error Cropping Separation(s)"); }
char const* CCropManager::GetOperationName() { return TranslateMessage("CropSelectedSeps"); }
char const* CCropManager::OperationStartStatus() { return TranslateMessage("Cropping selected Separations..."); }
char const* CCropManager::OperationEndStatus() { return TranslateMessage("Cropped selected Separations..."); }

bool CCropManager::OpenWriter(CPageBufferWriter* writer, CPageBuffer* source, SOperationDetails const& details)
{
    // The cropped size must be set before the base class opens the writer. It comes from the
    // record, so the record has to hold the final rectangle by then.
    writer->ImageWidth = details.cropWidth;
    writer->ImageHeight = details.cropHeight;
    return COperationManager::OpenWriter(writer, source, details);
}

bool CCropManager::PerformOperation(CCoreHelper* helper)
{
    for (int i = 0; i < InputCount(); ++i)
        if (!CropInput(i, helper))
            return false;
    return true;
}

bool CCropManager::CropInput(int i, CCoreHelper* helper)
{
    SOperationDetails d;
    CPageBuffer* source = Input(i);
    SSourceGeometry g;
    if (source == nullptr || !GetDetails(i, &d) || !TakeGeometry(source, &g))
        return false;
    // Only a rectangle inside the page is cut.
    if (d.cropTop < 0 || d.cropHeight <= 0 || d.cropTop > g.height - d.cropHeight || d.cropLeft < 0 ||
        d.cropWidth <= 0 || d.cropLeft > g.width - d.cropWidth)
        return false;
    // The rectangle is closed: its right and bottom edges are inside where
    // the page goes on past them. Stored crop sets and the dialog's numbers
    // count on it, and the runner sizes the page from the grown record.
    if (d.cropHeight < g.height - d.cropTop)
        ++d.cropHeight;
    // On a page 100 pixels wide, left 10 and width 50 become width 51, taking pixels 10 to 60.
    // Width 90 already reaches the right edge and stays as it is.
    if (d.cropWidth < g.width - d.cropLeft)
        ++d.cropWidth;
    // The grown rectangle must be stored before CreateWriter, which reads the record again and
    // passes it to OpenWriter for the output size.
    if (!SetDetails(i, d))
        return false;
    qvops::SCropLine line;
    line.sourceWidth = g.width;
    line.sourceBytes = int(g.lineBytes);
    line.left = d.cropLeft;
    line.width = d.cropWidth;
    line.depth = g.depth;
    line.highByteFirst = source->HighByteFirst();
    // The output keeps the depth and packing unit of the source; only its width, and with it the
    // line length, changes.
    int64_t const outBytes = LineBytes(d.cropWidth, g.depth, g.packing);
    if (outBytes <= 0 || outBytes * g.bandHeight > 0x7FFFFFFF - 64)
        return false;
    line.outputBytes = int(outBytes);
    // Checked once for the page, because CropLine runs for each line and has no way to report a
    // bad geometry.
    if (!qvops::ValidCropLine(line))
        return false;
    CPageBufferWriter* writer = CreateWriter(i);
    if (writer == nullptr)
        return false;
    uint8_t* band = NewScratchBuffer(outBytes * g.bandHeight);
    // The size CropLine asks for in its scratch buffer. It is allocated for every input, though
    // only 1-bit lines stored low byte first use it.
    uint8_t* scratch = NewScratchBuffer(2 * (g.lineBytes + outBytes) + 16);
    if (band == nullptr || scratch == nullptr)
        return MemoryError();
    // Source and output bands need not line up. With bands of 1000 lines, top 1500 and height
    // 2000, source bands 1 to 3 feed 2 output bands: band 1 gives 500 lines, band 2 gives 1000 and
    // band 3 gives 500. Output band 0 therefore fills up halfway through source band 2.
    int const firstBand = d.cropTop / g.bandHeight;
    int const lastBand = (d.cropTop + d.cropHeight - 1) / g.bandHeight;
    int const outBands = int((int64_t(d.cropHeight) + g.bandHeight - 1) / g.bandHeight);
    int outBand = 0, outLine = 0;
    for (int b = firstBand; b <= lastBand; ++b) {
        Progress(helper, b, lastBand, false);
        uint8_t const* rows = ReadRows(source, b);
        if (rows == nullptr)
            return false;
        int const top = int64_t(b) * g.bandHeight;
        // The row range is relative to the band. Only the first and last source bands are cut;
        // when the crop lies within one band, both limits apply to it.
        int const from = b == firstBand ? d.cropTop - top : 0;
        int const to = b == lastBand ? d.cropTop + d.cropHeight - top : g.Lines(b);
        for (int r = from; r < to; ++r) {
            qvops::CropLine(line, rows + int64_t(r) * g.lineBytes, band + int64_t(outLine) * outBytes, scratch);
            ++outLine;
            bool const lastOut = outBand == outBands - 1;
            // The last output band holds just the remaining lines, so it is written as soon as
            // they are there instead of waiting for a full band.
            int const wanted = lastOut ? d.cropHeight - g.bandHeight * (outBands - 1) : g.bandHeight;
            if (outLine == wanted) {
                if (!writer->WriteBand(outBand, band, d.cropWidth, outLine, g.depth, g.packing))
                    return false;
                ++outBand;
                outLine = 0;
            }
        }
    }
    // Succeeds only when every expected output band has been written.
    return outBand == outBands;
}

// ---- Knock-out ---------------------------------------------------------------------------

void CKnockoutManager::GetOperationDetails(SOperationDetails* d)
{
    std::memset(d, 0, sizeof *d);
    d->operationType = kOperationTypeKnockout;
    // The order comes from knockoutOption (the operate dialog's box) and the
    // ink from each page's own header: the image type the operator chose for
    // merge and clean plays no part here.
    d->replaceOriginal = true;
}

char const* CKnockoutManager::GetConfirmationMessage()
{
    return TranslateMessage("Are you sure you want to Knock Out these Separations?");
}
char const* CKnockoutManager::GetFinalConfirmationMessage()
{
    return TranslateMessage("Please confirm that you want to Knock Out these Separations");
}
char const* CKnockoutManager::GetErrorMessage() { return TranslateMessage("Error Knocking Out Separation(s)"); }
char const* CKnockoutManager::GetOperationName() { return TranslateMessage("KnockoutSelectedSeps"); }
char const* CKnockoutManager::OperationStartStatus()
{
    return TranslateMessage("Knocking out selected Separations...");
}
char const* CKnockoutManager::OperationEndStatus() { return TranslateMessage("Knocked out selected Separations..."); }

bool CKnockoutManager::AcceptInput(CPageBuffer const* page)
{
    // The knock-out kernels combine whole bytes of ink bits, which has no meaning for 8-bit pixel
    // values.
    return COperationManager::AcceptInput(page) && page->RasterDepth() == 1;
}

bool CKnockoutManager::CompatibleInput(int i)
{
    // All inputs are combined byte by byte at the same offsets, so equal size and packing are
    // required on top of the base test, which also rejects missing inputs.
    return COperationManager::CompatibleInput(i) && SameGeometry(Input(0), Input(i));
}

bool CKnockoutManager::PerformOperation(CCoreHelper* helper)
{
    int const n = InputCount();
    SOperationDetails last;
    // The option is taken from the last record before any swap moves it. Without the option the
    // list is reversed in place: of five inputs, 0 and 4 then 1 and 3 change places, and 2 stays.
    // This has to precede CreateWriter, since writers do not move with their inputs.
    if (n == 0 || !GetDetails(n - 1, &last))
        return false;
    // Without the option the separation selected last keeps its ink.
    if (!last.knockoutOption)
        for (int i = 0; i < n - 1 - i; ++i)
            if (!SwapInputs(i, n - 1 - i))
                return false;
    SSourceGeometry g;
    if (!TakeGeometry(Input(0), &g) || g.depth != 1)
        return false;
    // Borrowed pointers in input order; the base class list owns the writers. Entry k of both
    // arrays belongs to Input(k).
    CBKWArray<CPageBufferWriter*> writers;
    CBKWArray<uint8_t> masks;
    for (int k = 0; k < n; ++k) {
        SOperationDetails d;
        CPageBuffer* source = Input(k);
        // SameGeometry does not look at the depth, so it is tested separately.
        if (!GetDetails(k, &d) || !SameGeometry(Input(0), source) || source->RasterDepth() != 1)
            return false;
        CPageBufferWriter* writer = CreateWriter(k);
        // If the local array cannot grow, the writer is already in the base class list and is
        // released from there.
        if (writer == nullptr || writers.Add(writer) < 0)
            return false;
        if (masks.Add(qvops::PageInkMask(source->ImageNegate())) < 0)
            return MemoryError();
    }
    int64_t const bandBytes = g.lineBytes * g.bandHeight;
    uint8_t* common = NewScratchBuffer(bandBytes);
    uint8_t* covered = NewScratchBuffer(bandBytes);
    uint8_t* result = NewScratchBuffer(bandBytes);
    if (common == nullptr || covered == nullptr || result == nullptr)
        return MemoryError();
    for (int b = 0; b < g.bands; ++b) {
        Progress(helper, b, g.bands, true);
        size_t const bytes = size_t(g.lineBytes) * size_t(g.Lines(b));
        // Covered gathers the ink of the inputs already handled in this band, so it must start
        // empty for each one. Common needs no clearing, because its first input overwrites it.
        std::memset(covered, 0, bytes);
        // Ink common to all inputs is known only after the last one has been read. This pass must
        // therefore finish before any output is made, and each band is read twice per input.
        for (int k = 0; k < n; ++k) {
            uint8_t const* rows = ReadRows(Input(k), b);
            if (rows == nullptr)
                return false;
            qvops::KnockoutCommon(common, rows, bytes, masks[k], k == 0);
        }
        for (int k = 0; k < n; ++k) {
            uint8_t const* rows = ReadRows(Input(k), b);
            if (rows == nullptr)
                return false;
            std::memcpy(result, rows, bytes);
            // In ink sense, take inputs 1100, 1010 and 1011 in that order, with common ink 1000.
            // The first stays 1100 and the second 1010, leaving covered at 1110. The third becomes
            // 1000 OR (1011 AND 0001) = 1001: it loses the third pixel to the second input but
            // keeps the first pixel, which all three share. The order of the inputs thus decides
            // who keeps its ink.
            qvops::KnockoutApply(result, common, covered, bytes, masks[k]);
            if (!writers[k]->WriteBand(b, result, g.width, g.Lines(b), 1, g.packing))
                return false;
        }
    }
    return true;
}
