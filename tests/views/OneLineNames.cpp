// Names in the panes one line high: the density and screen read-outs (their
// four-row panels and the scrolling panels of more inks), a barcode view's
// data, the separations table's rows, the page list's separation and page
// rows and the thumbnails' names. Each kind is given two names too long for
// its pane that differ only at their end, as Ghostscript's tiffsep1 names two
// stocks of one spot ink (its plates "job_1(PANTONE 2195 C).tif" and
// "job_1(PANTONE 2195 U).tif"): each is drawn on one line within its pane,
// shortened at its start (a page's name in its middle, keeping its number),
// so that the two drawings differ; no ink falls outside the pane, nor into
// the next row; the pane's help tag holds the whole name. A short name is
// drawn whole. The ink is measured as the alert's text test does: what the
// pane draws against the same line drawn with room round it.
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/PageListDrawing.h"
#include "views/PaletteFixture.h"
#include "views/ReadOutPanels.h"
#include "views/SepsView.h"

#include "measure/barcode/BarCodeResult.h"
#include "support/JobFixtures.h"
#include "support/TestKind.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/ScreenAnalysis.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using qvtest::PaletteTest;

QString const kEllipsis = QString(QChar(0x2026));

// ---- Ink ----------------------------------------------------------------------------

// The picture's most common grey: the paper its text stands on.
int Paper(QImage const& image)
{
    std::map<int, int> greys;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++greys[qGray(image.pixel(x, y))];
    int paper = 255, most = -1;
    for (auto const& [g, n] : greys)
        if (n > most) {
            most = n;
            paper = g;
        }
    return paper;
}

// The darkness of the pixels in r against the paper, summed (a pixel of full
// black on the paper counts 1).
double Ink(QImage const& image, QRect r, int paper)
{
    r &= image.rect();
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += std::max(0, paper - qGray(image.pixel(x, y))) / double(std::max(paper, 1));
    return sum;
}

// The ink of a text drawn black on white on one line, with room all round.
double InkOfOneLine(QFont const& font, QString const& text)
{
    QFontMetrics const metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 4 * metrics.height(), 3 * metrics.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2 * metrics.height(), metrics.height() + metrics.ascent()), text);
    painter.end();
    return Ink(image, image.rect(), 255);
}

// Pixels that differ between two pictures of one size outside the rectangles.
int ChangedOutside(QImage const& a, QImage const& b, std::vector<QRect> const& inside)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            bool in = false;
            for (QRect const& r : inside)
                in = in || r.contains(x, y);
            n += !in && a.pixel(x, y) != b.pixel(x, y);
        }
    return n;
}

// ---- The kinds of pane ----------------------------------------------------------------

// One name as its pane drew it.
struct SDrawn {
    QImage picture; // the view the pane lies in, drawn
    QImage blank; // the same with no name (an empty one)
    QRect pane; // the name's room in the picture
    QFont font; // the pane's
    QString shown; // the text the pane says it draws
    std::string tag; // the help tag shown with the pointer over the name
};

class OneLineNames : public PaletteTest {
public:
    void SetUp() override
    {
        PaletteTest::SetUp();
        // The window shows the whole palette, as the shell sizes it for a
        // panel, so that the pointer reaches the panes.
        QRect const palette(tools->mapTo(m_Window.get(), QPoint(0, 0)), tools->size());
        m_Window->resize(std::max(m_Window->width(), palette.right() + 1), palette.bottom() + 1);
        m_Window->show();
    }

    // The help tag that shows with the pointer over the point of w; empty
    // when none does.
    std::string TagAt(QWidget* w, QPoint at)
    {
        // The pointer's events go to the window at the front.
        if (!w->window()->isActiveWindow())
            EXPECT_TRUE(ui_test::ShowAndActivate(w->window()));
        // First off every window (to the screen's far corner, where the
        // pointer can go), so that the name is entered anew.
        QRect const screen = w->screen()->geometry();
        ui_test::Hover(w, w->mapFromGlobal(screen.bottomRight() - QPoint(2, 2)));
        size_t const before = m_Tags.Shown().size();
        ui_test::Hover(w, at);
        ui_test::Hover(w, at + QPoint(1, 0));
        return m_Tags.Shown().size() > before ? m_Tags.Shown().back().text : std::string();
    }

