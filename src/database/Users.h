// Users: who may log in, with which password, at which site and with which
// rights.
//
// Stored as 400-byte QVUU records in QVUser.data of the system space, record
// i = user i. Version 2 (tag "UV", 2) keeps the password as a salted Argon2id
// hash (PasswordHash.h) in the 128-byte field where version 1 kept the plain
// text; version-1 records are hashed as they load and the file is rewritten
// at once, so the plain text leaves the disk.
#pragma once

#include "database/IDRecordList.h"
#include "database/Records.h"

#include <cstdint>

class CDataBaseBase;

constexpr int kUserTag = RecordTag('U', 'V', 2);
constexpr int kUserV1Tag = RecordTag('U', 'V', 1);
constexpr int kUserTextSize = 128; // each text field, terminator included
// The password field of a locked-out user: neither empty nor a hash.
constexpr char kLockedPassword[] = "!";

class CUser {
public:
    CUser();

    int GetID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    char const* GetUserName() const { return m_UserName; }
    // The text setters refuse (false, nothing changed) a text of more than
    // 127 bytes: a cut name could name another user or site.
    bool SetUserName(char const* name);
    char const* GetSiteName() const { return m_SiteName; }
    bool SetSiteName(char const* name);

    // The stored form of the password: its hash, or empty for no password.
    char const* GetPassword() const { return m_Password; }
    // Hashes the password; an empty text removes it. False (nothing changed)
    // when hashing fails.
    bool SetPassword(char const* password);
    bool HasPassword() const { return m_Password[0] != 0; }
    // Whether the text is this user's password; without a password only the
    // empty text is.
    bool CheckPassword(char const* password) const;
    // No text verifies any more (the empty one neither) until a new password
    // is set; a stored record in this state does not load.
    void LockOut();

    bool GetCanDelete() const { return m_CanDelete != 0; }
    void SetCanDelete(bool on) { m_CanDelete = on ? 1 : 0; }
    bool GetCanOutput() const { return m_CanOutput != 0; }
    void SetCanOutput(bool on) { m_CanOutput = on ? 1 : 0; }
    // Approve and reject: the two bytes after the output right (on for a new user).
    bool GetCanApprove() const { return m_Reserved1 != 0; }
    void SetCanApprove(bool on) { m_Reserved1 = on ? 1 : 0; }
    bool GetCanReject() const { return m_Reserved2 != 0; }
    void SetCanReject(bool on) { m_Reserved2 = on ? 1 : 0; }
    bool GetAdmin() const { return m_Admin != 0; }
    void SetAdmin(bool on) { m_Admin = on ? 1 : 0; }

    int Tag() const { return m_Tag; }
    void Store(uint8_t (&rec)[kUserRecordSize]) const;
    // Takes a version-2 record, or converts a version-1 record by hashing its
    // plain-text password (kRestoreFailed, the user locked out, when the hash
    // fails). Other tags, unterminated texts and malformed hashes are invalid.
    RecordRestore_Type Restore(uint8_t const (&rec)[kUserRecordSize]);

private:
    int m_Tag;
    int m_ID;
    char m_UserName[kUserTextSize];
    char m_Password[kUserTextSize];
    char m_SiteName[kUserTextSize];
    uint8_t m_CanDelete;
    uint8_t m_CanOutput;
    uint8_t m_Reserved1;
    uint8_t m_Reserved2;
    uint8_t m_Admin;
};

class CUserManager {
public:
    CUserManager() = default;
    CUserManager(CUserManager const&) = delete;
    CUserManager& operator=(CUserManager const&) = delete;

    // Attaches the store and loads; without users, the default user
    // ("Administrator" at "Local Installation", no password, every right) at
    // position 0, in memory only. False when that insertion fails, and when
    // the load failed: then no default stands in.
    bool Init(CDataBaseBase* database);
    // True when at least one user was read and every record read could be
    // taken. A failed load changes nothing on disk: a record that cannot be
    // read leaves the list empty; one whose old plain-text password cannot
    // be hashed now leaves the list with every user locked out.
    bool Load();
    // Rewrites QVUser.data; the old file stays when a write fails, and after
    // a failed load nothing is written (false).
    bool Save();
    bool DeleteUsersFile();

    bool InsertUser(int position, CUser const* user);
    int NewUserID() { return m_Users.NewID(); }
    // Overwrites user i; when its site changes, the per-kind caches of the
    // user's space go first. Ignored out of range.
    void ReplaceUser(int index, CUser const* user);
    // Indexes 1..count-1 (the first user stays): removes the user's whole
    // space and the record.
    bool DeleteUser(int index);

    // Null out of range.
    CUser* GetUser(int index) const { return m_Users.Get(index); }
    int NumberUsers() const { return m_Users.Count(); }
    int CurrentUserIndex() const { return m_Current; }
    void SetCurrentUserIndex(int index) { m_Current = index; }
    CUser* GetCurrentUser() const { return m_Users.Get(m_Current); }

private:
    CDataBaseBase* m_DataBase = nullptr;
    int m_Current = 0;
    CIDRecordList<CUser> m_Users;
};
