// The folder inputs' common classes, on the test kind: the folders a folder
// input scans, its checks and texts, which names are page buffers and when a
// file is stable, the output folder as part of an input's location, and the
// page setups (sub-folders) with each site's access to them.
#include "inputs/std/STDConnection.h"
#include "inputs/std/STDConnectionManager.h"
#include "inputs/std/STDJobManager.h"
#include "inputs/std/STDScanManager.h"
#include "inputs/std/STDSetupManager.h"

#include "database/DataBase.h"
#include "database/Sites.h"
#include "foundation/DateTime.h"
#include "platform/FileLock.h"
#include "platform/RecordingDialogs.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

using qvtest::CScratchFolder;

namespace {

// ---- Folders scanned -------------------------------------------------------------------------

TEST(FolderInputPaths, TheInputAndItsTwoDecisionFoldersAndTheOutputFolder)
{
    // Both paths are set so that all four valid indexes have an answer. The two decision folders
    // are not set anywhere: they come from the image path with a fixed sub-folder name added, as
    // "Disk:Jobs:" gives "Disk:Jobs:BKWApproved:" for index 1.
    CTestConnection input;
    input.SetImagePath("Disk:Jobs:");
    input.SetOutputPath("Disk:Sent:");
    struct SCase {
        int index;
        char const* path; // null: untouched
    } const cases[] = {
        {0, "Disk:Jobs:"}, {1, "Disk:Jobs:BKWApproved:"}, {2, "Disk:Jobs:BKWRejected:"}, {3, "Disk:Sent:"},
        {-1, nullptr},     {4, nullptr},
    };
    for (SCase const& c : cases) {
        // Both outputs start with a value that the call has to replace. For indexes -1 and 4
        // "kept" and false must survive, so a caller that passes a wrong index sees its own values
        // again.
        std::string path = "kept";
        bool sub = false;
        input.GetImageScanPath(c.index, &path, &sub);
        EXPECT_EQ(path, c.path != nullptr ? c.path : "kept") << c.index;
        EXPECT_EQ(sub, c.path != nullptr) << c.index;
    }
}

TEST(FolderInputPaths, LocationsOfTheScannedFoldersBothWays)
{
    CTestConnection input;
    CTestJobManager jobs;
    // The job manager works on this input from here on. The SetOutput(true) further down changes
    // its folder count without a second SetContext.
    jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
    // Index to location and back; every other location is the output folder's index.
    int const types[] = {kScanPathInput, kScanPathApproved, kScanPathRejected, kScanPathOutput, kScanPathOutput};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(jobs.ScanPathTypeOfIndex(i), types[i]) << i;
    EXPECT_EQ(jobs.ScanPathTypeOfIndex(-1), kScanPathOutput);
    // The position in this table is the location number. Only 1, 6 and 7 lead to the input,
    // approved and rejected folders (indexes 0, 1 and 2); the other numbers, 0 and 8 included,
    // fall back to index 3, the output folder.
    int const indexes[] = {3, 0, 3, 3, 3, 3, 1, 2, 3};
    for (int location = 0; location <= 8; ++location)
        EXPECT_EQ(jobs.ScanPathIndexOfType(location), indexes[location]) << location;
    EXPECT_EQ(jobs.GetJobManagerScanPathType(), kScanPathInput);

    // The output folder counts only when the input outputs and it is not hidden.
    EXPECT_EQ(jobs.ScanPathCount(false), 3);
    input.SetOutput(true);
    EXPECT_EQ(jobs.ScanPathCount(false), 4);
    EXPECT_EQ(jobs.ScanPathCount(true), 3);
}

// ---- Checks ----------------------------------------------------------------------------------

class FolderInputChecks : public testing::Test {
protected:
    // Builds an input that passes every check, so that a test breaks just one thing at a time. The
    // table test calls this again for each case, so it has to be repeatable; it does not reset the
    // backup, the stable time or the valid flag.
    void SetUp() override
    {
        tree.Folder("In").Folder("Out").Folder("Save");
        input.SetName("Proofs");
        input.SetImagePath(tree.HFS("In").c_str());
        input.SetOutputPath(tree.HFS("Out").c_str());
        input.SetOutput(true);
    }

