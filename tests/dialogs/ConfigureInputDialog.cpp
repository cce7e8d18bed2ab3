// The input configuration dialog over real connections of each kind: the
// enabling of the backup and output controls, show and accept round trips,
// the kinds' validation messages, units, filters, scripts, limits, the
// folder chooser's retry and folders read as Linux paths or as typed.
#include "dialogs/ConfigureInputDialog.h"

#include "database/DataBase.h"
#include "database/Filters.h"
#include "dialogs/DialogTestSupport.h"
#include "inputs/len/LENConnection.h"
#include "inputs/pdi/PDIConnection.h"
#include "inputs/ras/RASConnection.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/tiff/TIFFConnection.h"
#include "platform/RecordingDialogs.h"
#include "platform/Volumes.h"
#include "platform/ui/EditText.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLabel>
#include <QTabBar>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// A free loopback port: bound, read, closed.
int ClosedLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// The folder a folder field (102, 203, 213) stores into.
std::string StoredFolder(CConnection const& c, fw::PaneIDT field)
{
    switch (field) {
    case 102:
        return c.ImagePath();
    case 203:
        return c.BackupPath();
    default:
        return c.OutputPath();
    }
}

class ConfigureInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialog_test::RegisterClasses();
        CConfigureInputDialog::SetFontLookup(nullptr);
        for (char const* f : {"Input", "Backup", "Output", "Locked"})
            fs::create_directories(m_Scratch.Posix(f));
        ASSERT_TRUE(m_Db.DeleteFiltersFile());
        ASSERT_TRUE(m_Filters.SetDataBase(&m_Db));
    }
    void TearDown() override
    {
        CConfigureInputDialog::SetFontLookup(nullptr);
        fw::ModalDialogHandler::SetTestDriver(nullptr);
    }

    CConfigureInputDialog* Open(CConnection* c)
    {
        m_Window.reset(fw::MakeWindow(CConfigureInputDialog::LayoutOfKind(c->ConnectionType()), &m_App));
        EXPECT_NE(m_Window, nullptr) << fw::LastLayoutError();
        auto* d = dynamic_cast<CConfigureInputDialog*>(m_Window.get());
        if (d != nullptr)
            d->SetConnection(c, &m_Filters);
        return d;
    }
    std::string Text(fw::PaneIDT id) { return fw::GetPane<fw::EditText>(m_Window.get(), id)->GetText(); }
    void Type(fw::PaneIDT id, std::string const& t) { fw::GetPane<fw::EditText>(m_Window.get(), id)->SetText(t); }
    fw::Control* Ctl(fw::PaneIDT id) { return fw::GetPane<fw::Control>(m_Window.get(), id); }
    bool Enabled(fw::PaneIDT id) { return fw::GetPane<fw::Pane>(m_Window.get(), id)->IsEnabled(); }
    std::string HFS(char const* folder) { return m_Scratch.HFS(std::string(folder) + ":"); }

    // A valid folder input of the kind: name, input folder, a filter.
    void MakeValid(CSTDConnection* c)
    {
        c->SetName("Press A");
        c->SetImagePath(HFS("Input").c_str());
        if (auto* t = dynamic_cast<CTIFFConnection*>(c))
            t->SetFilterID(m_Filters.GetFilter(0)->ID());
        else if (auto* f = dynamic_cast<CFilteredConnection*>(c))
            f->SetFilterID(m_Filters.GetFilter(0)->ID());
    }

    // Runs check on every folder field of every kind: each time a fresh
    // input of the kind, valid with backup and output on (the RIP has no
    // output), its folders the scratch folder's Input, Backup and Output,
    // its dialog open.
    void ForEachFolderField(std::function<void(CConnection&, CConfigureInputDialog*, fw::PaneIDT)> const& check)
    {
        std::vector<std::function<std::unique_ptr<CConnection>()>> const kinds = {
            [] { return std::make_unique<CRIPConnection>(); }, [] { return std::make_unique<CTIFFConnection>(); },
            [] { return std::make_unique<CLENConnection>(); }, [] { return std::make_unique<CPDIConnection>(); },
            [] { return std::make_unique<CRASConnection>(); }};
        SetRIPReachabilityForTesting([](char const*, int) { return true; });
        for (auto const& make : kinds) {
            for (fw::PaneIDT field : {102, 203, 213}) {
                std::unique_ptr<CConnection> c = make();
                auto* std = dynamic_cast<CSTDConnection*>(c.get());
                if (field == 213 && std == nullptr)
                    continue;
                SCOPED_TRACE(std::string(c->ConnectionName()) + " field " + std::to_string(field));
                c->SetName("Press A");
                c->SetImagePath(HFS("Input").c_str());
                c->SetBackupPath(HFS("Backup").c_str());
                c->SetBackup(true);
                if (auto* rip = dynamic_cast<CRIPConnection*>(c.get()))
                    rip->SetMachineName("localhost");
                if (std != nullptr) {
                    MakeValid(std);
                    std->SetOutputPath(HFS("Output").c_str());
                    std->SetOutput(true);
                }
                check(*c, Open(c.get()), field);
            }
        }
        SetRIPReachabilityForTesting(nullptr);
    }

    CScratchFolder m_Scratch;
    CDataBase m_Db;
    CFilterManager m_Filters;
    ui_test::RecordingCommander m_App{"app"};
    std::unique_ptr<fw::Window> m_Window;
    CRecordingDialogs m_Alerts;
};

