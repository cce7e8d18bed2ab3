// CStatusManager: the view and tool state of the user who is logged in, kept
// as one 488-byte QVST record (ID 0) in the user's QVStatus.data. Every change
// of a field is followed by Save(), which writes the whole record.
//
// Two-state settings are integers whose "on" value differs from field to
// field (see the defaults in the constructor); that is part of the format.
#pragma once

#include "database/Color.h"
#include "database/Records.h"

#include <cstdint>

class CDataBase;

// The clean rule last chosen: 1 eight-neighbour, 2 four-neighbour.
enum CL_Type : int32_t { kCleanEightNeighbour = 1, kCleanFourNeighbour = 2 };

constexpr int kStatusTag = RecordTag('S', 'M', 4);

class CStatusManager {
public:
    CStatusManager();
    ~CStatusManager();

    // Attaches the database and loads.
    bool Init(CDataBase* db);
    // Always true. Every field but RIPMode goes back to its default, so a user
    // never inherits the previous user's state; then each stored field that
    // passes its test is taken.
    bool Load();
    // True without a database; otherwise whether the record was written.
    bool Save();

    // Clamps to 0..999, stores and saves.
    bool SetGridSize(float size);
    bool ImageType() const { return m_ImageType; }
    bool ImageType(bool imageType);
    CL_Type CleanType() const { return m_CleanType; }
    bool CleanType(CL_Type cleanType);

    void ToRecord(uint8_t (&rec)[kStatusRecordSize]) const;
    // Takes every accepted field of a stored record with the right tag;
    // false (nothing taken) for another tag.
    bool Apply(uint8_t const (&rec)[kStatusRecordSize]);
    void ResetToDefaults();

    int32_t ShowNegative, TrapBlack, TrapColor, ViewBlack, InkLimits;
    int32_t DotGain, DotGainWindow, DotGainSet;
    int32_t ToneCurve, ToneCurveWindow, ToneCurveSet;
    int32_t CropSelectionSet, SelectionWindow, CompareSeparations, GamutCheck;
    int32_t DuplexView, DuplexFlip, SelectionView, CylinderSeam, SeparationLayout, Orientation;
    int32_t SpectralDataWindow, SpectralTestWindow, SpectralDataSet;
    int32_t LightSourceWindow, LightSourceSet;
    int32_t NavigatorWindow, MeasurementTools, MagnifierWindow, Thumbnails, SeparationsWindow;
    int32_t Rulers, GridLines, ControlBox, RIPMode, SortJobsBy;
    float GridSize;
    int32_t MaxInkLimit;
    CColor MaxInkLimitColor;
    int32_t MinInkLimit;
    CColor MinInkLimitColor;
    CColor PaperColor;
    float DuplexOpacity;
    int32_t ColorDensityAperture;

private:
    bool m_ImageType;
    CL_Type m_CleanType;
    CDataBase* m_DataBase = nullptr;
};
