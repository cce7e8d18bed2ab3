// Crop-selection sets and their manager.
#include "database/CropSelections.h"

#include "database/DataBase.h"
#include "database/IDRecordList.h"
#include "database/RecordIO.h"
#include "database/TextFields.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Keeps named sets of crop rectangles, turns them into fixed-size records and back, and holds the
// user's list in step with one file. Rectangles travel from a page view into a set together with
// the resolution they were drawn at, and go back out with it, so the receiving side can rescale
// them. The manager fills its list from the file or with defaults, and remembers the stored bytes
// of that list. A save compares the present bytes with the remembered ones, writes only on a
// difference, and reloads when another instance got there first.
constexpr int kHorizontal = 0;
constexpr int kVertical = 8;
constexpr int kName = 16;
// The name takes bytes 16 to 47, so the selection part starts at 48 and its 1932 bytes end the
// 1980-byte record.
constexpr int kSelections = 48;

// Within the selection part.
constexpr int kCount = 0;
constexpr int kCurrent = 4;
constexpr int kFlag1 = 8;
constexpr int kFlag2 = 9;
// Each slot is four doubles, 32 bytes: slot 59 starts at 12 + 32 * 59 = 1900 and ends at 1932,
// exactly kCropSelectionsSize.
constexpr int kRects = 12;

// Factor for one axis: from 150 to 300 gives 2. A zero on either side gives 1, which also keeps
// the division from meeting a zero.
double Scale(double to, double from)
{
    return to == 0.0 || from == 0.0 ? 1.0 : to / from;
}

// The rectangles in use, the current one and the view's flags. A set laid on
// a rotated page comes back through the rotation and its inverse, which may
// move a coordinate by a rounding step: far below a pixel.
bool SameSelections(SCropSelections const& a, SCropSelections const& b)
{
    constexpr double kTolerance = 1e-6; // pixels
    if (a.count != b.count || a.current != b.current || a.viewFlag1 != b.viewFlag1 || a.viewFlag2 != b.viewFlag2)
        return false;
    // The count may not have been through IsValid, so it is clamped to the slots before it bounds
    // the loop.
    int const n = a.count < 0 ? 0 : (a.count > kCropRectSlots ? kCropRectSlots : a.count);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            // Written as a negated <= so that a NaN difference counts as a change; a plain > would
            // let it pass as equal.
            if (!(std::fabs(a.rects[i][k] - b.rects[i][k]) <= kTolerance))
                return false;
        }
    }
    return true;
}

} // namespace

void SCropSelections::Store(uint8_t* out) const
{
    CRecordWriter w(out, kCropSelectionsSize);
    w.PutI32(kCount, count);
    w.PutI32(kCurrent, current);
    w.PutU8(kFlag1, viewFlag1);
    w.PutU8(kFlag2, viewFlag2);
    // All 60 slots are written whatever the count, so the record has one size and leftovers in
    // unused slots are part of the stored bytes.
    for (int i = 0; i < kCropRectSlots; ++i) {
        for (int k = 0; k < 4; ++k)
            w.PutDouble(kRects + 32 * i + 8 * k, rects[i][k]);
    }
}

// Copies the fields unchecked; count and current may hold anything until IsValid has passed them.
void SCropSelections::Restore(uint8_t const* in)
{
    CRecordReader r(in, kCropSelectionsSize);
    count = r.GetI32(kCount);
    current = r.GetI32(kCurrent);
    viewFlag1 = r.GetU8(kFlag1);
    viewFlag2 = r.GetU8(kFlag2);
    for (int i = 0; i < kCropRectSlots; ++i) {
        for (int k = 0; k < 4; ++k)
            rects[i][k] = r.GetDouble(kRects + 32 * i + 8 * k);
    }
}

void ScaleCropSelections(
    SCropSelections* selections, double fromH, double fromV, double toH, double toV)
{
    if (selections == nullptr)
        return;
    double const sx = Scale(toH, fromH);
    double const sy = Scale(toV, fromV);
    // Scales unused slots too, so the loop does not depend on count being in range.
    for (auto& rect : selections->rects) {
        rect[0] *= sx;
        rect[1] *= sy;
        rect[2] *= sx;
        rect[3] *= sy;
    }
}

// ---------------------------------------------------------------------------
// CCropSelectionSet

CCropSelectionSet::CCropSelectionSet()
    : m_Horizontal(0)
    , m_Vertical(0)
{
    std::memset(m_Name, 0, sizeof m_Name);
}

