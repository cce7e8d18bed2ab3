// Input scanning on real folders of the test kind: which files a walk lists,
// what a rescan keeps, how headers fill the records, job-name filters, RIP
// job names and page setups, the colour library, the sort, and the scan on
// the background thread.
#include "inputs/ScanManager.h"

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/Filters.h"
#include "database/HeldAccess.h"
#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/RecordingDialogs.h"
#include "platform/Threads.h"

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;
using qvtest::STestPageFile;

namespace {

// An access list kept in memory.
class CMemoryAccess : public CAccessManager {
public:
    // `all` answers for page setups that have no entry of their own, `root` for files lying
    // directly in the input folder. An entry added with Allow goes before `all`: with all true, a
    // setup entered as false is still kept out.
    CMemoryAccess(bool all, bool root)
    {
        SetAllBools(all);
        SetRootBool(root);
    }
    // Reports success without loading anything, so the entries a test has put in stay as they are
    // during a scan.
    bool Refresh() override { return true; }
    bool AllowSaveLoad() override { return false; }
    bool LoadSite(CConnectionBase*, CSite*) override { return true; }
    // Appends one entry at the end of the list and returns the object, so that calls can be
    // chained.
    CMemoryAccess& Allow(char const* setup, bool on)
    {
        InsertBool(NumberBools(), setup, on, false);
        return *this;
    }
};

// The test kind standing in for a RIP input: the scan converts job names
// and checks page setups for it.
class CRIPLikeConnection : public CTestConnection {
public:
    // The two answers belong together: the RIP type brings the name conversion and the setup
    // check, and not being a folder input frees root files from RootBool in the walk.
    int ConnectionType() const override { return kConnectionRIP; }
    bool FolderInput() const override { return false; }
};

// Takes the place of the step that writes a page setup into a file: the call is noted down and the
// page file stays untouched, so a test can tell exactly which pages the scan wanted to change.
class CRecordingScanManager : public CTestScanManager {
public:
    // The file handed over open, named by where it lies.
    bool SetPageSetup(int fd, char const* setupName) override
    {
        // The scan passes a descriptor and no path, so the path is read back from the link Linux
        // keeps for each open descriptor under /proc/self/fd.
        char target[4096];
        // readlink writes no terminating zero; its return value is the length and is what the
        // string below is built from. Zero or a negative result ends as "?", which then fails the
        // comparison in the test and not here.
        ssize_t const n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        std::string hfs;
        if (n <= 0 || !PlatformPOSIXToHFS(std::string(target, size_t(n)), false, &hfs))
            hfs = "?";
        setups.push_back(hfs + " <- " + setupName);
        // Success lets the scan go on as if the setup had been written into the page.
        return true;
    }
    std::vector<std::string> setups;
};

// Record dates count seconds from 1904 while time() counts from 1970, so the offset has to be
// added before the two are compared or one is stored in a record.
long long Now1904()
{
    return static_cast<long long>(std::time(nullptr)) + kSecondsFrom1904To1970;
}

// Gives each test its own scratch folder, an input pointing at it and a scan manager without
// colour library, filters or access list. Tests that need one of these call SetContext again; its
// arguments are colours, filters, access and input, in that order.
class ScanTest : public testing::Test {
protected:
    void SetUp() override
    {
        input.SetImagePath(tree.HFS().c_str());
        // The input itself must allow sub-folders: the flag given to ScanFolder does not bring
        // them in when this is off.
        input.SetScanDirectories(true);
        scan.SetContext(nullptr, nullptr, nullptr, &input);
    }

    // A page file of the test kind, an hour old.
    void Page(std::string const& relative, STestPageFile const& page = STestPageFile())
    {
        // Missing parent folders are made on the way, so a path such as "Proof/P.qvt" also creates
        // the page setup folder Proof.
        fs::create_directories(fs::path(tree.Posix(relative)).parent_path());
        qvtest::WriteTestPageFile(tree.Posix(relative), page);
        // Has to come after the writing, which sets the modification time to now.
        tree.Age(relative, 3600);
    }

    // Lists files without opening their headers; new records stay unread until Read. A caller that
    // does not care about new files may leave newFiles null, and a local variable then takes the
    // answer.
    bool Walk(bool subFolders = true, bool* newFiles = nullptr)
    {
        bool ignored = false;
        return scan.ScanFolder(tree.HFS().c_str(), subFolders, newFiles != nullptr ? newFiles : &ignored);
    }

    // Second half of a scan: fills the records that the last Walk left unread. `back` is the text
    // a page's side is compared with to set backSide, and progress may be null.
    bool Read(int* progress = nullptr, char const* back = "Back", int encoding = -1)
    {
        return scan.ReadEntries(tree.HFS().c_str(), back, encoding, progress);
    }

    // The listed file names, sorted.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < scan.GetEntryCount(); ++i)
            names.push_back(scan.GetEntry(i)->fileName);
        // The order in which a folder gives its files is not fixed, so names are compared sorted.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A missing name fails the expectation but does not stop the test: FindEntry gives -1, for
    // which GetEntry returns the list's template and not null, so the caller can still read
    // through the pointer. Tests fetch the record again after a walk has replaced it.
    CRIPPGB* Entry(char const* name)
    {
        int i = scan.FindEntry(name);
        EXPECT_GE(i, 0) << name;
        return scan.GetEntry(i);
    }

    // Must stay ahead of tree, whose initialiser asks it for a path; members are built in the
    // order they are declared here.
    CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("Input")};
    CTestConnection input;
    CRecordingScanManager scan;
};

// ---- Which files a walk lists -----------------------------------------------------------

TEST_F(ScanTest, ANewFileIsListedOnceItHasBytesAndIsStable)
{
    // A new file must have gone 60 seconds without a change. The empty Growing.qvt passes that
    // test too, as the clock is put an hour ahead, so its lack of bytes alone keeps it out of the
    // first walk.
    input.SetStableTime(60);
    tree.File("Growing.qvt", std::string()).Strays();
    Page("Ready.qvt");
    scan.clock = Now1904() + 3600; // everything on disk is older than the stable time
    bool newFiles = false;
    ASSERT_TRUE(Walk(true, &newFiles));
    EXPECT_EQ(Names(), std::vector<std::string>{"Ready.qvt"});
    EXPECT_TRUE(newFiles);
    EXPECT_TRUE(scan.GetEntry(0)->newOrChanged);
    EXPECT_TRUE(scan.GetEntry(0)->present);
    EXPECT_FALSE(scan.GetEntry(0)->read);
    EXPECT_EQ(scan.GetEntry(0)->fileSize, static_cast<int64_t>(fs::file_size(tree.Posix("Ready.qvt"))));

    // It grows, but was written just now: not stable yet. "Now" is the file's own
    // date: the file system's clock may already be a second ahead of time().
    qvtest::WriteTestPageFile(tree.Posix("Growing.qvt"), STestPageFile());
    struct stat written {};
    ASSERT_EQ(stat(tree.Posix("Growing.qvt").c_str(), &written), 0);
    long long const writtenAt = static_cast<long long>(written.st_mtime) + kSecondsFrom1904To1970;
    // Taking the later of the two keeps the file's age from being negative. If the file is dated
    // one second ahead of time(), the age is 0, still below the 60 that are needed.
    scan.clock = std::max(Now1904(), writtenAt);
    // Taken as a difference, because the first walk has already asked about stability.
    int stableBefore = scan.stableCalls;
    newFiles = false;
    ASSERT_TRUE(Walk(true, &newFiles));
    EXPECT_EQ(Names(), std::vector<std::string>{"Ready.qvt"});
    EXPECT_FALSE(newFiles);
    EXPECT_EQ(scan.stableCalls, stableBefore + 1); // the listed file is not asked again

    // A minute later it is.
    scan.clock = std::max(Now1904(), writtenAt) + 61;
    // The file's age is now at least 61 seconds against a stable time of 60, so the walk takes it
    // in beside the record it already had.
    ASSERT_TRUE(Walk(true, &newFiles));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Growing.qvt", "Ready.qvt"}));
    EXPECT_TRUE(newFiles);
}