    // The texts shown by one check, and its result.
    std::vector<std::string> Validate(bool* result)
    {
        // The recorder has to exist before the check runs, or the texts would not be caught. It is
        // local, so each call starts with no texts from the one before.
        CRecordingDialogs dialogs;
        *result = input.ValidateData(nullptr, nullptr, nullptr);
        return dialogs.Texts();
    }

    // The order of these members matters: the tree's initializer asks the scratch folder for its
    // path, so scratch must be constructed first, and it is also destroyed after the tree.
    CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("Tree")};
    CTestConnection input;
};

TEST_F(FolderInputChecks, TheFirstProblemIsShownWithItsText)
{
    struct SCase {
        char const* what;
        // The changes that use a path capture it by reference, and the expected texts are plain
        // pointers into strings. Those strings are therefore declared before the table and must
        // outlive the loop.
        std::function<void(CTestConnection&)> change;
        char const* text; // null: valid
    };
    std::string const in = tree.HFS("In");
    // A missing folder is named, as the operator knows it.
    std::string const goneInput = "The Input Folder does not exist.\r  " + tree.Posix("In/Gone") + "/";
    // The path goes in with colons but the text shows it with slashes. "Gone" is never created,
    // and it lies under In for the output case as well, so both texts end in "In/Gone/".
    std::string const goneOutput = "The Output Folder does not exist.\r  " + tree.Posix("In/Gone") + "/";
    std::string const save = tree.HFS("Save");
    SCase const cases[] = {
        {"valid", [](CTestConnection&) {}, nullptr},
        {"no input folder", [](CTestConnection& c) { c.SetImagePath(""); }, "Please supply an Input Folder."},
        {"missing input folder", [&](CTestConnection& c) { c.SetImagePath((in + "Gone:").c_str()); },
         goneInput.c_str()},
        {"no output folder", [](CTestConnection& c) { c.SetOutputPath(""); }, "Please supply an Output Folder."},
        {"output off, no output folder",
         [](CTestConnection& c) {
             c.SetOutputPath("");
             c.SetOutput(false);
         },
         nullptr},
        {"missing output folder", [&](CTestConnection& c) { c.SetOutputPath((in + "Gone:").c_str()); },
         goneOutput.c_str()},
        {"output is the input", [&](CTestConnection& c) { c.SetOutputPath(in.c_str()); },
         "The Output Folder cannot be the same as the Input Folder."},
        {"output is the backup",
         [&](CTestConnection& c) {
             // The backup has to be switched on for its folder to be compared. The next case sets
             // the same two paths with the backup off, and passes.
             c.SetBackup(true);
             c.SetBackupPath(save.c_str());
             c.SetOutputPath(save.c_str());
         },
         "The Output Folder cannot be the same as the Backup Folder."},
        {"output is an unused backup path",
         [&](CTestConnection& c) {
             c.SetBackupPath(save.c_str());
             c.SetOutputPath(save.c_str());
         },
         nullptr},
        {"negative stable time", [](CTestConnection& c) { c.SetStableTime(-1); }, "Stable Time must be non-negative."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once for this test. It runs again here to undo the
        // previous case's paths and output flag; the three lines after it reset what SetUp leaves
        // alone.
        SetUp();
        input.SetBackup(false);
        input.SetStableTime(0);
        // The flag starts as false, so a true after a passing case must have been set by
        // ValidateData itself.
        input.SetValid(false);
        c.change(input);
        bool ok = false;
        std::vector<std::string> texts = Validate(&ok);
        EXPECT_EQ(ok, c.text == nullptr);
        EXPECT_EQ(input.IsValid(), c.text == nullptr);
        // The whole list is compared, not just its first text: a failing check shows exactly one
        // problem and a passing one shows nothing.
        EXPECT_EQ(texts, c.text == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    }
}

TEST_F(FolderInputChecks, AnOutputFolderThatCannotBeWrittenIsRefused)
{
    // Tests run as root: the refusal comes from the file layer.
    CFileFaults faults;
    // The fault is limited to the output folder, so work on the input folder goes on as usual and
    // the refusal can only concern the output. EACCES is the system's permission error, which the
    // check turns into its "denied" text.
    faults.OnlyUnder(tree.Posix("Out"));
    faults.FailAt(1, EACCES);
    // Starts as true, so the false expected below has to come from the check.
    bool ok = true;
    EXPECT_EQ(Validate(&ok), std::vector<std::string>{"Invalid Output Folder:\r  Access to this directory is denied."});
    EXPECT_FALSE(ok);
}

TEST_F(FolderInputChecks, ScanNeedsTheOutputFolderOnlyWhenTheInputOutputs)
{
    // One recorder covers the whole test. Three calls below return false, but only two texts are
    // expected: ValidateScan shows its reason, while VerifyData refuses silently.
    CRecordingDialogs dialogs;
    EXPECT_TRUE(input.ValidateScan(nullptr));
    EXPECT_TRUE(input.VerifyData());
    input.SetOutputPath((tree.HFS("In") + "Gone:").c_str());
    EXPECT_FALSE(input.ValidateScan(nullptr));
    EXPECT_FALSE(input.VerifyData());
    // The output path still leads to the missing folder. Switching the output off is enough to
    // make both checks pass again.
    input.SetOutput(false);
    EXPECT_TRUE(input.ValidateScan(nullptr));
    EXPECT_TRUE(input.VerifyData());
    // The output stays off with its folder still missing, so the second text can only be about the
    // input folder.
    input.SetImagePath((tree.HFS("In") + "Gone:").c_str());
    EXPECT_FALSE(input.ValidateScan(nullptr));
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Can't use Input - Output Folder doesn't exist.",
                                                         "Can't use Input - Input Folder doesn't exist."}));
}