TEST_F(ConfigureInputTest, BackupAndOutputControlsFollowTheirBoxes)
{
    CTIFFConnection c;
    Open(&c);
    EXPECT_EQ(Ctl(201)->GetValue(), 0) << "a new input has backup off";
    struct Case {
        int backup, output, scan;
        bool backupFields, outputFields, outputOptions;
    };
    Case const cases[] = {
        {0, 0, 1, false, false, false}, {1, 0, 1, true, false, false}, {1, 1, 1, true, true, true},
        {0, 1, 0, false, true, false},  {0, 1, 1, false, true, true},  {1, 0, 0, true, false, false},
    };
    for (Case const& k : cases) {
        Ctl(201)->SetValue(k.backup);
        Ctl(211)->SetValue(k.output);
        Ctl(111)->SetValue(k.scan);
        std::string what = std::to_string(k.backup) + std::to_string(k.output) + std::to_string(k.scan);
        EXPECT_EQ(Enabled(203), k.backupFields) << what;
        EXPECT_EQ(Enabled(204), k.backupFields) << what;
        EXPECT_EQ(Enabled(213), k.outputFields) << what;
        EXPECT_EQ(Enabled(214), k.outputFields) << what;
        EXPECT_EQ(Enabled(215), k.outputOptions) << what;
        EXPECT_EQ(Enabled(216), k.outputOptions) << what;
    }
}

// Every field of every kind shown and stored back: a slip in one pane's
// show or store leaves the default in the copy.
TEST_F(ConfigureInputTest, EachKindRoundTripsEveryField)
{
    auto folderValues = [&](CSTDConnection& c, int seed) {
        c.SetName(("Input " + std::to_string(seed)).c_str());
        c.SetImagePath(HFS("Input").c_str());
        c.SetBackupPath(HFS("Backup").c_str());
        c.SetBackup(true);
        c.SetOutputPath(HFS("Output").c_str());
        c.SetOutput(true);
        c.SetStableTime(seed + 7);
        c.SetScanDirectories(false);
        c.SetMoveFilesOutput(true);
        c.SetDeleteDirectoriesOutput(true);
        c.SetPageUnits(UM_Points);
        c.SetDotsUnits(UM_Millimeters);
        c.SetLineUnits(UM_Centimeters);
        c.SetClDnUnits(6);
    };
    auto checkFolder = [&](CSTDConnection const& a, CSTDConnection const& b, char const* kind) {
        EXPECT_STREQ(b.Name(), a.Name()) << kind;
        EXPECT_STREQ(b.ImagePath(), a.ImagePath()) << kind;
        EXPECT_STREQ(b.BackupPath(), a.BackupPath()) << kind;
        EXPECT_EQ(b.Backup(), a.Backup()) << kind;
        EXPECT_STREQ(b.OutputPath(), a.OutputPath()) << kind;
        EXPECT_EQ(b.Output(), a.Output()) << kind;
        EXPECT_EQ(b.StableTime(), a.StableTime()) << kind;
        EXPECT_EQ(b.ScanDirectories(), a.ScanDirectories()) << kind;
        EXPECT_EQ(b.MoveFilesOutput(), a.MoveFilesOutput()) << kind;
        EXPECT_EQ(b.DeleteDirectoriesOutput(), a.DeleteDirectoriesOutput()) << kind;
        EXPECT_EQ(b.PageUnits(), a.PageUnits()) << kind;
        EXPECT_EQ(b.DotsUnits(), a.DotsUnits()) << kind;
        EXPECT_EQ(b.LineUnits(), a.LineUnits()) << kind;
        EXPECT_EQ(b.ClDnUnits(), a.ClDnUnits()) << kind;
        EXPECT_EQ(b.FilterID(), a.FilterID()) << kind;
    };
    int const filterID = m_Filters.GetFilter(3)->ID();

    CTIFFConnection tiff;
    folderValues(tiff, 1);
    tiff.SetFilterID(filterID);
    tiff.SetJobNameTag(33432);
    ASSERT_TRUE(tiff.SetFileExtension("tiff"));
    tiff.SetBack("Old");
    CLENConnection len;
    folderValues(len, 2);
    len.SetFilterID(filterID);
    CPDIConnection pdi;
    folderValues(pdi, 3);
    pdi.SetFilterID(filterID);
    CRASConnection ras;
    folderValues(ras, 4);

    for (CSTDConnection* a : std::initializer_list<CSTDConnection*>{&tiff, &len, &pdi, &ras}) {
        std::unique_ptr<CConnection> b(a->create());
        b->SetFromRecord(a->Record().data(), int(a->Record().size()));
        Open(b.get());
        // The copy comes back from the dialog only: clear it first.
        std::unique_ptr<CConnection> fresh(a->create());
        b->SetFromRecord(fresh->Record().data(), int(fresh->Record().size()));
        m_Alerts.Clear();
        EXPECT_TRUE(dynamic_cast<CConfigureInputDialog*>(m_Window.get())->AcceptInput()) << a->ConnectionName();
        EXPECT_TRUE(m_Alerts.Texts().empty()) << a->ConnectionName();
        checkFolder(*a, *dynamic_cast<CSTDConnection*>(b.get()), a->ConnectionName());
        if (auto* t = dynamic_cast<CTIFFConnection*>(b.get())) {
            EXPECT_EQ(t->JobNameTag(), 33432);
            EXPECT_STREQ(t->FileExtension(), "tiff");
            EXPECT_STREQ(t->Back(), "Old");
        }
    }

    CRIPConnection rip;
    rip.SetName("RIP 1");
    rip.SetImagePath(HFS("Input").c_str());
    rip.SetBackupPath(HFS("Backup").c_str());
    rip.SetMachineName("rip-7.example");
    rip.SetRIPPort(ClosedLoopbackPort());
    rip.SetPageUnits(UM_Pixels);
    rip.SetDotsUnits(UM_Centimeters);
    rip.SetLineUnits(UM_Millimeters);
    rip.SetClDnUnits(6);
    CRIPConnection copy;
    Open(&copy);
    copy.SetFromRecord(rip.Record().data(), int(rip.Record().size()));
    dynamic_cast<CConfigureInputDialog*>(m_Window.get())->ShowFields();
    dynamic_cast<CConfigureInputDialog*>(m_Window.get())->ShowUnits();
    CRIPConnection blank;
    copy.SetFromRecord(blank.Record().data(), int(blank.Record().size()));
    dynamic_cast<CConfigureInputDialog*>(m_Window.get())->AcceptInput();
    EXPECT_STREQ(copy.Name(), "RIP 1");
    EXPECT_STREQ(copy.ImagePath(), rip.ImagePath());
    EXPECT_STREQ(copy.BackupPath(), rip.BackupPath());
    EXPECT_STREQ(copy.MachineName(), "rip-7.example");
    EXPECT_EQ(copy.RIPPort(), rip.RIPPort());
    EXPECT_EQ(copy.PageUnits(), UM_Pixels);
    EXPECT_EQ(copy.DotsUnits(), UM_Centimeters);
    EXPECT_EQ(copy.LineUnits(), UM_Millimeters);
    EXPECT_EQ(copy.ClDnUnits(), 6);
}

