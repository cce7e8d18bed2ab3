// The operator's walk through what is asked of a job and its pages: crop by a
// typed rectangle and by a selection, selection sets, Modify, and output with
// the move option off, checked on disk (fixture and helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"


#include <regex>
#include <set>

namespace {

using namespace qvwalk;

// The program's questions before an operation's dialog and after it.
std::string const kCropQuestion = "Are you sure you want to Crop these Separations?";
std::string const kCropFinal = "Please confirm that you want to Crop these Separations";
std::string const kModifyQuestion = "Are you sure you want to Modify these Separations?";
std::string const kModifyFinal = "Please Confirm that you want to Modify these Separations";
std::string const kRotateQuestion = "Are you sure you want to Rotate these Separations?";
// Modify's refusal to name the Black separation (Sample_Tiff_K.tif, over
// its source) Reflex Blue.
std::string const kModifyRefusal =
    "This input reads the Color Name from the File Name: the File Name 'Sample_Tiff_K.tif' gives the Color Name "
    "'K'.\nTo name the separation 'Reflex Blue', untick 'Overwrite the source separation' and enter a File Name "
    "that gives it, or enter the Color Name 'K'.";

class OperatorOperations : public OperatorWalk {
protected:
    fs::path TiffFolder() const { return m_Sample / "TIFF"; }

    // The size in pixels of a TIFF file, as libtiff's own tiffinfo reads it.
    QSize TiffSize(fs::path const& file)
    {
        e2e::SRun const info = e2e::Run({"/usr/bin/tiffinfo", file.string()}, {}, (m_Root / "scratch").string(), Limit(20s));
        std::smatch m;
        static std::regex const size("Image Width: ([0-9]+) Image Length: ([0-9]+)");
        if (info.exitCode != 0 || !std::regex_search(info.output, m, size))
            return {};
        return QSize(std::stoi(m[1]), std::stoi(m[2]));
    }

    std::vector<std::string> TiffFiles() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_entry const& e : fs::directory_iterator(TiffFolder(), ec))
            if (e.is_regular_file() && e.path().extension() == ".tif")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A question of the program (named as the program), read as `text`
    // and answered by a key.
    void Answer(std::string const& text, std::string const& key = "Return")
    {
        ASSERT_TRUE(AnswerQuestion({text}, key)) << DescribeWindows();
    }

    // Types a value into a field of a dialog: click, select all, type, Tab.
    void TypeInto(e2e::SXWindow const& w, SLayout const& layout, int pane, std::string const& text)
    {
        QRect const f = layout.panes.at(pane).translated(w.x, w.y);
        m_X.Click(f.center().x(), f.center().y());
        m_X.Key("a", {"ctrl"});
        ASSERT_TRUE(m_X.Type(text));
        m_X.Key("Tab");
    }

    void KeepScreen(std::string const& name) { Keep(Screen(), name); }

