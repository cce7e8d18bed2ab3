// The colour library dialog: the buttons of each mode and selection, names
// shortened with "P… " first, double clicks, Other (not added, or added and
// taken back by Cancel), cancelled name and alias questions, values as
// shown and given to the picker, the swatch dimmed while inactive, and an
// import that stops early.
#include "dialogs/AccessDialogClasses.h"
#include "dialogs/ColorDialogs.h"
#include "dialogs/ManagerDialogSupport.h"

#include "database/Color.h"
#include "database/ColorLibrary.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/EditText.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "support/FilesTestSupport.h"
#include "uisupport/ServiceFakes.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>

#include <deque>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// Drives the colour library dialog over a real colour manager holding three colours, with the
// picker, file chooser, alerts and name questions answered from queues. A test queues its answers
// first, then sends a message, clicks a cell or presses a button, and compares the library, the
// selected colour and the messages that reached the commander. Mode 0 edits the library, while
// modes 1 and 2 choose a colour. Table rows count from 1 and library positions from 0, so row 2 is
// Process Blue at position 1.
class ColorDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        fw::RegisterFrameworkClasses();
        RegisterAccessDialogClasses();
        for (auto const& [name, alias, r, g, b] : {std::tuple{"Warm Red", "WR", 1.0f, 0.2f, 0.0f},
                                                   std::tuple{"Process Blue", "PB", 0.0f, 0.5f, 0.8f},
                                                   std::tuple{"Night", "N", 0.1f, 0.1f, 0.3f}}) {
            CColor c;
            c.SetColorName(name);
            c.SetColorAlias(alias);
            c.SetRGB(r, g, b);
            EXPECT_TRUE(colors.InsertColor(colors.NumberColors(), &c));
        }
        app.Obey(msg_ColorsDone);
        app.Obey(msg_ColorChosen);
        app.Obey(msg_ColorCancel);
        // The one-string questions answer from the queue (empty: Cancel).
        fw::ModalDialogHandler::SetTestDriver([this](fw::Window* dialog, int) -> fw::MessageT {
            // A queued nullopt is used up and cancels one question; an empty queue cancels too,
            // with nothing to remove. Either way the question ends at once and cannot leave a test
            // waiting.
            if (answers.empty() || !answers.front()) {
                if (!answers.empty())
                    answers.pop_front();
                ++asked;
                return fw::msg_Cancel;
            }
            fw::FindPaneByID<fw::EditText>(dialog, 1)->SetText(*answers.front());
            answers.pop_front();
            ++asked;
            return fw::msg_OK;
        });
    }
    void TearDown() override
    {
        // The driver holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed.
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        dialogs.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CColorDialog* Open(int mode)
    {
        auto* dialog = dynamic_cast<CColorDialog*>(fw::MakeWindow(CColorDialog::kLayoutID, &app));
        EXPECT_NE(dialog, nullptr) << fw::LastLayoutError();
        dialogs.emplace_back(dialog);
        dialog->SetColorManager(&colors, mode);
        return dialog;
    }
    // Replaces the selection instead of adding to it, and updates the buttons once all the rows
    // are in place.
    static void Select(CColorDialog* dialog, std::vector<int> const& rows)
    {
        dialog->Table()->UnselectAllCells();
        for (int r : rows)
            dialog->Table()->SelectCell({r, 1});
        dialog->UpdateButtons();
    }
    // The ID must be in the layout, as the pane found is used without a check for null.
    static QWidget* Pane(CColorDialog* dialog, fw::PaneIDT id) { return fw::FindPaneByID(dialog, id)->Widget(); }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < colors.NumberColors(); ++i)
            names.push_back(colors.GetColor(i)->ColorName());
        return names;
    }

    CColorManager colors;
    CRecordingDialogs alerts;
    ui_test::FakeColorPicker picker;
    ui_test::FakeFileDialog files;
    ui_test::RecordingCommander app{"app"};
    std::deque<std::optional<std::string>> answers;
    int asked = 0;
    std::vector<std::unique_ptr<QWidget>> dialogs;
};