TEST_F(ConfigureInputTest, FolderKindsReportTheirChecksInOrderAndKeepWhatWasTyped)
{
    struct Case {
        char const* what;
        std::function<void()> type;
        std::string message;
    };
    auto set = [this](fw::PaneIDT id, std::string v) { return [this, id, v] { Type(id, v); }; };
    std::vector<Case> const cases = {
        {"missing folder", set(102, ""), "Please supply an Input Folder."},
        {"folder not found", set(102, HFS("Nowhere")),
         "The Input Folder does not exist.\r  " + m_Scratch.Posix("Nowhere") + "/"},
        {"folder not writable", set(102, HFS("Locked")),
         "Invalid Input Folder:\r  Access to this directory is denied."},
        {"backup missing", [&] { Ctl(201)->SetValue(1); Type(203, HFS("Nowhere")); },
         "The Backup Folder does not exist.\r  " + m_Scratch.Posix("Nowhere") + "/"},
        {"backup is the input", [&] { Ctl(201)->SetValue(1); Type(203, HFS("Input")); },
         "Invalid Input Folder:\r  Can't be the same as the Backup Folder."},
        {"output is the input", [&] { Ctl(211)->SetValue(1); Type(213, HFS("Input")); },
         "The Output Folder cannot be the same as the Input Folder."},
        {"output is the backup", [&] {
             Ctl(201)->SetValue(1); Type(203, HFS("Backup"));
             Ctl(211)->SetValue(1); Type(213, HFS("Backup"));
         }, "The Output Folder cannot be the same as the Backup Folder."},
        {"negative stable time", set(411, "-1"), "Stable Time must be non-negative."},
        {"output missing", [&] { Ctl(211)->SetValue(1); Type(213, m_Scratch.Posix("Gone")); },
         "The Output Folder does not exist.\r  " + m_Scratch.Posix("Gone") + "/"},
        {"folder typed relative", set(102, "srv/rip/out"), "The Input Folder does not exist.\r  srv/rip/out"},
        {"a file given as the folder", set(102, m_Scratch.Posix("Plain")),
         "The Input Folder names a file, not a folder.\r  " + m_Scratch.Posix("Plain") + "/"},
        {"no filter", [&] { Ctl(131)->SetValue(0); }, "Please select a Filter."},
        {"negative tag", set(432, "-5"), "Job Name Tag must be non-negative."},
    };
    { std::ofstream(m_Scratch.Posix("Plain")) << "not a folder\n"; }
    for (Case const& k : cases) {
        CTIFFConnection c;
        MakeValid(&c);
        auto* d = Open(&c);
        k.type();
        std::string folder = Text(102), backup = Text(203), output = Text(213);
        m_Alerts.Clear();
        bool ok = true;
        {
            CFileFaults locked;
            locked.OnlyUnder(m_Scratch.Posix("Locked"));
            locked.CrashAt(1, EACCES);
            ok = d->AcceptInput();
        }
        EXPECT_FALSE(ok) << k.what;
        EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{k.message}) << k.what;
        EXPECT_EQ(Text(102), folder) << k.what;
        EXPECT_EQ(Text(203), backup) << k.what;
        EXPECT_EQ(Text(213), output) << k.what;
        EXPECT_EQ(Text(101), "Press A") << k.what;
    }
}

