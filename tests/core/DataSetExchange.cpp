// XML exchange of spectral, light-source, dot-gain and colour data, and the
// measuring-device operations on the scripted instrument.
#include "support/DataSetCore.h"

#include "database/Color.h"
#include "database/ColorLibrary.h"
#include "database/DotGain.h"
#include "foundation/XML.h"
#include "measure/device/Scanner.h"
#include "measure/device/ScannerEyeOnePro.h"
#include "measure/spectral/SpectralDataManager.h"
#include "platform/FakeInstrument.h"
#include "platform/InstrumentPrompt.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CDataSetCore;
using qvtest::CScratchFolder;

namespace {

// Fixture for the exchange tests. The usual path is to make user sets, export them to the scratch
// folder, call Fresh to return to the default lists, import the files and compare.
class ExchangeTest : public testing::Test {
protected:
    void SetUp() override { Fresh(); }

    // Also called in the middle of a test to play a second workstation. It replaces the core and
    // its stored data but leaves the scratch folder alone, so exported files survive. Pointers
    // into the old core's managers are dead afterwards.
    void Fresh()
    {
        core.reset();
        qvtest::WipeDataSetFiles();
        core = std::make_unique<CDataSetCore>();
        core->LoadManagers();
        core->ColorManager()->SetDataBase(core->DataBase());
        // The colour list has its own file. It is deleted between setting the database and
        // loading, so that Load does not bring back colours saved by an earlier run.
        core->ColorManager()->DeleteColorFile();
        core->ColorManager()->Load();
    }

    // A user set of each kind, with values in every field the files carry.
    void MakeUserSets()
    {
        core->Script("UIAskSpectralDataSetName", qvtest::Confirmed("Gloss stock"));
        core->SelectSpectralDataSet(core->SpectralDataManager()->NumberSpectralDataSets() - 1);
        // Sets are changed in a copy, put back with a Replace call and then saved. The light
        // source and dot-gain sets below follow the same steps.
        CSpectralDataSet inks = *core->SpectralDataManager()->GetSpectralDataSet(1);
        // The loop stops one short, so the last entry of the set keeps its contents.
        for (int c = 0; c < inks.NumberColors() - 1; ++c) {
            CSpectralDataData* e = inks.GetSpectralDataData(c);
            // Gives each entry its own spectrum within 0 to 0.99. Entry 2, sample 5 gets (14 + 15)
            // % 100 = 29, so 0.29; entry 0, sample 35 gets 105 % 100 = 5, so 0.05. Swapped entries
            // or samples would show in the comparison.
            for (int i = 0; i < 36; ++i)
                e->SetSpectralValue(i, 0.01 * ((c * 7 + i * 3) % 100));
            e->SetEnableColor(c % 2 == 0);
            e->SetEmissive(c == 3);
            // Label, gain and trap depend on the entry number as well, so a value that lands in
            // the wrong entry is noticed.
            e->SetGainLabel(40.0 + c);
            e->SetGainValue(11.25 + c);
            e->SetTrapAdjust(0.5 * c);
        }
        core->SpectralDataManager()->ReplaceSpectralDataSet(1, &inks);
        ASSERT_TRUE(core->SpectralDataManager()->SaveAll());

        core->Script("UIAskLightSourceSetName", qvtest::Confirmed("Viewing booth"));
        core->SelectLightSourceSet(core->LightSourceManager()->NumberSpectralDataSets() - 1);
        CSpectralDataSet booth = *core->LightSourceManager()->GetSpectralDataSet(core->LightSourceSelected());
        // Rises from 0.5 to 0.85 over the 36 samples.
        for (int i = 0; i < 36; ++i)
            booth.GetSpectralDataData(0)->SetSpectralValue(i, 0.5 + 0.01 * i);
        core->LightSourceManager()->ReplaceSpectralDataSet(core->LightSourceSelected(), &booth);
        ASSERT_TRUE(core->LightSourceManager()->SaveAll());

        core->Script("UIAskDotGainSetName", qvtest::Confirmed("Thermal"));
        core->SelectDotGainSet(1);
        CDotGainSet gain = *core->DotGainManager()->GetDotGain(1);
        gain.GetColor(0).SetLaserDot(0.3125f);
        gain.GetColor(0).SetExposure(0.625f);
        gain.GetColor(0).SetDotSense(false);
        gain.GetColor(0).SetEnableColor(true);
        core->DotGainManager()->ReplaceDotGain(1, gain);
        ASSERT_TRUE(core->DotGainManager()->Save());

        CColor spot;
        spot.SetColorName("Reflex Blue");
        spot.SetColorAlias("RB");
        spot.SetRGB(0.0625f, 0.125f, 0.75f);
        // Inserting at the current count appends the colour behind the default ones.
        ASSERT_TRUE(core->ColorManager()->InsertColor(core->ColorManager()->NumberColors(), &spot));
        ASSERT_TRUE(core->ColorManager()->Save());
    }

