// Jobs cut short by a process that is gone, put right from their records
// when the connection's folders are scanned.
#include "inputs/JobManager.h"

#include "inputs/Connection.h"
#include "inputs/folders/TransferRecovery.h"

#include <string>
#include <vector>

void CJobManager::RecoverCutShortTransfers(std::vector<std::string>* done)
{
    if (m_Connection == nullptr)
        return;
    std::vector<std::string> const folders = SharedFolderPaths();
    // A page operation or Modify cut short redoes its header edits with the kind's own.
    CConnection* connection = m_Connection;
    CTransferRecovery::SHeaderEdits edits;
    edits.jobAndColor = [this, connection](int fd, std::string const& jobName, std::string const& colorName) {
        return ChangeJobColorName(connection, fd, jobName.c_str(), colorName.c_str());
    };
    edits.separations = [this, connection](int fd, int count) { return ChangeSepnCount(connection, fd, count); };
    CTransferRecovery::RecoverCutShort(folders, done, edits);
}
