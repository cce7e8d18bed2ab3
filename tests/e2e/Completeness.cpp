// Completeness of the program's user interface: the window gallery draws a
// picture of every layout resource the program ships, and every class ID the
// program's layouts may name is registered and builds an object of its own
// class.
#include "platform/ui/Layout.h"
#include "platform/ui/Pane.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"
#include "shell/QuarryviewUI.h"
#include "support/FilesTestSupport.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include "qv_test_paths.h"

namespace {

// The list of layouts comes from the source tree and the pictures from a separate run of the
// gallery, and the two meet only through file names. A new .ui file is therefore covered without
// an edit here, provided the gallery names its pictures after the layout's file name followed by a
// hyphen.
TEST(Completeness, TheGalleryDrawsEveryLayoutResource)
{
    // The resources themselves name the layouts: nothing to keep in step.
    QDir const layouts(QStringLiteral(QV_SOURCE_DIR "/resources/layouts"));
    QStringList const files = layouts.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
    // QDir gives an empty list for a missing folder, and the loop below would then pass without
    // checking anything. The 40 is a floor and not the exact count: adding layouts needs no
    // change, but going below 40 does.
    ASSERT_GE(files.size(), 40);

    qvtest::CScratchFolder out;
    ASSERT_TRUE(out.Valid());
    QString const folder = QString::fromStdString(out.Posix("gallery"));
    QProcess run;
    // The gallery's messages on standard error go straight to this test's own, so they show up in
    // the test log beside the failure.
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral(QV_WINDOW_GALLERY), {folder});
    // The limit is three minutes, in milliseconds. The wait also returns false when the program
    // could not be started, so that case stops here too. The exit checks that follow don't stop
    // the test: after a crash partway, the loop still names the first layout left without a
    // picture.
    ASSERT_TRUE(run.waitForFinished(180000)) << "the gallery did not finish";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    QDir const pictures(folder);
    for (QString const& file : files) {
        // Cuts off ".ui": "about.ui" gives "about", which then matches "about-1.png" but not
        // "about2-1.png", because the hyphen is part of the pattern.
        QString const id = file.chopped(3);
        QStringList const made = pictures.entryList({id + QStringLiteral("-*.png")}, QDir::Files);
        // The layout's own picture, and any with content filled in.
        ASSERT_GE(made.size(), 1) << "layout " << id.toStdString();
        for (QString const& name : made) {
            QImage const image(pictures.filePath(name));
            // QImage is null when the file can't be read or decoded. That ends the test, while a
            // blank picture is only recorded and the remaining ones are still looked at.
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            EXPECT_FALSE(ui_test::IsBlank(image)) << name.toStdString();
        }
    }
}

// Names the object's dynamic class, not QWidget, because typeid looks through a reference to a
// polymorphic type. The pointer must not be null: typeid would throw std::bad_typeid.
std::string TypeName(QWidget const* w)
{
    int status = 0;
    // With no buffer passed in, the demangler allocates the result with malloc, so it has to be
    // released with free and only after the text has been copied. On failure it returns null,
    // which free accepts, and the mangled name is used.
    char* name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
    std::string const text = status == 0 && name ? name : typeid(*w).name();
    std::free(name);
    return text;
}

