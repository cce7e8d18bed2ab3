// The measuring devices and the EyeOne Pro flows, on the scripted instrument:
// detection, calibration per mode, the prompts, the warnings with the
// instrument's last error, and the reading.
#include "measure/device/Scanner.h"
#include "measure/device/ScannerEyeOnePro.h"
#include "measure/spectral/SpectralData.h"

#include "foundation/CoreHelper.h"
#include "platform/FakeInstrument.h"
#include "platform/InstrumentPrompt.h"
#include "platform/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Answer = CRecordingInstrumentPrompt::Answer_Type;
using Calls = std::vector<std::string>;
using Texts = std::vector<std::string>;

// The cases compare these texts character for character with what the device shows, so any change
// of wording or spacing in the device has to be made here too.
char const kQuestion[] = "The device has not yet been calibrated. Would you like to calibrate this device?";
char const kWhiteTile[] = "Please place the EyeOne Pro on the white tile and press the button.";
char const kPrinted[] = "Please place the EyeOne Pro on the printed patch and press the button to take a reading.";
char const kViewed[] = "Please place the EyeOne Pro on the viewed patch and press the button to take a reading.";
char const kAmbient[] = "Please mount the ambient head and capon the Eye-One andand press the button.";
char const kRemoveCap[] = "Please remove the cap from the EyeOne Pro and press the button to take a reading.";

// What a case arranges before its operation runs: the instrument, the
// answers, and earlier operations on the same device.
struct SWorld {
    // The members refer to the objects the test builds for one case, so whatever an arrange step
    // queues or sets is what the operation then meets.
    CFakeInstrument& sdk;
    CRecordingDialogs& dialogs;
    CRecordingInstrumentPrompt& prompts;
    CScannerEyeOneProCore& device;

    // One completed measurement with calibration, then everything forgotten.
    void Calibrated(bool (CScannerEyeOneProCore::*scan)())
    {
        // The answers are used in the order the flow asks for them: yes to the calibration
        // question, OK for the white tile or ambient prompt, OK for the measurement prompt. The
        // run uses up all three, so a later operation needs its own.
        dialogs.QueueAnswer(true);
        prompts.QueueAnswer(Answer::kOK);
        prompts.QueueAnswer(Answer::kOK);
        EXPECT_TRUE((device.*scan)());
        Forget();
    }
    // Clears the recorded calls and dialogs but not the prompts already shown, which the test
    // skips by counting them. The device itself is untouched, so its mode and calibration carry
    // over into the operation under test.
    void Forget()
    {
        sdk.calls.clear();
        dialogs.Clear();
    }
};

// One expected prompt. Whether the prompt was given an instrument has no field here because the
// loop expects that of each one.
struct SPrompt {
    InstrumentPrompt_Type kind;
    std::string text;
};

struct SFlowCase {
    char const* what;
    std::function<void(SWorld&)> arrange;
    // Called once, after arrange. A pointer to member lets the same table drive the scans and
    // Initialize.
    bool (CScannerEyeOneProCore::*operation)();
    bool result;
    // Compared as a whole vector, so order counts as well as content, and an extra or a missing
    // call fails the case.
    Calls calls;          // SDK calls of the operation itself
    Texts questions;      // yes/no questions asked
    std::vector<SPrompt> prompts;
    Texts warnings;
    // Checked after failures too. A calibration that succeeded must survive a measurement that did
    // not, while a cancelled or failed one must leave this false.
    bool calibrated;      // afterwards
};

auto const kCal = InstrumentPrompt_Type::kCalibration;
auto const kMeas = InstrumentPrompt_Type::kMeasurement;

// Builds the entry the fake instrument logs when the measurement mode is set, for example
// "SetOption MeasurementMode=SingleEmission".
std::string Mode(char const* mode)
{
    return std::string("SetOption MeasurementMode=") + mode;
}

