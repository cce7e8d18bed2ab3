// The remote-control handler: gatekeeping, rights, payload sizes and fields,
// outside paths and names, options and units, client-input states, and the
// job hand-over a remote program performs (also while another instance on the
// data root removes the cache folders its levels go into), in both byte orders.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "database/Options.h"
#include "database/Status.h"
#include "database/Users.h"
#include "foundation/Dialogs.h"
#include "foundation/net/RemoteProtocol.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include "support/FilesTestSupport.h"
#include "support/RecordingCore.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Lets a test put a user or a page on view in place directly, so that commands can be run against
// a chosen state without a real logon or an opened page.
class CRemoteCore : public qvtest::CRecordingCore {
public:
    // Needs Init to have run, since it starts from user 0 of the user manager. The changes for a
    // plain user are made on a local copy, so the manager's own record keeps its name and rights
    // and a later LogIn(true) still gets an administrator.
    void LogIn(bool admin)
    {
        CUser user = *UserManager()->GetUser(0);
        if (!admin) {
            user.SetUserName("Operator");
            user.SetAdmin(false);
        }
        m_CurrentUser = user;
    }
    void LogOut() { m_CurrentUser = CUser(); }
    void SetPageOnView(bool on) { m_PageOnView = on; }
    bool RunLogonForTest() { return RunLogon(); }

    // Runs while the logon dialog is up, as a remote command arriving then would.
    std::function<void()> duringLogon;
    bool UIAskLogon(char* name, char* password) override
    {
        // Calling an empty std::function throws, so tests that set no callback skip it. The
        // callback runs before the scripted answer is fetched, while the logon is still undecided.
        if (duringLogon)
            duringLogon();
        return qvtest::CRecordingCore::UIAskLogon(name, password);
    }
};

// Each test runs twice, the parameter saying whether numbers in the payload are byte-swapped. The
// version, session and option builders take that flag; the create, add, unit and text builders do
// not, so their payloads are alike in both runs.
class RemoteHandler : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. LogIn has to come after Init
        // because it reads the user manager.
        ASSERT_TRUE(core.Init());
        core.LogIn(true);
    }
    // The busy flag is set through a static call and so is not tied to this fixture's core. A test
    // that stops at a failed ASSERT while busy would otherwise leave the flag on for the tests
    // after it; TearDown runs in that case too.
    void TearDown() override { CQuarryview::SetGlobalBusy(false); }

    bool Swap() const { return GetParam(); }
    // Hands the command to the handler with no transport between, and returns the answer code.
    // Without a payload the size passed is 0 and the pointer may be null.
    int Run(uint32_t code, Bytes const& payload = {})
    {
        return core.HandleRemoteCommand(code, payload.data(), int(payload.size()));
    }
    // The version has to come first: a session asked for before a matching version is answered 2.
    // A failed ASSERT leaves this helper alone, not the calling test, which then goes on without a
    // session.
    void OpenSession(uint32_t id = 42)
    {
        ASSERT_EQ(Run(kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, Swap())), 0);
        ASSERT_EQ(Run(kRemoteSCRT, RemoteSCRTPayload(id, kRemotePeerCommandLine, Swap())), 0);
    }
    Bytes IntOption(char const* key, int32_t value)
    {
        Bytes b;
        // EXPECT and not ASSERT, here and in the builders below, because ASSERT needs a function
        // returning void. After a failed build the test goes on with whatever bytes were produced.
        EXPECT_TRUE(RemoteOPTNPayload(key, 2, value, "", Swap(), &b));
        return b;
    }
    Bytes TextOption(char const* key, std::string const& text)
    {
        Bytes b;
        EXPECT_TRUE(RemoteOPTNPayload(key, 4, 0, text, Swap(), &b));
        return b;
    }
    // Sets a single create flag and leaves the name and output folder as SRemoteCreate starts
    // them. A test that needs two flags at once fills the structure itself, as
    // CreationStopsAtTheFirstCreatorThatFails does.
    Bytes Create(int kindIndex, bool defaultSlot, std::string const& in, std::string const& filter = "%j.tif")
    {
        SRemoteCreate c;
        c.defaultSlot = defaultSlot;
        c.create[kindIndex] = true;
        c.inputFolder = in;
        c.filter = filter;
        Bytes b;
        EXPECT_TRUE(RemoteCREAPayload(c, &b));
        return b;
    }
    Bytes Add(std::string const& name, bool select = false)
    {
        Bytes b;
        EXPECT_TRUE(RemoteADD1Payload(name, select, &b));
        return b;
    }
    std::string Folder(char const* name)
    {
        fs::path const p = fs::path(scratch.Posix()) / name;
        // An existing folder is no error for create_directories, so a test may ask for the same
        // name again, as the loop over the create fields does with "In".
        fs::create_directories(p);
        return p.string();
    }
    // A folder of TIFF pages written with libtiff, one job per file.
    std::string TiffFolder(std::vector<std::string> const& names)
    {
        std::string const folder = Folder("Plates");
        for (std::string const& n : names) {
            qvtest::STiffPage page;
            page.width = 64;
            page.height = 40;
            // The rows are made from the page's own width and height, so both must be set before
            // this call.
            page.data = qvtest::PatternRows(page, 5);
            EXPECT_TRUE(qvtest::WriteTiff(folder + "/" + n, page));
        }
        return folder;
    }

    // Declared before the core, so destroyed after it: the core shuts down while the folders it
    // may still be using exist.
    qvtest::CScratchFolder scratch;
    CRemoteCore core;
};