// The program's class IDs in registration order with the class each
// builds. Where the list gives a framework class or "a plain view", the
// port's framework class stands.
struct SClassID {
    char const* id;
    // Compared as a whole string with the demangled name, so a class in a namespace needs its
    // qualifier, as in "fw::View".
    char const* cls;
};
// The test walks this table and not the registry, so a newly registered ID is checked only once it
// has a row here.
SClassID const kProgramClasses[] = {
    {"NSVW", "fw::View"},
    {"FIXT", "CDisclosureTriangle"},
    {"FIXM", "CStdPopupMenu"},
    {"FIXO", "COffscreenView"},
    {"txbt", "fw::TextButton"},
    {"txtv", "fw::TextEditView"},
    {"HTBT", "CTextButton"},
    {"HICN", "CCicnButton"},
    {"FIXP", "CPicture"},
    {"FXPB", "CPopupButton"},
    {"LTXT", "CLanEditText"},
    {"FTXT", "CEditText"},
    {"NTXT", "CNoEditText"},
    {"HTXT", "CHelpEditText"},
    {"STXT", "CStyleEditText"},
    {"HPBU", "CHelpPushButton"},
    {"HSBU", "CHelpStdButton"},
    {"HBVB", "CHelpBevelButton"},
    {"HCIC", "CHelpCicnButton"},
    {"HTBU", "CHelpToggleButton"},
    {"CSTX", "CStaticText"},
    {"FTAB", "CTabGroup"},
    {"SEPD", "CSeparatorDrag"},
    {"SEPM", "CSeparatorMove"},
    {"COLV", "CColorView"},
    {"COLP", "CColorPane"},
    {"OPQC", "COpaqueControl"},
    {"PBVB", "CPageBevelButton"},
    {"HCSC", "CGAColorSwatchControl"},
    {"MAIN", "CMainWindow"},
    {"FNAV", "CFNavWindow"},
    {"FSEP", "CFSepWindow"},
    {"FDOT", "CFDotWindow"},
    {"FTON", "CFTonWindow"},
    {"FSPE", "CSpectralWindow"},
    {"FLIG", "CLightSourceWindow"},
    {"NDEN", "CNDenView"},
    {"NSCN", "CNScnView"},
    {"FTOL", "CFTolWindow"},
    {"FMAG", "CFMagWindow"},
    {"FDUP", "CFDupWindow"},
    {"FSEL", "CFSelWindow"},
    {"FBAR", "CFBarWindow"},
    {"TBAR", "CToolBar"},
    {"DGTB", "CDragToolBar"},
    {"DPTB", "CDropToolBar"},
    {"LPGL", "CListPageListTable"},
    {"IPGL", "CIconPageListTable"},
    {"ROAM", "CRoamView"},
    {"NAVG", "CNavgView"},
    {"SEPS", "CSepsView"},
    {"RULE", "CRulerView"},
    {"CORN", "CCornerView"},
    {"GAIN", "CGainView"},
    {"TONE", "CCurveView"},
    {"SPEC", "CSpectralView"},
    {"TOOL", "CToolsView"},
    {"MAGN", "CMagnView"},
    {"MSCD", "CMultiSelectionDialog"},
    {"MSTV", "CMultiSelectionTable"},
    {"MRGD", "COperateDialog"},
    {"MRGC", "CCropOperateDialog"},
    {"POSN", "CPositionView"},
    {"TRAF", "CTrafficLights"},
    {"DOCK", "CDockTabs"},
    {"INFO", "CDockInfo"},
    {"AQVD", "CAboutQuarryviewDialog"},
    {"COLD", "CColorDialog"},
    {"COLT", "CColorTable"},
    {"CONF", "CConfigureDialog"},
    {"CNMD", "CConnectionManagerDialog"},
    {"CNTV", "CConnectionTable"},
    {"CINP", "CConfigureInputDialog"},
    {"FLMD", "CFilterManagerDialog"},
    {"FLTV", "CFilterTable"},
    {"FLCD", "CFilterDialog"},
    {"FLWZ", "CFilterWizardDialog"},
    {"USMD", "CUserManagerDialog"},
    {"UMTV", "CUserManagerTable"},
    {"STMD", "CSiteManagerDialog"},
    {"SMTV", "CSiteManagerTable"},
    {"USRD", "CUserDialog"},
    {"SITD", "CSiteDialog"},
    {"SITV", "CSiteAccessManagerTable"},
    {"PSMD", "CPageSetupManagerDialog"},
    {"PMTV", "CPageSetupManagerTable"},
    {"LGVD", "CLogViewDialog"},
};

