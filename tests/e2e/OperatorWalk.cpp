// The operator's walk: the real program on a virtual X display, worked by
// mouse and keys alone through its own menu bar, tool bars and dialogs, as a
// print-shop operator works it. Nothing reaches the program but X input
// events (XTEST); what it does is read back from the window system (which
// windows are mapped, under which names, where) and from the screen
// (screen-grab), and, for a job decision, from the files it moves.
//
// The program starts on its sample (tool_sample_data: a TIFF job and a RIP
// page-buffer job), as an operator's first start does. Where a control is
// clicked comes from the program's own layout resources (the pane's frame
// in its window) and from the window's place on screen; menus are opened on
// the bar and their items picked by row.
//
// One table of steps; every step waits for what it expects, each wait under
// a generous limit and never for a fixed time. A failed step keeps the
// screen and the program's standard error in the build folder
// (operator-failed-<step>.png, operator-failed-<step>-stderr.txt). The main
// window with a menu open is kept there as operator-menu-<W>x<H>.png.
#include "e2e/Processes.h"
#include "e2e/ScreenMarks.h"
#include "e2e/XInput.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRect>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "qv_test_paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string const kOut = QV_E2E_OUT;
std::string const kPassword = "walk-Adm1n-pw-7d41";

// Sanitizer builds run several times slower: every limit stretches.
double Slowness()
{
    char const* s = std::getenv("QV_E2E_SLOWNESS");
    if (s && std::atof(s) >= 1.0)
        return std::atof(s);
#if defined(__SANITIZE_ADDRESS__)
    return 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 4.0;
#else
    return 1.0;
#endif
#else
    return 1.0;
#endif
}

std::chrono::milliseconds Limit(std::chrono::milliseconds base)
{
    return std::chrono::milliseconds(long(double(base.count()) * Slowness()));
}

// ---- The program's layouts: where a pane lies in its window -----------------------------

struct SLayout {
    QSize size;
    std::map<int, QRect> panes; // the first pane of each ID, in window coordinates
};

SLayout ReadLayout(int id)
{
    SLayout layout;
    QFile file(QString::fromStdString(std::string(QV_SOURCE_DIR) + "/resources/layouts/" + std::to_string(id) + ".ui"));
    if (!file.open(QIODevice::ReadOnly))
        return layout;
    QXmlStreamReader xml(&file);
    // The origin of each open widget, the root's at 0, 0.
    std::vector<QPoint> origins;
    std::vector<QRect> frames;
    std::vector<int> ids;
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"widget") {
                frames.push_back({});
                ids.push_back(0);
            } else if (xml.name() == u"property") {
                property = xml.attributes().value(QStringLiteral("name")).toString();
            } else if (xml.name() == u"rect" && property == u"geometry" && !frames.empty()) {
                int v[4] = {};
                for (int& n : v) {
                    while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement)) {
                    }
                    n = xml.readElementText().toInt();
                }
                frames.back() = QRect(v[0], v[1], v[2], v[3]);
                QPoint const parent = origins.empty() ? QPoint() : origins.back();
                // The root's own place on screen is the window's.
                origins.push_back(frames.size() == 1 ? QPoint() : parent + frames.back().topLeft());
                if (frames.size() == 1)
                    layout.size = frames.back().size();
            } else if (xml.name() == u"number" && property == u"paneID" && !ids.empty()) {
                ids.back() = xml.readElementText().toInt();
                if (frames.size() > 1 && !layout.panes.count(ids.back()))
                    layout.panes[ids.back()] = QRect(origins.back(), frames.back().size());
            }
        } else if (xml.isEndElement() && xml.name() == u"widget") {
            frames.pop_back();
            ids.pop_back();
            if (origins.size() > frames.size())
                origins.pop_back();
        }
    }
    return layout;
}

// ---- The menus as the operator reads them --------------------------------------------------

struct SMenu {
    std::string title;
    int items;
};
// The bar, left to right (the tool bars' menu joins at the session's start).
std::vector<SMenu> const kMenus = {{"File", 14},   {"Edit", 2},    {"Job", 9},   {"View", 28},     {"Tools", 14},
                                   {"Window", 17}, {"Manage", 7}, {"Help", 1}, {"Tool Bars", 6}};
int MenuIndex(std::string const& title)
{
    for (size_t i = 0; i < kMenus.size(); ++i)
        if (kMenus[i].title == title)
            return int(i);
    return -1;
}

class OperatorWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* display = std::getenv("DISPLAY");
        if (!display || !*display)
            FAIL() << "needs an X display: run it through ctest (label operator), which starts one with xvfb-run";
        std::string error;
        ASSERT_TRUE(m_X.Open(&error)) << error;
        m_Root = fs::path(::testing::TempDir()) / ("qv-walk-" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        for (char const* d : {"home", "data", "config", "run", "scratch"})
            fs::create_directories(m_Root / d);
        fs::permissions(m_Root / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_Sample = m_Root / "sample";
        e2e::SRun const made =
            e2e::Run({QV_SAMPLE_TOOL, m_Sample.string()}, {}, (m_Root / "scratch").string(), Limit(120s));
        ASSERT_EQ(made.exitCode, 0) << "the sample could not be made: " << made.output;
        m_Env = {
            {"QUARRYVIEW_HOME", (m_Sample / "home").string()},
            {"QUARRYVIEW_INITIAL_ADMIN_PASSWORD", kPassword},
            {"XDG_RUNTIME_DIR", (m_Root / "run").string()},
            {"HOME", (m_Root / "home").string()},
            {"XDG_DATA_HOME", (m_Root / "data").string()},
            {"XDG_CONFIG_HOME", (m_Root / "config").string()},
            {"XDG_CACHE_HOME", (m_Root / "home/.cache").string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QUARRYVIEW_RESOURCES", std::nullopt},
            {"QUARRYVIEW_ROOT_VOLUME", std::nullopt},
            {"QUARRYVIEW_VOLUMES", std::nullopt},
            {"QUARRYVIEW_SHARED_GROUP", std::nullopt},
        };
        char const* lsan = std::getenv("LSAN_OPTIONS");
        m_Env["LSAN_OPTIONS"] = std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                                "suppressions=" + QV_SOURCE_DIR + "/tests/lsan-qt.supp";
        m_Stderr = (m_Root / "quarryview-stderr.txt").string();
        for (fs::directory_entry const& e : fs::directory_iterator(kOut))
            if (e.path().filename().string().starts_with("operator-failed-"))
                fs::remove(e.path());
        m_Main = ReadLayout(1000);
        ASSERT_FALSE(m_Main.panes.empty()) << "layout 1000 cannot be read";
    }

    void TearDown() override
    {
        m_Program.KillGroup();
        if (!HasFailure())
            fs::remove_all(m_Root);
    }

    static int FailedParts()
    {
        ::testing::TestResult const* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i)
            n += r->GetTestPartResult(i).failed() ? 1 : 0;
        return n;
    }

    // One step of the table; on its failure the screen and the program's
    // standard error are kept under the step's name. False when it failed.
    bool Step(std::string const& name, std::function<void()> const& body)
    {
        int const before = FailedParts();
        auto const started = Clock::now();
        {
            ::testing::ScopedTrace trace(__FILE__, __LINE__, "step " + name);
            body();
        }
        std::printf("%-58s %.2f s\n", name.c_str(), std::chrono::duration<double>(Clock::now() - started).count());
        if (FailedParts() == before)
            return true;
        std::string tag = name;
        std::replace_if(tag.begin(), tag.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        std::string const png = kOut + "/operator-failed-" + tag + ".png";
        std::string const err = kOut + "/operator-failed-" + tag + "-stderr.txt";
        Grab(png);
        std::error_code ec;
        fs::copy_file(m_Stderr, err, fs::copy_options::overwrite_existing, ec);
        ADD_FAILURE() << "step " << name << " failed; screen: " << png << ", the program's standard error: " << err
                      << "\n--- windows ---\n"
                      << DescribeWindows() << "--- standard error (first 4000 bytes) ---\n"
                      << e2e::ReadFile(m_Stderr).substr(0, 4000);
        return false;
    }

    bool Grab(std::string const& png)
    {
        e2e::SRun const r = e2e::Run({QV_SCREEN_GRAB, png}, {}, (m_Root / "scratch").string(), Limit(20s));
        if (r.exitCode != 0)
            ADD_FAILURE() << "screen-grab " << png << ": " << r.output;
        return r.exitCode == 0;
    }
    // The screen as the server holds it (screen-grab, a process of its own,
    // writes the pictures that are kept).
    QImage Screen()
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!m_X.Capture(&pixels, &w, &h))
            return {};
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            std::copy_n(pixels.data() + size_t(y) * size_t(w), w, reinterpret_cast<uint32_t*>(image.scanLine(y)));
        return image;
    }

    std::string DescribeWindows()
    {
        std::string text;
        for (e2e::SXWindow const& w : m_X.Windows())
            text += "  '" + w.name + "' at " + std::to_string(w.x) + "," + std::to_string(w.y) + " " +
                    std::to_string(w.width) + "x" + std::to_string(w.height) + (w.overrideRedirect ? " (pop-up)" : "") +
                    "\n";
        return text;
    }

    // Polls `done` until it holds or the limit is up (the program's pace,
    // not a fixed time); a failure names what was awaited.
    bool WaitUntil(std::string const& what, std::function<bool()> const& done, std::chrono::milliseconds limit = 20s)
    {
        auto const end = Clock::now() + Limit(limit);
        do {
            if (done())
                return true;
            if (!m_Program.Running()) {
                ADD_FAILURE() << what << ": the program ended";
                return false;
            }
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < end);
        ADD_FAILURE() << "waited in vain for " << what;
        return false;
    }

    std::optional<e2e::SXWindow> FindWindow(std::string const& name, bool popup = false)
    {
        for (e2e::SXWindow const& w : m_X.Windows())
            if (w.overrideRedirect == popup && w.name == name)
                return w;
        return std::nullopt;
    }
    std::optional<e2e::SXWindow> WaitWindow(std::string const& name, bool popup = false)
    {
        std::optional<e2e::SXWindow> found;
        WaitUntil("the window '" + name + "'", [&] { return (found = FindWindow(name, popup)).has_value(); });
        return found;
    }
    bool WaitGone(std::string const& name, bool popup = false)
    {
        return WaitUntil("the window '" + name + "' to go", [&] { return !FindWindow(name, popup).has_value(); });
    }
    // No menu of the bar is open (help tags may come and go).
    bool NoPopups()
    {
        for (SMenu const& m : kMenus)
            if (FindWindow(m.title, true))
                return false;
        return true;
    }

    // ---- The main window and its menu bar ----

    // The program's largest window named as the program (a question is
    // named so too; the main window adds the user's name once logged on).
    std::optional<e2e::SXWindow> FindMainWindow()
    {
        std::optional<e2e::SXWindow> main;
        for (e2e::SXWindow const& w : m_X.Windows())
            if (!w.overrideRedirect && w.name.starts_with("Quarryview") &&
                (!main || w.width * w.height > main->width * main->height))
                main = w;
        return main;
    }
    e2e::SXWindow MainWindow()
    {
        std::optional<e2e::SXWindow> w = FindMainWindow();
        return w ? *w : e2e::SXWindow{};
    }
    // A pane of the main window on screen (below the menu bar).
    QPoint MainPane(int pane, QPoint at = {-1, -1})
    {
        e2e::SXWindow const w = MainWindow();
        QRect const r = m_Main.panes.count(pane) ? m_Main.panes.at(pane) : QRect();
        QPoint const in = at.x() < 0 ? r.center() : r.topLeft() + at;
        return QPoint(w.x + in.x(), w.y + m_BarHeight + in.y());
    }
    void ClickMainPane(int pane, QPoint at = {-1, -1})
    {
        QPoint const p = MainPane(pane, at);
        m_X.Click(p.x(), p.y());
    }
    QRect MainPaneRect(int pane)
    {
        e2e::SXWindow const w = MainWindow();
        QRect r = m_Main.panes.count(pane) ? m_Main.panes.at(pane) : QRect();
        return r.translated(w.x, w.y + m_BarHeight);
    }

    // Keys go where the window system sends them: to the window that has
    // the focus, which a window gets a moment after it asked.
    bool WaitFocus(e2e::SXWindow const& w)
    {
        return WaitUntil("the keyboard focus in '" + w.name + "'", [&] { return m_X.FocusWindow() == w.id; });
    }

    // The menus and controls follow the main window's state: it is made
    // the active window, by a click on its status line, when it is not (no
    // window manager hands the focus back when a palette closes).
    // A palette that has just appeared takes the focus when the window
    // system gets to its request, which on a loaded machine may come after
    // the click: the click is repeated until the main window has the focus.
    bool ActivateMain()
    {
        e2e::SXWindow const main = MainWindow();
        auto const end = Clock::now() + Limit(20s);
        while (m_X.FocusWindow() != main.id) {
            if (!m_Program.Running()) {
                ADD_FAILURE() << "the keyboard focus in '" << main.name << "': the program ended";
                return false;
            }
            if (Clock::now() >= end) {
                ADD_FAILURE() << "waited in vain for the keyboard focus in '" << main.name << "'";
                return false;
            }
            QPoint const status = MainPane(410);
            m_X.Click(status.x(), status.y());
            auto const again = std::min(end, Clock::now() + Limit(2s));
            while (m_X.FocusWindow() != main.id && Clock::now() < again && m_Program.Running())
                std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Whether a window in front of the main window covers the point.
    bool Covered(QPoint p)
    {
        std::vector<e2e::SXWindow> const windows = m_X.Windows(); // bottom to top
        bool aboveMain = false;
        e2e::SXWindow const main = MainWindow();
        for (e2e::SXWindow const& w : windows) {
            if (w.id == main.id) {
                aboveMain = true;
                continue;
            }
            if (aboveMain && !w.overrideRedirect && w.Contains(p.x(), p.y()))
                return true;
        }
        return false;
    }

    // Opens a menu of the bar: a click on its title, or, where a palette
    // covers it, on the nearest title in sight and the arrow keys from
    // there (an open menu has the keyboard). The titles' places are learnt
    // from where their menus open, starting from File's.
    std::optional<e2e::SXWindow> OpenMenu(std::string const& title)
    {
        if (!NoPopups()) {
            m_X.Key("Escape");
            m_X.Key("Escape");
            if (!WaitUntil("the open menus to close", [&] { return NoPopups(); }))
                return std::nullopt;
        }
        if (!ActivateMain())
            return std::nullopt;
        e2e::SXWindow const main = MainWindow();
        int const target = MenuIndex(title);
        auto titlePoint = [&](int j) {
            return QPoint(main.x + m_TitleX[size_t(j)] + 10, main.y + std::max(6, m_BarHeight / 2));
        };
        int from = -1;
        if (m_TitleX.size() == kMenus.size()) {
            for (int d = 0; from < 0 && d < int(kMenus.size()); ++d)
                for (int j : {target - d, target + d})
                    if (from < 0 && j >= 0 && j < int(kMenus.size()) && !Covered(titlePoint(j)))
                        from = j;
            if (from < 0) {
                ADD_FAILURE() << "every title of the menu bar is covered";
                return std::nullopt;
            }
            QPoint const p = titlePoint(from);
            m_X.Click(p.x(), p.y());
        } else {
            from = 0;
            m_X.Click(main.x + 14, main.y + std::max(6, m_BarHeight / 2));
        }
        std::optional<e2e::SXWindow> menu = WaitWindow(kMenus[size_t(from)].title, true);
        if (!menu)
            return std::nullopt;
        if (m_BarHeight == 0)
            m_BarHeight = menu->y - main.y; // menus open right below the bar
        bool const learning = m_TitleX.size() < kMenus.size();
        if (learning)
            m_TitleX = {menu->x - main.x};
        for (int j = from; j != target;) {
            j += target > from ? 1 : -1;
            m_X.Key(target > from ? "Right" : "Left");
            menu = WaitWindow(kMenus[size_t(j)].title, true);
            if (!menu)
                return std::nullopt;
            if (learning && int(m_TitleX.size()) == j)
                m_TitleX.push_back(menu->x - main.x);
        }
        return menu;
    }

    // Chooses item n (from 1) of a menu by clicking its row.
    bool ChooseItem(std::string const& title, int item)
    {
        std::optional<e2e::SXWindow> menu = OpenMenu(title);
        if (!menu)
            return false;
        int const rows = kMenus[size_t(MenuIndex(title))].items;
        int const rowHeight = menu->height / rows;
        m_X.Click(menu->x + 30, menu->y + rowHeight * (item - 1) + rowHeight / 2);
        return WaitUntil("the menu '" + title + "' to close", [&] { return !FindWindow(title, true).has_value(); });
    }

    // The main window answers: its File menu opens on a click and closes by Escape.
    void MainWindowAnswers()
    {
        if (!OpenMenu("File"))
            return;
        m_X.Key("Escape");
        WaitUntil("the File menu to close by Escape", [&] { return !FindWindow("File", true).has_value(); });
    }

    // ---- Dialogs ----

    void ClickPaneOf(e2e::SXWindow const& w, int layoutID, int pane)
    {
        SLayout const layout = ReadLayout(layoutID);
        ASSERT_TRUE(layout.panes.count(pane)) << "layout " << layoutID << " has no pane " << pane;
        QPoint const c = layout.panes.at(pane).center();
        m_X.Click(w.x + c.x(), w.y + c.y());
    }

    // A dialog of a menu item closed by its button, then by Escape, the
    // main window answering after each.
    void DialogByMenu(std::string const& menu, int item, std::string const& window, int layoutID, int closeButton)
    {
        for (bool byEscape : {false, true}) {
            SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by its button");
            ASSERT_TRUE(ChooseItem(menu, item));
            std::optional<e2e::SXWindow> w = WaitWindow(window);
            ASSERT_TRUE(w);
            // A dialog that opens has the keyboard.
            ASSERT_TRUE(WaitFocus(*w));
            if (byEscape)
                m_X.Key("Escape");
            else
                ClickPaneOf(*w, layoutID, closeButton);
            ASSERT_TRUE(WaitGone(window));
            MainWindowAnswers();
        }
    }

    // A floating window of a menu item: shown by it, hidden by it again.
    void WindowByMenu(std::string const& menu, int item, std::string const& window)
    {
        ASSERT_TRUE(ChooseItem(menu, item));
        ASSERT_TRUE(WaitWindow(window));
        ASSERT_TRUE(ChooseItem(menu, item));
        ASSERT_TRUE(WaitGone(window));
    }

    // How many pixels of a region differ between two pictures.
    static long Changed(QImage const& a, QImage const& b, QRect r)
    {
        r = r.intersected(a.rect()).intersected(b.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return n;
    }
    // Waits until the region shows something else than `before`.
    bool WaitChanged(std::string const& what, QImage const& before, QRect region, long atLeast = 20)
    {
        return WaitUntil(what, [&] {
            QImage const now = Screen();
            return !now.isNull() && Changed(before, now, region) >= atLeast;
        });
    }
    static long InkPixels(QImage const& shot, QRect r, e2e::Ink ink)
    {
        r = r.intersected(shot.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += e2e::IsInkColour(shot.pixel(x, y), ink) ? 1 : 0;
        return n;
    }

    // The middle of a screened cyan tint in the region, out of the way of
    // every other window: the 40-pixel cell whose share of cyan dots is
    // nearest a half.
    QPoint CyanTint(QImage const& shot, QRect region)
    {
        QPoint best(-1, -1);
        double bestDistance = 1.0;
        for (int y = region.top(); y + 40 <= region.bottom(); y += 20)
            for (int x = region.left(); x + 40 <= region.right(); x += 20) {
                QRect const cell(x, y, 40, 40);
                if (Covered(cell.topLeft()) || Covered(cell.bottomRight()))
                    continue;
                double const share = double(InkPixels(shot, cell, e2e::Ink::Cyan)) / (40.0 * 40.0);
                bool const onlyCyanAndWhite =
                    InkPixels(shot, cell, e2e::Ink::Magenta) + InkPixels(shot, cell, e2e::Ink::Yellow) < 40;
                if (onlyCyanAndWhite && std::abs(share - 0.5) < bestDistance) {
                    bestDistance = std::abs(share - 0.5);
                    best = cell.center();
                }
            }
        return best;
    }

    // The screen once the region has stopped changing (two grabs alike).
    QImage Settled(QRect region)
    {
        QImage last = Screen(), now;
        WaitUntil("the screen to settle", [&] {
            now = Screen();
            bool const same = !now.isNull() && !last.isNull() && Changed(last, now, region) == 0;
            last = now;
            return same;
        });
        return now;
    }
    static void Keep(QImage const& image, std::string const& name)
    {
        std::string const path = kOut + "/" + name;
        if (!image.save(QString::fromStdString(path)))
            ADD_FAILURE() << "cannot write " << path;
    }
    static std::string Describe(QRect r)
    {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
               std::to_string(r.y());
    }
    // The page in the view: what is not white there (the page is edged in
    // black, the view around it white).
    static QRect PageBox(QImage const& shot, QRect view)
    {
        QRect box;
        view = view.intersected(shot.rect());
        for (int y = view.top(); y <= view.bottom(); ++y)
            for (int x = view.left(); x <= view.right(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // The Info panel (its first row to its last) and the docked navigator,
    // their pictures kept at the screen's size.
    void PanelsReadable()
    {
        QRect const dock = MainPaneRect(331);
        QImage shot = Settled(dock);
        Keep(shot.copy(dock), SizedName("walk-info-panel"));
        // The current job's page is described from the first row on
        // ("Device" and its value), the last row ("File Date") whole.
        auto dark = [&](QRect r) {
            long n = 0;
            r = r.intersected(shot.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
            return n;
        };
        QPoint const panel = dock.topLeft() + QPoint(0, 24);
        EXPECT_GT(dark(QRect(panel + QPoint(4, 4), QSize(100, 16))), 15) << "no label in the Info panel's first row";
        EXPECT_GT(dark(QRect(panel + QPoint(108, 4), QSize(176, 16))), 15) << "no value in its first row";
        EXPECT_EQ(dark(QRect(dock.left(), dock.bottom() - 2, dock.width(), 3)), 0)
            << "text runs into the bottom of the Info panel";
        // The strip's two tabs share its width: Info, Navigator.
        m_X.Click(dock.left() + dock.width() * 3 / 4, dock.top() + 10);
        ASSERT_TRUE(WaitChanged("the docked navigator", shot, dock.adjusted(0, 24, 0, 0), 200));
        shot = Settled(dock);
        Keep(shot.copy(dock), SizedName("walk-navigator"));
        m_X.Click(dock.left() + dock.width() / 4, dock.top() + 10);
        ASSERT_TRUE(WaitChanged("the Info panel again", shot, dock.adjusted(0, 24, 0, 0), 200));
    }

    std::string SizedName(std::string const& stem)
    {
        if (m_X.ScreenWidth() == 1600)
            return stem + ".png";
        return stem + "-" + std::to_string(m_X.ScreenWidth()) + "x" + std::to_string(m_X.ScreenHeight()) + ".png";
    }

    void StartProgram()
    {
        std::string error;
        ASSERT_TRUE(m_Program.Start({QV_PROGRAM, "--sample", m_Sample.string()}, m_Env,
                                    (m_Root / "quarryview-stdout.txt").string(), m_Stderr, &error))
            << error;
        ASSERT_TRUE(WaitUntil("the main window", [&] {
            std::optional<e2e::SXWindow> w = FindMainWindow();
            return w && w->width >= m_Main.size.width();
        }));
    }

    void QuitByMenu()
    {
        ASSERT_TRUE(ChooseItem("File", 14));
        std::optional<int> const status = m_Program.Wait(Limit(30s));
        ASSERT_TRUE(status.has_value()) << "the program did not end after Quit";
        EXPECT_EQ(*status, 0);
    }

    void KeepMenuPicture(std::string const& title)
    {
        ASSERT_TRUE(OpenMenu(title));
        std::string const png = kOut + "/operator-menu-" + std::to_string(m_X.ScreenWidth()) + "x" +
                                std::to_string(m_X.ScreenHeight()) + ".png";
        ASSERT_TRUE(Grab(png));
        m_X.Key("Escape");
        WaitUntil("the menu to close", [&] { return NoPopups(); });
    }

    e2e::CXInput m_X;
    fs::path m_Root, m_Sample;
    std::string m_Stderr;
    e2e::EnvChanges m_Env;
    e2e::CChild m_Program;
    SLayout m_Main;
    int m_BarHeight = 0;
    std::vector<int> m_TitleX; // each title's left, from the main window's
};

// ---- The walk -------------------------------------------------------------------------------

TEST_F(OperatorWalk, EveryMenuAndDialogByMouseAndKeys)
{
    struct SStep {
        char const* name;
        std::function<void()> body;
    };
    std::vector<SStep> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"first page: the sample's page on screen after the first scan, without any click",
         [&] {
             QRect const page = MainPaneRect(241);
             ASSERT_TRUE(WaitUntil("the sample's first page drawn without a click", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                        InkPixels(shot, page, e2e::Ink::Magenta) > 200;
             }, 60s));
         }},
        {"keys: the menus' keys work from the start, before any click",
         [&] {
             ASSERT_TRUE(WaitFocus(MainWindow()));
             ASSERT_TRUE(m_X.Key("i", {"ctrl"})); // Manage > Inputs...
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             ASSERT_TRUE(WaitFocus(*inputs));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitGone("Inputs"));
             ASSERT_TRUE(WaitFocus(MainWindow()));
             ASSERT_TRUE(m_X.Key("n", {"ctrl", "shift"})); // Window > Navigator
             ASSERT_TRUE(WaitWindow("Navigator"));
             ASSERT_TRUE(m_X.Key("n", {"ctrl", "shift"}));
             ASSERT_TRUE(WaitGone("Navigator"));
         }},
        {"menu bar: every menu opens under its title, in order",
         [&] {
             for (SMenu const& m : kMenus) {
                 SCOPED_TRACE(m.title);
                 ASSERT_TRUE(OpenMenu(m.title));
             }
             e2e::SXWindow const main = MainWindow();
             EXPECT_GT(m_BarHeight, 10);
             // The tool strip lies below the bar, nothing above it but the bar.
             EXPECT_LT(m_BarHeight, 40);
             EXPECT_GE(main.height, m_Main.size.height() + m_BarHeight);
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
         }},
        {"menu picture: the main window with its Window menu open", [&] { KeepMenuPicture("Window"); }},
        {"view: the job's page by the View button",
         [&] {
             QRect const page = MainPaneRect(241);
             ClickMainPane(325);
             ASSERT_TRUE(WaitUntil("the page on view", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                        InkPixels(shot, page, e2e::Ink::Magenta) > 200;
             }));
         }},
        {"view menu: best fit, zoom in, zoom out, actual pixels change the picture",
         [&] {
             QRect const page = MainPaneRect(241);
             for (int item : {11, 12, 13, 10}) {
                 SCOPED_TRACE(item);
                 QImage const before = Screen();
                 ASSERT_TRUE(ChooseItem("View", item));
                 ASSERT_TRUE(WaitChanged("the page view to change", before, page, 2000));
             }
         }},
        {"best fit: the whole page in the view, filling it in one direction; a step in no longer fits",
         [&] {
             QRect const view = MainPaneRect(241);
             QImage shot = Settled(view); // at actual pixels
             QRect const actual = PageBox(shot, view);
             ASSERT_TRUE(ChooseItem("View", 11)); // Best Fit
             // (A menu's window may still be on its way out.)
             ASSERT_TRUE(WaitUntil("the page at best fit", [&] {
                 return NoPopups() && PageBox(Screen(), view) != actual;
             }));
             shot = Settled(view);
             ASSERT_FALSE(shot.isNull());
             Keep(shot, "walk-best-fit.png");
             QRect const fit = PageBox(shot, view);
             ASSERT_FALSE(fit.isEmpty()) << "no page in the view";
             EXPECT_TRUE(view.adjusted(0, 0, -2, -2).contains(fit))
                 << "the page at best fit is not whole in the view: page " << Describe(fit) << ", view "
                 << Describe(view);
             EXPECT_TRUE(fit.width() * 2 >= view.width() || fit.height() * 2 >= view.height())
                 << "the page at best fit leaves the view more than half empty: page " << Describe(fit)
                 << ", view " << Describe(view);
             ASSERT_TRUE(ChooseItem("View", 12)); // Zoom In
             ASSERT_TRUE(WaitUntil("the page zoomed in", [&] {
                 return NoPopups() && PageBox(Screen(), view) != fit;
             }));
             shot = Settled(view);
             Keep(shot, "walk-best-fit-zoomed-in.png");
             QRect const in = PageBox(shot, view);
             EXPECT_TRUE(in.right() >= view.right() - 2 || in.bottom() >= view.bottom() - 2)
                 << "one step in from best fit still shows the whole page: a larger zoom fits, page "
                 << Describe(in) << ", view " << Describe(view);
             ASSERT_TRUE(ChooseItem("View", 10)); // Actual Pixels again
         }},
        {"panels: the Info panel and the docked navigator, their pictures kept", [&] { PanelsReadable(); }},
        {"tools palette: a density read on the page, the screen read-out shown",
         [&] {
             ASSERT_TRUE(ChooseItem("Tools", 3));
             std::optional<e2e::SXWindow> tools = WaitWindow("Measurement Tools");
             ASSERT_TRUE(tools);
             QRect const page = MainPaneRect(241);
             // A density read at a point of a cyan tint.
             ASSERT_TRUE(ChooseItem("Tools", 12));
             ASSERT_TRUE(tools = WaitWindow("Measurement Tools"));
             QImage const before = Screen();
             QPoint const tint = CyanTint(before, page);
             ASSERT_GE(tint.x(), 0) << "no cyan tint in sight on the page";
             m_X.Click(tint.x(), tint.y());
             ASSERT_TRUE(WaitChanged("a density reading in the tools palette", before,
                                     QRect(tools->x, tools->y, tools->width, tools->height), 30));
             // The screen tool's read-out (one row per ink) takes the palette's place.
             QImage const density = Screen();
             ASSERT_TRUE(ChooseItem("Tools", 10));
             ASSERT_TRUE(tools = WaitWindow("Measurement Tools"));
             ASSERT_TRUE(WaitChanged("the screen read-out in the tools palette", density,
                                     QRect(tools->x, tools->y + 40, tools->width, tools->height - 40), 30));
             ASSERT_TRUE(ChooseItem("Tools", 1)); // the hand again
             // The palette closes by the close box at the left of its title strip.
             tools = FindWindow("Measurement Tools");
             ASSERT_TRUE(tools);
             m_X.Click(tools->x + 8, tools->y + 8);
             ASSERT_TRUE(WaitGone("Measurement Tools"));
         }},
        {"ink-limit colour: the picker (page on view) answers its Escape and its Cancel",
         [&] {
             for (bool byEscape : {true, false}) {
                 SCOPED_TRACE(byEscape ? "left by Escape" : "left by Cancel");
                 ASSERT_TRUE(ActivateMain());
                 // The swatch is enabled a moment after the window became
                 // active: the operator clicks again until the picker shows.
                 std::optional<e2e::SXWindow> picker;
                 ASSERT_TRUE(WaitUntil("the picker 'Min Ink Limit Color'", [&] {
                     ClickMainPane(138);
                     auto const until = Clock::now() + Limit(1s);
                     while (!(picker = FindWindow("Min Ink Limit Color")) && Clock::now() < until)
                         std::this_thread::sleep_for(20ms);
                     return picker.has_value();
                 }));
                 ASSERT_TRUE(WaitFocus(*picker));
                 if (byEscape)
                     m_X.Key("Escape");
                 else // the dialog's buttons sit at its bottom right, Cancel last
                     m_X.Click(picker->x + picker->width - 50, picker->y + picker->height - 20);
                 ASSERT_TRUE(WaitGone("Min Ink Limit Color"));
                 MainWindowAnswers();
             }
         }},
        {"windows: every floating window of the Window menu shows and hides",
         [&] {
             struct SWin {
                 int item;
                 char const* window;
             } const windows[] = {{4, "Navigator"}, {5, "Magnifier"},      {6, "Separations"}, {13, "Dot Gain"},
                                  {14, "Selection"}, {16, "Spectral Data"}, {17, "Light Source"}};
             // (Tone Curve is there only while tone curves apply to the page.)
             for (SWin const& w : windows) {
                 SCOPED_TRACE(w.window);
                 WindowByMenu("Window", w.item, w.window);
                 if (HasFatalFailure())
                     return;
             }
         }},
        {"tool bars: each of the Window menu shows and hides in the tool strip",
         [&] {
             for (int item = 7; item <= 12; ++item) {
                 SCOPED_TRACE(item);
                 QRect const strip = MainPaneRect(100);
                 QImage const before = Screen();
                 ASSERT_TRUE(ChooseItem("Window", item));
                 ASSERT_TRUE(WaitChanged("the tool strip to change", before, strip, 50));
                 QImage const between = Screen();
                 ASSERT_TRUE(ChooseItem("Window", item));
                 ASSERT_TRUE(WaitChanged("the tool strip to change back", between, strip, 50));
             }
         }},
        {"dialogs: each closes by its button and by Escape, the main window answering",
         [&] {
             struct SDialog {
                 char const* menu;
                 int item;
                 char const* window;
                 int layout, button;
             } const dialogs[] = {
                 {"Edit", 2, "Options", 4000, 4},         {"Manage", 1, "Inputs", 5000, 6},
                 {"Manage", 2, "Filters", 14000, 6},      {"Manage", 3, "Color Library", 12000, 4},
                 {"Manage", 4, "Users", 29200, 6},        {"Manage", 5, "Sites", 29100, 6},
                 {"Manage", 6, "Held Page Setups", 29500, 5}, {"Manage", 7, "Event Log", 29600, 4},
                 {"Job", 6, "Find Job", 19000, 3},        {"Help", 1, "About Quarryview", 128, 4},
             };
             for (SDialog const& d : dialogs) {
                 SCOPED_TRACE(d.window);
                 DialogByMenu(d.menu, d.item, d.window, d.layout, d.button);
                 if (HasFatalFailure())
                     return;
             }
         }},
        {"filter dialog: opened from the modal filter list, it takes typing, its Cancel and Escape",
         [&] {
             ASSERT_TRUE(ChooseItem("Manage", 1));
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             ClickPaneOf(*inputs, 5000, 3); // Add...
             std::optional<e2e::SXWindow> kinds;
             ASSERT_TRUE(WaitUntil("the input kinds' menu", [&] {
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (w.overrideRedirect && w.height >= 80) // five rows, no help tag
                         kinds = w;
                 return kinds.has_value();
             }));
             int const row = kinds->height / 5; // PGB, TIFF, LEN, PDI, RAS
             m_X.Click(kinds->x + 30, kinds->y + 2 * row + row / 2);
             std::optional<e2e::SXWindow> len = WaitWindow("LEN Input");
             ASSERT_TRUE(len);
             ClickPaneOf(*len, 8000, 132); // Filters...
             std::optional<e2e::SXWindow> list = WaitWindow("Filters");
             ASSERT_TRUE(list);
             SLayout const filter = ReadLayout(15000);
             for (bool byEscape : {false, true}) {
                 SCOPED_TRACE(byEscape ? "left by Escape" : "left by Cancel");
                 ClickPaneOf(*list, 14000, 3); // New
                 std::optional<e2e::SXWindow> dialog = WaitWindow("Filter");
                 ASSERT_TRUE(dialog);
                 // Typing reaches its name field.
                 QRect const field = filter.panes.at(1).translated(dialog->x, dialog->y);
                 ASSERT_TRUE(WaitFocus(*dialog));
                 QImage const before = Screen();
                 m_X.Click(field.center().x(), field.center().y());
                 ASSERT_TRUE(m_X.Type("Plates of the walk"));
                 ASSERT_TRUE(WaitChanged("the typed name in the filter dialog", before, field, 30));
                 if (byEscape)
                     m_X.Key("Escape");
                 else
                     ClickPaneOf(*dialog, 15000, 3);
                 ASSERT_TRUE(WaitGone("Filter"));
                 ASSERT_TRUE(FindWindow("Filters")) << "the list beneath closed with the dialog";
             }
             ClickPaneOf(*list, 14000, 6); // Done
             ASSERT_TRUE(WaitGone("Filters"));
             ASSERT_TRUE(len = FindWindow("LEN Input"));
             // The keyboard is back in the dialog the list was opened from.
             ASSERT_TRUE(WaitFocus(*len));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitGone("LEN Input"));
             ClickPaneOf(*inputs, 5000, 6); // Done
             ASSERT_TRUE(WaitGone("Inputs"));
             MainWindowAnswers();
         }},
        {"approve: the job's files go to the approved folder",
         [&] {
             ClickMainPane(3110);
             // The question (the main window carries the user's name).
             std::optional<e2e::SXWindow> ask = WaitWindow("Quarryview");
             ASSERT_TRUE(ask);
             ASSERT_TRUE(WaitFocus(*ask));
             m_X.Key("Return");
             ASSERT_TRUE(WaitGone("Quarryview"));
             ASSERT_TRUE(WaitUntil("the separations in the approved folder", [&] {
                 std::error_code ec;
                 int n = 0;
                 for (fs::directory_entry const& e : fs::directory_iterator(m_Sample / "TIFF" / "BKWApproved", ec))
                     n += e.path().extension() == ".tif" ? 1 : 0;
                 return n == 4;
             }));
         }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (SStep const& s : steps)
        if (!Step(s.name, s.body))
            break;
}

// The bar at a laptop's screen: the main window and its menus on screen.
TEST_F(OperatorWalk, TheMenuBarAtTheScreensSize)
{
    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"menu bar: every menu opens within the screen",
         [&] {
             for (SMenu const& m : kMenus) {
                 SCOPED_TRACE(m.title);
                 std::optional<e2e::SXWindow> menu = OpenMenu(m.title);
                 ASSERT_TRUE(menu);
                 EXPECT_GE(menu->x, 0);
                 EXPECT_LE(menu->x + menu->width, m_X.ScreenWidth());
                 EXPECT_LE(menu->y + menu->height, m_X.ScreenHeight());
             }
             e2e::SXWindow const main = MainWindow();
             EXPECT_LE(main.x + main.width, m_X.ScreenWidth());
             EXPECT_LE(main.y + main.height, m_X.ScreenHeight());
         }},
        {"menu picture: the main window with its View menu open", [&] { KeepMenuPicture("View"); }},
        {"panels: the Info panel and the docked navigator, their pictures kept", [&] { PanelsReadable(); }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

} // namespace
