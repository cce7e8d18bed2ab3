/*
 * Takes readings from the EyeOne Pro through whichever instrument is installed. Initialize has to
 * succeed first: the derived class loads the library and installs it, then the base class checks
 * the connection and the device type. The scan methods differ in mode and prompt texts and share
 * Measure, which sets the mode, calibrates when needed, prompts and triggers. The spectrum stays
 * with the instrument until GetScanResult fetches it in a separate call. The calibration flag
 * links successive scans and is dropped when the mode changes.
 */
#include "measure/device/ScannerEyeOnePro.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "measure/spectral/SpectralData.h"
#include "platform/Instrument.h"
#include "platform/InstrumentPrompt.h"
#include "platform/Volumes.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

// Prompt texts are handed to a dialog that holds at most 255 bytes.
constexpr size_t kPromptTextLimit = 256;

// Mode values are sent to the instrument and compared with what it reports, so unlike the prompts
// they are not translated.
char const kReflectance[] = "SingleReflectance";
char const kEmission[] = "SingleEmission";
char const kAmbientLight[] = "SingleAmbientLight";

char const kWhiteTilePrompt[] = "Please place the EyeOne Pro on the white tile and press the button.";

bool Warn(char const* message)
{
    return CWarningDialog::DisplayWarning(TranslateMessage(message));
}

// The message followed by the instrument's own account of the failure, which
// comes from the instrument and is not translated.
bool WarnWithLastError(char const* message)
{
    std::string text = TranslateMessage(message);
    char const* lastError = InstalledInstrument().GetOption("LastError");
    // Without an account from the instrument the message is shown alone.
    if (lastError != nullptr)
        text += lastError;
    return CWarningDialog::DisplayWarning(text.c_str());
}

bool RunInstrumentPrompt(InstrumentPrompt_Type kind, char const* text, CScannerEyeOneProCore* device)
{
    // A text of 255 bytes passes and one of 256 is refused, leaving room for the terminator. The
    // test comes before the modal state is set, so this return has nothing to undo.
    if (text == nullptr || std::strlen(text) >= kPromptTextLimit)
        return false;
    // Stays empty without a device. Otherwise it holds the bare pointer, so the device must
    // outlive the prompt.
    std::function<bool()> button;
    if (device != nullptr)
        button = [device] { return device->IsScanComplete(); };
    CoreSetModal(true);
    // The result is kept in a variable so that the modal state is ended for OK and Cancel alike.
    bool ok = InstalledInstrumentPrompt().RunPrompt(kind, text, button);
    CoreSetModal(false);
    return ok;
}

} // namespace

bool DisplayMeasurementPrompt(char const* text, CScannerEyeOneProCore* device)
{
    return RunInstrumentPrompt(InstrumentPrompt_Type::kMeasurement, text, device);
}

bool DisplayCalibrationPrompt(char const* text, CScannerEyeOneProCore* device)
{
    return RunInstrumentPrompt(InstrumentPrompt_Type::kCalibration, text, device);
}

// ---------------------------------------------------------------------------
// CScannerEyeOneProCore

CScannerEyeOneProCore::CScannerEyeOneProCore()
{
    SetName(TranslateMessage("Eye-One Pro"));
}

bool CScannerEyeOneProCore::Initialize()
{
    // Cleared ahead of the checks, so a failed attempt also leaves the device uncalibrated.
    m_Calibrated = false;
    if (InstalledInstrument().IsConnected() == kInstrumentNotConnected)
        return Warn("Device not connected");
    char const* type = InstalledInstrument().GetOption("DeviceType");
    if (type == nullptr || std::strcmp(type, "EyeOne") != 0)
        return Warn("Cannot detect EyeOne Pro");
    return true;
}

bool CScannerEyeOneProCore::ScanColor()
{
    return Measure(kReflectance, kWhiteTilePrompt,
                   "Please place the EyeOne Pro on the printed patch and press the button to take a reading.");
}

bool CScannerEyeOneProCore::ScanDotGain()
{
    // Dot gain uses the same reflectance reading, calibration and prompts as a colour patch.
    return ScanColor();
}

bool CScannerEyeOneProCore::ScanView()
{
    return Measure(kEmission, kWhiteTilePrompt,
                   "Please place the EyeOne Pro on the viewed patch and press the button to take a reading.");
}

bool CScannerEyeOneProCore::ScanLight()
{
    return Measure(kAmbientLight, "Please mount the ambient head and capon the Eye-One andand press the button.",
                   "Please remove the cap from the EyeOne Pro and press the button to take a reading.");
}

