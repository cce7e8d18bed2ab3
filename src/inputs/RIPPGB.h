// The page information record: one per page-buffer file a scan found, with
// what the file's header says and the marks the user gave its job, page and
// channels. The job list is grouped from these, and its marks are written
// back into them before the next scan, so that selections, expansions, view
// settings and cache identifiers survive a rescan. Never stored.
//
// A plain record: the fields are public, copies are deep (the texts and the
// per-channel arrays are values). The channel marks are 32-bit masks, bit i
// for channel i: channels 0 to 31 keep their marks across a rescan, later
// channels have none (setting one changes nothing, reading one gives false).
#pragma once

#include "foundation/FileIdentity.h"
#include "inputs/RIPJob.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CRIPPGB {
public:
    int64_t fileDate = 0;  // modification date from the folder walk
    int64_t fileSize = -1;
    SFileIdentity identity; // as the folder walk saw the file, or as the job cache kept it
    std::string fileName;  // relative to the scanned folder: "name" or "folder:name"
    bool read = false;     // the fields below came from the file's header
    bool present = false;  // the last folder walk saw the file
    std::string devName;
    std::string jobName;
    int32_t jobNumber = -1;
    int32_t thumbnailID = 0;
    int32_t thumbnailSeps = 0;
    int32_t pageCacheID = 0;
    int32_t pageCacheSeps = 0;
    int32_t pageNumber = 0;
    std::string pageSide;
    bool backSide = false;
    double xResolution = 0.0;
    double yResolution = 0.0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bandHeight = 0;
    bool orientationFlag = false;
    int32_t orientationKind = 0;
    int32_t orientationAngle = 0;
    bool orientationSubFlag = false;
    int32_t compression = 0;
    int32_t rasterDepth = 0;
    int32_t interleaving = 0;
    int32_t channelCount = 0; // separations in this file
    int32_t separationCount = 0;
    int32_t copies = 0;
    SJobViewSettings viewSettings;
    bool newOrChanged = false; // new or changed since the previous walk
    uint8_t reservedFlag = 0;
    std::vector<std::string> channelNames;
    std::vector<std::array<uint8_t, 4>> channelColors; // red, green, blue, spare
    std::vector<double> channelCoverages;              // percent, -1 unknown

    void JobSelect(bool on) { m_JobSelected = on; }
    bool JobSelected() const { return m_JobSelected; }
    void PageSelect(bool on) { m_PageSelected = on; }
    bool PageSelected() const { return m_PageSelected; }
    void PageExpand(bool on) { m_PageExpanded = on; }
    bool PageExpanded() const { return m_PageExpanded; }

    void SepSelect(int channel, bool on) { SetBit(&m_SelectedMask, channel, on); }
    bool SepSelected(int channel) const { return Bit(m_SelectedMask, channel); }
    void SepOpaqueInk(int channel, bool on) { SetBit(&m_OpaqueInkMask, channel, on); }
    bool SepIsOpaqueInk(int channel) const { return Bit(m_OpaqueInkMask, channel); }
    void SepDownSampled(int channel, bool on) { SetBit(&m_DownSampledMask, channel, on); }
    bool SepIsDownSampled(int channel) const { return Bit(m_DownSampledMask, channel); }

private:
    static void SetBit(uint32_t* mask, int channel, bool on)
    {
        if (channel < 0 || channel > 31)
            return;
        uint32_t bit = 1u << channel;
        *mask = on ? (*mask | bit) : (*mask & ~bit);
    }
    static bool Bit(uint32_t mask, int channel) { return channel >= 0 && channel <= 31 && ((mask >> channel) & 1u); }

    bool m_JobSelected = false;
    bool m_PageSelected = false;
    bool m_PageExpanded = false;
    uint32_t m_SelectedMask = 0;
    uint32_t m_OpaqueInkMask = 0;
    uint32_t m_DownSampledMask = 0;
};
