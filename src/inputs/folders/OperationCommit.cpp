#include "inputs/folders/OperationCommit.h"
#include "inputs/folders/TransferRecords.h"

#include "foundation/Paths.h"
#include "inputs/folders/FolderLayer.h"
#include "platform/FileCalls.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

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

namespace {

// The folder an item lies in ("" for none), as the record names it.
std::string FolderOf(std::string const& path)
{
    std::string parent, name;
    return !path.empty() && SplitLastName(path.c_str(), &parent, &name) ? parent : std::string();
}

void AddOnce(std::vector<std::string>* list, std::string const& item)
{
    if (!item.empty() && std::find(list->begin(), list->end(), item) == list->end())
        list->push_back(item);
}

} // namespace

int COperationCommit::MakeResultsDurable() const
{
    // Each result's bytes, by the file its name holds (a writer's own sync
    // found them clean already), then the names of all of them: a power cut
    // after the mark finds every result whole under the name the record
    // gives it, never a name over nothing or over bytes the disk never got.
    transfer_records::CFolderLayer const at(m_Roots);
    std::vector<std::string> folders;
    for (SStep const& step : m_Steps) {
        if (step.temporary.empty())
            continue;
        int const fd = at.OpenRegular(step.temporary, false);
        if (fd < 0)
            return errno != 0 ? errno : ENOENT;
        int const err = PlatformSync(fd) == 0 ? 0 : errno;
        close(fd);
        if (err != 0)
            return err;
        AddOnce(&folders, FolderOf(step.temporary));
    }
    for (std::string const& folder : folders)
        if (int const err = at.SyncFolder(folder))
            return err;
    return 0;
}

bool COperationCommit::Go(int* results)
{
    if (results != nullptr)
        *results = 0;
    if (m_Fd < 0)
        return false;
    if (int const err = MakeResultsDurable()) {
        if (results != nullptr)
            *results = err;
        return false;
    }
    m_Began = transfer_records::AppendToRecord(m_Fd, "C\n");
    return m_Began;
}

void COperationCommit::End()
{
    if (m_Fd < 0)
        return;
    std::vector<std::string> folders;
    for (SStep const& step : m_Steps) {
        AddOnce(&folders, FolderOf(step.temporary));
        AddOnce(&folders, FolderOf(step.destination));
        AddOnce(&folders, FolderOf(step.source));
    }
    transfer_records::CFolderLayer const at(m_Roots);
    bool synced = true;
    // A header rewritten in place is redone by the next scan only while the
    // record stands: it is on disk before the record goes. (A step given up
    // left no file at its name to sync.)
    for (SStep const& step : m_Steps) {
        if (!m_Began || (!step.rewrite && step.separations < 0))
            continue;
        int const fd = at.OpenRegular(step.destination, false);
        if (fd < 0) {
            synced = synced && (errno == ENOENT || errno == EXDEV);
            continue;
        }
        synced = PlatformSync(fd) == 0 && synced;
        close(fd);
    }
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