TEST_F(ScanTest, NewFilesComeInWalkOrderBeforeTheRecordsCarriedOver)
{
    Page("Old.qvt");
    CRIPPGB carried;
    carried.fileName = "Old.qvt";
    // Lies far in the future, so the file on disk cannot look newer than its record.
    carried.fileDate = Now1904() + 100000;
    // Must be taken after Page has written and aged the file, or the walk would find a different
    // identity and treat the record as changed.
    carried.identity = FileIdentity((tree.HFS() + "Old.qvt").c_str()); // as the last walk saw it: unchanged
    carried.read = true;
    ASSERT_TRUE(scan.InsertEntry(0, carried));
    Page("New 1.qvt");
    Page("New 2.qvt");
    ASSERT_TRUE(Walk());
    ASSERT_EQ(scan.GetEntryCount(), 3);
    // The two new files take places 0 and 1 and push the old record from 0 to 2. Which of the two
    // comes first depends on the folder, so only their flags are checked.
    EXPECT_EQ(scan.GetEntry(2)->fileName, "Old.qvt");
    EXPECT_TRUE(scan.GetEntry(2)->read);
    EXPECT_FALSE(scan.GetEntry(2)->newOrChanged);
    EXPECT_TRUE(scan.GetEntry(0)->newOrChanged);
    EXPECT_TRUE(scan.GetEntry(1)->newOrChanged);
}

TEST_F(ScanTest, AnUnchangedFileKeepsItsRecordAndIsNotReadAgain)
{
    Page("A.qvt");
    Page("B.qvt");
    ASSERT_TRUE(Walk());
    ASSERT_TRUE(Read());
    // Reading a header takes a page buffer. If this count stands still over the second Read, no
    // file was opened again.
    int made = scan.pageBuffersMade;
    CRIPPGB* a = Entry("A.qvt");
    // A value the file does not hold: a second reading of the header would overwrite it and so
    // give itself away.
    a->jobName = "Marked";
    a->JobSelect(true);
    a->SepSelect(0, true);
    a->thumbnailID = 5;
    // Cleared by hand, since the first walk set it; a walk that wrongly took the file for changed
    // would set it again.
    a->newOrChanged = false;

    bool newFiles = false;
    ASSERT_TRUE(Walk(true, &newFiles));
    ASSERT_TRUE(Read());
    EXPECT_FALSE(newFiles);
    EXPECT_EQ(scan.pageBuffersMade, made);
    a = Entry("A.qvt");
    EXPECT_EQ(a->jobName, "Marked");
    EXPECT_TRUE(a->JobSelected());
    EXPECT_TRUE(a->SepSelected(0));
    EXPECT_EQ(a->thumbnailID, 5);
    EXPECT_FALSE(a->newOrChanged);
}

TEST_F(ScanTest, ARewrittenFileIsReadAgainAndKeepsTheUsersMarks)
{
    STestPageFile page;
    page.job = "First";
    // Unequal sides make a turn visible: with the 90 degree mark set below, the page of 96 x 64 is
    // listed as 64 x 96 once it has been read again.
    page.width = 96;
    page.height = 64;
    Page("A.qvt", page);
    ASSERT_TRUE(Walk());
    ASSERT_TRUE(Read());
    CRIPPGB* a = Entry("A.qvt");
    a->JobSelect(true);
    a->PageSelect(true);
    a->PageExpand(true);
    a->SepSelect(0, true);
    a->SepOpaqueInk(2, true);
    // 31 is the last of the 32 channels, so the whole range of the separation marks has to be
    // carried over, not just the low ones.
    a->SepDownSampled(31, true);
    a->backSide = true;
    a->viewSettings.dotGainSet = 4;
    a->viewSettings.orientation = 6;
    a->orientationFlag = true;
    a->orientationKind = 1;
    a->orientationAngle = 90;
    a->orientationSubFlag = true;
    a->thumbnailID = 7;
    a->thumbnailSeps = 3;
    a->pageCacheID = 8;
    a->pageCacheSeps = 2;
    // This field and copies are the counter-check. They belong to the file and not to the user, so
    // the walk has to start them again from 0 while the marks around them stay.
    a->reservedFlag = 9;
    a->copies = 77;

    page.job = "Second";
    qvtest::WriteTestPageFile(tree.Posix("A.qvt"), page);
    // A fixed date, well away from the hour-old one of the first version, also lets the record's
    // date be checked to the second below.
    long long const rewritten = static_cast<long long>(std::time(nullptr)) + 100;
    tree.Date("A.qvt", rewritten);
    bool newFiles = false;
    ASSERT_TRUE(Walk(true, &newFiles));
    EXPECT_TRUE(newFiles);
    a = Entry("A.qvt");
    // Between Walk and Read the record is already the new one: unread, with the new date, and with
    // the file's own fields emptied.
    EXPECT_FALSE(a->read);
    EXPECT_TRUE(a->newOrChanged);
    EXPECT_EQ(a->fileDate, rewritten + kSecondsFrom1904To1970);
    EXPECT_EQ(a->reservedFlag, 0); // not a mark
    EXPECT_EQ(a->copies, 0);
    ASSERT_TRUE(Read());
    a = Entry("A.qvt");
    EXPECT_EQ(a->jobName, "Second");
    EXPECT_TRUE(a->JobSelected());
    EXPECT_TRUE(a->PageSelected());
    EXPECT_TRUE(a->PageExpanded());
    EXPECT_TRUE(a->SepSelected(0));
    // Separation 1 was never selected, which shows that the marks are copied one by one and not
    // set for the whole page.
    EXPECT_FALSE(a->SepSelected(1));
    EXPECT_TRUE(a->SepIsOpaqueInk(2));
    EXPECT_TRUE(a->SepIsDownSampled(31));
    EXPECT_TRUE(a->backSide);
    EXPECT_EQ(a->viewSettings.dotGainSet, 4);
    EXPECT_EQ(a->viewSettings.orientation, 6);
    EXPECT_TRUE(a->orientationFlag);
    EXPECT_EQ(a->orientationKind, 1);
    EXPECT_EQ(a->orientationAngle, 90);
    EXPECT_TRUE(a->orientationSubFlag);
    EXPECT_EQ(a->thumbnailID, 7);
    EXPECT_EQ(a->thumbnailSeps, 3);
    EXPECT_EQ(a->pageCacheID, 8);
    EXPECT_EQ(a->pageCacheSeps, 2);
    // A page turned a quarter by an operation lists its size turned.
    EXPECT_EQ(a->width, 64);
    EXPECT_EQ(a->height, 96);
}

TEST_F(ScanTest, AFileThatIsGoneLosesItsRecord)
{
    Page("A.qvt");
    // One of the files lies in a page setup folder, so that records named "Setup:B.qvt" are seen
    // to go as well as those of the root.
    Page("Setup/B.qvt");
    Page("C.qvt");
    ASSERT_TRUE(Walk());
    ASSERT_EQ(scan.GetEntryCount(), 3);
    fs::remove(tree.Posix("A.qvt"));
    fs::remove(tree.Posix("Setup/B.qvt"));
    ASSERT_TRUE(Walk());
    EXPECT_EQ(Names(), std::vector<std::string>{"C.qvt"});
    // A folder that is gone takes every record with it.
    fs::remove_all(tree.Posix());
    // A folder that no longer exists counts as an empty one and the walk succeeds. A folder that
    // exists but cannot be opened is the opposite case: there the walk fails and keeps its
    // records.
    ASSERT_TRUE(Walk());
    EXPECT_EQ(scan.GetEntryCount(), 0);
}

