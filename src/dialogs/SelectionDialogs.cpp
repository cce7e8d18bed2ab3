/*
 * Edits a rectangle on a page in the unit the operator picks, and builds the crop dialog on top of
 * that. CSelectionBaseDlg keeps the rectangle together with the unit it was entered in and
 * converts it when it is shown or asked for in pixels, so changing the unit alters the display and
 * not the values. The crop dialog adds saved sets of rectangles: its GetSelection answers with the
 * chosen set's rectangle, or with the typed one when no set is chosen. SetDetails loads a record
 * into the panes, and StoreCrop checks everything and writes it back.
 */
#include "dialogs/SelectionDialogs.h"

#include "dialogs/OperateDialog.h"

#include "controls/Popups.h"
#include "controls/TextFields.h"
#include "foundation/Dialogs.h"
#include "foundation/NumberFormat.h"
#include "foundation/Translate.h"
#include "inputs/PageOperation.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Registry.h"
#include "platform/ui/StdControls.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr double kNoResolution = 0.0001;

// Pane 80's items in order.
constexpr std::array<UM_Type, 5> kUnitItems = {UM_Inches, UM_Centimeters, UM_Millimeters, UM_Pixels, UM_Points};

// In the order of the panes from kPaneLeft to kPaneHeight, since ReadSelection uses one index for
// both.
constexpr std::array<char const*, 4> kFieldWarnings = {
    "Please enter a valid Left coordinate.", "Please enter a valid Top coordinate.",
    "Please enter a valid value for Width.", "Please enter a valid value for Height."};

// Takes a narrow band around 0 as missing, which keeps conversions to a length from working with a
// resolution of almost nothing.
bool NoResolution(double resolution)
{
    return resolution > -kNoResolution && resolution < kNoResolution;
}

void Warn(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
}

// The system's decimal point and thousands separator, as the local number
// formats write them ("" when numbers are not grouped).
struct SNumberParts {
    // These defaults stand when the sample in LocalNumberParts cannot be taken apart.
    std::string point = ".";
    std::string separator;
};

// Formats a known number and cuts the marks out of the result. With "1,000.5" the zeros start at
// 2, so the separator is the 1 character after the leading 1, and the point is the 7 - 2 - 4 = 1
// character at 5. With "1000.5" the zeros start at 1 and the separator is empty. Marks of several
// bytes come out whole.
SNumberParts LocalNumberParts()
{
    char text[64] = {};
    FormatLocalDecimal1(text, 1000.5);
    std::string s = text;
    SNumberParts parts;
    size_t zeros = s.find("000");
    // The shortest usable result, "1000.5", has 6 characters. A format that does not start with 1,
    // hold three zeros and end in 5 cannot be cut up this way.
    if (s.size() < 6 || s[0] != '1' || zeros == std::string::npos || s.back() != '5')
        return parts;
    parts.separator = s.substr(1, zeros - 1);
    parts.point = s.substr(zeros + 3, s.size() - zeros - 4);
    if (parts.point.empty())
        parts.point = ".";
    return parts;
}

bool StartsWith(std::string const& s, size_t at, std::string const& what)
{
    // An empty text matches nothing. Otherwise, where numbers are not grouped, the point in 12.5
    // would be taken for a separator and the number refused.
    return !what.empty() && s.compare(at, what.size(), what) == 0;
}

