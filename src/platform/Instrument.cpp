#include "platform/Instrument.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// An instrument that is not there: not connected, button never pressed,
// every operation failing.
class CNoInstrumentSDK final : public CInstrumentSDK {
public:
    int IsConnected() override { return kInstrumentNotConnected; }
    int KeyPressed() override { return kInstrumentKeyNotPressed; }
    // Any value but kInstrumentSuccess counts as failure, hence the 1 here and below. The array
    // calls leave the caller's samples untouched.
    int Calibrate() override { return 1; }
    int TriggerMeasurement() override { return 1; }
    int GetSpectrum(float (&)[kInstrumentSpectrumSamples], int) override { return 1; }
    int GetTriStimulus(float (&)[3], int) override { return 1; }
    int SetOption(char const*, char const*) override { return 1; }
    char const* GetOption(char const* key) override
    {
        return key != nullptr && std::strcmp(key, "LastError") == 0 ? "No instrument library is loaded" : "";
    }
};

CNoInstrumentSDK sNoInstrument;
// Never null, so InstalledInstrument can dereference it unchecked. The pointer is not owned:
// whoever installs an SDK keeps it alive while it is installed.
std::atomic<CInstrumentSDK*> sInstalled{&sNoInstrument};

} // namespace

CInstrumentSDK& InstalledInstrument()
{
    return *sInstalled.load();
}

CInstrumentSDK* InstallInstrument(CInstrumentSDK* sdk)
{
    return sInstalled.exchange(sdk != nullptr ? sdk : &sNoInstrument);
}

// ---------------------------------------------------------------------------
// CInstrumentLibrary

CInstrumentLibrary::~CInstrumentLibrary()
{
    Unload();
}

InstrumentLoad_Type CInstrumentLibrary::Load(char const* path)
{
    // A loaded object answers kLoaded whatever path is given, even a different one; call Unload
    // first to switch libraries.
    if (m_Handle != nullptr)
        return InstrumentLoad_Type::kLoaded;
    // The path and stat failures below leave this text empty, so LoadError has something to say
    // only after dlopen or dlsym has failed.
    m_LoadError.clear();
    // Only an absolute path: a bare name would send dlopen searching the
    // library path, and a relative one would depend on the working folder.
    if (path == nullptr || path[0] != '/')
        return InstrumentLoad_Type::kBadPath;
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? InstrumentLoad_Type::kNoFile : InstrumentLoad_Type::kOpenFailed;
    if (!S_ISREG(st.st_mode))
        return InstrumentLoad_Type::kNotRegularFile;

    // Discards an older pending error, so that the text read after a failure belongs to this
    // attempt.
    dlerror();
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        char const* why = dlerror();
        m_LoadError = why != nullptr ? why : "";
        return InstrumentLoad_Type::kOpenFailed;
    }
    // Every name must resolve before any is kept.
    static char const* const kNames[] = {"I1_IsConnected", "I1_KeyPressed", "I1_Calibrate",
                                         "I1_TriggerMeasurement", "I1_GetSpectrum", "I1_GetTriStimulus",
                                         "I1_SetOption", "I1_GetOption"};
    // Filled in the order of kNames, and the casts below rely on the same positions: calls[4] is
    // I1_GetSpectrum and must become an ArrayCall. A change to one list needs the same change in
    // the other.
    void* calls[8];
    for (int i = 0; i < 8; ++i) {
        dlerror();
        calls[i] = dlsym(handle, kNames[i]);
        if (calls[i] == nullptr) {
            char const* why = dlerror();
            // Copied before dlclose, which may replace the text dlerror returned.
            m_LoadError = why != nullptr ? why : kNames[i];
            dlclose(handle);
            return InstrumentLoad_Type::kMissingSymbol;
        }
    }
    m_Handle = handle;
    m_IsConnected = reinterpret_cast<IntCall>(calls[0]);
    m_KeyPressed = reinterpret_cast<IntCall>(calls[1]);
    m_Calibrate = reinterpret_cast<IntCall>(calls[2]);
    m_TriggerMeasurement = reinterpret_cast<IntCall>(calls[3]);
    m_GetSpectrum = reinterpret_cast<ArrayCall>(calls[4]);
    m_GetTriStimulus = reinterpret_cast<ArrayCall>(calls[5]);
    m_SetOption = reinterpret_cast<SetCall>(calls[6]);
    m_GetOption = reinterpret_cast<GetCall>(calls[7]);
    return InstrumentLoad_Type::kLoaded;
}

void CInstrumentLibrary::Unload()
{
    // Makes a second call harmless, as when the destructor follows an explicit Unload.
    if (m_Handle == nullptr)
        return;
    // Nobody may call through the table once the code is gone.
    if (sInstalled.load() == this)
        InstallInstrument(nullptr);
    m_IsConnected = m_KeyPressed = m_Calibrate = m_TriggerMeasurement = nullptr;
    m_GetSpectrum = m_GetTriStimulus = nullptr;
    m_SetOption = nullptr;
    m_GetOption = nullptr;
    dlclose(m_Handle);
    m_Handle = nullptr;
}

int CInstrumentLibrary::IsConnected()
{
    return m_Handle != nullptr ? m_IsConnected() : sNoInstrument.IsConnected();
}

int CInstrumentLibrary::KeyPressed()
{
    return m_Handle != nullptr ? m_KeyPressed() : sNoInstrument.KeyPressed();
}

int CInstrumentLibrary::Calibrate()
{
    return m_Handle != nullptr ? m_Calibrate() : sNoInstrument.Calibrate();
}

int CInstrumentLibrary::TriggerMeasurement()
{
    return m_Handle != nullptr ? m_TriggerMeasurement() : sNoInstrument.TriggerMeasurement();
}

int CInstrumentLibrary::GetSpectrum(float (&spectrum)[kInstrumentSpectrumSamples], int index)
{
    // The array decays to a plain pointer on its way to the library, which is told no length and
    // has to keep to the 36 floats.
    return m_Handle != nullptr ? m_GetSpectrum(spectrum, index) : sNoInstrument.GetSpectrum(spectrum, index);
}

int CInstrumentLibrary::GetTriStimulus(float (&tristimulus)[3], int index)
{
    return m_Handle != nullptr ? m_GetTriStimulus(tristimulus, index)
                               : sNoInstrument.GetTriStimulus(tristimulus, index);
}

int CInstrumentLibrary::SetOption(char const* key, char const* value)
{
    return m_Handle != nullptr ? m_SetOption(key, value) : sNoInstrument.SetOption(key, value);
}

char const* CInstrumentLibrary::GetOption(char const* key)
{
    if (m_Handle == nullptr)
        return sNoInstrument.GetOption(key);
    char const* value = m_GetOption(key);
    // Turns a null from the library into "", which keeps the interface's promise of a non-null
    // text.
    return value != nullptr ? value : "";
}

std::string InstrumentLibraryPath(std::string const& frameworksFolder)
{
    char const* configured = std::getenv(kInstrumentLibraryVariable);
    // The variable's value is returned as it stands; a relative one is turned down later by Load
    // with kBadPath.
    if (configured != nullptr && configured[0] != 0)
        return configured;
    if (frameworksFolder.empty())
        return "";
    std::string path = frameworksFolder;
    // Adds the separator only when it is lacking, so "/opt/Frameworks" and "/opt/Frameworks/" both
    // give "/opt/Frameworks/libi1C.so".
    if (path.back() != '/')
        path += '/';
    return path + kInstrumentLibraryName;
}
