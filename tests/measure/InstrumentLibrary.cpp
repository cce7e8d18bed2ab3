// Loading the instrument maker's library: every way a load fails, with the
// warning the device shows, then a real load of a stand-in library and a
// measurement through it.
#include "measure/device/ScannerEyeOnePro.h"
#include "measure/spectral/SpectralData.h"

#include "foundation/Paths.h"
#include "platform/Instrument.h"
#include "platform/InstrumentPrompt.h"
#include "platform/RecordingDialogs.h"
#include "support/TempResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "qv_test_paths.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folder but not the entry itself, so a name nobody writes to stays missing. An
// empty name gives the "instrument" folder, which the tests use as a path that is not a file.
// QUARRYVIEW_HOME must be set, since a null from getenv cannot make a path.
fs::path Scratch(char const* name)
{
    fs::path p = fs::path(std::getenv("QUARRYVIEW_HOME")) / "instrument" / name;
    fs::create_directories(p.parent_path());
    return p;
}

fs::path TextFile()
{
    fs::path p = Scratch("not-a-library.so");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(p) << "not a shared object";
    return p;
}

class InstrumentLibraryTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, and after the test's local objects are
    // gone. The environment and the application folders are shared by the whole process, so a
    // leftover value would change which library the next test loads.
    void TearDown() override
    {
        unsetenv(kInstrumentLibraryVariable);
        ResetApplicationFolders();
    }
};

