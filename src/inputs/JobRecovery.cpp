// Jobs cut short by a process that is gone, put right from their records
// when the connection's folders are scanned.
#include "inputs/JobManager.h"

#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "inputs/Connection.h"
#include "inputs/ScanManager.h"
#include "inputs/folders/TransferRecovery.h"

#include <memory>
#include <string>
#include <vector>

void CJobManager::RecoverCutShortTransfers(std::vector<std::string>* done)
{
    if (m_Connection == nullptr)
        return;
    std::vector<std::string> folders{GetImagePath()};
    folders.push_back(m_Connection->OutputPath());
    folders.push_back(m_Connection->BackupPath());
    // The name a page stood under before its temporary: the kind's
    // extension put back on the temporary's stem.
    std::vector<std::unique_ptr<CScanManager>> made = NewScanManagers(1);
    std::shared_ptr<CScanManager> scan;
    if (!made.empty())
        scan = std::move(made.front());
    bool const keep = ExtensionMakesUnique();
    char const* configured = m_Connection->FileExtension();
    std::string const extension = configured != nullptr ? configured : "";
    auto standsFor = [scan, keep, extension](std::string const& stem) -> std::string {
        if (scan == nullptr)
            return "";
        std::vector<std::string> candidates{""};
        if (!extension.empty() && extension != "*")
            candidates.front() = extension[0] == '.' ? extension.substr(1) : extension;
        for (char const* known : {"qvt", "tif", "tiff", "PGB", "pdi", "len", "ras"})
            candidates.push_back(known);
        for (std::string const& ext : candidates) {
            if (ext.empty())
                continue;
            std::string name;
            if (!keep) {
                name = stem + "." + ext;
            } else if (stem.size() > ext.size() &&
                       CompareStrings(stem.c_str() + stem.size() - ext.size(), ext.c_str(), true) == 0) {
                name = stem.substr(0, stem.size() - ext.size()) + "." + stem.substr(stem.size() - ext.size());
            } else {
                continue;
            }
            std::string leaf, parent;
            if (!SplitLastName(name.c_str(), &parent, &leaf))
                leaf = name;
            // The configured extension, else one the kind itself reads.
            if (ext == candidates.front() || scan->AcceptFileName(leaf.c_str(), nullptr))
                return name;
        }
        return "";
    };
    // A page operation or Modify cut short redoes its header edits with the kind's own.
    CConnection* connection = m_Connection;
    CTransferRecovery::SHeaderEdits edits;
    edits.jobAndColor = [this, connection](std::string const& path, std::string const& jobName,
                                           std::string const& colorName) {
        return ChangeJobColorName(connection, path.c_str(), jobName.c_str(), colorName.c_str());
    };
    edits.separations = [this, connection](std::string const& path, int count) {
        return ChangeSepnCount(connection, path.c_str(), count);
    };
    CTransferRecovery::RecoverCutShort(folders, standsFor, done, edits);
}