// Runs each row of the table in the same way: arrange, one operation, then a comparison of the
// return value, the instrument calls, the dialogs, the prompts and the calibration state. A new
// flow needs just a new row.
TEST(EyeOneProFlows, OnTheScriptedInstrument)
{
    // Queues the same three answers as Calibrated but runs nothing, leaving them for the operation
    // under test.
    auto yesOKOK = [](SWorld& w) {
        w.dialogs.QueueAnswer(true);
        w.prompts.QueueAnswer(Answer::kOK);
        w.prompts.QueueAnswer(Answer::kOK);
    };
    auto const& color = &CScannerEyeOneProCore::ScanColor;
    SFlowCase const cases[] = {
        {"a first reading asks for calibration", yesOKOK, color, true,
         {"GetOption MeasurementMode", Mode("SingleReflectance"), "Calibrate", "TriggerMeasurement"},
         {kQuestion}, {{kCal, kWhiteTile}, {kMeas, kPrinted}}, {}, true},
        {"the same mode again asks nothing",
         [](SWorld& w) {
             // The calibrating run has used its own answers, so one OK for the measurement prompt
             // is enough. No yes/no answer is queued because no question may come.
             w.Calibrated(&CScannerEyeOneProCore::ScanColor);
             w.prompts.QueueAnswer(Answer::kOK);
         },
         color, true, {"GetOption MeasurementMode", Mode("SingleReflectance"), "TriggerMeasurement"}, {},
         {{kMeas, kPrinted}}, {}, true},
        {"a dot-gain patch is a reflectance reading too",
         [](SWorld& w) {
             // Calibrated through ScanColor and then read through ScanDotGain: both set
             // SingleReflectance, and the calibration belongs to the mode, not to the method that
             // was called.
             w.Calibrated(&CScannerEyeOneProCore::ScanColor);
             w.prompts.QueueAnswer(Answer::kOK);
         },
         &CScannerEyeOneProCore::ScanDotGain, true,
         {"GetOption MeasurementMode", Mode("SingleReflectance"), "TriggerMeasurement"}, {}, {{kMeas, kPrinted}}, {},
         true},
        {"a printed patch after a screen patch asks again",
         [&](SWorld& w) {
             // ScanView leaves the device calibrated for SingleEmission. ScanColor then changes to
             // SingleReflectance, which makes that calibration useless, so the full set of answers
             // is needed again.
             w.Calibrated(&CScannerEyeOneProCore::ScanView);
             yesOKOK(w);
         },
         color, true, {"GetOption MeasurementMode", Mode("SingleReflectance"), "Calibrate", "TriggerMeasurement"},
         {kQuestion}, {{kCal, kWhiteTile}, {kMeas, kPrinted}}, {}, true},
        {"a screen patch", yesOKOK, &CScannerEyeOneProCore::ScanView, true,
         {"GetOption MeasurementMode", Mode("SingleEmission"), "Calibrate", "TriggerMeasurement"}, {kQuestion},
         {{kCal, kWhiteTile}, {kMeas, kViewed}}, {}, true},
        {"a light source", yesOKOK, &CScannerEyeOneProCore::ScanLight, true,
         {"GetOption MeasurementMode", Mode("SingleAmbientLight"), "Calibrate", "TriggerMeasurement"}, {kQuestion},
         {{kCal, kAmbient}, {kMeas, kRemoveCap}}, {}, true},
        {"No still measures, uncalibrated",
         [](SWorld& w) {
             // Declining skips the calibration prompt and the Calibrate call but not the
             // measurement, so the one OK goes to the measurement prompt and the device stays
             // uncalibrated.
             w.dialogs.QueueAnswer(false);
             w.prompts.QueueAnswer(Answer::kOK);
         },
         color, true, {"GetOption MeasurementMode", Mode("SingleReflectance"), "TriggerMeasurement"}, {kQuestion},
         {{kMeas, kPrinted}}, {}, false},
        {"after No the question comes again",
         [](SWorld& w) {
             // The first uncalibrated reading is part of the arrangement. After Forget, the
             // question recorded below can come only from the second reading, which shows that a
             // No is not remembered.
             w.dialogs.QueueAnswer(false);
             w.prompts.QueueAnswer(Answer::kOK);
             EXPECT_TRUE(w.device.ScanColor());
             w.Forget();
             w.dialogs.QueueAnswer(false);
             w.prompts.QueueAnswer(Answer::kOK);
         },
         color, true, {"GetOption MeasurementMode", Mode("SingleReflectance"), "TriggerMeasurement"}, {kQuestion},
         {{kMeas, kPrinted}}, {}, false},
        {"Cancel in the measurement prompt: nothing triggered, no warning",
         [](SWorld& w) {
             // The calls end with the mode setting. As a cancel is no instrument error, LastError
             // is not asked for either.
             w.dialogs.QueueAnswer(false);
             w.prompts.QueueAnswer(Answer::kCancel);
         },
         color, false, {"GetOption MeasurementMode", Mode("SingleReflectance")}, {kQuestion}, {{kMeas, kPrinted}},
         {}, false},
        {"Cancel in the calibration prompt: nothing calibrated",
         [](SWorld& w) {
             // One prompt answer is enough: the cancel ends the whole operation, and the
             // measurement prompt is never shown.
             w.dialogs.QueueAnswer(true);
             w.prompts.QueueAnswer(Answer::kCancel);
         },
         color, false, {"GetOption MeasurementMode", Mode("SingleReflectance")}, {kQuestion}, {{kCal, kWhiteTile}},
         {}, false},
        {"the instrument's button ends the prompts as OK",
         [](SWorld& w) {
             w.dialogs.QueueAnswer(true);
             w.prompts.QueueAnswer(Answer::kDeviceButton);
             w.prompts.QueueAnswer(Answer::kDeviceButton);
             // One press for each of the two prompts: the first comes after three polls without a
             // press, the second is there at the first poll.
             w.sdk.PressButtonAfter(3);
             w.sdk.PressButtonAfter(0);
         },
         color, true, {"GetOption MeasurementMode", Mode("SingleReflectance"), "Calibrate", "TriggerMeasurement"},
         {kQuestion}, {{kCal, kWhiteTile}, {kMeas, kPrinted}}, {}, true},
        {"a prompt waits for the button until it is pressed",
         [](SWorld& w) {
             w.dialogs.QueueAnswer(true);
             w.prompts.QueueAnswer(Answer::kDeviceButton);
             w.prompts.QueueAnswer(Answer::kDeviceButton);
             // The single press ends the calibration prompt, and none is left for the measurement
             // prompt. The operation fails without a trigger, yet the device stays calibrated
             // because Calibrate had already succeeded.
             w.sdk.PressButtonAfter(3);
         },
         color, false, {"GetOption MeasurementMode", Mode("SingleReflectance"), "Calibrate"}, {kQuestion},
         {{kCal, kWhiteTile}, {kMeas, kPrinted}}, {}, true},
        {"the mode cannot be set",
         [](SWorld& w) {
             // The mode is set before anything is asked, so this failure needs no queued answers.
             // The warning joins a fixed text with the lastError set here.
             w.sdk.setOptionResult = 7;
             w.sdk.lastError = "Mode locked";
         },
         color, false, {"GetOption MeasurementMode", Mode("SingleReflectance"), "GetOption LastError"}, {}, {},
         {"Error setting scan option: Mode locked"}, false},
        {"calibration fails",
         [&](SWorld& w) {
             // The second OK stays unused, since the failed Calibrate ends the flow before the
             // measurement prompt.
             yesOKOK(w);
             w.sdk.calibrateResult = 3;
             w.sdk.lastError = "Tile dirty";
         },
         color, false,
         {"GetOption MeasurementMode", Mode("SingleReflectance"), "Calibrate", "GetOption LastError"}, {kQuestion},
         {{kCal, kWhiteTile}}, {"Error calibrating device: Tile dirty"}, false},
        {"the trigger fails",
         [](SWorld& w) {
             // Answering No takes the flow straight to the trigger, so the warning can come from
             // nowhere but triggerResult.
             w.dialogs.QueueAnswer(false);
             w.prompts.QueueAnswer(Answer::kOK);
             w.sdk.triggerResult = 9;
             w.sdk.lastError = "Not on a patch";
         },
         color, false,
         {"GetOption MeasurementMode", Mode("SingleReflectance"), "TriggerMeasurement", "GetOption LastError"},
         {kQuestion}, {{kMeas, kPrinted}}, {"Error triggering measurement: Not on a patch"}, false},
        {"detection forgets the calibration",
         [](SWorld& w) { w.Calibrated(&CScannerEyeOneProCore::ScanColor); }, &CScannerEyeOneProCore::Initialize,
         true, {"IsConnected", "GetOption DeviceType"}, {}, {}, {}, false},
        {"not connected",
         [](SWorld& w) { w.sdk.connected = false; }, &CScannerEyeOneProCore::Initialize, false, {"IsConnected"}, {},
         {}, {"Device not connected"}, false},
        {"another instrument",
         [](SWorld& w) { w.sdk.deviceType = "eyeone"; }, &CScannerEyeOneProCore::Initialize, false,
         {"IsConnected", "GetOption DeviceType"}, {}, {}, {"Cannot detect EyeOne Pro"}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so no queued answer, error code or calibration leaks into the
        // next. The device is declared last and therefore destroyed before the fakes it uses.
        CFakeInstrument sdk;
        CRecordingDialogs dialogs;
        CRecordingInstrumentPrompt prompts;
        CScannerEyeOneProCore device;
        SWorld world{sdk, dialogs, prompts, device};
        c.arrange(world);
        // An arrange step may have shown prompts of its own. After Calibrated there are two, so
        // the operation's first prompt is at index 2.
        size_t shownBefore = prompts.Shown().size();

        EXPECT_EQ((device.*c.operation)(), c.result);
        EXPECT_EQ(sdk.calls, c.calls);
        EXPECT_EQ(dialogs.Texts(AlertKind_Type::kYesNo), c.questions);
        EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning), c.warnings);
        // Has to stop the test on a mismatch, because the loop below indexes Shown() by the
        // expected count.
        ASSERT_EQ(prompts.Shown().size() - shownBefore, c.prompts.size());
        for (size_t i = 0; i < c.prompts.size(); ++i) {
            auto const& shown = prompts.Shown()[shownBefore + i];
            EXPECT_EQ(shown.kind, c.prompts[i].kind) << i;
            EXPECT_EQ(shown.text, c.prompts[i].text) << i;
            EXPECT_TRUE(shown.instrument) << i;
        }
        EXPECT_EQ(device.Calibrated(), c.calibrated);
    }
}

