// Measuring devices: the interface every device implements, and the list the
// user chooses devices from. The list starts with a placeholder, "Select
// Device...", which cannot measure (its valid flag is false), followed by
// the supported devices.
//
// How a device is driven: it is initialised when the user selects it (false
// refuses the selection) and finalised when another replaces it; one of the
// four scan operations runs an interactive measurement and, only when it
// returns true, GetScanResult copies the reading into a colour. Prompts poll
// IsScanComplete while they wait.
#pragma once

#include "foundation/BKWArray.h"

class CSpectralDataData;

constexpr int kScannerNameSize = 64; // field width, terminator included

class CScanner {
public:
    // No name, valid.
    CScanner();
    virtual ~CScanner() = default;
    CScanner(CScanner const&) = delete;
    CScanner& operator=(CScanner const&) = delete;

    char const* Name() const { return m_Name; }
    // Cut to 63 bytes on a character boundary.
    void SetName(char const* name);
    bool Valid() const { return m_Valid; }
    void SetValid(bool valid) { m_Valid = valid; }

    // The base answers every operation with true and never changes a colour.
    virtual bool Initialize() { return true; }
    virtual bool Finalize() { return true; }
    // A printed patch (reflectance).
    virtual bool ScanColor() { return true; }
    // A printed tint patch for dot gain (reflectance).
    virtual bool ScanDotGain() { return true; }
    // Light emitted by the screen.
    virtual bool ScanView() { return true; }
    // The ambient light.
    virtual bool ScanLight() { return true; }
    // The user started the reading on the instrument.
    virtual bool IsScanComplete() { return true; }
    // The last reading into the colour's 36 samples (flags, name and gains
    // untouched).
    virtual bool GetScanResult(CSpectralDataData* color);

private:
    char m_Name[kScannerNameSize];
    bool m_Valid;
};

class CScannerManager {
public:
    CScannerManager() = default;
    ~CScannerManager() = default; // the list deletes its devices
    CScannerManager(CScannerManager const&) = delete;
    CScannerManager& operator=(CScannerManager const&) = delete;

    // The manager owns the device once this returns true. False for a
    // position outside 0..count or without memory.
    bool InsertScanner(int position, CScanner* device);
    // Appends the placeholder and the EyeOne Pro. False as soon as one cannot
    // be added; those added stay.
    bool CreateScanners();
    int NumberScanners() const { return m_Devices.GetCount(); }
    // Device i; the first device (the placeholder) for an index outside the
    // list; null when the list is empty.
    CScanner* GetScanner(int i);

    // Makes device n the one selected in *selection: nothing when it already
    // is; otherwise n is initialised, and only when that succeeds the device
    // it replaces is finalised and *selection becomes n. False when the
    // selection stays as it was: n lies outside the list or refused.
    bool SelectScanner(int* selection, int n);

private:
    CBKWList<CScanner*> m_Devices;
};