// These index SRemoteCreate::create. They are not the kRemoteKind values that ClientInputKind
// returns, and the two must not be interchanged.
constexpr int kTIFF = 1, kLEN = 3; // indices of the create flags

// A full disk under the data root: every file, folder or byte written
// there fails for want of room; what is read, renamed or removed goes on.
class CFullDataRoot {
public:
    // The root is stored before the hook is set, so the hook never sees an unfinished object. The
    // hook keeps the address of this object, which is why copying is deleted below.
    CFullDataRoot() : m_Root(PlatformDataRoot()) { PlatformSetFileFaultHook(&CFullDataRoot::Hook, this); }
    // Clears the hook instead of putting an earlier one back, so two of these, or one of these and
    // another hook, cannot be nested.
    ~CFullDataRoot() { PlatformSetFileFaultHook(nullptr, nullptr); }
    CFullDataRoot(CFullDataRoot const&) = delete;
    CFullDataRoot& operator=(CFullDataRoot const&) = delete;
    // Lets a test prove that the simulated full disk was really met, and that a refusal did not
    // come from some other cause.
    int Refused() const { return m_Refused; }

private:
    // Called by the platform layer for its file calls. Returning 0 lets the call go on; any other
    // value is the errno it fails with.
    static int Hook(void* context, SFileCall const& call)
    {
        auto* full = static_cast<CFullDataRoot*>(context);
        if (call.kind != kFileCallCreate && call.kind != kFileCallWrite && call.kind != kFileCallMakeFolder &&
            call.kind != kFileCallCopyChunk)
            return 0;
        std::string path = call.path != nullptr ? call.path : "";
        // A call made on an open descriptor may bring no path. The link under /proc/self/fd, which
        // Linux provides, tells which file the descriptor stands for.
        if (path.empty() && call.fd >= 0) {
            char target[4096];
            std::string const link = "/proc/self/fd/" + std::to_string(call.fd);
            ssize_t const n = readlink(link.c_str(), target, sizeof target - 1);
            // readlink writes no terminating NUL, so the length has to come from its result. On
            // failure it returns -1, the path stays empty and the call is let through.
            path.assign(target, n > 0 ? size_t(n) : 0);
        }
        // A comparison of text from the first character: with a root of "/tmp/q", a write to
        // "/tmp/q/jobs/a" is refused and one to "/tmp/in/a" goes on. Files in folders elsewhere
        // can therefore still be written while the data root is full.
        if (path.compare(0, full->m_Root.size(), full->m_Root) != 0)
            return 0;
        ++full->m_Refused;
        return ENOSPC;
    }

    std::string m_Root;
    int m_Refused = 0;
};

} // namespace