    // A name pane of the palette: its rectangle in the panel picture.
    static QRect In(QWidget* pane, QWidget* picture) { return QRect(pane->mapTo(picture, QPoint(0, 0)), pane->size()); }

    SDrawn Caption(QWidget* picture, fw::StaticText* pane, QImage const& shot, QImage const& blank)
    {
        SDrawn d;
        d.picture = shot;
        d.blank = blank;
        d.pane = In(pane, picture);
        d.font = pane->font();
        d.shown = pane->ShownText();
        d.tag = TagAt(pane, pane->rect().center());
        return d;
    }

    // The density panel of four rows: the names in rows 0 and 1.
    std::vector<SDrawn> Density(std::vector<std::string> const& names)
    {
        auto draw = [&](std::vector<std::string> const& n) {
            SDensityResult r[kDensityResults];
            for (size_t i = 0; i < n.size(); ++i)
                r[i] = {n[i].c_str(), 12.5f};
            tools->UIShowDensity(r, C("%"), 0);
            return ui_test::Grab(Panel(CToolsView::kPanelDensity));
        };
        QImage const blank = draw({"", ""});
        QImage const shot = draw(names);
        fw::View* panel = Panel(CToolsView::kPanelDensity);
        return {Caption(panel, fw::GetPane<fw::StaticText>(panel, 601), shot, blank),
            Caption(panel, fw::GetPane<fw::StaticText>(panel, 602), shot, blank)};
    }

    // The scrolling density panel of more than four inks: the names in rows
    // 3 and 4, among process inks.
    std::vector<SDrawn> DensityMany(std::vector<std::string> const& names)
    {
        auto draw = [&](std::vector<std::string> const& n) {
            std::vector<std::string> const all{"Black", "Cyan", "Magenta", n[0], n[1], "Yellow"};
            SDensityResult r[kDensityResults];
            for (size_t i = 0; i < all.size(); ++i)
                r[i] = {all[i].c_str(), 33.3f};
            tools->UIShowDensity(r, C("%"), 1);
            return ui_test::Grab(Many());
        };
        QImage const blank = draw({"", ""});
        QImage const shot = draw(names);
        return {
            Caption(Many(), Many()->RowText(3, 0), shot, blank), Caption(Many(), Many()->RowText(4, 0), shot, blank)};
    }

    std::vector<SDrawn> Screens(std::vector<std::string> const& names)
    {
        auto draw = [&](std::vector<std::string> const& n) {
            SScreenResult r[kScreenResults];
            for (size_t i = 0; i < n.size(); ++i)
                r[i] = {n[i].c_str(), 150.0f, 45.0f};
            tools->UIShowScreenAuto(r, C("lpi"));
            return ui_test::Grab(Panel(CToolsView::kPanelScreenAuto));
        };
        QImage const blank = draw({"", ""});
        QImage const shot = draw(names);
        fw::View* panel = Panel(CToolsView::kPanelScreenAuto);
        return {Caption(panel, fw::GetPane<fw::StaticText>(panel, 401), shot, blank),
            Caption(panel, fw::GetPane<fw::StaticText>(panel, 402), shot, blank)};
    }

    std::vector<SDrawn> ScreensMany(std::vector<std::string> const& names)
    {
        auto draw = [&](std::vector<std::string> const& n) {
            std::vector<std::string> const all{"Black", "Cyan", "Magenta", n[0], n[1], "Yellow"};
            SScreenResult r[kScreenResults];
            for (size_t i = 0; i < all.size(); ++i)
                r[i] = {all[i].c_str(), 150.0f, 15.0f * float(i)};
            tools->UIShowScreenAuto(r, C("lpi"));
            return ui_test::Grab(ManyScreens());
        };
        QImage const blank = draw({"", ""});
        QImage const shot = draw(names);
        return {Caption(ManyScreens(), ManyScreens()->RowText(3, 0), shot, blank),
            Caption(ManyScreens(), ManyScreens()->RowText(4, 0), shot, blank)};
    }

