#include "inputs/folders/OperationCommit.h"
#include "inputs/folders/TransferRecords.h"

#include "foundation/Paths.h"
#include "inputs/folders/FolderLayer.h"
#include "platform/FileCalls.h"

#include <algorithm>
#include <cerrno>

COperationCommit::~COperationCommit()
{
    // A record still standing names a commit this object did not see end:
    // with its lock gone the next scan completes it.
    if (m_Fd >= 0)
        PlatformClose(m_Fd);
}

bool COperationCommit::Begin()
{
    if (m_Fd >= 0)
        return true;
    std::string home = m_Home;
    if (home.empty())
        return false;
    if (home.back() != ':')
        home += ':';
    // Held: the results are still being made under the spares named here.
    std::string text = std::string(transfer_records::kRecordMagic) + "H\n";
    for (SStep const& step : m_Steps) {
        text += std::string("P ") + (step.dropSource ? "1" : "0") + (step.copy ? "1" : "0") +
                (step.follows ? "1" : "0") + (step.rewrite ? "1" : "0") + "\n";
        transfer_records::Field(&text, step.job);
        transfer_records::Field(&text, step.temporary);
        transfer_records::Field(&text, step.destination);
        transfer_records::Field(&text, step.source);
        transfer_records::Field(&text, step.jobName);
        transfer_records::Field(&text, step.colorName);
        transfer_records::Field(&text, step.separations >= 0 ? std::to_string(step.separations) : std::string());
    }
    text += "E\n";
    return transfer_records::WriteRecord(text, &m_Record, &m_Fd);
}

bool COperationCommit::Go()
{
    return m_Fd >= 0 && transfer_records::AppendToRecord(m_Fd, "C\n");
}

void COperationCommit::End()
{
    if (m_Fd < 0)
        return;
    std::vector<std::string> folders;
    auto folderOf = [&](std::string const& path) {
        std::string parent, name;
        if (!path.empty() && SplitLastName(path.c_str(), &parent, &name) && !parent.empty() &&
            std::find(folders.begin(), folders.end(), parent) == folders.end())
            folders.push_back(parent);
    };
    for (SStep const& step : m_Steps) {
        folderOf(step.temporary);
        folderOf(step.destination);
        folderOf(step.source);
    }
    transfer_records::CFolderLayer const at(m_Roots);
    bool synced = true;
    for (std::string const& folder : folders) {
        int const err = at.SyncFolder(folder);
        // A folder no root holds was never reached by the steps either.
        synced = synced && (err == 0 || err == EXDEV || err == ENOENT);
    }
    if (!synced) {
        PlatformClose(m_Fd);
        m_Fd = -1;
        return;
    }
    transfer_records::EndRecord(&m_Record, &m_Fd);
}
