// Start-up and login: a fresh data root never runs as an administrator
// without a password; passwords are checked against their hash with letter
// case counting; failures and successes reach the event log without the
// typed password; a user whose site is gone is not logged in.
#include "core/Quarryview.h"

#include "database/PasswordHash.h"

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/Options.h"
#include "database/Status.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "database/EventLog.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "foundation/Paths.h"

#include "support/FilesTestSupport.h"
#include "support/RecordingCore.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CRecordingCore;

namespace {

// Cheap hashes: verification reads the limits from the hash, so nothing
// else changes.
struct SFastHashes : testing::Environment {
    // MakeUser and StoreUsers hash a password for every user they prepare, so the lowered limits
    // must be in place before the first test starts.
    void SetUp() override { SetPasswordHashLimits(1, 8192); }
    void TearDown() override { ResetPasswordHashLimits(); }
};
// Google Test deletes the registered object itself. The variable only gives the call a place to
// run at namespace scope.
testing::Environment* const kFastHashes = testing::AddGlobalTestEnvironment(new SFastHashes);

// The tests compare these texts whole with the recorded dialogs, so the kind of line break counts:
// \r in this one, \n in the next.
char const* const kSiteMessage = "User's site not found; not logging in.\rPlease login as Administrator to fix.";
char const* const kTryAgain = "User not found, or password is incorrect.\nPlease try again";
// Shown at the third failure, when no further attempt follows. The earlier failures show
// kTryAgain.
char const* const kLastTry = "User not found, or password is incorrect.";

// Every test starts on a data root of its own, so users stored by one test
// are not seen by the next.
class LoginTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string before the variable is overwritten, because the pointer that getenv
        // returns need not stay valid after setenv.
        previousHome = std::getenv("QUARRYVIEW_HOME");
        // Static, because Google Test builds a new fixture object for each test and a member would
        // start again at 0. The first test gets login-1, the second login-2.
        static int serial = 0;
        root = fs::path(previousHome) / ("login-" + std::to_string(++serial));
        fs::create_directories(root);
        setenv("QUARRYVIEW_HOME", root.c_str(), 1);
        // A password left in the environment would become the administrator's, and the question
        // that several tests wait for would never be asked.
        unsetenv(CQuarryview::kInitialAdminPasswordVariable);
        // Has to follow the setenv, here as in TearDown, so that the folders are worked out from
        // the new value.
        ResetApplicationFolders();
    }

    void TearDown() override
    {
        // The core goes first, while the variable still names its own root, so that nothing it
        // does on the way out reaches the restored one.
        core.reset();
        unsetenv(CQuarryview::kInitialAdminPasswordVariable);
        setenv("QUARRYVIEW_HOME", previousHome.c_str(), 1);
        ResetApplicationFolders();
    }

    // A new program start on this data root.
    CRecordingCore& Start()
    {
        // The old core must be gone before the new one is built. With the assignment below alone,
        // the new core would be constructed first and both would share the data root. References
        // returned by an earlier Start are dead from here on.
        core.reset();
        core = std::make_unique<CRecordingCore>();
        // An EXPECT rather than an ASSERT, since a fatal assertion can only be used in a function
        // that returns void.
        EXPECT_TRUE(core->Init());
        return *core;
    }

    // Gives the raw bytes of the stored users, so a test can search for a password in clear text
    // whatever the format is. The result is empty when no such file exists yet.
    std::string UsersFile()
    {
        for (auto const& entry : fs::recursive_directory_iterator(root))
            if (entry.path().filename() == "QVUser.data") {
                std::ifstream in(entry.path(), std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return std::string();
    }

    // Stores the users as a finished first run leaves them: the
    // administrator with a password, plus the given users.
    void StoreUsers(std::vector<CUser> const& users, char const* adminPassword = "Admin-Pass")
    {
        CRecordingCore& c = Start();
        // The first user of a fresh root is the administrator, still without a password. A changed
        // copy replaces the record.
        CUser admin = *c.UserManager()->GetUser(0);
        ASSERT_TRUE(admin.SetPassword(adminPassword));
        c.UserManager()->ReplaceUser(0, &admin);
        for (CUser user : users) {
            // Each user gets an ID of its own and goes in at the end, so the first one given has
            // index 1, right after the administrator.
            user.SetID(c.UserManager()->NewUserID());
            ASSERT_TRUE(c.UserManager()->InsertUser(c.UserManager()->NumberUsers(), &user));
        }
        // What a test sees later comes from the disk alone: the users are saved, then this core is
        // dropped and the test calls Start for a new one.
        ASSERT_TRUE(c.UserManager()->Save());
        core.reset();
    }

    // The default is the name of the site a fresh root already has, so such a user can log in. Any
    // other name stands for a missing site unless the test adds it.
    static CUser MakeUser(char const* name, char const* password, char const* site = "Local Installation")
    {
        CUser user;
        user.SetUserName(name);
        user.SetSiteName(site);
        EXPECT_TRUE(user.SetPassword(password));
        return user;
    }

    // Finds the nth call of a hook, counted from 0. The count goes down only on a matching name,
    // because && stops before nth-- otherwise: with nth 1 the first match lowers it to 0 and the
    // second is returned. Without a match the result is size_t(-1), which is larger than any real
    // index, so callers have to rule it out.
    static size_t IndexOf(CRecordingCore const& c, char const* hook, size_t nth = 0)
    {
        for (size_t i = 0; i < c.Calls().size(); ++i)
            if (c.Calls()[i].name == hook && nth-- == 0)
                return i;
        return size_t(-1);
    }

    // Every event as (type, details), and whether any event's whole text
    // contains the secret.
    static std::vector<std::pair<int, std::string>> Events(CRecordingCore const& c)
    {
        // Keeps the order of the log, so comparing with an expected list also checks the sequence
        // of events.
        std::vector<std::pair<int, std::string>> out;
        for (int i = 0; i < c.EventLogManager()->NumberEventLogs(); ++i) {
            CEventLog const* e = c.EventLogManager()->GetEventLog(i);
            out.emplace_back(e->GetEventType(), e->GetDetails());
        }
        return out;
    }
    // Searches the formatted text of each event and not just its details, so a password that
    // slipped into another printed field would be found too.
    static bool AnyEventContains(CRecordingCore const& c, std::string const& secret)
    {
        for (int i = 0; i < c.EventLogManager()->NumberEventLogs(); ++i) {
            char text[kEventTextSize];
            c.EventLogManager()->GetEventLog(i)->FormatEventText(text);
            if (std::string(text).find(secret) != std::string::npos)
                return true;
        }
        return false;
    }

    std::string previousHome;
    fs::path root;
    // Null before the first Start and again after StoreUsers.
    std::unique_ptr<CRecordingCore> core;
};

} // namespace