    // A Codabar symbol's data (its one line, pane 21), one symbol a name.
    std::vector<SDrawn> Codabar(std::vector<std::string> const& names)
    {
        auto draw = [&](std::string const& data) {
            auto r = std::make_unique<CUIBarCode>();
            r->valid = true;
            r->type = kBarCodeCodabar;
            r->GetSymbolData()[0] = 'A';
            r->GetSymbolData()[1] = 'B';
            int const count = int(data.size());
            std::memcpy(r->GetSymbolData() + 2, &count, sizeof count);
            std::memcpy(r->GetSymbolData() + 6, data.data(), data.size());
            tools->UIShowBarCodes();
            for (int k = 1; k <= 14; ++k)
                if (k != 12)
                    tools->GetBarCodeView(k)->Hide();
            tools->GetBarCodeView(12)->Show();
            tools->GetBarCodeView(12)->DisplayBarCode(r.get(), C("mm"));
            return ui_test::Grab(BarCodePanel(12));
        };
        std::vector<SDrawn> out;
        for (std::string const& name : names) {
            QImage const blank = draw("");
            QImage const shot = draw(name);
            out.push_back(Caption(BarCodePanel(12), fw::GetPane<fw::StaticText>(BarCodePanel(12), 21), shot, blank));
        }
        return out;
    }

    CNDenView* Many() { return fw::GetPane<CNDenView>(Panel(CToolsView::kPanelDensityMany), 650); }
    CNScnView* ManyScreens() { return fw::GetPane<CNScnView>(Panel(CToolsView::kPanelScreenAutoMany), 450); }
    static char* C(char const* s) { return const_cast<char*>(s); }

    ui_test::RecordingHelpTags m_Tags;
};

// The tables, active as in a window at the front.
template <class T> class Active : public T {
public:
    using T::T;
    bool HighlightIsActive() const override { return true; }
};

class OneLineRows : public OneLineNames {
public:
    // One table on the screen at a time.
    void DropTables()
    {
        m_Seps.reset();
        m_List.reset();
        m_Thumbs.reset();
    }
    // Where a table stands on the screen: clear of the palette's window.
    static constexpr QPoint kApart{700, 100};

    // A job of one page whose separations are the names (each with the same
    // coverage, which the rows show after the name), or of one page a name
    // whose sides are the names.
    void Job(std::vector<std::string> const& names, bool pageSides)
    {
        // The tables keep the last job manager until they are given this one.
        if (m_Jobs)
            m_Earlier.push_back(std::move(m_Jobs));
        m_Jobs = std::make_unique<CTestJobManager>();
        std::vector<CRIPPage> pages;
        if (pageSides) {
            for (size_t i = 0; i < names.size(); ++i) {
                CRIPPage page = qvtest::MakePage(int(i) + 1, 0);
                EXPECT_TRUE(page.SetPageSide(names[i].c_str())) << names[i];
                pages.push_back(page);
            }
        } else {
            CRIPPage page = qvtest::MakePage(1, 0);
            for (std::string const& name : names) {
                CRIPSep sep = qvtest::MakeSep(name.c_str(), "plate.tif");
                sep.SetAreaCoverage(name.empty() ? -1.0 : 12.0);
                page.InsertSep(page.GetSepCount(), sep);
            }
            page.Expand();
            pages.push_back(page);
        }
        CRIPJob job = qvtest::MakeJob(1, "job_1", 0, pages);
        job.Select();
        ASSERT_TRUE(m_Jobs->InsertJob(0, job));
    }
    // A job of pages with these numbers, each of the one side.
    void Pages(std::vector<int> const& numbers, std::string const& side)
    {
        if (m_Jobs)
            m_Earlier.push_back(std::move(m_Jobs));
        m_Jobs = std::make_unique<CTestJobManager>();
        std::vector<CRIPPage> pages;
        for (int number : numbers) {
            CRIPPage page = qvtest::MakePage(number, 0);
            EXPECT_TRUE(page.SetPageSide(side.c_str())) << side;
            pages.push_back(page);
        }
        CRIPJob job = qvtest::MakeJob(1, "job_1", 0, pages);
        job.Select();
        ASSERT_TRUE(m_Jobs->InsertJob(0, job));
    }
    std::string Name(int page, int sep) { return PageListRowName(m_Jobs.get(), 0, page, sep); }
    SDrawn Row(
        QWidget* viewport, QImage const& shot, QImage const& blank, QRect text, std::string const& whole, ERowName kind)
    {
        SDrawn d;
        d.picture = shot;
        d.blank = blank;
        d.pane = text;
        d.font = viewport->font();
        d.shown = RowTextShown(QFontMetrics(d.font), whole, kind, text.width());
        d.tag = TagAt(viewport, text.center());
        return d;
    }

