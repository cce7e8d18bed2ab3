// The buttons have their pictures: every icon and toggle button of the main
// window, the tool bar windows, the tools window and the duplex window, built
// through the program's registry from the shipped layouts, finds the graphic
// of each state the control box can give it in the shipped graphics folder,
// and draws something; so does every graphic any shipped layout names (of
// its type), every face of a bevel button, and every graphic the data-set
// windows' hooks give their own buttons.
#include "controls/HelpButtons.h"
#include "controls/Popups.h"
#include "core/ViewRecords.h"
#include "database/CropSelections.h"
#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "measure/spectral/SpectralData.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/GraphicsFolder.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"
#include "shell/AppOnTempHome.h"
#include "shell/ControlBox.h"
#include "shell/DataSetHooks.h"
#include "shell/DataSetViewHooks.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/LayoutFiles.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "qv_test_paths.h"

namespace {

using ui_test::CollectPanes;

class ControlIconsTest : public testing::Test {
protected:
    void SetUp() override
    {
        fw::ForgetPaneClasses();
        fw::ForgetCommanderClasses();
        CQuarryviewUI::RegisterClasses();
        fw::SetLayoutFolder(std::string(QV_SOURCE_DIR) + "/resources/layouts/");
        fw::ForgetGraphics();
        // The source tree's folder, so that what is checked is what ships.
        ASSERT_GT(fw::RegisterGraphicsFolder(std::string(QV_SOURCE_DIR) + "/resources/graphics/"), 0);
    }
    void TearDown() override
    {
        fw::SetLayoutFolder({});
        fw::ForgetGraphics();
    }
};

std::string TypeName(uint32_t type)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += char((type >> shift) & 0xFF);
    return name;
}

// The graphic exists in the shipped folder under its type and is not one flat colour.
::testing::AssertionResult Ships(uint32_t type, int id)
{
    if (!fw::HasGraphic(type, id))
        return ::testing::AssertionFailure() << TypeName(type) << " " << id << " is not shipped";
    if (ui_test::IsBlank(fw::FindGraphic(type, id).convertToFormat(QImage::Format_ARGB32)))
        return ::testing::AssertionFailure() << TypeName(type) << " " << id << " draws nothing";
    return ::testing::AssertionSuccess();
}

// The graphics of pane n in the order the control box hands them over.
std::vector<int> IconNumbers(int n)
{
    return {1000 + n, 2000 + n, 3000 + n}; // normal, pushed, disabled
}

std::vector<int> ToggleNumbers(int base)
{
    // on, on pressed, on disabled, off, off pressed, off disabled
    return {base, base + 1000, base + 2000, base + 3000, base + 4000, base + 5000};
}

struct SWindowCase {
    int layout;
    int toggleBase;     // added to the pane ID: the first of a toggle's six graphics
    int toggleGraphics; // the duplex window's side toggle is numbered as 100, not by its pane
};

TEST_F(ControlIconsTest, EveryIconAndToggleButtonHasTheGraphicsOfEveryState)
{
    std::vector<SWindowCase> const windows = {
        {1000, 4000, 0}, {2000, 4000, 0}, {2100, 4000, 0}, {2200, 4000, 0}, {2300, 4000, 0},
        {2400, 4000, 0}, {2500, 4000, 0}, {18000, 21000, 0}, {6300, 21000, 100},
    };
    for (SWindowCase const& c : windows) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        std::unique_ptr<fw::Window> window(fw::MakeWindow(c.layout, nullptr));
        ASSERT_NE(window, nullptr) << fw::LastLayoutError();
        std::vector<fw::Pane*> panes;
        CollectPanes(window.get(), panes);
        int buttons = 0;
        for (fw::Pane* p : panes) {
            int const n = p->GetPaneID();
            if (auto* icon = dynamic_cast<CHelpCicnButton*>(p)) {
                SCOPED_TRACE("icon button " + std::to_string(n));
                ++buttons;
                EXPECT_EQ(icon->GetNormalIconID(), 1000 + n);
                for (int id : IconNumbers(n))
                    EXPECT_TRUE(fw::HasGraphic(fw::kGraphicColorIcon, id)) << id;
                EXPECT_FALSE(ui_test::IsBlank(ui_test::Grab(icon)));
            } else if (auto* toggle = dynamic_cast<CHelpToggleButton*>(p)) {
                SCOPED_TRACE("toggle " + std::to_string(n));
                ++buttons;
                int const base = c.toggleBase + (c.toggleGraphics != 0 ? c.toggleGraphics : n);
                std::vector<int> const all = ToggleNumbers(base);
                // The layout's on, on pressed, off and off pressed.
                fw::ToggleGraphics const g = toggle->GetGraphics();
                EXPECT_EQ(std::vector<int>({g.on, g.onPressed, g.off, g.offPressed}),
                          std::vector<int>({all[0], all[1], all[3], all[4]}));
                for (int id : all)
                    EXPECT_TRUE(fw::HasGraphic(toggle->GetGraphicsType(), id)) << id;
                for (int value : {0, 1}) {
                    toggle->SetValue(value);
                    EXPECT_TRUE(fw::HasGraphic(toggle->GetGraphicsType(), toggle->CurrentGraphic())) << value;
                    EXPECT_FALSE(ui_test::IsBlank(ui_test::Grab(toggle))) << value;
                }
            }
        }
        EXPECT_GT(buttons, 0);
    }
}

