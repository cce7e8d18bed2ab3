// Users and their manager.
#include "database/Users.h"

#include "database/DataBase.h"
#include "database/PasswordHash.h"
#include "database/StoredFolders.h"
#include "database/TextFields.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <sodium.h>

#include <cstring>

namespace {

// Byte offsets inside a user record, shared by Store() and Restore() and by both record versions,
// so moving one would misread files already on disk. The three texts are kUserTextSize (128) bytes
// wide and lie end to end: 8 + 128 = 136, 136 + 128 = 264, 264 + 128 = 392. Five single-byte flags
// follow, at 392 to 396.
constexpr int kTag = 0;
constexpr int kID = 4;
constexpr int kUserName = 8;
constexpr int kPassword = 136;
constexpr int kSiteName = 264;
constexpr int kCanDelete = 392;
constexpr int kCanOutput = 393;
constexpr int kReserved1 = 394;
constexpr int kReserved2 = 395;
constexpr int kAdmin = 396;

} // namespace

CUser::CUser()
    : m_Tag(kUserTag)
    , m_ID(-1)
    , m_CanDelete(0)
    , m_CanOutput(0)
    , m_Reserved1(1)
    , m_Reserved2(1)
    , m_Admin(0)
{
    // Clearing the whole arrays leaves each text empty and terminated, so HasPassword() is false
    // until a password is set.
    std::memset(m_UserName, 0, sizeof m_UserName);
    std::memset(m_Password, 0, sizeof m_Password);
    std::memset(m_SiteName, 0, sizeof m_SiteName);
}

bool CUser::SetUserName(char const* name)
{
    return SetTextField(m_UserName, kUserTextSize, name);
}

bool CUser::SetSiteName(char const* name)
{
    return SetTextField(m_SiteName, kUserTextSize, name);
}

bool CUser::SetPassword(char const* password)
{
    if (password == nullptr || password[0] == 0) {
        std::memset(m_Password, 0, sizeof m_Password);
        return true;
    }
    // The hash is made in a local buffer first, so a failure leaves the old password in force.
    char hash[kPasswordHashSize];
    if (!HashPassword(password, hash))
        return false;
    // Only the hash's characters are copied, without a terminator. The zeros written first supply
    // it and remove the tail of a longer earlier value.
    std::memset(m_Password, 0, sizeof m_Password);
    std::memcpy(m_Password, hash, static_cast<size_t>(StringLength(hash)));
    return true;
}

void CUser::LockOut()
{
    // The marker is not empty, so HasPassword() holds and CheckPassword() cannot take its branch
    // that accepts an empty text. The copy includes the terminator.
    std::memset(m_Password, 0, sizeof m_Password);
    std::memcpy(m_Password, kLockedPassword, sizeof kLockedPassword);
}

bool CUser::CheckPassword(char const* password) const
{
    if (password == nullptr)
        password = "";
    // An empty field is settled here and never reaches VerifyPassword(): only the empty text
    // matches it.
    if (!HasPassword())
        return password[0] == 0;
    return VerifyPassword(m_Password, password);
}

void CUser::Store(uint8_t (&rec)[kUserRecordSize]) const
{
    CRecordWriter out(rec, kUserRecordSize);
    // The current tag is written whatever version was read, so a converted user is stored as
    // version 2.
    out.PutI32(kTag, kUserTag);
    out.PutI32(kID, m_ID);
    out.PutText(kUserName, kUserTextSize, m_UserName);
    out.PutText(kPassword, kUserTextSize, m_Password);
    out.PutText(kSiteName, kUserTextSize, m_SiteName);
    out.PutU8(kCanDelete, m_CanDelete);
    out.PutU8(kCanOutput, m_CanOutput);
    out.PutU8(kReserved1, m_Reserved1);
    out.PutU8(kReserved2, m_Reserved2);
    out.PutU8(kAdmin, m_Admin);
}