    // The menu a popup of a window opens: one click on it, then the menu
    // awaited; the step fails, its screen kept, when none opens. The click
    // goes once the window stands still and drawn (its place the same and
    // its picture unchanged over two looks: the program has shown it
    // whole), where it stands then. The menu is a pop-up window mapped after
    // the click, at least `rows` rows high, as wide as the popup at least
    // and over it or right above or below it: a help tag (a pop-up too,
    // shown where the pointer rests) is none, and an Escape meant for a menu
    // that is in fact a tag closes the dialog. What the window system told
    // of the pop-ups from the click on tells a failure apart: one mapped and
    // taken down again before it was seen (the program took the click as a
    // choice), one mapped only after the wait, or none at all.
    std::optional<e2e::SXWindow> OpenPopup(e2e::SXWindow const& w, SLayout const& layout, int pane, int rows)
    {
        e2e::SXWindow at;
        ReadWindowShown<int>(
            "'" + w.name + "' drawn and still", w, [](QImage const&, e2e::SXWindow const&) { return 1; },
            [](int const&) { return true; }, 20s, nullptr, &at);
        if (at.id == 0)
            return std::nullopt;
        QRect const f = layout.panes.at(pane).translated(at.x, at.y);
        std::set<unsigned long> before;
        for (e2e::SXWindow const& x : m_X.Windows())
            if (x.overrideRedirect)
                before.insert(x.id);
        std::optional<e2e::SXWindow> menu;
        auto const menuUp = [&] {
            for (e2e::SXWindow const& x : m_X.Windows())
                if (x.overrideRedirect && !before.count(x.id) && x.height >= 10 * rows && x.width >= f.width() - 4 &&
                    Frame(x).intersects(f.adjusted(0, -4, 0, 4)))
                    return (menu = x), true;
            return false;
        };
        std::vector<e2e::CXInput::SMapEvent> events;
        m_X.WatchMaps();
        auto const clicked = Clock::now();
        m_X.Click(f.center().x(), f.center().y());
        bool const opened = WaitUntil("the popup's menu after one click", [&] {
            for (e2e::CXInput::SMapEvent const& e : m_X.MapEvents())
                events.push_back(e);
            return menuUp();
        });
        if (!opened) {
            // Whether it comes late: looked for a while longer, for the
            // failure's account alone.
            auto const end = WaitEnd(10s);
            while (Clock::now() < end && !menuUp() && m_Program.Running())
                std::this_thread::sleep_for(20ms);
        }
        // The menu let settle and seen up once more before the caller
        // types into it: a menu taken down on the click that opened it (its
        // release taken as a choice of the item under the pointer) would
        // leave the caller's Escape to the dialog, which closes.
        bool const stays = opened && (Settled(Frame(*menu)), WindowNow(*menu).has_value());
        for (e2e::CXInput::SMapEvent const& e : m_X.MapEvents())
            events.push_back(e);
        m_X.StopWatchingMaps();
        if (opened && !stays) {
            std::string const png = kOut + "/" + FailedPrefix() + "popup-closed-pane-" + std::to_string(pane) + ".png";
            Grab(png);
            ADD_FAILURE() << "the menu of pane " << pane << " of '" << w.name << "' closed on the one click that "
                          << "opened it (" << events.size() << " maps and unmaps since the click); screen: " << png;
            return std::nullopt;
        }
        if (!opened) {
            std::ostringstream told;
            int popups = 0;
            for (e2e::CXInput::SMapEvent const& e : events) {
                if (!e.overrideRedirect)
                    continue;
                ++popups;
                told << "\n  pop-up 0x" << std::hex << e.id << std::dec << (e.mapped ? " mapped" : " unmapped")
                     << " (read " << std::chrono::duration_cast<std::chrono::milliseconds>(e.at - clicked).count()
                     << " ms after the click)";
            }
            std::optional<e2e::SXWindow> const still = WindowNow(w);
            ADD_FAILURE() << "one click at " << f.center().x() << "," << f.center().y() << " on pane " << pane
                          << " of '" << w.name << "' (standing at " << Describe(Frame(at)) << ", now "
                          << (still ? "at " + Describe(Frame(*still)) : std::string("gone")) << ", the keyboard "
                          << (m_X.FocusWindow() == w.id ? "in it" : "elsewhere") << "): "
                          << (popups == 0 ? "the window system mapped no pop-up at all"
                                          : "pop-ups mapped or unmapped:" + told.str())
                          << (menu ? "\n  the menu came late, at " + Describe(Frame(*menu)) : std::string())
                          << "\n--- windows ---\n" << DescribeWindows();
            return std::nullopt;
        }
        return menu;
    }
    bool PopupClosed(e2e::SXWindow const& menu)
    {
        return WaitUntil("the popup's menu to close", [&] {
            for (e2e::SXWindow const& x : m_X.Windows())
                if (x.overrideRedirect && x.id == menu.id)
                    return false;
            return true;
        });
    }

    // Item n (from 1) of a popup of a window, of a menu of `rows` rows.
    void ChoosePopupItem(e2e::SXWindow const& w, SLayout const& layout, int pane, int item, int rows)
    {
        std::optional<e2e::SXWindow> menu = OpenPopup(w, layout, pane, rows);
        ASSERT_TRUE(menu);
        int const row = menu->height / rows;
        m_X.Click(menu->x + menu->width / 2, menu->y + (item - 1) * row + row / 2);
        ASSERT_TRUE(PopupClosed(*menu));
    }

    // Pure blue pixels (the crop selections' pen) in a region.
    static long SelectionPixels(QImage const& shot, QRect r)
    {
        long n = 0;
        for (int y = std::max(0, r.top()); y <= std::min(shot.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(shot.width() - 1, r.right()); ++x) {
                QRgb const c = shot.pixel(x, y);
                n += qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) > 220 ? 1 : 0;
            }
        return n;
    }

    // Every TIFF of the job is w x h.
    bool AllTiffsAre(QSize size)
    {
        std::vector<std::string> const files = TiffFiles();
        if (files.size() != 4)
            return false;
        for (std::string const& f : files)
            if (TiffSize(TiffFolder() / f) != size)
                return false;
        return true;
    }