    // The separations table, its name column 120 pixels wide.
    std::vector<SDrawn> Seps(std::vector<std::string> const& names)
    {
        DropTables();
        m_Seps = std::make_unique<Active<CSepsView>>(fw::PaneInfo{}, &m_Up);
        m_Seps->SetColumnWidths(24, 24);
        m_Seps->resize(24 + 24 + 4 + 120 + 2 * m_Seps->frameWidth(), 120);
        m_Seps->move(kApart);
        m_Seps->show();
        auto draw = [&](std::vector<std::string> const& n) {
            Job(n, false);
            m_Seps->SetJobManager(m_Jobs.get());
            return ui_test::Grab(m_Seps->viewport());
        };
        QImage const blank = draw({"", ""});
        QImage const shot = draw(names);
        int const x = 24 + 24 + 4, w = m_Seps->viewport()->width() - x;
        return {Row(m_Seps->viewport(), shot, blank, QRect(x, 0, w, 16), Name(0, 0), ERowName::Separation),
            Row(m_Seps->viewport(), shot, blank, QRect(x, 16, w, 16), Name(0, 1), ERowName::Separation)};
    }

    // The page list in all-pages mode: the separation rows (2 and 3) or the
    // page rows (1 and 2) of pages without separations.
    std::vector<SDrawn> List(std::vector<std::string> const& names, bool pages)
    {
        DropTables();
        m_List = std::make_unique<Active<CListPageListTable>>(fw::PaneInfo{}, &m_Up);
        m_List->resize(150, 120);
        m_List->move(kApart);
        m_List->show();
        auto draw = [&](std::vector<std::string> const& n) {
            Job(n, pages);
            m_List->RebuildList(m_Jobs.get(), true);
            return ui_test::Grab(m_List->viewport());
        };
        QImage const blank = draw({"", ""});
        QImage const shot = draw(names);
        // The text starts 4 pixels right of the 16-pixel icon, which stands
        // 16 pixels a level in from 16.
        int const level = pages ? 0 : 1, x = 16 * level + 16 + 16 + 4, w = m_List->viewport()->width() - x;
        int const first = pages ? 0 : 1;
        std::vector<SDrawn> out;
        for (int i = 0; i < 2; ++i)
            out.push_back(Row(m_List->viewport(), shot, blank, QRect(x, 15 * (first + i), w, 15),
                pages ? Name(i, -1) : Name(0, i), pages ? ERowName::Page : ERowName::Separation));
        return out;
    }

    // The thumbnails, two to a row, 100 pixels a cell: the page names of
    // cells (1, 1) and (1, 2), below the thumbnail box, right of the icon.
    std::vector<SDrawn> Thumbnails(std::vector<std::string> const& names)
    {
        DropTables();
        m_Thumbs = std::make_unique<Active<CIconPageListTable>>(fw::PaneInfo{}, &m_Up);
        m_Thumbs->resize(200 + 2 * m_Thumbs->frameWidth(), 200);
        m_Thumbs->move(kApart);
        m_Thumbs->show();
        auto draw = [&](std::vector<std::string> const& n) {
            Job(n, true);
            m_Thumbs->RebuildList(m_Jobs.get(), nullptr, m_SepsBeside, m_ListBeside);
            return ui_test::Grab(m_Thumbs->viewport());
        };
        QImage const blank = draw({"", ""});
        QImage const shot = draw(names);
        int const cell = m_Thumbs->viewport()->width() / 2;
        std::vector<SDrawn> out;
        for (int i = 0; i < 2; ++i) {
            int const left = cell * i + 3 + 16 + 2;
            out.push_back(Row(m_Thumbs->viewport(), shot, blank,
                QRect(left, 4 + 64, cell * (i + 1) - left, 83 - 4 - 64), Name(i, -1), ERowName::Page));
        }
        return out;
    }