TEST(FolderInputValidData, OutputPathAndStableTimeMustFit)
{
    CTestConnection c;
    EXPECT_TRUE(c.ValidData());
    // 255 characters is the longest output path that fits; one more, 256, is refused below.
    c.SetOutputPath(std::string(255, 'o').c_str());
    EXPECT_TRUE(c.ValidData());
    c.SetOutputPath(std::string(256, 'o').c_str());
    EXPECT_FALSE(c.ValidData());
    // The path that is too long has to go first, or the refusal below would not prove anything
    // about the stable time.
    c.SetOutputPath("");
    c.SetStableTime(-1);
    EXPECT_FALSE(c.ValidData());
}

// ---- Location ---------------------------------------------------------------------------------

class CPlainConnection : public CConnection {
public:
    // A connection derived straight from CConnection that still reports the test kind's type
    // number. The tests use it to show that the C++ class decides whether a connection is taken,
    // not the number it reports.
    CPlainConnection() : CConnection(0x1234) {}
    char const* ConnectionName() const override { return "PLAIN"; }
    CConnection* create() const override { return new CPlainConnection; }
    CConnection* clone() const override { return new CPlainConnection(*this); }
    int ConnectionType() const override { return kTestConnectionType; }
    int ConnectionSize() const override { return 620; }
    CJobManager* NewJobManager(CDiskGarbageCollectorBase*) override { return nullptr; }
    void GetImageScanPath(int, std::string*, bool*) const override {}
};

TEST(FolderInputLocation, TheOutputFolderIsPartOfTheLocation)
{
    CTestConnectionManager inputs;
    CTestConnection listed;
    listed.SetImagePath("Disk:In:");
    listed.SetOutputPath("Disk:Out:");
    // The entry at index 0 is what every edited input below is compared with, so the test stops
    // here if it could not be inserted.
    ASSERT_TRUE(inputs.InsertConnection(0, &listed, kTestConnectionType));

    struct SCase {
        char const* image;
        char const* output;
        bool scanSub;
        bool changed;
    } const cases[] = {
        {"Disk:In:", "Disk:Out:", false, false}, {"Disk:In:", "Disk:Other:", false, true},
        {"Disk:In:", "disk:Out:", false, true},  {"Disk:In:", "", false, true},
        {"Disk:In2:", "Disk:Out:", false, true}, {"Disk:In:", "Disk:Out:", true, true},
    };
    // Each case differs from the listed input in at most one thing. The comparison is exact:
    // "disk:Out:" differs from "Disk:Out:" only in the case of one letter and still counts as a
    // change, as does scanning sub-folders with both paths equal.
    for (SCase const& c : cases) {
        CTestConnection edited;
        edited.SetImagePath(c.image);
        edited.SetOutputPath(c.output);
        edited.SetScanDirectories(c.scanSub);
        EXPECT_EQ(inputs.LocationChanged(0, &edited), c.changed) << c.image << " " << c.output;
    }
    CPlainConnection other;
    // An input of another class is not reported as changed or unchanged: the cast to a reference
    // fails and throws, so callers must pass an input of the right kind.
    EXPECT_THROW(inputs.LocationChanged(0, &other), std::bad_cast);
}