TEST_F(LoginTest, AFreshRootAsksTheAdministratorForAPasswordAndStoresOnlyItsHash)
{
    CRecordingCore& first = Start();
    // Scripted answers to one hook are used up in the order they are given: the empty password
    // first, then the real one.
    first.Script("UIAskNewAdministratorPassword", {true, ""}); // refused: asked again
    first.Script("UIAskNewAdministratorPassword", {true, "Plate-Room 7"});
    ASSERT_TRUE(first.StartSession(true));

    EXPECT_EQ(first.CallsOf("UIAskNewAdministratorPassword").size(), 2u);
    EXPECT_TRUE(first.CallsOf("UIAskLogon").empty()) << "the password just chosen is not asked again";
    // Nobody is logged in before the password exists.
    size_t const login = IndexOf(first, "UISetLogoutMenuText");
    ASSERT_NE(login, size_t(-1));
    // Index 1 means the second question, the one whose answer was accepted. A logout menu text set
    // before it would mean a login without a password.
    EXPECT_GT(login, IndexOf(first, "UIAskNewAdministratorPassword", 1));
    EXPECT_STREQ(first.CurrentUser().GetUserName(), "Administrator");
    EXPECT_TRUE(first.CurrentUser().GetAdmin());

    std::string const stored = UsersFile();
    // Encoded Argon2id hashes begin with this marker, so finding it shows that a hash was written.
    // The next check shows that the clear text was not.
    EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
    EXPECT_EQ(stored.find("Plate-Room 7"), std::string::npos);

    // The next start shows the logon dialog, and the chosen password opens it.
    CRecordingCore& second = Start();
    // In the scripted session option the last value is the choice: 0 goes on to the logon dialog,
    // 1 quits.
    second.Script("UIAskSessionOption", {false, "", "", 0});
    second.Script("UIAskLogon", {true, "Administrator", "Plate-Room 7"});
    ASSERT_TRUE(second.StartSession(true));
    EXPECT_TRUE(second.CallsOf("UIAskNewAdministratorPassword").empty());
    // One dialog was enough, so the hash read back from the disk matches the password typed at the
    // first start.
    EXPECT_EQ(second.CallsOf("UIAskLogon").size(), 1u);
    EXPECT_STREQ(second.CurrentUser().GetUserName(), "Administrator");
    EXPECT_FALSE(AnyEventContains(second, "Plate-Room 7"));
}

