#include "inputs/folders/DeleteRecord.h"

#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/TransferRecords.h"
#include "platform/FileCalls.h"

#include <unistd.h>

using transfer_records::Field;

CDeleteRecord::~CDeleteRecord()
{
    if (m_Fd >= 0)
        PlatformClose(m_Fd);
}

void CDeleteRecord::Deletes(std::string path, bool notes)
{
    m_Files.push_back({std::move(path), notes, -1});
}

void CDeleteRecord::Recounts(std::string path, int count)
{
    m_Files.push_back({std::move(path), false, count});
}

void CDeleteRecord::EmptiesFolder(std::string folder)
{
    for (std::string const& one : m_Folders)
        if (one == folder)
            return;
    m_Folders.push_back(std::move(folder));
}

bool CDeleteRecord::Begin(transfer_records::CFolderLayer const& at)
{
    if (m_Fd >= 0)
        return true;
    std::string text = transfer_records::kRecordMagic;
    text += "J\n";
    Field(&text, m_Job);
    Field(&text, "Deleted");
    // Which file each name holds now: the recovery removes (or rewrites)
    // only that very file, and tells another's as another's. A name that
    // cannot be opened as a plain file is given no identity: nothing of it
    // is ever taken for the job's. Its status change goes after the list,
    // where a reader that knows only the six fields passes it over: only it
    // shows a page written again in place with its times kept.
    std::string changes;
    size_t index = 0;
    auto identity = [&](std::string const& path) {
        int const fd = at.OpenRegular(path, false);
        transfer_records::SRecordIdentity read;
        bool const known = fd >= 0 && transfer_records::IdentityRead(fd, &read);
        if (fd >= 0)
            close(fd);
        std::string fields;
        for (std::string const* value : {&read.device, &read.inode, &read.fileSystem, &read.birth, &read.size,
                                         &read.modified})
            Field(&fields, known ? *value : "");
        if (known) {
            changes += "U " + std::to_string(index) + "\n";
            Field(&changes, read.changed);
        }
        ++index;
        return fields;
    };
    for (SFile const& file : m_Files) {
        if (file.count >= 0) {
            text += "Q\n";
            Field(&text, file.path);
            Field(&text, std::to_string(file.count));
        } else {
            text += file.notes ? "D 1\n" : "D 0\n";
            Field(&text, file.path);
        }
        text += identity(file.path);
    }
    for (std::string const& folder : m_Folders) {
        text += "Z\n";
        Field(&text, folder);
    }
    text += "E\n";
    text += changes;
    return transfer_records::WriteRecord(text, &m_Record, &m_Fd);
}

bool CDeleteRecord::Removed(std::string const& path)
{
    if (m_Fd < 0)
        return false;
    for (size_t i = 0; i < m_Files.size(); ++i)
        if (m_Files[i].count < 0 && m_Files[i].path == path)
            return transfer_records::AppendToRecord(m_Fd, "X " + std::to_string(i) + "\n");
    return false;
}

void CDeleteRecord::End(bool synced)
{
    if (m_Fd < 0)
        return;
    if (synced) {
        transfer_records::EndRecord(&m_Record, &m_Fd);
        return;
    }
    PlatformClose(m_Fd);
    m_Fd = -1;
}