TEST_F(ColorDialogsTest, ButtonsFollowTheModeAndTheSelection)
{
    struct SCase {
        int mode;
        std::vector<int> rows;
        // The three flags are the expected states of panes 2, 3 and 6. With rows 1 and 3 selected
        // in mode 0, deleting is possible but editing is not, since editing takes a single colour.
        bool edit, del, choose;
    } const cases[] = {
        {0, {}, false, false, false}, {0, {2}, true, true, true},  {0, {1, 3}, false, true, true},
        {1, {}, false, false, false}, {1, {2}, true, true, true},  {2, {}, false, false, false},
        {2, {3}, true, true, true},
    };
    for (auto const& c : cases) {
        CColorDialog* dialog = Open(c.mode);
        Select(dialog, c.rows);
        std::string const what = "mode " + std::to_string(c.mode) + " rows " + testing::PrintToString(c.rows);
        EXPECT_TRUE(Pane(dialog, 1)->isEnabled()) << what;
        EXPECT_EQ(Pane(dialog, 2)->isEnabled(), c.edit) << what;
        EXPECT_EQ(Pane(dialog, 3)->isEnabled(), c.del) << what;
        EXPECT_EQ(Pane(dialog, 6)->isEnabled(), c.choose) << what;
        EXPECT_TRUE(Pane(dialog, 7)->isEnabled()) << what;
        // The first selected row counts: rows 1 and 3 give position 0, and an empty selection
        // gives -1.
        EXPECT_EQ(colors.SelectedColor(), c.rows.empty() ? -1 : c.rows.front() - 1) << what;
        bool const chooser = c.mode != 0;
        // The dialog itself is never shown here, so isVisible would be false for every pane;
        // isVisibleTo tells whether the pane would appear along with the dialog.
        for (fw::PaneIDT id : {1, 2, 3, 4, 12})
            EXPECT_EQ(Pane(dialog, id)->isVisibleTo(dialog), !chooser) << what << " pane " << id;
        for (fw::PaneIDT id : {5, 6, 7})
            EXPECT_EQ(Pane(dialog, id)->isVisibleTo(dialog), chooser) << what << " pane " << id;
        for (fw::PaneIDT id : {10, 11})
            EXPECT_EQ(Pane(dialog, id)->isVisibleTo(dialog), !chooser) << what << " pane " << id;
        // In mode 0 pane 4 serves as both the default and the cancel button, while a chooser has 6
        // and 7 for them.
        EXPECT_EQ(dialog->GetDefaultButtonID(), chooser ? 6 : 4) << what;
        EXPECT_EQ(dialog->GetCancelButtonID(), chooser ? 7 : 4) << what;
    }
}

TEST_F(ColorDialogsTest, APantoneNameIsAbbreviatedBeforeItIsCut)
{
    QFontMetrics metrics(dialogs::TableFont());
    QString const ellipsis(QChar(0x2026));
    QString const shortForm = "P" + ellipsis + " 185 C";
    // Just wide enough for the short form. The assertion below makes sure that the full name does
    // not fit in the table's font; if it did, nothing would be shortened and the checks after it
    // would mean nothing.
    int const cell = metrics.horizontalAdvance(shortForm) + 3;
    ASSERT_GE(metrics.horizontalAdvance("PANTONE 185 C") + 2, cell);
    EXPECT_EQ(CColorTable::FitName("PANTONE 185 C", metrics, cell), shortForm);
    // The word is matched in either case, but only as a whole word: PANTONES below is cut at its
    // end like any other name.
    EXPECT_EQ(CColorTable::FitName("Pantone 185 C", metrics, cell), shortForm);
    // Another name is cut at its end; a name that fits stays.
    QString const cut = CColorTable::FitName("PANTONES 185 C", metrics, cell);
    EXPECT_TRUE(cut.startsWith("PAN")) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(ellipsis));
    EXPECT_EQ(CColorTable::FitName("PANTONE 185 C", metrics, 1000), "PANTONE 185 C");
    // Still too wide: the short form is cut in turn.
    QString const narrower = CColorTable::FitName("PANTONE 185 C", metrics, metrics.horizontalAdvance("P" + ellipsis + " 1") + 3);
    EXPECT_TRUE(narrower.startsWith("P" + ellipsis)) << narrower.toStdString();
    EXPECT_TRUE(narrower.endsWith(ellipsis));
}

TEST_F(ColorDialogsTest, ADoubleClickChoosesInTheChoosersAndEditsInMode0)
{
    for (int mode : {1, 2}) {
        CColorDialog* dialog = Open(mode);
        Select(dialog, {2});
        size_t const before = app.Obeyed().size();
        fw::MouseDown md;
        md.clickCount = 2;
        dialog->Table()->ClickCell({2, 1}, md);
        ASSERT_EQ(app.Obeyed().size(), before + 1) << mode;
        EXPECT_EQ(app.Obeyed().back(), msg_ColorChosen);
        EXPECT_EQ(colors.SelectedColor(), 1);
    }
    CColorDialog* dialog = Open(0);
    Select(dialog, {2});
    // In mode 0 the double click runs the whole edit, which asks for the name, then the alias,
    // then a colour from the picker, so all three answers must be queued before the click.
    answers = {"Process Cyan", "PC"};
    picker.QueueChoice({0, 65535, 65535});
    fw::MouseDown md;
    md.clickCount = 2;
    size_t const before = app.Obeyed().size();
    dialog->Table()->ClickCell({2, 1}, md);
    // Editing stays inside the dialog: the commander hears nothing, and the colour is changed in
    // place, leaving the count at 3.
    EXPECT_EQ(app.Obeyed().size(), before);
    EXPECT_STREQ(colors.GetColor(1)->ColorName(), "Process Cyan");
    EXPECT_STREQ(colors.GetColor(1)->ColorAlias(), "PC");
    EXPECT_EQ(colors.NumberColors(), 3);
}