TEST(EyeOneProFlows, ButtonPollsEndThePromptOnThePress)
{
    CFakeInstrument sdk;
    CRecordingInstrumentPrompt prompts;
    CScannerEyeOneProCore device;
    prompts.QueueAnswer(Answer::kDeviceButton);
    // Four polls find no press and the fifth does, hence the count of 5 below.
    sdk.PressButtonAfter(4);
    EXPECT_TRUE(DisplayMeasurementPrompt("Take a reading", &device));
    EXPECT_EQ(sdk.buttonPolls, 5);
    // Without a device nothing can press the button.
    prompts.QueueAnswer(Answer::kDeviceButton);
    // With a null device the prompt is still shown but polls nothing, so the count stays at 5 and
    // the queued button answer ends in false.
    EXPECT_FALSE(DisplayCalibrationPrompt("Calibrate", nullptr));
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_FALSE(prompts.Shown()[1].instrument);
    EXPECT_EQ(sdk.buttonPolls, 5);
    EXPECT_FALSE(device.IsScanComplete());
}

// Records the core's modal brackets.
class CModalRecorder : public CMacCoreHelperImp {
public:
    void SetModal(bool modal) override { calls.push_back(modal); }
    std::vector<bool> calls;
};

TEST(EyeOneProPrompts, TextLimitAndModalBracket)
{
    CFakeInstrument sdk;
    CRecordingInstrumentPrompt prompts;
    CModalRecorder modal;
    // Registers a pointer to a local object. It is reset before the first ASSERT, as an early
    // return would otherwise leave the core holding a dangling pointer.
    SetCoreHelper(&modal);
    std::string longest(255, 'p');
    prompts.QueueAnswer(Answer::kOK);
    // One OK more than gets used: with an answer still waiting, the two refusals below must come
    // from the text length.
    prompts.QueueAnswer(Answer::kOK);
    EXPECT_TRUE(DisplayMeasurementPrompt(longest.c_str(), nullptr));
    // 255 characters is the longest text accepted. At 256 the call returns false before a prompt
    // is shown or the modal state is entered, so one prompt and one true/false pair are recorded.
    EXPECT_FALSE(DisplayMeasurementPrompt(std::string(256, 'p').c_str(), nullptr));
    EXPECT_FALSE(DisplayCalibrationPrompt(std::string(300, 'p').c_str(), nullptr));
    SetCoreHelper(nullptr);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, longest);
    EXPECT_EQ(prompts.Shown()[0].kind, InstrumentPrompt_Type::kMeasurement);
    EXPECT_EQ(modal.calls, (std::vector<bool>{true, false}));

    // A measurement whose prompt text is too long stops without triggering.
    CRecordingDialogs dialogs;
    CScannerEyeOneProCore device;
    EXPECT_FALSE(DisplayCalibrationPrompt(std::string(256, 'q').c_str(), &device));
    EXPECT_EQ(sdk.buttonPolls, 0);

    // The headless prompt answers Cancel.
    CInstrumentPrompt* recording = InstallInstrumentPrompt(nullptr);
    // The recorder still holds an unused OK, but it is not installed at this point, so the false
    // comes from the default prompt.
    EXPECT_FALSE(DisplayMeasurementPrompt("Nobody is there", &device));
    // Puts back the prompt that the first call returned, restoring the state the recorder had set
    // up before it goes out of scope.
    InstallInstrumentPrompt(recording);
}

