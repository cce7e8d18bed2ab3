// The class registry and the shipped layouts: every registered class ID
// builds its own class, layouts hand their properties to the panes, and every
// layout the program ships builds and keeps the numbering rules.
#include "controls/ColorPanes.h"
#include "controls/ControlFixes.h"
#include "controls/HelpButtons.h"
#include "controls/LanEditText.h"
#include "controls/Popups.h"
#include "controls/ReadOnlyText.h"
#include "controls/Separators.h"
#include "controls/TextFields.h"
#include "controls/TrafficLights.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/LayoutFiles.h"
#include "uisupport/UiTestSupport.h"
#include "views/AboutBox.h"
#include "views/FloatingWindows.h"

#include "required/AdminDialogs.h"
#include "required/InputDialogs.h"
#include "required/Shell.h"
#include "required/Views.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <functional>
#include <set>
#include <memory>
#include <typeinfo>
#include "qv_test_paths.h"

using ui_test::BuildLayout;
using ui_test::CollectPanes;
using ui_test::LayoutWidget;

namespace {

class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        fw::ForgetPaneClasses();
        fw::ForgetCommanderClasses();
        CQuarryviewUI::RegisterClasses();
    }
};

struct SClass {
    char const* id;
    std::function<bool(QWidget*)> isClass; // exactly that class
};

template <class T>
SClass Of(char const* id)
{
    return {id, [](QWidget* w) { return w != nullptr && typeid(*w) == typeid(T); }};
}

TEST_F(RegistryTest, EveryClassIDBuildsItsOwnClass)
{
    // The registry's lists in their order; 'tabg' and 'FTAB' are commanders
    // (below), 'htab' and the windows and views of later work are not here yet.
    SClass const classes[] = {
        Of<fw::ActiveScroller>("ascr"), Of<fw::Scroller>("scrl"), Of<fw::GraphicButton>("butn"),
        Of<fw::ScrollerView>("sclv"), Of<fw::StaticText>("capt"), Of<fw::Slider>("slid"),
        Of<fw::CicnButton>("cicn"), Of<fw::PushButton>("pbut"), Of<fw::ControlPane>("cpan"),
        Of<fw::CheckBox>("cbox"), Of<fw::EditText>("etxt"), Of<fw::PopupMenu>("popm"),
        Of<fw::EraseAttachment>("eras"), Of<fw::RadioButton>("rbut"), Of<fw::GroupBox>("gbox"),
        Of<fw::RadioGroup>("radg"), Of<fw::PopupGroupBox>("pgbx"), Of<fw::TabGroupView>("tbgv"),
        Of<fw::IconPane>("icnp"), Of<fw::ToggleButton>("tbut"), Of<fw::OffscreenView>("offv"),
        Of<fw::View>("view"), Of<fw::PlainPane>("pane"), Of<fw::Window>("wind"), Of<fw::Picture>("pict"),
        Of<fw::ListBox>("lbox"), Of<fw::PictureControl>("picd"), Of<fw::CheckBoxGroupBox>("cbgb"),
        Of<fw::PlaceHolder>("plac"), Of<fw::Printout>("prnt"),
        // The program's list.
        Of<fw::View>("NSVW"), Of<CDisclosureTriangle>("FIXT"), Of<CStdPopupMenu>("FIXM"),
        Of<COffscreenView>("FIXO"), Of<fw::TextButton>("txbt"), Of<fw::TextEditView>("txtv"),
        Of<CTextButton>("HTBT"), Of<CCicnButton>("HICN"), Of<CPicture>("FIXP"), Of<CPopupButton>("FXPB"),
        Of<CLanEditText>("LTXT"), Of<CEditText>("FTXT"), Of<CNoEditText>("NTXT"), Of<CHelpEditText>("HTXT"),
        Of<CStyleEditText>("STXT"), Of<CHelpPushButton>("HPBU"), Of<CHelpStdButton>("HSBU"),
        Of<CHelpBevelButton>("HBVB"), Of<CHelpCicnButton>("HCIC"), Of<CHelpToggleButton>("HTBU"),
        Of<CStaticText>("CSTX"), Of<CSeparatorDrag>("SEPD"), Of<CSeparatorMove>("SEPM"), Of<CColorView>("COLV"),
        Of<CColorPane>("COLP"), Of<COpaqueControl>("OPQC"), Of<CPageBevelButton>("PBVB"),
        Of<CGAColorSwatchControl>("HCSC"), Of<CTrafficLights>("TRAF"), Of<CAboutQuarryviewDialog>("AQVD"),
        Of<CFSepWindow>("FSEP"), Of<CFDotWindow>("FDOT"), Of<CFTonWindow>("FTON"), Of<CSpectralWindow>("FSPE"),
        Of<CLightSourceWindow>("FLIG"), Of<CFTolWindow>("FTOL"), Of<CFMagWindow>("FMAG"), Of<CFDupWindow>("FDUP"),
        Of<CFSelWindow>("FSEL"), Of<CCropOperateDialog>("MRGC"),
        // Kinds the lists omit.
        Of<fw::DialogBox>("dlog"), Of<fw::MultiPanelView>("mpvw"), Of<fw::TabsControl>("tabs"),
        Of<fw::BevelButton>("bevl"), Of<fw::BevelButton>("popb"), Of<fw::ProgressBar>("prgb"),
        Of<fw::ChasingArrows>("chas"), Of<fw::FocusBorder>("focb"),
    };
    fw::View holder;
    for (SClass const& c : classes) {
        SCOPED_TRACE(c.id);
        fw::ClassIDT id = fw::ClassIDOfText(QString::fromLatin1(c.id));
        ASSERT_TRUE(fw::IsPaneClassRegistered(id));
        std::unique_ptr<QWidget> w(fw::CreatePane(fw::MakePaneInfo(42, id), &holder));
        EXPECT_TRUE(c.isClass(w.get())) << (w ? typeid(*w).name() : "null");
        fw::Pane* pane = fw::PaneOf(w.get());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetPaneID(), 42);
        EXPECT_EQ(pane->GetClassID(), id);
    }

    fw::Window window;
    std::unique_ptr<fw::Commander> tabg(fw::CreateCommander(fw::FourCharCode("tabg"), &window));
    EXPECT_NE(dynamic_cast<fw::TabGroup*>(tabg.get()), nullptr);
    std::unique_ptr<fw::Commander> ftab(fw::CreateCommander(fw::FourCharCode("FTAB"), &window));
    EXPECT_NE(dynamic_cast<CTabGroup*>(ftab.get()), nullptr);
    EXPECT_EQ(ftab->GetSuperCommander(), &window);
    tabg.release(); // owned by the window
    ftab.release();
}