TEST_F(ColorDialogsTest, OtherAnsweredNoChoosesACustomColourNotAdded)
{
    CColorDialog* dialog = Open(1);
    picker.QueueChoice({65535, 32768, 0});
    // Answers the question about adding the colour to the library with no.
    alerts.QueueAnswer(false);
    dialog->ListenToMessage(msg_OtherColor, nullptr);
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Would you like to add this color to the color library?"});
    EXPECT_EQ(colors.NumberColors(), 3);
    EXPECT_FLOAT_EQ(colors.CustomColor()->fGreen, 32768 / 65535.0f);
    // The choice is the custom colour, one past the library's last.
    EXPECT_EQ(colors.SelectedColor(), colors.NumberColors());
    ASSERT_FALSE(app.Obeyed().empty());
    EXPECT_EQ(app.Obeyed().back(), msg_ColorChosen);
    // A colour that is not added needs no name or alias, so neither question is asked.
    EXPECT_EQ(asked, 0);
}

TEST_F(ColorDialogsTest, OtherAddedThenCancelLeavesTheLibraryAsBefore)
{
    // Taken before the dialog opens, so that the last check compares against the library as it
    // stood before the colour was added.
    std::vector<std::string> const before = Names();
    CColorDialog* dialog = Open(2);
    picker.QueueChoice({0, 0, 65535});
    alerts.QueueAnswer(true);
    answers = {"Spot Blue", "SB"};
    dialog->ListenToMessage(msg_OtherColor, nullptr);
    ASSERT_EQ(colors.NumberColors(), 4);
    EXPECT_STREQ(colors.GetColor(3)->ColorName(), "Spot Blue");
    int rows = 0, cols = 0;
    dialog->Table()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(colors.SelectedColor(), 3);

    // Pane 7 is the cancel button of a chooser. Spot Blue is already in the library at position 3
    // by now, so Cancel has to remove it again and not merely close.
    ASSERT_TRUE(dialog->PressButton(7));
    EXPECT_EQ(app.Obeyed().back(), msg_ColorCancel);
    EXPECT_EQ(Names(), before);
}

TEST_F(ColorDialogsTest, CancellingTheNameOrAliasChangesNothing)
{
    struct SCase {
        fw::MessageT message;
        std::deque<std::optional<std::string>> answers;
    } const cases[] = {
        {msg_NewColor, {std::nullopt}},
        {msg_NewColor, {"Gold", std::nullopt}},
        {msg_EditColor, {std::nullopt}},
        {msg_EditColor, {"Gold", std::nullopt}},
    };
    for (auto const& c : cases) {
        CColorDialog* dialog = Open(0);
        Select(dialog, {1});
        answers = c.answers;
        asked = 0;
        dialog->ListenToMessage(c.message, nullptr);
        // Equality shows where the sequence stopped: a cancelled name gives 1, so the alias was
        // not asked, and a cancelled alias gives 2.
        EXPECT_EQ(asked, int(c.answers.size()));
        EXPECT_EQ(Names(), (std::vector<std::string>{"Warm Red", "Process Blue", "Night"}));
        EXPECT_STREQ(colors.GetColor(0)->ColorAlias(), "WR");
        // The picker comes after both questions, so a cancel at either one means that it never
        // opens.
        EXPECT_TRUE(picker.Initials().empty());
    }
}

