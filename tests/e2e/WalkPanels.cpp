// The operator's walk through the page view's other panels: backup, job
// notes, duplex view and the smaller things around them (fixture and helpers
// in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

#include "support/PGBBytes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace qvwalk;

class OperatorPanels : public OperatorWalk {
protected:
    // The sample's page size (tools/sample_page.h: A6 at 300 dpi).
    static constexpr int kPageWidth = 1240;
    static constexpr int kPageHeight = 1748;
    // The back page's one mark: a solid cyan block in its right half, which
    // shows in the duplex view mirrored into the front's left half.
    static constexpr QRect kBackBlock{700, 200, 400, 400};

    // A second page for the sample's held RIP job: the back of its page
    // (the page side the input calls "Back"), four plates like the front's,
    // cyan with the block, the others empty.
    void AddBackPage()
    {
        static char const* const kInks[4][2] = {{"Cyan", "0 1 1"}, {"Magenta", "1 0 1"}, {"Yellow", "1 1 0"},
                                                {"Black", "0 0 0"}};
        for (int i = 0; i < 4; ++i) {
            qvtest::SPGBPageLayout layout;
            layout.width = kPageWidth;
            layout.height = kPageHeight;
            layout.bandHeight = 64;
            layout.highByteFirst = true;
            bool const cyan = i == 0;
            layout.rows = [cyan](int, int first, int lines, uint8_t* rows, size_t bytes) {
                std::memset(rows, 0, size_t(lines) * bytes);
                if (!cyan)
                    return;
                for (int r = 0; r < lines; ++r) {
                    int const y = first + r;
                    if (y < kBackBlock.top() || y > kBackBlock.bottom())
                        continue;
                    for (int x = kBackBlock.left(); x <= kBackBlock.right(); ++x)
                        rows[size_t(r) * bytes + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
                }
            };
            qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
            std::string const name = std::string("(1. Sample RIP (") + kInks[i][0][0] + "))";
            keys.Set("/JobNumber", "7").Set("/PageNumber", "2").Set("/PageSide", "(Back)");
            keys.Set("/JobName", name).Set("/JobNameUTF8", name);
            keys.Set("/ColorName", std::string("(") + kInks[i][0] + ")");
            keys.Set("/Colorants", "[ " + qvtest::PGBChannel(0, kInks[i][0], kInks[i][1]) + " ]");
            keys.Set("/XResolution", "300").Set("/YResolution", "300");
            char file[32];
            std::snprintf(file, sizeof file, "%08X.PGB", unsigned(0x74 + i));
            std::string const bytes = qvtest::BuildPGBPage(layout, keys).bytes;
            std::ofstream out(m_Sample / "PGB" / "BKWHold" / file, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            ASSERT_TRUE(out.good()) << "the back page could not be written";
        }
    }

    // Dark pixels (text) in a rectangle of a picture.
    static long Dark(QImage const& shot, QRect r)
    {
        long n = 0;
        r = r.intersected(shot.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
        return n;
    }
    // Pixels that are not white.
    static long NotWhite(QImage const& shot, QRect r)
    {
        long n = 0;
        r = r.intersected(shot.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += (shot.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu ? 1 : 0;
        return n;
    }
    static constexpr char const* kNote = "Plate 2 checked by the walk";

    // The notes file (a .txt beside the TIFF job's files) that holds the text.
    std::string NotesFileWith(std::string const& text)
    {
        std::error_code ec;
        for (fs::directory_entry const& e : fs::recursive_directory_iterator(m_Sample / "TIFF", ec)) {
            if (e.path().extension() != ".txt")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream all;
            all << in.rdbuf();
            if (all.str().find(text) != std::string::npos)
                return e.path().string();
        }
        return {};
    }

    // The notes panel's text, below its Modify Notes button.
    static QRect NotesText(QRect dock) { return dock.adjusted(6, 54, -6, -6); }
    // The Modify Notes button, at the notes panel's top left.
    static QPoint NotesToggle(QRect dock) { return dock.topLeft() + QPoint(14, 38); }
    // The notes panel is up: its Modify Notes button's yellow icon is drawn.
    static bool NotesPanelShown(QImage const& shot, QRect dock)
    {
        QRect const icon = QRect(NotesToggle(dock) - QPoint(9, 9), QSize(18, 18)).intersected(shot.rect());
        long yellow = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x) {
                QRgb const c = shot.pixel(x, y);
                yellow += qRed(c) > 180 && qGreen(c) > 150 && qBlue(c) < 110 ? 1 : 0;
            }
        return yellow > 20;
    }
    // The dock's tab titles as read off the screen, left to right (the tabs
    // share the strip's width).
    std::string DockTabs(QImage const& shot, QRect dock, int tabs)
    {
        std::string titles;
        for (int i = 0; i < tabs; ++i) {
            QRect const tab(dock.left() + dock.width() * i / tabs + 4, dock.top() + 2, dock.width() / tabs - 8, 18);
            titles += (i ? "|" : "") + ReadText(shot, tab, kLetters);
        }
        return titles;
    }
    QImage m_StoredNotes;

    // A click with Shift held (the key pressed through a connection of our
    // own, each request done before the next).
    void ClickWith(KeySym key, int x, int y, bool twice = false)
    {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        KeyCode const shift = XKeysymToKeycode(d, key);
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XSync(d, False);
        if (twice)
            m_X.DoubleClick(x, y);
        else
            m_X.Click(x, y);
        XSync(d, False);
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
    }

    QImage m_Front;

    // A check box takes clicks on its box and its label only: one click
    // near its left, which took once its box shows its mark come or go.
    void ClickBox(e2e::SXWindow const& w, SLayout const& layout, int pane)
    {
        ASSERT_TRUE(layout.panes.count(pane)) << "no pane " << pane;
        QRect const r = layout.panes.at(pane);
        QRect const box(w.x + r.left(), w.y + r.top(), 18, r.height());
        long const before = DarkPixels(Settled(box), box);
        m_X.Click(w.x + r.left() + 8, w.y + r.center().y());
        ASSERT_TRUE(WaitUntil("check box " + std::to_string(pane) + " changed by its one click",
                              [&] { return std::abs(DarkPixels(Screen(), box) - before) >= 6; }));
    }

    static QRect WindowRect(e2e::SXWindow const& w) { return QRect(w.x, w.y, w.width, w.height); }

    void WaitFirstPage()
    {
        QRect const page = MainPaneRect(241);
        ASSERT_TRUE(WaitUntil("the sample's first page drawn", [&] {
            QImage const shot = Screen();
            return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                   InkPixels(shot, page, e2e::Ink::Magenta) > 200;
        }, 60s));
    }
};

TEST_F(OperatorPanels, BackupNotesDuplexAndTheSmallerThings)
{
    struct SStep {
        char const* name;
        std::function<void()> body;
    };
    std::vector<SStep> const steps = {
        {"sample: the held job gets a back page", [&] { AddBackPage(); }},
        {"start: the main window, the sample's page drawn",
         [&] {
             StartProgram();
             if (!HasFatalFailure())
                 WaitFirstPage();
         }},
        {"menu bar: every title learnt, the last first (palettes may cover File later)",
         [&] {
             ASSERT_TRUE(OpenMenu("File"));
             ASSERT_TRUE(OpenMenu(kMenus.back().title));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
         }},
        {"about: the box names the program's version",
         [&] {
             ASSERT_TRUE(ChooseItem("Help", 1));
             std::optional<e2e::SXWindow> about = WaitWindow("About Quarryview");
             ASSERT_TRUE(about);
             SLayout const layout = ReadLayout(128);
             ASSERT_TRUE(layout.panes.count(3));
             QRect const line = layout.panes.at(3).translated(about->x, about->y);
             QImage const shot = Settled(WindowRect(*about));
             Keep(shot.copy(WindowRect(*about)), "walk-about.png");
             // "Version ..., built with Qt ..." runs past the middle of its
             // line, where the layout's own text ("Built with Qt.") ends.
             QRect const right(line.left() + line.width() / 2, line.top(), line.width() / 2, line.height());
             EXPECT_GT(Dark(shot, right), 20) << "no version on the about box's version line";
             ClickPaneOf(*about, 128, 4);
             ASSERT_TRUE(WaitGone("About Quarryview"));
         }},
        {"page setup: after its OK the keyboard is back in the main window, the menus live",
         [&] {
             ASSERT_TRUE(ChooseItem("File", 8));
             std::optional<e2e::SXWindow> setup;
             ASSERT_TRUE(WaitUntil("the page setup dialog", [&] {
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (!w.overrideRedirect && w.name.find("Page Setup") != std::string::npos)
                         setup = w;
                 return setup.has_value();
             }));
             ASSERT_TRUE(WaitFocus(*setup));
             m_X.Key("Return");
             ASSERT_TRUE(WaitGone(setup->name));
             // No click: the program itself gives the main window the keyboard.
             ASSERT_TRUE(WaitFocus(MainWindow()));
             // The File menu opens with its items live: the first row's text
             // is drawn black, not greyed.
             std::optional<e2e::SXWindow> file = OpenMenu("File");
             ASSERT_TRUE(file);
             QImage const shot = Settled(WindowRect(*file));
             int const row = file->height / kMenus[size_t(MenuIndex("File"))].items;
             EXPECT_GT(Dark(shot, QRect(file->x, file->y, file->width, row)), 15)
                 << "the File menu's first item is greyed after Page Setup";
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the File menu to close", [&] { return NoPopups(); }));
         }},
        {"magnifier: it shows the page round the pointer as soon as the pointer moves over the page",
         [&] {
             ASSERT_TRUE(ChooseItem("Window", 5));
             std::optional<e2e::SXWindow> magnifier = WaitWindow("Magnifier");
             ASSERT_TRUE(magnifier);
             QRect const page = MainPaneRect(241);
             QRect const inside = WindowRect(*magnifier).adjusted(4, 20, -4, -4);
             QImage const shot = Screen();
             QPoint const tint = CyanTint(shot, page);
             ASSERT_GE(tint.x(), 0) << "no cyan tint in sight on the page";
             // The pointer moves over the page, no button pressed.
             for (int step = 0; step < 6; ++step)
                 m_X.MoveTo(tint.x() + step * 3, tint.y() + step * 2);
             bool const shown = WaitUntil("the magnifier to show the page under the pointer", [&] {
                 m_X.MoveTo(tint.x() + 1, tint.y());
                 m_X.MoveTo(tint.x(), tint.y());
                 QImage const now = Screen();
                 return !now.isNull() && InkPixels(now, inside, e2e::Ink::Cyan) > 100;
             });
             Keep(Screen().copy(WindowRect(*magnifier)), "walk-magnifier.png");
             ASSERT_TRUE(shown);
             ASSERT_TRUE(ChooseItem("Window", 5));
             ASSERT_TRUE(WaitGone("Magnifier"));
         }},
        {"job notes: switched on in the options, the notes tab joins the dock",
         [&] {
             ASSERT_TRUE(ChooseItem("Edit", 2));
             std::optional<e2e::SXWindow> options = WaitWindow("Options");
             ASSERT_TRUE(options);
             ASSERT_TRUE(WaitFocus(*options));
             SLayout const layout = ReadLayout(4000);
             QRect const tabs = layout.panes.at(2).translated(options->x, options->y);
             // The tabs share the strip: Memory, Inputs, Views, Color, Units.
             QImage const before = Screen();
             m_X.Click(tabs.left() + tabs.width() * 3 / 10, tabs.center().y());
             ASSERT_TRUE(WaitChanged("the Inputs panel of the options", before, WindowRect(*options), 200));
             ClickBox(*options, layout, 205); // Disable job notes: on by default, now off
             Keep(Settled(WindowRect(*options)).copy(WindowRect(*options)), "walk-options-notes.png");
             ClickPaneOf(*options, 4000, 3);   // OK
             ASSERT_TRUE(WaitGone("Options"));
             QRect const dock = MainPaneRect(331);
             // Three tabs now: Info, Notes, Navigator; the middle one is the
             // notes'. (The tabs' font is not the standard one the reader
             // renders: their titles read within a few characters.)
             QImage shot;
             auto three = [](std::string const& t) { return EditDistance(t, "Info|Notes|Navigator") <= 3; };
             std::string const titles = ReadShown<std::string>(
                 "the notes tab in the dock", dock, [&](QImage const& now) { return DockTabs(now, dock, 3); }, three,
                 20s, &shot);
             Keep(shot.copy(dock), "walk-dock-with-notes.png");
             Reading("jobnote", "dock tabs", titles);
             ASSERT_TRUE(three(titles)) << "the dock's tabs read '" << titles << "'";
             ASSERT_FALSE(NotesPanelShown(Settled(dock), dock)) << "the notes panel showed before its tab was clicked";
             m_X.Click(dock.left() + dock.width() / 2, dock.top() + 10);
             ASSERT_TRUE(WaitUntil("the notes panel", [&] { return NotesPanelShown(Screen(), dock); }));
         }},
        {"job notes: a note typed right after Modify Notes is kept under its signed heading",
         [&] {
             QRect const dock = MainPaneRect(331);
             QPoint const toggle = NotesToggle(dock);
             m_X.Click(toggle.x(), toggle.y()); // Modify Notes: editing starts with a signed heading
             // The program's own record: the heading is appended to the
             // job's notes file as editing starts, and shown with them.
             ASSERT_TRUE(WaitUntil("the signed heading in the job's notes file",
                                   [&] { return !NotesFileWith("[Admin: ").empty(); }));
             // The operator types at once.
             ASSERT_TRUE(m_X.Type(kNote));
             Keep(Settled(dock).copy(dock), "walk-notes-typed.png");
             m_X.Click(toggle.x(), toggle.y()); // editing ends: the notes are stored
             std::string file;
             ASSERT_TRUE(WaitUntil("the note in the job's notes file", [&] { return !(file = NotesFileWith(kNote)).empty(); }));
             std::string const stored = e2e::ReadFile(file);
             // Each entry a heading line and its text below it.
             static std::regex const underHeading(std::string("(^|[\r\n])\\[Admin: [^\\]\r\n]*\\][\r\n]+") + kNote +
                                                  "([\r\n]|$)");
             bool const under = std::regex_search(stored, underHeading);
             Reading("jobnote", "typed under its heading", under ? "1" : "0");
             EXPECT_TRUE(under) << "the notes file holds:\n" << stored;
             long const shown = ReadShown<long>(
                 "the stored notes in the panel", dock, [&](QImage const& now) { return Dark(now, NotesText(dock)); },
                 [](long const& n) { return n > 200; }, 20s, &m_StoredNotes);
             ASSERT_GT(shown, 200) << "the stored notes are not shown";
         }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
        {"job notes: after a restart the panel shows the note again",
         [&] {
             RestartAndLogOn();
             ASSERT_FALSE(HasFatalFailure());
             WaitFirstPage();
             ASSERT_FALSE(HasFatalFailure());
             QRect const dock = MainPaneRect(331);
             ASSERT_FALSE(NotesPanelShown(Settled(dock), dock)) << "the notes panel showed before its tab was clicked";
             m_X.Click(dock.left() + dock.width() / 2, dock.top() + 10);
             ASSERT_TRUE(WaitUntil("the notes panel", [&] { return NotesPanelShown(Screen(), dock); }));
             // The panel shows what it showed when the note was stored: the
             // signed heading and the note, line for line (a text cursor may
             // blink in one of them).
             QRect const text = NotesText(dock);
             QImage now;
             ReadShown<long>(
                 "the stored notes in the panel after the restart", dock,
                 [&](QImage const& shot) { return Dark(shot, text) > 200 ? Changed(m_StoredNotes, shot, text) : 1L << 30; },
                 [](long const& differ) { return differ < 40; }, 20s, &now);
             Keep(now.copy(dock), "walk-notes-after-restart.png");
             long const differ = Changed(m_StoredNotes, now, text);
             long const ink = Dark(now, text);
             bool const again = ink > 200 && differ < 40;
             Reading("jobnote", "restart", again ? "1" : "0");
             EXPECT_TRUE(again) << "the notes panel after a restart: " << ink << " dark pixels, " << differ
                                << " differ from the stored notes";
         }},
        {"backup: the TIFF input set to back up and output, in its configuration dialog",
         [&] {
             fs::create_directories(m_Sample / "backup");
             fs::create_directories(m_Sample / "output");
             ASSERT_TRUE(ChooseItem("Manage", 1));
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             ASSERT_TRUE(WaitFocus(*inputs));
             // The TIFF input is the list's second row, after the RIP's.
             SLayout const list = ReadLayout(5000);
             QRect const table = list.panes.at(2).translated(inputs->x, inputs->y);
             m_X.Click(table.left() + 100, table.top() + 18 + 9); // rows of 18 pixels
             ClickPaneOf(*inputs, 5000, 4); // Configure...
             std::optional<e2e::SXWindow> tiff = WaitWindow("TIFF Input");
             ASSERT_TRUE(tiff);
             ASSERT_TRUE(WaitFocus(*tiff));
             SLayout const layout = ReadLayout(8000);
             QRect const tabs = layout.panes.at(9).translated(tiff->x, tiff->y);
             QImage const before = Screen();
             m_X.Click(tabs.left() + tabs.width() * 3 / 8, tabs.center().y()); // Backup & Output
             ASSERT_TRUE(WaitChanged("the Backup & Output panel", before, WindowRect(*tiff), 200));
             auto type = [&](int pane, std::string const& text) {
                 QRect const field = layout.panes.at(pane).translated(tiff->x, tiff->y);
                 m_X.Click(field.center().x(), field.center().y());
                 m_X.Key("a", {"ctrl"});
                 m_X.Type(text);
             };
             ClickBox(*tiff, layout, 201); // Back up files
             type(203, (m_Sample / "backup").string());
             ClickBox(*tiff, layout, 211); // Output files
             type(213, (m_Sample / "output").string());
             Keep(Settled(WindowRect(*tiff)).copy(WindowRect(*tiff)), "walk-backup-input.png");
             ClickPaneOf(*tiff, 8000, 2); // OK
             ASSERT_TRUE(WaitGone("TIFF Input"));
             ClickPaneOf(*inputs, 5000, 6); // Done
             ASSERT_TRUE(WaitGone("Inputs"));
         }},
        {"backup: Output backs the job up into the backup folder, then moves it out",
         [&] {
             auto count = [&](fs::path const& folder) {
                 std::error_code ec;
                 int n = 0;
                 for (fs::directory_entry const& e : fs::recursive_directory_iterator(folder, ec))
                     n += e.is_regular_file() ? 1 : 0;
                 return n;
             };
             // One click once it shows enabled (the input is scanned again
             // after its dialog), whichever window was active.
             ASSERT_TRUE(WaitButtonEnabled("Output", 317));
             ClickMainPane(317); // Output
             ASSERT_TRUE(AnswerQuestion({kOutputQuestion}, "Return", "the output question after the button's click"));
             ASSERT_TRUE(WaitUntil("the job's files in the output folder", [&] { return count(m_Sample / "output") == 4; }));
             int const backedUp = count(m_Sample / "backup");
             Reading("backup", "output", std::to_string(backedUp));
             EXPECT_EQ(backedUp, 4) << "files in the backup folder after Output with backup on";
         }},
        {"duplex: the held job's two pages, front and back, on view",
         [&] {
             QRect const list = MainPaneRect(321);
             // The TIFF input's list, before the other input is chosen.
             QImage const tiffList = Settled(list);
             // The input pop-up (pane 312), its list seen open before a key
             // goes to it: the RIP input is its first item, above the TIFF
             // input.
             ASSERT_TRUE(ChooseFromList("inputs'", MainPaneRect(312).center(), "Home", 0, 29));
             // The list no longer the TIFF input's (its rows then read below).
             ASSERT_TRUE(WaitUntil("the RIP input's list in place of the TIFF input's", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && Changed(tiffList, shot, list) >= 20;
             }, 60s));
             auto rowAt = [&](int row, int x) { return QPoint(list.left() + x, list.top() + 7 + row * kListRow); };
             // Page 1 opened (a double click, its four events sent in one
             // batch so that the window system stamps them as one double
             // click), then its separations: its Cyan, and with Shift its
             // Black. Each judged by the list's rows: the opened page's
             // separations listed under it, the selected rows highlighted.
             ASSERT_EQ(AwaitListRows("the held job's two pages", [](std::string const& r) { return r.size() == 2; }).size(), 2u);
             QPoint p = rowAt(0, 60);
             m_X.DoubleClick(p.x(), p.y());
             std::string rows = AwaitListRows("page 1 opened: its four separations under it",
                                              [](std::string const& r) { return r.size() == 6; });
             ASSERT_EQ(rows.size(), 6u) << "rows " << rows;
             p = rowAt(1, 80);
             m_X.Click(p.x(), p.y());
             rows = AwaitListRows("page 1's Cyan selected", [](std::string const& r) { return r == "tStttt"; });
             ASSERT_EQ(rows, "tStttt");
             p = rowAt(4, 80);
             ClickWith(XK_Shift_L, p.x(), p.y());
             rows = AwaitListRows("page 1's separations selected", [](std::string const& r) { return r == "tSSSSt"; });
             ASSERT_EQ(rows, "tSSSSt");
             // Page 2 (the back, below them): a double click with Shift adds
             // its separations, not the page itself.
             p = rowAt(5, 60);
             ClickWith(XK_Shift_L, p.x(), p.y(), true);
             rows = AwaitListRows("page 2's separations added", [](std::string const& r) { return r == "tSSSStSSSS"; });
             ASSERT_EQ(rows, "tSSSStSSSS");
             Keep(Settled(MainPaneRect(300)), "walk-duplex-selection.png");
             // Both pages on view.
             QRect const view = MainPaneRect(241);
             ClickMainPane(325);
             ASSERT_TRUE(WaitUntil("the held job's pages on view", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, view, e2e::Ink::Cyan) > 200;
             }, 60s));
             ASSERT_TRUE(ChooseItem("View", 11)); // Best Fit: the whole page in sight
             // (The menu's pixels stay until the view has drawn anew.)
             ASSERT_TRUE(WaitUntil("the page at best fit", [&] {
                 QImage const shot = Screen();
                 QRect const box = PageBox(shot, view);
                 return NoPopups() && !box.isEmpty() && view.adjusted(0, 0, -2, -2).contains(box) &&
                        box.height() * 10 >= view.height() * 8;
             }));
             m_Front = Settled(view);
             Keep(m_Front.copy(view), "walk-duplex-off.png");
         }},
        {"duplex: View > Duplex View shows the back through the front, its palette open",
         [&] {
             QRect const view = MainPaneRect(241);
             ASSERT_TRUE(ChooseItem("View", 18)); // Duplex View
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
             bool const palette = WaitWindow("Duplex").has_value();
             // Where the back's block lies behind the front: mirrored left to
             // right, in the page as the view shows it.
             QRect const page = PageBox(m_Front, view);
             ASSERT_FALSE(page.isEmpty());
             double const scale = double(page.width()) / kPageWidth;
             QRect const behind(page.left() + int((kPageWidth - 1 - kBackBlock.right()) * scale),
                                page.top() + int(kBackBlock.top() * scale), int(kBackBlock.width() * scale),
                                int(kBackBlock.height() * scale));
             auto differing = [&](QImage const& now) {
                 long n = 0, all = 0;
                 for (int y = behind.top(); y <= behind.bottom(); ++y)
                     for (int x = behind.left(); x <= behind.right(); ++x) {
                         if (Covered(QPoint(x, y)))
                             continue;
                         ++all;
                         n += now.pixel(x, y) != m_Front.pixel(x, y) ? 1 : 0;
                     }
                 return all > 0 ? double(n) / double(all) : 0.0;
             };
             double share = 0;
             bool const changed = WaitUntil("the back page's block showing through the front", [&] {
                 QImage const now = Screen();
                 return !now.isNull() && (share = differing(now)) > 0.3;
             });
             Keep(Settled(view).copy(view), "walk-duplex-on.png");
             Reading("duplex", "two pages", changed && palette ? "1" : "0");
             EXPECT_TRUE(changed && palette);
         }},
        {"quit: by the File menu, again", [&] { QuitByMenu(); }},
    };
    for (SStep const& s : steps)
        if (!Step(s.name, s.body))
            break;
}

} // namespace