// The steps share one core and run in order, so each answer depends on the state the earlier steps
// left. Without an accepted version the answer is 2, with a version but no session it is 1, and
// QUIT drops both. Inserting or moving a step changes what the later ones should answer.
TEST_P(RemoteHandler, GatekeepingOfVersionAndSession)
{
    Bytes const wrongVersion = RemoteVERSPayload(0x56570005, Swap());
    Bytes const rightVersion = RemoteVERSPayload(kRemoteProtocolVersion, Swap());
    // Given in place of the builder's own handshake words. Two are right and the last is not, so
    // the session must be refused although its identifier and peer kind are acceptable.
    uint32_t const badWords[3] = {kRemoteHandshake1, kRemoteHandshake2, 0};
    struct SStep {
        uint32_t code;
        Bytes payload;
        int result;
    } const steps[] = {
        {kRemoteALIV, {}, 0},
        {kRemoteADD1, Add("a.tif"), 2},
        {kRemoteSCRT, RemoteSCRTPayload(5, 1, Swap()), 2},
        {kRemoteVERS, wrongVersion, 2},
        {kRemoteHIDE, {}, 2}, // a wrong version sticks
        {kRemoteVERS, rightVersion, 0},
        {kRemoteADD1, Add("a.tif"), 1},
        {kRemoteSCRT, RemoteSCRTPayload(5, 1, Swap(), badWords), 1},
        {kRemoteSCRT, RemoteSCRTPayload(5, 7, Swap()), 1}, // a peer kind not accepted
        {kRemoteHIDE, {}, 1},
        {kRemoteSCRT, RemoteSCRTPayload(5, 2, Swap()), 0},
        {kRemoteSCRT, RemoteSCRTPayload(6, 1, Swap()), 1}, // another identifier
        {kRemoteSCRT, RemoteSCRTPayload(5, 1, Swap()), 0}, // the same one again
        {RemoteCode("XYZW"), {}, 5},
        {kRemoteQUIT, {}, 7}, // as DELT: no client input
        {kRemoteHIDE, {}, 2},
        {kRemoteVERS, rightVersion, 0},
        {kRemoteSCRT, RemoteSCRTPayload(6, 1, Swap()), 0}, // a new identifier after QUIT
        {kRemoteHIDE, {}, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(Run(steps[i].code, steps[i].payload), steps[i].result)
            << "step " << i << " " << RemoteCodeText(steps[i].code);
    EXPECT_EQ(core.RemoteSessionID(), 6);
    // HIDE is sent four times in the table and answered 2, 1, 2 and 0. One recorded call shows
    // that the three refused ones had no effect.
    EXPECT_EQ(core.CallsOf("UIHideApplication").size(), 1u);
}

TEST_P(RemoteHandler, WithNobodyLoggedInOnlyAliveAndVersionRun)
{
    core.LogOut();
    EXPECT_EQ(Run(kRemoteALIV), 0);
    EXPECT_EQ(Run(kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, Swap())), 0);
    // All these codes get the same 24-byte session payload. OPTN wants 280 bytes and XYZW is
    // unknown, so an answer of 1, not 12 or 5, shows that the missing user is noticed before the
    // payload or the code is looked at.
    for (uint32_t code : {kRemoteSCRT, kRemoteHIDE, kRemoteSHOW, kRemoteOPTN, kRemoteQUIT, RemoteCode("XYZW")})
        EXPECT_EQ(Run(code, RemoteSCRTPayload(1, 1, Swap())), 1) << RemoteCodeText(code);
    core.LogIn(false);
    OpenSession();
    // The session opened above is not closed by this, so the refusal that follows comes from the
    // missing user alone.
    core.LogOut(); // the logon dialog runs again
    EXPECT_EQ(Run(kRemoteHIDE), 1);
    EXPECT_TRUE(core.CallsOf("UIHideApplication").empty());
}

TEST_P(RemoteHandler, WhileTheLogonDialogRunsThePreviousUserCountsForNothing)
{
    ASSERT_TRUE(core.UserManager()->GetUser(0)->SetPassword("Secret-1"));
    OpenSession();
    // No command answers -1, so the check below also fails if the logon dialog was never reached
    // and the callback never ran.
    int during = -1;
    core.duringLogon = [&] { during = Run(kRemoteHIDE); };
    core.Script("UIAskSessionOption", {false, "", "", 0}); // log on
    core.Script("UIAskLogon", {false, "", "", 0});          // the operator cancels
    core.Script("UIAskSessionOption", {false, "", "", 1}); // then quits
    EXPECT_FALSE(core.RunLogonForTest());
    // The administrator from SetUp is still held as current user at that moment; the answer is 1
    // all the same, because the logon is in progress.
    EXPECT_EQ(during, 1);
    EXPECT_TRUE(core.CallsOf("UIHideApplication").empty());
    // The dialog is gone: the held user's commands run again.
    EXPECT_EQ(Run(kRemoteHIDE), 0);
}

TEST_P(RemoteHandler, AdministratorCommandsAreRefusedToOtherUsers)
{
    // Replaces the administrator that SetUp logged in, before the session is opened.
    core.LogIn(false);
    OpenSession();
    std::string const in = Folder("In");
    EXPECT_EQ(Run(kRemoteOPTN, IntOption("colormethod", 3)), kRemoteRefused);
    EXPECT_EQ(Run(kRemoteUNIT, RemoteUNITPayload(1, 0, 0, 0)), kRemoteRefused);
    // The same folder and kind as in the accepted command below; the default slot flag alone
    // decides whether administrator rights are needed.
    EXPECT_EQ(Run(kRemoteCREA, Create(kTIFF, false, in)), kRemoteRefused);
    EXPECT_EQ(core.ClientInputKind(), 0);
    // Opening a folder in the default slot is any user's.
    EXPECT_EQ(Run(kRemoteCREA, Create(kTIFF, true, in)), 0);
    EXPECT_EQ(core.ClientInputKind(), kRemoteKindTIFF);
    // A newly built options manager holds the defaults, so this shows that the refused colormethod
    // left the value untouched.
    EXPECT_EQ(core.OptionsManager()->ColorMethod(), COptionsManager().ColorMethod());
}

TEST_P(RemoteHandler, FixedPayloadsOfTheWrongSizeAnswer12)
{
    OpenSession();
    for (uint32_t code : {kRemoteVERS, kRemoteSCRT, kRemoteADD1, kRemoteCREA, kRemoteOPTN, kRemoteUNIT}) {
        int const size = code == kRemoteVERS || code == kRemoteUNIT ? 8
                         : code == kRemoteSCRT                      ? 24
                         : code == kRemoteADD1                      ? 136
                         : code == kRemoteCREA                      ? 716
                                                                    : 280;
        // One byte short and one byte over: for ADD1, 135 and 137. Both must be refused, so a size
        // check that merely asks for enough bytes would fail here.
        for (int n : {size - 1, size + 1}) {
            Bytes b(size_t(n), 0);
            EXPECT_EQ(Run(code, b), kRemoteBadPayload) << RemoteCodeText(code) << " " << n;
        }
    }
    // The session and version are as they were.
    EXPECT_TRUE(core.RemoteSessionOpen());
    // Version and session commands were among the malformed ones. They must be refused before they
    // touch the stored version or close the session.
    EXPECT_EQ(core.RemotePeerVersion(), kRemoteProtocolVersion);
}

TEST_P(RemoteHandler, TextsWithoutTheirNulAreRefused)
{
    OpenSession();
    Bytes add = Add("a.tif");
    // Bytes 5 to the end become 'n', leaving the name no NUL inside the payload. A handler that
    // read it as a plain C string would run past the buffer.
    std::fill(add.begin() + 5, add.end(), 'n');
    EXPECT_EQ(Run(kRemoteADD1, add), kRemoteBadPayload);
    // Name, input folder, output folder, filter: each field filled to its end.
    for (auto [from, to] : {std::pair{10, 74}, {74, 330}, {330, 586}, {586, 716}}) {
        // Built anew for each field, so one text at a time lacks its NUL. The fields are 64, 256,
        // 256 and 130 bytes long and follow one another up to the payload's end at 716.
        Bytes crea = Create(kTIFF, true, Folder("In"));
        std::fill(crea.begin() + from, crea.begin() + to, 'x');
        EXPECT_EQ(Run(kRemoteCREA, crea), kRemoteBadPayload) << from;
    }
    Bytes optn = IntOption("colormethod", 3);
    // The key occupies bytes 4 to 19 and the text, filled further down, bytes 24 to 279. Both
    // faults are answered with the option code and not the general payload code.
    std::fill(optn.begin() + 4, optn.begin() + 20, 'k');
    EXPECT_EQ(Run(kRemoteOPTN, optn), kRemoteBadOption);
    Bytes text = TextOption("colorprofile", "x");
    std::fill(text.begin() + 24, text.end(), 'p');
    EXPECT_EQ(Run(kRemoteOPTN, text), kRemoteBadOption);
    for (uint32_t code : {kRemoteALRT, kRemoteLCOL}) {
        // These two commands carry text of any length, so there is no fixed size to check. An
        // empty payload and one whose last byte is not NUL are refused instead.
        EXPECT_EQ(Run(code, {}), kRemoteBadPayload);
        EXPECT_EQ(Run(code, {'a', 'b'}), kRemoteBadPayload);
    }
    EXPECT_TRUE(core.CallsOf("UISetNotification").empty());
    EXPECT_EQ(core.ClientInputKind(), 0);
}

TEST_P(RemoteHandler, OutsidePathsAndNamesAreCheckedBeforeUse)
{
    OpenSession();
    std::string const file = scratch.Posix() + "/plain.txt";
    std::ofstream(file) << "x";
    // A relative path, a missing one, a plain file where a folder is needed, and an empty one.
    for (std::string const& bad : {std::string("relative/in"), scratch.Posix() + "/missing", file, std::string()}) {
        EXPECT_EQ(Run(kRemoteCREA, Create(kTIFF, true, bad)), kRemoteBadPayload) << bad;
        // The empty path is tried on CREA alone; the workspace option gets "x" in its place,
        // another relative path.
        EXPECT_EQ(Run(kRemoteOPTN, TextOption("workspace", bad.empty() ? "x" : bad)), kRemoteBadOption) << bad;
    }
    EXPECT_EQ(core.ClientInputKind(), 0);

    ASSERT_EQ(Run(kRemoteCREA, Create(kTIFF, true, Folder("In"))), 0);
    // With a client input and a pending scan in place, a refusal below can come from the name
    // alone. Without them ADD1 would answer that there is no client input, or that it failed.
    ASSERT_EQ(Run(kRemoteINIT), 0);
    // A name must denote a file directly in the input folder. The slash would lead out of it in a
    // POSIX path, and the colon would in an HFS path, where it separates folders.
    for (char const* name : {"", ".", "..", "sub/job.tif", "job:1.tif", "/etc/passwd"})
        EXPECT_EQ(Run(kRemoteADD1, Add(name)), kRemoteBadPayload) << name;

    // A colour list must be a regular file; a FIFO would hold the main thread.
    std::string const fifo = scratch.Posix() + "/colours.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(10); // a watchdog: the default action ends the test program
    // Nothing ever opens the other end of the FIFO, so an ordinary open for reading would wait
    // here until the alarm goes off.
    EXPECT_EQ(Run(kRemoteLCOL, RemoteTextPayload(fifo)), kRemoteFailed);
    EXPECT_EQ(Run(kRemoteLCOL, RemoteTextPayload(scratch.Posix())), kRemoteFailed);
    EXPECT_EQ(Run(kRemoteLCOL, RemoteTextPayload(scratch.Posix() + "/none.txt")), kRemoteFailed);
    EXPECT_EQ(Run(kRemoteLCOL, RemoteTextPayload("colours.txt")), kRemoteFailed);
    alarm(0);
    // A regular colour list is imported.
    std::string const list = scratch.Posix() + "/colours.txt";
    // The stream is a temporary and closes at the end of this statement, so the line is on disk
    // before the command reads the file.
    std::ofstream(list) << "Remote Red\t255 0 0\n";
    int const before = core.ColorManager()->NumberColors();
    EXPECT_EQ(Run(kRemoteLCOL, RemoteTextPayload(list)), 0);
    EXPECT_EQ(core.ColorManager()->NumberColors(), before + 1);
}

TEST_P(RemoteHandler, OptionsAreAppliedOneAtATimeWithTheirMappings)
{
    OpenSession();
    COptionsManager* o = core.OptionsManager();
    // Validation asks for the reserve's free space: the default 10,000 MB is
    // more than some test machines have.
    o->SetWorkDiskSpace(1);
    // A case with no read function is one that must be refused. The codes sent are not the values
    // stored: colormethod 7 is stored as 6, colorobserver 2 as 1, and downsample 1 and 4 as 4 and
    // 1 while 2 and 3 stay. For idledownsample the two flags are read as one number, 11 for both
    // on, 10 for the first alone, 0 for neither.
    struct SCase {
        char const* key;
        int32_t value;
        int result;
        int (*read)(COptionsManager const*);
        int expected;
    } const cases[] = {
        {"colormethod", 0, 6, nullptr, 0},
        {"colormethod", 1, 0, [](COptionsManager const* m) { return int(m->ColorMethod()); }, 0},
        {"colormethod", 7, 0, [](COptionsManager const* m) { return int(m->ColorMethod()); }, 6},
        {"workspacesize", 0, 6, nullptr, 0},
        {"workspacesize", 3, 0, [](COptionsManager const* m) { return m->WorkDiskSpace(); }, 3},
        {"downsample", 1, 0, [](COptionsManager const* m) { return int(m->DownSampleMode()); }, 4},
        {"downsample", 2, 0, [](COptionsManager const* m) { return int(m->DownSampleMode()); }, 2},
        {"downsample", 3, 0, [](COptionsManager const* m) { return int(m->DownSampleMode()); }, 3},
        {"downsample", 4, 0, [](COptionsManager const* m) { return int(m->DownSampleMode()); }, 1},
        {"defaultview", 2, 0, [](COptionsManager const* m) { return int(m->DefaultView()); }, 2},
        {"defaultview", 1, 0, [](COptionsManager const* m) { return int(m->DefaultView()); }, 1},
        {"colorobserver", 2, 0, [](COptionsManager const* m) { return int(m->StandardObserver()); }, 1},
        {"colorobserver", 1, 0, [](COptionsManager const* m) { return int(m->StandardObserver()); }, 0},
        {"idledownsample", 3, 0,
         [](COptionsManager const* m) { return int(m->DownSampleOnIdle()) * 10 + int(m->DownSampleIdleAsView()); }, 11},
        {"idledownsample", 2, 0,
         [](COptionsManager const* m) { return int(m->DownSampleOnIdle()) * 10 + int(m->DownSampleIdleAsView()); }, 10},
        {"idledownsample", 1, 0,
         [](COptionsManager const* m) { return int(m->DownSampleOnIdle()) * 10 + int(m->DownSampleIdleAsView()); }, 0},
    };
    for (SCase const& k : cases) {
        // The options carry over from case to case, so a refused case is compared with the state
        // just before it and not with the defaults.
        COptionsManager const before(*o);
        EXPECT_EQ(Run(kRemoteOPTN, IntOption(k.key, k.value)), k.result) << k.key << " " << k.value;
        if (k.read)
            EXPECT_EQ(k.read(o), k.expected) << k.key << " " << k.value;
        else
            EXPECT_EQ(o->ColorMethod(), before.ColorMethod());
    }
    // idledownsample 1 turns idle work off and keeps the second flag.
    EXPECT_TRUE(o->DownSampleIdleAsView() == false);

    std::string const workspace = Folder("Work");
    EXPECT_EQ(Run(kRemoteOPTN, TextOption("workspace", workspace)), 0);
    // The command brings a POSIX path but the option keeps the folder in HFS form, so the expected
    // value is converted too.
    EXPECT_EQ(std::string(o->WorkSpace()), qvtest::HFSOf(workspace, true));
    EXPECT_EQ(Run(kRemoteOPTN, TextOption("colorprofile", std::string(62, 'p'))), 0);
    EXPECT_EQ(std::string(o->MonitorProfile()), std::string(62, 'p'));
    // 62 characters are the longest profile name accepted. One more is refused outright, not
    // shortened, and the earlier name stays.
    EXPECT_EQ(Run(kRemoteOPTN, TextOption("colorprofile", std::string(63, 'q'))), kRemoteBadOption);
    EXPECT_EQ(std::string(o->MonitorProfile()), std::string(62, 'p'));
    // Refused by validation (more space than any disk has): 6, nothing changed.
    EXPECT_EQ(Run(kRemoteOPTN, IntOption("workspacesize", 2000000000)), kRemoteBadOption);
    // The 3 comes from the workspacesize case in the table above.
    EXPECT_EQ(o->WorkDiskSpace(), 3);
}

TEST_P(RemoteHandler, UnitsMapTheirCodesAndARefusedCodeChangesNothing)
{
    OpenSession();
    COptionsManager* o = core.OptionsManager();
    // Validation asks for the reserve's free space: the default 10,000 MB is
    // more than some test machines have.
    o->SetWorkDiskSpace(1);
    // The four codes are for page, dot, line and colour/density units, in that order. Each field
    // has its own numbering: 2 means points for pages, yet is refused for dots below.
    ASSERT_EQ(Run(kRemoteUNIT, RemoteUNITPayload(2, 3, 4, 7)), 0);
    EXPECT_EQ(o->PageUnits(), UM_Points);
    EXPECT_EQ(o->DotsUnits(), UM_Centimeters);
    EXPECT_EQ(o->LineUnits(), UM_Millimeters);
    EXPECT_EQ(o->ClDnUnits(), UM_ReadOut6);
    ASSERT_EQ(Run(kRemoteUNIT, RemoteUNITPayload(5, 0, 1, 0)), 0); // 0 keeps
    EXPECT_EQ(o->PageUnits(), UM_Pixels);
    EXPECT_EQ(o->DotsUnits(), UM_Centimeters);
    EXPECT_EQ(o->LineUnits(), UM_Inches);
    EXPECT_EQ(o->ClDnUnits(), UM_ReadOut6);

    struct {
        // Each row has one code its field does not accept: the dots in the first, the line in the
        // second, the page in the third and the last field in the other three. The remaining codes
        // are acceptable.
        uint8_t p, d, l, c;
    } const refused[] = {{1, 2, 1, 6}, {1, 1, 5, 6}, {6, 1, 1, 6}, {1, 1, 1, 5}, {1, 1, 1, 8}, {1, 1, 1, 1}};
    for (auto const& r : refused) {
        EXPECT_EQ(Run(kRemoteUNIT, RemoteUNITPayload(r.p, r.d, r.l, r.c)), kRemoteBadUnit)
            << int(r.p) << int(r.d) << int(r.l) << int(r.c);
        // The third row's bad page code comes first, while in the first row a good page code comes
        // before the bad one. The units stay the same in both, so nothing may be stored until all
        // four codes have been checked.
        EXPECT_EQ(o->PageUnits(), UM_Pixels);
        EXPECT_EQ(o->DotsUnits(), UM_Centimeters);
        EXPECT_EQ(o->LineUnits(), UM_Inches);
        EXPECT_EQ(o->ClDnUnits(), UM_ReadOut6);
    }
}

TEST_P(RemoteHandler, ClientInputStates)
{
    OpenSession();
    std::string const in = Folder("In");
    EXPECT_EQ(Run(kRemoteVWST), kRemoteNoClientInput);
    EXPECT_EQ(Run(kRemoteADD1, Add("a.tif")), kRemoteNoClientInput);
    ASSERT_EQ(Run(kRemoteCREA, Create(kTIFF, true, in)), 0);
    EXPECT_EQ(Run(kRemoteVWST), 0);
    // The kind is compared with that of the existing client input, so a LEN request is refused
    // while the TIFF one is there.
    EXPECT_EQ(Run(kRemoteCREA, Create(kLEN, true, in)), kRemoteOtherKind);
    // No pending scan yet.
    EXPECT_EQ(Run(kRemoteADD1, Add("a.tif")), kRemoteFailed);
    EXPECT_EQ(Run(kRemoteCMMT), kRemoteFailed);

    // INIT starts the pending scan that ADD1 and CMMT need; both were answered as failed just
    // above for want of it. While it is pending, commands that would change the input or the
    // options are answered busy.
    ASSERT_EQ(Run(kRemoteINIT), 0);
    ASSERT_NE(core.ScanningJobManager(), nullptr);
    for (uint32_t code : {kRemoteINIT, kRemoteVIEW, kRemoteDELT, kRemoteRSET})
        EXPECT_EQ(Run(code), kRemoteBusy) << RemoteCodeText(code);
    EXPECT_EQ(Run(kRemoteOPTN, IntOption("colormethod", 2)), kRemoteBusy);
    EXPECT_EQ(Run(kRemoteUNIT, RemoteUNITPayload(1, 1, 1, 6)), kRemoteBusy);
    // Even a repeat of the request that made this input is refused during the scan.
    EXPECT_EQ(Run(kRemoteCREA, Create(kTIFF, true, in)), kRemoteBusy);
    EXPECT_EQ(core.ClientInputKind(), kRemoteKindTIFF);

    // A scan with no file added fails to complete, and still ends; then
    // nothing can be viewed.
    ASSERT_EQ(Run(kRemoteCMMT), kRemoteFailed);
    EXPECT_EQ(core.ScanningJobManager(), nullptr);
    EXPECT_EQ(Run(kRemoteVIEW), kRemoteFailed);
    // A page already on view is enough for VIEW to succeed, even though the failed scan left
    // nothing to open.
    core.SetPageOnView(true);
    EXPECT_EQ(Run(kRemoteVIEW), 0);
    core.SetPageOnView(false);

    // A management dialog holds everything that checks for busy.
    CQuarryview::SetGlobalBusy(true);
    EXPECT_EQ(Run(kRemoteINIT), kRemoteBusy);
    EXPECT_EQ(Run(kRemoteUNIT, RemoteUNITPayload(1, 1, 1, 6)), kRemoteBusy);
    CQuarryview::SetGlobalBusy(false);

    Run(kRemoteDELT);
    EXPECT_EQ(core.ClientInputKind(), 0);
    EXPECT_EQ(Run(kRemoteVWST), kRemoteNoClientInput);
}

TEST_P(RemoteHandler, CreationStopsAtTheFirstCreatorThatFails)
{
    OpenSession();
    SRemoteCreate c;
    c.defaultSlot = true;
    // Create() sets one flag, so the payload is filled by hand. The RIP creator runs first and
    // leaves a RIP client input; the TIFF creator then finds another kind in place and stops the
    // command.
    c.create[0] = c.create[1] = true; // RIP, then TIFF: another kind by then
    c.inputFolder = Folder("In");
    Bytes b;
    ASSERT_TRUE(RemoteCREAPayload(c, &b));
    EXPECT_EQ(Run(kRemoteCREA, b), kRemoteOtherKind);
    EXPECT_EQ(core.ClientInputKind(), kRemoteKindRIP); // the first stays
    // With the client input no longer current, its steps answer 8.
    core.CloseInput();
    EXPECT_EQ(Run(kRemoteADD1, Add("a.tif")), kRemoteBusy);
    EXPECT_EQ(Run(kRemoteINIT), kRemoteBusy);
    // No create flag: nothing to do.
    EXPECT_EQ(Run(kRemoteCREA, Bytes(716, 0)), 0);
}

TEST_P(RemoteHandler, NoCommandButTheAlertOpensADialog)
{
    OpenSession();
    std::string const in = Folder("In");
    struct SCase {
        char const* what;
        int kindIndex;
        bool defaultSlot;
        char const* said; // on standard error instead of a dialog
    };
    for (SCase const& c : {SCase{"a TIFF list entry without a filter", kTIFF, false, "Please enter a Filter String"},
                           SCase{"a LEN input in the default slot without a filter", kLEN, true,
                                 "Please enter a Filter String"}}) {
        // Dialogs are recorded for the life of the core, so the list is emptied to count what this
        // case shows.
        core.Dialogs().Clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(kRemoteCREA, Create(c.kindIndex, c.defaultSlot, in, "")), kRemoteBadPayload) << c.what;
        std::string const said = testing::internal::GetCapturedStderr();
        // The message is evaluated when the check fails, so front() is reached only when at least
        // one dialog was recorded.
        EXPECT_TRUE(core.Dialogs().Shown().empty()) << c.what << ": " << core.Dialogs().Texts().front();
        EXPECT_NE(said.find(std::string("CREA: no dialog for a remote command: ") + c.said), std::string::npos)
            << said;
        // Nothing may be left behind by the refused command; a leftover TIFF input would also make
        // the LEN case answer that another kind is there.
        EXPECT_EQ(core.ClientInputKind(), 0) << c.what;
    }
    // The program's own dialogs are back once the command has ended.
    CWarningDialog::DisplayWarning("after the command");
    EXPECT_EQ(core.Dialogs().Texts(), std::vector<std::string>{"after the command"});
    // The alert is what ALRT is for: it still shows.
    core.Dialogs().Clear();
    EXPECT_EQ(Run(kRemoteALRT, RemoteTextPayload("Plates ready")), 0);
    EXPECT_EQ(core.Dialogs().Texts(), std::vector<std::string>{"Plates ready"});
}