// A cancel does not end the start by itself. It leads back to the session option, where choosing
// to log in asks for the new password again, and only quitting makes StartSession return false.
TEST_F(LoginTest, CancellingTheNewPasswordReturnsToTheSessionOptionAndQuitEndsTheStart)
{
    CRecordingCore& c = Start();
    c.Script("UIAskNewAdministratorPassword", {false});
    c.Script("UIAskSessionOption", {false, "", "", 0}); // log in: the password is asked again
    c.Script("UIAskNewAdministratorPassword", {false});
    c.Script("UIAskSessionOption", {false, "", "", 1}); // quit
    EXPECT_FALSE(c.StartSession(true));

    // Only the three hooks that matter are kept, so the comparison fixes their order while other
    // recorded calls may come in between.
    std::vector<std::string> order;
    for (auto const& call : c.Calls())
        if (call.name == "UIAskNewAdministratorPassword" || call.name == "UIAskSessionOption" || call.name == "UIQuit")
            order.push_back(call.name);
    EXPECT_EQ(order, (std::vector<std::string>{"UIAskNewAdministratorPassword", "UIAskSessionOption",
                                               "UIAskNewAdministratorPassword", "UIAskSessionOption", "UIQuit"}));
    EXPECT_TRUE(c.CallsOf("UISetLogoutMenuText").empty()) << "nobody was logged in";
    // No hash was stored either, so the next start would ask for the new password again.
    EXPECT_EQ(UsersFile().find("$argon2id$"), std::string::npos);
}

TEST_F(LoginTest, TheEnvironmentGivesTheFirstPasswordOnlyWhileNoneIsSet)
{
    // Set after SetUp has cleared the variable and before the session starts, which is when the
    // password is taken from it.
    setenv(CQuarryview::kInitialAdminPasswordVariable, "From-Env 1", 1);
    CRecordingCore& first = Start();
    ASSERT_TRUE(first.StartSession(true));
    EXPECT_TRUE(first.CallsOf("UIAskNewAdministratorPassword").empty());
    // The variable went through the same hashing: the password checks out against the record, but
    // its clear text is not in the file.
    EXPECT_TRUE(first.UserManager()->GetUser(0)->CheckPassword("From-Env 1"));
    EXPECT_EQ(UsersFile().find("From-Env 1"), std::string::npos);

    // Set once, the variable no longer counts: another value does not log in.
    setenv(CQuarryview::kInitialAdminPasswordVariable, "Other-2", 1);
    CRecordingCore& second = Start();
    second.Script("UIAskSessionOption", {false, "", "", 0});
    second.Script("UIAskLogon", {true, "Administrator", "Other-2"});
    second.Script("UIAskLogon", {true, "Administrator", "From-Env 1"});
    ASSERT_TRUE(second.StartSession(true));
    // The first attempt with the variable's new value fails and the second with the stored
    // password succeeds, hence two dialogs.
    EXPECT_EQ(second.CallsOf("UIAskLogon").size(), 2u);
    EXPECT_TRUE(second.UserManager()->GetUser(0)->CheckPassword("From-Env 1"));
}

