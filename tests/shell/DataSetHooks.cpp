// The data-set popups on the floating windows' layouts: items shown as given,
// values from indexes, nothing broadcast; the selection window's selections
// with and without "<New...>", its unit popup and delete button; the paper
// colour's swatch, menu limits and submenu.
#include "controls/Popups.h"
#include "core/ViewRecords.h"
#include "database/Color.h"
#include "database/CropSelections.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"
#include "shell/DataSetHooks.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "shell/ScratchHome.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the popup's texts in menu order. Items are numbered from 1, so comparing the result with a
// vector checks count, order and wording at once; a popup with no items gives an empty vector.
std::vector<std::string> Items(QWidget* w, fw::PaneIDT id)
{
    auto* m = fw::GetPane<fw::PopupMenu>(w, id);
    std::vector<std::string> items;
    for (int i = 1; i <= m->CountItems(); ++i)
        items.push_back(m->GetItemText(i));
    return items;
}

class DataSetPopups : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        // Registration comes after the reset, so that nothing the reset clears can leave Make
        // without the classes its layouts name.
        CQuarryviewUI::RegisterClasses();
    }
    void TearDown() override
    {
        // The windows must go first. Their controls hold the address of heard, which is declared
        // after windows and so would be destroyed before them if this were left to the destructor.
        windows.clear();
        ui_test::ResetFramework();
    }
    // The fixture keeps ownership, so the returned pointer is good until TearDown. A layout that
    // fails to build is reported with its error and comes back as null; ASSERT is not possible in
    // a function that returns a value.
    fw::Window* Make(int id)
    {
        windows.emplace_back(fw::MakeWindow(id, nullptr));
        EXPECT_NE(windows.back(), nullptr) << fw::LastLayoutError();
        return windows.back().get();
    }
    // Every control of the window heard by one listener.
    void Listen(QWidget* window)
    {
        // The search goes through all depths below the window but leaves out the window itself.
        // Call this before filling anything: a message sent earlier would go unheard and the
        // checks for silence would prove nothing.
        for (auto* c : window->findChildren<QWidget*>()) {
            if (auto* b = dynamic_cast<fw::Broadcaster*>(c))
                b->AddListener(&heard);
        }
    }
    // For a popup this is the 1-based number of the chosen item, with 0 for none; for a toggle it
    // is 1 or 0.
    static int Value(QWidget* w, fw::PaneIDT id) { return fw::GetPane<fw::Control>(w, id)->GetValue(); }

    std::vector<std::unique_ptr<fw::Window>> windows;
    ui_test::RecordingListener heard;
};

TEST_F(DataSetPopups, SetPopupsShowNamesAsGivenWithValuesFromIndexesAndSendNothing)
{
    for (int id : {datasets::kDotGainWindow, datasets::kSpectralWindow, datasets::kLightSourceWindow,
                   datasets::kToneCurveWindow}) {
        fw::Window* w = Make(id);
        Listen(w);
        // Names a menu might take for markup: "&" marks a mnemonic in Qt, a lone "-" often means a
        // separator, and the last is "Été" in UTF-8. Each has to stay an ordinary, enabled item
        // with its text untouched.
        std::vector<std::string> const names{"Default", "a;b(c", "R&D", "<New...>", "-", "\xC3\x89t\xC3\xA9"};
        // Indexes count from 0 and values from 1, so index 2, "R&D", must read back as 3.
        datasets::FillPopup(w, datasets::kSetPopup, names, 2);
        EXPECT_EQ(Items(w, datasets::kSetPopup), names) << id;
        EXPECT_EQ(Value(w, datasets::kSetPopup), 3) << id;
        for (int i = 1; i <= 6; ++i)
            EXPECT_TRUE(fw::GetPane<fw::PopupMenu>(w, datasets::kSetPopup)->IsItemEnabled(i));
        datasets::SelectItem(w, datasets::kSetPopup, 5);
        EXPECT_EQ(Value(w, datasets::kSetPopup), 6);
        // Index -1 means no choice and gives value 0, which belongs to no item.
        datasets::FillPopup(w, datasets::kSetPopup, names, -1);
        EXPECT_EQ(Value(w, datasets::kSetPopup), 0);
        // Index 0 would be value 1, but with an empty list there is no such item, so the value has
        // to be 0.
        datasets::FillPopup(w, datasets::kSetPopup, {}, 0);
        EXPECT_TRUE(Items(w, datasets::kSetPopup).empty());
        EXPECT_EQ(Value(w, datasets::kSetPopup), 0);
        // The listener is shared by all the windows and not emptied between them, so a message
        // from an earlier window would still show here.
        EXPECT_TRUE(heard.Heard().empty()) << id;
    }
}