TEST_F(ControlIconsTest, TheBevelButtonsFacesExist)
{
    // The zoom tools: the tool that is on, then the off form of the one shown;
    // the seam: settings 1 to 3, and none.
    for (int id : {4106, 4107, 4110, 7106, 7107, 7110, 21101, 21102, 21103, 23101})
        EXPECT_TRUE(fw::HasGraphic(fw::kGraphicColorIcon, id)) << id;
    // A face drawn on the bevel fits inside it.
    std::unique_ptr<fw::Window> window(fw::MakeWindow(1000, nullptr));
    ASSERT_NE(window, nullptr) << fw::LastLayoutError();
    for (int pane : {106, 140}) {
        auto* bevel = fw::FindPaneByID<fw::BevelButton>(window.get(), pane);
        ASSERT_NE(bevel, nullptr) << pane;
        QImage face = fw::FindGraphic(fw::kGraphicColorIcon, pane == 106 ? 4106 : 21101);
        EXPECT_LT(face.height(), bevel->Frame().height()) << pane;
        EXPECT_LT(face.width(), bevel->Frame().width()) << pane;
    }
    // Before any tool is chosen the zoom tools show the zoom-in tool's off face.
    EXPECT_EQ(fw::FindPaneByID<fw::BevelButton>(window.get(), 106)->GetContentResID(), 7106);
}

TEST_F(ControlIconsTest, ThePaperSwatchShowsAMarkForNoPageAndEachOrientation)
{
    // The control box gives the paper-colour button the style of the view's
    // orientation code 0 to 7, or of -1 with no page; each style is a mark
    // drawn over the swatch, and no two orientations look alike.
    std::unique_ptr<fw::Window> window(fw::MakeWindow(1000, nullptr));
    ASSERT_NE(window, nullptr) << fw::LastLayoutError();
    auto* paper = fw::FindPaneByID<CPageBevelButton>(window.get(), 130);
    ASSERT_NE(paper, nullptr);
    paper->SetSwatchColor({65535, 52428, 26214});
    std::vector<QImage> swatches;
    for (int orientation = -1; orientation <= 7; ++orientation) {
        int const style = controlbox::kSwatchStyleBase + orientation;
        SCOPED_TRACE(style);
        EXPECT_TRUE(Ships(fw::kGraphicIconFamily, style));
        paper->SetSwatchStyle(style);
        QImage swatch = paper->GetContentPicture().convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(ui_test::IsBlank(swatch)) << "the mark is seen over the swatch";
        for (QImage const& other : swatches)
            EXPECT_NE(swatch, other);
        swatches.push_back(swatch);
    }
}

double Lightness(QImage const& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightnessF();
    return sum / (image.width() * image.height());
}

double Saturation(QImage const& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).hsvSaturationF();
    return sum / (image.width() * image.height());
}

