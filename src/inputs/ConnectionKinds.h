// Input kinds: the small number each kind answers to (ConnectionType), the
// name of its folder in the data folder (ConnectionName, also part of cache
// and data-file paths), the kind code at the start of its stored connection
// record (two letters and a layout version) and the record's length plus 4
// (ConnectionSize).
#pragma once

#include "database/InputServices.h"
#include "database/Records.h"

#include <cstdint>

enum ConnectionType_Type {
    kConnectionNone = 0, // no input
    kConnectionAll = kAllConnectionKinds, // every kind at once (the multi-input manager)
    kConnectionRIP = 2,
    kConnectionTIFF = 3,
    kConnectionRAS = 4,
    kConnectionLEN = 5,
    kConnectionPDI = 6
};

constexpr char const kRIPConnectionName[] = "QVPGB";
constexpr char const kTIFFConnectionName[] = "QVTIFF";
constexpr char const kRASConnectionName[] = "QVRAS";
constexpr char const kLENConnectionName[] = "QVLEN";
constexpr char const kPDIConnectionName[] = "QVPDI";

// RIP and RAS share the letters RC and differ in the version half.
constexpr uint32_t kRIPKindCode = static_cast<uint32_t>(RecordTag('R', 'C', 3));
constexpr uint32_t kTIFFKindCode = static_cast<uint32_t>(RecordTag('T', 'C', 5));
constexpr uint32_t kRASKindCode = static_cast<uint32_t>(RecordTag('R', 'C', 1));
constexpr uint32_t kLENKindCode = static_cast<uint32_t>(RecordTag('L', 'C', 1));
constexpr uint32_t kPDIKindCode = static_cast<uint32_t>(RecordTag('P', 'C', 1));

constexpr int kRIPConnectionSize = 660;
constexpr int kTIFFConnectionSize = 900;
constexpr int kRASConnectionSize = 884;
constexpr int kLENConnectionSize = 888;
constexpr int kPDIConnectionSize = 888;

// The fields every kind's record starts with (616 bytes); a kind's own fields
// follow from kConnectionBaseRecordSize on.
namespace ConnectionLayout {
constexpr int kKindCode = 0;
constexpr int kCurrentJob = 4;
constexpr int kJobNameEncoding = 8;
constexpr int kID = 12;
constexpr int kName = 16;
constexpr int kNameSize = 32;
constexpr int kBack = 48;
constexpr int kBackSize = 32;
constexpr int kImagePath = 80;
constexpr int kPathSize = 256;
constexpr int kBackupPath = 336;
constexpr int kScanDirectories = 592;
constexpr int kMoveFilesOutput = 593;
constexpr int kDeleteDirectoriesOutput = 594;
constexpr int kValid = 595;
constexpr int kBackup = 596;
constexpr int kSelected = 597;
// 598 and 599: padding, written as zeros
constexpr int kPageUnits = 600;
constexpr int kDotsUnits = 604;
constexpr int kLineUnits = 608;
constexpr int kClDnUnits = 612;
} // namespace ConnectionLayout

constexpr int kConnectionBaseRecordSize = 616;
