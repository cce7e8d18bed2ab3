/*
 * Keeps one fixed-size record of settings in memory and moves it between the fields and the
 * database. Two tables tie integer and colour members to their byte offsets and defaults, and the
 * same tables drive the reset, the load and the save, so a field added to a table takes part in
 * all three. A load sets the defaults first and then lays the accepted stored values over them.
 * The setters change one field and save at once, while a public field that is assigned directly
 * reaches the database only with a later Save.
 */
#include "database/Status.h"

#include "database/DataBase.h"

namespace {

bool OneTwo(int32_t v) { return v == 1 || v == 2; }
bool OneThree(int32_t v) { return v == 1 || v == 3; }
bool OneFive(int32_t v) { return v == 1 || v == 5; }
bool OneToThree(int32_t v) { return v >= 1 && v <= 3; }
bool ZeroToSeven(int32_t v) { return v >= 0 && v <= 7; }
bool NotNegative(int32_t v) { return v >= 0; }
bool Below1000(int32_t v) { return v >= 0 && v <= 999; }
bool Below100(int32_t v) { return v >= 0 && v <= 99; }
// Refuses whatever is stored, so a load keeps the RIPMode in memory although ToRecord does write
// the field.
bool Never(int32_t) { return false; }

// One table row. The pointer to member lets a single loop reach fields of different names through
// this->*field.
struct SIntField {
    int offset;
    int32_t CStatusManager::*field;
    int32_t initial;
    // Decides whether a stored value is taken; a refused one leaves the default that Load has just
    // set.
    bool (*accept)(int32_t);
};

// The integer fields of the record: offset, member, default, load test.
const SIntField kIntFields[] = {
    {4, &CStatusManager::ShowNegative, 1, OneTwo},
    {8, &CStatusManager::TrapBlack, 1, OneTwo},
    {12, &CStatusManager::TrapColor, 1, OneThree},
    {16, &CStatusManager::ViewBlack, 1, OneTwo},
    {20, &CStatusManager::InkLimits, 1, OneTwo},
    {24, &CStatusManager::DotGain, 2, OneTwo},
    {28, &CStatusManager::DotGainWindow, 2, OneTwo},
    {32, &CStatusManager::DotGainSet, 0, NotNegative},
    {36, &CStatusManager::ToneCurve, 2, OneTwo},
    {40, &CStatusManager::ToneCurveWindow, 2, OneTwo},
    {44, &CStatusManager::ToneCurveSet, 0, NotNegative},
    {48, &CStatusManager::CropSelectionSet, 0, NotNegative},
    {52, &CStatusManager::SelectionWindow, 2, OneTwo},
    {56, &CStatusManager::CompareSeparations, 2, OneTwo},
    {60, &CStatusManager::GamutCheck, 2, OneTwo},
    {64, &CStatusManager::DuplexView, 2, OneTwo},
    {68, &CStatusManager::DuplexFlip, 1, OneFive},
    {72, &CStatusManager::SelectionView, 1, OneTwo},
    {76, &CStatusManager::CylinderSeam, 1, OneToThree},
    {80, &CStatusManager::SeparationLayout, 1, OneToThree},
    {84, &CStatusManager::Orientation, 0, ZeroToSeven},
    {88, &CStatusManager::SpectralDataWindow, 2, OneTwo},
    {92, &CStatusManager::SpectralTestWindow, 2, OneTwo},
    {96, &CStatusManager::SpectralDataSet, 0, NotNegative},
    {100, &CStatusManager::LightSourceWindow, 2, OneTwo},
    {104, &CStatusManager::LightSourceSet, 0, NotNegative},
    {108, &CStatusManager::NavigatorWindow, 1, OneTwo},
    {112, &CStatusManager::MeasurementTools, 2, OneTwo},
    {116, &CStatusManager::MagnifierWindow, 2, OneTwo},
    {120, &CStatusManager::Thumbnails, 1, OneTwo},
    {124, &CStatusManager::SeparationsWindow, 2, OneTwo},
    {128, &CStatusManager::Rulers, 2, OneTwo},
    {132, &CStatusManager::GridLines, 1, OneTwo},
    {136, &CStatusManager::ControlBox, 1, OneTwo},
    {140, &CStatusManager::RIPMode, 1, Never}, // set again whenever an input is selected
    {144, &CStatusManager::SortJobsBy, 3, OneToThree},
    {160, &CStatusManager::MaxInkLimit, 280, Below1000},
    {264, &CStatusManager::MinInkLimit, 1, Below100},
    {472, &CStatusManager::ColorDensityAperture, 2, Below100},
};

struct SColorField {
    int offset;
    CColor CStatusManager::*field;
    float red, green, blue;
};

const SColorField kColorFields[] = {
    {164, &CStatusManager::MaxInkLimitColor, 1, 0, 0},
    {268, &CStatusManager::MinInkLimitColor, 0, 1, 0},
    {368, &CStatusManager::PaperColor, 1, 1, 1},
};

bool ComponentsInRange(CColor const& c)
{
    return RecordInRange(c.fRed, 0, 1) && RecordInRange(c.fGreen, 0, 1) && RecordInRange(c.fBlue, 0, 1);
}

} // namespace