    // The page operation of a button: its question (read as `question`),
    // then the dialog.
    std::optional<e2e::SXWindow> OpenOperation(int button, std::string const& question, std::string const& dialog)
    {
        // One click once it shows enabled (the selection's view has followed
        // the click that made it), whichever window was active.
        if (!WaitButtonEnabled("the operation's button", button))
            return std::nullopt;
        ClickMainPane(button);
        // The operation's question after the button's one click.
        if (!AnswerQuestion({question}, "Return", "the operation's question"))
            return std::nullopt;
        std::optional<e2e::SXWindow> w = WaitWindow(dialog);
        if (w)
            WaitFocus(*w);
        return w;
    }

    // The height of the menu a popup of a window opens (closed again by Escape).
    int PopupMenuHeight(e2e::SXWindow const& w, SLayout const& layout, int pane)
    {
        std::optional<e2e::SXWindow> menu = OpenPopup(w, layout, pane, 1);
        if (!menu)
            return 0;
        m_X.Key("Escape");
        PopupClosed(*menu);
        return menu->height;
    }

    // A separation's row of the page list (row 0 is the page, 1.. its
    // separations), clicked once. The click is judged by the row: done once
    // the list shows that separation selected alone (the list's own state,
    // read off its rows). Anything else the list shows (a selection redrawn
    // in the active colour as the window takes the keyboard, whatever the
    // click hit) fails the step. Then the view settles.
    void ClickPageListRow(int row)
    {
        QRect const list = MainPaneRect(321);
        Settled(list);
        m_X.Click(list.left() + 80, list.top() + 8 + row * kListRow);
        auto alone = [row](std::string const& r) {
            if (int(r.size()) <= row || r[size_t(row)] != 'S')
                return false;
            for (size_t i = 1; i < r.size(); ++i)
                if (int(i) != row && r[i] == 'S')
                    return false;
            return true;
        };
        AwaitListRows("row " + std::to_string(row) + " of the page list selected alone by the click", alone, 60s);
        Settled(MainPaneRect(241));
    }

    // The message window, read as the text (ReadMessage), does not read as
    // the near miss: the reading tells a text apart from one that differs
    // in a word.
    bool MessageReadsApart(e2e::SXWindow const& w, std::string const& text, std::string const& nearMiss,
                           std::string const& name)
    {
        QImage shown;
        if (ReadMessage(w, {text}, name, 32000, &shown) < 0)
            return false;
        double const miss = TextDistance(shown, e2e::LabelPicture(nearMiss, shown.size()));
        Reading("message", name + " near miss", Share(miss));
        EXPECT_GE(miss, kTextRead) << "the message reads as well as: " << nearMiss;
        return miss >= kTextRead;
    }

    static std::string Rows(std::vector<bool> const& rows)
    {
        std::string text;
        for (bool on : rows)
            text += on ? '1' : '0';
        return text;
    }

    // A menu's items as the first opening after a dialog shows them, and as
    // a second opening does; the two agree, and some item is enabled.
    void MenuRightAfterDialog(std::string const& title)
    {
        int const rows = kMenus[size_t(MenuIndex(title))].items;
        std::optional<e2e::SXWindow> menu = OpenMenu(title);
        ASSERT_TRUE(menu);
        std::vector<bool> const first = EnabledRows(*menu, rows);
        KeepScreen("walk-ops-menu-" + title + "-after-dialog.png");
        m_X.Key("Escape");
        ASSERT_TRUE(WaitUntil("the menu to close", [&] { return NoPopups(); }));
        menu = OpenMenu(title);
        ASSERT_TRUE(menu);
        std::vector<bool> const second = EnabledRows(*menu, rows);
        m_X.Key("Escape");
        ASSERT_TRUE(WaitUntil("the menu to close", [&] { return NoPopups(); }));
        Reading("menu-after-dialog", title, Rows(first) + "," + Rows(second));
        EXPECT_EQ(Rows(first), Rows(second)) << "the " << title << " menu's first opening after the dialog";
        EXPECT_NE(Rows(second).find('1'), std::string::npos) << "no item of " << title << " enabled";
    }

    // The program's windows other than the main window and the menus: the
    // palettes, by name.
    std::multiset<std::string> Palettes()
    {
        std::multiset<std::string> names;
        unsigned long const main = MainWindow().id;
        for (e2e::SXWindow const& w : m_X.Windows())
            if (!w.overrideRedirect && w.id != main && !w.name.empty())
                names.insert(w.name);
        return names;
    }
    static std::string Names(std::multiset<std::string> const& names)
    {
        std::string text;
        for (std::string const& n : names)
            text += "[" + n + "]";
        return text;
    }