// A number in the local format: optional sign, digits (grouped in threes
// where grouped at all), and where allowed a fraction and an exponent.
bool ParseLocalNumber(std::string const& text, bool wholeOnly, double* value)
{
    // The text is rewritten into plain, with '.' as the point and no separators, which is what
    // std::from_chars reads whatever the locale. The caller's value is written only on success.
    SNumberParts parts = LocalNumberParts();
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    std::string s = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    std::string plain;
    size_t i = 0;
    // A plus sign is skipped and not copied, because std::from_chars refuses a leading one.
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        plain += s[i++] == '-' ? "-" : "";
    int digits = 0, group = -1; // digits since the last separator; -1 before the first
    int firstGroup = 0;
    while (i < s.size()) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            plain += s[i++];
            ++digits;
            if (group >= 0)
                ++group;
            else
                ++firstGroup;
        } else if (StartsWith(s, i, parts.separator) && parts.separator != parts.point) {
            // The first group may have 1 to 3 digits, each later one exactly 3. "1,234,567"
            // passes; "1234,567" fails for its first group, and "1,23,456" at the second
            // separator.
            if (digits == 0 || (group >= 0 && group != 3) || (group < 0 && firstGroup > 3))
                return false;
            group = 0;
            i += parts.separator.size();
        } else {
            break;
        }
    }
    // The last group has no separator after it to trigger the check, so "1,23" is caught here.
    if (group >= 0 && group != 3)
        return false;
    bool fraction = false;
    // For whole numbers the point is not consumed, so "12.0" is refused below by the check for
    // leftover characters.
    if (!wholeOnly && StartsWith(s, i, parts.point)) {
        i += parts.point.size();
        plain += '.';
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            plain += s[i++];
            fraction = true;
        }
    }
    // Digits on one side of the point are enough: ".5" and "5." pass, a sign or a point alone does
    // not.
    if (digits == 0 && !fraction)
        return false;
    if (!wholeOnly && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            plain += s[i++];
        size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            plain += s[i++];
        // An exponent needs at least one digit, so "1e" and "1e-" are refused.
        if (i == start)
            return false;
    }
    // Whatever the steps above did not consume, such as a unit typed after the number, makes the
    // text invalid.
    if (i != s.size())
        return false;
    double read = 0;
    // This also refuses a number too large for a double, such as 1e999.
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), read);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(read))
        return false;
    // Keeps whole numbers within what an int can hold, in either direction.
    if (wholeOnly && std::fabs(read) > 2147483647.0)
        return false;
    *value = read;
    return true;
}

// Tells a field's edit when the operator is done with it: Return or Enter
// (which the field hands on to its window, so the line edit never sees
// them) or the field losing the keyboard.
class CEditEndWatch : public QObject {
public:
    // The field is the watch's parent and deletes it. Two flags are at work: the callback tells
    // the dialog of unread typing, while m_Edited sees to it that one edit is announced once.
    CEditEndWatch(fw::EditText* field, std::function<void()> pendingEdit) : QObject(field), m_Field(field)
    {
        m_Pending = std::move(pendingEdit);
        QObject::connect(field, &QLineEdit::textEdited, this, [this] {
            m_Edited = true;
            m_Pending();
        });
        // Covers the field losing the keyboard; Return and Enter are caught in eventFilter.
        QObject::connect(field, &QLineEdit::editingFinished, this, [this] { Done(); });
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_Field && e->type() == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                Done();
        }
        // The event is only observed: false lets the key travel on to the field and its window.
        return false;
    }

private:
    void Done()
    {
        // Leaving a field without typing announces nothing, nor does leaving it after Return has
        // already done so.
        if (!m_Edited)
            return;
        // Cleared before the broadcast: a listener may open a warning that takes the keyboard from
        // the field, and Done would then run a second time for the same edit.
        m_Edited = false;
        m_Field->BroadcastValueMessage();
    }

    fw::EditText* m_Field;
    std::function<void()> m_Pending;
    bool m_Edited = false;
};

// A local static is built on first use, so the order in which files are initialized does not
// matter. It is empty until SetCropListSource is called, and LoadCrop tests for that.
CropListSource& ListSource()
{
    static CropListSource source;
    return source;
}

} // namespace

// ---- CSelectionBaseDlg ------------------------------------------------------------------

bool CSelectionBaseDlg::UnitOfItem(int item, UM_Type* unit)
{
    // Popup items count from 1. Item 0, nothing chosen, gives false and leaves the unit untouched.
    if (item < 1 || item > int(kUnitItems.size()))
        return false;
    *unit = kUnitItems[size_t(item - 1)];
    return true;
}

int CSelectionBaseDlg::ItemOfUnit(UM_Type unit)
{
    for (size_t i = 0; i < kUnitItems.size(); ++i)
        if (kUnitItems[i] == unit)
            return int(i) + 1;
    // 0 tells SelectUnit that the popup has no such unit, and the popup then stays as it is.
    return 0;
}

