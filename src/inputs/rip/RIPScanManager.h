// CRIPScanManager: the scan manager of RIP inputs. It lists the ".PGB" files
// of the page-buffer folder (and of its page-setup folders), reads them as
// CRIPPageBuffer, and writes the page-setup folder's name into a page that
// lies in one and names none (the setup the RIP held it under).
#pragma once

#include "inputs/ScanManager.h"

class CRIPScanManager : public CScanManager {
public:
    // A name of at least five characters ending in ".PGB", letters in either case.
    bool AcceptFileName(char const* name, char const* extension) override;
    // A new, unopened CRIPPageBuffer.
    CPageBuffer* NewPageBuffer() override;
    // /PageSetup = the setup's name, inserted after /PageNumber when the
    // header has room for it in its trailing blanks; the file is left as it
    // was otherwise.
    bool SetPageSetup(int fd, char const* setupName) override;
};