    class CUp : public fw::Commander {
    public:
        bool ObeyCommand(fw::CommandT, void*) override { return true; }
    };
    struct SBeside {
        QWidget panel;
        QWidget middle{&panel};
        QWidget inner{&middle};
    };
    // (The tables go first, the job manager last.)
    CUp m_Up;
    std::vector<std::unique_ptr<CTestJobManager>> m_Earlier;
    std::unique_ptr<CTestJobManager> m_Jobs;
    // The thumbnails' list and separations table, each three views deep.
    SBeside m_PanelOfList, m_PanelOfSeps;
    CListPageListTable* m_ListBeside = new CListPageListTable(fw::PaneInfo{}, &m_Up, &m_PanelOfList.inner);
    CSepsView* m_SepsBeside = new CSepsView(fw::PaneInfo{}, &m_Up, &m_PanelOfSeps.inner);
    std::unique_ptr<Active<CSepsView>> m_Seps;
    std::unique_ptr<Active<CListPageListTable>> m_List;
    std::unique_ptr<Active<CIconPageListTable>> m_Thumbs;
};

// The names of the two stocks of one spot ink, as tiffsep1 writes them, and
// the page sides an operator types for two sheets.
std::vector<std::string> const kSpots{"PANTONE 2195 C", "PANTONE 2195 U"};
std::vector<std::string> const kSpotFiles{"job_1(PANTONE 2195 C)", "job_1(PANTONE 2195 U)"};
std::vector<std::string> const kSides{"Sheet 3 side A", "Sheet 3 side B"};

struct SKind {
    char const* what;
    std::function<std::vector<SDrawn>(OneLineRows&, std::vector<std::string> const&)> draw;
    std::vector<std::string> names;
    // Whether a name that fits shows a help tag (the tables show every
    // row's name; a caption only one it shortens).
    bool tagsWhole;
    // The whole text the pane shows for a name (name i of the kind).
    std::function<std::string(std::string const&, int)> whole = [](std::string const& n, int) { return n; };
    // Where a name too long gives way: its start (an ink's name, whose end
    // tells it from its neighbours), or its middle (a page's, told apart by
    // its number at the start and its side at the end).
    Qt::TextElideMode elide = Qt::ElideLeft;
};

// A separation row: the name, then its area coverage (12 %).
std::string WithCoverage(std::string const& name, int)
{
    return name + " - 12%";
}
// A page row: the page's number, then its side.
std::string PageWithSide(std::string const& side, int i)
{
    return "Page " + std::to_string(i + 1) + ", " + side;
}

std::vector<SKind> Kinds()
{
    return {
        {"density read-out", [](OneLineRows& t, auto const& n) { return t.Density(n); }, kSpotFiles, false},
        {"density read-out of more inks", [](OneLineRows& t, auto const& n) { return t.DensityMany(n); }, kSpotFiles,
            false},
        {"screen read-out", [](OneLineRows& t, auto const& n) { return t.Screens(n); }, kSpotFiles, false},
        {"screen read-out of more inks", [](OneLineRows& t, auto const& n) { return t.ScreensMany(n); }, kSpotFiles,
            false},
        {"barcode data", [](OneLineRows& t, auto const& n) { return t.Codabar(n); },
            {std::string(60, '1') + "-2195$1", std::string(60, '1') + "-2195$2"}, false},
        {"separations table", [](OneLineRows& t, auto const& n) { return t.Seps(n); }, kSpotFiles, true, WithCoverage},
        {"page list's separation rows", [](OneLineRows& t, auto const& n) { return t.List(n, false); }, kSpotFiles,
            true, WithCoverage},
        {"page list's page rows", [](OneLineRows& t, auto const& n) { return t.List(n, true); }, kSides, true,
            PageWithSide, Qt::ElideMiddle},
        {"thumbnails' names", [](OneLineRows& t, auto const& n) { return t.Thumbnails(n); }, kSides, true, PageWithSide,
            Qt::ElideMiddle},
    };
}