TEST_F(ConfigureInputTest, TheRIPKindReportsItsOwnTexts)
{
    struct Case {
        char const* folder;
        std::string machine;
        std::string message;
    };
    Case const cases[] = {
        {"", "localhost", "Please supply a Page Buffer Folder."},
        {"Nowhere", "localhost", "The Page Buffer Folder does not exist.\r  " + m_Scratch.Posix("Nowhere") + "/"},
        {"Input", "", "Please enter a Computer Name (or IP Address)."},
        {"Input", "no-such-rip.invalid", "The Computer Name can't be found on the Network."},
    };
    for (Case const& k : cases) {
        CRIPConnection c;
        c.SetName("RIP");
        c.SetRIPPort(ClosedLoopbackPort());
        auto* d = Open(&c);
        Type(102, k.folder[0] != 0 ? HFS(k.folder) : "");
        Type(121, k.machine);
        m_Alerts.Clear();
        EXPECT_FALSE(d->AcceptInput()) << k.message;
        EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{k.message});
    }
}

// A folder as a Linux user types it: a POSIX path, an HFS path without its
// final ":", one pasted with its line end. Each is stored in the canonical
// HFS form, so the scans below it find the page buffers it holds.
TEST_F(ConfigureInputTest, AFolderTypedAsLinuxOrHFSPathIsStoredCanonicalAndListsItsJobs)
{
    fs::create_directories(m_Scratch.Posix("Input/BKWHold/Setup"));
    { std::ofstream(m_Scratch.Posix("Input/BKWHold/Setup/Job.PGB")) << "page buffer"; }
    std::string const canonical = HFS("Input");
    ASSERT_EQ(canonical.back(), ':');
    std::string const withoutColon = canonical.substr(0, canonical.size() - 1);
    char const* const home = std::getenv("HOME");
    std::vector<std::pair<std::string, std::string>> typed = {
        {"Linux path", m_Scratch.Posix("Input")},
        {"Linux path with a final slash", m_Scratch.Posix("Input") + "/"},
        {"Linux path with doubled slashes", m_Scratch.Posix("") + "//Input"},
        {"HFS path without its colon", withoutColon},
        {"HFS path", canonical},
        {"pasted with its line end", m_Scratch.Posix("Input") + "\n"},
    };
    SetRIPReachabilityForTesting([](char const*, int) { return true; });
    for (auto const& [what, text] : typed) {
        CRIPConnection c;
        c.SetName("RIP");
        auto* d = Open(&c);
        Type(102, text);
        Type(121, "localhost");
        m_Alerts.Clear();
        EXPECT_TRUE(d->AcceptInput()) << what << ": " << testing::PrintToString(m_Alerts.Texts());
        EXPECT_EQ(c.ImagePath(), canonical) << what;
        // The hold folder's scan path, built on the stored folder, reaches the page buffer.
        std::string scan, posix;
        bool subFolders = false;
        c.GetImageScanPath(0, &scan, &subFolders);
        ASSERT_TRUE(PlatformHFSToPOSIX((scan + "Setup:Job.PGB").c_str(), &posix)) << what << ": " << scan;
        EXPECT_TRUE(fs::is_regular_file(posix)) << what << ": the page buffer below it is not found at " << posix;
    }
    SetRIPReachabilityForTesting(nullptr);
    // A path under the home folder, typed with "~".
    if (home != nullptr && std::string(home).starts_with("/")) {
        std::string hfs;
        ASSERT_TRUE(PlatformCanonicalFolderPath("~/", &hfs));
        EXPECT_EQ(hfs, qvtest::HFSOf(home, true));
    }
    // Forms that name no folder are not converted: the validation names them.
    // A blank before a Linux path is part of the text, not dropped.
    for (std::string const& bad : {std::string("relative/path"), std::string("/a/../b"),
                                   std::string("NoSuchVolume-qv:folder"), std::string(""),
                                   " " + m_Scratch.Posix("Input")}) {
        std::string hfs = "unchanged";
        EXPECT_FALSE(PlatformCanonicalFolderPath(bad, &hfs)) << bad;
        EXPECT_EQ(hfs, "unchanged") << bad;
    }
}