TEST_F(ScanTest, PageSetupsAreOneLevelOfSubFoldersButNeverTheReservedOnes)
{
    Page("Root.qvt");
    Page("Proof/P.qvt");
    // Two levels down: Proof is walked as a page setup, but the folders inside it are not.
    Page("Proof/Deeper/D.qvt");
    // The first five are left out by their names alone. Backups and Out are ordinary names, left
    // out because the input's backup and output paths are set to them before the walk.
    for (char const* reserved : {"BKWApproved", "BKWRejected", "BKWHold", "BKWBackup", "MediaSavingDir", "Backups", "Out"})
        Page(std::string(reserved) + "/X.qvt");
    input.SetBackup(true);
    input.SetBackupPath(tree.HFS("Backups").c_str());
    input.SetOutputPath(tree.HFS("Out").c_str());
    ASSERT_TRUE(Walk());
    // A record from a page setup carries the folder in its file name, joined by a colon; files of
    // the root carry their bare name.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Proof:P.qvt", "Root.qvt"}));

    // Without sub-folders, or with an input that does not scan them: the root alone.
    CRecordingScanManager plain;
    // A new manager has no records from the walk above, so its count shows this walk alone.
    plain.SetContext(nullptr, nullptr, nullptr, &input);
    bool newFiles = false;
    ASSERT_TRUE(plain.ScanFolder(tree.HFS().c_str(), false, &newFiles));
    EXPECT_EQ(plain.GetEntryCount(), 1);
    input.SetScanDirectories(false);
    CRecordingScanManager off;
    off.SetContext(nullptr, nullptr, nullptr, &input);
    ASSERT_TRUE(off.ScanFolder(tree.HFS().c_str(), true, &newFiles));
    EXPECT_EQ(off.GetEntryCount(), 1);
}

TEST_F(ScanTest, TheAccessListDecidesRootFilesAndPageSetups)
{
    Page("Root.qvt");
    Page("Proof/P.qvt");
    Page("Plates/Q.qvt");
    Page("New/N.qvt");
    // Proof is allowed, Plates refused and New not entered at all. With all false and root true,
    // New falls back on `all` and drops out, Plates is refused by its entry, Proof is allowed by
    // its own, and Root.qvt comes in through `root`, which leaves Proof:P.qvt and Root.qvt.
    struct SCase {
        bool all;
        bool root;
        std::vector<std::string> names;
    } const cases[] = {
        {true, true, {"New:N.qvt", "Plates:Q.qvt", "Proof:P.qvt", "Root.qvt"}},
        {true, false, {"New:N.qvt", "Plates:Q.qvt", "Proof:P.qvt"}},
        {false, true, {"Proof:P.qvt", "Root.qvt"}},
        {false, false, {"Proof:P.qvt"}},
    };
    for (SCase const& c : cases) {
        CMemoryAccess access(c.all, c.root);
        access.Allow("Proof", true).Allow("Plates", false);
        CRecordingScanManager walk;
        walk.SetContext(nullptr, nullptr, &access, &input);
        bool newFiles = false;
        ASSERT_TRUE(walk.ScanFolder(tree.HFS().c_str(), true, &newFiles));
        std::vector<std::string> names;
        for (int i = 0; i < walk.GetEntryCount(); ++i)
            names.push_back(walk.GetEntry(i)->fileName);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << "all " << c.all << " root " << c.root;
    }
    // Root files of an input that is not a folder input do not follow RootBool.
    CRIPLikeConnection rip;
    rip.SetImagePath(tree.HFS().c_str());
    // The same refusal of root files that hid Root.qvt from the folder input above; with the RIP
    // input the file must be listed all the same.
    CMemoryAccess noRoot(true, false);
    CRecordingScanManager walk;
    walk.SetContext(nullptr, nullptr, &noRoot, &rip);
    bool newFiles = false;
    ASSERT_TRUE(walk.ScanFolder(tree.HFS().c_str(), true, &newFiles));
    EXPECT_GE(walk.FindEntry("Root.qvt"), 0);
}

// Leaves `free` descriptors below the process's limit while it lives.
class CDescriptorSqueeze {
public:
    // Opens /dev/null until no descriptor is left and then gives back `free` of them. The next
    // open fails with EMFILE when free is 0; when it is 1, one open succeeds and the one after it
    // fails as long as the first is still held.
    explicit CDescriptorSqueeze(int free)
    {
        getrlimit(RLIMIT_NOFILE, &m_Old);
        rlimit tight = m_Old;
        // Only the soft limit is lowered, so the destructor can raise it again. A small figure
        // keeps the loop below short where the usual limit is large.
        tight.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &tight);
        for (;;) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_Held.push_back(fd);
        }
        for (int i = 0; i < free && !m_Held.empty(); ++i) {
            close(m_Held.back());
            m_Held.pop_back();
        }
    }
    // Gives the descriptors back and restores the old limit. It has to run before the test goes on
    // to anything that may open a file, so the object lives in a block of its own.
    ~CDescriptorSqueeze()
    {
        for (int fd : m_Held)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &m_Old);
    }

private:
    rlimit m_Old;
    std::vector<int> m_Held;
};

TEST_F(ScanTest, AFolderThatCannotBeListedEndsTheWalkWithAWarningAndLosesNoRecord)
{
    Page("A.qvt");
    Page("Proof/P.qvt");
    ASSERT_TRUE(Walk());
    fs::remove(tree.Posix("A.qvt")); // its record would go at the end of a whole walk
    // With no descriptor the listing of the input folder itself fails. With one, the top folder
    // can be opened and the failure moves to the page setup inside it; both must end the walk in
    // the same way.
    for (int free : {0, 1}) {
        CRecordingDialogs dialogs;
        // A sanitizer build checks the dynamic type at a call site's first
        // call through a pipe, which a process without descriptors cannot
        // make: the warning's call is made once beforehand.
        CWarningDialog::DisplayWarning("before");
        // Drops the text of the rehearsal call, so that only the scan's own warning is compared.
        dialogs.Clear();
        // Declared outside the block, so the result can be checked after the descriptors are free
        // again.
        bool ok;
        {
            CDescriptorSqueeze squeeze(free); // 0: the top folder, 1: the page setup
            bool newFiles = false;
            ok = scan.ScanFolder(tree.HFS().c_str(), true, &newFiles);
        }
        EXPECT_FALSE(ok) << free;
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Directory scan initialisation error (" +
                                                            std::to_string(EMFILE) + ")"})
            << free;
        // A.qvt is gone from the disk but still listed: records are dropped only when a walk has
        // seen everything, because a file not reached by a broken walk cannot be told from a
        // deleted one.
        EXPECT_EQ(Names(), (std::vector<std::string>{"A.qvt", "Proof:P.qvt"})) << free;
    }
}

// ---- Reading the headers -----------------------------------------------------------------