// Only an administrator is forced to choose a password. Without that right, a first user with no
// password goes straight in, with no session option and no logon dialog.
TEST_F(LoginTest, AFirstUserWithoutAdministratorRightOrPasswordIsLoggedInAtOnce)
{
    {
        // The braces end the life of this reference, since the core behind it is destroyed by the
        // Start below. The changed user must therefore be saved before the block ends.
        CRecordingCore& c = Start();
        CUser plain = *c.UserManager()->GetUser(0);
        plain.SetUserName("Press Floor");
        plain.SetAdmin(false);
        c.UserManager()->ReplaceUser(0, &plain);
        ASSERT_TRUE(c.UserManager()->Save());
    }
    CRecordingCore& c = Start();
    ASSERT_TRUE(c.StartSession(true));
    EXPECT_STREQ(c.CurrentUser().GetUserName(), "Press Floor");
    EXPECT_TRUE(c.CallsOf("UIAskNewAdministratorPassword").empty());
    EXPECT_TRUE(c.CallsOf("UIAskSessionOption").empty());
    EXPECT_TRUE(c.CallsOf("UIAskLogon").empty());
    ASSERT_EQ(c.CallsOf("UIShowSplash").size(), 1u);
    // Recorded arguments are kept as text, so the number is compared as a string.
    EXPECT_EQ(c.CallsOf("UIShowSplash")[0].args, std::vector<std::string>{"1000"});
}

// One logon dialog session per row: what is typed, attempt by attempt, and
// what follows.
TEST_F(LoginTest, TheLogonDialogTable)
{
    // No site called "Closed Site" is ever created, so the second user has a correct password but
    // nowhere to log in to.
    StoreUsers({MakeUser("Proofer", "Ink-Pass"), MakeUser("Remote", "Far-Away", "Closed Site")});
    struct SRow {
        char const* what;
        std::vector<std::pair<char const*, char const*>> typed; // name, password per attempt
        // Set in the deleted-site row to show that answering yes to the warning does not let the
        // user in.
        bool answerWarnings;                                    // the warning dialog answers true
        char const* loggedIn;                                   // null: nobody
        std::vector<std::string> warnings;
        // 1 when the user got in, 2 when the logon failed and the question came back.
        int sessionOptions; // how often the session option was asked
    };
    // Names match in any letter case, passwords do not. Three failures use up the attempts and
    // lead back to the session option, with kLastTry as the third warning. A missing site leads
    // there after a single attempt, because typing again would not help.
    std::vector<SRow> const rows = {
        {"name in another case", {{"PROOFER", "Ink-Pass"}}, false, "Proofer", {}, 1},
        {"password in another case, then right",
         {{"Proofer", "INK-PASS"}, {"proofer", "Ink-Pass"}},
         false,
         "Proofer",
         {kTryAgain},
         1},
        {"site deleted, dialogs answering yes", {{"Remote", "Far-Away"}}, true, nullptr, {kSiteMessage}, 2},
        {"three failures", {{"Nobody", "Secret-A1"}, {"Proofer", "Secret-B2"}, {"Proofer", "ink-pass"}}, false, nullptr,
         {kTryAgain, kTryAgain, kLastTry}, 2},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row starts a new core on the same stored users, so scripts, dialogs and recorded
        // calls from the row before are gone.
        CRecordingCore& c = Start();
        c.Dialogs().SetDefaultAnswer(row.answerWarnings);
        c.Script("UIAskSessionOption", {false, "", "", 0});
        for (auto const& [name, password] : row.typed)
            c.Script("UIAskLogon", {true, name, password});
        // Whoever is not logged in gets the session option again: quit there.
        c.Script("UIAskSessionOption", {false, "", "", 1});

        // In the rows that log in, the scripted quit stays unused.
        bool const started = c.StartSession(true);
        EXPECT_EQ(started, row.loggedIn != nullptr);
        EXPECT_EQ(c.Dialogs().Texts(), row.warnings);
        EXPECT_EQ(c.CallsOf("UIAskSessionOption").size(), size_t(row.sessionOptions));
        EXPECT_EQ(c.CallsOf("UIQuit").size(), row.loggedIn ? 0u : 1u);
        if (row.loggedIn) {
            EXPECT_STREQ(c.CurrentUser().GetUserName(), row.loggedIn);
            ASSERT_EQ(c.CallsOf("UISetLogoutMenuText").size(), 1u);
        } else {
            EXPECT_TRUE(c.CallsOf("UISetLogoutMenuText").empty());
            EXPECT_STREQ(c.CurrentUser().GetUserName(), "") << "no user record was taken";
        }

        // One failure event per failed attempt, with the typed name; one
        // success event; never a typed password anywhere.
        std::vector<std::pair<int, std::string>> expected;
        // A successful row ends with the attempt that worked, so two attempts make one failure.
        // Otherwise each attempt counts, including the deleted-site one, although its password was
        // right.
        size_t const failures = row.loggedIn ? row.typed.size() - 1 : row.typed.size();
        for (size_t i = 0; i < failures; ++i)
            expected.emplace_back(kEventLogonFailed, row.typed[i].first);
        if (row.loggedIn)
            expected.emplace_back(kEventLogonSucceeded, "Logon attempt successful");
        // Compares the complete log, so an extra event or one in the wrong order fails as well.
        EXPECT_EQ(Events(c), expected);
        for (auto const& [name, password] : row.typed)
            EXPECT_FALSE(AnyEventContains(c, password)) << password;
    }
}