// ---- File names -------------------------------------------------------------------------------

class CTIFFLikeScanManager : public CSTDScanManager {
public:
    // The extensions are given in lower case and without the dot. Names match them in any case, so
    // "Job 1.TiFf" is accepted through the four-letter one.
    char const* Extension3() const override { return "tif"; }
    char const* Extension4() const override { return "tiff"; }
    CPageBuffer* NewPageBuffer() override { return nullptr; }
};

TEST(FolderInputNames, TheKindsExtensionsAndTheInputsOwn)
{
    CTIFFLikeScanManager tiff;
    CTestScanManager plain; // "qvt", no four-letter extension
    // The third field is the input's own extension, which adds to the kind's. Null or "" adds
    // nothing, so "Job 1.pdf" with "" is refused, and "*" accepts any name, even one without a
    // dot. Otherwise the name must end in the dot and the extension: ".tif" passes, while "tif",
    // "Job1tif" and "Job 1.tif " with its trailing space do not.
    struct SCase {
        CSTDScanManager* scan;
        char const* name;
        char const* extension;
        bool accepted;
    } const cases[] = {
        {&tiff, "Job 1.TIF", "tif", true},
        {&tiff, "Job 1.tiff", "tif", true},
        {&tiff, "Job 1.TiFf", nullptr, true},
        {&tiff, "Job 1.tiffx", "tif", false},
        {&tiff, "Job 1.tif ", "tif", false},
        {&tiff, "Job1tif", "tif", false},
        {&tiff, ".tif", nullptr, true},
        {&tiff, "tif", nullptr, false},
        {&tiff, "Proof:Job 1.tif", nullptr, true},
        {&tiff, "Job 1.pdf", "*", true},
        {&tiff, "anything", "*", true},
        {&tiff, "Job 1.PDF", "pdf", true},
        {&tiff, "Job 1.pdf", "", false},
        {&tiff, "x.pdf", "pdf", true},
        {&tiff, "pdf", "pdf", false},
        {&tiff, ".pdf", "pdf", true},
        {&plain, "Job.qvt", nullptr, true},
        {&plain, "Job.QVT", nullptr, true},
        {&plain, "Job.qvtt", nullptr, false},
        {&plain, "Job.tiff", nullptr, false},
        {&plain, "Job.tif", "tif", true},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(c.scan->AcceptFileName(c.name, c.extension), c.accepted)
            << c.name << " with " << (c.extension != nullptr ? c.extension : "(none)");
}

// ---- Stability --------------------------------------------------------------------------------

class CClockScanManager : public CTestScanManager {
public:
    // Lets a test pass in the current time, so that ages can be exact to the second and no test
    // has to wait.
    bool At(CConnection* input, char const* path, long long date, long long now)
    {
        return StableAt(input, path, date, now);
    }
};

class FolderInputStability : public testing::Test {
protected:
    void SetUp() override
    {
        tree.File("Job.qvt", 64);
        // The scan manager takes the path with colons, while the system calls and the file locks
        // in these tests take the tree's Posix form of the same file.
        path = tree.HFS("Job.qvt");
        input.SetStableTime(30);
    }

    CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("In")};
    CTestConnection input;
    CClockScanManager scan;
    std::string path;
};