    // The names of the TIFF files directly in a folder.
    static std::set<std::string> TifNames(fs::path const& folder)
    {
        std::error_code ec;
        std::set<std::string> names;
        for (fs::directory_entry const& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ".tif")
                names.insert(e.path().filename().string());
        return names;
    }

};

TEST_F(OperatorOperations, CropModifyAndSelectionSets)
{
    struct SStep {
        char const* name;
        std::function<void()> body;
    };
    SLayout const crop = ReadLayout(32500);
    SLayout const selectionPalette = ReadLayout(6400);
    SLayout const modify = ReadLayout(19200);
    QImage plain;
    QRect drawn;
    std::vector<SStep> const steps = {
        {"start: the main window and the sample's page", [&] {
             StartProgram();
             QRect const page = MainPaneRect(241);
             ASSERT_TRUE(WaitUntil("the sample's first page drawn", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200;
             }, 60s));
             ASSERT_TRUE(AllTiffsAre(QSize(1240, 1748))) << "the sample is not the page it should be";
             // The menu bar's height, learnt from where a menu opens, places the panes.
             ASSERT_TRUE(OpenMenu("File"));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menu to close", [&] { return NoPopups(); }));
             plain = Settled(page);
         }},
        {"selection set: <New...> in the Selection palette names a new set", [&] {
             ASSERT_TRUE(ChooseItem("Window", 14));
             std::optional<e2e::SXWindow> palette = WaitWindow("Selection");
             ASSERT_TRUE(palette);
             KeepScreen("walk-ops-selection-palette-first.png");
             // Default, <New...>
             ChoosePopupItem(*palette, selectionPalette, 10, 2, 2);
             std::optional<e2e::SXWindow> name = WaitWindow("Selection Set Name");
             ASSERT_TRUE(name) << DescribeWindows();
             ASSERT_TRUE(WaitFocus(*name));
             ASSERT_TRUE(m_X.Type("Walk marks"));
             m_X.Key("Return");
             ASSERT_TRUE(WaitGone("Selection Set Name"));
             // The palette out of the menu bar's way, by its title strip.
             palette = FindWindow("Selection");
             ASSERT_TRUE(palette);
             m_X.Drag(palette->x + palette->width / 2, palette->y + 6, 1100, 800);
             ASSERT_TRUE(WaitUntil("the palette moved", [&] {
                 std::optional<e2e::SXWindow> p = FindWindow("Selection");
                 return p && p->y > 400;
             }));
         }},
        {"selection: a rectangle drawn with the selection tool into the set", [&] {
             ASSERT_TRUE(ChooseItem("Tools", 2));
             QRect const view = MainPaneRect(241);
             // Click, move, click: the rubber band between the two clicks;
             // at actual pixels a screen pixel is a page pixel.
             drawn = QRect(QPoint(view.left() + 100, view.top() + 100), QSize(200, 160));
             m_X.Click(drawn.left(), drawn.top());
             m_X.MoveTo(drawn.left() + 100, drawn.top() + 80);
             m_X.MoveTo(drawn.left() + drawn.width(), drawn.top() + drawn.height());
             m_X.Click(drawn.left() + drawn.width(), drawn.top() + drawn.height());
             // The program's own record of the selection: the palette's
             // fields give its size (inches at 300 dpi) once it is made.
             std::optional<e2e::SXWindow> palette = FindWindow("Selection");
             ASSERT_TRUE(palette);
             auto field = [&](int pane) { return selectionPalette.panes.at(pane).translated(palette->x, palette->y).adjusted(3, 2, -3, -2); };
             auto reads = [](double inches) {
                 return [inches](std::string const& t) { return std::abs(NumberOf(t) - inches) < 0.0002; };
             };
             std::string const width = AwaitWindowText(*palette, field(85), kNumber, reads(drawn.width() / 300.0),
                                                       "the selection's width in the Selection palette");
             std::string const height = AwaitWindowText(*palette, field(86), kNumber, reads(drawn.height() / 300.0),
                                                        "the selection's height in the Selection palette");
             Reading("selection", "palette", width + "," + height);
             // Then the view: its blue pen round the rectangle.
             QImage shot;
             long const pen = ReadShown<long>(
                 "the selection drawn in the view", view,
                 [&](QImage const& now) { return SelectionPixels(now, view) - SelectionPixels(plain, view); },
                 [](long const& n) { return n > 300; }, 20s, &shot);
             Keep(shot, "walk-ops-selection.png");
             ASSERT_GT(pen, 300) << "no selection in sight";
             ASSERT_TRUE(ChooseItem("Tools", 1)); // the hand: the selection is stored with its set
         }},
        {"crop by the selection: the dialog offers it, the files take its size", [&] {
             std::optional<e2e::SXWindow> dialog = OpenOperation(3215, kCropQuestion, "Crop");
             ASSERT_TRUE(dialog) << DescribeWindows();
             Settled(QRect(dialog->x, dialog->y, dialog->width, dialog->height));
             KeepScreen("walk-ops-crop-selection-dialog.png");
             // None, Last Selection, Walk marks: the set of the drawn rectangle.
             ChoosePopupItem(*dialog, crop, 1, 3, 3);
             Settled(QRect(dialog->x, dialog->y, dialog->width, dialog->height));
             KeepScreen("walk-ops-crop-selection-chosen.png");
             ClickPaneOf(*dialog, 32500, 17); // OK for all
             Answer(kCropFinal);
             QSize const asked(drawn.width(), drawn.height());
             // The rectangle is closed: its right and bottom edges are inside.
             QSize const expected = asked + QSize(1, 1);
             WaitUntil("the cropped files", [&] { return AllTiffsAre(expected); }, 60s);
             QSize const got = TiffSize(TiffFolder() / "Sample_Tiff_C.tif");
             Reading("crop", "selection",
                     std::to_string(got.width()) + "," + std::to_string(got.height()) + "," +
                         std::to_string(asked.width()) + "," + std::to_string(asked.height()));
             ASSERT_TRUE(AllTiffsAre(expected)) << "got " << got.width() << "x" << got.height();
         }},
        {"modify: a colour the file name cannot carry is refused, then written by a new file name", [&] {
             ClickPageListRow(2); // Black: Sample_Tiff_K.tif
             std::optional<e2e::SXWindow> dialog = OpenOperation(327, kModifyQuestion, "Modify Separations");
             ASSERT_TRUE(dialog) << DescribeWindows();
             TypeInto(*dialog, modify, 11, "Reflex Blue");
             ClickPaneOf(*dialog, 19200, 15); // OK
             // The input reads the colour from the file name: refused, and asked again.
             std::optional<e2e::SXWindow> warning = WaitWindow("Quarryview");
             ASSERT_TRUE(warning) << "the colour was taken without a word: " << DescribeWindows();
             KeepScreen("walk-ops-modify-refused.png");
             ASSERT_TRUE(AnswerMessage(*warning, {kModifyRefusal}, "the modify refusal"));
             ASSERT_TRUE(dialog = WaitWindow("Modify Separations"));
             ASSERT_TRUE(WaitFocus(*dialog));
             // A new name for the file, the old one gone: not over the source,
             // the source deleted.
             ClickPaneOf(*dialog, 19200, 13);
             ClickPaneOf(*dialog, 19200, 14);
             TypeInto(*dialog, modify, 12, "Sample_Tiff_Reflex Blue.tif");
             Settled(QRect(dialog->x, dialog->y, dialog->width, dialog->height));
             KeepScreen("walk-ops-modify-renamed.png");
             ClickPaneOf(*dialog, 19200, 15);
             Answer(kModifyFinal);
             ASSERT_TRUE(WaitUntil("the file renamed", [&] {
                 return fs::exists(TiffFolder() / "Sample_Tiff_Reflex Blue.tif") &&
                        !fs::exists(TiffFolder() / "Sample_Tiff_K.tif");
             }));
             EXPECT_EQ(TiffSize(TiffFolder() / "Sample_Tiff_Reflex Blue.tif"), QSize(201, 161));
             ASSERT_TRUE(ChooseItem("Job", 2)); // Full Refresh
             Settled(MainPaneRect(321));
             KeepScreen("walk-ops-modify-refreshed.png");
             // The names read back, each from the Modify dialog's colour field:
             // the refresh selected the page's four separations, whose dialogs
             // come one after the other; nothing is changed (the last question
             // is cancelled).
             std::vector<std::string> names;
             dialog = OpenOperation(327, kModifyQuestion, "Modify Separations");
             ASSERT_TRUE(dialog) << DescribeWindows();
             for (int sep = 0; sep < 4; ++sep) {
                 ASSERT_TRUE(dialog) << DescribeWindows();
                 ASSERT_TRUE(WaitFocus(*dialog));
                 QRect const f = modify.panes.at(11).translated(dialog->x, dialog->y);
                 // Copied once; the clipboard holds the last dialog's name
                 // until the program has taken the copy (the four names here
                 // differ), so the new one is waited for.
                 std::string const previous = names.empty() ? std::string() : names.back();
                 std::string text;
                 m_X.Click(f.center().x(), f.center().y());
                 m_X.Key("a", {"ctrl"});
                 m_X.Key("c", {"ctrl"});
                 WaitUntil("the colour name copied from the dialog", [&] {
                     text = ClipboardText();
                     return !text.empty() && text != previous;
                 });
                 names.push_back(text);
                 unsigned long const was = dialog->id;
                 ClickPaneOf(*dialog, 19200, 15); // OK, as it stands
                 if (sep == 3)
                     break;
                 ASSERT_TRUE(WaitUntil("the next separation's dialog", [&] {
                     dialog = FindWindow("Modify Separations");
                     return dialog && dialog->id != was;
                 }));
             }
             Answer(kModifyFinal, "Escape"); // cancelled
             std::string renamed;
             for (std::string const& n : names)
                 if (n != "Cyan" && n != "Magenta" && n != "Yellow" && n != "Black")
                     renamed += (renamed.empty() ? "" : "|") + n;
             Reading("modify", "refresh", renamed);
             std::string all;
             for (std::string const& n : names)
                 all += "[" + n + "]";
             EXPECT_EQ(renamed, "Reflex Blue") << "names read back: " << all;
         }},
        {"crop typed: a rectangle typed in inches, on the Cyan separation", [&] {
             ClickPageListRow(1); // Cyan alone
             std::optional<e2e::SXWindow> dialog = OpenOperation(3215, kCropQuestion, "Crop");
             ASSERT_TRUE(dialog) << DescribeWindows();
             // None: the typed rectangle (inches, the input's unit, 300 dpi).
             ChoosePopupItem(*dialog, crop, 1, 1, 3);
             TypeInto(*dialog, crop, 83, "0.1");
             TypeInto(*dialog, crop, 84, "0.1");
             TypeInto(*dialog, crop, 85, "0.3");
             TypeInto(*dialog, crop, 86, "0.2");
             Settled(QRect(dialog->x, dialog->y, dialog->width, dialog->height));
             KeepScreen("walk-ops-crop-typed-dialog.png");
             ClickPaneOf(*dialog, 32500, 15); // OK
             Answer(kCropFinal);
             QSize const asked(90, 60);
             QSize const expected = asked + QSize(1, 1);
             fs::path const cyan = TiffFolder() / "Sample_Tiff_C.tif";
             QSize got;
             WaitUntil("the cropped file", [&] { return (got = TiffSize(cyan)) == expected; }, 60s);
             Reading("crop", "typed",
                     std::to_string(got.width()) + "," + std::to_string(got.height()) + "," +
                         std::to_string(asked.width()) + "," + std::to_string(asked.height()));
             ASSERT_EQ(got, expected);
             // The other separations are as the selection's crop left them.
             for (char const* other : {"Sample_Tiff_M.tif", "Sample_Tiff_Reflex Blue.tif", "Sample_Tiff_Y.tif"})
                 EXPECT_EQ(TiffSize(TiffFolder() / other), QSize(201, 161)) << other;
         }},
        {"selection set: chosen again after a restart", [&] {
             QuitByMenu();
             if (HasFatalFailure())
                 return;
             RestartAndLogOn();
             if (HasFatalFailure())
                 return;
             // The crop dialog offers None, the last selection (the current
             // rectangle of the set chosen at the session's start: the scratch
             // set starts empty, so it comes from the named set chosen again)
             // and every saved set that holds rectangles: Walk marks.
             ClickPageListRow(1);
             std::optional<e2e::SXWindow> dialog = OpenOperation(3215, kCropQuestion, "Crop");
             ASSERT_TRUE(dialog) << DescribeWindows();
             int const one = PopupMenuHeight(*dialog, crop, 80) / 5; // the units' five rows
             int const sets = PopupMenuHeight(*dialog, crop, 1);
             KeepScreen("walk-ops-selection-set-restart.png");
             ASSERT_GT(one, 0);
             int const rows = int(std::lround(double(sets) / one));
             Reading("selectionset", "restart", rows == 3 ? "1" : "0");
             EXPECT_EQ(rows, 3) << "sets' menu " << sets << " px high, a row " << one;
             if (FindWindow("Crop"))
                 ClickPaneOf(*dialog, 32500, 16); // Cancel: nothing is cropped
             ASSERT_TRUE(WaitGone("Crop"));
         }},
        {"output with the move option off: the job still leaves the input for the output folder", [&] {
             // Output files on, to a folder of the walk; the box that puts
             // the files straight into the output folder ("Move files out of
             // sub-folders") is left off, as a new input has it.
             fs::path const output = m_Root / "output";
             fs::create_directories(output);
             // The typed crop left Cyan a size of its own: the scan lists it
             // as a job apart from the other three separations, and Output
             // takes the current job alone. What is read is how many of the
             // output job's files are still in the input.
             std::set<std::string> const before = TifNames(TiffFolder());
             ASSERT_EQ(before.size(), 4u) << "the sample's files are not all in the input";
             ASSERT_TRUE(ChooseItem("Manage", 1));
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             ASSERT_TRUE(WaitFocus(*inputs));
             std::optional<e2e::SXWindow> tiff = OpenTiffInput(*inputs);
             ASSERT_TRUE(tiff);
             ASSERT_TRUE(WaitFocus(*tiff));
             SLayout const dialog = ReadLayout(7500);
             QRect const whole(tiff->x, tiff->y, tiff->width, tiff->height);
             QRect const tabs = dialog.panes.at(9).translated(tiff->x, tiff->y);
             QImage const general = Settled(whole);
             m_X.Click(tabs.left() + 125, tabs.center().y()); // Backup & Output
             ASSERT_TRUE(WaitChanged("the Backup & Output tab", general, whole.adjusted(0, 40, 0, 0), 200));
             QRect const box = dialog.panes.at(211).translated(tiff->x, tiff->y);
             QRect const field = dialog.panes.at(213).translated(tiff->x, tiff->y);
             QImage const off = Settled(whole);
             m_X.Click(box.left() + 8, box.center().y()); // Output files
             ASSERT_TRUE(WaitChanged("the output folder's field enabled", off, field, 30));
             m_X.Click(field.center().x(), field.center().y());
             m_X.Key("a", {"ctrl"});
             QImage const empty = Screen();
             ASSERT_TRUE(m_X.Type(output.string()));
             ASSERT_TRUE(WaitChanged("the typed output folder", empty, field, 30));
             Keep(Settled(whole).copy(whole), "walk-ops-output-move-off.png");
             ClickPaneOf(*tiff, 7500, 2); // OK
             ASSERT_TRUE(WaitGone("TIFF Input"));
             ClickPaneOf(*inputs, 5000, 6); // Done
             ASSERT_TRUE(WaitGone("Inputs"));
             // Output (the main window's button: to the input's output
             // folder), one click whichever window was active; the program's
             // question on the way is read and answered yes.
             ASSERT_TRUE(WaitButtonEnabled("Output", 317));
             ClickMainPane(317);
             AnswerQuestionsUntil("the job's files in the output folder", {kOutputQuestion},
                                  [&] { return !TifNames(output).empty(); });
             // The output runs on the program's main thread: once its menus
             // answer, it has ended.
             ASSERT_TRUE(WaitUntil("the questions to go", [&] { return !FindQuestion(); }));
             MainWindowAnswers();
             std::set<std::string> const out = TifNames(output), in = TifNames(TiffFolder());
             int left = 0;
             for (std::string const& name : out) {
                 EXPECT_TRUE(before.count(name)) << name << " in the output folder was not the input's";
                 left += in.count(name) ? 1 : 0;
             }
             Reading("output-move-off", "input folder", std::to_string(left));
             // Output moves a job out of its input whatever that box says:
             // the box only decides whether sub-folders are kept.
             EXPECT_EQ(left, 0) << out.size() << " files output, " << left << " of them still in the input";
             EXPECT_EQ(out.size() + in.size(), before.size()) << "files output and left do not add up to the job's";
         }},
    };
    for (SStep const& s : steps)
        if (!Step(s.name, s.body))
            break;
}

