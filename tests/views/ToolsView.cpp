// The tools palette on the shipped layout: the row rules of the object and
// manual-screen read-outs, the panels, the units buttons, the surface pattern
// popups, the barcode popup and the scrolling read-out panels.
#include "views/PaletteFixture.h"

#include "measure/barcode/BarCodeResult.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "support/BarCodeDecodeHelpers.h"
#include "support/BarcodeRaster.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/ScreenAnalysis.h"
#include "views/ReadOutPanels.h"

#include "uisupport/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>

#include <cstdlib>
#include <functional>

#include <map>
#include <vector>

namespace {

using qvtest::PaletteTest;

// Drops const so that string literals can be passed to the palette's char* parameters. The result
// must only be read: writing through it into a literal is undefined behaviour.
char* C(char const* s)
{
    return const_cast<char*>(s);
}

// ---- Row kinds ----------------------------------------------------------------------

struct SRowCase {
    // Also the hundred of the pane ids: panel 2 has its rows at 201 and 211.
    int panel;           // 1, 2 or 3
    int kind;
    bool secondOn;       // which radio button is on before the call
    // row0 stands for panes +1 and +3, row10 for +11 and +13. A row marked false must still hold
    // the text it had before the call.
    bool row0, row10;    // rows written
    // The second button is expected to be the exact opposite, so a case with both on or both off
    // fails.
    bool firstOnAfter;
};

// Drives the three panels that share one layout of two rows and two radio buttons. Pane ids are
// the panel number times 100 plus an offset, so one table of cases can serve all three.
class RowTest : public PaletteTest {
protected:
    // Sends the same two texts to the read-out that belongs to the panel. The object calls also
    // take a unit code, held at 1 here; the manual screen call has none, so its unit is text only.
    void Call(int panel, char const* a, char const* b, int kind)
    {
        switch (panel) {
        case 1: tools->UIShowObject1D(C(a), C(b), C("cm"), kind, 1); break;
        case 2: tools->UIShowObject2D(C(a), C(b), C("cm"), kind, 1); break;
        default: tools->UIShowScreenManual(C(a), C(b), C("lpcm"), kind); break;
        }
    }
    // Panel 2 with id 21 gives pane 221, looked up inside that panel.
    fw::RadioButton* Radio(int panel, int id) { return fw::GetPane<fw::RadioButton>(Panel(panel), panel * 100 + id); }
    // Puts the pair into a known state without the palette acting on it. Listening is off while
    // the values change, as otherwise setting a button could move the hold that the next read-out
    // depends on. Both buttons are written, so the result does not rest on one switching the other
    // off.
    void SetRadios(int panel, bool secondOn)
    {
        tools->StopListening();
        Radio(panel, secondOn ? 21 : 20)->SetValue(1);
        Radio(panel, secondOn ? 20 : 21)->SetValue(0);
        tools->StartListening();
    }
};

// Checks, for each kind, which rows are rewritten and which button is on afterwards. With {1, 1,
// true, false, true, false} the second button is on, so panes 101 and 103 keep "old", 111 and 113
// take the new texts, and the second button stays on.
TEST_F(RowTest, KindsWriteTheirRows)
{
    std::vector<SRowCase> const cases{
        {1, 0, true, true, true, true},     // a reset turns the first button on
        {1, 1, false, true, true, true},
        {1, 1, true, false, true, false},
        {1, 2, true, false, true, false},
        {1, 2, false, true, false, true},
        {1, 3, true, true, true, false},     // the buttons are left alone
        {1, 4, true, true, false, false},
        {1, 5, false, false, true, true},
        {2, 0, true, true, true, true},
        {2, 2, true, false, true, false},
        {2, 4, true, true, false, false},
        {2, 5, false, false, true, true},
        {3, 0, true, true, true, true},
        {3, 2, true, false, true, false},
        {3, 4, false, true, false, true},    // no unit redisplay here: "other"
        {3, 5, false, true, false, true},
        {3, 5, true, false, true, false},
    };
    for (SRowCase const& c : cases) {
        SCOPED_TRACE("panel " + std::to_string(c.panel) + " kind " + std::to_string(c.kind) +
                     (c.secondOn ? " second on" : " first on"));
        // Kind 3 writes both rows whichever button is on, so it seeds every checked pane with
        // "old". Without it a pane that was wrongly skipped could not be told from one left over
        // by the case before.
        Call(c.panel, "old", "old", 3);
        // Comes after the seeding call, so the buttons are in the case's state when the call under
        // test runs.
        SetRadios(c.panel, c.secondOn);
        Call(c.panel, "1,2345", "6,7890", c.kind);
        EXPECT_EQ(Panels()->GetCurrentIndex(), c.panel);
        int b = c.panel * 100;
        EXPECT_EQ(Text(c.panel, b + 1), c.row0 ? "1,2345" : "old");
        EXPECT_EQ(Text(c.panel, b + 3), c.row0 ? "6,7890" : "old");
        EXPECT_EQ(Text(c.panel, b + 11), c.row10 ? "1,2345" : "old");
        EXPECT_EQ(Text(c.panel, b + 13), c.row10 ? "6,7890" : "old");
        EXPECT_EQ(Radio(c.panel, 20)->GetValue(), c.firstOnAfter ? 1 : 0);
        EXPECT_EQ(Radio(c.panel, 21)->GetValue(), c.firstOnAfter ? 0 : 1);
    }
}

// The first text goes to panes +1 and +11, the second to +3 and +13, and the unit stands beside
// each. Kind 0 is used because it fills both rows whatever the buttons say.
TEST_F(RowTest, EachPaneOfARowGetsItsText)
{
    tools->UIShowObject2D(C("1,1"), C("2,2"), C("cm"), 0, 1);
    std::map<int, std::string> const expected{{201, "1,1"}, {202, "cm"}, {203, "2,2"}, {204, "cm"},
                                              {211, "1,1"}, {212, "cm"}, {213, "2,2"}, {214, "cm"}};
    for (auto const& [id, text] : expected)
        EXPECT_EQ(Text(2, id), text) << "pane " << id;
    tools->UIShowObject1D(C("3,3"), C("45,0000"), C("in"), 0, 0);
    EXPECT_EQ(Text(1, 101), "3,3");
    EXPECT_EQ(Text(1, 102), "in");
    EXPECT_EQ(Text(1, 103), "45,0000");
    tools->UIShowScreenManual(C("150,00"), C("15,00"), C("lpi"), 0);
    EXPECT_EQ(Text(3, 311), "150,00");
    EXPECT_EQ(Text(3, 312), "lpi");
    EXPECT_EQ(Text(3, 313), "15,00");
}

TEST_F(RowTest, RadioButtonsSetTheHoldOnceTheirPanelWasShown)
{
    // Before the panel's first read-out the palette does not hear them.
    Radio(1, 21)->SetValue(1);
    // The second button was just switched on, yet the hold is still on the first: the change went
    // unheard.
    EXPECT_TRUE(tools->FollowFirst());
    // Back to the first button silently, so that switching the second one on below is a real
    // change of value and gets announced.
    SetRadios(1, false);
    tools->UIShowObject1D(C("1"), C("2"), C("in"), 0, 0);
    Radio(1, 21)->SetValue(1);
    EXPECT_FALSE(tools->FollowFirst());
    EXPECT_TRUE(tools->FollowSecond());
    Radio(1, 20)->SetValue(1);
    EXPECT_TRUE(tools->FollowFirst());
    EXPECT_FALSE(tools->FollowSecond());
}

// ---- Units buttons --------------------------------------------------------------------

TEST_F(PaletteTest, UnitsItemsAndCodes)
{
    // Items 1 to 5: inches, points, centimetres, millimetres, pixels.
    std::vector<std::pair<int, int>> const items{{1, 0}, {2, 4}, {3, 1}, {4, 3}, {5, 2}};
    // The codes do not follow the order of the items (item 2 is code 4, item 5 is code 2), so both
    // directions need the mapping and neither can be computed by an offset.
    for (auto [item, code] : items) {
        EXPECT_EQ(CToolsView::UnitOfMenuItem(item), code);
        EXPECT_EQ(CToolsView::MenuItemOfUnit(code), item);
    }
    auto* button = fw::GetPane<fw::BevelButton>(Panel(1), 130);
    for (auto [item, code] : items) {
        // Kind 4 with a unit code also moves the menu's current item, so the button agrees with
        // the unit of the text shown.
        tools->UIShowObject1D(C("1"), C("2"), C("u"), 4, code);
        EXPECT_EQ(button->GetCurrentMenuItem(), item) << "code " << code;
    }
    // Code 6 is not in the table; the button then falls back to item 5, the same item as code 2.
    tools->UIShowObject1D(C("1"), C("2"), C("u"), 4, 6);
    EXPECT_EQ(button->GetCurrentMenuItem(), 5);
    EXPECT_EQ(button->GetMenu()->GetQMenu()->font(), button->font());
}

// Chooses units through the menus of panels 1 and 2 and reads back one shared unit: a choice on
// either panel replaces the one made on the other.
TEST_F(PaletteTest, BothUnitsButtonsSetTheObjectUnit)
{
    // Both panels get a read-out before their menus are used.
    tools->UIShowObject1D(C("1"), C("2"), C("in"), 0, 0);
    tools->UIShowObject2D(C("1"), C("2"), C("in"), 0, 0);
    // Triggers the menu action itself, as a user's choice would. Items count from 1 but Qt's
    // action list from 0, hence item - 1.
    auto pick = [&](int panel, int id, int item) {
        auto* button = fw::GetPane<fw::BevelButton>(Panel(panel), id);
        button->GetMenu()->GetQMenu()->actions().at(item - 1)->trigger();
    };
    pick(2, 230, 2);
    EXPECT_EQ(tools->ObjectUnits(), 4); // points, not centimetres
    pick(1, 130, 3);
    EXPECT_EQ(tools->ObjectUnits(), 1);
    pick(2, 230, 5);
    EXPECT_EQ(tools->ObjectUnits(), 2);
}

// ---- Panels ---------------------------------------------------------------------------

TEST_F(PaletteTest, SwitchingPanelsKeepsTheFrameSize)
{
    // Zeroed entries have no name and count as no result, so this one named entry makes a list of
    // one, which fits panel 7.
    SDensityResult density[32] = {};
    density[0] = {"Cyan", 10.0f};
    tools->UIShowDensity(density, C("%"), 0);
    ASSERT_EQ(Panels()->GetCurrentIndex(), 7);
    Panel(7)->ResizeFrameTo(260, 190, false);
    // The panel already shown: nothing switches, nothing is resized.
    tools->UIShowDensity(density, C("%"), 0);
    // Had the second call switched or laid out the panel again, the size set by hand would be
    // lost.
    EXPECT_EQ(Panel(7)->Frame().size(), QSize(260, 190));
    float values[3] = {1, 2, 3};
    char swatch[3] = {};
    tools->UIShowColor(values, swatch, C("%"), 0);
    EXPECT_EQ(Panels()->GetCurrentIndex(), 6);
    // The new panel takes over the size of the one it replaces, so a palette the user has resized
    // does not jump when the tool changes.
    EXPECT_EQ(Panel(6)->Frame().size(), QSize(260, 190));
    // isVisibleTo asks whether the panel would be seen if its parent were, so the answer holds
    // even when the palette's window is not on screen.
    EXPECT_FALSE(Panel(7)->isVisibleTo(Panels()));
}

// Feeds the automatic screen read-out, which uses the fixed rows of panel 4 for up to four results
// and the scrolling panel 5 for five.
class ScreenAutoTest : public PaletteTest {
protected:
    // Tells whether row k of panel 4 is shown. The row has five panes, ten ids apart: row 2 is
    // 403, 413, 423, 433 and 443. The first one gives the answer and each of the others must
    // agree, so a row that is only partly hidden is reported as a failure.
    bool RowShown(int k)
    {
        bool shown = fw::GetPane<fw::StaticText>(Panel(4), 401 + k)->isVisibleTo(Panel(4));
        for (int c = 1; c < 5; ++c)
            EXPECT_EQ(fw::GetPane<fw::StaticText>(Panel(4), 401 + 10 * c + k)->isVisibleTo(Panel(4)), shown);
        return shown;
    }
    // Starts with every entry empty; a test fills it from the front.
    SScreenResult results[32] = {};
};

// An empty list still switches to panel 4, but leaves no row visible there.
TEST_F(ScreenAutoTest, NoResultsHideEveryRow)
{
    tools->UIShowScreenAuto(results, C("lpi"));
    EXPECT_EQ(Panels()->GetCurrentIndex(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(RowShown(k)) << k;
}

// Numbers use a decimal comma, a dot for thousands and two decimals. A ruling of zero means
// nothing was measured: "Yellow" shows placeholders for its angle too, although 30 was passed in.
// 60.125 is exact in binary and must round up to 60,13; rounding halves to even would give 60,12.
TEST_F(ScreenAutoTest, FourResultsFillPanelFour)
{
    results[0] = {"Cyan", 150.5f, 15.0f};
    results[1] = {"Magenta", 1234.25f, 75.0f};
    results[2] = {"Yellow", 0.0f, 30.0f};
    results[3] = {"Black", 60.125f, 45.5f};
    tools->UIShowScreenAuto(results, C("lpi"));
    EXPECT_EQ(Panels()->GetCurrentIndex(), 4);
    std::vector<std::vector<std::string>> const expected{{"Cyan", "150,50", "lpi", "15,00"},
                                                         {"Magenta", "1.234,25", "lpi", "75,00"},
                                                         {"Yellow", "-.--", "lpi", "-.--"},
                                                         {"Black", "60,13", "lpi", "45,50"}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(RowShown(k));
        // Only the first four columns have their text compared; the fifth is covered by RowShown,
        // for visibility alone.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Text(4, 401 + 10 * c + k), expected[size_t(k)][size_t(c)]) << k << " " << c;
    }
    // Fewer results later hide the rows they leave.
    results[2] = results[3] = {};
    tools->UIShowScreenAuto(results, C("lpi"));
    EXPECT_TRUE(RowShown(1));
    EXPECT_FALSE(RowShown(2));
}

// The fifth result is what moves the read-out from panel 4 to panel 5, where rows are created to
// match the count instead of being shown or hidden.
TEST_F(ScreenAutoTest, FiveResultsUseTheScrollingPanel)
{
    char const* names[] = {"C", "M", "Y", "K", "Orange"};
    for (int i = 0; i < 5; ++i)
        results[i] = {names[i], i == 4 ? 0.0f : 100.0f + float(i), 7.5f};
    tools->UIShowScreenAuto(results, C("lpcm"));
    EXPECT_EQ(Panels()->GetCurrentIndex(), 5);
    auto* view = fw::GetPane<CNScnView>(Panel(5), 450);
    ASSERT_EQ(view->RowCount(), 5);
    // The last column repeats the text of pane 491 in the rows, so the expected text is read from
    // that pane and not written out here.
    std::string fixed = fw::GetPane<fw::StaticText>(view, 491)->GetText();
    EXPECT_EQ(view->RowText(1, 0)->GetText(), "M");
    EXPECT_EQ(view->RowText(1, 1)->GetText(), "101,00");
    EXPECT_EQ(view->RowText(1, 2)->GetText(), "lpcm");
    EXPECT_EQ(view->RowText(1, 3)->GetText(), "7,50");
    EXPECT_EQ(view->RowText(1, 4)->GetText(), fixed);
    // The last entry has a ruling of zero, so its angle of 7.5 is replaced by the placeholder as
    // well, just as on panel 4.
    EXPECT_EQ(view->RowText(4, 1)->GetText(), "-.--");
    EXPECT_EQ(view->RowText(4, 3)->GetText(), "-.--");
}

TEST_F(PaletteTest, DensityAndColourValues)
{
    SDensityResult density[32] = {};
    density[0] = {"Cyan", 12.7f};
    density[1] = {"Spot 1", 1234.9f};
    tools->UIShowDensity(density, C(""), 1);
    // With the last argument 1 the decimals are cut off, not rounded: 12.7 gives 12 and 1234.9
    // gives 1.234. With 0, as in the later call, one decimal is kept.
    EXPECT_EQ(Text(7, 611), "12");
    EXPECT_EQ(Text(7, 612), "1.234");
    EXPECT_EQ(Text(7, 602), "Spot 1");
    // Two entries are named, so the third row is hidden.
    EXPECT_FALSE(fw::GetPane<fw::StaticText>(Panel(7), 603)->isVisibleTo(Panel(7)));
    tools->UIShowDensity(density, C("%"), 0);
    EXPECT_EQ(Text(7, 611), "12,7");
    EXPECT_EQ(Text(7, 621), "%");

    float values[3] = {50.5f, 99.0f, 255.9f};
    // Two of these bytes are above 127, which become negative where plain char is signed. The
    // palette must read them as unsigned, or the swatch colour comes out wrong.
    unsigned char swatch[3] = {1, 128, 255};
    tools->UIShowColor(values, reinterpret_cast<char const*>(swatch), C("%"), 0);
    // Each 8-bit value is widened to 16 bits by multiplying by 257, so 255 reaches the full 65535:
    // 1 gives 257 and 128 gives 32896.
    fw::RGBColor const want{257, 32896, 65535};
    EXPECT_EQ(fw::GetPane<CColorPane>(Panel(6), 501)->GetColor(), want);
    EXPECT_EQ(Text(6, 502), "50,5");
    EXPECT_EQ(Text(6, 512), "%");
    tools->UIShowColor(values, reinterpret_cast<char const*>(swatch), C(""), 1);
    EXPECT_EQ(Text(6, 504), "255");
}

// ---- Surface pattern -----------------------------------------------------------------

TEST_F(PaletteTest, SurfacePatternPopups)
{
    // Rows of the pattern are separated by a carriage return; the text pane hands them back with a
    // newline.
    tools->UIShowSurfacePattern(C("0101\r1010"));
    EXPECT_EQ(Panels()->GetCurrentIndex(), 10);
    EXPECT_EQ(fw::GetPane<fw::TextEditView>(Panel(10), 554)->GetText(), "0101\n1010");
    auto popup = [&](int id) { return fw::GetPane<fw::PopupMenu>(Panel(10), id); };
    ASSERT_EQ(tools->SPWidth(), 2);
    popup(552)->SetValue(5); // 6 pixels: the pattern becomes square
    EXPECT_EQ(popup(553)->GetValue(), 5);
    // The popups hold one less than the size they stand for: value 5 is 6 pixels, and below value
    // 2 is 3 pixels and value 3 is a scale of 4.
    EXPECT_EQ(tools->SPWidth(), 6);
    EXPECT_EQ(tools->SPHeight(), 6);
    // The width popup changed the height popup as well, yet only one measurement may follow. If
    // the height popup's own change were acted on too, the count would be 2.
    EXPECT_EQ(tools->measurements, 1);
    popup(553)->SetValue(2);
    // Setting the height does not pull the width along; the squaring works from width to height
    // only.
    EXPECT_EQ(tools->SPWidth(), 6);
    EXPECT_EQ(tools->SPHeight(), 3);
    EXPECT_EQ(tools->measurements, 2);
    popup(551)->SetValue(3);
    EXPECT_EQ(tools->SPScale(), 4);
    // A new scale asks for a measurement but leaves the pattern's size alone.
    EXPECT_EQ(tools->SPWidth(), 6);
    EXPECT_EQ(tools->SPHeight(), 3);
    EXPECT_EQ(tools->measurements, 3);
}

// ---- Barcodes --------------------------------------------------------------------------

class BarCodePopupTest : public PaletteTest {
protected:
    fw::PopupMenu* Popup() { return fw::GetPane<fw::PopupMenu>(Panel(9), 701); }
    CBarCodeManager* Manager() { return tools->BarCodeManager(); }
    // Finds an item by its text, because positions change when the list is refilled with decoded
    // results. Items count from 1. A missing name records a failure and returns 0, which is
    // outside the list, so the test runs on without choosing a wrong type.
    int ItemOf(char const* name)
    {
        for (int i = 1; i <= Popup()->CountItems(); ++i)
            if (Popup()->GetItemText(i) == name)
                return i;
        ADD_FAILURE() << name << " is not listed";
        return 0;
    }
    // Measured against the panel's own parent, so it works while the palette itself is not on
    // screen.
    bool PanelShown(int k) { return BarCodePanel(k)->isVisibleTo(BarCodePanel(k)->parentWidget()); }
    // Gives the visible result panels in ascending order. Comparing with {5} therefore proves both
    // that panel 5 is shown and that the other thirteen are hidden.
    std::vector<int> ShownPanels()
    {
        std::vector<int> shown;
        for (int k = 1; k <= 14; ++k)
            if (PanelShown(k))
                shown.push_back(k);
        return shown;
    }
};

TEST_F(BarCodePopupTest, EveryTypeIsRegisteredWithItsView)
{
    // Type id, name and the result view that shows it.
    struct SType {
        int type;
        char const* name;
        int view;
    };
    // Several types share a view: EAN-13, ISBN, JAN and UPC-A all use view 1. Choosing among them
    // must not be treated as a change of panel.
    std::vector<SType> const table{
        {1, "EAN-13", 1}, {2, "EAN-8", 3}, {3, "GS1-Data", 9}, {4, "ISBN", 1}, {5, "ITF-14", 2},
        {6, "JAN", 1}, {7, "UPC-A", 1}, {8, "UPC-E", 4}, {9, "Interleaved 2 of 5", 5},
        {10, "Standard 2 of 5", 5}, {11, "Code 128", 5}, {12, "ITF-16", 6}, {13, "Code 3 of 9", 5},
        {14, "Code 32 (Paraf Italy)", 7}, {15, "PZN", 7}, {16, "MSI", 8}, {17, "HIBC-Data", 9},
        {18, "HIBC (Primary)", 11}, {19, "HIBC (Secondary)", 10}, {20, "Codabar", 12},
        {21, "Laetus Pharmacode", 13}, {22, "DataMatrix", 14}, {23, "GS1-128", 5}, {24, "HIBC-39", 5},
        {25, "HIBC-128", 5}};
    ASSERT_EQ(Manager()->GetTypeCount(), 25);
    for (SType const& t : table) {
        bool found = false;
        // Searches by type id, so the test does not depend on the order in which the types were
        // registered.
        for (int i = 0; i < Manager()->GetTypeCount(); ++i) {
            CBarCodeInformation const* info = Manager()->GetType(i);
            if (info->type != t.type)
                continue;
            found = true;
            EXPECT_STREQ(info->name, t.name);
            // Compares pointers: the type must refer to the palette's own view object, not to
            // another of the same kind.
            EXPECT_EQ(info->display, tools->GetBarCodeView(t.view)) << t.name;
        }
        EXPECT_TRUE(found) << t.name;
    }
    for (int k = 1; k <= 14; ++k)
        EXPECT_EQ(tools->GetBarCodeView(k)->GetPanelNumber(), k);
    // Until a type is chosen no result view is visible and none is recorded as shown.
    EXPECT_TRUE(ShownPanels().empty());
    EXPECT_EQ(tools->GetShownBarCodeView(), nullptr);
}

TEST_F(BarCodePopupTest, ChoosingATypeShowsItsViewAndHidesTheLast)
{
    tools->ShowBarCodes(true);
    ASSERT_EQ(Popup()->CountItems(), 25);
    // The popup counts from 1 and the manager from 0, so item i + 1 belongs to type i.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(Popup()->GetItemText(i + 1), Manager()->GetBarCodeName(i));
    Popup()->SetValue(ItemOf("Code 128"));
    EXPECT_EQ(ShownPanels(), std::vector<int>{5});
    EXPECT_EQ(Manager()->GetSelectedType(), kBarCode128);
    EXPECT_EQ(BarCodeText(5, 13), "-"); // nothing decoded: placeholders
    Popup()->SetValue(ItemOf("EAN-13"));
    EXPECT_EQ(ShownPanels(), std::vector<int>{1});
    Popup()->SetValue(ItemOf("UPC-A"));
    // UPC-A uses the view EAN-13 already had on screen. Hiding the last view after showing the new
    // one would leave nothing visible here.
    EXPECT_EQ(ShownPanels(), std::vector<int>{1});
    EXPECT_EQ(tools->GetShownBarCodeView(), tools->GetBarCodeView(1));
    // A value outside the list hides the view shown.
    Popup()->SetValue(0);
    EXPECT_TRUE(ShownPanels().empty());
    EXPECT_EQ(tools->GetShownBarCodeView(), nullptr);
}

TEST_F(BarCodePopupTest, RefreshWithUnchangedResultsKeepsTheItems)
{
    tools->ShowBarCodes(true);
    Popup()->SetValue(ItemOf("PZN"));
    Popup()->SetValue(ItemOf("Codabar"));
    ASSERT_EQ(Manager()->GetSelectedType(), kBarCodeCodabar);
    // Nothing new decoded: the list is unchanged.
    Manager()->CommitBarCodes(true);
    ASSERT_FALSE(Manager()->HaveAvailableBarCodesChanged());
    // Serves as a probe: if the refresh refilled the popup, this text would be overwritten by the
    // type's name.
    Popup()->SetItemText(1, "marker");
    {
        // Keeps the popup from announcing the new value, so the palette does not handle it as a
        // choice. The block ends the silence before the refresh runs.
        fw::StopBroadcastingScope quiet(*Popup());
        Popup()->SetValue(ItemOf("MSI"));
    }
    tools->UIShowBarCodes();
    EXPECT_EQ(Popup()->GetItemText(1), "marker");
    EXPECT_EQ(Popup()->CountItems(), 25);
    // The refresh reads the popup's value, so the view for MSI appears, although the manager still
    // has Codabar as the selected type.
    EXPECT_EQ(ShownPanels(), std::vector<int>{8});
    EXPECT_EQ(Manager()->GetSelectedType(), kBarCodeCodabar); // not recorded
    EXPECT_TRUE(tools->RemembersBarCode());
}

TEST_F(BarCodePopupTest, DecodedResultsRefillAndSwitchTheViews)
{
    using namespace qvtest;
    // The order matters: prepare first, then decode each image, then commit, and only then refresh
    // the palette, which lists what was committed.
    CBarCodeManager* manager = tools->PrepareBarCodes();
    // Two symbols of the EAN family (the reader lists one entry per type).
    for (char const* digits : {"590123412345", "978030640615"}) {
        BarcodePattern pattern;
        // Twelve digits go in; the thirteenth of an EAN-13 is its check digit. The second number
        // begins with 978, so it is listed as ISBN and gives the popup a separate entry.
        ASSERT_TRUE(EncodeEAN13(digits, &pattern));
        BarcodeImage image = RasteriseBarcode(pattern, LinearOptions());
        manager->DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    }
    BarcodePattern itf;
    // Interleaved 2 of 5 codes digits in pairs, so the text needs an even length.
    ASSERT_TRUE(EncodeInterleaved25("12345670", &itf));
    BarcodeImage image = RasteriseBarcode(itf, LinearOptions());
    manager->DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    ASSERT_TRUE(manager->CommitBarCodes(false));
    tools->UIShowBarCodes();
    ASSERT_EQ(Popup()->CountItems(), manager->GetBarCodeCount());
    // The popup now lists the three decoded results in place of the 25 known types.
    ASSERT_EQ(Popup()->CountItems(), 3);
    std::vector<int> ean{ItemOf("EAN-13"), ItemOf("ISBN")}, other{ItemOf("Interleaved 2 of 5")};

    Popup()->SetValue(ean[0]);
    EXPECT_EQ(ShownPanels(), std::vector<int>{1});
    // Both results use the same view, so the texts must be read before the next choice overwrites
    // them. Panes 21 and 22 together leave out "59" for the EAN-13 and "978" for the ISBN.
    std::string first = BarCodeText(1, 21) + BarCodeText(1, 22);
    Popup()->SetValue(ean[1]);
    EXPECT_EQ(ShownPanels(), std::vector<int>{1});
    std::string second = BarCodeText(1, 21) + BarCodeText(1, 22);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, "0123412345");
    EXPECT_EQ(second, "030640615"); // ISBN: digits 3 to 6, then 7 to 11
    Popup()->SetValue(other[0]);
    EXPECT_EQ(ShownPanels(), std::vector<int>{5});
    // The text without its check digit, in the one pane shown.
    std::string shown;
    // The view has several panes for the text and shows one of them; hidden panes are skipped, as
    // they may hold other text.
    for (int id = 20; id <= 24; ++id)
        if (fw::GetPane<fw::StaticText>(BarCodePanel(5), id)->isVisibleTo(BarCodePanel(5)))
            shown += BarCodeText(5, id);
    // The final 0 is the check digit: with weights 3 and 1 in turn, 3 + 2 + 9 + 4 + 15 + 6 + 21 =
    // 60, already a multiple of ten.
    EXPECT_EQ(shown, "1234567");
}

TEST_F(BarCodePopupTest, AnAreaWithoutBarcodeSaysSo)
{
    auto none = [&] { return fw::GetPane<fw::StaticText>(Panel(9), CToolsView::kPaneNoBarCode); };
    // A measurement over plain paper: the reader finds nothing.
    CBarCodeManager* manager = tools->PrepareBarCodes();
    // An image 200 wide and 60 high with one byte per pixel, all of the same value, so there are
    // no bars to find. Row 30 is its middle line.
    std::vector<uint8_t> paper(200 * 60, 0);
    manager->DecodeImage(paper.data(), 200, 60, 30, 600);
    manager->CommitBarCodes(false);
    tools->ShowBarCodes(true);
    EXPECT_TRUE(none()->isVisibleTo(Panel(9)));
    EXPECT_EQ(none()->GetText(), "No barcode found");

    qvtest::BarcodePattern pattern;
    ASSERT_TRUE(qvtest::EncodeEAN13("590123412345", &pattern));
    qvtest::BarcodeImage image = qvtest::RasteriseBarcode(pattern, qvtest::LinearOptions());
    // Starts a new measurement, so the successful result replaces the empty one.
    manager = tools->PrepareBarCodes();
    manager->DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    ASSERT_TRUE(manager->CommitBarCodes(false));
    tools->UIShowBarCodes();
    // The message has to go away again once a later measurement finds a code.
    EXPECT_FALSE(none()->isVisibleTo(Panel(9)));
}

// ---- The palette as a floating window beside the page view --------------------------------

// The page view's window is the active one while the operator measures; the
// palette floats beside it and must take every reading.
class FloatingPaletteTest : public PaletteTest {
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // lines below would go on with a window that may not exist.
        if (HasFatalFailure())
            return;
        // Changing the flags of a widget hides it in Qt, so show() has to come after this.
        m_Window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_Main.resize(200, 100);
        m_Window->show();
        // Activated last, so that this window and not the palette ends up active, which is the
        // condition the tests are about.
        ASSERT_TRUE(ui_test::ShowAndActivate(&m_Main));
        ASSERT_EQ(QApplication::activeWindow(), &m_Main);
    }
    QWidget m_Main;
};

// Uses the Show calls, which decide whether a reading is to be displayed, where the earlier tests
// call the UIShow functions directly. A palette that is visible but not active must still accept
// each kind of reading.
TEST_F(FloatingPaletteTest, ReadingsReachItWhileThePageViewIsActive)
{
    SDensityResult density[32] = {};
    density[0] = {"Cyan", 49.96f};
    density[1] = {"Black", 0.0f};
    tools->ShowDensity(density, false);
    EXPECT_EQ(Text(7, 601), "Cyan");
    // One decimal, rounded: 49.96 becomes 50,0.
    EXPECT_EQ(Text(7, 611), "50,0");

    float rgb[3] = {0.0f, 100.0f, 100.0f};
    tools->ShowColor(rgb, false);
    EXPECT_EQ(Text(6, 502), "0,0");
    EXPECT_EQ(Text(6, 503), "100,0");

    tools->SetResolution(300, 300, 1);
    tools->ShowObject(80, 125, 800, 125, CToolsBase::kToolObject1D, CToolsBase::kKindNew);
    // The first call starts the object and this one moves its end from 800 to 860. The length
    // follows the latest end: 860 - 80 = 780 pixels, and 780 / 300 = 2.6.
    tools->ShowObject(80, 125, 860, 125, CToolsBase::kToolObject1D, CToolsBase::kKindWorking);
    EXPECT_EQ(Text(1, 101), "2,6000"); // 780 pixels at 300 per inch

    SScreenResult screens[32] = {};
    screens[0] = {"Cyan", 65.0f, 15.0f};
    tools->ShowScreenAuto(screens, false);
    EXPECT_EQ(Text(4, 401), "Cyan");
    EXPECT_EQ(Text(4, 411), "65,00");
}

// Checks the two conditions one at a time. The pane starts empty and no reading may get through,
// so an empty text at the end holds for both.
TEST_F(FloatingPaletteTest, NothingReachesItHiddenOrWithTheProgramBehind)
{
    SDensityResult density[32] = {};
    density[0] = {"Cyan", 20.0f};
    m_Window->hide();
    tools->ShowDensity(density, false);
    EXPECT_EQ(Text(7, 611), "");
    // Visible again, so in the second half only the lack of an active window can hold the reading
    // back.
    m_Window->show();
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    tools->ShowDensity(density, false);
    EXPECT_EQ(Text(7, 611), "");
}

// The tool row's buttons, the aperture field and the hover box speak to the
// listener the window is linked to: the application, which selects the tool.
TEST_F(PaletteTest, TheToolRowReachesTheWindowsListener)
{
    // Notes the messages in the order they arrive, so the comparison at the end catches a missing,
    // doubled or misdirected one.
    struct SRecorder : fw::Listener {
        std::vector<fw::MessageT> heard;
        void ListenToMessage(fw::MessageT message, void*) override { heard.push_back(message); }
    } recorder;
    fw::LinkListenerToControls(&recorder, m_Window.get());
    std::vector<fw::MessageT> expected;
    for (fw::PaneIDT id : {2, 3, 4, 5, 6, 7, 8, 12, 9, 11}) {
        auto* control = fw::FindPaneByID<fw::Control>(m_Window.get(), id);
        ASSERT_NE(control, nullptr) << "pane " << id;
        control->BroadcastValueMessage();
        // The message number is derived from the pane: pane 12 must send 18012.
        expected.push_back(18000 + fw::MessageT(id));
    }
    EXPECT_EQ(recorder.heard, expected);
}

// ---- Scrolling read-out panels ----------------------------------------------------------

class ScrollingTest : public PaletteTest {
protected:
    CNDenView* Den() { return fw::GetPane<CNDenView>(Panel(8), 650); }
    // Clears the whole array first, so a shorter list leaves no names of a longer one behind.
    // Values rise by one per row: from 10.25 the third row gets 12.25.
    void Fill(std::vector<char const*> const& names, float value)
    {
        for (auto& r : density)
            r = {};
        for (size_t i = 0; i < names.size(); ++i)
            density[i] = {names[i], value + float(i)};
    }
    SDensityResult density[32] = {};
};

TEST_F(ScrollingTest, RowsAreRebuiltWhenTheCountChanges)
{
    Fill({"C", "M", "Y", "K", "O", "G"}, 10.25f);
    tools->UIShowDensity(density, C("%"), 0);
    ASSERT_EQ(Panels()->GetCurrentIndex(), 8);
    ASSERT_EQ(Den()->RowCount(), 6);
    int height = Den()->GetImageSize().height();
    // Kept only to compare addresses later. It must not be used after the count changes, since the
    // rows are then built anew.
    fw::StaticText* oldRow = Den()->RowText(0, 0);
    QRect name = fw::GetPane<fw::StaticText>(Den(), 651)->Frame();
    QRect value = fw::GetPane<fw::StaticText>(Den(), 661)->Frame();
    // A row takes its x position and size from the panes 651 and 661, and its y from its index at
    // 16 per row: row 3 lies at 48.
    EXPECT_EQ(Den()->RowText(3, 0)->Frame(), QRect(name.x(), 48, name.width(), name.height()));
    EXPECT_EQ(Den()->RowText(3, 1)->Frame(), QRect(value.x(), 48, value.width(), value.height()));
    EXPECT_EQ(Den()->RowText(2, 1)->GetText(), "12,3");

    Fill({"C", "M", "Y", "K", "O", "G", "V"}, 33.3f);
    tools->UIShowDensity(density, C(""), 1);
    ASSERT_EQ(Den()->RowCount(), 7);
    // One more row adds exactly 16 to the scrollable height.
    EXPECT_EQ(Den()->GetImageSize().height(), height + 16);
    EXPECT_EQ(Den()->Frame().height(), 7 * 16); // the scroller's extent
    EXPECT_NE(Den()->RowText(0, 0), oldRow);
    EXPECT_EQ(Den()->RowText(6, 0)->GetText(), "V");
    EXPECT_EQ(Den()->RowText(0, 1)->GetText(), "33");
    EXPECT_EQ(Den()->RowText(6, 2)->GetText(), "");
}

// With an equal count the row panes are kept, so names, values and units must all be written
// again; refreshing the values alone would leave the old names beside them.
TEST_F(ScrollingTest, SameCountWithOtherNamesRewritesTheNames)
{
    Fill({"C", "M", "Y", "K", "O", "G"}, 1.0f);
    tools->UIShowDensity(density, C("%"), 0);
    fw::StaticText* row0 = Den()->RowText(0, 0);
    Fill({"Spot 1", "Spot 2", "Spot 3", "Spot 4", "Spot 5", "Spot 6"}, 2.0f);
    tools->UIShowDensity(density, C(""), 1);
    EXPECT_EQ(Den()->RowText(0, 0), row0); // not rebuilt
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ(Den()->RowText(m, 0)->GetText(), "Spot " + std::to_string(m + 1));
        EXPECT_EQ(Den()->RowText(m, 1)->GetText(), std::to_string(2 + m));
        EXPECT_EQ(Den()->RowText(m, 2)->GetText(), "");
    }
}