TEST_P(RemoteHandler, AlertAndShowGoThroughTheHooks)
{
    OpenSession();
    ASSERT_EQ(Run(kRemoteALRT, RemoteTextPayload("Plates ready")), 0);
    auto const notes = core.CallsOf("UISetNotification");
    // One alert gives two calls: the notification is switched on and then off again.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].args[0], "true");
    EXPECT_EQ(notes[1].args[0], "false");
    // The windows the status record shows come back with the application.
    core.StatusManager()->SeparationsWindow = 1;
    core.StatusManager()->NavigatorWindow = 2;
    EXPECT_EQ(Run(kRemoteSHOW), 0);
    EXPECT_EQ(core.CallsOf("UIShowApplication").size(), 1u);
    ASSERT_EQ(core.CallsOf("UIShowSeparationsWindow").size(), 1u);
    EXPECT_EQ(core.CallsOf("UIShowSeparationsWindow")[0].args[0], "true");
    EXPECT_TRUE(core.CallsOf("UIShowNavigator").empty());
    EXPECT_EQ(core.CallsOf("UIRestoreWindowPositions").size(), 1u);
    core.StatusManager()->SeparationsWindow = 2;
    core.StatusManager()->NavigatorWindow = 1;
    EXPECT_EQ(Run(kRemoteSHOW), 0);
    // Recorded calls add up over the test, so 1 here is the call from the first SHOW; the second
    // made none, the window's state now being 2.
    EXPECT_EQ(core.CallsOf("UIShowSeparationsWindow").size(), 1u);
    ASSERT_EQ(core.CallsOf("UIShowNavigator").size(), 1u);
    EXPECT_EQ(core.CallsOf("UIShowNavigator")[0].args[0], "true");
    EXPECT_EQ(Run(kRemoteHIDE), 0);
    EXPECT_EQ(core.CallsOf("UIHideApplication").size(), 1u);
}