TEST_F(OperatorOperations, CancelledRotateModifysRefusalAndMenusAfterADialog)
{
    struct SStep {
        char const* name;
        std::function<void()> body;
    };
    SLayout const modify = ReadLayout(19200);
    QRect page;
    QImage shown;
    std::multiset<std::string> palettes;
    // The page is on view, in colour, with the palettes it came with.
    auto pageStillOnView = [&](std::string const& after) {
        ASSERT_TRUE(WaitUntil("the page on view " + after, [&] {
            QImage const shot = Screen();
            return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200;
        }));
        // What changed on the page is only noted: a view that has just
        // opened may still be refining its picture.
        QImage const now = Settled(page);
        Reading("rotate-cancel", after, std::to_string(Changed(shown, now, page)));
        shown = now;
        EXPECT_EQ(Names(Palettes()), Names(palettes)) << "the palettes " << after;
    };
    std::vector<SStep> const steps = {
        {"start: the main window and the sample's page", [&] {
             StartProgram();
             page = MainPaneRect(241);
             ASSERT_TRUE(WaitUntil("the sample's first page drawn", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200;
             }, 60s));
             ASSERT_TRUE(OpenMenu("File"));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menu to close", [&] { return NoPopups(); }));
             page = OpenPage();
             shown = Settled(page);
             palettes = Palettes();
         }},
        {"rotate: Cancel at its question keeps the page on view and the palettes", [&] {
             // Pressed off its middle, where the next step presses it: two
             // presses in one place come to the button as a double click.
             // One click once it shows enabled, then its question.
             ASSERT_TRUE(WaitButtonEnabled("Rotate", 3212));
             ClickMainPane(3212, QPoint(10, 10));
             ASSERT_TRUE(WaitUntil("the rotate question after one click", [&] { return FindQuestion().has_value(); }));
             KeepScreen("walk-ops-rotate-question.png");
             ASSERT_TRUE(AnswerQuestion({kRotateQuestion}, "Escape", "the rotate question"));
             pageStillOnView("after the question's Cancel");
         }},
        {"rotate: Cancel in its dialog keeps the page on view and the palettes", [&] {
             std::optional<e2e::SXWindow> dialog = OpenOperation(3212, kRotateQuestion, "Rotate Separations");
             ASSERT_TRUE(dialog) << DescribeWindows();
             ClickPaneOf(*dialog, 19400, 16); // Cancel
             ASSERT_TRUE(WaitGone("Rotate Separations"));
             pageStillOnView("after the dialog's Cancel");
         }},
        {"modify: the refusal of a colour the greyed file name cannot carry says what to do", [&] {
             ClickPageListRow(2); // Black: Sample_Tiff_K.tif
             std::optional<e2e::SXWindow> dialog = OpenOperation(327, kModifyQuestion, "Modify Separations");
             ASSERT_TRUE(dialog) << DescribeWindows();
             TypeInto(*dialog, modify, 11, "Reflex Blue");
             ClickPaneOf(*dialog, 19200, 15); // OK, the source overwritten (its file name greyed)
             std::optional<e2e::SXWindow> warning = WaitWindow("Quarryview");
             ASSERT_TRUE(warning) << "the colour was taken without a word: " << DescribeWindows();
             // Read apart from the same refusal with one colour name otherwise.
             ASSERT_TRUE(MessageReadsApart(*warning, kModifyRefusal,
                                           "This input reads the Color Name from the File Name: the File Name "
                                           "'Sample_Tiff_K.tif' gives the Color Name 'Black'.\n"
                                           "To name the separation 'Reflex Blue', untick 'Overwrite the source "
                                           "separation' and enter a File Name that gives it, or enter the Color "
                                           "Name 'Black'.",
                                           "modify-refusal"));
             KeepScreen("walk-ops-modify-refusal-read.png");
             ASSERT_TRUE(AnswerMessage(*warning, {kModifyRefusal}, "the modify refusal"));
             ASSERT_TRUE(dialog = WaitWindow("Modify Separations"));
             ClickPaneOf(*dialog, 19200, 16); // Cancel: nothing changes
             ASSERT_TRUE(WaitGone("Modify Separations"));
             EXPECT_TRUE(fs::exists(TiffFolder() / "Sample_Tiff_K.tif"));
         }},
        {"menus: Edit after a cancelled Import Spectral Data shows its items as they are", [&] {
             ASSERT_TRUE(ChooseItem("File", 4)); // Import Spectral Data...
             std::optional<e2e::SXWindow> chooser = WaitWindow("Open");
             ASSERT_TRUE(chooser);
             ASSERT_TRUE(WaitFocus(*chooser));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitGone("Open"));
             MenuRightAfterDialog("Edit");
         }},
        {"menus: Manage after a cancelled Open Folder with Filter shows its items as they are", [&] {
             ASSERT_TRUE(ChooseItem("File", 1)); // Open Folder with Filter...
             std::optional<e2e::SXWindow> chooser;
             ASSERT_TRUE(WaitUntil("the folder chooser", [&] {
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (!w.overrideRedirect && w.id != MainWindow().id && !palettes.count(w.name) && !w.name.empty())
                         return (chooser = w), true;
                 return false;
             }));
             ASSERT_TRUE(WaitFocus(*chooser));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitGone(chooser->name));
             MenuRightAfterDialog("Manage");
         }},
    };
    for (SStep const& s : steps)
        if (!Step(s.name, s.body))
            break;
}

} // namespace

