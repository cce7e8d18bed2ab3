// The filter manager, its table and the filter dialog: opening on an empty
// list, buttons, deleting, checking, fitting cell text, and the faults mended
// (a refused insert keeps the new filter, a failed save is reported).
#include "dialogs/FilterDialogs.h"

#include "database/DataBase.h"
#include "database/Filters.h"
#include "dialogs/DialogTestSupport.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/EditText.h"
#include "platform/ui/TextTraits.h"
#include "support/FileFaults.h"
#include "uisupport/UiTestSupport.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

// A manager dialog whose list operations fail when told.
class CFaultyManagerDialog : public CFilterManagerDialog {
public:
    using CFilterManagerDialog::CFilterManagerDialog;
    // Static because the layout code creates the dialog, so a test can arm a failure without
    // holding an instance. Calls are counted from 1, which is why 0 never matches.
    static inline int failRemoveCall = 0; // the n-th removal fails (0: none)
    static inline bool failInsert = false;
    static inline int removeCalls = 0;

protected:
    // When told to fail, the && stops before the base class is called, so the list stays as it was
    // and the dialog sees only the refusal.
    bool InsertFilterAt(CFilter const* filter, int position) override
    {
        return !failInsert && CFilterManagerDialog::InsertFilterAt(filter, position);
    }
    bool RemoveFilterAt(int index) override
    {
        // The count rises on each call, refused or not, so one call alone fails: with
        // failRemoveCall 2 the first removal goes through, the second is refused, and a third
        // would go through again. A delete loop that ran on after the failure would therefore show
        // in the list's size.
        if (++removeCalls == failRemoveCall)
            return false;
        return CFilterManagerDialog::RemoveFilterAt(index);
    }
};

// Open makes the manager window from its layout and hands it the filters; most tests then press
// panes or send messages directly, without a modal loop, and compare the list, the table and the
// recorded alerts. In the filter dialog pane 1 is the name, 2 the pattern, 3 Cancel and 4 OK.
class FilterDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialog_test::RegisterClasses();
        // Has to follow RegisterClasses, which begins by forgetting the pane classes and would
        // drop this entry. The layout then builds the faulty dialog for the manager's class ID.
        fw::RegisterPaneClass(CFilterManagerDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
            return new CFaultyManagerDialog(i, fw::LayoutSuperCommander());
        });
        // The statics outlive a test; a count left by an earlier one would shift which removal is
        // the n-th.
        CFaultyManagerDialog::failRemoveCall = 0;
        CFaultyManagerDialog::failInsert = false;
        CFaultyManagerDialog::removeCalls = 0;
        // With no saved file, a manager given the database starts from the ready-made filters, the
        // count most tests build on.
        ASSERT_TRUE(m_Db.DeleteFiltersFile());
    }
    // The driver is set globally and its steps may refer to a test's locals, so it must not
    // outlive the test.
    void TearDown() override { fw::ModalDialogHandler::SetTestDriver(nullptr); }

    // The fixture keeps ownership of the window; the pointer returned is borrowed and lasts until
    // the next reset of m_Window. It is null when the layout fails or yields another class, so
    // callers check it before use where that matters.
    CFilterManagerDialog* Open(CFilterManager* filters)
    {
        m_Window.reset(fw::MakeWindow(CFilterManagerDialog::kLayoutID, &m_App));
        EXPECT_NE(m_Window, nullptr) << fw::LastLayoutError();
        auto* d = dynamic_cast<CFilterManagerDialog*>(m_Window.get());
        if (d != nullptr)
            d->SetFilterManager(filters);
        return d;
    }
    static std::string Field(fw::Window* w, fw::PaneIDT id) { return fw::GetPane<fw::EditText>(w, id)->GetText(); }
    static void SetField(fw::Window* w, fw::PaneIDT id, std::string const& text)
    {
        fw::GetPane<fw::EditText>(w, id)->SetText(text);
    }
    // Asks the table rather than the manager, so a table that did not follow a change in the list
    // is noticed.
    static int Rows(CFilterManagerDialog* d)
    {
        int rows = 0, cols = 0;
        d->Table()->GetTableSize(rows, cols);
        return rows;
    }
    static bool Enabled(fw::Window* w, fw::PaneIDT id) { return fw::GetPane<fw::Pane>(w, id)->IsEnabled(); }

    CDataBase m_Db;
    // Declared before m_Window, so it is destroyed after the window that was made under it.
    ui_test::RecordingCommander m_App{"app"};
    std::unique_ptr<fw::Window> m_Window;
    CRecordingDialogs m_Alerts;
};