bool CScannerEyeOneProCore::Measure(char const* mode, char const* calibrationPrompt, char const* measurementPrompt)
{
    // A calibration holds for the mode it was made in.
    char const* current = InstalledInstrument().GetOption("MeasurementMode");
    // The old mode has to be read before SetOption replaces it, or a change would go unnoticed.
    // After a reflectance scan, ScanView finds "SingleReflectance" where it wants "SingleEmission"
    // and clears the flag. Going back to reflectance clears it again, because one flag serves all
    // modes.
    if (current == nullptr || std::strcmp(current, mode) != 0)
        m_Calibrated = false;
    if (InstalledInstrument().SetOption("MeasurementMode", mode) != kInstrumentSuccess)
        return WarnWithLastError("Error setting scan option: ");
    // Declining goes on uncalibrated; the question comes again next time.
    if (!m_Calibrated &&
        CYesNoDialog::DisplayYesNo(
            TranslateMessage("The device has not yet been calibrated. Would you like to calibrate this device?"))) {
        // Cancelling here abandons the whole scan, whereas answering No to the question above goes
        // on to the measurement.
        if (!DisplayCalibrationPrompt(TranslateMessage(calibrationPrompt), this))
            return false;
        if (InstalledInstrument().Calibrate() != kInstrumentSuccess)
            return WarnWithLastError("Error calibrating device: ");
        // Set only once the instrument reports success, so after a failed calibration the next
        // scan asks again.
        m_Calibrated = true;
    }
    // Returns true once the user presses OK or the instrument's button; only then is the reading
    // triggered.
    if (!DisplayMeasurementPrompt(TranslateMessage(measurementPrompt), this))
        return false;
    if (InstalledInstrument().TriggerMeasurement() != kInstrumentSuccess)
        return WarnWithLastError("Error triggering measurement: ");
    return true;
}

bool CScannerEyeOneProCore::IsScanComplete()
{
    return InstalledInstrument().KeyPressed() != kInstrumentKeyNotPressed;
}

bool CScannerEyeOneProCore::GetScanResult(CSpectralDataData* color)
{
    if (color == nullptr)
        return false;
    // The samples go into a local array first, so a failed read leaves the colour unchanged.
    float spectrum[kInstrumentSpectrumSamples] = {};
    if (InstalledInstrument().GetSpectrum(spectrum, 0) != kInstrumentSuccess)
        return WarnWithLastError("Error retrieving measurement: ");
    // One index runs over both arrays, so their lengths must agree.
    static_assert(kInstrumentSpectrumSamples == kSpectralSamples);
    for (int i = 0; i < kSpectralSamples; ++i) {
        double v = spectrum[i];
        // Noise below zero (and a sample that is no number) reads as nothing.
        color->SetSpectralValue(i, v >= 0.0 ? v : 0.0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// CScannerEyeOnePro

CScannerEyeOnePro::CScannerEyeOnePro() = default;

// The library uninstalls itself as it unloads.
CScannerEyeOnePro::~CScannerEyeOnePro() = default;

bool CScannerEyeOnePro::LibraryLoaded() const
{
    return m_Library != nullptr && m_Library->Loaded();
}

bool CScannerEyeOnePro::Initialize()
{
    // Loading comes before the base check, which already talks to the installed instrument. A
    // library that is still loaded is used again when the device is reselected.
    if (!LibraryLoaded() && !LoadLibrary())
        return false;
    return CScannerEyeOneProCore::Initialize();
}

bool CScannerEyeOnePro::LoadLibrary()
{
    std::string folder;
    char const* frameworks = GetApplicationFolder(3);
    // With no folder, or one that cannot be converted, the path is built from an empty folder and
    // Load decides the outcome.
    if (frameworks[0] != 0 && !PlatformHFSToPOSIX(frameworks, &folder))
        folder.clear();
    std::string path = InstrumentLibraryPath(folder);

    auto library = std::make_unique<CInstrumentLibrary>();
    // Each failure returns from inside the switch, which destroys the local library and leaves
    // m_Library as it was. Only kLoaded reaches the lines below.
    switch (library->Load(path.c_str())) {
    case InstrumentLoad_Type::kLoaded:
        break;
    case InstrumentLoad_Type::kBadPath:
        return Warn("Error building URL for EyeOne Pro");
    case InstrumentLoad_Type::kNoFile:
        // The text users and translations know; its last word once named the
        // file reference that could not be made for a missing library.
        return Warn("Error building URL for EyeOne Pro (spec)");
    case InstrumentLoad_Type::kNotRegularFile:
        return Warn("Error finding SDK for EyeOne Pro");
    case InstrumentLoad_Type::kOpenFailed:
        return Warn("Error loading SDK for EyeOne Pro");
    case InstrumentLoad_Type::kMissingSymbol:
        return Warn("Error loading API for EyeOne Pro");
    }
    // Ownership moves to the member before installing, because the installed pointer must stay
    // valid after this function returns. The local pointer is null after the move, hence
    // m_Library.get().
    m_Library = std::move(library);
    InstallInstrument(m_Library.get());
    return true;
}