// The full order a remote program follows: create the input, start the scan, add files, commit,
// view, quit. The commit ends the pending scan, and its two jobs are then found in the current job
// manager.
TEST_P(RemoteHandler, TheJobHandOver)
{
    std::string const folder = TiffFolder({"Cover.tif", "Inside.tif"});
    OpenSession();
    ASSERT_EQ(Run(kRemoteCREA, Create(kTIFF, true, folder, "%j.tif")), 0);
    ASSERT_EQ(Run(kRemoteINIT), 0);
    ASSERT_EQ(Run(kRemoteADD1, Add("Cover.tif")), 0);
    ASSERT_EQ(Run(kRemoteADD1, Add("Inside.tif", true)), 0);
    ASSERT_EQ(Run(kRemoteCMMT), 0);
    ASSERT_NE(core.CurrentJobManager(), nullptr);
    EXPECT_EQ(core.CurrentJobManager()->GetJobCount(), 2);
    EXPECT_EQ(core.ScanningJobManager(), nullptr);
    EXPECT_EQ(Run(kRemoteVIEW), 0);
    EXPECT_TRUE(core.PageOnView());
    EXPECT_EQ(Run(kRemoteVIEW), 0); // already on view: nothing changes
    EXPECT_TRUE(core.PageOnView());
    Run(kRemoteQUIT);
    EXPECT_EQ(core.ClientInputKind(), 0);
    EXPECT_FALSE(core.RemoteSessionOpen());
}