    std::unique_ptr<CDataSetCore> core;
    // Not touched by Fresh. HFS gives the path in the form the core takes, Posix the same file for
    // the standard library and the shell.
    CScratchFolder scratch;
};

// Runs xmllint as an outside check that a file is well-formed XML; --noout keeps it from printing
// the document. The result is also false where the tool is not installed. The quotes keep a name
// with spaces, such as "All spectral.xml", in one argument.
bool XmllintAccepts(std::string const& posix)
{
    std::string const command = "xmllint --noout '" + posix + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Finds the first set with exactly this name, or null. It serves both the spectral and the light
// source manager, which are of the same class. The pointer leads into the manager's list and must
// not be used after Fresh.
CSpectralDataSet const* ByName(CSpectralDataManager* m, char const* name)
{
    for (int i = 0; i < m->NumberSpectralDataSets(); ++i)
        if (std::string(m->GetSpectralDataSet(i)->Name()) == name)
            return m->GetSpectralDataSet(i);
    return nullptr;
}

TEST_F(ExchangeTest, ExportNamesGetTheSuffixUnlessTheyHoldItAsTyped)
{
    struct SCase {
        char const* chosen;
        char const* written;
    };
    // The search for ".xml" minds case but not position. "x.XML" does not contain it and gets the
    // suffix, while "sets.xml.txt" contains it in the middle and is left as it is.
    std::vector<SCase> const cases = {
        {"Spectral Data", "Spectral Data.xml"},
        {"x.XML", "x.XML.xml"},
        {"sets.xml.txt", "sets.xml.txt"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Each case starts with an empty call list, so index 0 is its own dialog.
        core->ClearCalls();
        core->Script("UIChooseExportFile", qvtest::Confirmed(scratch.HFS(c.chosen)));
        core->ExportSpectralData();
        ASSERT_EQ(core->CallsOf("UIChooseExportFile").size(), 1u);
        EXPECT_EQ(core->CallsOf("UIChooseExportFile")[0].args[0], "Spectral Data") << "the default name offered";
        EXPECT_TRUE(fs::exists(scratch.Posix(c.written)));
        EXPECT_TRUE(core->Dialogs().Texts().empty());
    }
    // Cancelled: nothing written, nothing said.
    core->ExportDotGainData();
    core->ExportColorData();
    // Index 0 still holds the spectral dialog of the last case, as the calls were not cleared
    // after the loop. The two cancelled exports follow at 1 and 2.
    EXPECT_EQ(core->CallsOf("UIChooseExportFile")[1].args[0], "Dot Gain Data");
    EXPECT_EQ(core->CallsOf("UIChooseExportFile")[2].args[0], "Color Data");
    EXPECT_TRUE(core->Dialogs().Texts().empty());
}

TEST_F(ExchangeTest, ExportAndImportGiveEqualSetsOfEveryKind)
{
    MakeUserSets();
    // Given without a suffix, which the export adds; the import below therefore asks for this path
    // plus ".xml".
    std::string const spectral = scratch.HFS("All spectral");
    core->Script("UIChooseExportFile", qvtest::Confirmed(spectral));
    core->ExportSpectralData();
    core->Script("UIChooseExportFile", qvtest::Confirmed(scratch.HFS("Gain")));
    core->ExportDotGainData();
    core->Script("UIChooseExportFile", qvtest::Confirmed(scratch.HFS("Colours")));
    core->ExportColorData();
    // The streamed text is evaluated only when the assertion fails, so reading element 0 is fine
    // although the list is normally empty.
    ASSERT_TRUE(core->Dialogs().Texts().empty()) << core->Dialogs().Texts()[0];
    for (char const* f : {"All spectral.xml", "Gain.xml", "Colours.xml"})
        EXPECT_TRUE(XmllintAccepts(scratch.Posix(f))) << f;

    // Copies by value, because Fresh destroys the managers that own the originals.
    CSpectralDataSet const inks = *core->SpectralDataManager()->GetSpectralDataSet(1);
    CSpectralDataSet const booth = *core->LightSourceManager()->GetSpectralDataSet(core->LightSourceSelected());
    CDotGainSet const gain = *core->DotGainManager()->GetDotGain(1);

    Fresh(); // another workstation: the default lists only
    core->Script("UIChooseImportFile", qvtest::Confirmed(spectral + ".xml"));
    core->ImportSpectralData();
    core->Script("UIChooseImportFile", qvtest::Confirmed(scratch.HFS("Gain.xml")));
    core->ImportDotGainData();
    core->Script("UIChooseImportFile", qvtest::Confirmed(scratch.HFS("Colours.xml")));
    core->ImportColorData();
    ASSERT_TRUE(core->Dialogs().Texts().empty()) << core->Dialogs().Texts()[0];

    // Looked up by name, so the test does not depend on the position an import gives the set.
    CSpectralDataSet const* inks2 = ByName(core->SpectralDataManager(), "Gloss stock");
    ASSERT_NE(inks2, nullptr);
    EXPECT_TRUE(*inks2 == inks);
    // These two fields are compared one by one as well, so the test does not rely on operator== to
    // cover them.
    for (int c = 0; c < inks.NumberColors(); ++c) {
        EXPECT_EQ(inks2->GetSpectralDataData(c)->Emissive(), inks.GetSpectralDataData(c)->Emissive()) << c;
        EXPECT_EQ(inks2->GetSpectralDataData(c)->TrapAdjust(), inks.GetSpectralDataData(c)->TrapAdjust()) << c;
    }
    CSpectralDataSet const* booth2 = ByName(core->LightSourceManager(), "Viewing booth");
    ASSERT_NE(booth2, nullptr);
    EXPECT_TRUE(*booth2 == booth);
    int found = -1;
    for (int i = 0; i < core->DotGainManager()->NumberDotGains(); ++i)
        if (std::string(core->DotGainManager()->GetDotGain(i)->Name()) == "Thermal")
            found = i;
    ASSERT_GE(found, 0);
    EXPECT_TRUE(*core->DotGainManager()->GetDotGain(found) == gain);
    bool colour = false;
    for (int i = 0; i < core->ColorManager()->NumberColors(); ++i) {
        CColor* c = core->ColorManager()->GetColor(i);
        if (std::string(c->ColorName()) == "Reflex Blue") {
            // Becomes true only for an entry with the right name and the right alias, so a colour
            // that is missing and one that lost its alias both fail the check after the loop.
            colour = std::string(c->ColorAlias()) == "RB";
            // Compared with the small tolerance of EXPECT_FLOAT_EQ, since the numbers have been
            // through text.
            EXPECT_FLOAT_EQ(c->fRed, 0.0625f);
            EXPECT_FLOAT_EQ(c->fGreen, 0.125f);
            EXPECT_FLOAT_EQ(c->fBlue, 0.75f);
        }
    }
    EXPECT_TRUE(colour);
    // The menus of the imported kinds were refreshed; the colour menus are not.
    EXPECT_EQ(core->CallsOf("UIUpdateLightSourceSetMenu").size(), 1u);
    EXPECT_EQ(core->CallsOf("UIUpdateSpectralDataSetMenu").size(), 1u);
    EXPECT_EQ(core->CallsOf("UIUpdateDotGainSetMenu").size(), 1u);
    EXPECT_TRUE(core->CallsOf("UIUpdatePaperColorMenu").empty());
}

TEST_F(ExchangeTest, AFileWithoutRootFailsWithItsMessageAndChangesNothing)
{
    MakeUserSets();
    core->Script("UIChooseExportFile", qvtest::Confirmed(scratch.HFS("sets")));
    core->ExportSpectralData();
    std::ifstream in(scratch.Posix("sets.xml"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The same sets under another top element.
    for (std::string const from : {"<Root", "</Root"}) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), from[1] == '/' ? "</Top" : "<Top");
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is imported.
    std::ofstream(scratch.Posix("top.xml")) << text;

    Fresh();
    // Counted after Fresh, so these are the sizes of the default lists that the failed import must
    // leave alone.
    int const spectral = core->SpectralDataManager()->NumberSpectralDataSets();
    int const lights = core->LightSourceManager()->NumberSpectralDataSets();
    core->Script("UIChooseImportFile", qvtest::Confirmed(scratch.HFS("top.xml")));
    core->ImportSpectralData();
    EXPECT_EQ(core->Dialogs().Texts(), std::vector<std::string>{"Error importing spectral data."});
    EXPECT_EQ(core->SpectralDataManager()->NumberSpectralDataSets(), spectral);
    EXPECT_EQ(core->LightSourceManager()->NumberSpectralDataSets(), lights);
    EXPECT_TRUE(core->CallsOf("UIUpdateSpectralDataSetMenu").empty());

    // Unreadable files: one message each.
    std::ofstream(scratch.Posix("junk.xml")) << "no xml at all <<";
    core->Dialogs().Clear();
    // Calls the three imports through member pointers on the same unreadable file. Their order
    // here fixes the order of the messages expected below.
    for (auto import : {&CQuarryview::ImportSpectralData, &CQuarryview::ImportDotGainData,
                        &CQuarryview::ImportColorData}) {
        core->Script("UIChooseImportFile", qvtest::Confirmed(scratch.HFS("junk.xml")));
        (core.get()->*import)();
    }
    EXPECT_EQ(core->Dialogs().Texts(),
              (std::vector<std::string>{"Error importing spectral data.", "Error importing dot gain data.",
                                        "Error importing color data."}));
}

TEST_F(ExchangeTest, AFileOfLightSourcesOnlyImportsThem)
{
    MakeUserSets();
    {
        // Builds a file with light sources alone by calling the manager's export directly, since
        // ExportSpectralData writes both kinds. The block ends the life of the file object before
        // Fresh replaces the core.
        CXMLFile file;
        CXMLTag* root = file.AddTag("Root");
        ASSERT_TRUE(core->LightSourceManager()->ExportXML(root, "LightSource"));
        ASSERT_TRUE(file.WriteFile(scratch.HFS("lights.xml").c_str()));
    }
    Fresh();
    int const spectral = core->SpectralDataManager()->NumberSpectralDataSets();
    core->Script("UIChooseImportFile", qvtest::Confirmed(scratch.HFS("lights.xml")));
    core->ImportSpectralData();
    EXPECT_TRUE(core->Dialogs().Texts().empty());
    EXPECT_NE(ByName(core->LightSourceManager(), "Viewing booth"), nullptr);
    // Missing spectral sets are no error: there is no message, and the list keeps its length.
    EXPECT_EQ(core->SpectralDataManager()->NumberSpectralDataSets(), spectral);
}

// ---- Measuring devices -------------------------------------------------------------------------

class DeviceTest : public ExchangeTest {
protected:
    // Sets up two devices, an invalid placeholder at index 0 and the Eye-One Pro at index 1, and
    // selects the second for both spectral and light source measurements, which keep separate
    // selections.
    void SetUp() override
    {
        ExchangeTest::SetUp();
        auto* placeholder = new CScanner();
        placeholder->SetName("Select Device...");
        placeholder->SetValid(false);
        ASSERT_TRUE(core->ScannerManager()->InsertScanner(0, placeholder));
        ASSERT_TRUE(core->ScannerManager()->InsertScanner(1, new CScannerEyeOneProCore()));
        core->SelectSpectralDevice(1);
        ASSERT_EQ(core->SpectralDevice(), 1);
        core->SetLightSourceDeviceForTest(1);
    }

    // One reading of these samples.
    void Reading(std::vector<float> const& samples)
    {
        // Repeats the given samples over all 36 positions: {0.25, 0.5} puts 0.25 at even and 0.5
        // at odd positions. The list must not be empty, as its size is the divisor.
        for (int i = 0; i < 36; ++i)
            sdk.spectrum[i] = samples[size_t(i) % samples.size()];
        // Queues one confirmation, enough for one measurement. A measurement started without a
        // queued answer counts as cancelled.
        prompts.QueueAnswer(CRecordingInstrumentPrompt::Answer_Type::kOK);
    }

    // The fake instrument and the prompt recorder are members, so both exist before SetUp creates
    // the scanner and selects it.
    CFakeInstrument sdk;
    CRecordingInstrumentPrompt prompts;
};

TEST_F(DeviceTest, MeasuringWhileNotEditingSavesAtOnceAndWhileEditingChangesOnlyTheCopy)
{
    core->SelectSpectralDataColor(2);
    Reading({0.25f, 0.5f});
    core->MeasureReflectiveSpectrum();
    {
        // A second core reads the stored files, which shows that the value was really saved. The
        // block destroys it before the next measurement starts.
        CDataSetCore other;
        other.LoadManagers();
        CSpectralDataData const* e = other.SpectralDataManager()->GetSpectralDataSet(0)->GetSpectralDataData(2);
        EXPECT_EQ(e->SpectralValue(0), 0.25);
        EXPECT_EQ(e->SpectralValue(1), 0.5);
        EXPECT_TRUE(e->EnableColor());
        EXPECT_FALSE(e->Emissive());
    }
    // From here on the set is being edited, so a measurement may change only the working copy.
    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    Reading({0.75f});
    core->MeasureEmissiveSpectrum();
    EXPECT_EQ(core->SpectralWorkingSet().GetSpectralDataData(2)->SpectralValue(0), 0.75);
    EXPECT_TRUE(core->SpectralWorkingSet().GetSpectralDataData(2)->Emissive());
    // Three places are compared: the copy has the new 0.75, while the manager's set here and the
    // file read by the second core both keep 0.25.
    EXPECT_EQ(core->SpectralDataManager()->GetSpectralDataSet(0)->GetSpectralDataData(2)->SpectralValue(0), 0.25);
    CDataSetCore other;
    other.LoadManagers();
    EXPECT_EQ(other.SpectralDataManager()->GetSpectralDataSet(0)->GetSpectralDataData(2)->SpectralValue(0), 0.25);
    // A cancelled prompt changes nothing.
    core->MeasureReflectiveSpectrum();
    EXPECT_EQ(core->SpectralWorkingSet().GetSpectralDataData(2)->SpectralValue(0), 0.75);
}

TEST_F(DeviceTest, DotGainIsTheTintsApparentAreaBetweenPaperAndSolid)
{
    struct SCase {
        char const* what;
        float paper, solid, tint;
        double gain;
    };
    // Sums over 36 equal samples: 100 x (P - M) / (P - S).
    std::vector<SCase> const cases = {
        {"tint equals paper", 0.9f, 0.1f, 0.9f, 0.0},
        {"tint equals solid", 0.9f, 0.1f, 0.1f, 100.0},
        {"half way", 0.9f, 0.1f, 0.5f, 100.0 * (36 * 0.9 - 36 * 0.5) / (36 * 0.9 - 36 * 0.1)},
        {"paper equals solid", 0.5f, 0.5f, 0.2f, 0.0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // The paper is colour 0 of the same set. It is written and committed first, and then
        // colour 2 is edited as the solid, so both references are in place when the tint is
        // measured.
        ASSERT_TRUE(core->CommitSpectralDataSet(false));
        for (int i = 0; i < 36; ++i)
            core->SetSpectralDataValue(i, c.paper);
        ASSERT_TRUE(core->CommitSpectralDataSet(true));
        core->SelectSpectralDataColor(2);
        ASSERT_TRUE(core->CommitSpectralDataSet(false));
        for (int i = 0; i < 36; ++i)
            core->SetSpectralDataValue(i, c.solid);
        Reading({c.tint});
        core->MeasureDotGain();
        // Computed from the same float values the core received, as 0.9f is not exactly 0.9. That
        // allows the tight 1e-9 here, while the comparison with the table, written in double,
        // needs 1e-4.
        double const paper = 36.0 * double(c.paper), solid = 36.0 * double(c.solid), tint = 36.0 * double(c.tint);
        double const expected = paper == solid ? 0.0 : 100.0 * (paper - tint) / (paper - solid);
        EXPECT_NEAR(core->SpectralWorkingSet().GetSpectralDataData(2)->GainValue(), expected, 1e-9);
        EXPECT_NEAR(expected, c.gain, 1e-4);
        EXPECT_EQ(core->SpectralWorkingSet().GetSpectralDataData(2)->SpectralValue(0), double(c.solid))
            << "the solid keeps its own spectrum";
        ASSERT_TRUE(core->CommitSpectralDataSet(true));
        // Goes back to the paper, because the next case writes its paper samples into the selected
        // colour.
        core->SelectSpectralDataColor(0);
    }
}

TEST_F(DeviceTest, LightSourceSetZeroIsMeasuredAsTheMonitorsEmission)
{
    // Set 0 is measured as emission and set 3 as ambient light, so one pass checks each mode.
    for (int set : {0, 3}) {
        SCOPED_TRACE(set);
        core->SelectLightSourceSet(set);
        // Forgets the calls of the pass before, so the mode found below was set by this
        // measurement.
        sdk.calls.clear();
        Reading({0.5f});
        core->MeasureLightSource();
        std::string const mode = set == 0 ? "SetOption MeasurementMode=SingleEmission"
                                          : "SetOption MeasurementMode=SingleAmbientLight";
        EXPECT_NE(std::find(sdk.calls.begin(), sdk.calls.end(), mode), sdk.calls.end());
        CDataSetCore other;
        other.LoadManagers();
        // All samples are 0.5, so any index would do. The second core reads it from the files,
        // without a commit in between.
        EXPECT_EQ(other.LightSourceManager()->GetSpectralDataSet(set)->GetSpectralDataData(0)->SpectralValue(9), 0.5)
            << "saved at once";
    }
}

TEST_F(DeviceTest, SelectingTheSelectedDeviceRefreshesNothing)
{
    core->ClearCalls();
    core->SelectSpectralDevice(1);
    EXPECT_TRUE(core->CallsOf("UIUpdateSpectralDataView").empty());
    // Choosing a different device gives exactly one refresh, which also shows that the empty list
    // above was not just a call that goes unrecorded.
    core->SelectSpectralDevice(0);
    EXPECT_EQ(core->SpectralDevice(), 0);
    EXPECT_EQ(core->CallsOf("UIUpdateSpectralDataView").size(), 1u);
}

} // namespace
