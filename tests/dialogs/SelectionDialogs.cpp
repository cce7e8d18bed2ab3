// The rectangle entry and the crop dialog: values shown per unit (under a
// comma locale too), field parsing, empty and disabled fields, re-reading
// after a change of unit, the crop checks with the empty rectangle refused,
// the sets offered, a vanished set, and the dialog's messages kept inside
// its modal run.
#include "SelectionTestClasses.h"

#include "inputs/PageOperation.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/StdControls.h"
#include "support/NumberLocale.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <memory>

namespace {

using Base = CSelectionBaseDlg;

// ---- Formatting and parsing ------------------------------------------------------------

struct SShown {
    double value;
    UM_Type unit;
    // The decimal point and the thousands separator in force while the row is checked.
    char const* point;
    char const* separator;
    char const* text;
};

TEST(SelectionEntry, ShowsEachUnitWithItsDecimalsInTheSystemFormat)
{
    // Inches show four decimals, centimetres three, millimetres and points two, pixels none. Real
    // units are rounded (1234.56789 gives 1,234.5679 inches), while pixels are cut towards zero:
    // 1234.9 gives 1,234 and -3.7 gives -3.
    SShown const table[] = {
        {1234.56789, UM_Inches, ".", ",", "1,234.5679"},
        {1234.56789, UM_Centimeters, ".", ",", "1,234.568"},
        {1234.56789, UM_Millimeters, ".", ",", "1,234.57"},
        {1234.56789, UM_Points, ".", ",", "1,234.57"},
        {1234.9, UM_Pixels, ".", ",", "1,234"},
        {-3.7, UM_Pixels, ".", ",", "-3"},
        {0.5, UM_Inches, ".", ",", "0.5000"},
        {1234.56789, UM_Inches, ",", ".", "1.234,5679"},
        {2.5, UM_Centimeters, ",", ".", "2,500"},
        {98765.4, UM_Pixels, ",", ".", "98.765"},
    };
    for (SShown const& c : table) {
        // Must exist before FormatInUnit runs; it is built and dropped once per row, so no row
        // sees the marks of another.
        qvtest::CNumberLocale numbers(c.point, c.separator);
        EXPECT_EQ(Base::FormatInUnit(c.value, c.unit), c.text) << c.value << " unit " << c.unit << " " << c.point;
    }
}

// The value counts only when ok is true; rows that are refused carry a 0 that is not compared.
struct SParsed {
    char const* text;
    UM_Type unit;
    bool ok;
    double value;
};

void Expect(SParsed const& c)
{
    // No row expects -99, so a parser that reports success without writing its result is caught.
    double v = -99;
    EXPECT_EQ(Base::ParseInUnit(c.text, c.unit, &v), c.ok) << '"' << c.text << "\" unit " << c.unit;
    if (c.ok)
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
}

TEST(SelectionEntry, ReadsWholePixelsAndRealNumbersOfTheOtherUnits)
{
    // Held by pointer so that it can be ended in the middle of the test, before the comma locale
    // starts.
    auto us_numbers = std::make_unique<qvtest::CNumberLocale>(".", ",");
    // Blank text reads as 0 in pixels and inches alike. Exponents are taken for real units but not
    // for pixels, even where the value is whole: "1e2" is 100 millimetres and no pixel count.
    // Separators must stand before groups of three, so "1,234" is 1234 and "1,23" is refused.
    SParsed const us[] = {
        {"12.5", UM_Pixels, false, 0},     {"12.5", UM_Millimeters, true, 12.5},
        {"-7", UM_Pixels, true, -7},       {"1,234", UM_Pixels, true, 1234},
        {"", UM_Pixels, true, 0},          {"  ", UM_Inches, true, 0},
        {"1e2", UM_Millimeters, true, 100}, {"-2.5E-1", UM_Inches, true, -0.25},
        {"1e2", UM_Pixels, false, 0},      {"12abc", UM_Inches, false, 0},
        {"12abc", UM_Pixels, false, 0},    {"1,23", UM_Pixels, false, 0},
        {"-", UM_Inches, false, 0},        {".5", UM_Points, true, 0.5},
        {"3.3333", UM_Inches, true, 3.3333}, {"1e", UM_Inches, false, 0},
    };
    for (SParsed const& c : us)
        Expect(c);
    // The first locale must end before the next one is built, or the two would overlap and be
    // undone in the wrong order.
    us_numbers.reset();
    qvtest::CNumberLocale numbers(",", ".");
    // The marks change roles: "1.234" is now 1234 whole pixels, and "12.5" is refused because its
    // dot is a separator with one digit after it.
    SParsed const comma[] = {
        {"12,5", UM_Millimeters, true, 12.5}, {"1.234,5", UM_Inches, true, 1234.5},
        {"12,5", UM_Pixels, false, 0},         {"12.5", UM_Millimeters, false, 0},
        {"1.234", UM_Pixels, true, 1234},
    };
    for (SParsed const& c : comma)
        Expect(c);
}

// ---- The dialog -----------------------------------------------------------------------

class CropDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The entry classes are registered after the reset and before any test builds the layout
        // that needs them.
        ui_test::ResetFramework();
        selection_test::RegisterEntryClasses();
        // Zeroing gives the defaults the tests rely on: the rectangle starts at 0, 0, no box is
        // ticked and the set index is 0, which stands for "None".
        std::memset(&details, 0, sizeof details);
        details.operationType = kOperationTypeCrop;
        std::strcpy(details.sepName, "Cyan crop");
        details.imageWidth = kWidth;
        details.imageHeight = kHeight;
        details.cropWidth = kWidth;
        details.cropHeight = kHeight;
        // The two resolutions differ so that a mix-up of the axes shows: 100 pixels across are 0.5
        // inch, but 100 down would be 0.25.
        details.xResolution = 200;
        details.yResolution = 400;
        details.units = UM_Pixels;
        // Without a source of sets the menu holds a single item.
        SetCropListSource({});
    }
    // The source and the driver outlive the fixture, and a test's source may capture its local
    // variables by reference, so both are dropped before the next test.
    void TearDown() override
    {
        SetCropListSource({});
        fw::ModalDialogHandler::SetTestDriver(nullptr);
    }

    // Can be called again within a test: the new window is built first, then reset destroys the
    // previous one. On a layout error it records the failure and returns null, so callers check
    // with ASSERT_NE before using the dialog.
    CCropOperateDialog* Open()
    {
        dialog.reset(dynamic_cast<CCropOperateDialog*>(fw::MakeWindow(CCropOperateDialog::kLayoutID, nullptr)));
        if (dialog == nullptr)
            ADD_FAILURE() << fw::LastLayoutError();
        else
            dialog->SetDetails(&details);
        // The dialog is given a pointer to the record and writes its results back through it, so
        // the tests read details afterwards.
        return dialog.get();
    }

    fw::EditText* Field(fw::PaneIDT id) const { return fw::GetPane<fw::EditText>(dialog.get(), id); }
    fw::PopupMenu* Popup(fw::PaneIDT id) const { return fw::GetPane<fw::PopupMenu>(dialog.get(), id); }
    bool Enabled(fw::PaneIDT id) const { return fw::FindPaneByID(dialog.get(), id)->Widget()->isEnabled(); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        // Relies on the four pane IDs being consecutive, in the order left, top, width, height;
        // Type counts from kPaneLeft in the same way.
        for (fw::PaneIDT id = Base::kPaneLeft; id <= Base::kPaneHeight; ++id)
            t.push_back(Field(id)->GetText());
        return t;
    }
    // The operator types the four fields (after choosing the unit's item).
    void Type(std::vector<std::string> const& texts)
    {
        for (size_t i = 0; i < texts.size(); ++i)
            Field(Base::kPaneLeft + fw::PaneIDT(i))->SetText(texts[i]);
        // Sent once, after all four texts are in, so the dialog never reads a half-typed
        // rectangle. The message of one field is enough to have all four read.
        dialog->ListenToMessage(Base::msg_LeftChanged, nullptr);
    }
    // Setting the menu's value sends its message, so the dialog converts and shows the fields
    // again as it would for the operator.
    void ChooseUnit(UM_Type unit) { Popup(Base::kPaneUnits)->SetValue(Base::ItemOfUnit(unit)); }

    static constexpr int kWidth = 100;
    static constexpr int kHeight = 80;
    // Declared before the dialog, and so destroyed after it: the pointer the dialog holds stays
    // valid for the dialog's whole life.
    SOperationDetails details;
    std::unique_ptr<CCropOperateDialog> dialog;
    CRecordingDialogs alerts;
};