TEST_P(RemoteHandler, AViewWhileAnotherInstanceRemovesTheEmptyCacheFoldersItsLevelsGoIntoIsDone)
{
    // A page large enough for levels to be made when it is viewed.
    std::string const folder = Folder("Large");
    {
        qvtest::STiffPage page;
        page.width = 4000;
        page.height = 3000;
        page.data = qvtest::PatternRows(page, 5);
        ASSERT_TRUE(qvtest::WriteTiff(folder + "/Large.tif", page));
    }
    OpenSession();
    // Both options are set before INIT, because option commands are answered busy while a scan is
    // pending.
    ASSERT_EQ(Run(kRemoteOPTN, TextOption("workspace", Folder("Work"))), 0);
    ASSERT_EQ(Run(kRemoteOPTN, IntOption("downsample", 1)), 0); // every level
    ASSERT_EQ(Run(kRemoteCREA, Create(kTIFF, true, folder, "%j.tif")), 0);
    ASSERT_EQ(Run(kRemoteINIT), 0);
    ASSERT_EQ(Run(kRemoteADD1, Add("Large.tif", true)), 0);
    ASSERT_EQ(Run(kRemoteCMMT), 0);
    std::string workspace;
    // The file hook receives POSIX paths, whereas the cache names its workspace in HFS form. Both
    // forms are kept: one to recognise paths, the other to start the second cache.
    ASSERT_TRUE(PlatformHFSToPOSIX(core.DiskCache()->WorkSpace().c_str(), &workspace));
    // Another instance on the data root scans the workspace, removing the
    // folders it finds empty, after this one made a level's first folder
    // and before the next.
    struct SOther {
        std::string under, hfs;
        int folders = 0;
        bool scanned = false, inside = false;
        static int Hook(void* context, SFileCall const& call)
        {
            auto* o = static_cast<SOther*>(context);
            // The count comes last, so short-circuiting keeps it to folders made under the
            // workspace. The first one brings it to 1 and goes on; the second brings it to 2 and
            // starts the scan while the first folder is still empty.
            if (o->inside || o->scanned || call.kind != kFileCallMakeFolder || call.path == nullptr ||
                std::string(call.path).rfind(o->under, 0) != 0 || ++o->folders < 2)
                return 0;
            // The second cache's own file calls reach this same hook. The flag lets them pass;
            // without it, a folder made during the scan could start another scan inside it.
            o->inside = true;
            CDiskGarbageCollector cache;
            EXPECT_TRUE(cache.SetWorkSpace(o->hfs.c_str(), INT_MAX));
            o->inside = false;
            o->scanned = true;
            // The interrupted call is not failed but goes on, now that the scan may have removed
            // the folder it was to be made in.
            return 0;
        }
    } other{workspace, core.DiskCache()->WorkSpace()};
    testing::internal::CaptureStderr();
    PlatformSetFileFaultHook(&SOther::Hook, &other);
    int const answer = Run(kRemoteVIEW);
    // The hook is removed straight after the view, so later file calls, those of QUIT among them,
    // no longer reach it.
    PlatformSetFileFaultHook(nullptr, nullptr);
    std::string const said = testing::internal::GetCapturedStderr();
    // Without this the test could pass with no second folder ever made, and so with no removal in
    // the way of the view.
    EXPECT_TRUE(other.scanned);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(core.PageOnView());
    EXPECT_EQ(said.find("File open error"), std::string::npos) << said;
    Run(kRemoteQUIT);
}