TEST_F(FolderInputStability, AFileMustRestTheStableTime)
{
    // This value is above the signed 32-bit limit of 2,147,483,647, so the times have to stay in
    // 64 bits all the way through the check.
    long long const now = 3'900'000'000LL;
    struct SCase {
        long long age; // seconds before now; negative: in the future
        int stableTime;
        bool stable;
    } const cases[] = {
        {10, 30, false}, {29, 30, false}, {30, 30, true}, {31, 30, true}, {0, 30, false},
        {-5, 30, true},  {-5, 0, true},   {0, 0, true},   {3600, 0, true},
    };
    // The age is now minus the file's date, and the limit itself counts as rested: with a stable
    // time of 30, 29 s is too young and 30 s is enough. An age of -5 gives a date 5 s ahead of
    // now; such a file is stable at once, so a clock that runs ahead cannot hold it back.
    for (SCase const& c : cases) {
        input.SetStableTime(c.stableTime);
        EXPECT_EQ(scan.At(&input, path.c_str(), now - c.age, now), c.stable)
            << c.age << " s old, stable time " << c.stableTime;
    }
    // Without an input the stable time is 0.
    EXPECT_TRUE(scan.At(nullptr, path.c_str(), now, now));
    // The real clock: a file dated now is resting, one an hour old is not.
    input.SetStableTime(30);
    // StableFile reads the clock itself. A file dated now has an age of about 0 s, below the 30 s
    // needed, so it is not stable; 3600 s is so far past the limit that a slow run cannot change
    // the result.
    long long const real = static_cast<long long>(DateToUTCSeconds(0, 0, 0, 0, 0));
    CTestScanManager clocked;
    EXPECT_FALSE(clocked.StableFile(&input, path.c_str(), real));
    EXPECT_TRUE(clocked.StableFile(&input, path.c_str(), real - 3600));
}

TEST_F(FolderInputStability, AFileAnotherProcessWritesUnderALockWaits)
{
    long long const now = 3'900'000'000LL, old = now - 3600;
    // The file is stable before anyone locks it, so the refusal further down can only come from
    // the lock.
    ASSERT_TRUE(scan.At(&input, path.c_str(), old, now));

    // A producer in another process holds a write lock (a classic record lock).
    int ready[2], release[2];
    // Two pipes keep the processes in step: the child reports through the first whether it has the
    // lock, and waits on the second until the parent has done its check.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // A second process is needed because classic record locks belong to a process and never
    // conflict with locks or opens of that same process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit. A normal return would run the test's destructors and
    // the rest of the test program a second time, on the folder that the parent still uses.
    if (child == 0) {
        int fd = open(tree.Posix("Job.qvt").c_str(), O_RDWR);
        // Start and length stay zero. A length of zero means up to the end of the file however far
        // it grows, so the whole file is locked.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char c = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        // Blocks with the descriptor still open, which keeps the lock held until the parent writes
        // its byte.
        if (read(release[0], &c, 1) != 1)
            _exit(3);
        _exit(0);
    }
    char locked = 0;
    // Waits for the child's answer, so the check below cannot run before the lock is in place. An
    // 'n' means the child could not open or lock the file, and the test stops.
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');
    EXPECT_FALSE(scan.At(&input, path.c_str(), old, now)) << "written under a lock";
    char go = 'g';
    ASSERT_EQ(write(release[1], &go, 1), 1);
    int status = 0;
    // The system drops the lock when the process ends, so the parent must wait for that end before
    // it checks again.
    waitpid(child, &status, 0);
    EXPECT_TRUE(scan.At(&input, path.c_str(), old, now)) << "the lock went with its process";
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);

    // Another workstation that reads the file (a shared lock) does not hold it back.
    CFileLock reader;
    ASSERT_TRUE(reader.Lock(tree.Posix("Job.qvt"), kFileLockShared, 0, false));
    EXPECT_TRUE(scan.At(&input, path.c_str(), old, now));
    CFileLock writer;
    // The shared lock has to go first, as it would keep out the exclusive one. Both locks are
    // taken in this process, and the exclusive one still holds the file back.
    reader.Unlock();
    ASSERT_TRUE(writer.Lock(tree.Posix("Job.qvt"), kFileLockExclusive, 0, false));
    EXPECT_FALSE(scan.At(&input, path.c_str(), old, now));
}