// Finer units get fewer decimals: four for inches, three for centimeters, two for millimeters and
// points, none for pixels.
std::string CSelectionBaseDlg::FormatInUnit(double value, UM_Type unit)
{
    char text[256] = {};
    switch (unit) {
    case UM_Inches:
        FormatLocalDecimal4(text, value);
        break;
    case UM_Centimeters:
        FormatLocalDecimal3(text, value);
        break;
    case UM_Pixels:
        // The value is clamped first, since converting a double outside the range of int is
        // undefined.
        FormatLocalInteger(text, static_cast<int>(std::trunc(std::clamp(value, -2147483647.0, 2147483647.0))));
        break;
    default:
        FormatLocalDecimal2(text, value);
        break;
    }
    return text;
}

bool CSelectionBaseDlg::ParseInUnit(std::string const& text, UM_Type unit, double* value)
{
    // A blank field reads as 0 and not as an error. StoreCrop accepts that for Left and Top but
    // refuses it for Width and Height.
    if (text.find_first_not_of(" \t") == std::string::npos) {
        *value = 0;
        return true;
    }
    return ParseLocalNumber(text, unit == UM_Pixels, value);
}

void CSelectionBaseDlg::SetPageSize(double width, double height, double xResolution, double yResolution)
{
    m_PageWidth = width;
    m_PageHeight = height;
    m_PageXResolution = xResolution;
    m_PageYResolution = yResolution;
    // The rectangle shares this unit, so it has to be set after the page, as SetPageAndSelection
    // does.
    m_Unit = UM_Pixels;
    ShowPageSize();
}

// The values are taken as pixels, and four times -1 means that there is no rectangle. The
// resolutions are kept for later conversions, the first for left and width, the second for top and
// height.
void CSelectionBaseDlg::SetSelection(double left, double top, double width, double height, double xResolution,
                                     double yResolution, bool editable)
{
    m_Left = left;
    m_Top = top;
    m_Width = width;
    m_Height = height;
    m_XResolution = xResolution;
    m_YResolution = yResolution;
    m_Editable = editable;
    m_Unit = UM_Pixels;
    ShowSelection();
}

void CSelectionBaseDlg::SetPageAndSelection(double left, double top, double width, double height,
                                            double xResolution, double yResolution, double pageWidth,
                                            double pageHeight, double pageXResolution, double pageYResolution)
{
    SetPageSize(pageWidth, pageHeight, pageXResolution, pageYResolution);
    SetSelection(left, top, width, height, xResolution, yResolution, true);
}

// Changes the popup without redrawing the fields. The caller has to show the readouts afterwards,
// as LoadCrop does through ShowSetRectangles.
void CSelectionBaseDlg::SelectUnit(UM_Type unit)
{
    int item = ItemOfUnit(unit);
    if (item == 0)
        return;
    auto* popup = fw::GetPane<fw::PopupMenu>(SelectionRoot(), kPaneUnits);
    fw::StopBroadcastingScope quiet(*popup);
    popup->SetValue(item);
}

void CSelectionBaseDlg::ShowReadouts()
{
    ShowPageSize();
    ShowSelection();
}

bool CSelectionBaseDlg::GetSelection(double* left, double* top, double* width, double* height, UM_Type* unit)
{
    *left = m_Left;
    *top = m_Top;
    *width = m_Width;
    *height = m_Height;
    *unit = m_Unit;
    return true;
}

bool CSelectionBaseDlg::GetSelectionPixels(int* left, int* top, int* width, int* height)
{
    double l = 0, t = 0, w = 0, h = 0;
    UM_Type unit = UM_Pixels;
    // With no rectangle to give, the caller's four values stay unwritten.
    if (!GetSelection(&l, &t, &w, &h, &unit))
        return false;
    // The fields show a rectangle rounded to their unit's decimals (100 px
    // at 300 dpi is 0.3333 in, 99.99 px): reading it back takes the nearest
    // pixel, so that showing and reading a rectangle never moves it.
    auto nearest = [unit](double value, double resolution) {
        return UnitsToPixels(unit == UM_Pixels ? value : std::round(ConvertUnits(value, unit, UM_Pixels, resolution)),
                             UM_Pixels, resolution);
    };
    *left = nearest(l, m_XResolution);
    *top = nearest(t, m_YResolution);
    *width = nearest(w, m_XResolution);
    *height = nearest(h, m_YResolution);
    return true;
}

bool CSelectionBaseDlg::DisplayUnit(UM_Type* unit) const
{
    return UnitOfItem(fw::GetPane<fw::PopupMenu>(SelectionRoot(), kPaneUnits)->GetValue(), unit);
}

