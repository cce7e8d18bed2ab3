// Record kinds of the settings database: the four-character types, the fixed
// sizes of every stored layout and the data file names.
//
// The layouts themselves belong to the owners of the records; they serialise
// them with RecordIO.h into buffers of exactly these sizes.
#pragma once

#include "database/RecordIO.h"

// Record types.
constexpr int kTypeFilter = RecordType("QVFL");
constexpr int kTypeSite = RecordType("QVSS");
constexpr int kTypeUser = RecordType("QVUU");
constexpr int kTypeOptions = RecordType("QVOP");
constexpr int kTypeConnection = RecordType("QVCN");
constexpr int kTypeSetupBool = RecordType("PSUS");
constexpr int kTypeSampleFlags = RecordType("QVDS");
constexpr int kTypeStatus = RecordType("QVST");
constexpr int kTypeColorHeader = RecordType("QVCO");
constexpr int kTypeColor = RecordType("QVCL");
constexpr int kTypeRecentColor = RecordType("QVRC");
constexpr int kTypeWindowPosition = RecordType("QVWP");
constexpr int kTypeToolBarPosition = RecordType("QVTP");
constexpr int kTypeDotGainSet = RecordType("QVDG");
constexpr int kTypeToneCurveSet = RecordType("QVTC");
constexpr int kTypeCropSelectionSet = RecordType("QVSS");
constexpr int kTypeSpectralData = RecordType("QVSD");
constexpr int kTypeLightSource = RecordType("QVLS");
constexpr int kTypePGID = RecordType("PGID");
constexpr int kTypeRIPJob = RecordType("RIPJ");
constexpr int kTypeRIPPage = RecordType("RIPP");
constexpr int kTypeRIPSep = RecordType("RIPS");
// Beside the separations of a job cache: which file each one was read from.
constexpr int kTypeRIPFiles = RecordType("RIPF");

// Record sizes, one per stored layout.
constexpr int kFilterRecordSize = 164;
constexpr int kSiteRecordSize = 144;
constexpr int kUserRecordSize = 400;
constexpr int kOptionsRecordSize = 432;      // versions 5 and 4
constexpr int kOptionsV3RecordSize = 312;    // version 3 (user space)
constexpr int kOptionsV1RecordSize = 312;    // versions 1 and 2 (system space)
constexpr int kRIPConnectionV10RecordSize = 344;
constexpr int kSetupBoolRecordSize = 136;
constexpr int kSampleFlagsRecordSize = 4;
constexpr int kStatusRecordSize = 488;
constexpr int kColorHeaderRecordSize = 8;
constexpr int kColorRecordSize = 100;
constexpr int kColorV2RecordSize = 96;
constexpr int kColorV1RecordSize = 48;
constexpr int kRecentColorRecordSize = 4;
constexpr int kWindowPositionRecordSize = 28;
constexpr int kToolBarPositionRecordSize = 20;
constexpr int kDotGainSetRecordSize = 1588;
constexpr int kDotGainSetV1RecordSize = 48;
constexpr int kToneCurveSetRecordSize = 7728;
constexpr int kToneCurveSetV1RecordSize = 7724;
constexpr int kCropSelectionSetRecordSize = 1980;
constexpr int kSpectralDataRecordSize = 11192;
constexpr int kLightSourceRecordSize = 11192;
constexpr int kPGIDRecordSize = 4;
constexpr int kRIPJobRecordSize = 344;
constexpr int kRIPPageRecordSize = 124;
constexpr int kRIPPageV1RecordSize = 116;
constexpr int kRIPSepRecordSize = 244;
constexpr int kRIPFileEntrySize = 40; // one per separation in the RIPF record

// Offsets the store itself touches in the job cache records: the child count
// and the child-list pointer word.
constexpr int kRIPJobPageCountOffset = 332;
constexpr int kRIPJobPageListOffset = 336;
constexpr int kRIPPageSepCountOffset = 104;
constexpr int kRIPPageSepListOffset = 108;

// Data files. System space:
constexpr char const kFiltersFile[] = "QVFilters.data";
constexpr char const kSitesFile[] = "QVSite.data";
constexpr char const kUsersFile[] = "QVUser.data";
constexpr char const kOldOptionsFile[] = "QVOptions.data";
constexpr char const kOldConnectionFile[] = "QVConnection.data";
constexpr char const kConnectionFile[] = ":QVConnection.data";   // after the kind
// User space:
constexpr char const kOptionsFile[] = "QVOptions.data";
constexpr char const kStatusFile[] = "QVStatus.data";
constexpr char const kColorFile[] = "QVColor.data";
constexpr char const kWindowsFile[] = "QVWindows.data";
constexpr char const kDotGainFile[] = "QVDotGain.data";
constexpr char const kToneCurveFile[] = "QVToneCurve.data";
constexpr char const kSelectionsFile[] = "QVSelections.data";
constexpr char const kSpectralFile[] = "QVSpectral.data";
constexpr char const kLightSourceFile[] = "QVLightSource.data";
constexpr char const kJobCacheFolder[] = ":QVConnections:";       // after the kind

// Tags at the start of versioned layouts: two letters and a 16-bit version.
constexpr int RecordTag(char a, char b, int version)
{
    return static_cast<int>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                            (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                            (static_cast<uint32_t>(version) & 0xFFFF));
}