// A folder that exists but whose items cannot be read is refused by name
// (root reads every folder: the case needs an ordinary user).
TEST_F(ConfigureInputTest, AFolderThatCannotBeListedIsRefusedByName)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    fs::create_directories(m_Scratch.Posix("Unlisted"));
    fs::permissions(m_Scratch.Posix("Unlisted"), fs::perms::owner_write | fs::perms::owner_exec,
                    fs::perm_options::replace);
    CTIFFConnection c;
    MakeValid(&c);
    auto* d = Open(&c);
    Type(102, m_Scratch.Posix("Unlisted"));
    m_Alerts.Clear();
    EXPECT_FALSE(d->AcceptInput());
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"Invalid Input Folder:\r  The folder cannot be listed:\r  " +
                                                         m_Scratch.Posix("Unlisted") + "/"});
    fs::permissions(m_Scratch.Posix("Unlisted"), fs::perms::owner_all, fs::perm_options::replace);
}

// The "&" of a tab title is a word: no letter of it becomes an Alt key and
// the tab reads as written.
TEST_F(ConfigureInputTest, TabTitlesShowTheirAmpersand)
{
    CTIFFConnection c;
    Open(&c);
    auto* tabs = m_Window->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->count(), 2);
    QString const title = tabs->tabText(1);
    EXPECT_TRUE(QKeySequence::mnemonic(title).isEmpty()) << title.toStdString();
    QString shown = title;
    shown.replace(QLatin1String("&&"), QLatin1String("&"));
    EXPECT_EQ(shown.toStdString(), "Backup & Output");
}

// Every caption of each kind's dialog shows its whole text ("Page Buffer
// Folder" among them), on every panel.
TEST_F(ConfigureInputTest, EveryCaptionOfEachKindShowsItsWholeText)
{
    CRIPConnection rip;
    CTIFFConnection tiff;
    CLENConnection len;
    CPDIConnection pdi;
    CRASConnection ras;
    for (CConnection* c : std::initializer_list<CConnection*>{&rip, &tiff, &len, &pdi, &ras}) {
        SCOPED_TRACE(c->ConnectionType());
        Open(c);
        ASSERT_NE(m_Window, nullptr);
        for (QLabel* label : m_Window->findChildren<QLabel*>()) {
            QString const text = label->text();
            if (text.isEmpty())
                continue;
            // What the label asks for to show it all (text, margins, indent).
            int const needed = std::max(label->sizeHint().width(), label->fontMetrics().boundingRect(text).right() + 1);
            EXPECT_LE(needed, label->width()) << "\"" << text.toStdString() << "\" is cut: it needs " << needed
                                              << " pixels of " << label->width();
        }
        m_Window.reset();
    }
}

TEST_F(ConfigureInputTest, UnitPopupsMapItemsToCodes)
{
    int const page[] = {UM_Inches, UM_Points, UM_Centimeters, UM_Millimeters, UM_Pixels};
    for (int item = 1; item <= 5; ++item) {
        CLENConnection c;
        auto* d = Open(&c);
        Ctl(301)->SetValue(item);
        d->StoreUnits();
        EXPECT_EQ(c.PageUnits(), page[item - 1]) << item;
    }
    int const dots[] = {UM_Inches, UM_Centimeters, UM_Millimeters};
    for (int item = 1; item <= 3; ++item) {
        CLENConnection c;
        auto* d = Open(&c);
        Ctl(302)->SetValue(item);
        Ctl(303)->SetValue(item);
        Ctl(304)->SetValue(item == 1 ? 2 : 1);
        d->StoreUnits();
        EXPECT_EQ(c.DotsUnits(), dots[item - 1]);
        EXPECT_EQ(c.LineUnits(), dots[item - 1]);
        EXPECT_EQ(c.ClDnUnits(), item == 1 ? 6 : 5);
    }
    // Shown the other way; a code without an item leaves the popup as it was.
    CLENConnection c;
    c.SetPageUnits(UM_Millimeters);
    c.SetDotsUnits(UM_Pixels);
    Open(&c);
    EXPECT_EQ(Ctl(301)->GetValue(), 4);
    EXPECT_EQ(Ctl(302)->GetValue(), 1);
}

TEST_F(ConfigureInputTest, ADeletedFilterShowsNoneAndOKAsksForOne)
{
    CPDIConnection c;
    MakeValid(&c);
    c.SetFilterID(m_Filters.GetFilter(2)->ID());
    Open(&c);
    EXPECT_EQ(Ctl(131)->GetValue(), 3);
    ASSERT_TRUE(m_Filters.RemoveFilter(2));
    auto* d = Open(&c);
    EXPECT_EQ(Ctl(131)->GetValue(), 0);
    EXPECT_FALSE(d->AcceptInput());
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"Please select a Filter."});

    CRASConnection ras;
    MakeValid(&ras);
    int before = ras.FilterID();
    d = Open(&ras);
    EXPECT_EQ(fw::FindPaneByID(m_Window.get(), 131), nullptr);
    m_Alerts.Clear();
    EXPECT_TRUE(d->AcceptInput());
    EXPECT_EQ(ras.FilterID(), before);
}

