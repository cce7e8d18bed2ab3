// CRIPMode: what every RIP-kind object (the RIP input, its page-setup lists)
// can do with the RIP's page-buffer folder, and the marker by which callers
// tell a RIP input apart (dynamic_cast<CRIPMode*>). None of it uses state of
// the object.
//
// Hold mode: the file "BKWHold.txt" in the page-buffer folder tells the RIP
// to hold the pages it rasterises there for inspection (mode 2, held);
// without it the RIP passes them on (mode 1, direct). The RIP reads the
// file; we only create or remove it.
//
// The RIP lock: "BKWHold.lck" in the page-buffer folder, held open under an
// open-file-description lock (inputs/LockedFiles.h) by whichever workstation
// is driving the RIP or reading its control files. It lasts as long as the
// caller's CFileIO keeps the file open; a file left behind by a workstation
// that died blocks nobody.
//
// Both files are reached through a folder layer over the page-buffer folder
// (inputs/folders/FolderLayer.h): a link put in the place of either is never
// followed.
#pragma once

class CFileIO;

enum RIPMode_Type { kRIPModeUnknown = 0, kRIPModeDirect = 1, kRIPModeHeld = 2 };

constexpr char const kRIPHoldFile[] = "BKWHold.txt";
constexpr char const kRIPLockFile[] = "BKWHold.lck";
// How many ticks (1/60 s) LockRIP waits before asking the operator.
constexpr unsigned kRIPLockRetryTicks = 600;

class CRIPMode {
public:
    CRIPMode() = default;
    ~CRIPMode() = default;

    // 2 when a plain file "BKWHold.txt" lies in the folder (an HFS path ending in ":"),
    // else 1.
    static int GetRIPMode(char const* folder);
    // After the operator confirms (OK/Cancel), makes the mode so: 2 creates
    // "BKWHold.txt" when missing, any other mode removes it when present.
    // The mode now in effect, or 0 when the operator cancelled or the file
    // could not be created or removed (nothing changed then). Something other
    // than a plain file in its place (a link) is refused for mode 2, with
    // the folder named; any other mode removes the name itself.
    static int SetRIPMode(char const* folder, int mode);
    // Takes the RIP lock into lock; true once held. While another holds it,
    // keeps trying and asks the operator after every kRIPLockRetryTicks
    // whether to go on; false when the operator gives up. False at once,
    // with the folder named, when something other than a plain file (a link)
    // stands in the lock file's place, and, with the cause and the folder,
    // when the lock file cannot be made or opened for any other cause than
    // another's lock (the folder missing or unreadable, no permission).
    static bool LockRIP(char const* folder, CFileIO* lock);
};