TEST_F(DataSetPopups, ColourPopupSelectHooksSendNothing)
{
    for (int id : {datasets::kDotGainWindow, datasets::kSpectralWindow, datasets::kToneCurveWindow}) {
        fw::Window* w = Make(id);
        Listen(w);
        datasets::FillPopup(w, datasets::kColorPopup, {"Cyan", "Magenta", "Yellow"}, 0);
        // Index 2 is "Yellow", item 3; the -1 that follows takes the choice away again and must be
        // as silent as making one.
        datasets::SelectItem(w, datasets::kColorPopup, 2);
        EXPECT_EQ(Value(w, datasets::kColorPopup), 3);
        datasets::SelectItem(w, datasets::kColorPopup, -1);
        EXPECT_EQ(Value(w, datasets::kColorPopup), 0);
        EXPECT_TRUE(heard.Heard().empty()) << id;
    }
}

TEST_F(DataSetPopups, UnitItemsStandForCodesZeroOneThreeTwoFour)
{
    // Codes 2 and 3 trade places in the menu: code 2 is item 4 and code 3 is item 3. The others
    // are simply code + 1.
    int const expected[] = {1, 2, 4, 3, 5}; // item of codes 0..4
    for (int code = 0; code < 5; ++code)
        EXPECT_EQ(datasets::UnitItem(code), expected[code]) << code;
    // Codes just outside 0 to 4 give 0, the value that selects nothing.
    EXPECT_EQ(datasets::UnitItem(5), 0);
    EXPECT_EQ(datasets::UnitItem(-1), 0);
}

// Builds a set with count selections, where current counts from 0 and -1 means none. Every
// rectangle differs from the others: selection 3 holds 3, 3, 13, 13.
CCropSelectionSet SetOf(char const* name, int count, int current)
{
    CCropSelectionSet set;
    set.SetName(name);
    set.Selections().count = count;
    set.Selections().current = current;
    for (int i = 0; i < count; ++i) {
        set.Selections().rects[i][0] = i;
        set.Selections().rects[i][1] = i;
        set.Selections().rects[i][2] = i + 10;
        set.Selections().rects[i][3] = i + 10;
    }
    return set;
}

TEST_F(DataSetPopups, SelectionWindowShowsNewOnlyUpToFiftyEightSelections)
{
    fw::Window* w = Make(datasets::kSelectionWindow);
    Listen(w);
    CCropSelectionManager crops;
    // The first two sets lie on either side of the limit. Both popups end up with 59 items, 58
    // plus "<New...>" or 59 without it, so the last text tells them apart, not the size.
    CCropSelectionSet const a = SetOf("Plates", 58, 57), b = SetOf("a;b(c", 59, 0), c = SetOf("Empty", 0, -1);
    ASSERT_TRUE(crops.InsertCropSet(0, &a));
    ASSERT_TRUE(crops.InsertCropSet(1, &b));
    ASSERT_TRUE(crops.InsertCropSet(2, &c));

    SSelectionWindowState s;
    s.crops = &crops;
    s.rebuildSetMenu = 1;
    s.rebuildSelectionMenu = 1;
    s.set = 0;
    s.selectionToolActive = true;
    s.unitsWanted = 1;
    s.pageUnits = 3;
    datasets::UpdateSelectionWindow(w, s);
    EXPECT_EQ(Items(w, datasets::kSetPopup), (std::vector<std::string>{"Plates", "a;b(c", "Empty"}));
    EXPECT_EQ(Value(w, datasets::kSetPopup), 1);
    std::vector<std::string> items = Items(w, datasets::kSelectionPopup);
    ASSERT_EQ(items.size(), 59u);
    EXPECT_EQ(items.front(), "F1");
    EXPECT_EQ(items[57], "F58");
    EXPECT_EQ(items[58], "<New...>");
    // The current selection 57 counts from 0, which makes it item 58, "F58", and not the
    // "<New...>" after it.
    EXPECT_EQ(Value(w, datasets::kSelectionPopup), 58);
    EXPECT_EQ(Value(w, datasets::kSelectionToolToggle), 1);
    EXPECT_EQ(Value(w, datasets::kUnitPopup), 3); // code 3 is item 3
    EXPECT_TRUE(fw::GetPane<fw::Pane>(w, datasets::kDeleteSelectionButton)->Widget()->isEnabled());

    s.set = 1;
    // Only the set menu's rebuild is switched off; the selection menu's flag stays on, so the
    // popup must follow the change of set.
    s.rebuildSetMenu = 0;
    s.pageUnits = 2;
    datasets::UpdateSelectionWindow(w, s);
    items = Items(w, datasets::kSelectionPopup);
    ASSERT_EQ(items.size(), 59u);
    EXPECT_EQ(items.back(), "F59");
    EXPECT_EQ(Value(w, datasets::kSelectionPopup), 1);
    // Unit code 2 is item 4, because of the swapped order that UnitItem gives.
    EXPECT_EQ(Value(w, datasets::kUnitPopup), 4);

    // No selection: only "<New...>", and nothing to delete.
    s.set = 2;
    datasets::UpdateSelectionWindow(w, s);
    EXPECT_EQ(Items(w, datasets::kSelectionPopup), std::vector<std::string>{"<New...>"});
    EXPECT_EQ(Value(w, datasets::kSelectionPopup), 0);
    EXPECT_FALSE(fw::GetPane<fw::Pane>(w, datasets::kDeleteSelectionButton)->Widget()->isEnabled());

    // A current selection without the selection tool: not deletable either.
    s.set = 0;
    s.selectionToolActive = false;
    datasets::UpdateSelectionWindow(w, s);
    EXPECT_EQ(Value(w, datasets::kSelectionToolToggle), 0);
    EXPECT_FALSE(fw::GetPane<fw::Pane>(w, datasets::kDeleteSelectionButton)->Widget()->isEnabled());
    // Covers all four updates above, as the listener was attached before the first.
    EXPECT_TRUE(heard.Heard().empty());
}