bool CCropSelectionSet::SetName(char const* name)
{
    return SetTextField(m_Name, kCropNameSize, name);
}

// Compares on the page's scale but keeps the set's own numbers. A left edge of 50 taken at 100 is
// laid as 100 on a page at 200; if the view shows 100, the set still holds 50 at 100, and rounding
// cannot build up from page to page.
bool CCropSelectionSet::Take(SCropSelections const& shown, double horizontal, double vertical)
{
    SCropSelections laid = m_Selections;
    ScaleCropSelections(&laid, m_Horizontal, m_Vertical, horizontal, vertical);
    if (SameSelections(laid, shown))
        return false;
    // Rectangles and resolutions are replaced together, because the coordinates mean nothing
    // without the resolution they were drawn at.
    m_Selections = shown;
    m_Horizontal = horizontal;
    m_Vertical = vertical;
    return true;
}

// False stands for both a null view and selections that match the set.
bool CCropSelectionSet::TakeFrom(CCropSelectionView* view)
{
    if (view == nullptr)
        return false;
    SCropSelections shown;
    double horizontal = 0, vertical = 0;
    view->GetSelections(&shown, &horizontal, &vertical);
    return Take(shown, horizontal, vertical);
}

void CCropSelectionSet::GiveTo(CCropSelectionView* view) const
{
    // The rectangles go out unscaled; the view does the scaling from the resolutions passed along.
    if (view != nullptr)
        view->SetSelections(&m_Selections, m_Horizontal, m_Vertical);
}

bool CCropSelectionSet::IsValid() const
{
    SCropSelections const& s = m_Selections;
    // The search stops at 32 bytes and so never sees the extra terminator Restore adds. The count
    // is checked before the loop uses it as a bound; with a count of 0 only a current of -1
    // passes.
    if (std::memchr(m_Name, 0, kCropNameSize) == nullptr || s.count < 0 || s.count > kCropMaxRects
        || s.current < -1 || s.current >= s.count)
        return false;
    for (int i = 0; i < s.count; ++i) {
        for (double v : s.rects[i]) {
            // NaN is not below 0, so the finite test is needed to catch it.
            if (!std::isfinite(v) || v < 0.0)
                return false;
        }
    }
    return true;
}

void CCropSelectionSet::Store(uint8_t (&rec)[kCropSelectionSetRecordSize]) const
{
    CRecordWriter out(rec, kCropSelectionSetRecordSize);
    out.PutDouble(kHorizontal, m_Horizontal);
    out.PutDouble(kVertical, m_Vertical);
    out.PutText(kName, kCropNameSize, m_Name);
    m_Selections.Store(rec + kSelections);
}

bool CCropSelectionSet::Restore(uint8_t const (&rec)[kCropSelectionSetRecordSize])
{
    CRecordReader in(rec, kCropSelectionSetRecordSize);
    m_Horizontal = in.GetDouble(kHorizontal);
    m_Vertical = in.GetDouble(kVertical);
    // A name that fills its field stays unterminated there, so that IsValid
    // refuses it.
    in.GetBytes(kName, m_Name, kCropNameSize);
    // The array has one byte more than the field, so even a name that fills the field can be read
    // as a string.
    m_Name[kCropNameSize] = 0;
    bool terminated = std::memchr(m_Name, 0, kCropNameSize) != nullptr;
    m_Selections.Restore(rec + kSelections);
    return terminated;
}

// ---------------------------------------------------------------------------
// CCropSelectionManager

bool CCropSelectionManager::SetDataBase(CDataBaseBase* database)
{
    m_DataBase = database;
    Load();
    // Counts the sets instead of passing on Load's result, which is false when the defaults were
    // put in.
    return NumberCropSets() > 0;
}