void CSelectionBaseDlg::EnableFields(bool enabled)
{
    // Relies on the four fields having consecutive pane numbers.
    for (fw::PaneIDT id = kPaneLeft; id <= kPaneHeight; ++id) {
        auto* field = fw::GetPane<fw::EditText>(SelectionRoot(), id);
        if (enabled)
            field->Enable();
        else
            field->Disable();
    }
}

void CSelectionBaseDlg::ShowSelection()
{
    // One value other than -1 is enough to count as a rectangle. Without one the fields are
    // emptied and greyed.
    bool selection = m_Left != -1 || m_Top != -1 || m_Width != -1 || m_Height != -1;
    // This comes first because later steps take the permission back: the loop over the axes below
    // for a missing resolution, and the crop dialog for a chosen set.
    EnableFields(selection && m_Editable);
    UM_Type display = UM_Pixels;
    if (!DisplayUnit(&display))
        return;
    double values[4] = {};
    UM_Type unit = UM_Pixels;
    // On failure the fields keep the texts they have.
    if (!GetSelection(&values[0], &values[1], &values[2], &values[3], &unit))
        return;
    std::array<std::string, 4> texts;
    if (selection) {
        for (size_t i = 0; i < 4; ++i) {
            // Even places, left and width, are horizontal; odd ones, top and height, are vertical.
            double resolution = i % 2 == 0 ? m_XResolution : m_YResolution;
            texts[i] = FormatInUnit(ConvertUnits(values[i], unit, display, resolution), display);
        }
    }
    // No resolution: nothing sensible to show in a unit of length.
    for (size_t axis = 0; axis < 2 && display != UM_Pixels; ++axis) {
        if (!NoResolution(axis == 0 ? m_XResolution : m_YResolution))
            continue;
        // Axis 0 clears places 0 and 2, left and width; axis 1 clears 1 and 3. The other axis
        // stays usable if its resolution is known.
        for (size_t i = axis; i < 4; i += 2) {
            texts[i].clear();
            fw::GetPane<fw::EditText>(SelectionRoot(), kPaneLeft + fw::PaneIDT(i))->Disable();
        }
    }
    for (size_t i = 0; i < 4; ++i)
        fw::GetPane<fw::EditText>(SelectionRoot(), kPaneLeft + fw::PaneIDT(i))->SetText(texts[i]);
}

void CSelectionBaseDlg::ShowPageSize()
{
    UM_Type display = UM_Pixels;
    if (!DisplayUnit(&display))
        return;
    std::string text;
    bool page = m_PageWidth != 0 && m_PageHeight != 0;
    // Pixels can be shown without a resolution, while a length needs both.
    bool resolutions = display == UM_Pixels || (!NoResolution(m_PageXResolution) && !NoResolution(m_PageYResolution));
    if (page && resolutions) {
        std::string w = FormatInUnit(PixelsToUnits(int(m_PageWidth), display, m_PageXResolution), display);
        std::string h = FormatInUnit(PixelsToUnits(int(m_PageHeight), display, m_PageYResolution), display);
        text = w + " x " + h;
    }
    // Also reached with an empty text, which wipes the size shown before.
    fw::GetPane<fw::StaticText>(SelectionRoot(), kPanePageSize)->SetText(text);
}

bool CSelectionBaseDlg::ReadSelection()
{
    UM_Type display = UM_Pixels;
    if (!DisplayUnit(&display))
        return false;
    double values[4] = {};
    // All four fields are parsed before any is stored, so a faulty one leaves the previous
    // rectangle whole.
    for (size_t i = 0; i < 4; ++i) {
        std::string text = fw::GetPane<fw::EditText>(SelectionRoot(), kPaneLeft + fw::PaneIDT(i))->GetText();
        if (!ParseInUnit(text, display, &values[i])) {
            Warn(kFieldWarnings[i]);
            return false;
        }
    }
    m_Left = values[0];
    m_Top = values[1];
    m_Width = values[2];
    m_Height = values[3];
    // The numbers are kept as typed, with their unit, and are not converted to pixels here. This
    // avoids rounding until pixels are asked for.
    m_Unit = display;
    m_Edited = false;
    EditChanged();
    return true;
}

