// The operator's walk through the windows kept in place: the event log,
// palettes' first places (at a later start too, a tool chosen afterwards),
// the page view across dialogs, the page list and the keyboard (fixture and
// helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

#include <sstream>

namespace {

using namespace qvwalk;

class OperatorWindows : public OperatorWalk {
protected:
    // The sample's page on view: its cyan and magenta in the page view.
    bool PageOnView()
    {
        QRect const page = MainPaneRect(241);
        QImage const shot = Screen();
        return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
               InkPixels(shot, page, e2e::Ink::Magenta) > 200;
    }
    void ViewByButton()
    {
        // One click once it shows enabled (the input's scan has listed the
        // job), whichever window was active.
        if (PageOnView())
            return; // (the button is greyed while its page is on view)
        ASSERT_TRUE(WaitButtonEnabled("View", 325));
        ClickMainPane(325);
        ASSERT_TRUE(WaitUntil("the page on view by the View button's one click", [&] { return PageOnView(); }));
    }
    // After a dialog closed: the page is still on view when its inks stay
    // in the view once the screen has settled.
    bool StillOnView()
    {
        QRect const page = MainPaneRect(241);
        Settled(page);
        return PageOnView();
    }
    // Measurement Tools and Dot Gain left open at a quit; the next start
    // places them apart, the tools palette at its tool row alone (no tool
    // chosen yet). Tools > Object Measurement 1D grows it down by its
    // read-out, in place: it covers no part of Dot Gain, nor Dot Gain's
    // title strip, by which the operator moves it. Both are closed again.
    void AToolChosenAtALaterStart()
    {
        std::string const tools = "Measurement Tools", dot = "Dot Gain";
        constexpr int kTitleStrip = 16; // the palettes' caption bar
        ASSERT_TRUE(ChooseItem("Tools", 3));
        ASSERT_TRUE(WaitWindow(tools));
        ASSERT_TRUE(ChooseItem("Window", 13));
        ASSERT_TRUE(WaitWindow(dot));
        QuitByMenu();
        ASSERT_FALSE(HasFatalFailure());
        RestartAndLogOn();
        ASSERT_FALSE(HasFatalFailure());
        QRect const page = MainPaneRect(241);
        std::optional<e2e::SXWindow> t, d;
        ASSERT_TRUE(WaitUntil("the page on view with both palettes up", [&] {
            t = FindWindow(tools);
            d = FindWindow(dot);
            QImage const shot = t && d ? Screen() : QImage();
            return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                   InkPixels(shot, page, e2e::Ink::Magenta) > 200;
        }, 60s));
        ASSERT_NO_FATAL_FAILURE(ExpectFirstPlaceBesideMain(*t));
        ASSERT_NO_FATAL_FAILURE(ExpectFirstPlaceBesideMain(*d));
        ASSERT_TRUE((t = FindWindow(tools)) && (d = FindWindow(dot)));
        QRect const small = Frame(*t), dotAt = Frame(*d);
        Reading("later-start", tools + ", no tool", Describe(small));
        Reading("later-start", dot + ", no tool", Describe(dotAt));
        EXPECT_FALSE(small.intersects(dotAt)) << "'" << tools << "' at " << Describe(small) << " and '" << dot
                                              << "' at " << Describe(dotAt) << " cover one another";

        ASSERT_TRUE(ChooseItem("Tools", 7)); // Object Measurement 1D
        ASSERT_TRUE(WaitUntil("the tools palette grown by its read-out", [&] {
            t = FindWindow(tools);
            return t && t->height > small.height();
        }));
        std::optional<e2e::SXWindow> last;
        ASSERT_TRUE(WaitUntil("the palettes' places settled", [&] {
            t = FindWindow(tools);
            d = FindWindow(dot);
            bool const same = t && d && last && Frame(*t) == Frame(*last);
            last = t;
            return same;
        }));
        Keep(Screen(), SizedName("walk-later-start-tool-chosen"));
        QRect const grown = Frame(*t), dotNow = Frame(*d);
        QRect const strip(dotNow.x(), dotNow.y(), dotNow.width(), kTitleStrip);
        Reading("later-start", tools + ", a tool chosen", Describe(grown));
        Reading("later-start", dot + ", a tool chosen", Describe(dotNow));
        EXPECT_EQ(grown.topLeft(), small.topLeft()) << "'" << tools << "' moved as it grew, to " << Describe(grown);
        EXPECT_FALSE(grown.intersects(dotNow)) << "'" << tools << "' grown to " << Describe(grown) << " covers '" << dot
                                               << "' at " << Describe(dotNow) << " by "
                                               << Describe(grown.intersected(dotNow));
        EXPECT_FALSE(grown.intersects(strip)) << "'" << tools << "' grown to " << Describe(grown) << " covers '"
                                              << dot << "''s title strip " << Describe(strip);

        ASSERT_TRUE(ChooseItem("Window", 13));
        ASSERT_TRUE(WaitGone(dot));
        ASSERT_TRUE(t = FindWindow(tools));
        m_X.Click(t->x + 8, t->y + 8); // its close box, at the left of its title strip
        ASSERT_TRUE(WaitGone(tools));
    }
    int CountFiles(fs::path const& folder, std::string const& extension)
    {
        std::error_code ec;
        int n = 0;
        for (fs::directory_entry const& e : fs::directory_iterator(folder, ec))
            n += e.path().extension() == extension ? 1 : 0;
        return n;
    }
    fs::path m_Output;
};

TEST_F(OperatorWindows, WindowsStayWhereTheOperatorLeftThem)
{
    m_Output = m_Root / "output";
    fs::create_directories(m_Output);
    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"menu bar: its height learnt from the File menu",
         [&] {
             ASSERT_TRUE(OpenMenu("File"));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
         }},
        {"palette: the measuring tools open beside the main window, not over its menu bar",
         [&] {
             ASSERT_TRUE(ChooseItem("Tools", 3));
             std::optional<e2e::SXWindow> tools = WaitWindow("Measurement Tools");
             ASSERT_TRUE(tools);
             e2e::SXWindow const main = MainWindow();
             int const barBottom = main.y + m_BarHeight;
             Reading("palette-top", "Measurement Tools", std::to_string(tools->y) + "," + std::to_string(barBottom));
             Keep(Settled(QRect(tools->x, tools->y, tools->width, tools->height)), "walk-windows-palette.png");
             QRect const bar(main.x, main.y, main.width, m_BarHeight);
             EXPECT_FALSE(QRect(tools->x, tools->y, tools->width, tools->height).intersects(bar))
                 << "the palette lies over the menu bar: palette at " << tools->x << "," << tools->y;
             // The menu bar still answers a click on its first title.
             MainWindowAnswers();
             // Closed by the close box at the left of its title strip.
             m_X.Click(tools->x + 8, tools->y + 8);
             ASSERT_TRUE(WaitGone("Measurement Tools"));
         }},
        {"view: the job's page by the View button", [&] { ViewByButton(); }},
        {"users: the page stays on view after the user manager",
         [&] {
             ASSERT_TRUE(ChooseItem("Manage", 4));
             std::optional<e2e::SXWindow> users = WaitWindow("Users");
             ASSERT_TRUE(users);
             ASSERT_TRUE(WaitFocus(*users));
             ClickPaneOf(*users, 29200, 6); // Done
             ASSERT_TRUE(WaitGone("Users"));
             bool const kept = StillOnView();
             Reading("view-kept", "Users", kept ? "1" : "0");
             EXPECT_TRUE(kept) << "the page left the view with the user manager";
         }},
        {"options: the page stays on view after Options' OK",
         [&] {
             ASSERT_TRUE(ChooseItem("Edit", 2));
             std::optional<e2e::SXWindow> options = WaitWindow("Options");
             ASSERT_TRUE(options);
             ASSERT_TRUE(WaitFocus(*options));
             // Its Inputs tab, the second, kept as a picture.
             QRect const tabs = ReadLayout(4000).panes.at(2).translated(options->x, options->y);
             QRect const dialog(options->x, options->y, options->width, options->height);
             QImage const first = Settled(dialog);
             m_X.Click(tabs.left() + tabs.width() * 3 / 10, tabs.center().y());
             ASSERT_TRUE(WaitChanged("the Inputs tab", first, dialog.adjusted(0, 40, 0, -50), 200));
             Keep(Settled(dialog).copy(dialog), "walk-windows-options-inputs.png");
             ClickPaneOf(*options, 4000, 3); // OK
             ASSERT_TRUE(WaitGone("Options"));
             bool const kept = StillOnView();
             Reading("view-kept", "Options", kept ? "1" : "0");
             EXPECT_TRUE(kept) << "the page left the view with Options' OK";
         }},
        {"dialogs: the page stays on view after Sites, Page Setups and the Event Log (by Escape)",
         [&] {
             struct SDialog {
                 int item;
                 char const* window;
             } const dialogs[] = {{5, "Sites"}, {6, "Held Page Setups"}, {7, "Event Log"}};
             for (SDialog const& d : dialogs) {
                 SCOPED_TRACE(d.window);
                 ASSERT_TRUE(ChooseItem("Manage", d.item));
                 std::optional<e2e::SXWindow> w = WaitWindow(d.window);
                 ASSERT_TRUE(w);
                 ASSERT_TRUE(WaitFocus(*w));
                 m_X.Key("Escape");
                 ASSERT_TRUE(WaitGone(d.window));
                 if (!StillOnView()) {
                     ADD_FAILURE() << "the page left the view with " << d.window;
                     ASSERT_NO_FATAL_FAILURE(ViewByButton());
                 }
             }
         }},
        {"input dialog: a file as the input folder refused, the keyboard back in the dialog",
         [&] {
             ASSERT_TRUE(ChooseItem("Manage", 1));
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             std::optional<e2e::SXWindow> tiff = OpenTiffInput(*inputs);
             ASSERT_TRUE(tiff);
             // Typed only once the dialog has the keyboard: before, the keys
             // reach the manager beneath and the path is lost.
             ASSERT_TRUE(WaitFocus(*tiff));
             QRect const field = ReadLayout(7500).panes.at(102).translated(tiff->x, tiff->y);
             QImage const folder = Settled(field);
             m_X.Click(field.center().x(), field.center().y());
             m_X.Key("a", {"ctrl"});
             ASSERT_TRUE(m_X.Type("/etc/passwd"));
             ASSERT_TRUE(WaitChanged("the typed path in the folder field", folder, field, 30));
             ClickPaneOf(*tiff, 7500, 2); // OK
             std::optional<e2e::SXWindow> alert;
             ASSERT_TRUE(WaitUntil("the refusal", [&] {
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (!w.overrideRedirect && w.id != tiff->id && w.id != inputs->id && w.id != MainWindow().id)
                         alert = w;
                 return alert.has_value();
             }));
             ASSERT_TRUE(WaitFocus(*alert));
             Keep(Settled(QRect(alert->x, alert->y, alert->width, alert->height)), "walk-windows-not-a-folder.png");
             // The refusal names the file by its path, as a folder's is shown.
             ASSERT_TRUE(AnswerMessage(*alert, {"The Input Folder names a file, not a folder.\n  /etc/passwd/"},
                                       "the refusal"));
             // The keyboard is the dialog's again: Escape cancels it.
             ASSERT_TRUE(WaitFocus(*tiff));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitGone("TIFF Input"));
             ClickPaneOf(*inputs, 5000, 6); // Done
             ASSERT_TRUE(WaitGone("Inputs"));
         }},
        {"input: output switched on for the TIFF input, to a folder of the walk",
         [&] {
             ASSERT_TRUE(ChooseItem("Manage", 1));
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             std::optional<e2e::SXWindow> tiff = OpenTiffInput(*inputs);
             ASSERT_TRUE(tiff);
             SLayout const dialog = ReadLayout(7500);
             // The second tab, "Backup & Output".
             QRect const tabs = dialog.panes.at(9).translated(tiff->x, tiff->y);
             QImage const before = Screen();
             m_X.Click(tabs.left() + 125, tabs.center().y());
             ASSERT_TRUE(WaitChanged("the output tab", before, QRect(tiff->x, tiff->y + 40, tiff->width, 200), 200));
             QRect const box = dialog.panes.at(211).translated(tiff->x, tiff->y);
             QRect const field = dialog.panes.at(213).translated(tiff->x, tiff->y);
             QImage const off = Settled(QRect(tiff->x, tiff->y, tiff->width, tiff->height));
             m_X.Click(box.left() + 8, box.center().y()); // Output files
             ASSERT_TRUE(WaitChanged("the output field enabled", off, field, 30));
             m_X.Click(field.center().x(), field.center().y());
             m_X.Key("a", {"ctrl"});
             QImage const empty = Screen();
             ASSERT_TRUE(m_X.Type(m_Output.string()));
             ASSERT_TRUE(WaitChanged("the typed output folder", empty, field, 30));
             Keep(Settled(QRect(tiff->x, tiff->y, tiff->width, tiff->height)), "walk-windows-output-on.png");
             ClickPaneOf(*tiff, 7500, 2); // OK
             ASSERT_TRUE(WaitGone("TIFF Input"));
             ClickPaneOf(*inputs, 5000, 6); // Done
             ASSERT_TRUE(WaitGone("Inputs"));
         }},
        // (With the job still in the input: the tools palette comes with a
        // page on view, at either start.)
        {"later start: the tools palette and the navigator left open stand apart, where palettes first open",
         [&] {
             ASSERT_NO_FATAL_FAILURE(ViewByButton());
             PalettesLeftOpenAtALaterStart();
         }},
        {"later start: Measurement Tools and Dot Gain left open, a tool chosen: the tools palette grows over no "
         "part of Dot Gain",
         [&] {
             ASSERT_NO_FATAL_FAILURE(ViewByButton());
             AToolChosenAtALaterStart();
         }},
        {"approve: the job's files go to the approved folder",
         [&] {
             ASSERT_NO_FATAL_FAILURE(ViewByButton());
             ClickMainPane(3110);
             ASSERT_TRUE(AnswerQuestion({kApproveQuestion}, "Return", "the approve question"));
             ASSERT_TRUE(WaitUntil("the separations in the approved folder",
                                   [&] { return CountFiles(m_Sample / "TIFF" / "BKWApproved", ".tif") == 4; }));
         }},
        {"output: the approved job to the input's output folder",
         [&] {
             ClickMainPane(317); // Output: to the input's output folder
             // The question on the way is read and answered yes, once it
             // has the keyboard.
             AnswerQuestionsUntil("the separations in the output folder", {kOutputQuestion},
                                  [&] { return CountFiles(m_Output, ".tif") == 4; }, 20s);
             ASSERT_EQ(CountFiles(m_Output, ".tif"), 4);
         }},
        {"event log: the walk's approve and output are there, by name",
         [&] {
             ASSERT_TRUE(ChooseItem("Manage", 7));
             std::optional<e2e::SXWindow> log = WaitWindow("Event Log");
             ASSERT_TRUE(log);
             ASSERT_TRUE(WaitFocus(*log));
             QRect const view = ReadLayout(29600).panes.at(3).translated(log->x, log->y);
             Keep(Settled(QRect(log->x, log->y, log->width, log->height)), "walk-windows-event-log.png");
             // Every event selected and copied by the keys.
             m_X.Click(view.left() + 40, view.top() + 20);
             m_X.Key("a", {"ctrl"});
             m_X.Key("c", {"ctrl"});
             std::string text;
             ASSERT_TRUE(WaitUntil("the events copied", [&] { return !(text = ClipboardText()).empty(); }));
             // The sort keys are offered; Escape closes their menu.
             ClickPaneOf(*log, 29600, 2);
             std::optional<e2e::SXWindow> keys;
             ASSERT_TRUE(WaitUntil("the sort keys' menu", [&] {
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (w.overrideRedirect && w.height >= 20 && w.width >= 40)
                         keys = w;
                 return keys.has_value();
             }));
             Keep(Settled(QRect(log->x, log->y, log->width, log->height)), "walk-windows-event-log-sort.png");
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the sort keys' menu to close", [&] {
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (w.id == keys->id)
                         return false;
                 return true;
             }));
             std::istringstream lines(text);
             int named = 0;
             bool approved = false, output = false;
             for (std::string line; std::getline(lines, line);) {
                 bool const a = line.find("Approved - ") != std::string::npos;
                 bool const o = line.find("Output - ") != std::string::npos;
                 approved |= a;
                 output |= o;
                 named += a || o ? 1 : 0;
             }
             Reading("eventlog", "approve+output", std::to_string(named));
             EXPECT_TRUE(approved) << "no approve in the event log:\n" << text;
             EXPECT_TRUE(output) << "no output in the event log:\n" << text;
             // Closed by one click on its button, the sort keys' menu gone.
             ClickPaneOf(*log, 29600, 4);
             ASSERT_TRUE(WaitGone("Event Log"));
         }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

} // namespace