TEST_F(InstrumentLibraryTest, LoadResults)
{
    fs::path link = Scratch("link.so");
    // A link left by an earlier run would make create_symlink throw. Removing it leaves the
    // library it points to alone.
    fs::remove(link);
    fs::create_symlink(QV_TEST_INSTRUMENT, link);
    // The rows follow a load from its first obstacle to its last: an empty or relative path,
    // nothing there, something other than a file, a file that does not open as a library, a
    // library lacking a call. The last row shows that a link to a good library counts as a regular
    // file.
    struct SCase {
        std::string path;
        InstrumentLoad_Type result;
    } const cases[] = {
        {"", InstrumentLoad_Type::kBadPath},
        {"libi1C.so", InstrumentLoad_Type::kBadPath},
        {Scratch("missing.so").string(), InstrumentLoad_Type::kNoFile},
        {(Scratch("missing-folder") / "lib.so").string(), InstrumentLoad_Type::kNoFile},
        {Scratch("").string(), InstrumentLoad_Type::kNotRegularFile},
        {TextFile().string(), InstrumentLoad_Type::kOpenFailed},
        {QV_TEST_INSTRUMENT_PARTIAL, InstrumentLoad_Type::kMissingSymbol},
        {QV_TEST_INSTRUMENT, InstrumentLoad_Type::kLoaded},
        {link.string(), InstrumentLoad_Type::kLoaded},
    };
    for (auto const& c : cases) {
        // A new object for each row, so that a library loaded for one cannot answer for the next.
        CInstrumentLibrary library;
        EXPECT_EQ(library.Load(c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(library.Loaded(), c.result == InstrumentLoad_Type::kLoaded) << c.path;
        if (c.result == InstrumentLoad_Type::kMissingSymbol) {
            // The error text has to name the missing call, as the result code alone does not tell
            // which one it was.
            EXPECT_NE(library.LoadError().find("I1_GetTriStimulus"), std::string::npos) << library.LoadError();
        }
        // Not loaded, it answers as an absent instrument.
        if (!library.Loaded()) {
            EXPECT_EQ(library.IsConnected(), kInstrumentNotConnected);
            EXPECT_EQ(library.KeyPressed(), kInstrumentKeyNotPressed);
            EXPECT_STREQ(library.GetOption("DeviceType"), "");
        }
    }

    CInstrumentLibrary library;
    ASSERT_EQ(library.Load(QV_TEST_INSTRUMENT), InstrumentLoad_Type::kLoaded);
    EXPECT_EQ(library.IsConnected(), 0);
    EXPECT_STREQ(library.GetOption("DeviceType"), "EyeOne");
    EXPECT_EQ(library.SetOption("MeasurementMode", "SingleEmission"), 0);
    EXPECT_STREQ(library.GetOption("MeasurementMode"), "SingleEmission");
    float spectrum[kInstrumentSpectrumSamples] = {};
    EXPECT_EQ(library.GetSpectrum(spectrum, 0), 0);
    EXPECT_EQ(spectrum[35], 36 / 64.0f);
    float xyz[3] = {1, 1, 1};
    EXPECT_EQ(library.GetTriStimulus(xyz, 0), 0);
    library.Unload();
    EXPECT_EQ(library.IsConnected(), kInstrumentNotConnected);
}

TEST_F(InstrumentLibraryTest, PathFromTheEnvironmentOrTheFrameworksFolder)
{
    // The folder may come with or without its final slash; an empty folder gives an empty path
    // rather than a bare file name.
    EXPECT_EQ(InstrumentLibraryPath("/opt/qv/Frameworks/"), "/opt/qv/Frameworks/libi1C.so");
    EXPECT_EQ(InstrumentLibraryPath("/opt/qv/Frameworks"), "/opt/qv/Frameworks/libi1C.so");
    EXPECT_EQ(InstrumentLibraryPath(""), "");
    setenv(kInstrumentLibraryVariable, "/usr/lib/vendor/libi1C.so", 1);
    EXPECT_EQ(InstrumentLibraryPath("/opt/qv/Frameworks/"), "/usr/lib/vendor/libi1C.so");
    // Set but empty counts as not set, so the Frameworks folder decides again.
    setenv(kInstrumentLibraryVariable, "", 1);
    EXPECT_EQ(InstrumentLibraryPath("/opt/qv/Frameworks/"), "/opt/qv/Frameworks/libi1C.so");
}

TEST_F(InstrumentLibraryTest, EachFailureWarnsAndRefusesTheSelection)
{
    CTempResources resources("resources-instrument");
    ResetApplicationFolders();
    // Each warning stands for one load result of the test above: "building URL" for a bad path,
    // the same with "(spec)" for no file, "finding SDK" for not a regular file, "loading SDK" for
    // a failed open and "loading API" for a missing call.
    struct SCase {
        char const* what;
        std::string variable; // "" leaves the Frameworks folder to decide
        char const* warning;
    } const cases[] = {
        {"relative path", "lib/libi1C.so", "Error building URL for EyeOne Pro"},
        {"nothing in the Frameworks folder", "", "Error building URL for EyeOne Pro (spec)"},
        {"nothing at the path", Scratch("absent.so").string(), "Error building URL for EyeOne Pro (spec)"},
        {"a folder", Scratch("").string(), "Error finding SDK for EyeOne Pro"},
        {"not a library", TextFile().string(), "Error loading SDK for EyeOne Pro"},
        {"a call missing", QV_TEST_INSTRUMENT_PARTIAL, "Error loading API for EyeOne Pro"},
    };
    for (auto const& c : cases) {
        if (c.variable.empty())
            unsetenv(kInstrumentLibraryVariable);
        else
            setenv(kInstrumentLibraryVariable, c.variable.c_str(), 1);
        // Made anew for each row and before the device, so the comparison below also proves that a
        // failure warns exactly once.
        CRecordingDialogs dialogs;
        CScannerEyeOnePro device;
        EXPECT_FALSE(device.Initialize()) << c.what;
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{c.warning}) << c.what;
        EXPECT_FALSE(device.LibraryLoaded()) << c.what;
        EXPECT_EQ(InstalledInstrument().IsConnected(), kInstrumentNotConnected) << c.what;
    }

    // Without an installation folder at all the path cannot be built.
    unsetenv(kInstrumentLibraryVariable);
    // Without the folder InstrumentLibraryPath has nothing to build on, so this is the bad path
    // warning, without "(spec)". The folders must be reset after each change of the variable for
    // it to take effect.
    setenv("QUARRYVIEW_RESOURCES", Scratch("no-such-installation").c_str(), 1);
    ResetApplicationFolders();
    {
        CRecordingDialogs dialogs;
        CScannerEyeOnePro device;
        EXPECT_FALSE(device.Initialize());
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Error building URL for EyeOne Pro"});
    }
    setenv("QUARRYVIEW_RESOURCES", resources.Folder().c_str(), 1);
    ResetApplicationFolders();

    // Once the library is installed the same device loads it and measures.
    CRecordingDialogs dialogs;
    CScannerEyeOnePro device;
    // Fails first on purpose: the same device object must be able to load the library later,
    // without being made again.
    EXPECT_FALSE(device.Initialize());
    fs::create_directories(resources.Folder() / "Frameworks");
    fs::copy_file(QV_TEST_INSTRUMENT, resources.Folder() / "Frameworks" / "libi1C.so");
    // Drops the warning of the failed attempt, so that the check for no warnings covers the second
    // one alone.
    dialogs.Clear();
    ASSERT_TRUE(device.Initialize());
    EXPECT_TRUE(dialogs.Texts().empty());
    EXPECT_TRUE(device.LibraryLoaded());
    EXPECT_EQ(InstalledInstrument().IsConnected(), 0);

    CRecordingInstrumentPrompt prompts;
    // ScanView asks its questions while it runs, so the answers have to be queued before the call.
    dialogs.QueueAnswer(true); // calibrate
    prompts.QueueAnswer(CRecordingInstrumentPrompt::Answer_Type::kDeviceButton);
    prompts.QueueAnswer(CRecordingInstrumentPrompt::Answer_Type::kDeviceButton);
    ASSERT_TRUE(device.ScanView());
    EXPECT_TRUE(device.Calibrated());
    EXPECT_STREQ(InstalledInstrument().GetOption("MeasurementMode"), "SingleEmission");
    CSpectralDataData color;
    ASSERT_TRUE(device.GetScanResult(&color));
    for (int i = 0; i < kSpectralSamples; ++i)
        EXPECT_EQ(color.SpectralValue(i), (i + 1) / 64.0) << i;
    // Selected again: the library stays, the calibration goes.
    ASSERT_TRUE(device.Initialize());
    EXPECT_FALSE(device.Calibrated());
}

// InstalledInstrument() outlives the device, so the device's destructor has to put it back to the
// absent instrument; otherwise its calls would lead into unloaded code.
TEST_F(InstrumentLibraryTest, TheLibraryGoesWithTheDevice)
{
    setenv(kInstrumentLibraryVariable, QV_TEST_INSTRUMENT, 1);
    {
        CScannerEyeOnePro device;
        ASSERT_TRUE(device.Initialize());
        EXPECT_EQ(InstalledInstrument().IsConnected(), 0);
    }
    // Nothing calls into the closed library afterwards.
    EXPECT_EQ(InstalledInstrument().IsConnected(), kInstrumentNotConnected);
    EXPECT_EQ(InstalledInstrument().KeyPressed(), kInstrumentKeyNotPressed);
}

} // namespace