// Call this once, when the panes exist: each call adds another watch to every field, and one edit
// would then be announced twice.
void CSelectionBaseDlg::PrepareSelectionPanes()
{
    // A field tells its edit once the operator is done with it: typing
    // passes through texts that are no number yet ("-", "1e").
    for (fw::PaneIDT id = kPaneLeft; id <= kPaneHeight; ++id)
        new CEditEndWatch(fw::GetPane<fw::EditText>(SelectionRoot(), id), [this] { m_Edited = true; });
}

bool CSelectionBaseDlg::HandleSelectionMessage(fw::MessageT message)
{
    // Only the display changes, as the stored rectangle carries its own unit.
    if (message == msg_UnitChanged) {
        ShowReadouts();
        return true;
    }
    // The four field messages are consecutive, and each one reads all four fields. The result can
    // be dropped because ReadSelection has already warned of a bad value.
    if (message >= msg_LeftChanged && message <= msg_HeightChanged) {
        ReadSelection();
        return true;
    }
    return false;
}

// ---- CCropOperateDialog -----------------------------------------------------------------

void SetCropListSource(CropListSource source)
{
    ListSource() = std::move(source);
}

CCropOperateDialog::CCropOperateDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super)
{
}

CCropOperateDialog::~CCropOperateDialog() = default;

void CCropOperateDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    PrepareSelectionPanes();
}

void CCropOperateDialog::SetDetails(SOperationDetails* details)
{
    m_Details = details;
    // Controls are linked and their messages handled only for a crop record. With any other,
    // ListenToMessage passes everything to the base class.
    m_Listening = details != nullptr && details->operationType == kOperationTypeCrop;
    if (m_Listening)
        fw::LinkListenerToControls(this, this);
    if (m_Details != nullptr)
        LoadCrop();
    show();
}

void CCropOperateDialog::LoadCrop()
{
    SOperationDetails& d = *m_Details;
    // Listening is resumed at the end only if it was on before the load.
    bool wasListening = IsListening();
    StopListening();
    // The image's resolution serves for the page and for the rectangle alike, since the crop is
    // measured on that image.
    SetPageAndSelection(d.cropLeft, d.cropTop, d.cropWidth, d.cropHeight, d.xResolution, d.yResolution,
                        d.imageWidth, d.imageHeight, d.xResolution, d.yResolution);
    SelectUnit(static_cast<UM_Type>(d.units));

    m_Sets.RemoveAll();
    char added = 0;
    // The source is optional. It fills the list for this resolution and can report through added
    // that it put in a set of its own.
    if (ListSource())
        ListSource()(&m_Sets, d.xResolution, d.yResolution, &added);

    auto* sets = fw::GetPane<fw::PopupMenu>(this, kPaneSets);
    {
        fw::StopBroadcastingScope quiet(*sets);
        sets->DeleteAllItems();
        // "None" takes item 1, so the set at index i is item i + 2.
        sets->AppendItem(TranslateMessage("None"));
        for (int i = 0; i < m_Sets.GetCount(); ++i)
            sets->AppendItem(std::string(m_Sets[i].name, strnlen(m_Sets[i].name, kCropListNameSize)));
        sets->SetMinValue(1);
        sets->SetMaxValue(sets->CountItems());
        // An added set is preselected as item 2, the first set. Otherwise the record's index
        // applies, with 0 for none. With 3 sets there are 4 items, so a stored index of 5 would
        // ask for item 6 and falls back to 1.
        int item = added ? 2 : d.cropSetIndex + 1;
        sets->SetValue(item >= 1 && item <= sets->CountItems() ? item : 1);
    }
    // Needs the set chosen above, and also draws the page size and the fields in the unit selected
    // earlier.
    ShowSetRectangles();

    auto* name = fw::GetPane<fw::EditText>(this, kPaneFileName);
    name->SetText(std::string(d.sepName, strnlen(d.sepName, kOperationNameSize)));
    {
        auto* replace = fw::GetPane<fw::Control>(this, kPaneReplace);
        fw::StopBroadcastingScope quiet(*replace);
        replace->SetValue(d.replaceOriginal ? 1 : 0);
    }
    {
        auto* remove = fw::GetPane<fw::Control>(this, kPaneDeleteSource);
        fw::StopBroadcastingScope quiet(*remove);
        remove->SetValue(d.deleteOriginal ? 1 : 0);
    }
    // Comes after both boxes are set, because it reads the one and may clear the other.
    UpdateReplaceState();
    ShowCancelDropsAll(this, 16, d.sepOrdinal > 0);
    if (wasListening)
        StartListening();
}