TEST_F(RegistryTest, ALayoutsPropertiesReachItsControls)
{
    ui_test::LayoutFolderScope layouts;
    LayoutWidget root{"wind", 0, QRect(0, 0, 400, 300), {{"tabGroup", "FTAB"}}, {}};
    root.subs = {
        {"FTXT", 1, QRect(10, 10, 100, 22), {{"maxChars", "31"}, {"text", "R&D"}}, {}},
        {"LTXT", 2, QRect(10, 40, 100, 22), {{"maxChars", "7"}}, {}},
        {"HBVB", 3, QRect(10, 70, 40, 40),
         {{"valueMessage", "1003"}, {"behavior", "toggle"}, {"items", "one\ntwo\nthree"}, {"currentMenuItem", "2"}}, {}},
        {"HTBU", 4, QRect(60, 70, 40, 40), {{"valueMessage", "1004"}, {"graphics", "4004 5004 6004 7004 8004"}, {"value", "1"}}, {}},
        {"HICN", 5, QRect(110, 70, 40, 40), {{"valueMessage", "1005"}, {"icons", "1005 2005"}}, {}},
        {"FIXM", 6, QRect(10, 120, 120, 22), {{"valueMessage", "1006"}, {"items", "a\nb\nc\nd"}, {"value", "3"}}, {}},
        {"CSTX", 7, QRect(10, 150, 120, 22), {{"text", "a;b(c"}, {"textTraits", "0"}}, {}},
        {"FIXP", 8, QRect(10, 180, 20, 20), {{"pictureID", "1200"}}, {}},
    };
    layouts.Write(1000, root);
    std::unique_ptr<fw::Window> w(fw::MakeWindow(1000, nullptr));
    ASSERT_NE(w, nullptr) << fw::LastLayoutError();

    auto* name = fw::GetPane<CEditText>(w.get(), 1);
    EXPECT_EQ(name->GetMaxChars(), 31);
    EXPECT_EQ(name->GetText(), "R&D");
    EXPECT_EQ(fw::GetPane<CLanEditText>(w.get(), 2)->GetMaxChars(), 7);
    // The fields answer to the window's tab group, the group to the window.
    auto* group = dynamic_cast<CTabGroup*>(fw::GetWindowTabGroup(w.get()));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(name->GetSuperCommander(), group);
    EXPECT_EQ(group->GetSuperCommander(), w.get());

    auto* bevel = fw::GetPane<CHelpBevelButton>(w.get(), 3);
    EXPECT_EQ(bevel->GetBehavior(), fw::BevelBehavior::Toggle);
    ASSERT_NE(bevel->GetMenu(), nullptr);
    EXPECT_EQ(bevel->GetMenu()->GetItemText(3), "three");
    EXPECT_EQ(bevel->GetCurrentMenuItem(), 2);
    EXPECT_EQ(bevel->GetValueMessage(), 1003);

    auto* toggle = fw::GetPane<CHelpToggleButton>(w.get(), 4);
    EXPECT_EQ(toggle->GetGraphics(), (fw::ToggleGraphics{4004, 5004, 6004, 7004, 8004}));
    EXPECT_EQ(toggle->GetValue(), 1);
    auto* icon = fw::GetPane<CCicnButton>(w.get(), 5);
    EXPECT_EQ(icon->GetNormalIconID(), 1005);
    EXPECT_EQ(icon->GetPushedIconID(), 2005);
    auto* popup = fw::GetPane<CStdPopupMenu>(w.get(), 6);
    EXPECT_EQ(popup->CountItems(), 4);
    EXPECT_EQ(popup->GetValue(), 3);
    EXPECT_EQ(fw::GetPane<CStaticText>(w.get(), 7)->GetText(), "a;b(c");
    EXPECT_EQ(fw::GetPane<CPicture>(w.get(), 8)->GetPictureID(), 1200);

    // Asking for a pane of another class is the layout's fault.
    try {
        fw::GetPane<CEditText>(w.get(), 7);
        FAIL();
    } catch (fw::Error const& e) {
        EXPECT_EQ(e.Code(), fw::err_NilPointer);
    }
    EXPECT_THROW(fw::GetPane<CStaticText>(w.get(), 99, fw::err_Assertion), fw::Error);
}