TEST_F(CropDialogTest, OpensOnTheWholePageWithTheFileAndChoices)
{
    details.replaceOriginal = false;
    details.deleteOriginal = true;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0", "0", "100", "80"}));
    EXPECT_EQ(fw::GetPane<fw::StaticText>(dialog.get(), Base::kPanePageSize)->GetText(), "100 x 80");
    EXPECT_EQ(Field(CCropOperateDialog::kPaneFileName)->GetText(), "Cyan crop");
    EXPECT_EQ(Popup(CCropOperateDialog::kPaneSets)->CountItems(), 1);
    EXPECT_EQ(Popup(CCropOperateDialog::kPaneSets)->GetValue(), 1);
    // With no set chosen there is no rectangle to pick, and the four fields are open for typing
    // instead.
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneRectangles));
    EXPECT_TRUE(Enabled(Base::kPaneLeft));
    EXPECT_EQ(fw::GetPane<fw::Control>(dialog.get(), CCropOperateDialog::kPaneDeleteSource)->GetValue(), 1);
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneOKForAll));

    // Switching to inches shows the page and rectangle at their resolutions
    // (100 / 200 = 0.5 inch wide, 80 / 400 = 0.2 inch high).
    ChooseUnit(UM_Inches);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0.0000", "0.0000", "0.5000", "0.2000"}));
    EXPECT_EQ(fw::GetPane<fw::StaticText>(dialog.get(), Base::kPanePageSize)->GetText(), "0.5000 x 0.2000");
    EXPECT_TRUE(alerts.Texts().empty());
}