void CCropOperateDialog::ShowSetRectangles()
{
    // s is 0 for no set and otherwise the set's index plus one, the same counting as cropSetIndex
    // in the record.
    int s = fw::GetPane<fw::PopupMenu>(this, kPaneSets)->GetValue() - 1;
    auto* rects = fw::GetPane<fw::PopupMenu>(this, kPaneRectangles);
    {
        fw::StopBroadcastingScope quiet(*rects);
        rects->DeleteAllItems();
        // A first set marked lastSelection offers no choice of rectangle either. The popup stays
        // at 1, so GetSelection takes that set's first rectangle.
        if (s <= 0 || (s == 1 && m_Sets.GetCount() > 0 && m_Sets[0].lastSelection)) {
            rects->AppendItem(TranslateMessage("None"));
            rects->SetMinValue(1);
            rects->SetMaxValue(1);
            rects->SetValue(1);
            rects->Disable();
        } else {
            SCropListEntry entry;
            int count = 0;
            // If the set cannot be fetched the count stays 0, and GetSelection deals with the
            // failure when the readouts are drawn.
            if (m_Sets.Get(s - 1, entry))
                count = std::clamp(int(entry.count), 0, kCropListRects);
            for (int i = 0; i < count; ++i)
                rects->AppendItem("F" + std::to_string(i + 1));
            rects->Enable();
            rects->SetMinValue(1);
            rects->SetMaxValue(rects->CountItems());
            // The entry counts its current rectangle from 0, the popup from 1.
            rects->SetValue(entry.current + 1);
        }
    }
    // Must follow the changes to both popups, because GetSelection reads them. It may also enable
    // the fields, so they are greyed after it and not before.
    ShowReadouts();
    // Typed values only with no set chosen.
    if (s != 0)
        EnableFields(false);
    // The choice goes into the record at once, without waiting for StoreCrop.
    if (m_Details != nullptr)
        m_Details->cropSetIndex = s;
}

void CCropOperateDialog::SelectRectangle()
{
    ShowReadouts();
    int item = fw::GetPane<fw::PopupMenu>(this, kPaneSets)->GetValue();
    // ShowReadouts has just enabled the fields if the rectangle is editable, but a rectangle from
    // a set cannot be typed over.
    if (item != 1)
        EnableFields(false);
    if (m_Details != nullptr)
        m_Details->cropSetIndex = item - 1;
}

// Item 1 hands over to the typed rectangle of the base class. Higher items read the set afresh
// from m_Sets, with item 2 being index 0.
bool CCropOperateDialog::GetSelection(double* left, double* top, double* width, double* height, UM_Type* unit)
{
    auto* sets = fw::GetPane<fw::PopupMenu>(this, kPaneSets);
    int item = sets->GetValue();
    if (item == 0)
        return false;
    if (item == 1)
        return CSelectionBaseDlg::GetSelection(left, top, width, height, unit);
    int rect = fw::GetPane<fw::PopupMenu>(this, kPaneRectangles)->GetValue();
    if (rect == 0)
        return false;
    SCropListEntry entry;
    if (!m_Sets.Get(item - 2, entry)) {
        {
            fw::StopBroadcastingScope quiet(*sets);
            // The popup has to go back to "None" before ShowSetRectangles, which calls this method
            // again through the readouts. With item 1 set, that inner call takes the typed
            // rectangle and ends there.
            sets->SetValue(1);
        }
        ShowSetRectangles();
        Warn("Error changing selection");
        return false;
    }
    // The popup's value counts from 1 and may equal the count but not exceed it. The clamp keeps a
    // bad count from reaching past the entry's array.
    if (rect > std::clamp(int(entry.count), 0, kCropListRects))
        return false;
    // Sets hold their rectangles in pixels, in the order left, top, width, height, whatever unit
    // is on display.
    int32_t const* r = entry.rects[rect - 1];
    *left = r[0];
    *top = r[1];
    *width = r[2];
    *height = r[3];
    *unit = UM_Pixels;
    return true;
}