TEST_F(FolderInputStability, AFileThatCannotBeOpenedIsNotStable)
{
    long long const now = 3'900'000'000LL;
    // The date passed in is an hour old, long enough for the stable time, so only the failure to
    // open the file can make it unstable.
    EXPECT_FALSE(scan.At(&input, tree.HFS("Gone.qvt").c_str(), now - 3600, now));
    // The link leads to a file that is stable under its own name, so the refusal is about the link
    // and not its target.
    ASSERT_EQ(symlink(tree.Posix("Job.qvt").c_str(), tree.Posix("Link.qvt").c_str()), 0);
    EXPECT_FALSE(scan.At(&input, tree.HFS("Link.qvt").c_str(), now - 3600, now)) << "a link is never followed";
}

// ---- Page setups and access ------------------------------------------------------------------------

class FolderInputSetups : public testing::Test {
protected:
    void SetUp() override
    {
        // This number and the input ID below go up with every test, so lists saved by one test are
        // not found by the next one in the same run.
        static int user = 9100;
        db.SetUserSpace(user++);
        tree.Folder("Proof").Folder("Plates").Folder("Backups").Folder("Out").File("Root.qvt", 16);
        for (char const* reserved : {"BKWApproved", "BKWRejected", "BKWHold", "BKWBackup", "MediaSavingDir"})
            tree.Folder(reserved);
        static int id = 500;
        input.SetID(id++);
        // The input folder is the tree's root, so the backup and output folders set below are
        // sub-folders of it. They would be listed as page setups if Refresh did not leave them
        // out.
        input.SetImagePath(tree.HFS().c_str());
        input.SetBackupPath(tree.HFS("Backups").c_str());
        input.SetOutputPath(tree.HFS("Out").c_str());
        site.SetID(42);
        // The access list needs its database before LoadSite, which reads from it; the tests that
        // create a second manager keep to the same order.
        access.Access().SetDataBase(&db);
    }

    // A set loses the order and any duplicates, so tests that care about either also check the
    // count and the names by index.
    std::set<std::string> Names(CHeldAccessBase const& list) const
    {
        std::set<std::string> names;
        for (int i = 0; i < list.NumberBools(); ++i)
            names.insert(list.BoolName(i));
        return names;
    }

    CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("Input")};
    CDataBase db;
    CTestConnection input;
    CSite site;
    CTestAccessManager access;
};

TEST_F(FolderInputSetups, ListFilesAreTheKindsSetupListAndTheSitesAccessList)
{
    ASSERT_TRUE(access.LoadSite(&input, &site));
    EXPECT_STREQ(access.GetDBFilename(false), "QVTEST:QVPageSetups");
    // The file name ends in the site's ID as eight hexadecimal digits: 42 is 2A, so 0000002A.
    EXPECT_STREQ(access.GetDBFilename(true), "QVTEST:QVSites:0000002A");
    EXPECT_EQ(access.Setups().ConnectionID(), input.ID());
    EXPECT_EQ(access.Access().ConnectionID(), input.ID());
    EXPECT_EQ(access.Setups().InputFolder(), tree.HFS());

    CSTDSetupManager& setups = access.Setups();
    CPlainConnection other;
    // Here a connection of the wrong class is refused with false, not with an exception as in
    // LocationChanged.
    EXPECT_FALSE(setups.SetConnection(&other));
}