TEST_F(CropDialogTest, ReplacingTheOriginalLocksTheNameAndTheDeleteBox)
{
    details.deleteOriginal = true;
    ASSERT_NE(Open(), nullptr);
    auto* replace = fw::GetPane<fw::Control>(dialog.get(), CCropOperateDialog::kPaneReplace);
    auto* remove = fw::GetPane<fw::Control>(dialog.get(), CCropOperateDialog::kPaneDeleteSource);
    // Listens to the delete box to show that the dialog unticks it silently, without a message
    // going out.
    ui_test::RecordingListener heard;
    remove->AddListener(&heard);
    replace->SetValue(1); // the box's message reaches the dialog
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneFileName));
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneDeleteSource));
    EXPECT_EQ(remove->GetValue(), 0);
    EXPECT_TRUE(heard.Heard().empty());
    EXPECT_TRUE(Enabled(CCropOperateDialog::kPaneOKForAll));
    // Turning the box off again unlocks the name and the delete box, but the tick removed above
    // does not come back.
    replace->SetValue(0);
    EXPECT_TRUE(Enabled(CCropOperateDialog::kPaneFileName));
    EXPECT_TRUE(Enabled(CCropOperateDialog::kPaneDeleteSource));
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneOKForAll));
    ASSERT_TRUE(dialog->StoreCrop());
    EXPECT_FALSE(details.replaceOriginal);
    // It was true when the dialog opened; choosing "replace" cleared it, and the store writes what
    // the box now shows.
    EXPECT_FALSE(details.deleteOriginal);
}

