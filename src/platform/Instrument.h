// The measuring instrument's SDK: the eight calls the driver makes, behind an
// interface, with three implementations:
//
// - CInstrumentLibrary: the maker's shared library, loaded at run time with
//   dlopen from an absolute path and resolved by name;
// - the "no device" SDK, installed until a library has loaded, which answers
//   like an instrument that is not connected, so nothing ever calls into a
//   library that is not (or no longer) loaded;
// - CFakeInstrument (FakeInstrument.h), scripted by tests.
//
// One SDK is installed for the process (the driver's table of entry points);
// every device object calls through InstalledInstrument().
//
// Results as the driver relies on them: IsConnected 2 = not connected;
// KeyPressed 4 = the button has not been pressed, anything else = it has;
// Calibrate, TriggerMeasurement, GetSpectrum, SetOption 0 = success.
// GetOption returns the option's value as text (never null here).
#pragma once

#include <string>

constexpr int kInstrumentSpectrumSamples = 36; // 380 nm to 730 nm, 10 nm steps
constexpr int kInstrumentNotConnected = 2;
constexpr int kInstrumentKeyNotPressed = 4;
constexpr int kInstrumentSuccess = 0;

class CInstrumentSDK {
public:
    virtual ~CInstrumentSDK() = default;
    virtual int IsConnected() = 0;
    virtual int KeyPressed() = 0;
    virtual int Calibrate() = 0;
    virtual int TriggerMeasurement() = 0;
    // Fills 36 samples of the last reading; index 0 is the only one used.
    virtual int GetSpectrum(float (&spectrum)[kInstrumentSpectrumSamples], int index) = 0;
    // Never called by the driver; a library must offer it all the same.
    virtual int GetTriStimulus(float (&tristimulus)[3], int index) = 0;
    virtual int SetOption(char const* key, char const* value) = 0;
    // The value of an option; "" when there is none. Valid until the next call.
    virtual char const* GetOption(char const* key) = 0;
};

// The SDK every device calls; the "no device" SDK until one is installed.
CInstrumentSDK& InstalledInstrument();
// Installs sdk (null: the "no device" SDK) and returns the one it replaces.
CInstrumentSDK* InstallInstrument(CInstrumentSDK* sdk);

enum class InstrumentLoad_Type {
    kLoaded,
    kBadPath,        // not an absolute path
    kNoFile,         // nothing at the path
    kNotRegularFile, // something other than a file (a folder, a device)
    kOpenFailed,     // dlopen refused it
    kMissingSymbol,  // one of the eight names did not resolve
};

// The maker's library. Loading resolves the eight names I1_IsConnected,
// I1_KeyPressed, I1_Calibrate, I1_TriggerMeasurement, I1_GetSpectrum,
// I1_GetTriStimulus, I1_SetOption and I1_GetOption, in that order; the
// library is closed again when one is missing, and when the object goes.
// Calls on an object that has not loaded answer as the "no device" SDK.
class CInstrumentLibrary : public CInstrumentSDK {
public:
    CInstrumentLibrary() = default;
    ~CInstrumentLibrary() override;
    CInstrumentLibrary(CInstrumentLibrary const&) = delete;
    CInstrumentLibrary& operator=(CInstrumentLibrary const&) = delete;

    // Opens the library at an absolute path (RTLD_NOW | RTLD_LOCAL; a symbolic
    // link is followed to the file it names) and resolves the eight calls.
    // A loaded object loads nothing again.
    InstrumentLoad_Type Load(char const* path);
    bool Loaded() const { return m_Handle != nullptr; }
    void Unload();
    // What dlopen or dlsym said about the last failure ("" when none).
    std::string const& LoadError() const { return m_LoadError; }

    int IsConnected() override;
    int KeyPressed() override;
    int Calibrate() override;
    int TriggerMeasurement() override;
    int GetSpectrum(float (&spectrum)[kInstrumentSpectrumSamples], int index) override;
    int GetTriStimulus(float (&tristimulus)[3], int index) override;
    int SetOption(char const* key, char const* value) override;
    char const* GetOption(char const* key) override;

private:
    using IntCall = int (*)();
    using ArrayCall = int (*)(float*, int);
    using SetCall = int (*)(char const*, char const*);
    using GetCall = char const* (*)(char const*);

    void* m_Handle = nullptr;
    IntCall m_IsConnected = nullptr;
    IntCall m_KeyPressed = nullptr;
    IntCall m_Calibrate = nullptr;
    IntCall m_TriggerMeasurement = nullptr;
    ArrayCall m_GetSpectrum = nullptr;
    ArrayCall m_GetTriStimulus = nullptr;
    SetCall m_SetOption = nullptr;
    GetCall m_GetOption = nullptr;
    std::string m_LoadError;
};

// The library's default file name, looked for in the installation's
// Frameworks folder.
constexpr char const kInstrumentLibraryName[] = "libi1C.so";
// The environment variable that names the library's absolute path instead.
constexpr char const kInstrumentLibraryVariable[] = "QUARRYVIEW_INSTRUMENT_SDK";
// The path to load: $QUARRYVIEW_INSTRUMENT_SDK when set and not empty, else
// kInstrumentLibraryName in the given folder (a POSIX folder path; "" when
// the folder is unknown, which gives "").
std::string InstrumentLibraryPath(std::string const& frameworksFolder);
