// CRIPColorEntry: one colorant (channel) of a page buffer.
//
// Its name, the two colours it is shown with, ink order, opaque flag and area
// coverage, and the per-separation buffers and tables that band access,
// rendering and dot gain work with. The buffers come from the counted
// allocator, grow on demand and live until the entry goes.
#pragma once

#include "raster/DotGainTable.h"

#include <cstdint>

class CRIPColorEntry {
public:
    CRIPColorEntry() = default;
    ~CRIPColorEntry();
    CRIPColorEntry(CRIPColorEntry const&) = delete;
    CRIPColorEntry& operator=(CRIPColorEntry const&) = delete;

    // "(missing colorant)" until a name is set.
    char const* ColorName() const;
    // Keeps a copy; false (the old name kept) when memory runs out.
    bool SetColorName(char const* name);
    bool OpaqueInk() const { return m_OpaqueInk; }
    void SetOpaqueInk(bool on) { m_OpaqueInk = on; }
    int InkOrder() const { return m_InkOrder; }
    void SetInkOrder(int order) { m_InkOrder = order; }
    double AreaCoverage() const { return m_AreaCoverage; }
    void SetAreaCoverage(double coverage) { m_AreaCoverage = coverage; }
    void SetInvert(bool on) { Invert = on; }

    // Grow-only buffers (exact sizes; false when the allocation fails, the old
    // buffer kept).
    bool GrowLineBuffer(int bytes);
    bool GrowRunRecords(int bytes);
    bool GrowReduceTemp(int bytes);

    bool Shown = false;             // taken into rendering
    uint8_t InkRGB[3] = {};         // the colorant's colour from the file or the colour store
    uint8_t EquivalentRGB[3] = {};  // the colour computed for display
    uint8_t* LineBuffer = nullptr;  // this separation's rows of the band last read
    int LineCapacity = 0;
    bool Invert = false;            // the stored values of this channel are inverted
    uint8_t ToneTable[256] = {};    // shown value per stored value (tone curves on, 8-bit)
    uint32_t InkMixTable[256] = {}; // packed contribution per sample with InkRGB
    uint32_t EquivalentMixTable[256] = {}; // the same with EquivalentRGB
    CDotGainTable DotGainTable;     // own table when the colour is not the set's default
    uint32_t* RunRecords = nullptr; // five side rows of the dot-gain filters
    int RunRecordCount = 0;         // words per side row
    int RunRecordCapacity = 0;      // bytes
    uint32_t* ReduceTemp = nullptr; // accumulator row lent to the line reducer
    int ReduceTempCapacity = 0;     // bytes

private:
    bool m_OpaqueInk = false;
    int m_InkOrder = 0;
    char* m_ColorName = nullptr; // null: the missing-colorant name
    double m_AreaCoverage = -1.0;
};