// Calls LogUserIn directly, past the dialogs, with a user that was never stored. The last argument
// alone decides whether a missing site is accepted.
TEST_F(LoginTest, LogUserInRefusesAMissingSiteWhateverTheWarningAnswers)
{
    StoreUsers({});
    CRecordingCore& c = Start();
    CUser stranger = MakeUser("Stranger", "x", "Nowhere");
    // Yes to everything, so that the refusal cannot come from the answer to the warning.
    c.Dialogs().SetDefaultAnswer(true);
    EXPECT_FALSE(c.LogUserIn(&stranger, 1, false));
    EXPECT_EQ(c.Dialogs().Texts(), std::vector<std::string>{kSiteMessage});
    // With any site allowed, site 0 stands in.
    EXPECT_TRUE(c.LogUserIn(&stranger, 1, true));
    EXPECT_STREQ(c.CurrentSite().GetSiteName(), "Local Installation");
    EXPECT_EQ(c.UserManager()->CurrentUserIndex(), 1);
}

// ---- Session set-up ----------------------------------------------------------------------

namespace {

// Returns the first match below the root, or an empty path when there is none, which the caller
// has to check for.
std::filesystem::path FindFile(fs::path const& root, char const* name)
{
    for (auto const& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename() == name)
            return entry.path();
    return {};
}

} // namespace

TEST_F(LoginTest, OutOfRangeSetIndexesAreRepairedAndSavedAtEverySetUp)
{
    CRecordingCore& c = Start();
    CStatusManager* status = c.StatusManager();
    status->DotGainSet = 57;
    status->ToneCurveSet = -3;
    status->SpectralDataSet = 99;
    status->LightSourceSet = 0; // below the light sources' range, which starts at 1
    status->CropSelectionSet = 0;
    ASSERT_TRUE(status->Save());
    {
        // A second manager on the same database reads what was saved, not what the live one holds
        // in memory. It also proves that Save keeps out-of-range values, so the repair must come
        // from the session set-up.
        CStatusManager stored;
        stored.Init(c.DataBase());
        ASSERT_EQ(stored.DotGainSet, 57) << "the store keeps what the test wrote";
        ASSERT_EQ(stored.LightSourceSet, 0);
    }
    fs::path const file = FindFile(root, "QVStatus.data");
    ASSERT_FALSE(file.empty());

    // The second pass has nothing new to repair except the light source: its repaired value 0 is
    // still below the range starting at 1, so the set-up corrects it again and saves again.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Moving the file time back an hour makes a new write visible however coarse the file
        // system's clock is.
        auto const old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(file, old);
        c.SetUpSession(true);
        EXPECT_GT(fs::last_write_time(file), old) << "the repaired indexes were saved";
        CStatusManager stored;
        stored.Init(c.DataBase());
        // The first five values come from the live manager and the other five from the store, so a
        // repair made only in memory would fail.
        for (int32_t index : {status->DotGainSet, status->ToneCurveSet, status->SpectralDataSet,
                              status->LightSourceSet, status->CropSelectionSet, stored.DotGainSet,
                              stored.ToneCurveSet, stored.SpectralDataSet, stored.LightSourceSet,
                              stored.CropSelectionSet})
            EXPECT_EQ(index, 0);
    }
}