TEST_F(ScanTest, TheHeaderFillsTheRecord)
{
    STestPageFile page;
    page.width = 640;
    page.height = 480;
    page.depth = 8;
    page.style = 4;
    page.bandHeight = 48;
    page.xResolution = 1200;
    page.yResolution = 2400;
    page.compression = 3;
    page.copies = 5;
    page.separations = 6;
    page.jobNumber = 4711;
    page.pageNumber = 12;
    page.side = "Back";
    page.device = "Proofer 2";
    // The leading number and the colour in brackets are stripped for the record, which leaves
    // "Annual Report".
    page.job = "3. Annual Report (K)";
    // The coverage of -1.0 has to reach the record unchanged, not turned into 0 or left out. The
    // three colour values fill the first bytes of a channel's colour and the fourth is 0.
    page.channels = {{"Cyan", 0, 174, 239, 12.5}, {"Spot Red", 237, 28, 36, -1.0}};
    Page("Annual.qvt", page);
    ASSERT_TRUE(Walk());
    // Starts at 10 to show that the scan counts on from the caller's value and does not reset it:
    // one record makes it 11.
    int progress = 10;
    ASSERT_TRUE(Read(&progress, "Back"));
    EXPECT_EQ(progress, 11);
    CRIPPGB const* e = Entry("Annual.qvt");
    EXPECT_TRUE(e->read);
    EXPECT_EQ(e->devName, "Proofer 2");
    EXPECT_EQ(e->jobName, "Annual Report");
    EXPECT_EQ(e->jobNumber, 4711);
    EXPECT_EQ(e->pageNumber, 12);
    EXPECT_EQ(e->separationCount, 6);
    EXPECT_EQ(e->pageSide, "Back");
    EXPECT_TRUE(e->backSide);
    EXPECT_EQ(e->xResolution, 1200.0);
    EXPECT_EQ(e->yResolution, 2400.0);
    EXPECT_EQ(e->width, 640);
    EXPECT_EQ(e->height, 480);
    EXPECT_EQ(e->bandHeight, 48);
    EXPECT_EQ(e->compression, 3);
    EXPECT_EQ(e->rasterDepth, 8);
    EXPECT_EQ(e->interleaving, 4);
    EXPECT_EQ(e->channelCount, 2);
    EXPECT_EQ(e->copies, 5);
    EXPECT_EQ(e->channelNames, (std::vector<std::string>{"Cyan", "Spot Red"}));
    ASSERT_EQ(e->channelColors.size(), 2u);
    EXPECT_EQ(e->channelColors[0], (std::array<uint8_t, 4>{0, 174, 239, 0}));
    EXPECT_EQ(e->channelColors[1], (std::array<uint8_t, 4>{237, 28, 36, 0}));
    EXPECT_EQ(e->channelCoverages, (std::vector<double>{12.5, -1.0}));

    // The back-side text must be equal exactly.
    STestPageFile front;
    // Differs from "Back" only in the case of its first letter, which is enough to leave backSide
    // off.
    front.side = "back";
    Page("Other.qvt", front);
    ASSERT_TRUE(Walk());
    ASSERT_TRUE(Read(nullptr, "Back"));
    EXPECT_FALSE(Entry("Other.qvt")->backSide);
}

TEST_F(ScanTest, AFileThatCannotBeOpenedLosesItsRecordAndTheNextIsRead)
{
    STestPageFile broken;
    // Two kinds of unreadable file: B is a page whose width is no number, D is no page at all. The
    // walk does not look inside files, so it lists both, and only the read finds out.
    broken.extraLines = "width many\n";
    Page("A.qvt");
    Page("B.qvt", broken);
    Page("C.qvt");
    tree.File("D.qvt", "not a page");
    ASSERT_TRUE(Walk());
    ASSERT_EQ(scan.GetEntryCount(), 4);
    CRecordingDialogs dialogs;
    int progress = 0;
    ASSERT_TRUE(Read(&progress));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.qvt", "C.qvt"}));
    EXPECT_TRUE(Entry("A.qvt")->read);
    EXPECT_TRUE(Entry("C.qvt")->read);
    EXPECT_EQ(progress, 4); // one step per record, whether it stayed or not
    // Nothing is said per file: the two are kept for one word from the refresh,
    // which names the first with the reader's reason and gives the count.
    EXPECT_TRUE(dialogs.Texts().empty());
    SOpenFailures const& failures = scan.OpenFailures();
    EXPECT_EQ(failures.count, 2);
    // Which of the two is met first depends on the order the folder was listed in.
    EXPECT_TRUE(failures.firstName == "B.qvt" || failures.firstName == "D.qvt") << failures.firstName;
    // rfind with position 0 can match at the start only, so this tests the beginning of the text;
    // the rest of the reason differs between the two files.
    EXPECT_EQ(failures.firstReason.rfind("Corrupt Image (", 0), 0u) << failures.firstReason;
    // Until this call the failures are only collected. The recording dialogs made above must still
    // be alive here to catch the text.
    failures.Warn();
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_EQ(dialogs.Texts()[0], "File open error. " + failures.firstName + ": " + failures.firstReason
                                      + " Files that could not be opened (2)");
}

TEST_F(ScanTest, FilesRemovedBetweenTheWalkAndTheReadDropOutWithoutAWord)
{
    for (char const* name : {"A.qvt", "B.qvt", "C.qvt", "D.qvt"})
        Page(name);
    tree.File("Bad.qvt", "not a page");
    ASSERT_TRUE(Walk());
    ASSERT_EQ(scan.GetEntryCount(), 5);
    // Another process tidies the folder after the listing.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = unlink(tree.Posix("A.qvt").c_str()) == 0 && unlink(tree.Posix("C.qvt").c_str()) == 0
                  && unlink(tree.Posix("D.qvt").c_str()) == 0;
        // _exit ends the child without running the exit handlers or flushing the stdio buffers it
        // inherited, which would otherwise repeat the parent's output.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child reports through its exit status, since an expectation failing there would be lost
    // to the test; a removal that did not work stops the test here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CRecordingDialogs dialogs;
    ASSERT_TRUE(Read());
    EXPECT_EQ(Names(), std::vector<std::string>{"B.qvt"});
    EXPECT_TRUE(dialogs.Texts().empty());
    // A file that has vanished since the walk is no failure: three files dropped out as gone, and
    // only the unreadable one is counted.
    EXPECT_EQ(scan.OpenFailures().count, 1);
    EXPECT_EQ(scan.OpenFailures().firstName, "Bad.qvt");
    scan.OpenFailures().Warn();
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_EQ(dialogs.Texts()[0].rfind("File open error. Bad.qvt: Corrupt Image (", 0), 0u) << dialogs.Texts()[0];
}

// The ways a page file is replaced behind the program's back, each keeping
// the size (the two pages differ only in their job fields and pixels) and
// most keeping what a date in seconds would show.
enum class EReplace { KeepDate, LaterDate, SameSecond, RenamedOver };

struct SReplaceCase {
    char const* what;
    EReplace how;
};

// Sets a file's modification time to the nanosecond.
void SetTime(std::string const& posix, timespec when)
{
    // The first of the pair is the access time and the second the modification time; both get the
    // same value.
    timespec both[2] = {when, when};
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(utimensat(AT_FDCWD, posix.c_str(), both, 0), 0) << posix;
}

timespec ModifiedAt(std::string const& posix)
{
    struct stat st;
    EXPECT_EQ(stat(posix.c_str(), &st), 0) << posix;
    return st.st_mtim;
}

