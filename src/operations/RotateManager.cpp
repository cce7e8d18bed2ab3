#include "operations/RotateManager.h"

#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "raster/PageBuffer.h"
#include "raster/PageBufferWriter.h"

#include <atomic>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// Band access of the rotation: bands through shared buffers, nothing cached;
// the half turn reads stored bands back to front, the quarter turn in order.
constexpr int kHalfTurnOpenMode = 0x67;
constexpr int kQuarterTurnOpenMode = 0x57;
constexpr int64_t kHalfTurnReserve = 0x4000000; // 64 MiB
// Ticks (sixtieths of a second) between progress reports and between idle calls.
constexpr uint32_t kProgressTicks = 7;

bool QuarterTurn(int rotation) { return rotation == 90 || rotation == 270; }

// Whether tick `due` has passed at `now`, across the counter's wrap.
bool Due(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) > 0; }

// A result written through its descriptor (a spare the job manager made in
// a shared folder, named "/proc/self/fd/N") has no folder to spill beside:
// its spill goes to this process's own file in the data root.
bool SpillOfOurOwn(char const* tempPath, std::string* spill)
{
    std::string posix;
    if (!PlatformHFSToPOSIX(tempPath, &posix) || posix.rfind("/proc/self/fd/", 0) != 0)
        return false;
    static std::atomic<unsigned> counter{0};
    std::string const own = PlatformDataRoot() + "Rotate~" + std::to_string(static_cast<long>(getpid())) + "-" +
                            std::to_string(counter.fetch_add(1)) + ".rot";
    return PlatformPOSIXToHFS(own, false, spill);
}

} // namespace

// ---- The source's bands ---------------------------------------------------------------

void CPageBufferRotateSource::SetSourceCallbacks(SRotateCallbacks* callbacks)
{
    callbacks->GetBand = &GetBand;
    callbacks->BandSize = &BandSize;
    callbacks->LoadBand = &LoadBand;
    callbacks->ReleaseBand = &ReleaseBand;
}

void const* CPageBufferRotateSource::GetBand(void* user, int band, bool* blank)
{
    CPageBuffer* page = Self(user)->m_Source;
    *blank = page->RawBandSize(band, 0) == 0;
    if (*blank)
        return nullptr;
    return page->ReadBand(band, false, false) ? page->BandData(0, false, false) : nullptr;
}

int CPageBufferRotateSource::BandSize(void* user, int band) { return Self(user)->m_Source->RawBandSize(band, 0); }

bool CPageBufferRotateSource::LoadBand(void* user, int band) { return Self(user)->m_Source->LoadRawBand(band, 0); }

void CPageBufferRotateSource::ReleaseBand(void* user, int band) { Self(user)->m_Source->DropRawBand(band, 0); }

// ---- The operation -----------------------------------------------------------------------

CRotateManager::CRotateManager() = default;

CRotateManager::~CRotateManager()
{
    // The engine first: it may still hold bands of a source the base closes.
    delete m_Engine;
    m_Engine = nullptr;
}

bool CRotateManager::InitOperation(CConnection* connection)
{
    uint32_t const now = GetTicks();
    m_NextProgressTick = now;
    m_NextIdleTick = now;
    COperationManager::InitOperation(connection);
    if (m_Engine == nullptr) {
        m_Engine = new (std::nothrow) CBKWRotate;
        if (m_Engine == nullptr)
            return MemoryError();
    }
    return true;
}

void CRotateManager::GetOperationDetails(SOperationDetails* details)
{
    details->operationType = kOperationTypeRotate;
    details->rotation = 0;
    details->mirror = false;
    details->replaceOriginal = true;
}

bool CRotateManager::OpenSourcePageBuffer(CPageBuffer** page, SOperationDetails const& details)
{
    if (page == nullptr || *page == nullptr)
        return false;
    bool const quarter = QuarterTurn(details.rotation);
    int mode = quarter ? kQuarterTurnOpenMode : kHalfTurnOpenMode;

    // Sizes in 64 bits: a page buffer of a few GiB on a machine of a few GiB
    // is exactly the case the flag is for.
    char path[kOperationPathSize];
    CopyStringField(path, details.sourcePath, kOperationPathSize);
    int64_t const fileSize = GetFileSize(path, false);
    int64_t const memory = CMemoryUtils::PhysicalMemory();
    bool large = quarter ? 3 * fileSize > memory : 2 * fileSize + kHalfTurnReserve > memory;
    if (large)
        mode |= kModeLargeFile;
    if (!(*page)->Open(nullptr, details.sourcePath, mode, true, true))
        return false;
    if (!quarter)
        return true;

    // A quarter turn holds tiles of the raster, not of the file: with the
    // header known, decide from what it will really hold.
    int64_t const raster = int64_t((*page)->ImageWidth(true)) * int64_t((*page)->ImageHeight(true)) *
                           int64_t((*page)->RasterDepth()) / 8;
    bool const wanted = 2 * fileSize + raster > memory;
    if (wanted == large)
        return true;
    CPageBuffer* fresh = (*page)->NewPageBuffer();
    (*page)->CloseFile();
    if (fresh == nullptr) {
        // The closed page stays behind the pointer for the caller to delete.
        return MemoryError();
    }
    delete *page;
    *page = fresh;
    mode = wanted ? (mode | kModeLargeFile) : (mode & ~kModeLargeFile);
    return fresh->Open(nullptr, details.sourcePath, mode, true, true);
}