TEST_P(RemoteHandler, AJobChosenOnAFullDataRootIsRefusedWithItsReasonOnStandardError)
{
    std::string const folder = TiffFolder({"Cover.tif"});
    std::string const root = PlatformDataRoot(); // as it was given
    OpenSession();
    // Placed after the test pages are written and the session is open. It lasts until the test
    // body ends, so the hook is gone before the fixture's core is destroyed.
    CFullDataRoot full;
    // The client input lives in memory: made and filled on a full data root.
    ASSERT_EQ(Run(kRemoteCREA, Create(kTIFF, true, folder, "%j.tif")), 0);
    ASSERT_EQ(Run(kRemoteINIT), 0);
    ASSERT_EQ(Run(kRemoteADD1, Add("Cover.tif", true)), 0);
    // Its job list cannot be stored: the failure's code, and why.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(kRemoteCMMT), kRemoteFailed);
    std::string const said = testing::internal::GetCapturedStderr();
    EXPECT_GT(full.Refused(), 0);
    EXPECT_NE(said.find("CMMT: no dialog for a remote command: Could not Save the Job List. The Disk is full:   '" +
                        root + "'"),
              std::string::npos)
        << said;
    EXPECT_TRUE(core.Dialogs().Shown().empty());
    // The pending scan ends even though its list could not be stored, so the program is not left
    // busy for the next command.
    EXPECT_EQ(core.ScanningJobManager(), nullptr);
}