TEST_F(OneLineRows, ALongNameKeepsToItsLineAndItsEndAndItsTagHoldsItWhole)
{
    for (SKind const& kind : Kinds()) {
        SCOPED_TRACE(kind.what);
        std::vector<SDrawn> const drawn = kind.draw(*this, kind.names);
        ASSERT_EQ(drawn.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SDrawn const& d = drawn[i];
            SCOPED_TRACE(kind.names[i]);
            // The whole name the pane was given: for the tables' rows the
            // separation's name with its coverage, or the page's.
            std::string const whole = kind.whole(kind.names[i], int(i));
            QFontMetrics const metrics(d.font);
            ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(whole)), d.pane.width())
                << "the name must be wider than its pane for the case to mean anything";
            // One line that fits the pane: the name's end after the
            // ellipsis (and for a page its start before it).
            QString const q = QString::fromStdString(whole);
            qsizetype const at = d.shown.indexOf(kEllipsis), last = d.shown.lastIndexOf(kEllipsis);
            ASSERT_GE(at, 0) << d.shown.toStdString();
            QString const start = d.shown.left(at), end = d.shown.mid(last + 1);
            EXPECT_TRUE(q.startsWith(start)) << d.shown.toStdString();
            EXPECT_TRUE(q.endsWith(end)) << d.shown.toStdString();
            if (kind.elide == Qt::ElideLeft) {
                EXPECT_EQ(at, 0) << d.shown.toStdString();
                EXPECT_EQ(last, at) << d.shown.toStdString();
                EXPECT_GE(end.size(), 6) << d.shown.toStdString();
            } else {
                // The page's number (page i + 1) and its side's end.
                EXPECT_TRUE(d.shown.contains(QString::number(i + 1))) << d.shown.toStdString() << ": the page's number";
                EXPECT_GE(end.size(), 3) << d.shown.toStdString() << ": the page's side";
            }
            EXPECT_LE(metrics.horizontalAdvance(d.shown), d.pane.width());
            // What the pane draws is that line, whole: the ink in the pane
            // is the line's ink drawn with room round it (a line cut at the
            // pane's top, or a second line, has other ink).
            double const drawnInk = Ink(d.picture, d.pane, Paper(d.picture));
            double const lineInk = InkOfOneLine(d.font, d.shown);
            EXPECT_NEAR(drawnInk / lineInk, 1.0, 0.12) << "drawn " << drawnInk << " of " << lineInk;
            // Nothing drawn outside the name's room: not beside it, not in
            // the next row.
            EXPECT_EQ(ChangedOutside(d.picture, d.blank, {drawn[0].pane, drawn[1].pane}), 0);
            // The help tag holds the whole name.
            EXPECT_EQ(d.tag, whole);
        }
        // Two names that differ at their end are drawn apart.
        EXPECT_NE(drawn[0].shown, drawn[1].shown);
        QSize const size = drawn[0].pane.size().boundedTo(drawn[1].pane.size());
        EXPECT_NE(drawn[0].picture.copy(QRect(drawn[0].pane.topLeft(), size)),
            drawn[1].picture.copy(QRect(drawn[1].pane.topLeft(), size)));
    }
}

TEST_F(OneLineRows, AShortNameIsDrawnWhole)
{
    for (SKind const& kind : Kinds()) {
        SCOPED_TRACE(kind.what);
        std::vector<std::string> const names
            = kind.names == kSides ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"Cyan", "Black"};
        std::vector<SDrawn> const drawn = kind.draw(*this, names);
        ASSERT_EQ(drawn.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SDrawn const& d = drawn[i];
            std::string const whole = kind.whole(names[i], int(i));
            EXPECT_EQ(d.shown.toStdString(), whole);
            // The tables tag every row with its name; a caption drawn whole
            // needs no tag.
            EXPECT_EQ(d.tag, kind.tagsWhole ? whole : std::string());
            double const drawnInk = Ink(d.picture, d.pane, Paper(d.picture));
            double const lineInk = InkOfOneLine(d.font, d.shown);
            EXPECT_NEAR(drawnInk / lineInk, 1.0, 0.12) << "drawn " << drawnInk << " of " << lineInk;
        }
    }
}

// ---- Page numbers -----------------------------------------------------------------