TEST_F(LoginTest, APaperColourWithoutIdentifierIsAdoptedFromTheLibraryButNeverFromColourZero)
{
    CRecordingCore& c = Start();
    CColorManager* colors = c.ColorManager();
    // Colour 3 is used below, so the library needs at least four entries.
    ASSERT_GE(colors->NumberColors(), 4);
    CColor zero = *colors->GetColor(0);
    zero.SetRGB(0.11f, 0.22f, 0.33f);
    colors->UpdateColor(0, &zero);
    CColor three = *colors->GetColor(3);
    three.SetRGB(0.44f, 0.55f, 0.66f);
    colors->UpdateColor(3, &three);
    ASSERT_TRUE(colors->Save());
    // The expected result of the second row. It must differ from -1, or the two rows could not be
    // told apart.
    int const threeID = colors->GetColor(3)->ID();
    ASSERT_NE(threeID, -1);

    struct SRow {
        float r, g, b;
        int id; // afterwards
    };
    // The first paper has exactly colour 0's values and still keeps -1, while the second matches
    // colour 3 and takes its identifier. The order of the rows matters: once adopted, colour 3 is
    // among the recent colours, and the first row expects it not to be there.
    for (SRow const& row : std::vector<SRow>{{0.11f, 0.22f, 0.33f, -1}, {0.44f, 0.55f, 0.66f, threeID}}) {
        SCOPED_TRACE(row.id);
        CColor paper;
        paper.SetID(-1);
        paper.SetRGB(row.r, row.g, row.b);
        c.StatusManager()->PaperColor = paper;
        ASSERT_TRUE(c.StatusManager()->Save());
        c.SetUpSession(true);
        EXPECT_EQ(c.StatusManager()->PaperColor.ID(), row.id);
        CStatusManager stored;
        stored.Init(c.DataBase());
        EXPECT_EQ(stored.PaperColor.ID(), row.id);
        // Adopting a library colour also puts it among the recent ones, so the flag must agree
        // with whether an identifier was given.
        bool recent = false;
        for (int i = 0; i < colors->NumberRecentColors(); ++i)
            recent |= colors->GetRecentColor(i)->ID() == threeID;
        EXPECT_EQ(recent, row.id != -1);
    }
}