// A number field whose layout gives it a message tells its listeners of what
// the operator types, once per change; the program's own SetText is not the
// operator's change, and a field without a message says nothing.
TEST_F(RegistryTest, ANumberFieldTellsItsListenersOfTheOperatorsTyping)
{
    ui_test::LayoutFolderScope layouts;
    LayoutWidget root{"wind", 0, QRect(0, 0, 300, 100), {}, {}};
    root.subs = {
        {"FTXT", 126, QRect(10, 10, 60, 22), {{"valueMessage", "1126"}, {"maxChars", "8"}}, {}},
        {"FTXT", 7, QRect(10, 40, 60, 22), {{"maxChars", "8"}}, {}},
    };
    layouts.Write(1000, root);
    std::unique_ptr<fw::Window> w(fw::MakeWindow(1000, nullptr));
    ASSERT_NE(w, nullptr) << fw::LastLayoutError();
    struct SHeard : fw::Listener {
        std::vector<fw::MessageT> messages;
        void ListenToMessage(fw::MessageT message, void*) override { messages.push_back(message); }
    } heard;
    auto* limit = fw::GetPane<CEditText>(w.get(), 126);
    auto* plain = fw::GetPane<CEditText>(w.get(), 7);
    limit->AddListener(&heard);
    plain->AddListener(&heard);
    EXPECT_EQ(limit->GetValueMessage(), 1126);

    limit->SetText("280");
    EXPECT_TRUE(heard.messages.empty()) << "the program's own text is no change of the operator's";
    limit->selectAll();
    QTest::keyClicks(limit, "100");
    EXPECT_EQ(limit->GetText(), "100");
    EXPECT_EQ(heard.messages, (std::vector<fw::MessageT>{1126, 1126, 1126}));
    heard.messages.clear();
    QTest::keyClicks(plain, "12");
    EXPECT_EQ(plain->GetText(), "12");
    EXPECT_TRUE(heard.messages.empty());
}

