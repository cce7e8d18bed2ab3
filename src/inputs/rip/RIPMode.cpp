#include "inputs/rip/RIPMode.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/LockedFiles.h"

#include <string>

int CRIPMode::GetRIPMode(char const* folder)
{
    std::string path = std::string(folder != nullptr ? folder : "") + kRIPHoldFile;
    return FileExists(path.c_str()) ? kRIPModeHeld : kRIPModeDirect;
}

int CRIPMode::SetRIPMode(char const* folder, int mode)
{
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("This is for Advanced Users only, do you wish to continue?")))
        return 0;
    std::string path = std::string(folder != nullptr ? folder : "") + kRIPHoldFile;
    bool const there = FileExists(path.c_str());
    if (mode == kRIPModeHeld) {
        if (!there && !CreateEmptyFile(path.data()))
            return 0;
    } else if (there && !DeletePath(path.c_str())) {
        return 0;
    }
    return mode;
}

bool CRIPMode::LockRIP(char const* folder, CFileIO* lock)
{
    std::string path = std::string(folder != nullptr ? folder : "") + kRIPLockFile;
    std::string question = "Another user of ";
    question += ProgramName();
    question += " is currently using the RIP. Do you want to re-try?";
    return WaitForLockedFile(path, lock, question, kRIPLockRetryTicks);
}