TEST_F(ConfigureInputTest, TextsAreLimitedAndARefusedTextWarns)
{
    CTIFFConnection c;
    MakeValid(&c);
    ASSERT_TRUE(c.SetFileExtension("tif"));
    auto* d = Open(&c);
    Type(431, "abcde");
    EXPECT_EQ(Text(431), "abcd") << "the field holds what the setter keeps";
    // A name of 31 characters but 62 bytes does not fit the stored field.
    std::string wide;
    for (int i = 0; i < 31; ++i)
        wide += "\xC3\xA9";
    Type(101, wide);
    EXPECT_FALSE(d->AcceptInput());
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"The Input Name is too long."});
    EXPECT_STREQ(c.Name(), "Press A");
    EXPECT_EQ(Text(101), wide);

    // Four characters that the extension's four bytes cannot hold: the
    // setter refuses, and the refusal is told rather than reported as success.
    Type(101, "Press A");
    Type(431, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    m_Alerts.Clear();
    EXPECT_FALSE(d->AcceptInput());
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"The File Extension is too long."});
    EXPECT_STREQ(c.FileExtension(), "tif");
}

QString TwoScripts(int32_t number)
{
    if (number == CConfigureInputDialog::FontNumberOfScript(0) || number == CConfigureInputDialog::FontNumberOfScript(7))
        return "Some Family";
    return {};
}

QString OnlyArabic(int32_t number)
{
    return number == CConfigureInputDialog::FontNumberOfScript(4) ? "Arabic Family" : QString();
}

// The roman script has no font number that a family answers to: it is
// offered all the same, first, and an input that never chose a script
// shows it rather than the first of the others.
TEST_F(ConfigureInputTest, TheRomanScriptIsAlwaysOfferedFirst)
{
    CConfigureInputDialog::SetFontLookup(&OnlyArabic);
    CTIFFConnection c;
    MakeValid(&c);
    ASSERT_EQ(c.JobNameEncoding(), -1);
    auto* d = Open(&c);
    auto* popup = fw::GetPane<fw::PopupMenu>(m_Window.get(), 104);
    ASSERT_EQ(popup->CountItems(), 2);
    EXPECT_EQ(popup->GetItemText(1), "Western Europe & U.S.");
    EXPECT_EQ(popup->GetItemText(2), "Arabic");
    EXPECT_EQ(popup->GetValue(), 1);
    EXPECT_TRUE(d->AcceptInput());
    EXPECT_EQ(c.JobNameEncoding(), 0);
}

TEST_F(ConfigureInputTest, TheScriptPopupListsTheInstalledScripts)
{
    CConfigureInputDialog::SetFontLookup(&TwoScripts);
    CLENConnection c;
    MakeValid(&c);
    c.SetJobNameEncoding(3); // no family writes it
    auto* d = Open(&c);
    auto* popup = fw::GetPane<fw::PopupMenu>(m_Window.get(), 104);
    ASSERT_EQ(popup->CountItems(), 2);
    EXPECT_EQ(popup->GetItemText(1), "Western Europe & U.S.");
    EXPECT_EQ(popup->GetItemText(2), "Cyrillic");
    EXPECT_EQ(popup->GetValue(), 1);
    popup->SetValue(2);
    EXPECT_TRUE(d->AcceptInput());
    EXPECT_EQ(c.JobNameEncoding(), 7);
    Open(&c);
    EXPECT_EQ(fw::GetPane<fw::PopupMenu>(m_Window.get(), 104)->GetValue(), 2);
}

// A TIFF input whose folder check asks once for another choice.
class CRetryingTIFF : public CTIFFConnection {
public:
    int updates = 0;
    void Update(bool* changed, bool* searchAgain) override
    {
        ++updates;
        *changed = updates == 2;
        if (updates == 2)
            SetName("Found");
        if (searchAgain != nullptr)
            *searchAgain = updates == 1;
    }
};

TEST_F(ConfigureInputTest, TheFolderChooserOpensAgainWhileTheInputAsks)
{
    ui_test::FakeFolderDialog chooser;
    chooser.QueueChoice(m_Scratch.Posix("Backup"));
    chooser.QueueChoice(m_Scratch.Posix("Output"));
    CRetryingTIFF c;
    Open(&c);
    Ctl(211)->SetValue(1);
    ASSERT_TRUE(fw::PressControl(m_Window.get(), 214));
    EXPECT_EQ(c.updates, 2);
    EXPECT_EQ(chooser.Requests().size(), 2u);
    EXPECT_EQ(Text(213), m_Scratch.Posix("Output") + "/") << "a chosen folder reads as its Linux path";
    EXPECT_STREQ(c.OutputPath(), HFS("Output").c_str());
    EXPECT_EQ(Text(101), "Found") << "a changed connection is shown again";
}