// ---- Paper colour -------------------------------------------------------------------

class PaperColor : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto menu = std::make_unique<fw::Menu>();
        menu->AppendItem("Paper Colour...");
        menu->AppendItem("White");
        // The button is built directly, without a layout, and takes over the menu. The local
        // pointer is empty afterwards, so the tests reach the menu through Menu().
        button = std::make_unique<CPageBevelButton>(fw::MakePaneInfo(130), 1130, fw::BevelBehavior{}, std::move(menu));
    }
    fw::Menu* Menu() { return button->GetMenu(); }
    std::unique_ptr<CPageBevelButton> button;
};

TEST_F(PaperColor, SwatchComponentsAreScaledAndRounded)
{
    struct Case {
        float r, g, b;
        uint16_t R, G, B;
    } const cases[] = {
        {0.0f, 1.0f, 0.5f, 0, 65535, 32768},       // 0.5 x 65535 + 0.5 = 32768
        {0.2f, 0.00001f, 0.99999f, 13107, 1, 65534}, // 13107.5 -> 13107; 1.15 -> 1; 65534.84 -> 65534
    };
    for (Case const& c : cases) {
        // Half is added and the fraction cut off. A full 1.0 gives 65535.5, which is cut to 65535
        // and so still fits in 16 bits.
        datasets::ShowPaperColor(button.get(), c.r, c.g, c.b);
        EXPECT_EQ(button->GetSwatchColor(), (fw::RGBColor{c.R, c.G, c.B}));
    }
}

TEST_F(PaperColor, MenuKeepsThreeFixedItemsAndStopsAtTheNameLimit)
{
    std::vector<std::string> names;
    // More names than the limit of 1024, so it is the limit that ends the menu and not the source.
    // At 15 counted characters at most per name, 1024 of them stay far below the 31744 used
    // further down.
    for (int i = 0; i < 2000; ++i)
        names.push_back("Colour " + std::to_string(i));
    // The source returns false past the last name. It refers to names itself, so later fills see
    // the changed list; the pointer it hands out lasts only until that string is changed.
    auto source = [&](int i, char const** name) {
        if (i >= int(names.size()))
            return false;
        *name = names[size_t(i)].c_str();
        return true;
    };
    datasets::FillPaperColorMenu(button.get(), source);
    ASSERT_EQ(Menu()->CountItems(), 3 + 1024);
    EXPECT_EQ(Menu()->GetItemText(1), "Paper Colour...");
    EXPECT_EQ(Menu()->GetItemText(2), "White");
    EXPECT_EQ(Menu()->GetItemText(4), "Colour 0");
    EXPECT_EQ(Menu()->GetItemText(3 + 1024), "Colour 1023");
    fw::Menu* sub = Menu()->GetSubmenu(2);
    ASSERT_NE(sub, nullptr);

    // Long names: the characters run out first. Written out: the fixed
    // items count their lengths plus 4 each, every name 120 + 4.
    long total = 0;
    for (int i = 1; i <= 3; ++i)
        total += long(Menu()->GetItemText(i).size()) + 4;
    int fit = 0;
    // 31744 is exactly 256 x 124, so after the fixed items' share at most 255 names fit, well
    // short of 1024.
    while (total + 124 <= 31744) {
        total += 124;
        ++fit;
    }
    for (std::string& n : names)
        n = std::string(120, 'p');
    datasets::FillPaperColorMenu(button.get(), source);
    EXPECT_EQ(Menu()->CountItems(), 3 + fit);
    EXPECT_LT(fit, 1024);
    // The submenu was made once.
    EXPECT_EQ(Menu()->GetSubmenu(2), sub);

    // Fewer names than before: the old ones go.
    names.resize(2);
    names[0] = "a;b(c";
    names[1] = "R&D";
    datasets::FillPaperColorMenu(button.get(), source);
    ASSERT_EQ(Menu()->CountItems(), 5);
    EXPECT_EQ(Menu()->GetItemText(4), "a;b(c");
    EXPECT_EQ(Menu()->GetItemText(5), "R&D");
}