TEST_F(ColorDialogsTest, ValuesAreShownTimes255AndPickedTimes65535)
{
    struct SCase {
        float value;
        int shown;
    } const cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {0.498f, 127}, {0.002f, 1}, {0.0019f, 0}};
    // Shown values are rounded, not cut: 0.5 x 255 is 127.5 and shows 128, 0.002 x 255 is 0.51 and
    // shows 1, while 0.0019 x 255 is about 0.48 and shows 0.
    for (auto const& c : cases)
        EXPECT_EQ(CColorTable::ComponentText(c.value), c.shown) << c.value;

    CColorDialog* dialog = Open(0);
    answers = {"Mint", "M"};
    // The picker works in 16 bits per component, and 13107 / 65535 is exactly 0.2, the blue
    // expected below.
    picker.QueueChoice({65535, 0, 13107});
    dialog->ListenToMessage(msg_NewColor, nullptr);
    ASSERT_EQ(picker.Initials().size(), 1u);
    // A new colour is white.
    EXPECT_EQ(picker.Initials()[0].red, 65535);
    ASSERT_EQ(colors.NumberColors(), 4);
    CColor const* mint = colors.GetColor(3);
    EXPECT_STREQ(mint->ColorName(), "Mint");
    EXPECT_FLOAT_EQ(mint->fRed, 1.0f);
    EXPECT_FLOAT_EQ(mint->fGreen, 0.0f);
    EXPECT_FLOAT_EQ(mint->fBlue, 0.2f);

    // Edit starts the picker at the colour: 0.5 x 65535, cut.
    Select(dialog, {2});
    answers = {"Process Blue", "PB"};
    // Cancelling is enough here, because the fake picker records the colour it was started with
    // whatever the answer.
    picker.QueueCancel();
    dialog->ListenToMessage(msg_EditColor, nullptr);
    ASSERT_EQ(picker.Initials().size(), 2u);
    // 0.5 x 65535 is 32767.5, so rounding would give 32768; the value for the picker is cut,
    // unlike the one shown in the table.
    EXPECT_EQ(picker.Initials()[1].green, 32767);
    EXPECT_EQ(picker.Initials()[1].blue, uint16_t(0.8f * 65535.0f));
}

TEST_F(ColorDialogsTest, TheSwatchIsDimmedWhileInactive)
{
    // Each component moves halfway to 255 in whole numbers: 0 becomes 127 and 255 stays 255.
    EXPECT_EQ(CColorTable::SwatchColor(QColor(255, 0, 0), false), QColor(255, 127, 127));
    EXPECT_EQ(CColorTable::SwatchColor(QColor(0, 0, 0), false), QColor(127, 127, 127));
    EXPECT_EQ(CColorTable::SwatchColor(QColor(10, 20, 30), true), QColor(10, 20, 30));

    CColorDialog* dialog = Open(0);
    // The expected pixel is the dimmed one, so the table must be inactive before it is drawn.
    ASSERT_FALSE(dialog->Table()->HighlightIsActive());
    QRect const cell = dialog->Table()->GetCellRect({1, 6});
    ASSERT_FALSE(cell.isEmpty());
    QImage const image = ui_test::Grab(dialog->Table()->viewport());
    QColor const centre = image.pixelColor(cell.center());
    // Warm Red (255, 51, 0) halfway to white.
    EXPECT_EQ(centre, QColor(255, 153, 127));
}

TEST_F(ColorDialogsTest, AnImportThatStopsEarlyKeepsWhatItAddedAndSaysHowMany)
{
    qvtest::CScratchFolder folder;
    std::string const path = folder.Posix("colors.txt");
    // The third line has text where the values belong. The import stops there, so Sand is not
    // added although its own line is well formed.
    std::ofstream(path) << "Leaf\t0 200 0\nSky\t100 150 255\nBroken\tnot values\t\nSand\t230 200 150\n";
    files.QueueChoice(path);
    CColorDialog* dialog = Open(0);
    dialog->ListenToMessage(msg_ImportColors, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Warm Red", "Process Blue", "Night", "Leaf", "Sky"}));
    int rows = 0, cols = 0;
    dialog->Table()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 5);
    ASSERT_EQ(alerts.Texts().size(), 1u);
    std::string const warning = alerts.Texts()[0];
    // The space is part of the check: a count such as 12 would also end in 2.
    EXPECT_EQ(warning.substr(warning.size() - 2), " 2") << warning;

    // Cancelled chooser: nothing.
    dialog->ListenToMessage(msg_ImportColors, nullptr);
    EXPECT_EQ(colors.NumberColors(), 5);
}

TEST_F(ColorDialogsTest, DeleteAsksAndRemovesTheSelectedColours)
{
    CColorDialog* dialog = Open(0);
    // Rows 1 and 3 are positions 0 and 2. Removing Warm Red moves Night from 2 to 1, so the
    // deletion has to allow for the shift to leave just Process Blue.
    Select(dialog, {1, 3});
    alerts.QueueAnswer(true);
    dialog->ListenToMessage(msg_DeleteColors, nullptr);
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Are you sure you want to delete these Colors?"});
    EXPECT_EQ(Names(), std::vector<std::string>{"Process Blue"});
}

} // namespace