// Folders typed in either notation read back as typed while the dialog is
// open, the connection shown again after a chosen folder included; the
// settings hold the HFS folders, and the dialog opened again shows them as
// Linux paths.
TEST_F(ConfigureInputTest, TypedFoldersReadBackAsTypedAndAsLinuxPathsWhenOpenedAgain)
{
    ui_test::FakeFolderDialog chooser;
    chooser.QueueChoice(m_Scratch.Posix("Input"));
    chooser.QueueChoice(m_Scratch.Posix("Input"));
    CRetryingTIFF c;
    MakeValid(&c);
    auto* d = Open(&c);
    std::string const input = m_Scratch.Posix("Input");
    std::string const backup = m_Scratch.Posix("Backup") + "/";
    std::string const output = HFS("Output").substr(0, HFS("Output").size() - 1); // HFS, no final ":"
    Ctl(201)->SetValue(1);
    Ctl(211)->SetValue(1);
    Type(102, input);
    Type(203, backup);
    Type(213, output);
    m_Alerts.Clear();
    EXPECT_TRUE(d->AcceptInput()) << testing::PrintToString(m_Alerts.Texts());
    EXPECT_EQ(c.ImagePath(), HFS("Input"));
    EXPECT_EQ(c.BackupPath(), HFS("Backup"));
    EXPECT_EQ(c.OutputPath(), HFS("Output"));
    EXPECT_EQ(Text(102), input);
    EXPECT_EQ(Text(203), backup);
    EXPECT_EQ(Text(213), output);

    // The chosen input folder changes the connection, which is shown again:
    // the folders typed beside it stay as typed.
    ASSERT_TRUE(fw::PressControl(m_Window.get(), 103));
    ASSERT_EQ(Text(101), "Found");
    EXPECT_EQ(Text(102), input + "/");
    EXPECT_EQ(Text(203), backup);
    EXPECT_EQ(Text(213), output);

    Open(&c);
    EXPECT_EQ(Text(102), input + "/");
    EXPECT_EQ(Text(203), backup);
    EXPECT_EQ(Text(213), m_Scratch.Posix("Output") + "/");
}

// A volume setting of the environment for one test: the volume table is
// read again with it and once more after it.
class CEnvironment {
public:
    CEnvironment(char const* name, std::string const& value) : m_Name(name)
    {
        if (char const* old = std::getenv(name))
            m_Old = old;
        setenv(name, value.c_str(), 1);
        PlatformReloadVolumes();
    }
    ~CEnvironment()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
        PlatformReloadVolumes();
    }

private:
    char const* m_Name;
    std::optional<std::string> m_Old;
};

// Every folder field of every kind shows a stored folder as its Linux path,
// and OK on the untouched fields stores each folder in the form it had, even
// one that a Linux path would now name on another volume.
TEST_F(ConfigureInputTest, StoredFoldersAreShownAsLinuxPathsAndKeepTheirForm)
{
    // The scratch folder becomes a volume of its own: its folders' stored
    // paths on the root volume are still good, but no longer canonical.
    std::string onRoot = PlatformRootVolumeName();
    for (char ch : m_Scratch.Posix())
        onRoot += ch == '/' ? ':' : ch;
    onRoot += ":";
    CEnvironment volumes("QUARRYVIEW_VOLUMES", "Scratch Disk=" + m_Scratch.Posix());
    ASSERT_EQ(HFS("Input"), "Scratch Disk:Input:");
    SetRIPReachabilityForTesting([](char const*, int) { return true; });
    CRIPConnection rip;
    rip.SetMachineName("localhost");
    CTIFFConnection tiff;
    CLENConnection len;
    CPDIConnection pdi;
    CRASConnection ras;
    for (CConnection* c : std::initializer_list<CConnection*>{&rip, &tiff, &len, &pdi, &ras}) {
        SCOPED_TRACE(c->ConnectionName());
        c->SetName("Press A");
        c->SetImagePath((onRoot + "Input:").c_str());
        c->SetBackupPath(HFS("Backup").c_str());
        c->SetBackup(true);
        auto* std = dynamic_cast<CSTDConnection*>(c);
        if (std != nullptr) {
            MakeValid(std);
            c->SetImagePath((onRoot + "Input:").c_str());
            std->SetOutputPath((onRoot + "Output:").c_str());
            std->SetOutput(true);
        }
        auto* d = Open(c);
        EXPECT_EQ(Text(102), m_Scratch.Posix("Input") + "/");
        EXPECT_EQ(Text(203), m_Scratch.Posix("Backup") + "/");
        if (std != nullptr) {
            EXPECT_EQ(Text(213), m_Scratch.Posix("Output") + "/");
        }
        m_Alerts.Clear();
        EXPECT_TRUE(d->AcceptInput()) << testing::PrintToString(m_Alerts.Texts());
        EXPECT_EQ(c->ImagePath(), onRoot + "Input:");
        EXPECT_EQ(c->BackupPath(), HFS("Backup"));
        if (std != nullptr) {
            EXPECT_EQ(std->OutputPath(), onRoot + "Output:");
        }
        m_Window.reset();
    }
    SetRIPReachabilityForTesting(nullptr);
}