// ---- The shipped layouts ----------------------------------------------------

std::vector<SRequirement> Requirements()
{
    std::vector<SRequirement> table = {{CAboutQuarryviewDialog::kLayoutID, "AQVD", {}, {}}};
    for (auto part : {InputDialogsRequirements, AdminDialogsRequirements, ViewsRequirements, ShellRequirements})
        for (SRequirement& r : part())
            table.push_back(std::move(r));
    return table;
}

// Messages a layout's controls may send besides the numbering of panes:
// the modal handler's OK and Cancel.
bool FrameworkMessage(fw::MessageT m)
{
    return m == fw::msg_OK || m == fw::msg_Cancel;
}

// Messages fixed by their dialogs: every page-operation layout sends the
// merge layout's numbers, and a tabs control its own 'TABS'.
bool DialogOwnMessage(int layout, fw::PaneIDT n, fw::MessageT m)
{
    bool operate = layout == 19100 || layout == 19200 || layout == 19300 || layout == 19400 || layout == 29000;
    return (operate && m == 19100 + n) || m == fw::MessageT(fw::FourCharCode("TABS"));
}

// The Conventions' number of pane n in layout id.
fw::MessageT PaneMessage(int layout, fw::PaneIDT n)
{
    return layout + n; // main window 1000 + n, tools window 18000 + n, the dialogs' own numbers
}

// Numbers shared between layouts: the rectangle entry's 32580 and 32583 to
// 32586 (selection window and crop dialog), the page-operation buttons 19100
// + n of the crop dialog, the value fields of the data-set windows (ten times
// the layout, plus n).
bool SharedNumbering(int layout, fw::PaneIDT n, fw::MessageT m)
{
    bool entry = (n == 80 || (n >= 83 && n <= 86)) && m == 32500 + n && (layout == 6400 || layout == 32500);
    bool operation = layout == 32500 && n >= 13 && n <= 17 && m == 19100 + n;
    bool fields = (layout == 6600 || layout == 9000 || layout == 9400) && m == layout * 10 + n;
    // The password dialog answers with the logon dialog's OK and Cancel.
    bool password = layout == 29900 && (n == 3 || n == 4) && m == 29800 + n;
    // The separations window's page list and table hold the main window's
    // colour and page menus, answered as the main window's.
    bool listMenus = layout == 1300 && (n == 322 || n == 326) && m == 1000 + n;
    return entry || operation || fields || password || listMenus;
}