char const* CRotateManager::GetConfirmationMessage()
{
    return TranslateMessage("Are you sure you want to Rotate these Separations?");
}
char const* CRotateManager::GetFinalConfirmationMessage()
{
    return TranslateMessage("Please Confirm that you want to Rotate these Separations");
}
char const* CRotateManager::GetErrorMessage() { return TranslateMessage("Error Rotating Separation(s)"); }
char const* CRotateManager::GetOperationName() { return TranslateMessage("RotateSelectedSeps"); }
char const* CRotateManager::OperationStartStatus() { return TranslateMessage("Rotating selected Separations..."); }
char const* CRotateManager::OperationEndStatus() { return TranslateMessage("Rotating selected Separations..."); }

bool CRotateManager::PerformOperation(CCoreHelper* helper)
{
    m_CoreHelper = helper;
    if (m_Engine == nullptr)
        return false;
    for (int i = 0; i < InputCount(); ++i) {
        SOperationDetails details;
        if (!GetDetails(i, &details))
            return false;
        m_Current = i;
        if (!RotateSeparation(Input(i), details.rotation, details.mirror, details.tempPath, details.colorName))
            return false;
    }
    return true;
}

bool CRotateManager::RotateSeparation(CPageBuffer* source, int rotation, bool mirror, char const* tempPath,
                                      char const* colorName)
{
    if (source == nullptr || m_Engine == nullptr)
        return false;
    m_Rotation = rotation;
    m_Mirror = mirror;
    m_Source = source;
    m_Writer = nullptr;
    CopyStringField(m_TempPath, tempPath, kOperationPathSize);
    CopyStringField(m_ColorName, colorName, kOperationColorNameSize);

    SRotateImage image;
    image.width = source->ImageWidth(true);
    image.height = source->ImageHeight(true);
    image.depth = source->RasterDepth();
    image.packingUnit = source->PackingUnit();
    image.channels = source->ChannelCount();
    image.highByteFirst = source->HighByteFirst();
    image.bandHeight = source->BandHeight();
    image.outBandHeight = image.bandHeight;
    // A quarter turn's output is as high as the source is wide.
    if (QuarterTurn(rotation) && image.width < image.bandHeight)
        image.outBandHeight = image.width;

    // Room for the old extension kept in the name and the new one.
    char spill[kOperationPathSize + 8];
    CopyStringField(spill, m_TempPath, kOperationPathSize);
    ChangeExtension(spill, ".rot", source->ExtensionMakesUnique());
    std::string own;
    if (SpillOfOurOwn(m_TempPath, &own))
        CopyStringField(spill, own.c_str(), int(sizeof spill));

    SRotateCallbacks callbacks;
    SetSourceCallbacks(&callbacks);
    callbacks.OpenOutput = &OpenOutput;
    callbacks.WriteBand = &WriteBand;
    callbacks.SourceDone = &SourceDone;
    callbacks.OutputDone = &OutputDone;
    callbacks.Progress = &Progress;
    callbacks.user = static_cast<CPageBufferRotateSource*>(this);
    return m_Engine->Rotate(image, callbacks, rotation, mirror, spill);
}

bool CRotateManager::OpenWriter(CPageBufferWriter* writer, CPageBuffer* source, SOperationDetails const&)
{
    writer->ImageWidth = m_OutputLayout.width;
    writer->ImageHeight = m_OutputLayout.height;
    writer->BandHeight = m_OutputLayout.bandHeight;
    writer->BytesInBand = m_OutputLayout.bytesInBand;
    writer->BytesInLine = m_OutputLayout.bytesInLine;
    writer->BandCount = m_OutputLayout.bandCount;
    return writer->Open(Connection(), m_TempPath, m_ColorName, source);
}

// ---- The engine's side ----------------------------------------------------------------------

bool CRotateManager::OpenOutput(void* user, SRasterLayout const& layout)
{
    CRotateManager* self = Self(user);
    self->m_OutputLayout = layout;
    self->m_Writer = self->CreateWriter(self->m_Current);
    return self->m_Writer != nullptr;
}

bool CRotateManager::WriteBand(void* user, int band, void* data, int lineWidth, int lines, int depth,
                               int packingUnit)
{
    CPageBufferWriter* writer = Self(user)->m_Writer;
    return writer != nullptr && writer->WriteBand(band, data, lineWidth, lines, depth, packingUnit);
}

bool CRotateManager::SourceDone(void* user)
{
    // A TIFF source keeps its file: its page is read from it again later.
    CPageBuffer* source = Self(user)->m_Source;
    if (dynamic_cast<CTIFFPageBuffer*>(source) != nullptr)
        return true;
    return source->CloseFile();
}

bool CRotateManager::OutputDone(void* user)
{
    // The output is committed here: a writer that did not close complete
    // fails the separation instead of passing for a result.
    CRotateManager* self = Self(user);
    CPageBufferWriter* writer = self->m_Writer;
    self->m_Writer = nullptr;
    return self->CloseWriter(writer);
}

bool CRotateManager::Progress(void* user, int done, int total)
{
    CRotateManager* self = Self(user);
    uint32_t const now = GetTicks();
    if (Due(self->m_NextProgressTick, now)) {
        self->m_NextProgressTick += kProgressTicks;
        if (self->m_CoreHelper != nullptr)
            self->m_CoreHelper->Progress(false, done, total);
    }
    if (Due(self->m_NextIdleTick, now)) {
        self->m_NextIdleTick += kProgressTicks;
        GiveIdleTime();
    }
    return true;
}