TEST_F(ControlIconsTest, StatesLookApartPressedIsDarkerAndDisabledIsGrey)
{
    // One toggle of a tool bar, one of the tools window, one icon button:
    // (normal, pressed, disabled) of each, on and off for the toggles.
    struct SCase {
        int normal, pressed, disabled;
    };
    std::vector<SCase> const cases = {
        {4104, 5104, 6104}, {7104, 8104, 9104}, {4144, 5144, 6144}, {7144, 8144, 9144},
        {21006, 22006, 23006}, {24006, 25006, 26006}, {1110, 2110, 3110}, {1117, 2117, 3117},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.normal);
        QImage normal = fw::FindGraphic(fw::kGraphicColorIcon, c.normal).convertToFormat(QImage::Format_ARGB32);
        QImage pressed = fw::FindGraphic(fw::kGraphicColorIcon, c.pressed).convertToFormat(QImage::Format_ARGB32);
        QImage disabled = fw::FindGraphic(fw::kGraphicColorIcon, c.disabled).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(normal.isNull() || pressed.isNull() || disabled.isNull());
        EXPECT_NE(normal, pressed);
        EXPECT_NE(normal, disabled);
        EXPECT_LT(Lightness(pressed), Lightness(normal));
        EXPECT_LT(Saturation(disabled), Saturation(normal));
    }
    // On and off of a toggle look apart too.
    EXPECT_NE(fw::FindGraphic(fw::kGraphicColorIcon, 4104), fw::FindGraphic(fw::kGraphicColorIcon, 7104));
    EXPECT_NE(fw::FindGraphic(fw::kGraphicColorIcon, 21006), fw::FindGraphic(fw::kGraphicColorIcon, 24006));
}

// ---- Every graphic a shipped layout names -------------------------------------------

struct SNamed {
    uint32_t type;
    int id;
};

// The graphics a pane was built with; a bevel's face is checked apart.
std::vector<SNamed> NamedGraphics(fw::Pane* p)
{
    std::vector<SNamed> out;
    auto add = [&out](uint32_t type, int id) {
        if (id != fw::kNoGraphic && id != 0)
            out.push_back({type, id});
    };
    if (auto* icon = dynamic_cast<fw::CicnButton*>(p)) {
        add(fw::kGraphicColorIcon, icon->GetNormalIconID());
        add(fw::kGraphicColorIcon, icon->GetPushedIconID());
    } else if (auto* toggle = dynamic_cast<fw::ToggleButton*>(p)) {
        fw::ToggleGraphics const g = toggle->GetGraphics();
        for (int id : {g.on, g.onPressed, g.off, g.offPressed})
            add(toggle->GetGraphicsType(), id);
    } else if (auto* picture = dynamic_cast<fw::Picture*>(p)) {
        add(fw::kGraphicPicture, picture->GetPictureID());
    } else if (auto* pictureControl = dynamic_cast<fw::PictureControl*>(p)) {
        add(fw::kGraphicPicture, pictureControl->GetPictureID());
    }
    return out;
}

TEST_F(ControlIconsTest, EveryGraphicAShippedLayoutNamesIsShippedAndEveryBevelShowsAFace)
{
    QStringList const files = QDir(QString::fromStdString(fw::LayoutFolder())).entryList({QStringLiteral("*.ui")});
    ASSERT_FALSE(files.isEmpty());
    int named = 0;
    int faces = 0;
    for (QString const& file : files) {
        SCOPED_TRACE(file.toStdString());
        int const layout = file.chopped(3).toInt();
        std::unique_ptr<QWidget> root = ui_test::BuildLayout(layout);
        ASSERT_NE(root, nullptr) << fw::LastLayoutError();
        std::vector<fw::Pane*> panes;
        CollectPanes(root.get(), panes);
        for (fw::Pane* p : panes) {
            SCOPED_TRACE("pane " + std::to_string(p->GetPaneID()));
            for (SNamed const& g : NamedGraphics(p)) {
                ++named;
                EXPECT_TRUE(Ships(g.type, g.id));
            }
            auto* bevel = dynamic_cast<fw::BevelButton*>(p);
            if (bevel == nullptr)
                continue;
            switch (bevel->GetContentKind()) {
            case fw::BevelContent::Graphic: {
                ++faces;
                EXPECT_TRUE(Ships(bevel->GetContentType(), bevel->GetContentResID()));
                // Drawn at its own size inside the bevel's frame, beside the menu's arrow.
                QImage const face = fw::FindGraphic(bevel->GetContentType(), bevel->GetContentResID());
                EXPECT_LT(face.width(), bevel->Frame().width());
                EXPECT_LT(face.height(), bevel->Frame().height());
                break;
            }
            case fw::BevelContent::Text:
                EXPECT_FALSE(bevel->text().isEmpty());
                break;
            default:
                // The paper-colour button's face is the swatch the control box paints.
                EXPECT_NE(dynamic_cast<CPageBevelButton*>(p), nullptr) << "a bevel button without a face";
            }
        }
    }
    EXPECT_GT(named, 0);
    EXPECT_GT(faces, 0);
}