TEST_F(CropDialogTest, NoSelectionShowsFourEmptyDisabledFields)
{
    // A rectangle of four -1 values means that there is no selection, which is shown as blanks and
    // not as numbers.
    details.cropLeft = details.cropTop = details.cropWidth = details.cropHeight = -1;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>(4, "")));
    for (fw::PaneIDT id = Base::kPaneLeft; id <= Base::kPaneHeight; ++id)
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(CropDialogTest, NoHorizontalResolutionEmptiesLeftAndWidthOnly)
{
    // Inches across cannot be worked out without a horizontal resolution, while top and height
    // still have their 400 dpi.
    details.xResolution = 0;
    details.cropLeft = 10;
    details.cropTop = 40;
    details.cropWidth = 50;
    details.cropHeight = 20;
    details.units = UM_Inches;
    ASSERT_NE(Open(), nullptr);
    // Top 40 and height 20 at 400 dpi: 0.1 and 0.05 inch.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"", "0.1000", "", "0.0500"}));
    EXPECT_FALSE(Enabled(Base::kPaneLeft));
    EXPECT_TRUE(Enabled(Base::kPaneTop));
    EXPECT_FALSE(Enabled(Base::kPaneWidth));
    EXPECT_TRUE(Enabled(Base::kPaneHeight));
    // The page size needs both resolutions.
    EXPECT_EQ(fw::GetPane<fw::StaticText>(dialog.get(), Base::kPanePageSize)->GetText(), "");
    // In pixels nothing needs a resolution.
    ChooseUnit(UM_Pixels);
    // The blanks were only a matter of display: the pixel values behind them were kept and come
    // back whole.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"10", "40", "50", "20"}));
}

TEST_F(CropDialogTest, AFieldThatIsNoNumberOfTheUnitIsRefusedAndNothingStored)
{
    ASSERT_NE(Open(), nullptr);
    // Only Left is wrong, since pixels must be whole, but the three good fields are not taken
    // either.
    Type({"12.5", "1", "2", "3"});
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Please enter a valid Left coordinate."});
    // Starting at -1 shows that the call really writes the four values. It succeeds with the last
    // rectangle accepted, here the whole page.
    int l = -1, t = -1, w = -1, h = -1;
    ASSERT_TRUE(dialog->GetSelectionPixels(&l, &t, &w, &h));
    EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{0, 0, 100, 80}));

    alerts.Clear();
    Type({"1", "2", "x", "3"});
    // Sizes have a wording of their own, "value for Width" where Left has "Left coordinate".
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Please enter a valid value for Width."});

    // In millimetres the fraction is a number: 12.5 mm at 200 dpi is 98.4 pixels.
    alerts.Clear();
    ChooseUnit(UM_Millimeters);
    Type({"12.5", "1", "2", "3"});
    EXPECT_TRUE(alerts.Texts().empty());
    double values[4];
    UM_Type unit = UM_Pixels;
    // GetSelection gives the numbers in the unit they were typed in; GetSelectionPixels converts
    // the same rectangle.
    ASSERT_TRUE(dialog->GetSelection(&values[0], &values[1], &values[2], &values[3], &unit));
    EXPECT_EQ(unit, UM_Millimeters);
    EXPECT_DOUBLE_EQ(values[0], 12.5);
    // Pixels are millimetres / 25.4 * dpi: 12.5 / 25.4 * 200 for left and 1 / 25.4 * 400 for top.
    ASSERT_TRUE(dialog->GetSelectionPixels(&l, &t, &w, &h));
    // To the nearest pixel: 98.43 and 15.75.
    EXPECT_EQ(l, 98);
    EXPECT_EQ(t, 16);
}