void CCropOperateDialog::UpdateReplaceState()
{
    bool replace = fw::GetPane<fw::Control>(this, kPaneReplace)->GetValue() != 0;
    auto* name = fw::GetPane<fw::EditText>(this, kPaneFileName);
    auto* remove = fw::GetPane<fw::Control>(this, kPaneDeleteSource);
    auto* forAll = fw::GetPane<fw::Control>(this, kPaneOKForAll);
    // Overwriting needs neither a new name nor a deletion, so both panes are greyed and the delete
    // tick is cleared. OK for all is open only in this state.
    if (replace) {
        name->Disable();
        remove->Disable();
        fw::StopBroadcastingScope quiet(*remove);
        remove->SetValue(0);
        forAll->Enable();
    } else {
        name->Enable();
        remove->Enable();
        forAll->Disable();
    }
}

// The name and the two boxes are stored before the rectangle is checked, and they stay stored when
// it is refused. The rectangle itself goes into the record only after every check has passed.
bool CCropOperateDialog::StoreCrop()
{
    if (m_Details == nullptr)
        return false;
    SOperationDetails& d = *m_Details;
    // A typed value the operator has not left yet counts as entered.
    if (FieldsEdited() && fw::GetPane<fw::PopupMenu>(this, kPaneSets)->GetValue() == 1 && !ReadSelection())
        return false;
    std::string name = fw::GetPane<fw::EditText>(this, kPaneFileName)->GetText();
    if (name.empty()) {
        Warn("Please enter a File Name.");
        return false;
    }
    std::memset(d.sepName, 0, sizeof d.sepName);
    // At most one byte less than the field is copied into zeroed memory, so the stored name ends
    // with a terminator.
    std::memcpy(d.sepName, name.data(), std::min(name.size(), sizeof d.sepName - 1));
    d.replaceOriginal = fw::GetPane<fw::Control>(this, kPaneReplace)->GetValue() != 0;
    d.deleteOriginal = fw::GetPane<fw::Control>(this, kPaneDeleteSource)->GetValue() != 0;

    int left = 0, top = 0, width = 0, height = 0;
    if (!GetSelectionPixels(&left, &top, &width, &height))
        return false;
    // An empty rectangle is refused: the operation would replace a
    // separation by one of no pixels.
    char const* fault = nullptr;
    // The first failing check is the one reported. An area may touch the edge: in an image 1000
    // pixels wide, left 900 with width 100 passes, and width 101 is refused. The sums are made in
    // 64 bits so that two large ints cannot overflow.
    if (left < 0)
        fault = "Please enter a valid (positive) Left coordinate.";
    else if (top < 0)
        fault = "Please enter a valid (positive) Top coordinate.";
    else if (width < 1)
        fault = "Please enter a valid (positive) value for Width.";
    else if (height < 1)
        fault = "Please enter a valid (positive) value for Height.";
    else if (left >= d.imageWidth || top >= d.imageHeight)
        fault = "Left and Top coordinates must be within the image boundaries.";
    else if (int64_t(left) + width > d.imageWidth || int64_t(top) + height > d.imageHeight)
        fault = "Crop area extends beyond image boundaries.";
    if (fault != nullptr) {
        Warn(fault);
        return false;
    }
    d.cropLeft = left;
    d.cropTop = top;
    d.cropWidth = width;
    d.cropHeight = height;
    return true;
}

void CCropOperateDialog::ListenToMessage(fw::MessageT message, void* param)
{
    if (m_Listening) {
        switch (message) {
        case msg_SetChosen:
            ShowSetRectangles();
            return;
        case msg_RectangleChosen:
            SelectRectangle();
            return;
        case msg_ReplaceChanged:
            UpdateReplaceState();
            return;
        default:
            // Changes of the unit and of the four fields are handled by the base class; what it
            // does not know goes on to the dialog box.
            if (HandleSelectionMessage(message))
                return;
            break;
        }
    }
    fw::DialogBox::ListenToMessage(message, param);
}

void RegisterSelectionDialogClasses()
{
    // Has to run before a layout naming this class is built. The widget argument is not used: the
    // dialog gets its super commander from the layout being read.
    fw::RegisterPaneClass(CCropOperateDialog::class_ID, [](fw::PaneInfo const& info, QWidget*) -> QWidget* {
        return new CCropOperateDialog(info, fw::LayoutSuperCommander());
    });
}