// Pages of one job told apart by the last digits of long numbers: each
// thumbnail's name (and a page row of the list) keeps to its room, keeps the
// number's last digits and the side whole after its ellipsis, so that two
// neighbours never read alike; the tag holds the whole name.
TEST_F(OneLineRows, PagesOfLongNumbersAreToldApartByTheirLastDigits)
{
    struct SCase {
        int first, second;
        char const* side;
    } const cases[] = {
        {1234567890, 1234567891, "Side 001"},
        {2000000000, 2000000001, "Side 001"},
        {1234567890, 1234567891, ""},
        {1000000, 1000002, "Side 001"},
        {987654321, 987654320, "Front"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " and " + std::to_string(c.second) + ", side '" + c.side + "'");
        // The thumbnails, 100 pixels a cell, and the page list's page rows.
        DropTables();
        m_Thumbs = std::make_unique<Active<CIconPageListTable>>(fw::PaneInfo{}, &m_Up);
        m_Thumbs->resize(200 + 2 * m_Thumbs->frameWidth(), 200);
        m_Thumbs->move(kApart);
        m_Thumbs->show();
        Pages({c.first, c.second}, c.side);
        m_Thumbs->RebuildList(m_Jobs.get(), nullptr, m_SepsBeside, m_ListBeside);
        QImage const shot = ui_test::Grab(m_Thumbs->viewport());
        int const cell = m_Thumbs->viewport()->width() / 2;
        std::vector<SDrawn> drawn;
        for (int i = 0; i < 2; ++i) {
            int const left = cell * i + 3 + 16 + 2;
            drawn.push_back(Row(m_Thumbs->viewport(), shot, shot, QRect(left, 4 + 64, cell * (i + 1) - left, 83 - 4 - 64),
                Name(i, -1), ERowName::Page));
        }
        for (int i = 0; i < 2; ++i) {
            std::string const whole = Name(i, -1);
            std::string const number = std::to_string(i == 0 ? c.first : c.second);
            SCOPED_TRACE(whole);
            QString const q = QString::fromStdString(whole);
            SDrawn const& d = drawn[size_t(i)];
            QFontMetrics const metrics(d.font);
            ASSERT_GT(metrics.horizontalAdvance(q), d.pane.width()) << "the name must be too wide for its room";
            EXPECT_LE(metrics.horizontalAdvance(d.shown), d.pane.width());
            // Shortened at the number: what comes before the first ellipsis
            // is the name's start, the number's last three digits stay, and
            // the side's end ends the line.
            qsizetype const at = d.shown.indexOf(kEllipsis);
            ASSERT_GE(at, 0) << d.shown.toStdString();
            EXPECT_TRUE(q.startsWith(d.shown.left(at))) << d.shown.toStdString();
            std::string const shown = d.shown.toStdString();
            std::string const digits = number.substr(number.size() - 3);
            EXPECT_NE(shown.find(digits), std::string::npos)
                << "'" << shown << "' lost the last digits of " << number;
            if (*c.side)
                EXPECT_TRUE(shown.ends_with(whole.substr(whole.size() - 3))) << "'" << shown << "' lost its side's end";
            EXPECT_EQ(d.tag, whole);
        }
        EXPECT_NE(drawn[0].shown, drawn[1].shown);
        QSize const size = drawn[0].pane.size().boundedTo(drawn[1].pane.size());
        EXPECT_NE(drawn[0].picture.copy(QRect(drawn[0].pane.topLeft(), size)),
            drawn[1].picture.copy(QRect(drawn[1].pane.topLeft(), size)));
    }
}

// ---- Row tags ------------------------------------------------------------------------

// The tool tip Qt shows for a tag: whether it is up, its text, and the
// intervals of the timers that will take it down (the tag's life: one that
// is about to go has a short one beside its expiry).
struct STip {
    bool up = false;
    std::string text;
    std::vector<int> timers;
};
STip TipOnScreen()
{
    STip tip;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) {
            tip.up = true;
            tip.text = QToolTip::text().toStdString();
            for (QAbstractEventDispatcher::TimerInfo const& t : QAbstractEventDispatcher::instance()->registeredTimers(w))
                tip.timers.push_back(t.interval);
            std::sort(tip.timers.begin(), tip.timers.end());
        }
    return tip;
}

// The pointer resting on a widget: the tool-tip event the window system's
// pace brings, sent as Qt sends it (to the widget under the pointer, on to
// its parents while nobody takes it).
bool RestOn(QWidget* w, QPoint at)
{
    QHelpEvent rest(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &rest);
    return rest.isAccepted();
}