TEST(EyeOneProReading, SpectrumIntoTheColour)
{
    CFakeInstrument sdk;
    CRecordingDialogs dialogs;
    CScannerEyeOneProCore device;
    for (int i = 0; i < kSpectralSamples; ++i)
        sdk.spectrum[i] = 0.01f * i;
    // A negative sample must be stored as 0, while the 1.2 in the next one is kept: values are
    // limited from below but not at 1.
    sdk.spectrum[0] = -0.003f;
    sdk.spectrum[1] = 1.2f;
    CSpectralDataData color;
    // Name, gain label and emissive flag are set before the reading so that the checks below can
    // show it replaces the spectrum and leaves these alone.
    color.SetColorName("Cyan");
    color.SetGainLabel(40);
    color.SetEmissive(true);
    ASSERT_TRUE(device.GetScanResult(&color));
    EXPECT_EQ(sdk.calls, Calls{"GetSpectrum 0"});
    EXPECT_EQ(color.SpectralValue(0), 0.0);
    EXPECT_EQ(color.SpectralValue(1), double(1.2f));
    // The samples are floats widened to double. 1.2f becomes about 1.20000005, which differs from
    // the double 1.2, so expected values must go through float as well.
    EXPECT_NE(color.SpectralValue(1), 1.2);
    for (int i = 2; i < kSpectralSamples; ++i)
        EXPECT_EQ(color.SpectralValue(i), double(0.01f * i)) << i;
    EXPECT_STREQ(color.ColorName(), "Cyan");
    EXPECT_EQ(color.GainLabel(), 40.0);
    EXPECT_TRUE(color.Emissive());
    EXPECT_FALSE(color.EnableColor());

    // A failed read warns with the last error and leaves the colour alone.
    CSpectralDataData before = color;
    sdk.spectrumResult = 4;
    sdk.lastError = "No reading";
    EXPECT_FALSE(device.GetScanResult(&color));
    EXPECT_TRUE(color == before);
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning), Texts{"Error retrieving measurement: No reading"});
}