TEST_F(LoginTest, AWorkspaceInsideAnInputsFolderIsRefusedFromTheStart)
{
    fs::path const input = root / "Hot Folder";
    // Creates the input folder and the work folder inside it in one call, so both paths really
    // exist and the refusal is about their nesting.
    fs::create_directories(input / "Work");
    {
        CRecordingCore& c = Start();
        CTestConnection folder;
        folder.SetID(4242);
        folder.SetName("Hot");
        folder.SetImagePath(qvtest::HFSOf(input.string(), true).c_str());
        ASSERT_TRUE(c.AllInputs()->InsertConnection(0, &folder, kTestConnectionType));
        ASSERT_TRUE(c.AllInputs()->Save(kTestConnectionType));
        // The workspace is stored here and judged at the next Start, when the saved inputs and
        // options are read together.
        c.OptionsManager()->SetWorkSpace(qvtest::HFSOf((input / "Work").string(), true).c_str());
        ASSERT_TRUE(c.OptionsManager()->Save());
    }
    CRecordingCore& c = Start();
    // Makes sure the input came back from the disk. Without it the workspace would lie inside no
    // input, and the refusal would have no cause.
    EXPECT_EQ(c.AllInputs()->NumberConnections(kTestConnectionType), 1) << "the input was stored";
    EXPECT_TRUE(c.DiskCache()->WorkSpace().empty());
    bool warned = false;
    // Looks for part of the text only, since the rest of the message is not what is tested. One
    // match among all the dialogs is enough.
    for (std::string const& text : c.Dialogs().Texts())
        warned |= text.find("Invalid WorkSpace Folder") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(LoginTest, TheLogonCommandSwitchesUserAndACancelKeepsThePreviousOne)
{
    StoreUsers({MakeUser("Proofer", "Ink-Pass")});
    CRecordingCore& c = Start();
    c.Script("UIAskSessionOption", {false, "", "", 0});
    c.Script("UIAskLogon", {true, "Administrator", "Admin-Pass"});
    ASSERT_TRUE(c.StartSession(true));
    ASSERT_STREQ(c.CurrentUser().GetUserName(), "Administrator");

    // Answers can be added while the core is running. The first session used up its own, so these
    // belong to the Logon call below.
    c.Script("UIAskSessionOption", {false, "", "", 0});
    c.Script("UIAskLogon", {true, "Proofer", "Ink-Pass"});
    c.Logon();
    EXPECT_STREQ(c.CurrentUser().GetUserName(), "Proofer");
    // StoreUsers puts the given user right after the administrator, hence index 1.
    EXPECT_EQ(c.UserManager()->CurrentUserIndex(), 1);
    EXPECT_FALSE(c.CurrentUser().GetAdmin());

    // Cancelled at the logon dialog, then quit: the previous user stays.
    c.Script("UIAskSessionOption", {false, "", "", 0});
    c.Script("UIAskLogon", {false});
    c.Script("UIAskSessionOption", {false, "", "", 1});
    c.Logon();
    EXPECT_STREQ(c.CurrentUser().GetUserName(), "Proofer");
    // The recording core only notes the quit, so the test can go on and see that the earlier user
    // was kept.
    EXPECT_EQ(c.CallsOf("UIQuit").size(), 1u);
}

// The title names whoever is logged on: at File > Logout it drops the name
// while the session question waits, and takes the next user's at the logon.
TEST_F(LoginTest, TheTitleDropsTheUserAtLogoutAndNamesTheNextAtLogon)
{
    StoreUsers({MakeUser("Proofer", "Ink-Pass")});
    CRecordingCore& c = Start();
    c.Script("UIAskSessionOption", {false, "", "", 0});
    c.Script("UIAskLogon", {true, "Administrator", "Admin-Pass"});
    ASSERT_TRUE(c.StartSession(true));
    // Sets the title once by hand, so there is a user name in it for the logout to remove.
    c.SetDocumentTitle(true);
    ASSERT_EQ(c.CallsOf("UISetTitle").back().args.at(0), "Quarryview [Administrator]");

    // Drops the titles set so far. Otherwise the search below could take one from the first logon
    // for the title shown while waiting.
    c.ClearCalls();
    c.Script("UIAskSessionOption", {false, "", "", 0});
    c.Script("UIAskLogon", {true, "Proofer", "Ink-Pass"});
    c.Logon();
    // The last title set before the session question was asked.
    size_t const asked = IndexOf(c, "UIAskSessionOption");
    ASSERT_NE(asked, size_t(-1));
    // The placeholder stays if no title was set before the question, so that case fails with a
    // readable value. The loop overwrites it with each title up to the question, which leaves the
    // last one.
    std::string waiting = "(none)";
    for (size_t i = 0; i < asked; ++i)
        if (c.Calls()[i].name == "UISetTitle")
            waiting = c.Calls()[i].args.at(0);
    EXPECT_EQ(waiting, "Quarryview");
    ASSERT_FALSE(c.CallsOf("UISetTitle").empty());
    EXPECT_EQ(c.CallsOf("UISetTitle").back().args.at(0), "Quarryview [Proofer]");
}