TEST_F(FilterDialogsTest, AnEmptyListOpensANewFilterFromTheDefaultAtOnce)
{
    CFilterManager filters("%j.tif[f]");
    // No database is set here, so the ready-made filters do not come in and the list is really
    // empty.
    ASSERT_EQ(filters.NumberFilters(), 0);
    CFilterManagerDialog* d = Open(&filters);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->FilterDialog(), nullptr);
    EXPECT_EQ(Field(d->FilterDialog(), 2), "%j.tif[f]");
    EXPECT_EQ(Field(d->FilterDialog(), 1), filters.DefaultFilter()->Name());

    SetField(d->FilterDialog(), 1, "Plates");
    SetField(d->FilterDialog(), 2, "%n_%c.tif");
    ASSERT_TRUE(fw::PressControl(d->FilterDialog(), 4)); // OK
    EXPECT_EQ(d->FilterDialog(), nullptr);
    ASSERT_EQ(filters.NumberFilters(), 1);
    EXPECT_STREQ(filters.GetFilter(0)->Name(), "Plates");
    EXPECT_STREQ(filters.GetFilter(0)->String(), "%n_%c.tif");
    EXPECT_GE(filters.GetFilter(0)->ID(), 0) << "the manager gives a new filter its ID";
    EXPECT_EQ(Rows(d), 1);
}

TEST_F(FilterDialogsTest, EditIsEnabledForExactlyOneSelectedRow)
{
    CFilterManager filters;
    ASSERT_TRUE(filters.SetDataBase(&m_Db));
    ASSERT_EQ(filters.NumberFilters(), kReadyMadeFilterCount);
    CFilterManagerDialog* d = Open(&filters);
    ASSERT_EQ(d->FilterDialog(), nullptr);
    EXPECT_EQ(Rows(d), kReadyMadeFilterCount);

    struct Case {
        std::vector<int> rows;
        bool edit, del;
    };
    // Rows count from 1. One row allows both buttons, two rows leave only Delete, none leaves
    // neither.
    Case const cases[] = {{{}, false, false}, {{2}, true, true}, {{2, 5}, false, true}, {{7}, true, true}};
    for (Case const& c : cases) {
        d->Table()->UnselectAllCells();
        for (int r : c.rows)
            d->Table()->SelectCell({r, 1});
        // Called outright, so the checks do not depend on a selection made by code updating the
        // buttons itself.
        d->UpdateButtons();
        EXPECT_TRUE(Enabled(d, 3));
        EXPECT_EQ(Enabled(d, 4), c.edit) << c.rows.size() << " rows";
        EXPECT_EQ(Enabled(d, 5), c.del) << c.rows.size() << " rows";
    }

    // Edit takes a copy of the selected filter; OK writes it back in place.
    d->Table()->UnselectAllCells();
    // Table row 3 is filter index 2: rows count from 1, the manager's list from 0.
    d->Table()->SelectCell({3, 1});
    d->ObeyCommand(CFilterTable::cmd_DoubleClick, nullptr);
    ASSERT_NE(d->FilterDialog(), nullptr);
    EXPECT_EQ(Field(d->FilterDialog(), 1), filters.GetFilter(2)->Name());
    // Taken before OK, to show that writing the edited copy back keeps the filter's ID instead of
    // assigning a new one.
    int id = filters.GetFilter(2)->ID();
    SetField(d->FilterDialog(), 1, "Renamed");
    ASSERT_TRUE(fw::PressControl(d->FilterDialog(), 4));
    EXPECT_STREQ(filters.GetFilter(2)->Name(), "Renamed");
    EXPECT_EQ(filters.GetFilter(2)->ID(), id);
    EXPECT_EQ(filters.NumberFilters(), kReadyMadeFilterCount);
}

TEST_F(FilterDialogsTest, AMultipleDeleteStopsAtTheFirstFailure)
{
    CFilterManager filters;
    ASSERT_TRUE(filters.SetDataBase(&m_Db));
    std::string third = filters.GetFilter(2)->Name();
    CFilterManagerDialog* d = Open(&filters);
    for (int r : {1, 2, 4})
        d->Table()->SelectCell({r, 1});
    // Removal runs from the top. Row 1 goes, so old rows 2 and 4 become 1 and 3; the second call,
    // for old row 2, is refused and the loop stops. One filter fewer is left, with rows 1 and 3
    // still selected.
    CFaultyManagerDialog::failRemoveCall = 2;
    m_Alerts.QueueAnswer(true);
    d->ListenToMessage(CFilterManagerDialog::msg_Delete, nullptr);
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"Are you sure you want to delete these Filters?"});
    EXPECT_EQ(filters.NumberFilters(), kReadyMadeFilterCount - 1);
    EXPECT_EQ(Rows(d), kReadyMadeFilterCount - 1);
    EXPECT_EQ(filters.GetFilter(1)->Name(), third) << "row 1 went, row 2 stayed";
    EXPECT_EQ(d->Table()->SelectedRows(), (std::vector<int>{1, 3})) << "the rows left selected";

    // Cancel deletes nothing.
    CFaultyManagerDialog::failRemoveCall = 0;
    // The one queued answer was used up above, so this question counts as cancelled.
    d->ListenToMessage(CFilterManagerDialog::msg_Delete, nullptr);
    EXPECT_EQ(filters.NumberFilters(), kReadyMadeFilterCount - 1);
}