// --- The list of devices ------------------------------------------------------------

TEST(Scanners, TheListStartsWithThePlaceholder)
{
    CScannerManager m;
    // Before CreateScanners the list is empty and there is no placeholder to fall back on, so
    // callers can get null here.
    EXPECT_EQ(m.GetScanner(0), nullptr);
    ASSERT_TRUE(m.CreateScanners());
    ASSERT_EQ(m.NumberScanners(), 2);
    EXPECT_STREQ(m.GetScanner(0)->Name(), "Select Device...");
    EXPECT_FALSE(m.GetScanner(0)->Valid());
    EXPECT_STREQ(m.GetScanner(1)->Name(), "Eye-One Pro");
    EXPECT_TRUE(m.GetScanner(1)->Valid());
    EXPECT_NE(dynamic_cast<CScannerEyeOnePro*>(m.GetScanner(1)), nullptr);
    // Once the list is filled, an index below or beyond it yields the placeholder instead of null.
    EXPECT_EQ(m.GetScanner(-1), m.GetScanner(0));
    EXPECT_EQ(m.GetScanner(2), m.GetScanner(0));

    // The placeholder measures nothing and changes nothing.
    CScanner* none = m.GetScanner(0);
    CSpectralDataData color;
    color.FillSpectralValues(0.25);
    // The placeholder reports success for each step without touching the colour, so callers must
    // check Valid() to know whether anything was measured.
    EXPECT_TRUE(none->ScanColor());
    EXPECT_TRUE(none->ScanView());
    EXPECT_TRUE(none->IsScanComplete());
    EXPECT_TRUE(none->GetScanResult(&color));
    EXPECT_EQ(color.SpectralValue(3), 0.25);

    // With two entries, 3 would leave a gap and -1 lies before the list, so both are refused. The
    // Selection test inserts at the position just past the end, which is accepted.
    EXPECT_FALSE(m.InsertScanner(3, none));
    EXPECT_FALSE(m.InsertScanner(-1, none));
}