// ---- Gallery: every panel with a sample result --------------------------------------

TEST_F(PaletteTest, EveryPanelDrawsItsSampleResult)
{
    SScreenResult screens[32] = {};
    SDensityResult density[32] = {};
    char const* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green"};
    // Names the first n entries and empties the rest. n may be at most 6, the number of names. The
    // count picks the panel: 3 results go to the fixed panels 4 and 7, 6 to the scrolling panels 5
    // and 8.
    auto fill = [&](int n) {
        for (int i = 0; i < 32; ++i) {
            screens[i] = i < n ? SScreenResult{names[i], 150.0f + float(i), 15.0f * float(i)} : SScreenResult{};
            density[i] = i < n ? SDensityResult{names[i], 12.5f * float(i + 1)} : SDensityResult{};
        }
    };
    float values[3] = {12.5f, 50.0f, 99.9f};
    char const swatch[3] = {char(200), 40, 90};
    // The shared arrays are captured by reference, so each sample that uses them calls fill just
    // before showing; the count would otherwise be that of the sample before.
    std::vector<std::pair<int, std::function<void()>>> const samples{
        {1, [&] { tools->UIShowObject1D(C("12,3456"), C("45,0000"), C("mm"), 0, 3); }},
        {2, [&] { tools->UIShowObject2D(C("21,0000"), C("29,7000"), C("cm"), 0, 1); }},
        {3, [&] { tools->UIShowScreenManual(C("150,00"), C("45,00"), C("lpi"), 0); }},
        {4, [&] { fill(3); tools->UIShowScreenAuto(screens, C("lpi")); }},
        {5, [&] { fill(6); tools->UIShowScreenAuto(screens, C("lpcm")); }},
        {6, [&] { tools->UIShowColor(values, swatch, C("%"), 0); }},
        {7, [&] { fill(3); tools->UIShowDensity(density, C("%"), 0); }},
        {8, [&] { fill(6); tools->UIShowDensity(density, C("%"), 0); }},
        {9, [&] { tools->ShowBarCodes(true); }},
        {10, [&] { tools->UIShowSurfacePattern(C("1010\r0101")); }},
    };
    for (auto const& [panel, show] : samples) {
        SCOPED_TRACE(panel);
        // The panel is already in front when the first picture is taken, so a difference between
        // the two comes from the result drawn and not from the switch.
        Panels()->SwitchToPanel(panel);
        QImage before = ui_test::Grab(tools);
        show();
        EXPECT_EQ(Panels()->GetCurrentIndex(), panel);
        QImage after = ui_test::Grab(tools);
        EXPECT_NE(before, after);
        // With the variable set to a folder, each panel is also saved there, for example as
        // panel-4.png; without it nothing is written.
        if (char const* folder = std::getenv("QV_PALETTE_GALLERY"))
            ui_test::GrabPng(tools, std::string(folder) + "/panel-" + std::to_string(panel) + ".png");
    }
}

} // namespace