TEST_F(PaperColor, SubsetMenuIsRefilledAndItsMarksCleared)
{
    std::vector<std::string> names{"Recent A", "Recent B", "Recent C"};
    auto source = [&](int i, char const** name) {
        if (i >= int(names.size()))
            return false;
        *name = names[size_t(i)].c_str();
        return true;
    };
    // An empty fill comes first because the main menu's fill is what hangs the submenu on item 2,
    // where the subset is then listed.
    datasets::FillPaperColorMenu(button.get(), [](int, char const**) { return false; });
    datasets::FillPaperColorSubsetMenu(button.get(), source);
    button->SetSubmenuMarks(1);
    // Shows that the mark was really set; without this the unmarked state after the refill would
    // prove nothing.
    EXPECT_TRUE(button->IsSubmenuMarked());
    names.pop_back();
    datasets::FillPaperColorSubsetMenu(button.get(), source);
    fw::Menu* sub = Menu()->GetSubmenu(2);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->CountItems(), 2);
    EXPECT_EQ(sub->GetItemText(1), "Recent A");
    EXPECT_EQ(sub->GetItemText(2), "Recent B");
    EXPECT_FALSE(button->IsSubmenuMarked());
    EXPECT_EQ(sub->GetItemMark(1), fw::kNoMark);
}

// ---- Through the application's hooks -----------------------------------------------

TEST(DataSetHooksOfApp, PaperColourReachesBothButtonsAndNameHooksKeepTheBuffer)
{
    shell_test::UseScratchHome("datasets-home");
    ui_test::ResetFramework();
    {
        // The inner scope destroys the application object before the framework is reset at the
        // end.
        CQuarryviewUI ui;
        ASSERT_TRUE(ui.Init());
        ui.CreateWindows();
        CColor paper;
        paper.SetRGB(1.0f, 0.5f, 0.0f);
        ui.UIShowPaperColor(&paper);
        // Pane 130 exists in both windows, and one call has to colour both; 0.5 becomes 32768 by
        // the rounding checked above.
        for (QWidget* w : {static_cast<QWidget*>(ui.mToolBarWindows[4]), static_cast<QWidget*>(ui.MainWindow())}) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(fw::GetPane<CPageBevelButton>(w, 130)->GetSwatchColor(), (fw::RGBColor{65535, 32768, 0}));
        }

        // A 40-byte name into the core's zeroed 32-byte buffer, guard bytes after.
        std::array<char, 32 + 16> buffer;
        buffer.fill('\x33');
        std::memset(buffer.data(), 0, 32);
        // Stands in for the user: it types 40 letters into the name field and answers OK, so the
        // modal call returns by itself.
        fw::ModalDialogHandler::SetTestDriver([](fw::Window* dialog, int) -> fw::MessageT {
            fw::GetPane<fw::EditText>(dialog, 1)->insert(QString(40, QChar('n')));
            return fw::msg_OK;
        });
        EXPECT_TRUE(ui.UIAskToneCurveColorName(buffer.data()));
        // Removed at once, so that no later dialog is answered by it.
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        // 31 letters and the closing zero fill the 32 bytes exactly; the remaining 9 letters are
        // dropped, and the 16 guard bytes behind must still hold their pattern.
        EXPECT_EQ(std::string(buffer.data()), std::string(31, 'n'));
        for (size_t i = 32; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '\x33') << i;

        // The set popup of a made window, through the hook.
        CCropSelectionManager crops;
        CCropSelectionSet const set = SetOf("Imposed", 2, 1);
        ASSERT_TRUE(crops.InsertCropSet(0, &set));
        SSelectionWindowState s;
        s.crops = &crops;
        s.rebuildSetMenu = 1;
        s.rebuildSelectionMenu = 1;
        ui.UIUpdateSelectionWindow(&s);
        // CreateWindows was called earlier, but the selection window is looked at only after its
        // update hook has run.
        ASSERT_NE(ui.mSelectionWindow, nullptr);
        EXPECT_EQ(Items(ui.mSelectionWindow, datasets::kSelectionPopup),
                  (std::vector<std::string>{"F1", "F2", "<New...>"}));
    }
    ui_test::ResetFramework();
}

} // namespace