TEST_F(FilterDialogsTest, AnEmptyNameOrPatternKeepsTheFilterDialogOpen)
{
    CFilterManager filters;
    ASSERT_TRUE(filters.SetDataBase(&m_Db));
    CFilterManagerDialog* d = Open(&filters);
    struct Case {
        char const* name;
        char const* pattern;
        char const* message;
    };
    Case const cases[] = {{"", "%j.tif", "Please enter a Filter Name"}, {"Jobs", "", "Please enter a Filter String"}};
    for (Case const& c : cases) {
        d->ListenToMessage(CFilterManagerDialog::msg_New, nullptr);
        ASSERT_NE(d->FilterDialog(), nullptr);
        SetField(d->FilterDialog(), 1, c.name);
        SetField(d->FilterDialog(), 2, c.pattern);
        // Drops alerts from the case before, so the comparison sees just the message this press
        // causes.
        m_Alerts.Clear();
        ASSERT_TRUE(fw::PressControl(d->FilterDialog(), 4));
        EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{c.message});
        ASSERT_NE(d->FilterDialog(), nullptr) << c.message;
        EXPECT_EQ(Field(d->FilterDialog(), 1), c.name) << "the typed values stay";
        EXPECT_EQ(Field(d->FilterDialog(), 2), c.pattern);
        EXPECT_EQ(filters.NumberFilters(), kReadyMadeFilterCount);
        // Each case has to close its dialog, since the next one starts with msg_New and expects a
        // fresh one.
        ASSERT_TRUE(fw::PressControl(d->FilterDialog(), 3)); // Cancel
        EXPECT_EQ(d->FilterDialog(), nullptr);
    }
}

TEST_F(FilterDialogsTest, ARefusedInsertWarnsAndKeepsTheNewFilter)
{
    CFilterManager filters;
    ASSERT_TRUE(filters.SetDataBase(&m_Db));
    CFilterManagerDialog* d = Open(&filters);
    d->ListenToMessage(CFilterManagerDialog::msg_New, nullptr);
    SetField(d->FilterDialog(), 1, "Kept");
    SetField(d->FilterDialog(), 2, "%j.pdf");
    CFaultyManagerDialog::failInsert = true;
    ASSERT_TRUE(fw::PressControl(d->FilterDialog(), 4));
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"The filter could not be added."});
    ASSERT_NE(d->FilterDialog(), nullptr);
    EXPECT_EQ(Field(d->FilterDialog(), 1), "Kept");
    EXPECT_EQ(Rows(d), kReadyMadeFilterCount);

    CFaultyManagerDialog::failInsert = false;
    // Nothing is typed again: success here shows the dialog kept both its values and a usable
    // filter after the refusal.
    ASSERT_TRUE(fw::PressControl(d->FilterDialog(), 4)); // the same copy goes in now
    EXPECT_EQ(d->FilterDialog(), nullptr);
    ASSERT_EQ(filters.NumberFilters(), kReadyMadeFilterCount + 1);
    EXPECT_STREQ(filters.GetFilter(kReadyMadeFilterCount)->Name(), "Kept");
    EXPECT_EQ(Rows(d), kReadyMadeFilterCount + 1);
}

TEST_F(FilterDialogsTest, ArrowsMoveTheSingleSelectionWithinTheList)
{
    CFilterManager filters;
    ASSERT_TRUE(filters.SetDataBase(&m_Db));
    CFilterManagerDialog* d = Open(&filters);
    int const last = kReadyMadeFilterCount;
    struct Case {
        int from;
        uint32_t key;
        int to;
    };
    // The ends hold: Up on row 1 and Down on the last row change nothing. Left does not move the
    // selection either, yet the key still counts as handled.
    Case const cases[] = {{1, fw::char_UpArrow, 1}, {1, fw::char_DownArrow, 2}, {last, fw::char_DownArrow, last},
                          {last, fw::char_UpArrow, last - 1}, {3, fw::char_LeftArrow, 3}};
    for (Case const& c : cases) {
        d->Table()->UnselectAllCells();
        d->Table()->SelectCell({c.from, 1});
        fw::KeyEvent key;
        key.charCode = c.key;
        EXPECT_TRUE(d->HandleKeyPress(key));
        EXPECT_EQ(d->Table()->SelectedRows(), std::vector<int>{c.to}) << c.from << " key " << c.key;
    }
}