// Puts `page` where the file at posix is, the way `how` says.
void Replace(std::string const& posix, STestPageFile const& page, EReplace how)
{
    // Read before anything is written, as the writing moves the date that some of the cases have
    // to put back.
    timespec const old = ModifiedAt(posix);
    switch (how) {
    case EReplace::KeepDate: // cp -p, rsync -t, a restore: rewritten in place, date put back
        qvtest::WriteTestPageFile(posix, page);
        SetTime(posix, old);
        break;
    case EReplace::LaterDate:
        qvtest::WriteTestPageFile(posix, page);
        SetTime(posix, timespec{old.tv_sec + 100, old.tv_nsec});
        break;
    case EReplace::SameSecond:
        qvtest::WriteTestPageFile(posix, page);
        // Moves the date by half a second and wraps within the second: 700000000 ns becomes
        // 1200000000, and the remainder is 200000000. The seconds stay equal while the nanoseconds
        // differ.
        SetTime(posix, timespec{old.tv_sec, (old.tv_nsec + 500000000) % 1000000000});
        break;
    case EReplace::RenamedOver: { // another job's page, dated as this one was, renamed over it
        std::string const other = posix + ".other";
        qvtest::WriteTestPageFile(other, page);
        SetTime(other, old);
        // The name now leads to a different file of the same size and the same date, so neither of
        // these can show the change.
        ASSERT_EQ(rename(other.c_str(), posix.c_str()), 0);
        break;
    }
    }
}

TEST_F(ScanTest, APageReplacedInAnyWayIsReadAgainWhateverItsDateSays)
{
    static SReplaceCase const kCases[] = {
        {"copied keeping the date", EReplace::KeepDate},
        {"rewritten with a later date", EReplace::LaterDate},
        {"rewritten within the same second", EReplace::SameSecond},
        {"another job's page renamed over it", EReplace::RenamedOver},
    };
    // The two pages are matched for length: "Flyers" and "Poster" have six letters each, and 7 and
    // 8 one digit each. That keeps the file size equal, which the test checks after each
    // replacement.
    STestPageFile flyer;
    flyer.jobNumber = 7;
    flyer.job = "Flyers";
    STestPageFile poster = flyer;
    poster.jobNumber = 8;
    poster.job = "Poster";
    for (SReplaceCase const& c : kCases) {
        SCOPED_TRACE(c.what);
        // Clears what the round before left, so the selection mark starts fresh. In the first
        // round the list is empty and the call does nothing.
        scan.RemoveEntry(0);
        Page("A.qvt", flyer);
        ASSERT_TRUE(Walk());
        ASSERT_TRUE(Read());
        ASSERT_EQ(Entry("A.qvt")->jobNumber, 7);
        // Set on the record of the old page, to see whether it outlives the replacement.
        Entry("A.qvt")->JobSelect(true);
        long long const size = Entry("A.qvt")->fileSize;

        Replace(tree.Posix("A.qvt"), poster, c.how);
        ASSERT_EQ(static_cast<long long>(fs::file_size(tree.Posix("A.qvt"))), size);
        bool newFiles = false;
        ASSERT_TRUE(Walk(true, &newFiles));
        EXPECT_TRUE(newFiles);
        EXPECT_FALSE(Entry("A.qvt")->read);
        ASSERT_TRUE(Read());
        EXPECT_EQ(Entry("A.qvt")->jobNumber, 8);
        EXPECT_EQ(Entry("A.qvt")->jobName, "Poster");
        EXPECT_TRUE(Entry("A.qvt")->JobSelected()); // the user's marks stay with the path

        // Nothing changed since: left alone.
        int made = scan.pageBuffersMade;
        // This walk must have stored the new identity along with the record, or the same file
        // would look changed at each later scan and be read again and again.
        ASSERT_TRUE(Walk(true, &newFiles));
        ASSERT_TRUE(Read());
        EXPECT_EQ(scan.pageBuffersMade, made);
    }
}

TEST_F(ScanTest, ARecordOfAStoredListIsReadAgainOnceWithoutCountingAsNews)
{
    Page("A.qvt");
    ASSERT_TRUE(Walk());
    ASSERT_TRUE(Read());
    CRIPPGB stored = *Entry("A.qvt");
    stored.identity = SFileIdentity(); // what a job cache gives back
    // A name that is not in the file; it disappears only if the header really is read again.
    stored.jobName = "As stored";
    scan.ReplaceEntry(scan.FindEntry("A.qvt"), stored);
    bool newFiles = false;
    ASSERT_TRUE(Walk(true, &newFiles));
    // An empty identity means that the file's state is unknown, not that it changed. The record is
    // therefore set to unread, but the walk does not announce a new file.
    EXPECT_FALSE(newFiles);
    EXPECT_FALSE(Entry("A.qvt")->read);
    ASSERT_TRUE(Read());
    EXPECT_NE(Entry("A.qvt")->jobName, "As stored");
}

TEST_F(ScanTest, WithoutAPageBufferTheReadFails)
{
    Page("A.qvt");
    ASSERT_TRUE(Walk());
    scan.failNewPageBuffer = true;
    // Without a buffer no header can be read at all, so the whole call fails. The record stays
    // listed and unread, unlike that of a file which cannot be opened, whose record is dropped
    // while the read goes on.
    EXPECT_FALSE(Read());
    EXPECT_EQ(scan.GetEntryCount(), 1);
    EXPECT_FALSE(scan.GetEntry(0)->read);
}

// ---- Job-name filters of folder inputs ---------------------------------------------------------

TEST_F(ScanTest, TheInputsFilterOverridesTheHeaderWhereItFindsAField)
{
    CFilterManager filters;
    // Appends a filter and returns the ID found on the manager's own entry; inputs name their
    // filter by this ID and not by its place in the list.
    auto add = [&](char const* pattern) {
        CFilter f;
        f.SetName("f");
        f.SetString(pattern);
        EXPECT_TRUE(filters.InsertFilter(&f, filters.NumberFilters()));
        return filters.GetFilter(filters.NumberFilters() - 1)->ID();
    };
    int fields = add("%j_%p_%s_%r_%c.qvt");
    // The colon separates folder and file, so this pattern takes the job from the folder the page
    // lies in. For Spot.qvt in the test's folder Input it gives the job "Input" and the colour
    // "Spot".
    int dots = add("..%j:%c.qvt");
    int client = -1;
    CFilter clientFilter;
    clientFilter.SetString("%n-%j.qvt");
    // Inserting at -1 puts the filter outside the numbered ones, where an input whose filter ID is
    // -1 finds it.
    ASSERT_TRUE(filters.InsertFilter(&clientFilter, -1));

    STestPageFile page;
    page.job = "Header Job";
    page.jobNumber = 42;
    page.pageNumber = 9;
    page.side = "Front";
    page.xResolution = 1200;
    page.yResolution = 2400;
    page.channels = {{"Black", 1, 2, 3, 1.0}, {"Cyan", 4, 5, 6, 2.0}};
    // The first case reads job Annual, page 3, side Back, 600 for both resolutions and Yellow for
    // both channels from the file name; the job number stays 42 because the pattern has no field
    // for it. When the name does not fit, or ID 99 finds no filter, the header's values stay.
    struct SCase {
        int filter;
        char const* file;
        char const* job;
        int jobNumber;
        int pageNumber;
        char const* side;
        double xres, yres;
        std::vector<std::string> colors;
    } const cases[] = {
        {fields, "Annual_3_Back_600_Yellow.qvt", "Annual", 42, 3, "Back", 600, 600, {"Yellow", "Yellow"}},
        {fields, "Does not match.qvt", "Header Job", 42, 9, "Front", 1200, 2400, {"Black", "Cyan"}},
        {dots, "Spot.qvt", "Input", 42, 9, "Front", 1200, 2400, {"Spot", "Spot"}},
        {client, "77-Leaflet.qvt", "Leaflet", 77, 9, "Front", 1200, 2400, {"Black", "Cyan"}},
        {99, "12-Nothing.qvt", "Header Job", 42, 9, "Front", 1200, 2400, {"Black", "Cyan"}},
        {kNoJobNameFilter, "5-None.qvt", "Header Job", 42, 9, "Front", 1200, 2400, {"Black", "Cyan"}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.file);
        Page(c.file, page);
        input.SetFilterID(c.filter);
        // A new manager for each case, so that no record read under another filter is carried
        // over.
        CRecordingScanManager one;
        one.SetContext(nullptr, &filters, nullptr, &input);
        bool newFiles = false;
        ASSERT_TRUE(one.ScanFolder(tree.HFS().c_str(), false, &newFiles));
        ASSERT_TRUE(one.ReadEntries(tree.HFS().c_str(), "Back", -1, nullptr));
        CRIPPGB const* e = one.GetEntry(one.FindEntry(c.file));
        EXPECT_EQ(e->jobName, c.job);
        EXPECT_EQ(e->jobNumber, c.jobNumber);
        EXPECT_EQ(e->pageNumber, c.pageNumber);
        EXPECT_EQ(e->pageSide, c.side);
        // The flag follows the side after filtering: Annual's header says Front, but the name's
        // Back decides.
        EXPECT_EQ(e->backSide, std::string(c.side) == "Back");
        EXPECT_EQ(e->xResolution, c.xres);
        EXPECT_EQ(e->yResolution, c.yres);
        EXPECT_EQ(e->channelNames, c.colors);
        // Removed, so that the next case finds no page but its own in the folder.
        fs::remove(tree.Posix(c.file));
    }
}

