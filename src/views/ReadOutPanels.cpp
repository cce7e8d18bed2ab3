#include "views/ReadOutPanels.h"

#include "foundation/NumberFormat.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/ScreenAnalysis.h"

#include <cmath>
#include <memory>
#include <vector>

std::string FormatReadOutValue(double value, bool integer)
{
    char buf[64];
    if (integer) {
        double whole = std::trunc(value);
        FormatLocalInteger(buf, whole >= 2147483647.0 ? 2147483647 : whole <= -2147483647.0 ? -2147483647 : int(whole));
    } else {
        FormatLocalDecimal1(buf, value);
    }
    return buf;
}

std::string FormatScreenValue(double value, double ruling)
{
    if (ruling == 0)
        return "-.--";
    char buf[64];
    FormatLocalDecimal2(buf, value);
    return buf;
}

namespace {

// One column's template: where and how its texts are made.
struct STemplate {
    QRect frame;
    fw::ResIDT traits = 0;
    std::string text;
};

template <size_t N>
std::array<STemplate, N> ReadTemplates(fw::View* view, std::array<int, N> const& ids)
{
    std::array<STemplate, N> out;
    for (size_t c = 0; c < N; ++c) {
        auto* t = fw::GetPane<fw::StaticText>(view, ids[c]);
        out[c].frame = t->Frame();
        out[c].traits = t->GetTextTraitsID();
        out[c].text = t->GetText();
    }
    return out;
}

// Deletes the texts of the rows and makes n new rows after the templates;
// the image grows or shrinks by 16 pixels a row. The row count covers only
// rows whose texts all exist.
template <size_t N>
void RebuildRows(fw::View* view, std::array<std::array<fw::StaticText*, N>, 32>& rows, int& rowCount, int n,
                 std::array<int, N> const& templateIDs)
{
    for (int l = 0; l < rowCount; ++l)
        for (fw::StaticText*& t : rows[size_t(l)]) {
            delete t;
            t = nullptr;
        }
    int old = rowCount;
    rowCount = 0;
    view->ResizeImageBy(0, (n - old) * 16, true);
    // The scroller around the view scrolls over the view's frame: the frame
    // follows the image.
    view->ResizeFrameTo(view->Frame().width(), view->GetImageSize().height(), true);
    std::array<STemplate, N> templates = ReadTemplates(view, templateIDs);
    for (int l = 0; l < n; ++l) {
        std::array<std::unique_ptr<fw::StaticText>, N> made;
        for (size_t c = 0; c < N; ++c) {
            STemplate const& t = templates[c];
            made[c] = std::make_unique<fw::StaticText>(fw::MakePaneInfo(0), std::string(), t.traits, view);
            made[c]->setGeometry(t.frame.x(), 16 * l, t.frame.width(), t.frame.height());
            // The name column: the plates of one job share the start of
            // their names and differ at the end ("PANTONE 2195 C" and
            // "... U"), so a name too long for its pane loses its start.
            if (c == 0)
                made[c]->SetElideMode(Qt::ElideLeft);
            made[c]->Show();
        }
        for (size_t c = 0; c < N; ++c)
            rows[size_t(l)][c] = made[c].release();
        rowCount = l + 1;
    }
}

} // namespace

// ---- Density -------------------------------------------------------------------

CNDenView::CNDenView(fw::PaneInfo const& info, QWidget* parent) : fw::View(fw::WithClassID(info, class_ID), parent) {}

CNDenView::~CNDenView() = default;

fw::StaticText* CNDenView::RowText(int row, int column) const
{
    return row >= 0 && row < m_RowCount && column >= 0 && column < 3 ? m_Rows[size_t(row)][size_t(column)] : nullptr;
}

void CNDenView::ShowDensity(void* results, char* unit, int integer)
{
    auto const* records = static_cast<SDensityResult const*>(results);
    std::vector<int> named;
    for (int i = 0; i < kMaxRows; ++i)
        if (records[i].colorName != nullptr)
            named.push_back(i);
    int n = int(named.size());
    if (n != m_RowCount)
        RebuildRows<3>(this, m_Rows, m_RowCount, n, {651, 661, 671});
    // Names and units are written on every call: the same number of
    // separations may bring other inks.
    for (int m = 0; m < m_RowCount; ++m) {
        SDensityResult const& r = records[named[size_t(m)]];
        m_Rows[size_t(m)][0]->SetText(r.colorName);
        m_Rows[size_t(m)][1]->SetText(FormatReadOutValue(r.coverage, integer != 0));
        m_Rows[size_t(m)][2]->SetText(unit != nullptr ? unit : "");
    }
    Refresh();
}

// ---- Screens -------------------------------------------------------------------

CNScnView::CNScnView(fw::PaneInfo const& info, QWidget* parent) : fw::View(fw::WithClassID(info, class_ID), parent) {}

CNScnView::~CNScnView() = default;

fw::StaticText* CNScnView::RowText(int row, int column) const
{
    return row >= 0 && row < m_RowCount && column >= 0 && column < 5 ? m_Rows[size_t(row)][size_t(column)] : nullptr;
}

void CNScnView::ShowScreens(void* results, char* lineUnit)
{
    auto const* records = static_cast<SScreenResult const*>(results);
    std::vector<int> named;
    for (int i = 0; i < kMaxRows; ++i)
        if (records[i].colorName != nullptr)
            named.push_back(i);
    int n = int(named.size());
    bool rebuilt = n != m_RowCount;
    if (rebuilt)
        RebuildRows<5>(this, m_Rows, m_RowCount, n, {451, 461, 471, 481, 491});
    std::string fixed;
    if (rebuilt && m_RowCount > 0)
        fixed = fw::GetPane<fw::StaticText>(this, 491)->GetText().substr(0, 32);
    for (int m = 0; m < m_RowCount; ++m) {
        SScreenResult r = records[named[size_t(m)]];
        // A level that cannot carry the screen gives no number.
        if (r.ruling < 0.0f)
            r.ruling = r.angle = 0.0f;
        auto& row = m_Rows[size_t(m)];
        row[0]->SetText(r.colorName);
        row[1]->SetText(FormatScreenValue(r.ruling, r.ruling));
        row[2]->SetText(lineUnit != nullptr ? lineUnit : "");
        row[3]->SetText(FormatScreenValue(r.angle, r.ruling));
        if (rebuilt)
            row[4]->SetText(fixed);
    }
    Refresh();
}