TEST_F(CropDialogTest, AfterAChangeOfUnitAnEditRereadsAllFourAsShown)
{
    // At 300 dpi these pixel values have no exact four-decimal form in inches, so shown and stored
    // values differ slightly.
    details.xResolution = 300;
    details.yResolution = 300;
    details.imageWidth = 3000;
    details.imageHeight = 3000;
    details.cropLeft = 100;
    details.cropTop = 50;
    details.cropWidth = 1000;
    details.cropHeight = 10;
    ASSERT_NE(Open(), nullptr);
    ChooseUnit(UM_Inches);
    // 100/300, 50/300, 1000/300, 10/300 inch, rounded to four decimals.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0.3333", "0.1667", "3.3333", "0.0333"}));
    Field(Base::kPaneWidth)->SetText("1.0000");
    // The third of the consecutive field messages, the one for Width. It still makes the dialog
    // read all four fields, which is why left becomes 0.3333 and not 100 / 300.
    dialog->ListenToMessage(Base::msg_LeftChanged + 2, nullptr);
    double v[4];
    UM_Type unit = UM_Pixels;
    ASSERT_TRUE(dialog->GetSelection(&v[0], &v[1], &v[2], &v[3], &unit));
    EXPECT_EQ(unit, UM_Inches);
    EXPECT_DOUBLE_EQ(v[0], 0.3333);
    EXPECT_DOUBLE_EQ(v[1], 0.1667);
    EXPECT_DOUBLE_EQ(v[2], 1.0);
    EXPECT_DOUBLE_EQ(v[3], 0.0333);
    // The shown values, not the stored pixels, are what is taken, each to
    // the nearest pixel: 0.3333 inch at 300 dpi is 99.99, so the fields the
    // operator left alone keep their pixels (cutting would give 99 and 9).
    ASSERT_TRUE(dialog->StoreCrop());
    // Top is 0.1667 * 300 = 50.01 and height 0.0333 * 300 = 9.99, so rounding restores 50 and 10;
    // the edited width is 1.0 * 300 = 300.
    EXPECT_EQ(details.cropLeft, 100);
    EXPECT_EQ(details.cropTop, 50);
    EXPECT_EQ(details.cropWidth, 300);
    EXPECT_EQ(details.cropHeight, 10);
}

struct SBoundary {
    char const* name;
    std::vector<std::string> fields; // left, top, width, height in pixels
    char const* warning;             // null: accepted
};