// ---- RIP inputs: job names and page setups -------------------------------------------------

TEST_F(ScanTest, RIPJobNamesAreConvertedThroughTheInputsScript)
{
    CRIPLikeConnection rip;
    rip.SetImagePath(tree.HFS().c_str());
    scan.SetContext(nullptr, nullptr, nullptr, &rip);
    STestPageFile escaped;
    // The literal is cut after \x7f because a hex escape takes in every hex digit that follows;
    // written in one piece, the 5 would become part of it.
    escaped.job = "3. \x7f" "5M_\x7f" "5Rg (K)";
    Page("Escaped.qvt", escaped);
    STestPageFile utf8;
    // The plain field has lost its characters to question marks, so the right name can only come
    // from the UTF-8 field beside it.
    utf8.job = "4. ?? (C)";
    utf8.jobUTF8 = "4. \xe6\x97\xa5\xe6\x9c\xac (C)";
    Page("UTF8.qvt", utf8);
    ASSERT_TRUE(Walk());
    // Encoding 1 is what turns the escaped name into UTF-8 here. Both pages must end with the same
    // bytes, with the number and the colour in brackets removed from each.
    ASSERT_TRUE(Read(nullptr, "Back", 1));
    EXPECT_EQ(Entry("Escaped.qvt")->jobName, "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(Entry("UTF8.qvt")->jobName, "\xe6\x97\xa5\xe6\x9c\xac");

    // A folder input cleans the name and converts nothing.
    CRecordingScanManager folder;
    folder.SetContext(nullptr, nullptr, nullptr, &input);
    bool newFiles = false;
    ASSERT_TRUE(folder.ScanFolder(tree.HFS().c_str(), false, &newFiles));
    ASSERT_TRUE(folder.ReadEntries(tree.HFS().c_str(), "Back", 1, nullptr));
    // The same file and the same encoding as above: only "3. " and " (K)" are gone, and the
    // escapes are left as they stand in the header.
    EXPECT_EQ(folder.GetEntry(folder.FindEntry("Escaped.qvt"))->jobName, "\x7f" "5M_\x7f" "5Rg");
}

TEST_F(ScanTest, RIPPagesOfARefusedPageSetupDropOutAndUnnamedSetupsAreWrittenIn)
{
    CRIPLikeConnection rip;
    rip.SetImagePath(tree.HFS().c_str());
    rip.SetScanDirectories(true);
    // Nothing is allowed but Proof. None.qvt lies in the root and names no setup, so it depends on
    // the root answer, false here, and drops out.
    CMemoryAccess access(false, false);
    access.Allow("Proof", true).Allow("Plates", false);
    scan.SetContext(nullptr, nullptr, &access, &rip);
    STestPageFile proof, plates, none;
    proof.setup = "Proof";
    plates.setup = "Plates";
    Page("Proof.qvt", proof);
    Page("Plates.qvt", plates);
    Page("None.qvt", none);
    Page("Proof/Held.qvt", none);
    // Its header names the refused setup Plates, yet it lies in the folder Proof. The folder
    // decides, so the page stays, and as its header already names a setup nothing is written into
    // it.
    Page("Proof/Named.qvt", plates);
    ASSERT_TRUE(Walk());
    ASSERT_TRUE(Read());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Proof.qvt", "Proof:Held.qvt", "Proof:Named.qvt"}));
    // One write in all: Held.qvt is the only listed page without a setup of its own, and it gets
    // the name of its folder.
    EXPECT_EQ(scan.setups, std::vector<std::string>{tree.HFS("Proof") + "Held.qvt <- Proof"});

    // RootBool lets root pages without a setup in; AllBools every setup.
    CMemoryAccess open(true, true);
    CRecordingScanManager all;
    all.SetContext(nullptr, nullptr, &open, &rip);
    bool newFiles = false;
    ASSERT_TRUE(all.ScanFolder(tree.HFS().c_str(), false, &newFiles));
    ASSERT_TRUE(all.ReadEntries(tree.HFS().c_str(), "Back", -1, nullptr));
    // The walk was made without sub-folders, so these are the three pages of the root, Plates and
    // the one without a setup included.
    EXPECT_EQ(all.GetEntryCount(), 3);
}

// ---- The colour library --------------------------------------------------------------------

CColor LibraryColor(char const* name, float r, float g, float b)
{
    // Library colours hold fractions from 0 to 1, while records and page files hold bytes from 0
    // to 255.
    CColor c;
    c.SetID(-1);
    c.SetColorName(name);
    c.SetRGB(r, g, b);
    return c;
}

TEST_F(ScanTest, TheColourLibraryAddsNewColoursOrLendsItsOwn)
{
    STestPageFile page;
    // Covers the three relations to the library: "cyan" matches its Cyan apart from case, "Spot
    // 12" is not in it, and "Black" is the same in both.
    page.channels = {{"cyan", 0, 128, 255, -1.0}, {"Spot 12", 51, 102, 153, -1.0}, {"Black", 0, 0, 0, -1.0}};
    Page("A.qvt", page);
    // The two switches work apart: addNew raises the library from 2 to 3 colours, and useLibrary
    // puts its name and colour into the record. A changed colour makes the cached pictures stale,
    // which turns thumbnail 7 into -7 and page cache 8 into 0.
    struct SCase {
        bool addNew;
        bool useLibrary;
        std::vector<std::string> names;
        std::array<uint8_t, 4> cyan;
        int libraryColors;
        int thumbnail;
        int pageCache;
    } const cases[] = {
        // 0.5 x 255 = 127.5, truncated to 127: differs from 128; 1.0 x 255 = 255.
        {false, true, {"Cyan", "Spot 12", "Black"}, {0, 127, 255, 0}, 2, -7, 0},
        {true, false, {"cyan", "Spot 12", "Black"}, {0, 128, 255, 0}, 3, 7, 8},
        {true, true, {"Cyan", "Spot 12", "Black"}, {0, 127, 255, 0}, 3, -7, 0},
        {false, false, {"cyan", "Spot 12", "Black"}, {0, 128, 255, 0}, 2, 7, 8},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.addNew) + std::to_string(c.useLibrary));
        CColorManager colors;
        CColor cyan = LibraryColor("Cyan", 0.0f, 0.5f, 1.0f);
        CColor black = LibraryColor("Black", 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(colors.InsertColor(0, &cyan));
        ASSERT_TRUE(colors.InsertColor(1, &black));
        colors.SetAddNewColors(c.addNew);
        colors.SetUseLibraryColors(c.useLibrary);
        CRecordingScanManager one;
        one.SetContext(&colors, nullptr, nullptr, &input);
        bool newFiles = false;
        ASSERT_TRUE(one.ScanFolder(tree.HFS().c_str(), false, &newFiles));
        // Set between the walk and the read: the record has to exist, and the library step of the
        // read must find cached pictures to mark as stale.
        one.GetEntry(0)->thumbnailID = 7;
        one.GetEntry(0)->pageCacheID = 8;
        ASSERT_TRUE(one.ReadEntries(tree.HFS().c_str(), "Back", -1, nullptr));
        CRIPPGB const* e = one.GetEntry(0);
        EXPECT_EQ(e->channelNames, c.names);
        EXPECT_EQ(e->channelColors[0], c.cyan);
        EXPECT_EQ(e->channelColors[2], (std::array<uint8_t, 4>{0, 0, 0, 0}));
        EXPECT_EQ(e->thumbnailID, c.thumbnail);
        EXPECT_EQ(e->pageCacheID, c.pageCache);
        ASSERT_EQ(colors.NumberColors(), c.libraryColors);
        if (c.addNew) {
            // The two colours inserted above hold places 0 and 1, so the added one is at 2.
            CColor const* added = colors.GetColor(2);
            EXPECT_STREQ(added->ColorName(), "Spot 12");
            // Bytes are divided by 255 on the way into the library: 51 / 255 is 0.2.
            EXPECT_FLOAT_EQ(added->fRed, 51 / 255.0f);
            EXPECT_FLOAT_EQ(added->fGreen, 102 / 255.0f);
            EXPECT_FLOAT_EQ(added->fBlue, 153 / 255.0f);
            EXPECT_GE(added->ID(), 0);
        }
    }
}