RecordRestore_Type CUser::Restore(uint8_t const (&rec)[kUserRecordSize])
{
    CRecordReader in(rec, kUserRecordSize);
    int tag = in.GetI32(kTag);
    if (tag != kUserTag && tag != kUserV1Tag)
        return kRestoreInvalid;
    // Fields are gathered in a separate user and copied to this object only at the end, so an
    // invalid record leaves it unchanged.
    CUser user;
    char password[kUserTextSize];
    // The chain stops at the first bad field, and password may then be uninitialised. That is why
    // the branches below test good before they read it.
    bool good = RestoreTextField(in, kUserName, user.m_UserName, kUserTextSize)
        && RestoreTextField(in, kPassword, password, kUserTextSize)
        && RestoreTextField(in, kSiteName, user.m_SiteName, kUserTextSize);
    RecordRestore_Type how = kRestoreOK;
    if (good && tag == kUserV1Tag) {
        // The plain text of an old record is hashed at once and wiped. When
        // the hash fails the user is taken locked, never without a password.
        if (user.SetPassword(password)) {
            how = kRestoreConverted;
        } else {
            user.LockOut();
            how = kRestoreFailed;
        }
    } else if (good) {
        // A version-2 field must be empty or a well-formed hash, so plain text under the new tag
        // is refused. The copy made for a bad field does no more than fill the local user, which
        // is then dropped.
        good = password[0] == 0 || IsPasswordHash(password);
        std::memcpy(user.m_Password, password, sizeof password);
    }
    // Wiped before the return below, so refused records leave no plain text on the stack either.
    // Unlike a plain memset, sodium_memzero is not optimised away.
    sodium_memzero(password, sizeof password);
    if (!good)
        return kRestoreInvalid;
    user.m_ID = in.GetI32(kID);
    user.m_CanDelete = in.GetBool(kCanDelete) ? 1 : 0;
    user.m_CanOutput = in.GetBool(kCanOutput) ? 1 : 0;
    user.m_Reserved1 = in.GetU8(kReserved1);
    user.m_Reserved2 = in.GetU8(kReserved2);
    user.m_Admin = in.GetBool(kAdmin) ? 1 : 0;
    *this = user;
    return how;
}

// ---------------------------------------------------------------------------
// CUserManager

bool CUserManager::Init(CDataBaseBase* database)
{
    m_DataBase = database;
    // The result is not used because it is also false when there are simply no users. LoadFailed()
    // tells that case from a file that could not be read whole.
    Load();
    // A file that did not load whole is not stood in for by the default
    // user, who has no password and every right.
    if (m_Users.LoadFailed())
        return false;
    if (m_Users.Count() > 0)
        return true;
    CUser admin;
    admin.SetUserName(TranslateMessage("Administrator"));
    admin.SetSiteName(TranslateMessage("Local Installation"));
    admin.SetCanDelete(true);
    admin.SetCanOutput(true);
    admin.SetAdmin(true);
    return InsertUser(0, &admin);
}

bool CUserManager::Load()
{
    bool converted = false;
    bool loaded = m_Users.Load(m_DataBase, kUsersFile, &CDataBaseBase::ReadUser, &converted);
    if (m_Users.LoadFailed()) {
        // Nobody logs in on a list that did not load whole.
        for (int i = 0; i < m_Users.Count(); ++i)
            m_Users.Get(i)->LockOut();
        return false;
    }
    // The plain-text passwords of the old file go now (when another instance
    // wrote the file meanwhile, at the next load).
    if (loaded && converted)
        m_Users.Save(m_DataBase, kUsersFile, &CDataBaseBase::WriteUser);
    return loaded;
}

bool CUserManager::Save()
{
    if (m_Users.Save(m_DataBase, kUsersFile, &CDataBaseBase::WriteUser))
        return true;
    if (ChangedElsewhere(m_DataBase)) {
        // Another workstation saved the users since they were read: theirs
        // are taken, and the change made here must be made again.
        CUser const* current = GetCurrentUser();
        // The ID is taken before Init() reloads the list, since the pointer and the index may no
        // longer fit afterwards. For example, if the current user has ID 7 at index 2 and the
        // other workstation deleted index 1, ID 7 is found at index 1 and m_Current follows it.
        int id = current != nullptr ? current->GetID() : -1;
        Init(m_DataBase);
        if (int at = m_Users.IndexOfID(id); at >= 0)
            m_Current = at;
        WarnReloaded("The users were changed on another workstation; they have been reloaded. "
                     "Make your change again.");
    }
    // False even after a good reload, because the caller's change was not stored.
    return false;
}

bool CUserManager::DeleteUsersFile()
{
    return m_DataBase == nullptr || m_DataBase->DeleteUsersFile();
}

bool CUserManager::InsertUser(int position, CUser const* user)
{
    return m_Users.Insert(position, user);
}

void CUserManager::ReplaceUser(int index, CUser const* user)
{
    CUser* stored = m_Users.Get(index);
    if (stored == nullptr || user == nullptr)
        return;
    // The sites must be compared before Replace() overwrites the stored user. The folders are
    // those of the stored ID, not of the incoming one.
    if (CompareStrings(stored->GetSiteName(), user->GetSiteName()) != 0)
        RemoveUserKindFolders(m_DataBase, stored->GetID());
    m_Users.Replace(index, user);
}

bool CUserManager::DeleteUser(int index)
{
    if (index < 1 || index >= m_Users.Count())
        return false;
    // The space goes first, while the index still leads to this user's ID. After Delete() it would
    // name another record or none.
    RemoveUserSpace(m_DataBase, m_Users.Get(index)->GetID());
    return m_Users.Delete(index);
}