CStatusManager::CStatusManager()
{
    // Must come before ResetToDefaults, which reads RIPMode in order to preserve it.
    RIPMode = 1;
    ResetToDefaults();
}

CStatusManager::~CStatusManager() = default;

void CStatusManager::ResetToDefaults()
{
    // The table loop below also sets RIPMode to its initial 1, so the current value is put aside
    // and restored after it.
    int32_t ripMode = RIPMode;
    for (SIntField const& f : kIntFields)
        this->*f.field = f.initial;
    RIPMode = ripMode;
    for (SColorField const& f : kColorFields) {
        // Assigning a fresh CColor first drops whatever else the old colour object held, not just
        // its three components.
        this->*f.field = CColor();
        (this->*f.field).SetRGB(f.red, f.green, f.blue);
    }
    GridSize = 0.0f;
    DuplexOpacity = 0.25f;
    m_ImageType = true;
    m_CleanType = kCleanEightNeighbour;
}

bool CStatusManager::Init(CDataBase* db)
{
    // The pointer is kept but not owned: the destructor does not delete it, so the database must
    // outlive its use here.
    m_DataBase = db;
    return Load();
}

bool CStatusManager::Load()
{
    // Without a database the fields stay as they are; not even the defaults are set again.
    if (m_DataBase == nullptr)
        return true;
    ResetToDefaults();
    uint8_t rec[kStatusRecordSize];
    // The result of Apply is not needed: a failed read and a record with another tag both end with
    // the defaults.
    if (m_DataBase->ReadStatus(rec))
        Apply(rec);
    return true;
}

bool CStatusManager::Apply(uint8_t const (&rec)[kStatusRecordSize])
{
    CRecordReader r(rec, kStatusRecordSize);
    if (r.GetI32(0) != kStatusTag)
        return false;
    m_ImageType = r.GetBool(476);
    m_CleanType = static_cast<CL_Type>(r.GetI32(480));
    for (SIntField const& f : kIntFields) {
        int32_t v = r.GetI32(f.offset);
        // For example, DuplexFlip stored as 5 passes OneFive and is taken, while 3 is refused and
        // the field stays 1.
        if (f.accept(v))
            this->*f.field = v;
    }
    float grid = r.GetFloat(156);
    if (!std::isnan(grid) && grid >= 0.0f && grid < 1000.0f)
        GridSize = grid;
    for (SColorField const& f : kColorFields) {
        CColor c;
        // Read into a temporary so that a colour is taken or refused whole: one component outside
        // 0..1 keeps the default for all three.
        c.Get(r, f.offset);
        if (ComponentsInRange(c))
            this->*f.field = c;
    }
    float opacity = r.GetFloat(468);
    if (RecordInRange(opacity, 0.0f, 1.0f))
        DuplexOpacity = opacity;
    // True means that the tag matched, even when single fields were refused.
    return true;
}

void CStatusManager::ToRecord(uint8_t (&rec)[kStatusRecordSize]) const
{
    CRecordWriter w(rec, kStatusRecordSize);
    w.PutI32(0, kStatusTag);
    for (SIntField const& f : kIntFields)
        w.PutI32(f.offset, this->*f.field);
    w.PutFloat(156, GridSize);
    for (SColorField const& f : kColorFields)
        (this->*f.field).Put(w, f.offset);
    w.PutFloat(468, DuplexOpacity);
    w.PutBool(476, m_ImageType);
    w.PutI32(480, m_CleanType);
    w.PutPointerSlot(484);
}

bool CStatusManager::Save()
{
    if (m_DataBase == nullptr)
        return true;
    uint8_t rec[kStatusRecordSize];
    ToRecord(rec);
    return m_DataBase->WriteStatus(rec);
}

bool CStatusManager::SetGridSize(float size)
{
    // NaN needs its own test because every comparison with it is false, so it would pass both
    // limits. NaN and -5 become 0, and 1200 becomes 999.
    if (std::isnan(size) || size < 0.0f)
        size = 0.0f;
    else if (size > 999.0f)
        size = 999.0f;
    GridSize = size;
    // The new size stays in memory even when the write fails; the result tells only whether it was
    // stored.
    return Save();
}

bool CStatusManager::ImageType(bool imageType)
{
    m_ImageType = imageType;
    return Save();
}

bool CStatusManager::CleanType(CL_Type cleanType)
{
    m_CleanType = cleanType;
    return Save();
}