// A folder whose own name ends in a blank, beside one of the same name
// without it: in every folder field of every kind the folder typed is the
// one stored, pasted with its line end or not, as a Linux or an HFS path.
TEST_F(ConfigureInputTest, AFolderWhoseNameEndsInABlankIsStoredAsTyped)
{
    fs::create_directories(m_Scratch.Posix("trail "));
    fs::create_directories(m_Scratch.Posix("trail"));
    std::string const posix = m_Scratch.Posix("trail ");
    std::string const hfs = HFS("trail ");
    ASSERT_TRUE(hfs.ends_with(":trail :")) << hfs;
    std::vector<std::pair<std::string, std::string>> const typed = {
        {"Linux path", posix},
        {"Linux path with its final slash", posix + "/"},
        {"HFS path without its colon", hfs.substr(0, hfs.size() - 1)},
        {"pasted with a line end", posix + "\n"},
        {"pasted with a CR LF", posix + "\r\n"},
    };
    ForEachFolderField([&](CConnection& c, CConfigureInputDialog* d, fw::PaneIDT field) {
        for (auto const& [what, text] : typed) {
            Type(field, text);
            m_Alerts.Clear();
            EXPECT_TRUE(d->AcceptInput()) << what << ": " << testing::PrintToString(m_Alerts.Texts());
            EXPECT_EQ(StoredFolder(c, field), hfs) << what;
        }
    });
}

// On a volume whose name is shorter than its Linux root, a Linux path of 276
// characters has a stored form well within the stored field's 255 bytes:
// every folder field takes it whole. One whose stored form cannot be held is
// refused whole, by the field's name, and nothing of it is stored.
TEST_F(ConfigureInputTest, ALinuxPathLongerThanTheFieldIsTakenWholeOrRefusedByTheFieldsName)
{
    std::string const tail = "/child folder past 255";
    std::string root = m_Scratch.Posix();
    size_t const rootLength = 276 - tail.size();
    ASSERT_LT(root.size() + 2, rootLength) << "the scratch folder's own path leaves no room for the case";
    root += "/" + std::string(rootLength - root.size() - 1, 'A');
    std::string const path = root + tail;
    ASSERT_EQ(path.size(), 276u);
    fs::create_directories(path);
    CEnvironment volumes("QUARRYVIEW_VOLUMES", "Q=" + root);
    // "Q:B...:C...:", 306 bytes.
    std::string const tooLong = root + "/" + std::string(150, 'B') + "/" + std::string(150, 'C');
    ForEachFolderField([&](CConnection& c, CConfigureInputDialog* d, fw::PaneIDT field) {
        Type(field, path);
        EXPECT_EQ(Text(field), path) << "the field cut the path";
        m_Alerts.Clear();
        EXPECT_TRUE(d->AcceptInput()) << testing::PrintToString(m_Alerts.Texts());
        EXPECT_EQ(StoredFolder(c, field), "Q:child folder past 255:");

        std::string const message = field == 203   ? "The Backup Folder path is too long."
                                    : field == 213 ? "The Output Folder path is too long."
                                    : c.ConnectionType() == kConnectionRIP ? "The Page Buffer Folder path is too long."
                                                                           : "The Input Folder path is too long.";
        Type(field, tooLong);
        m_Alerts.Clear();
        EXPECT_FALSE(d->AcceptInput());
        EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{message});
        EXPECT_EQ(Text(field), tooLong);
        EXPECT_EQ(StoredFolder(c, field), "Q:child folder past 255:");
    });
}

} // namespace

namespace {

TEST_F(ConfigureInputTest, TheFiltersButtonRebuildsThePopupAfterTheModalManager)
{
    CTIFFConnection c;
    MakeValid(&c);
    Open(&c);
    auto* popup = fw::GetPane<fw::PopupMenu>(m_Window.get(), 131);
    int const before = popup->CountItems();
    EXPECT_EQ(popup->GetValue(), 1);
    dialog_test::DriveModal({
        [](fw::Window* w) {
            EXPECT_TRUE(fw::PressControl(w, 3)); // New
            auto* manager = dynamic_cast<CFilterManagerDialog*>(w);
            fw::GetPane<fw::EditText>(manager->FilterDialog(), 1)->SetText("Late");
            fw::GetPane<fw::EditText>(manager->FilterDialog(), 2)->SetText("%j_late.tif");
            EXPECT_TRUE(fw::PressControl(manager->FilterDialog(), 4));
            return fw::msg_Nothing;
        },
        [](fw::Window* w) {
            EXPECT_TRUE(fw::PressControl(w, 6)); // Done: saved, the loop ends
            return fw::msg_Nothing;
        },
    });
    ASSERT_TRUE(fw::PressControl(m_Window.get(), 132));
    ASSERT_EQ(popup->CountItems(), before + 1);
    EXPECT_EQ(popup->GetItemText(before + 1), "Late");
    EXPECT_EQ(popup->GetValue(), 1) << "the input's filter stays chosen";
    EXPECT_TRUE(m_App.Obeyed().empty()) << "the manager's close went no further";
}

} // namespace