TEST_F(CropDialogTest, TheRectangleMustLieOnThePageAndHoldPixels)
{
    // The rows also fix the order of the checks. Signs come first, from left to height, so four -1
    // values name Left only. Then the corner must lie on the page, then the far edges: 50 + 51 =
    // 101 is past 100, while 99 + 1 = 100 just fits. A width of 0 at left 100 is therefore
    // reported as a width and not as a corner off the page. An empty width reads as 0.
    SBoundary const table[] = {
        {"whole page", {"0", "0", "100", "80"}, nullptr},
        {"last pixel", {"99", "79", "1", "1"}, nullptr},
        {"zero width", {"0", "0", "0", "80"}, "Please enter a valid (positive) value for Width."},
        {"empty width", {"0", "0", "", "80"}, "Please enter a valid (positive) value for Width."},
        {"zero height", {"0", "0", "100", "0"}, "Please enter a valid (positive) value for Height."},
        {"zero width at the right edge", {"100", "0", "0", "80"}, "Please enter a valid (positive) value for Width."},
        {"left at the page width", {"100", "0", "1", "80"}, "Left and Top coordinates must be within the image boundaries."},
        {"top at the page height", {"0", "80", "10", "1"}, "Left and Top coordinates must be within the image boundaries."},
        {"one pixel too wide", {"50", "0", "51", "80"}, "Crop area extends beyond image boundaries."},
        {"one pixel too high", {"0", "1", "100", "80"}, "Crop area extends beyond image boundaries."},
        {"negative left", {"-1", "-1", "-1", "-1"}, "Please enter a valid (positive) Left coordinate."},
        {"negative top", {"0", "-1", "-1", "-1"}, "Please enter a valid (positive) Top coordinate."},
        {"negative width", {"0", "0", "-1", "-1"}, "Please enter a valid (positive) value for Width."},
        {"negative height", {"0", "0", "1", "-1"}, "Please enter a valid (positive) value for Height."},
    };
    for (SBoundary const& c : table) {
        SCOPED_TRACE(c.name);
        // No row types a 7 or a 9, so finding them afterwards proves that a refused store wrote
        // nothing.
        details.cropLeft = details.cropTop = 7;
        details.cropWidth = details.cropHeight = 9;
        ASSERT_NE(Open(), nullptr);
        alerts.Clear();
        Type(c.fields);
        // Negative and zero values are readable numbers, so typing them raises no alert; the page
        // checks wait for StoreCrop.
        ASSERT_TRUE(alerts.Texts().empty());
        EXPECT_EQ(dialog->StoreCrop(), c.warning == nullptr);
        if (c.warning == nullptr) {
            EXPECT_TRUE(alerts.Texts().empty());
            EXPECT_EQ(details.cropLeft, std::stoi(c.fields[0]));
            EXPECT_EQ(details.cropTop, std::stoi(c.fields[1]));
            EXPECT_EQ(details.cropWidth, std::stoi(c.fields[2]));
            EXPECT_EQ(details.cropHeight, std::stoi(c.fields[3]));
        } else {
            EXPECT_EQ(alerts.Texts(), std::vector<std::string>{c.warning});
            // The record keeps what it had.
            EXPECT_EQ(details.cropLeft, 7);
            EXPECT_EQ(details.cropWidth, 9);
        }
    }
}

TEST_F(CropDialogTest, AFileNameIsRequiredAndAnUnfinishedEditCounts)
{
    ASSERT_NE(Open(), nullptr);
    // The field can only take the focus and key strokes in a window that is shown and active.
    ui_test::ShowAndActivate(dialog.get());
    // The rectangle is still the valid whole page, so the name alone causes the refusal.
    Field(CCropOperateDialog::kPaneFileName)->SetText("");
    EXPECT_FALSE(dialog->StoreCrop());
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Please enter a File Name."});
    Field(CCropOperateDialog::kPaneFileName)->SetText("Black");

    // The operator types a width and goes straight to OK.
    alerts.Clear();
    fw::EditText* width = Field(Base::kPaneWidth);
    width->setFocus();
    width->selectAll();
    // No message is sent by hand here and the focus stays in the field, so StoreCrop itself has to
    // pick up the unfinished edit. Everything is selected first, so the "0" replaces the old
    // width.
    ui_test::TypeText(width, "0");
    EXPECT_FALSE(dialog->StoreCrop());
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Please enter a valid (positive) value for Width."});
    width->selectAll();
    ui_test::TypeText(width, "40");
    alerts.Clear();
    EXPECT_TRUE(dialog->StoreCrop());
    EXPECT_EQ(details.cropWidth, 40);
    EXPECT_STREQ(details.sepName, "Black");
}

// The core's list: a last selection and two saved sets.
void FillSets(CBKWArray<SCropListEntry>* list, bool last, char* added)
{
    // current counts rectangles from 0, and count tells how many rows of rects are filled.
    auto entry = [](char const* name, bool lastSelection, int current, std::vector<std::array<int, 4>> rects) {
        SCropListEntry e;
        std::strcpy(e.name, name);
        e.lastSelection = lastSelection;
        e.current = current;
        e.count = int(rects.size());
        for (size_t i = 0; i < rects.size(); ++i)
            for (int k = 0; k < 4; ++k)
                e.rects[i][k] = rects[i][size_t(k)];
        return e;
    };
    if (last)
        list->Add(entry("Last Selection", true, 0, {{5, 6, 20, 30}}));
    // current is 1 here, the second rectangle {10, 20, 40, 8}, which the menu shows as item 2.
    list->Add(entry("Plates", false, 1, {{1, 2, 3, 4}, {10, 20, 40, 8}, {0, 0, 9, 9}}));
    list->Add(entry("Proofs", false, 0, {{2, 2, 2, 2}}));
    *added = last ? 1 : 0;
}