TEST_F(FilterDialogsTest, ATooWidePatternTakesTheNarrowStyleThenTheEllipsis)
{
    // The sizes are far apart so that one pattern can be too wide in the first style and still fit
    // in the second.
    fw::TextTraits normal;
    normal.size = 14;
    fw::TextTraits narrow;
    narrow.size = 8;
    fw::RegisterTextTraits(CFilterTable::kNormalTraits, normal);
    fw::RegisterTextTraits(CFilterTable::kNarrowTraits, narrow);
    CFilterManager filters("%j.tif");
    m_Window.reset(fw::MakeWindow(CFilterManagerDialog::kLayoutID, &m_App));
    auto* table = fw::GetPane<CFilterTable>(m_Window.get(), 2);

    QFontMetrics big(fw::FontOfTextTraits(normal));
    QFontMetrics small(fw::FontOfTextTraits(narrow));
    std::string const text = "%n_%j_%p%s_%c.tif";
    QString const q = QString::fromStdString(text);
    int const normalWidth = big.horizontalAdvance(q);
    int const narrowWidth = small.horizontalAdvance(q);
    // A text fits when its width plus 2 is less than the cell. This guard makes sure a cell of
    // narrowWidth + 3 is too small for the normal style; otherwise the second case below would
    // never reach the narrow one.
    ASSERT_LT(narrowWidth + 3, normalWidth + 2);

    // The smallest cell that still takes the normal style, since normalWidth + 2 is just below
    // normalWidth + 3.
    auto fits = table->FitCellText(text, normalWidth + 3);
    EXPECT_EQ(fits.traits, CFilterTable::kNormalTraits);
    EXPECT_EQ(fits.text, text);

    fits = table->FitCellText(text, narrowWidth + 3);
    EXPECT_EQ(fits.traits, CFilterTable::kNarrowTraits);
    EXPECT_EQ(fits.text, text);

    int const cell = narrowWidth / 2;
    fits = table->FitCellText(text, cell);
    EXPECT_EQ(fits.traits, CFilterTable::kNarrowTraits);
    QString cut = QString::fromStdString(fits.text);
    ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << fits.text;
    // Without its last character, the ellipsis, the result must be an unchanged beginning of the
    // pattern.
    EXPECT_TRUE(q.startsWith(cut.chopped(1))) << fits.text;
    EXPECT_LT(small.horizontalAdvance(cut) + 2, cell);
    // One character more would not have fitted.
    QString longer = q.left(cut.size()) + QChar(0x2026);
    // cut.size() includes the ellipsis, so left(cut.size()) holds one pattern character more than
    // was kept: with 5 kept, cut has 6 and longer starts with 6. This proves the cut is no shorter
    // than needed.
    EXPECT_GE(small.horizontalAdvance(longer) + 2, cell);

    // Nothing fits in 3 pixels with the margin of 2, so the minimum of one character decides, even
    // though the result is too wide.
    fits = table->FitCellText(text, 3);
    EXPECT_EQ(fits.text, "%\u2026") << "at least one character stays";
    // The accented letter takes two bytes in UTF-8; keeping just the first byte would leave broken
    // text.
    fits = table->FitCellText("\xC3\xA9t\xC3\xA9_%j", 3);
    EXPECT_EQ(fits.text, "\xC3\xA9\u2026") << "whole characters only";
    // The traits registry is shared by the program, so these sizes would carry over into later
    // tests.
    fw::ForgetTextTraits(CFilterTable::kNormalTraits);
    fw::ForgetTextTraits(CFilterTable::kNarrowTraits);
}

TEST_F(FilterDialogsTest, AFailedSaveInTheModalManagerIsReportedAndTheLoopGoesOn)
{
    CFilterManager filters;
    ASSERT_TRUE(filters.SetDataBase(&m_Db));
    int closes = 0;
    auto close = [&](fw::Window* w) {
        ++closes;
        EXPECT_TRUE(fw::PressControl(w, 6));
        return fw::msg_Nothing;
    };
    // Two steps because the first close must fail to end the loop; if it ended the dialog anyway,
    // closes would stay at 1.
    dialog_test::DriveModal({close, close});
    {
        // Installed after SetDataBase, so file work done there does not use up the single failure.
        // Only the first operation inside the loop meets the full disk.
        CFileFaults faults;
        faults.FailAt(1, ENOSPC);
        RunFilterManagerModal(&filters, &m_App);
    }
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"The filters could not be saved."});
    // Reading the last ready-made record back shows that the list reached the file up to its end.
    uint8_t rec[kFilterRecordSize];
    EXPECT_TRUE(m_Db.ReadFilter(rec, kReadyMadeFilterCount - 1)) << "the second close saved";
}

} // namespace