// A row's help tag stands by its row, its hot area the row's (a thumbnail's
// cell's) rectangle, not the whole table; moving to the next row moves it
// there. While the pointer rests on the row the tag stays as long as a
// read-out's tag does: the table takes the rest, and nothing starts to take
// the tag down.
TEST_F(OneLineRows, ARowsTagStandsByItsRowAndLivesAsTheReadOutsTags)
{
    // A read-out's tag (a name too long for the density panel's row): its
    // life once the pointer rests on it, with Qt's own tool tips.
    fw::HelpTagService* const recording = fw::InstallHelpTagService(nullptr);
    auto tipAt = [&](QWidget* w, QPoint at, bool rest) {
        QToolTip::hideText();
        QApplication::processEvents();
        ui_test::Hover(w, w->mapFromGlobal(w->screen()->geometry().bottomRight() - QPoint(2, 2)));
        ui_test::Hover(w, at);
        ui_test::Hover(w, at + QPoint(1, 0));
        if (rest)
            RestOn(w, at + QPoint(1, 0));
        return TipOnScreen();
    };
    std::vector<SDrawn> const readOut = Density(kSpotFiles);
    fw::StaticText* const name = fw::GetPane<fw::StaticText>(Panel(CToolsView::kPanelDensity), 601);
    STip const readOutTip = tipAt(name, name->rect().center(), true);
    ASSERT_TRUE(readOutTip.up) << "no tag over the read-out's shortened name";
    ASSERT_FALSE(readOutTip.timers.empty());
    fw::InstallHelpTagService(recording);

    struct STable {
        char const* what;
        std::function<void()> show;
        std::function<QWidget*()> viewport;
        std::function<QRect(int)> row; // row (cell) i's rectangle in the viewport
        std::function<std::string(int)> name;
    };
    std::vector<STable> const tables = {
        {"separations table", [&] { Seps(kSpotFiles); }, [&] { return m_Seps->viewport(); },
            [&](int i) { return m_Seps->GetCellRect({i + 1, 1}); }, [&](int i) { return Name(0, i); }},
        {"page list", [&] { List(kSpotFiles, false); }, [&] { return m_List->viewport(); },
            [&](int i) { return m_List->GetCellRect({i + 2, 1}); }, [&](int i) { return Name(0, i); }},
        {"thumbnails", [&] { Thumbnails(kSides); }, [&] { return m_Thumbs->viewport(); },
            [&](int i) { return m_Thumbs->GetCellRect({1, i + 1}); }, [&](int i) { return Name(i, -1); }},
    };
    for (STable const& t : tables) {
        SCOPED_TRACE(t.what);
        t.show();
        QWidget* const viewport = t.viewport();
        QRect const frame(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            QRect const row = t.row(i);
            ASSERT_FALSE(row.isEmpty());
            QRect const hot(viewport->mapToGlobal(row.topLeft()), row.size());
            ASSERT_NE(hot, frame) << "the case needs rows smaller than the table";
            ui_test::Hover(viewport, viewport->mapFromGlobal(viewport->screen()->geometry().bottomRight() - QPoint(2, 2)));
            size_t const before = m_Tags.Shown().size();
            ui_test::Hover(viewport, row.center());
            ui_test::Hover(viewport, row.center() + QPoint(1, 0));
            ASSERT_GT(m_Tags.Shown().size(), before) << "no tag over the row";
            ui_test::RecordingHelpTags::STag const tag = m_Tags.Shown().back();
            EXPECT_EQ(tag.text, t.name(i));
            EXPECT_EQ(tag.hot, hot) << "the hot area is not the row's";
            // The pointer rests: the table takes it, nothing hides the tag.
            int const hides = m_Tags.HideCount();
            EXPECT_TRUE(RestOn(viewport, row.center() + QPoint(1, 0)));
            EXPECT_EQ(m_Tags.HideCount(), hides);
        }
        // With Qt's own tool tips: the tag up with the row's name, and its
        // life once the pointer rests that of the read-out's tag.
        fw::InstallHelpTagService(nullptr);
        STip const tip = tipAt(viewport, t.row(1).center(), true);
        fw::InstallHelpTagService(recording);
        EXPECT_TRUE(tip.up);
        EXPECT_EQ(tip.text, t.name(1));
        EXPECT_EQ(tip.timers, readOutTip.timers) << "a row's tag lives otherwise than a read-out's";
    }
    QToolTip::hideText();
}

} // namespace