TEST_F(CropDialogTest, ALastSelectionIsOfferedFirstAndTaken)
{
    double askedX = 0, askedY = 0;
    // Keeps the two numbers the dialog passes, to show that they are the page's horizontal and
    // vertical resolution in that order.
    SetCropListSource([&](CBKWArray<SCropListEntry>* list, double x, double y, char* added) {
        askedX = x;
        askedY = y;
        FillSets(list, true, added);
    });
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(askedX, 200);
    EXPECT_EQ(askedY, 400);
    fw::PopupMenu* sets = Popup(CCropOperateDialog::kPaneSets);
    // "None" plus the three entries of the list.
    ASSERT_EQ(sets->CountItems(), 4);
    EXPECT_EQ(sets->GetItemText(1), "None");
    EXPECT_EQ(sets->GetItemText(2), "Last Selection");
    // The record came in with set index 0, yet the last selection is chosen on opening.
    EXPECT_EQ(sets->GetValue(), 2);
    fw::PopupMenu* rects = Popup(CCropOperateDialog::kPaneRectangles);
    // A last selection has one rectangle and no choice to offer, so the menu holds "None" alone
    // and is disabled.
    EXPECT_EQ(rects->CountItems(), 1);
    EXPECT_EQ(rects->GetItemText(1), "None");
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneRectangles));
    for (fw::PaneIDT id = Base::kPaneLeft; id <= Base::kPaneHeight; ++id)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Texts(), (std::vector<std::string>{"5", "6", "20", "30"}));
    // The index is the menu item less one: item 2 is index 1, and "None" is index 0.
    EXPECT_EQ(details.cropSetIndex, 1);
    ASSERT_TRUE(dialog->StoreCrop());
    EXPECT_EQ((std::vector<int>{details.cropLeft, details.cropTop, details.cropWidth, details.cropHeight}),
              (std::vector<int>{5, 6, 20, 30}));
}

TEST_F(CropDialogTest, ASavedSetListsItsRectanglesAndShowsTheChosenOneConverted)
{
    SetCropListSource([](CBKWArray<SCropListEntry>* list, double, double, char* added) { FillSets(list, false, added); });
    details.cropSetIndex = 0;
    details.units = UM_Millimeters;
    ASSERT_NE(Open(), nullptr);
    fw::PopupMenu* sets = Popup(CCropOperateDialog::kPaneSets);
    // Without a last selection the dialog keeps to the record's index 0, which is "None".
    EXPECT_EQ(sets->GetValue(), 1);
    sets->SetValue(2); // "Plates", as the operator chooses it
    fw::PopupMenu* rects = Popup(CCropOperateDialog::kPaneRectangles);
    ASSERT_EQ(rects->CountItems(), 3);
    EXPECT_EQ(rects->GetItemText(1), "F1");
    EXPECT_EQ(rects->GetItemText(3), "F3");
    EXPECT_TRUE(Enabled(CCropOperateDialog::kPaneRectangles));
    // The set's own current rectangle is preselected: index 1 is item 2, "F2".
    EXPECT_EQ(rects->GetValue(), 2);
    EXPECT_FALSE(Enabled(Base::kPaneLeft));
    // 10, 20, 40, 8 pixels: left and width at 200 dpi, top and height at 400.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1.27", "1.27", "5.08", "0.51"}));
    // Choosing a set writes its index to the record at once, before any StoreCrop.
    EXPECT_EQ(details.cropSetIndex, 1);

    rects->SetValue(3);
    // 9 pixels are 9 / 200 * 25.4 = 1.143 across and 9 / 400 * 25.4 = 0.5715 down, hence 1.14 and
    // 0.57.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0.00", "0.00", "1.14", "0.57"}));
    ASSERT_TRUE(dialog->StoreCrop());
    // The store gives whole pixels again, and the two decimals shown cost nothing: both sizes are
    // back at 9.
    EXPECT_EQ((std::vector<int>{details.cropLeft, details.cropTop, details.cropWidth, details.cropHeight}),
              (std::vector<int>{0, 0, 9, 9}));

    // Back to "None": the typed rectangle again, editable.
    sets->SetValue(1);
    EXPECT_TRUE(Enabled(Base::kPaneLeft));
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneRectangles));
    EXPECT_EQ(details.cropSetIndex, 0);
}