// ---- The data-set windows' own buttons -----------------------------------------------

using Flags = std::array<unsigned char, 16>;

struct SDataSetWindow {
    int layout;
    fw::PaneIDT toggle;
    unsigned char toggleEnabled, toggleOn; // flag bytes
    std::vector<fw::PaneIDT> buttons;
};

class DataSetIconsTest : public ControlIconsTest {
protected:
    void TearDown() override
    {
        m_Window.reset();
        ControlIconsTest::TearDown();
    }
    // Runs the window's view hook on a fresh set with the flags.
    void Update(int layout, Flags const& f)
    {
        namespace dv = datasetviews;
        if (m_Window == nullptr || m_Layout != layout) {
            m_Window.reset(fw::MakeWindow(layout, nullptr));
            m_Layout = layout;
        }
        ASSERT_NE(m_Window, nullptr) << fw::LastLayoutError();
        CDotGainSet dot;
        CToneCurveSet tone;
        CSpectralDataSet spectral;
        switch (layout) {
        case datasets::kDotGainWindow: dv::UpdateDotGain(m_Window.get(), f.data(), &dot); break;
        case datasets::kToneCurveWindow: dv::UpdateToneCurve(m_Window.get(), f.data(), &tone); break;
        case datasets::kSpectralWindow: dv::UpdateSpectralData(m_Window.get(), f.data(), &spectral, 0, nullptr, -1); break;
        default: dv::UpdateLightSource(m_Window.get(), f.data(), &spectral, nullptr, -1); break;
        }
        m_Window->hide();
    }
    QImage Look(fw::PaneIDT id) { return ui_test::Grab(fw::GetPane<fw::Pane>(m_Window.get(), id)->Widget()); }

    std::unique_ptr<fw::Window> m_Window;
    int m_Layout = 0;
};

// What a button shows now: an icon button its icon (and its pushed one), a
// toggle the graphic of its value.
std::vector<SNamed> Showing(fw::Pane* p)
{
    if (auto* toggle = dynamic_cast<fw::ToggleButton*>(p))
        return {{toggle->GetGraphicsType(), toggle->CurrentGraphic()}};
    auto* icon = dynamic_cast<fw::CicnButton*>(p);
    if (icon == nullptr)
        return {};
    return {{fw::kGraphicColorIcon, icon->GetNormalIconID()}, {fw::kGraphicColorIcon, icon->GetPushedIconID()}};
}