// A device that records what the selection does to it.
class CRecordingScanner : public CScanner {
public:
    CRecordingScanner(char const* name, bool initializes, std::vector<std::string>* log)
        : m_Initializes(initializes), m_Log(log)
    {
        SetName(name);
    }
    bool Initialize() override
    {
        // Logged before the result is returned, so a refused initialisation shows up in the log
        // too.
        m_Log->push_back(std::string("initialize ") + Name());
        return m_Initializes;
    }
    bool Finalize() override
    {
        m_Log->push_back(std::string("finalize ") + Name());
        return true;
    }

private:
    bool m_Initializes;
    std::vector<std::string>* m_Log;
};

TEST(Scanners, Selection)
{
    // Declared before the manager, so the log outlives the manager and the devices that hold a
    // pointer to it.
    std::vector<std::string> log;
    CScannerManager m;
    ASSERT_TRUE(m.InsertScanner(0, new CRecordingScanner("a", true, &log)));
    ASSERT_TRUE(m.InsertScanner(1, new CRecordingScanner("b", true, &log)));
    ASSERT_TRUE(m.InsertScanner(2, new CRecordingScanner("refuses", false, &log)));
    int selection = 0;
    // Choosing the device already selected succeeds without initialising or finalising anything.
    EXPECT_TRUE(m.SelectScanner(&selection, 0));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(m.SelectScanner(&selection, 1));
    EXPECT_EQ(selection, 1);
    // The new device is initialised before the old one is finalised. This order makes it possible
    // to keep the old device when the new one refuses.
    EXPECT_EQ(log, (std::vector<std::string>{"initialize b", "finalize a"}));
    log.clear();
    EXPECT_FALSE(m.SelectScanner(&selection, 2));
    EXPECT_EQ(selection, 1);
    // No "finalize b" follows: device b was not closed and remains the selection.
    EXPECT_EQ(log, std::vector<std::string>{"initialize refuses"});
    log.clear();
    // Unlike GetScanner, an index outside the list does not fall back to entry 0: the call fails,
    // and neither the selection nor a device is touched.
    EXPECT_FALSE(m.SelectScanner(&selection, 3));
    EXPECT_EQ(selection, 1);
    EXPECT_TRUE(log.empty());
}

} // namespace