TEST_F(ScanTest, RecordsReadEarlierMeetTheLibraryToo)
{
    Page("A.qvt");
    CRIPPGB carried;
    carried.fileName = "A.qvt";
    carried.fileDate = Now1904() + 100000;
    carried.identity = FileIdentity((tree.HFS() + "A.qvt").c_str());
    // Marked as read, so the header is not opened, as the buffer count of 0 confirms further down;
    // the library's name and colour can then only come from the step that goes over every record.
    carried.read = true;
    carried.channelCount = 1;
    carried.channelNames = {"MAGENTA"};
    carried.channelColors = {{1, 2, 3, 4}};
    carried.channelCoverages = {-1.0};
    carried.thumbnailID = -3; // already stale: stays as it is
    carried.pageCacheID = 0;
    ASSERT_TRUE(scan.InsertEntry(0, carried));
    CColorManager colors;
    CColor magenta = LibraryColor("Magenta", 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(colors.InsertColor(0, &magenta));
    colors.SetUseLibraryColors(true);
    scan.SetContext(&colors, nullptr, nullptr, &input);
    ASSERT_TRUE(Walk());
    ASSERT_TRUE(Read());
    EXPECT_EQ(scan.pageBuffersMade, 0);
    CRIPPGB const* e = scan.GetEntry(0);
    EXPECT_EQ(e->channelNames, std::vector<std::string>{"Magenta"});
    EXPECT_EQ(e->channelColors[0], (std::array<uint8_t, 4>{255, 0, 255, 0}));
    // The colour did change, but turning the sign a second time would give 3 and make the stale
    // thumbnail look valid again.
    EXPECT_EQ(e->thumbnailID, -3);
}

// A database whose colour-file writes offer the baton to other threads, and
// that says when a colour-file rewrite is under way.
class CYieldingDataBase : public CDataBase {
public:
    bool OpenRewrite(char const* path) override
    {
        ++rewrites;
        // Set before the file is opened and cleared only after it is closed, so the flag covers
        // the whole rewrite.
        saving = true;
        return CDataBase::OpenRewrite(path);
    }
    bool Write(void const* buffer, int size, int type, int id) override
    {
        // Offers a handover at each write. If the scan did not hold on to the baton during the
        // save, the main thread would run here and see `saving` set.
        CoreYieldTime();
        return CDataBase::Write(buffer, size, type, id);
    }
    bool Close(bool deleteFile) override
    {
        bool ok = CDataBase::Close(deleteFile);
        saving = false;
        return ok;
    }
    int rewrites = 0;
    bool saving = false;
};

// The refresh thread hands the baton over between files, so the main
// thread sees the progress counter move, and never while the colour
// library changes or is saved.
TEST_F(ScanTest, OnTheRefreshThreadTheScanYieldsBetweenFilesButNotInsideTheLibraryStep)
{
    for (int i = 0; i < 6; ++i) {
        STestPageFile page;
        // Each page brings a spot colour of its own, so each one changes the library and the count
        // must grow by six.
        page.channels = {{"Spot " + std::to_string(i), 10, 20, 30, -1.0}};
        Page("Job " + std::to_string(i) + ".qvt", page);
    }
    CYieldingDataBase db;
    db.SetUserSpace(421);
    CColorManager colors;
    colors.SetDataBase(&db); // nothing stored yet: the default colours
    colors.SetAddNewColors(true);
    colors.SetUseLibraryColors(false);
    // Taken after the database is set, so the default colours are part of it and the difference is
    // only what the scan adds.
    int const before = colors.NumberColors();
    scan.SetContext(&colors, nullptr, nullptr, &input);
    ASSERT_TRUE(Walk());

    // progress, ok and the database's flag are plain variables used by both threads; they rely on
    // the baton, which lets one of the threads run at a time.
    int progress = 0;
    bool ok = false;
    CQVThread refresh([&] { ok = Read(&progress); });
    std::set<int> seen;
    bool sawSaving = false;
    ASSERT_TRUE(refresh.Start());
    while (!refresh.IsDone()) {
        // The refresh thread can only go on while this thread gives the baton away, so the loop
        // yields before it looks at the counter.
        CQVThread::Yield();
        seen.insert(progress);
        sawSaving = sawSaving || db.saving;
    }
    // ok is written by the thread's last step and must not be read before the thread has ended.
    refresh.Join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(progress, 6);
    // The counter can show seven values, 0 to 6. Five are enough, since a handover may be missed
    // at the start or the end.
    EXPECT_GE(seen.size(), 5u); // the main thread ran between files
    EXPECT_FALSE(sawSaving);
    EXPECT_EQ(db.rewrites, 1); // saved once, after the last file
    EXPECT_EQ(colors.NumberColors(), before + 6);
    // A second manager on the same database shows that the new colours were stored and not just
    // held in memory.
    CColorManager reloaded;
    ASSERT_TRUE(reloaded.SetDataBase(&db));
    EXPECT_EQ(reloaded.NumberColors(), before + 6);
}

// ---- The sort ----------------------------------------------------------------------------------

TEST(ScanSort, JobNameFilePageSideAndOrientationOrder)
{
    // The id is no sort key; it goes into devName to tell the rows apart afterwards.
    struct SRow {
        char const* id;
        int jobNumber;
        char const* job;
        int page;
        char const* side;
        bool flag;
        int angle;
        bool sub;
        char const* file;
    };
    // Listed in the expected order; inserted in another.
    std::vector<SRow> const expected = {
        {"n-1", -1, "Zeta", 9, "", false, 0, false, "z"},
        {"e-acute", 0, "\xc3\xa9t\xc3\xa9", 1, "", false, 0, false, "a"}, // high bytes are negative
        {"Job2", 0, "Job2", 1, "", false, 0, false, "a"},                  // a proper prefix sorts after
        {"Job-p1-Back", 0, "Job", 1, "Back", false, 0, false, "a"},
        {"Job-p1-Front-a", 0, "Job", 1, "Front", false, 0, false, "a.qvt"},
        {"Job-p1-Front-b", 0, "Job", 1, "Front", false, 0, false, "b.qvt"},
        {"Job-p1-Front-b2", 0, "Job", 1, "Front", false, 0, false, "b.qvt"}, // equal: kept in order
        {"Job-p1-Front-rot90", 0, "Job", 1, "Front", true, 90, false, "z"},
        {"Job-p1-Front-rot180", 0, "Job", 1, "Front", true, 180, false, "a"},
        {"Job-p1-Front-rot180-sub", 0, "Job", 1, "Front", true, 180, true, "a"},
        {"Job-p2", 0, "Job", 2, "", false, 0, false, "a"},
        {"n7", 7, "A", 0, "", false, 0, false, "a"},
    };
    // Indexes into the expected list, each used once, in an order that leaves work for every key.
    std::vector<size_t> const insertion = {11, 9, 5, 3, 0, 8, 6, 1, 10, 2, 7, 4};
    CTestScanManager scan;
    for (size_t k : insertion) {
        SRow const& r = expected[k];
        CRIPPGB e;
        e.fileName = r.file;
        e.jobNumber = r.jobNumber;
        e.jobName = r.job;
        e.pageNumber = r.page;
        e.pageSide = r.side;
        e.orientationFlag = r.flag;
        e.orientationAngle = r.angle;
        e.orientationSubFlag = r.sub;
        e.devName = r.id;
        ASSERT_TRUE(scan.InsertEntry(scan.GetEntryCount(), e));
    }
    scan.SortEntries();
    std::vector<std::string> got, want;
    for (int i = 0; i < scan.GetEntryCount(); ++i)
        got.push_back(scan.GetEntry(i)->devName);
    for (SRow const& r : expected)
        want.push_back(r.id);
    // b (inserted at 5) and b2 (at 6) compare equal and keep their order.
    ASSERT_LT(std::find(insertion.begin(), insertion.end(), 5u), std::find(insertion.begin(), insertion.end(), 6u));
    EXPECT_EQ(got, want);
}

// Many equal records (more than a small-list insertion sort would take):
// within each job the records keep the order they were listed in.
TEST(ScanSort, EqualRecordsKeepTheirOrder)
{
    CTestScanManager scan;
    int const n = 200;
    for (int i = 0; i < n; ++i) {
        CRIPPGB e;
        // Runs through 0, 2, 4, 1, 3 over and over, which spreads the 200 records evenly over five
        // jobs, 40 to each, with equal ones never side by side.
        e.jobNumber = (i * 7) % 5;
        e.jobName = "Job";
        e.fileName = "Same.qvt";
        e.devName = std::to_string(i);
        ASSERT_TRUE(scan.InsertEntry(scan.GetEntryCount(), e));
    }
    scan.SortEntries();
    ASSERT_EQ(scan.GetEntryCount(), n);
    int lastJob = -1, lastID = -1;
    for (int i = 0; i < n; ++i) {
        CRIPPGB const* e = scan.GetEntry(i);
        int id = std::stoi(e->devName);
        ASSERT_GE(e->jobNumber, lastJob) << i;
        // The number in devName is the place of insertion, so it must rise within a job. At the
        // first record of the next job it may fall back, and the comparison is skipped.
        if (e->jobNumber == lastJob) {
            ASSERT_GT(id, lastID) << i;
        }
        lastJob = e->jobNumber;
        lastID = id;
    }
}

// ---- The list and single files -----------------------------------------------------------------

TEST_F(ScanTest, TheListGivesItsTemplateOutsideItsRange)
{
    // The list is still empty, and an index outside it gives a record and not null. The same
    // object serves for -1 and for 3.
    EXPECT_NE(scan.GetEntry(0), nullptr);
    EXPECT_EQ(scan.GetEntry(-1), scan.GetEntry(3));
    CRIPPGB e;
    e.fileName = "A.qvt";
    // A record can go in at places 0 up to the count; with an empty list that leaves only 0.
    EXPECT_FALSE(scan.InsertEntry(1, e));
    EXPECT_FALSE(scan.InsertEntry(-1, e));
    ASSERT_TRUE(scan.InsertEntry(0, e));
    e.fileName = "a.qvt";
    // The one record is at 0, so index 1 is just past the end; the next line shows that the record
    // kept its name.
    scan.ReplaceEntry(1, e); // outside: nothing
    EXPECT_EQ(scan.FindEntry("A.qvt"), 0);
    EXPECT_EQ(scan.FindEntry("a.qvt"), -1); // exact
    scan.ReplaceEntry(0, e);
    EXPECT_EQ(scan.FindEntry("a.qvt"), 0);
    EXPECT_FALSE(scan.RemoveEntry(1));
    EXPECT_TRUE(scan.RemoveEntry(0));
    EXPECT_EQ(scan.GetEntryCount(), 0);
}

TEST_F(ScanTest, AddFileListsOneFileUnreadAtTheEnd)
{
    CRecordingScanManager lonely;
    lonely.SetContext(nullptr, nullptr, nullptr, &input);
    // A file that cannot be found makes the call fail, in contrast to a refused name, which counts
    // as success.
    EXPECT_FALSE(lonely.AddFile(tree.HFS("Missing").c_str(), "A.qvt", false));

    Page("A.qvt");
    Page("B.qvt");
    ASSERT_TRUE(scan.AddFile(tree.HFS().c_str(), "A.qvt", false));
    // No such file was made in the folder, and the call still succeeds: the name is turned down
    // before the file matters, and nothing is added.
    EXPECT_TRUE(scan.AddFile(tree.HFS().c_str(), "Read Me.txt", true)); // refused name: ignored
    // The last argument sets the marks of the new record: job selected, page expanded and all 32
    // separations on. A.qvt, added with false, has none of them.
    ASSERT_TRUE(scan.AddFile(tree.HFS().c_str(), "B.qvt", true));
    ASSERT_EQ(scan.GetEntryCount(), 2);
    CRIPPGB const* b = scan.GetEntry(1);
    EXPECT_EQ(b->fileName, "B.qvt");
    EXPECT_TRUE(b->present);
    EXPECT_FALSE(b->read);
    EXPECT_EQ(b->fileSize, static_cast<int64_t>(fs::file_size(tree.Posix("B.qvt"))));
    // Its creation, later than its modification an hour ago.
    EXPECT_NEAR(static_cast<double>(b->fileDate), static_cast<double>(Now1904()), 5.0);
    EXPECT_TRUE(b->JobSelected());
    EXPECT_TRUE(b->PageExpanded());
    for (int channel = 0; channel < 32; ++channel)
        EXPECT_TRUE(b->SepSelected(channel)) << channel;
    EXPECT_FALSE(scan.GetEntry(0)->JobSelected());
    EXPECT_FALSE(scan.GetEntry(0)->SepSelected(0));
    // A record added singly is filled by the same read as those from a walk, since it too is
    // listed as unread.
    ASSERT_TRUE(Read());
    EXPECT_TRUE(scan.GetEntry(1)->read);
}

} // namespace