TEST_F(DataSetIconsTest, EveryButtonShowsAShippedGraphicEnabledOrNotOnOrOff)
{
    // The flag bytes of the toggle's enabled and on state; every other byte
    // enables the buttons together.
    std::vector<SDataSetWindow> const windows = {
        {datasets::kDotGainWindow, 63, 4, 8, {20, 42}},
        {datasets::kToneCurveWindow, 63, 2, 9, {20, 42}},
        {datasets::kSpectralWindow, 69, 2, 13, {20, 42, 62, 66}},
        {datasets::kLightSourceWindow, 63, 2, 13, {20, 65}},
    };
    for (SDataSetWindow const& c : windows) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        std::vector<fw::PaneIDT> all = c.buttons;
        all.push_back(c.toggle);
        std::vector<QImage> enabledLook;
        for (int state = 0; state < 4; ++state) {
            bool const enabled = state < 2, on = state % 2 == 0;
            SCOPED_TRACE(std::string(enabled ? "enabled" : "disabled") + (on ? ", on" : ", off"));
            Flags f;
            f.fill(enabled ? 1 : 0);
            f[0] = 1;
            f[c.toggleOn] = on ? 1 : 0;
            Update(c.layout, f);
            ASSERT_FALSE(HasFatalFailure());
            for (fw::PaneIDT id : all) {
                SCOPED_TRACE("pane " + std::to_string(id));
                fw::Pane* p = fw::GetPane<fw::Pane>(m_Window.get(), id);
                EXPECT_EQ(p->Widget()->isEnabled(), enabled);
                std::vector<SNamed> const shown = Showing(p);
                ASSERT_FALSE(shown.empty());
                for (SNamed const& g : shown)
                    EXPECT_TRUE(Ships(g.type, g.id));
                EXPECT_FALSE(ui_test::IsBlank(Look(id)));
            }
            // The toggle looks apart on and off; a disabled button apart from an enabled one.
            if (state == 0) {
                for (fw::PaneIDT id : all)
                    enabledLook.push_back(Look(id));
            } else {
                for (size_t i = 0; i < all.size(); ++i) {
                    if (all[i] == c.toggle && state == 1) {
                        EXPECT_NE(Look(all[i]), enabledLook[i]) << "toggle on and off";
                    }
                    // (state 2 is the toggle's disabled on, to be told from its enabled on)
                    if (state == 3 ? all[i] != c.toggle : state == 2) {
                        EXPECT_NE(Look(all[i]), enabledLook[i]) << "button " << all[i] << " disabled";
                    }
                }
            }
        }
    }
}

TEST_F(DataSetIconsTest, TheToggleIsAnApplyToggleAndNotADeleteButton)
{
    // The toggle's numbers overlap the delete icon's (30002 to 30004): its
    // graphics are of another type, so that neither state shows a delete icon.
    Flags f;
    f.fill(1);
    Update(datasets::kDotGainWindow, f);
    ASSERT_FALSE(HasFatalFailure());
    auto* toggle = fw::GetPane<fw::ToggleButton>(m_Window.get(), 63);
    QImage const deleteIcon = fw::FindGraphic(fw::kGraphicColorIcon, 30002);
    for (int value : {1, 0}) {
        toggle->SetValue(value);
        int const shown = toggle->CurrentGraphic();
        EXPECT_NE(fw::FindGraphic(toggle->GetGraphicsType(), shown), deleteIcon) << value;
        EXPECT_NE(Look(20), Look(63)) << value;
    }
}

class SelectionWindowIcons : public shell_test::AppOnTempHome {
protected:
    SelectionWindowIcons() : AppOnTempHome("selection-icons-home") {}
    void SetUp() override
    {
        AppOnTempHome::SetUp();
        fw::ForgetGraphics();
        ASSERT_GT(fw::RegisterGraphicsFolder(std::string(QV_SOURCE_DIR) + "/resources/graphics/"), 0);
    }
};

TEST_F(SelectionWindowIcons, BothDeleteButtonsShowAShippedGraphicEnabledOrNot)
{
    CCropSelectionManager crops;
    CCropSelectionSet set;
    set.SetName("Plates");
    set.Selections().count = 2;
    set.Selections().current = 1;
    ASSERT_TRUE(crops.InsertCropSet(0, &set));
    ASSERT_TRUE(crops.InsertCropSet(1, &set));
    for (bool deletable : {true, false}) {
        SCOPED_TRACE(deletable ? "deletable" : "not deletable");
        SSelectionWindowState s;
        s.crops = &crops;
        s.rebuildSetMenu = 1;
        s.rebuildSelectionMenu = 1;
        s.selectionToolActive = deletable;
        ui->UIUpdateSelectionWindow(&s);
        ui->UISelectCropSelectionSet(0, deletable ? 1 : 0);
        QWidget* w = ui->mSelectionWindow;
        ASSERT_NE(w, nullptr);
        for (fw::PaneIDT id : {datasets::kDeleteSetButton, datasets::kDeleteSelectionButton}) {
            SCOPED_TRACE("pane " + std::to_string(id));
            fw::Pane* p = fw::GetPane<fw::Pane>(w, id);
            EXPECT_EQ(p->Widget()->isEnabled(), deletable);
            for (SNamed const& g : Showing(p))
                EXPECT_TRUE(Ships(g.type, g.id));
            EXPECT_FALSE(ui_test::IsBlank(ui_test::Grab(p->Widget())));
        }
    }
}

} // namespace