TEST_P(RemoteHandler, AJobListWhoseFolderAFullDataRootRefusesSaysTheDiskIsFull)
{
    std::string const folder = TiffFolder({"Cover.tif"});
    std::string const root = PlatformDataRoot(); // as it was given
    OpenSession();
    ASSERT_EQ(Run(kRemoteCREA, Create(kTIFF, true, folder, "%j.tif")), 0);
    ASSERT_EQ(Run(kRemoteINIT), 0);
    ASSERT_EQ(Run(kRemoteADD1, Add("Cover.tif", true)), 0);
    // The job cache's folder is not there yet: the store must make it first,
    // and the full disk refuses that.
    CJobManager* jobs = core.ScanningJobManager();
    ASSERT_NE(jobs, nullptr);
    ASSERT_NE(jobs->Connection(), nullptr);
    std::string cache;
    ASSERT_TRUE(
        PlatformHFSToPOSIX(core.DataBase()->MakeJobCachePath(jobs->ConnectionName(), jobs->Connection()->ID()), &cache));
    // Takes away the folder that holds the cache file, so the store's first step is making a
    // folder and not writing a file. The test before this one leaves that folder alone.
    fs::remove_all(fs::path(cache).parent_path());
    CFullDataRoot full;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(kRemoteCMMT), kRemoteFailed);
    std::string const said = testing::internal::GetCapturedStderr();
    EXPECT_GT(full.Refused(), 0);
    EXPECT_NE(said.find("Could not Save the Job List. The Disk is full:   '" + root + "'"), std::string::npos) << said;
    // The failed store must leave no file at the cache path.
    EXPECT_FALSE(fs::exists(cache));
}

// The suffix appears in the test's full name, as in
// ByteOrders/RemoteHandler.TheJobHandOver/Swapped, so one byte order can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(ByteOrders, RemoteHandler, testing::Values(false, true),
                         [](testing::TestParamInfo<bool> const& i) { return i.param ? "Swapped" : "HostOrder"; });
