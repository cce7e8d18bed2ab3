/*
 * Holds the settings a TIFF input adds to a folder input: their place in the stored record, their
 * checks, and the managers made for the input. Storing and loading run the folder input's part
 * first and then one shared field list. Objects are made without exceptions on exhausted memory,
 * so callers must expect null.
 */
#include "inputs/tiff/TIFFConnection.h"

#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionRecord.h"
#include "inputs/tiff/TIFFAccessManager.h"
#include "inputs/tiff/TIFFJobManager.h"

#include <new>

// One list serves both directions: C is const when storing and mutable when loading, so the
// offsets cannot drift apart between writer and reader.
template <class IO, class C>
void CTIFFConnection::KindFields(IO& io, C& c)
{
    io.I32(880, c.m_FilterID);
    io.I32(884, c.m_JobNameTag);
    io.Text(888, 5, c.m_FileExtension);
}

CTIFFConnection::CTIFFConnection() : CSTDConnection(kTIFFKindCode) {}

CTIFFConnection::~CTIFFConnection() = default;

CConnection* CTIFFConnection::create() const { return new (std::nothrow) CTIFFConnection; }

CConnection* CTIFFConnection::clone() const { return new (std::nothrow) CTIFFConnection(*this); }

void CTIFFConnection::StoreFields(CConnectionFieldWriter& io) const
{
    CSTDConnection::StoreFields(io);
    KindFields(io, *this);
}

void CTIFFConnection::LoadFields(CConnectionFieldReader& io)
{
    CSTDConnection::LoadFields(io);
    KindFields(io, *this);
}

bool CTIFFConnection::SetFileExtension(char const* extension)
{
    // Null counts as the empty text, which is accepted.
    std::string text = extension != nullptr ? extension : "";
    if (text.size() > size_t(kTIFFExtensionMax))
        return false;
    m_FileExtension = text;
    return true;
}

bool CTIFFConnection::ValidData() const
{
    // Looser than ValidateData: an input with no filter chosen passes here but is refused there.
    return CSTDConnection::ValidData() && KindCode() == kTIFFKindCode && m_FilterID >= kNoJobNameFilter &&
           m_JobNameTag >= 0 && m_FileExtension.size() <= size_t(kTIFFExtensionMax);
}

bool CTIFFConnection::ValidateData() { return ValidateData(nullptr, nullptr, nullptr); }

bool CTIFFConnection::ValidateData(char const* noFolderText, char const* missingFolderText,
                                   char const* invalidFolderPrefix)
{
    if (!CSTDConnection::ValidateData(noFolderText, missingFolderText, invalidFolderPrefix))
        return false;
    // Only the first problem is shown; a missing filter hides a bad tag.
    char const* problem = nullptr;
    if (m_FilterID == kNoJobNameFilter)
        problem = "Please select a Filter.";
    else if (m_JobNameTag < 0)
        problem = "Job Name Tag must be non-negative.";
    if (problem == nullptr)
        return true;
    SetValid(false);
    CWarningDialog::DisplayWarning(TranslateMessage(problem));
    return false;
}

CJobManager* CTIFFConnection::NewJobManager(CDiskGarbageCollectorBase* diskCache)
{
    return new (std::nothrow) CTIFFJobManager(diskCache);
}

CAccessManager* CTIFFConnection::NewAccessManager(CDataBaseBase* db)
{
    auto* access = new (std::nothrow) CTIFFAccessManager;
    // Only the access part is given the store; it passes it on to the setup list before working
    // with it.
    if (access != nullptr)
        access->Access().SetDataBase(db);
    return access;
}