TEST_F(FolderInputSetups, RefreshListsTheSetupFoldersAndKeepsTheSitesChoices)
{
    ASSERT_TRUE(access.LoadSite(&input, &site));
    CAccessManager& list = access.Access();
    list.SetAllBools(false);
    // The list starts out wrong in three ways: "Gone" has no folder, "Proof" appears twice with
    // opposite values, and "Plates" is absent. Refresh must drop "Gone" and the second "Proof",
    // keep the first with its true, and add "Plates".
    ASSERT_TRUE(list.InsertBool(0, "Gone", true, false));
    ASSERT_TRUE(list.InsertBool(1, "Proof", true, false));
    ASSERT_TRUE(list.InsertBool(2, "Proof", false, false)); // a second entry of one name goes too

    ASSERT_TRUE(access.Refresh());
    // Neither the reserved folders nor the input's backup and output folders are page setups.
    EXPECT_EQ(Names(access.Setups()), (std::set<std::string>{"Plates", "Proof"}));
    for (int i = 0; i < access.Setups().NumberBools(); ++i)
        EXPECT_FALSE(access.Setups().GetBool(i));
    ASSERT_EQ(list.NumberBools(), 2);
    // Entries that are kept stay in front and new ones follow, so "Proof" comes before "Plates"
    // here and is not sorted behind it.
    EXPECT_STREQ(list.BoolName(0), "Proof");
    EXPECT_TRUE(list.GetBool(0)) << "the site's choice stays";
    EXPECT_STREQ(list.BoolName(1), "Plates");
    EXPECT_FALSE(list.GetBool(1)) << "a new setup takes AllBools (off)";

    // The access list was saved; a fresh manager reads it back.
    CTestAccessManager again;
    // The new manager shares only the database with the first, so what it lists must have been
    // stored. The test never calls Save, so Refresh did the saving.
    again.Access().SetDataBase(&db);
    ASSERT_TRUE(again.LoadSite(&input, &site));
    ASSERT_EQ(again.Access().NumberBools(), 2);
    EXPECT_STREQ(again.Access().BoolName(0), "Proof");
    EXPECT_TRUE(again.Access().GetBool(0));
    EXPECT_STREQ(again.Access().BoolName(1), "Plates");
}

TEST_F(FolderInputSetups, ANewSetupFolderGetsTheListsAllBoolsValue)
{
    ASSERT_TRUE(access.LoadSite(&input, &site));
    access.Access().SetAllBools(true);
    ASSERT_TRUE(access.Refresh());
    for (int i = 0; i < access.Access().NumberBools(); ++i)
        EXPECT_TRUE(access.Access().GetBool(i)) << access.Access().BoolName(i);
    // The loop above would also pass on an empty list; this shows that "Plates" is really in it.
    EXPECT_TRUE(access.Access().HasAccess("Plates"));
    // AllBools gives new entries their value but does not grant access to a name that is not
    // listed, so a reserved folder stays closed even with AllBools on.
    EXPECT_FALSE(access.Access().HasAccess("BKWApproved"));
}

TEST_F(FolderInputSetups, AnEmptyAccessListIsBuiltFromTheSavedSetups)
{
    ASSERT_TRUE(access.LoadSite(&input, &site));
    ASSERT_TRUE(access.Refresh());
    ASSERT_TRUE(access.Save());
    // The site's list is emptied; the setup list stays.
    access.Access().RemoveAll();
    access.Access().SetAllBools(false);
    // Saves only the site's list, now empty and with AllBools off. The setup list saved a few
    // lines above stays in the database.
    ASSERT_TRUE(access.Access().Save());

    CTestAccessManager again;
    again.Access().SetDataBase(&db);
    // There is no Refresh on this manager: LoadSite alone finds the site's list empty and fills it
    // from the saved setup list.
    ASSERT_TRUE(again.LoadSite(&input, &site));
    EXPECT_EQ(Names(again.Setups()), (std::set<std::string>{"Plates", "Proof"}));
    ASSERT_EQ(again.Access().NumberBools(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(again.Access().BoolName(i), again.Setups().BoolName(i)) << "in the setup list's order";
        EXPECT_FALSE(again.Access().GetBool(i)) << "the saved AllBools (off)";
    }
}

TEST_F(FolderInputSetups, AMissingInputFolderIsShownAndEmptiesTheSetups)
{
    ASSERT_TRUE(access.LoadSite(&input, &site));
    ASSERT_TRUE(access.Refresh());
    std::string const gone = tree.HFS() + "Gone:";
    input.SetImagePath(gone.c_str());
    // The input is handed over again after its path changed, so that Refresh works on the new
    // folder. The earlier Refresh had filled the setup list, so the zero count below shows that
    // the failed one emptied it.
    ASSERT_TRUE(access.SetConnection(&input));
    CRecordingDialogs dialogs;
    EXPECT_FALSE(access.Refresh());
    EXPECT_EQ(access.Setups().NumberBools(), 0);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Error in Refreshing Folders.\rInput Folder does not exist:\r  '" +
                                                        tree.Posix() + "/Gone/'"});
}

} // namespace