TEST_F(CropDialogTest, AVanishedSetFallsBackToNone)
{
    SetCropListSource([](CBKWArray<SCropListEntry>* list, double, double, char* added) { FillSets(list, false, added); });
    ASSERT_NE(Open(), nullptr);
    fw::PopupMenu* sets = Popup(CCropOperateDialog::kPaneSets);
    sets->SetValue(3);
    ASSERT_TRUE(alerts.Texts().empty());
    // The menu names a set the list no longer holds.
    sets->AppendItem("Gone");
    {
        // Keeps the menu quiet so that the dialog does not hear of item 4 yet; the message is then
        // sent by hand. The list has two sets, items 2 and 3, so item 4 matches none.
        fw::StopBroadcastingScope quiet(*sets);
        sets->SetValue(4);
    }
    dialog->ListenToMessage(CCropOperateDialog::msg_RectangleChosen, nullptr);
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Error changing selection"});
    // After the one alert the dialog is usable again: "None" is chosen and the rectangle from the
    // record is shown.
    EXPECT_EQ(sets->GetValue(), 1);
    EXPECT_FALSE(Enabled(CCropOperateDialog::kPaneRectangles));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0", "0", "100", "80"}));
}

TEST_F(CropDialogTest, ItsMessagesStayInsideItsModalRun)
{
    SetCropListSource([](CBKWArray<SCropListEntry>* list, double, double, char* added) { FillSets(list, false, added); });
    ui_test::RecordingCommander app("app");
    // The commander would obey both messages and record them, so an empty record at the end shows
    // that neither got past the dialog.
    app.Obey(CCropOperateDialog::msg_SetChosen); // the application's own 32501
    app.Obey(CCropOperateDialog::msg_OK);
    fw::ModalDialogHandler handler(CCropOperateDialog::kLayoutID, &app);
    auto* crop = dynamic_cast<CCropOperateDialog*>(handler.GetDialog());
    ASSERT_NE(crop, nullptr);
    crop->SetDetails(&details);
    // Step 0 picks "Proofs" and later steps press control 15, which ends in msg_OK. Returning
    // msg_Nothing leaves the result of DoDialog to the messages of the dialog itself.
    fw::ModalDialogHandler::SetTestDriver([](fw::Window* d, int step) -> fw::MessageT {
        if (step == 0)
            fw::GetPane<fw::PopupMenu>(d, CCropOperateDialog::kPaneSets)->SetValue(3);
        else
            fw::PressControl(d, 15);
        return fw::msg_Nothing;
    });
    // DoDialog returns for a message that does not close the dialog too, so it is called again to
    // go on to OK.
    EXPECT_EQ(handler.DoDialog(), CCropOperateDialog::msg_SetChosen);
    // The dialog heard it too: the second set's one rectangle is listed.
    EXPECT_EQ(fw::GetPane<fw::PopupMenu>(crop, CCropOperateDialog::kPaneRectangles)->CountItems(), 1);
    EXPECT_EQ(handler.DoDialog(), CCropOperateDialog::msg_OK);
    EXPECT_TRUE(app.Obeyed().empty());
}

} // namespace
