// CRotateManager: the rotate operation. Every separation is turned by its
// record's rotation (0, 90, 180, 270 degrees clockwise) and mirrored left to
// right after the turn when its record asks, and written to the record's
// tempPath by a writer of the source's own kind. The turning is CBKWRotate's:
// this class feeds it the source's bands and hands it the writer, through
// the engine's callback table with the manager as the user pointer.
//
// CPageBufferRotateSource is the source half of that table over a page
// buffer (separation 0 of the opened source), shared with the benchmark.
#pragma once

#include "operations/BKWRotate.h"
#include "operations/OperationManager.h"

#include <cstdint>

class CPageBuffer;
class CPageBufferWriter;

class CPageBufferRotateSource {
public:
    // Installs GetBand, BandSize, LoadBand and ReleaseBand. The table's user
    // pointer must be this object (as CPageBufferRotateSource*).
    static void SetSourceCallbacks(SRotateCallbacks* callbacks);

protected:
    ~CPageBufferRotateSource() = default;
    // The page buffer the bands come from; not owned.
    CPageBuffer* m_Source = nullptr;

private:
    static CPageBufferRotateSource* Self(void* user) { return static_cast<CPageBufferRotateSource*>(user); }
    // A band of stored size 0 holds no data: it reads as zero without being read.
    static void const* GetBand(void* user, int band, bool* blank);
    static int BandSize(void* user, int band);
    static bool LoadBand(void* user, int band);
    static void ReleaseBand(void* user, int band);
};

class CRotateManager : public COperationManager, private CPageBufferRotateSource {
public:
    CRotateManager();
    // Releases whatever the engine still holds.
    ~CRotateManager() override;

    bool InitOperation(CConnection* connection) override;
    // Rotate, no rotation, no mirror, the result replaces the original.
    void GetOperationDetails(SOperationDetails* details) override;
    // Opens the source for the record's rotation; a source that is large
    // against the machine's memory is opened for large files, decided from
    // the file's size and, for quarter turns, the raster's size once the
    // header is known (the source is then reopened when the decision changed).
    bool OpenSourcePageBuffer(CPageBuffer** page, SOperationDetails const& details) override;
    char const* GetConfirmationMessage() override;
    char const* GetFinalConfirmationMessage() override;
    char const* GetErrorMessage() override;
    char const* GetOperationName() override;
    char const* OperationStartStatus() override;
    char const* OperationEndStatus() override;
    // Every separation in list order; stops at the first that fails.
    bool PerformOperation(CCoreHelper* helper) override;
    // The writer in the output's geometry as the engine announced it, on
    // the current separation's tempPath with its colour name.
    bool OpenWriter(CPageBufferWriter* writer, CPageBuffer* source, SOperationDetails const& details) override;

    // Turns one separation into tempPath; the spill file of a quarter turn
    // is tempPath with the extension ".rot".
    bool RotateSeparation(CPageBuffer* source, int rotation, bool mirror, char const* tempPath,
                          char const* colorName);

    // What the engine did with its tiles in the last rotation (null before InitOperation).
    CBKWRotate const* Engine() const { return m_Engine; }

private:
    static CRotateManager* Self(void* user)
    {
        return static_cast<CRotateManager*>(static_cast<CPageBufferRotateSource*>(user));
    }
    static bool OpenOutput(void* user, SRasterLayout const& layout);
    static bool WriteBand(void* user, int band, void* data, int lineWidth, int lines, int depth, int packingUnit);
    static bool SourceDone(void* user);
    static bool OutputDone(void* user);
    static bool Progress(void* user, int done, int total);

    int32_t m_Rotation = 0;
    bool m_Mirror = false;
    char m_ColorName[kOperationColorNameSize] = {};
    char m_TempPath[kOperationPathSize] = {};
    int32_t m_Current = 0;
    uint32_t m_NextProgressTick = 0;
    uint32_t m_NextIdleTick = 0;
    SRasterLayout m_OutputLayout;
    CPageBufferWriter* m_Writer = nullptr;
    CCoreHelper* m_CoreHelper = nullptr;
    CBKWRotate* m_Engine = nullptr;
};