TEST_F(RegistryTest, EveryShippedLayoutBuildsAndKeepsTheNumbering)
{
    fw::SetLayoutFolder(std::string(QV_SOURCE_DIR) + "/resources/layouts/");
    QStringList files = QDir(QString::fromStdString(fw::LayoutFolder())).entryList({QStringLiteral("*.ui")});
    ASSERT_FALSE(files.isEmpty());
    std::set<int> seen;
    for (QString const& file : files) {
        SCOPED_TRACE(file.toStdString());
        bool numbered = false;
        int id = file.chopped(3).toInt(&numbered);
        ASSERT_TRUE(numbered);
        seen.insert(id);
        std::unique_ptr<QWidget> root = BuildLayout(id);
        ASSERT_NE(root, nullptr) << fw::LastLayoutError();

        std::vector<fw::Pane*> panes;
        CollectPanes(root.get(), panes);
        for (fw::Pane* p : panes) {
            auto* c = dynamic_cast<fw::Control*>(p);
            if (c == nullptr || c->GetValueMessage() == fw::msg_Nothing)
                continue;
            fw::MessageT m = c->GetValueMessage();
            // The tools palette's own controls are heard by the palette alone
            // and send their pane ID.
            bool paletteOwn = id == 18000 && m == p->GetPaneID();
            // The main window's notes panel numbers its controls from its
            // link list, 10100.
            bool notesPanel = id == 1000 && m == 10100 + p->GetPaneID();
            // The tool bar windows' controls are the main window's twins.
            bool toolBar = id >= 2000 && id <= 2500 && id % 100 == 0 && m == 1000 + p->GetPaneID();
            EXPECT_TRUE(m < 0 || m == PaneMessage(id, p->GetPaneID()) || FrameworkMessage(m) || paletteOwn ||
                        notesPanel || toolBar || SharedNumbering(id, p->GetPaneID(), m) ||
                        DialogOwnMessage(id, p->GetPaneID(), m))
                << "pane " << p->GetPaneID() << " sends " << m;
        }
        for (fw::PaneIDT linked : fw::GetLinkedPaneIDs(root.get()))
            EXPECT_NE(dynamic_cast<fw::Broadcaster*>(fw::FindPaneByID(root.get(), linked)), nullptr) << linked;
    }
    for (SRequirement const& r : Requirements()) {
        SCOPED_TRACE(r.layout);
        ASSERT_TRUE(seen.count(r.layout)) << "no such layout";
        std::unique_ptr<QWidget> root = BuildLayout(r.layout);
        ASSERT_NE(root, nullptr) << fw::LastLayoutError();
        EXPECT_EQ(fw::PaneOf(root.get())->GetClassID(), fw::ClassIDOfText(QString::fromLatin1(r.rootClass)));
        QWidget* scope = root.get();
        if (r.within != 0) {
            SCOPED_TRACE(testing::Message() << "within pane " << r.within << " panel " << r.panel);
            fw::Pane* outer = fw::FindPaneByID(root.get(), r.within);
            ASSERT_NE(outer, nullptr);
            scope = outer->Widget();
            if (r.panel != 0) {
                auto* mp = dynamic_cast<fw::MultiPanelView*>(outer);
                ASSERT_NE(mp, nullptr);
                ASSERT_LE(r.panel, mp->CountPanels());
                scope = mp->GetPanel(r.panel);
                ASSERT_NE(scope, nullptr);
            }
        }
        for (SRequiredPane const& need : r.panes) {
            fw::Pane* p = fw::FindPaneByID(scope, need.id);
            // Every missing pane is reported, not only the first.
            EXPECT_NE(p, nullptr) << "pane " << need.id;
            if (p == nullptr)
                continue;
            if (need.classID != nullptr) {
                EXPECT_EQ(p->GetClassID(), fw::ClassIDOfText(QString::fromLatin1(need.classID)))
                    << "pane " << need.id << " is not a " << need.classID;
            }
            if (need.message) {
                auto* c = dynamic_cast<fw::Control*>(p);
                EXPECT_NE(c, nullptr) << "pane " << need.id << " sends nothing";
                if (c != nullptr) {
                    EXPECT_EQ(c->GetValueMessage(), *need.message) << "pane " << need.id;
                }
            }
        }
        for (auto const& [pane, count] : r.panels) {
            auto* mp = fw::FindPaneByID<fw::MultiPanelView>(root.get(), pane);
            ASSERT_NE(mp, nullptr) << pane;
            EXPECT_EQ(mp->CountPanels(), count) << pane;
        }
    }
    fw::SetLayoutFolder({});
}

// A layout nobody states requirements for could lose the panes its window
// looks up without any test noticing.
TEST_F(RegistryTest, EveryShippedLayoutHasRequirements)
{
    std::set<int> required;
    for (SRequirement const& r : Requirements())
        required.insert(r.layout);
    QStringList files = QDir(QString::fromLatin1(QV_SOURCE_DIR "/resources/layouts")).entryList({QStringLiteral("*.ui")});
    ASSERT_FALSE(files.isEmpty());
    for (QString const& file : files)
        EXPECT_TRUE(required.count(file.chopped(3).toInt())) << file.toStdString() << " has no requirements";
}

TEST_F(RegistryTest, TheAboutBoxIsADialogWhoseOKReachesItsOwner)
{
    ui_test::RecordingCommander owner("app");
    owner.Obey(fw::msg_OK);
    std::unique_ptr<fw::Window> w(fw::MakeWindow(CAboutQuarryviewDialog::kLayoutID, &owner));
    auto* about = dynamic_cast<CAboutQuarryviewDialog*>(w.get());
    ASSERT_NE(about, nullptr) << fw::LastLayoutError();
    EXPECT_EQ(about->GetPaneID(), CAboutQuarryviewDialog::kLayoutID);
    ASSERT_TRUE(ui_test::ShowAndActivate(about));
    ui_test::TypeKey(about, Qt::Key_Return);
    EXPECT_EQ(owner.Obeyed(), (std::vector<fw::CommandT>{fw::msg_OK}));
    EXPECT_EQ(fw::FindWindowByID(CAboutQuarryviewDialog::kLayoutID), about);
}

} // namespace