// The framework's IDs registered first.
char const* const kFrameworkIDs[] = {"ascr", "scrl", "butn", "sclv", "capt", "slid", "cicn", "pbut", "cpan", "cbox", "etxt",
                                     "popm", "eras", "rbut", "gbox", "radg", "pgbx", "tabg", "htab", "tbgv", "icnp", "tbut",
                                     "offv", "view", "pane", "wind", "pict", "lbox", "picd", "cbgb", "plac", "prnt"};

// The registry is shared by the whole process, so each test sets it up afresh and resets it
// afterwards. The program's classes are registered after the reset, on top of the framework's
// starting state.
class RegistryCompleteness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        CQuarryviewUI::RegisterClasses();
    }
    void TearDown() override { ui_test::ResetFramework(); }
};

// A class ID names either a pane class or a commander (the tab groups).
bool Registered(fw::ClassIDT id) { return fw::IsPaneClassRegistered(id) || fw::IsCommanderClassRegistered(id); }

TEST_F(RegistryCompleteness, EveryFrameworkClassIDIsRegisteredAndBuilds)
{
    // Declared outside the loop so that it outlives every pane built for it. A QWidget deleted
    // first removes itself from its parent, so the window does not delete it again.
    fw::Window window;
    for (char const* text : kFrameworkIDs) {
        SCOPED_TRACE(text);
        fw::ClassIDT const id = fw::ClassIDOfText(QString::fromLatin1(text));
        ASSERT_TRUE(Registered(id)) << text << " is not registered";
        // After the assertion above, an ID that is no pane class must be a commander class. One
        // registered as both takes the pane path.
        if (!fw::IsPaneClassRegistered(id)) {
            EXPECT_NE(fw::CreateCommander(id, &window), nullptr); // owned by the window
            continue;
        }
        std::unique_ptr<QWidget> w(fw::CreatePane(fw::MakePaneInfo(7, id), &window));
        ASSERT_NE(w, nullptr) << text << " builds nothing";
        ASSERT_NE(fw::PaneOf(w.get()), nullptr);
        EXPECT_EQ(fw::PaneOf(w.get())->GetClassID(), id);
    }
}

// Goes further than the framework test: the object must be exactly the class in the table, so a
// base or derived class under the right ID still fails.
TEST_F(RegistryCompleteness, EveryProgramClassIDBuildsItsOwnClass)
{
    fw::Window window;
    for (SClassID const& c : kProgramClasses) {
        SCOPED_TRACE(c.id);
        fw::ClassIDT const id = fw::ClassIDOfText(QString::fromLatin1(c.id));
        // An ID registered as neither kind falls through to the assertion below, which reports it
        // with its expected class.
        if (fw::IsCommanderClassRegistered(id) && !fw::IsPaneClassRegistered(id)) {
            // A commander joins the window's chain and belongs to it.
            fw::Commander* made = fw::CreateCommander(id, &window);
            ASSERT_NE(made, nullptr);
            int status = 0;
            char* name = abi::__cxa_demangle(typeid(*made).name(), nullptr, nullptr, &status);
            // TypeName takes a QWidget, so the demangling is repeated for the commander. The "?"
            // equals no class name in the table, so a failed demangling fails the check.
            EXPECT_EQ(std::string(status == 0 && name ? name : "?"), c.cls);
            std::free(name);
            continue;
        }
        ASSERT_TRUE(fw::IsPaneClassRegistered(id)) << c.id << " (" << c.cls << ") is not registered";
        std::unique_ptr<QWidget> w(fw::CreatePane(fw::MakePaneInfo(42, id), &window));
        ASSERT_NE(w, nullptr) << c.id << " builds nothing";
        EXPECT_EQ(TypeName(w.get()), c.cls);
        fw::Pane* pane = fw::PaneOf(w.get());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetClassID(), id);
        // Reading back the 42 given to MakePaneInfo shows that the pane info reached the object
        // through the class's own builder.
        EXPECT_EQ(pane->GetPaneID(), 42);
    }
}

} // namespace