bool CCropSelectionManager::Load()
{
    ClearCropSets();
    bool const read = m_DataBase != nullptr &&
                      ReadInOneState(m_DataBase, &CDataBaseBase::OpenUsrFile, kSelectionsFile, &m_Generation, [&] {
                          uint8_t rec[kCropSelectionSetRecordSize];
                          // Reading ends at the first record that cannot be read. A skipped record
                          // closes up the list: if record 1 is invalid, record 2 becomes set 1.
                          for (int i = 0; m_DataBase->ReadCropSelectionSet(rec, i); ++i) {
                              CCropSelectionSet set;
                              if (!set.Restore(rec) || !set.IsValid())
                                  continue;
                              if (!InsertCropSet(NumberCropSets(), &set)) {
                                  // A list that lacks a set because an insert failed is not passed
                                  // off as a successful read.
                                  ClearCropSets();
                                  return false;
                              }
                          }
                          return NumberCropSets() > 0;
                      });
    if (read) {
        // Taken from the sets accepted, not from the file's bytes, so skipped records alone do not
        // cause a rewrite.
        m_Held = StoredForm();
        m_HeldKnown = true;
        return true;
    }
    // A user without stored sets (a first start) still has the scratch set
    // and the entry that makes a new one: without them the selection window
    // offers nothing to choose and no set can ever be made.
    ClearCropSets();
    for (char const* name : {"Default", "<New...>"}) {
        CCropSelectionSet set;
        set.SetName(TranslateMessage(name));
        if (!InsertCropSet(NumberCropSets(), &set)) {
            ClearCropSets();
            break;
        }
    }
    // The defaults of a user without stored sets need no file until changed.
    m_Held = StoredForm();
    m_HeldKnown = true;
    return false;
}

// Joins the records in list order, so a changed order, name or number of sets shows up as a
// difference just as a moved rectangle does.
std::vector<uint8_t> CCropSelectionManager::StoredForm() const
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(m_Sets.GetCount()) * kCropSelectionSetRecordSize);
    uint8_t rec[kCropSelectionSetRecordSize];
    for (int i = 0; i < m_Sets.GetCount(); ++i) {
        m_Sets[i]->Store(rec);
        out.insert(out.end(), rec, rec + kCropSelectionSetRecordSize);
    }
    return out;
}

bool CCropSelectionManager::Save()
{
    // Taken before the write, so that what is remembered afterwards is what was handed over for
    // writing.
    std::vector<uint8_t> now = StoredForm();
    // Without a store this shortcut is not taken, so unchanged sets are not reported as saved
    // here.
    if (m_DataBase != nullptr && m_HeldKnown && now == m_Held)
        return true;
    if (SaveRecordList(m_DataBase, &CDataBaseBase::RewriteUsrFile, kSelectionsFile, m_Sets,
            &CDataBaseBase::WriteCropSelectionSet, &m_Generation)) {
        m_Held = std::move(now);
        m_HeldKnown = true;
        return true;
    }
    if (ChangedElsewhere(m_DataBase)) {
        // Reloading replaces the list and drops the unsaved change; set pointers obtained before
        // the save must be fetched again.
        SetDataBase(m_DataBase);
        WarnReloaded("The crop selections were changed on another workstation; they have been reloaded. "
                     "Make your change again.");
    }
    // After a plain write failure m_Held is still the old form, so the next save tries again.
    return false;
}

bool CCropSelectionManager::DeleteSelectionsFile()
{
    m_HeldKnown = false; // the next save writes the sets again
    return m_DataBase == nullptr || m_DataBase->DeleteSelectionsFile();
}

CCropSelectionSet* CCropSelectionManager::GetCropSet(int i) const
{
    if (m_Sets.GetCount() == 0)
        return nullptr;
    return m_Sets[i >= 0 && i < m_Sets.GetCount() ? i : 0];
}

// The list gets its own copy, so the caller may pass a local set, as Load does.
bool CCropSelectionManager::InsertCropSet(int position, CCropSelectionSet const* set)
{
    return set != nullptr && InsertCopy(m_Sets, position, *set) != nullptr;
}

void CCropSelectionManager::UpdateCropSet(int i, CCropSelectionSet const* set)
{
    // Assigns into the existing object, so a pointer from GetCropSet stays good and sees the new
    // contents.
    if (set != nullptr && i >= 0 && i < m_Sets.GetCount())
        *m_Sets[i] = *set;
}

bool CCropSelectionManager::RemoveCropSet(int i)
{
    return i >= 0 && i < m_Sets.GetCount() && m_Sets.Delete(i);
}

// Held in memory only: StoredForm leaves it out, so changing it does not make Save write.
void CCropSelectionManager::SetLastSelection(double const* rect, double horizontal, double vertical)
{
    for (int k = 0; k < 4; ++k)
        m_LastSelection[k] = rect != nullptr ? rect[k] : -1.0;
    m_LastHorizontal = rect != nullptr ? horizontal : 0.0;
    m_LastVertical = rect != nullptr ? vertical : 0.0;
}
