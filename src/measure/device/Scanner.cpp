/*
 * Keeps the device list and switches the selection between its entries. CreateScanners fills the
 * list, and SelectScanner then calls Initialize and Finalize on the devices in it, while the
 * selected index itself is held by the caller.
 */
#include "measure/device/Scanner.h"

#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "measure/device/ScannerEyeOnePro.h"

#include <cstring>
#include <new>

CScanner::CScanner() : m_Valid(true)
{
    std::memset(m_Name, 0, sizeof m_Name);
}

void CScanner::SetName(char const* name)
{
    std::memset(m_Name, 0, sizeof m_Name);
    CopyStringField(m_Name, name != nullptr ? name : "", kScannerNameSize);
}

bool CScanner::GetScanResult(CSpectralDataData*)
{
    return true;
}

bool CScannerManager::InsertScanner(int position, CScanner* device)
{
    if (device == nullptr || position < 0 || position > NumberScanners())
        return false;
    return m_Devices.Insert(device, position) >= 0;
}

bool CScannerManager::CreateScanners()
{
    auto* placeholder = new (std::nothrow) CScanner;
    if (placeholder == nullptr)
        return false;
    placeholder->SetName(TranslateMessage("Select Device..."));
    // The base Initialize returns true, so the placeholder can be selected; this flag is what
    // tells it from a real instrument.
    placeholder->SetValid(false);
    if (!InsertScanner(NumberScanners(), placeholder)) {
        delete placeholder;
        return false;
    }
    auto* eyeOne = new (std::nothrow) CScannerEyeOnePro;
    if (eyeOne == nullptr)
        return false;
    if (!InsertScanner(NumberScanners(), eyeOne)) {
        delete eyeOne;
        return false;
    }
    return true;
}

CScanner* CScannerManager::GetScanner(int i)
{
    if (NumberScanners() == 0)
        return nullptr;
    return m_Devices[i < 0 || i >= NumberScanners() ? 0 : i];
}

bool CScannerManager::SelectScanner(int* selection, int n)
{
    if (selection == nullptr)
        return false;
    if (n == *selection)
        return true;
    // The range is tested before GetScanner, which answers a wrong index with device 0: with two
    // devices, n = 2 would otherwise initialise the placeholder.
    if (n < 0 || n >= NumberScanners() || !GetScanner(n)->Initialize())
        return false;
    // A selection outside the list, such as -1, has no device to finalise.
    if (*selection >= 0 && *selection < NumberScanners())
        GetScanner(*selection)->Finalize();
    *selection = n;
    return true;
}
