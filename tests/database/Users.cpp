// Users: IDs and the default user, the stored layout, password hashes and
// the conversion of plain-text records, and the folder clean-up.
#include "database/Users.h"
#include "database/DataBase.h"
#include "database/PasswordHash.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks CUser and CUserManager together with the files they leave on disk. The fixture lowers the
// password hash limits and deletes the users file before each test, then resets the limits
// afterwards. Tests write records directly through CDataBase, let a manager load them in Init, and
// compare the users in memory with the bytes in the file. A load that fails has to leave the file
// as it was and make later saves fail too. The last tests build a user's folder tree and check
// which parts go when the user is deleted or moves to another site.
class UsersTest : public testing::Test {
protected:
    // Fast hashes; verification reads the limits from each hash.
    void SetUp() override
    {
        SetPasswordHashLimits(1, 8192);
        db.DeleteUsersFile();
    }
    void TearDown() override { ResetPasswordHashLimits(); }

    // An ID of -1 asks the manager for a new one when the user is inserted, while any other ID
    // used here is kept.
    CUser MakeUser(char const* name, char const* site, int id = -1)
    {
        CUser user;
        user.SetUserName(name);
        user.SetSiteName(site);
        user.SetID(id);
        return user;
    }

    // The vector position becomes the record number, and stored records beyond its end remain. A
    // test that calls this twice passes the longer list second, so nothing of the first list is
    // left over.
    void WriteRecords(std::vector<CUser> const& users)
    {
        uint8_t rec[kUserRecordSize];
        for (size_t i = 0; i < users.size(); ++i) {
            users[i].Store(rec);
            ASSERT_TRUE(db.WriteUser(rec, static_cast<int>(i)));
        }
    }

    // A version-1 record as the earlier program wrote it.
    static void V1Record(uint8_t (&rec)[kUserRecordSize], char const* name, char const* password)
    {
        CRecordWriter out(rec, kUserRecordSize);
        out.PutI32(0, kUserV1Tag);
        // The ID is fixed, so records that one test makes with this helper share ID 7 and have to
        // be told apart by name or position.
        out.PutI32(4, 7);
        out.PutText(8, 128, name);
        // Version 1 holds the password as plain text at the offset where version 2 keeps the hash,
        // so the tag alone tells which of the two the field contains.
        out.PutText(136, 128, password);
        out.PutText(264, 128, "Night shift");
        out.PutU8(392, 1);
        out.PutU8(394, 1);
        out.PutU8(395, 1);
    }

    fs::path UserFile() { return SysPosix(db, kUsersFile); }

    CDataBase db;
};

TEST_F(UsersTest, FreshStartGivesTheUnsavedAdministrator)
{
    CUserManager users;
    ASSERT_TRUE(users.Init(&db));
    ASSERT_EQ(users.NumberUsers(), 1);
    CUser* admin = users.GetUser(0);
    EXPECT_STREQ(admin->GetUserName(), "Administrator");
    EXPECT_STREQ(admin->GetSiteName(), "Local Installation");
    EXPECT_EQ(admin->GetID(), 0);
    EXPECT_FALSE(admin->HasPassword());
    // A user without a password is let in with the empty text and with nothing else.
    EXPECT_TRUE(admin->CheckPassword(""));
    EXPECT_FALSE(admin->CheckPassword("guess"));
    EXPECT_TRUE(admin->GetCanDelete() && admin->GetCanOutput() && admin->GetAdmin());
    uint8_t rec[kUserRecordSize];
    EXPECT_FALSE(db.ReadUser(rec, 0)) << "the default is not saved";
    // The default user has ID 0 and counts as taken, so the next free ID is 1.
    EXPECT_EQ(users.NewUserID(), 1);
}

TEST_F(UsersTest, StoredLayoutIsByteExact)
{
    CUser user = MakeUser("anna", "Press room", 0x1234);
    user.SetCanOutput(true);
    user.SetAdmin(true);
    ASSERT_TRUE(user.SetPassword("plate-42"));
    uint8_t rec[kUserRecordSize];
    user.Store(rec);
    // 0x55 is 'U', 0x56 is 'V', and the lower half is layout version 2.
    EXPECT_EQ(GetLE32At(rec, 0), 0x55560002);
    EXPECT_EQ(GetLE32At(rec, 4), 0x1234);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 8), "anna");
    // rfind with start position 0 can match at the beginning alone, so this tests for the prefix
    // that marks an Argon2id hash.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 136)).rfind("$argon2id$", 0), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 264), "Press room");
    uint8_t const flags[] = {0, 1, 1, 1, 1, 0, 0, 0};
    // Takes the whole range from 392 to 399, so the zero bytes after the flags are fixed as well.
    EXPECT_EQ(std::vector<uint8_t>(rec + 392, rec + 400), std::vector<uint8_t>(flags, flags + 8));

    CUser back;
    ASSERT_EQ(back.Restore(rec), kRestoreOK);
    EXPECT_EQ(back.GetID(), 0x1234);
    EXPECT_STREQ(back.GetSiteName(), "Press room");
    EXPECT_TRUE(back.CheckPassword("plate-42"));
    EXPECT_FALSE(back.GetCanDelete());
    EXPECT_TRUE(back.GetCanOutput() && back.GetAdmin());
}

TEST_F(UsersTest, PasswordIsStoredOnlyAsSaltedHash)
{
    CUser a = MakeUser("a", "s");
    CUser b = MakeUser("b", "s");
    ASSERT_TRUE(a.SetPassword("Tr1cky pass"));
    ASSERT_TRUE(b.SetPassword("Tr1cky pass"));
    EXPECT_STRNE(a.GetPassword(), "Tr1cky pass");
    // Looks for a piece of the password too, which would show up if the text were merely wrapped
    // or extended.
    EXPECT_EQ(std::string(a.GetPassword()).find("Tr1cky"), std::string::npos);
    EXPECT_STRNE(a.GetPassword(), b.GetPassword()) << "each hash has its own salt";
    EXPECT_TRUE(a.CheckPassword("Tr1cky pass"));
    // A change of case, an empty text and a trailing blank must each fail, so the password is
    // compared exactly as typed.
    EXPECT_FALSE(a.CheckPassword("tr1cky pass"));
    EXPECT_FALSE(a.CheckPassword(""));
    EXPECT_FALSE(a.CheckPassword("Tr1cky pass "));

    CUserManager users;
    users.Init(&db);
    ASSERT_TRUE(users.InsertUser(0, &a));
    ASSERT_TRUE(users.Save());
    // Searches the raw file after the save, since checking the object alone would not show what
    // reached the disk.
    EXPECT_FALSE(FileContains(UserFile(), "Tr1cky"));

    // An empty password removes the hash instead of hashing an empty text, so HasPassword turns
    // false.
    ASSERT_TRUE(a.SetPassword(""));
    EXPECT_FALSE(a.HasPassword());
    EXPECT_TRUE(a.CheckPassword(""));
}

TEST_F(UsersTest, VersionOneRecordsAreHashedOnLoadAndTheFileRewritten)
{
    uint8_t rec[kUserRecordSize];
    V1Record(rec, "olaf", "sesame-99");
    ASSERT_TRUE(db.WriteUser(rec, 0));
    V1Record(rec, "kiosk", "");
    ASSERT_TRUE(db.WriteUser(rec, 1));
    // Confirms that the plain text is on disk beforehand; otherwise its absence after the load
    // would prove nothing.
    ASSERT_TRUE(FileContains(UserFile(), "sesame-99"));

    CUserManager users;
    // Init reads the old records, hashes their passwords and writes the file again, with no call
    // to Save from here.
    ASSERT_TRUE(users.Init(&db));
    ASSERT_EQ(users.NumberUsers(), 2);
    CUser* olaf = users.GetUser(0);
    EXPECT_STREQ(olaf->GetUserName(), "olaf");
    EXPECT_STREQ(olaf->GetSiteName(), "Night shift");
    EXPECT_EQ(olaf->GetID(), 7);
    EXPECT_TRUE(olaf->GetCanDelete());
    EXPECT_TRUE(olaf->CheckPassword("sesame-99"));
    EXPECT_STRNE(olaf->GetPassword(), "sesame-99");
    // An empty old password becomes no password, not a hash of the empty text.
    EXPECT_FALSE(users.GetUser(1)->HasPassword());

    EXPECT_FALSE(FileContains(UserFile(), "sesame-99")) << "the plain text left the disk";
    ASSERT_TRUE(db.ReadUser(rec, 0));
    EXPECT_EQ(GetLE32At(rec, 0), kUserTag);
    CUserManager again;
    ASSERT_TRUE(again.Init(&db));
    // The second manager reads version-2 records, so the password must match the stored hash
    // without another conversion.
    EXPECT_TRUE(again.GetUser(0)->CheckPassword("sesame-99"));
}

TEST_F(UsersTest, ARecordThatCannotBeReadFailsTheLoadAndStaysOnDisk)
{
    struct SCase {
        char const* what;
        // Which of the three records is spoiled. Position 0 matters on its own, since a failure on
        // the very first record could be mistaken for an empty file and bring in the default user.
        int position;
        void (*spoil)(uint8_t*);
    } const cases[] = {
        {"another tag version", 1, [](uint8_t* r) { PutLE32At(r, 0, RecordTag('U', 'V', 9)); }},
        {"another tag version first", 0, [](uint8_t* r) { PutLE32At(r, 0, RecordTag('U', 'V', 9)); }},
        {"unterminated name", 1, [](uint8_t* r) { std::memset(r + 8, 'n', 128); }},
        // Plain text in a version-2 password field is never taken as a hash.
        {"malformed hash", 1, [](uint8_t* r) { std::memcpy(r + 136, "letmein", 8); }},
    };
    for (SCase const& c : cases) {
        db.DeleteUsersFile();
        CUser admin = MakeUser("chief", "s", 0);
        admin.SetAdmin(true);
        ASSERT_TRUE(admin.SetPassword("chief-pass"));
        CUser operatorUser = MakeUser("op", "s", 1);
        uint8_t rec[kUserRecordSize];
        // Writes the administrator and then the operator twice. With position 1 spoiled there are
        // good records on both sides, and none of the three may be loaded.
        for (int i = 0; i < 3; ++i) {
            (i == 0 ? admin : operatorUser).Store(rec);
            if (i == c.position)
                c.spoil(rec);
            ASSERT_TRUE(db.WriteUser(rec, i));
        }
        // Taken after the spoiled record is written, so the comparison at the end covers its
        // damaged bytes as well.
        std::vector<uint8_t> before = FileBytes(UserFile());

        CUserManager users;
        EXPECT_FALSE(users.Init(&db)) << c.what;
        EXPECT_EQ(users.NumberUsers(), 0) << c.what << ": nothing loads, no default stands in";
        EXPECT_FALSE(users.Save()) << c.what;
        CUser added = MakeUser("new", "s");
        // Adding a user still works in memory. Save has to keep refusing, because the list in
        // memory lacks the records that could not be read.
        ASSERT_TRUE(users.InsertUser(0, &added));
        EXPECT_FALSE(users.Save()) << c.what;
        EXPECT_EQ(FileBytes(UserFile()), before) << c.what << ": the record survives load and save";
    }
}

// A users file that cannot be read at all is no missing file: nobody stands
// in for the users it holds, and nothing is written over it.
TEST_F(UsersTest, AUsersFileThatCannotBeReadAtAllLetsNobodyInAndStays)
{
    CUser chief = MakeUser("chief", "s", 0);
    uint8_t rec[kUserRecordSize];
    chief.Store(rec);
    ASSERT_TRUE(db.WriteUser(rec, 0));
    // A readable file is needed first: the second case is this one without its last three bytes.
    std::vector<uint8_t> good = FileBytes(UserFile());
    struct SCase {
        char const* what;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {"not a data file", {'u', 's', 'e', 'r', 's', '\n'}},
        {"cut in its map", std::vector<uint8_t>(good.begin(), good.end() - 3)},
    };
    for (SCase const& c : cases) {
        // The stream is a temporary, so it is closed at the end of the statement and the bytes are
        // in the file before Init reads it.
        std::ofstream(UserFile(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<char const*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        CUserManager users;
        EXPECT_FALSE(users.Init(&db)) << c.what;
        EXPECT_EQ(users.NumberUsers(), 0) << c.what << ": no default user stands in";
        CUser added = MakeUser("new", "s");
        ASSERT_TRUE(users.InsertUser(0, &added));
        EXPECT_FALSE(users.Save()) << c.what;
        // Compared with the damaged bytes, not with the good file: neither the load nor the
        // refused save may repair or replace them.
        EXPECT_EQ(FileBytes(UserFile()), c.bytes) << c.what;
    }
}

TEST_F(UsersTest, AConversionThatCannotHashChangesNothingAndLetsNobodyIn)
{
    uint8_t rec[kUserRecordSize];
    V1Record(rec, "olaf", "sesame-99");
    ASSERT_TRUE(db.WriteUser(rec, 0));
    V1Record(rec, "kiosk", "");
    ASSERT_TRUE(db.WriteUser(rec, 1));
    V1Record(rec, "ada", "lovelace-1");
    ASSERT_TRUE(db.WriteUser(rec, 2));
    std::vector<uint8_t> before = FileBytes(UserFile());

    // olaf's hash is made, ada's fails (kiosk has no password to hash).
    InjectPasswordHashFailure(1, 1);
    CUserManager users;
    EXPECT_FALSE(users.Init(&db));
    // Switches the injected failure off before the checks, so the refused passwords below come
    // from the state the load left behind.
    InjectPasswordHashFailure(0, 0);
    EXPECT_EQ(FileBytes(UserFile()), before) << "nothing on disk changes";
    ASSERT_EQ(users.NumberUsers(), 3) << "the loaded users stay, no default administrator";
    struct {
        char const* name;
        char const* password;
    } const tries[] = {{"olaf", "sesame-99"}, {"kiosk", ""}, {"ada", "lovelace-1"}, {"ada", ""}};
    for (auto const& t : tries) {
        CUser* user = nullptr;
        for (int i = 0; i < users.NumberUsers(); ++i) {
            // Searched by name because the three records share one ID.
            if (std::string(users.GetUser(i)->GetUserName()) == t.name)
                user = users.GetUser(i);
        }
        ASSERT_NE(user, nullptr) << t.name;
        // This holds for kiosk too, whose record has no password. Otherwise a failed conversion
        // would let anyone in as kiosk with an empty text.
        EXPECT_TRUE(user->HasPassword()) << t.name;
        EXPECT_FALSE(user->CheckPassword(t.password)) << t.name << " with \"" << t.password << "\"";
    }
    // Saving now would write the locked users over the old passwords, which are still needed for
    // the next attempt.
    EXPECT_FALSE(users.Save());
    EXPECT_EQ(FileBytes(UserFile()), before);

    // Once hashing works the conversion goes through.
    CUserManager again;
    // This works because the first attempt left the version-1 file intact, so the conversion can
    // start again from the plain text.
    ASSERT_TRUE(again.Init(&db));
    ASSERT_EQ(again.NumberUsers(), 3);
    EXPECT_TRUE(again.GetUser(2)->CheckPassword("lovelace-1"));
    EXPECT_TRUE(again.GetUser(1)->CheckPassword(""));
    EXPECT_FALSE(FileContains(UserFile(), "lovelace-1"));
}

TEST_F(UsersTest, IDsGrowPastTheHighestLoadedAndOneUserIsALoad)
{
    WriteRecords({MakeUser("solo", "s", 4)});
    CUserManager one;
    EXPECT_TRUE(one.Init(&db));
    // A repeated Load must replace the list, which the count of one below confirms.
    EXPECT_TRUE(one.Load()) << "one stored user is a successful load";
    ASSERT_EQ(one.NumberUsers(), 1);
    EXPECT_STREQ(one.GetUser(0)->GetUserName(), "solo");

    WriteRecords({MakeUser("a", "s", 0), MakeUser("b", "s", 5), MakeUser("c", "s", 3)});
    CUserManager users;
    ASSERT_TRUE(users.Init(&db));
    CUser fresh = MakeUser("d", "s");
    ASSERT_TRUE(users.InsertUser(1, &fresh));
    // The highest loaded ID is 5, held by the middle record, so the new user gets 6. Inserting at
    // 1 moves "b" to position 2.
    EXPECT_EQ(users.GetUser(1)->GetID(), 6);
    EXPECT_STREQ(users.GetUser(2)->GetUserName(), "b");
    EXPECT_FALSE(users.InsertUser(6, &fresh));
    // The refused insertion used up no ID: 6 went to the new user and 7 is next.
    EXPECT_EQ(users.NewUserID(), 7);
}

TEST_F(UsersTest, TextSettersRefuseWhatDoesNotFit)
{
    CUser user = MakeUser("keep", "site");
    // The field has 128 bytes including the terminator, so 128 letters are one too many and 127
    // just fit. A refused text leaves the old one in place instead of being cut.
    EXPECT_FALSE(user.SetUserName(std::string(128, 'a').c_str()));
    EXPECT_STREQ(user.GetUserName(), "keep");
    EXPECT_TRUE(user.SetUserName(std::string(127, 'a').c_str()));
    // 63 two-byte characters and one more: 128 bytes.
    std::string wide;
    for (int i = 0; i < 64; ++i)
        wide += "\xC3\xA9";
    // The limit counts bytes, not characters: 64 characters at two bytes each make 128 bytes and
    // leave no room for the terminator.
    EXPECT_FALSE(user.SetSiteName(wide.c_str()));
    EXPECT_STREQ(user.GetSiteName(), "site");
}

TEST_F(UsersTest, DeletingAUserRemovesItsSpaceButNeverTheFirst)
{
    CUserManager users;
    users.Init(&db);
    // The ID gives the folder name in eight hex digits, here 00000002.
    CUser gone = MakeUser("gone", "s", 2);
    ASSERT_TRUE(users.InsertUser(1, &gone));
    fs::path space = SysPosix(db, "QVUsers:00000002:");
    MakeFile(space / "QVOptions.data");
    MakeFile(space / "QVTIFF" / "QVConnections" / "0000000A.data");
    // The store's companions of the data files go with them: lock files, a
    // killed writer's temporary, an earlier version's temporary.
    MakeFile(space / ".QVOptions.data.lock");
    MakeFile(space / ".QVOptions.data.new");
    MakeFile(space / ".QVStatus.data.x1Y2z3");
    MakeFile(space / "QVTIFF" / "QVConnections" / ".0000000A.data.lock");
    fs::path other = SysPosix(db, "QVUsers:00000000:QVOptions.data");
    MakeFile(other);

    EXPECT_FALSE(users.DeleteUser(0));
    // There are two users, so position 2 is past the end.
    EXPECT_FALSE(users.DeleteUser(2));
    EXPECT_EQ(users.NumberUsers(), 2);
    ASSERT_TRUE(users.DeleteUser(1));
    EXPECT_EQ(users.NumberUsers(), 1);
    // The folder can go because the clean-up removes the hidden companion files too; a single one
    // left behind would keep it.
    EXPECT_FALSE(fs::exists(space));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(UsersTest, RemovingAUsersFilesNeverFollowsALinkOutOfItsSpace)
{
    CUserManager users;
    users.Init(&db);
    CUser gone = MakeUser("gone", "Day", 2);
    CUser stays = MakeUser("stays", "Day", 3);
    ASSERT_TRUE(users.InsertUser(1, &gone));
    ASSERT_TRUE(users.InsertUser(2, &stays));
    ASSERT_TRUE(users.Save());
    // Kept to show that neither clean-up reaches the users file through the link to the data
    // folder.
    std::vector<uint8_t> userFile = FileBytes(UserFile());

    fs::path space = SysPosix(db, "QVUsers:00000002:");
    fs::path elsewhere = SysPosix(db, "Elsewhere:");
    fs::path otherSpace = SysPosix(db, "QVUsers:00000003:");
    MakeFile(space / "QVOptions.data");
    MakeFile(elsewhere / "keep.data");
    MakeFile(elsewhere / "QVConnections" / "00000001.data");
    MakeFile(otherSpace / "QVOptions.data");
    MakeFile(otherSpace / "QVTIFF" / "QVConnections" / "00000001.data");
    // A real folder this time, so the clean-up does enter it and meets the link inside.
    fs::create_directories(space / "QVRAS");
    // A link named like a data file, a kind folder that is a link, a link to
    // the whole data folder, and a link in a kind folder to another user's.
    fs::create_symlink(elsewhere / "keep.data", space / "Shared.data");
    fs::create_symlink(elsewhere, space / "QVPGB");
    fs::create_symlink(SysPosix(db, ""), space / "Data");
    fs::create_symlink(otherSpace / "QVTIFF", space / "QVRAS" / "QVConnections");

    // Run after both kinds of clean-up. The text passed in tells a failure after the site change
    // from one after the deletion.
    auto outsideIsWhole = [&](char const* when) {
        EXPECT_TRUE(fs::exists(elsewhere / "keep.data")) << when;
        EXPECT_TRUE(fs::exists(elsewhere / "QVConnections" / "00000001.data")) << when;
        EXPECT_TRUE(fs::exists(otherSpace / "QVOptions.data")) << when;
        EXPECT_TRUE(fs::exists(otherSpace / "QVTIFF" / "QVConnections" / "00000001.data")) << when;
        EXPECT_EQ(FileBytes(UserFile()), userFile) << when;
    };
    // A site change removes the kind folders: the one that is a link is not entered.
    CUser moved = gone;
    moved.SetSiteName("Night");
    // The new site name is what triggers the removal of the kind folders.
    users.ReplaceUser(1, &moved);
    outsideIsWhole("after the site change");
    // is_symlink looks at the link itself, so this shows that the link was left in place as well
    // as not followed.
    EXPECT_TRUE(fs::is_symlink(space / "QVPGB"));

    ASSERT_TRUE(users.DeleteUser(1));
    outsideIsWhole("after the deletion");
    // Data files in the space are still removed, although the links keep the folder itself from
    // going.
    EXPECT_FALSE(fs::exists(space / "QVOptions.data"));
    // exists would follow the link to its target, so the link has to be tested directly.
    EXPECT_FALSE(fs::is_symlink(space / "Shared.data")) << "a link named like a data file goes as a link";
    EXPECT_TRUE(fs::is_symlink(space / "Data")) << "other links stay, and the space with them";
}

TEST_F(UsersTest, ChangingAUsersSiteRemovesOnlyTheFiveKindCaches)
{
    CUserManager users;
    users.Init(&db);
    CUser user = MakeUser("mia", "Day", 9);
    ASSERT_TRUE(users.InsertUser(1, &user));
    fs::path space = SysPosix(db, "QVUsers:00000009:");
    for (char const* kind : {"QVPGB", "QVRAS", "QVLEN", "QVPDI", "QVTIFF"}) {
        MakeFile(space / kind / "QVConnections" / "00000001.data");
        // The upper-case ending checks that data files are recognised whatever the case of their
        // extension, since a leftover file would keep the folder.
        MakeFile(space / kind / "QVThumbnails" / "x.DATA");
    }
    // Not a data file, so it must survive and keep its kind folder, while the emptied folders
    // beside it go.
    MakeFile(space / "QVLEN" / "notes.txt");
    MakeFile(space / "QVOptions.data");
    MakeFile(space / "Other" / "a.data");

    CUser same = user;
    same.SetCanDelete(true);
    // The site name is the same, so the new right is stored and the cached files stay.
    users.ReplaceUser(1, &same);
    EXPECT_TRUE(fs::exists(space / "QVPGB" / "QVConnections" / "00000001.data"))
        << "same site: nothing goes";
    EXPECT_TRUE(users.GetUser(1)->GetCanDelete());

    CUser moved = user;
    moved.SetSiteName("Night");
    users.ReplaceUser(1, &moved);
    EXPECT_STREQ(users.GetUser(1)->GetSiteName(), "Night");
    // QVLEN is left out of this list because notes.txt keeps that folder in place.
    for (char const* kind : {"QVPGB", "QVRAS", "QVPDI", "QVTIFF"})
        EXPECT_FALSE(fs::exists(space / kind)) << kind;
    EXPECT_TRUE(fs::exists(space / "QVLEN" / "notes.txt"));
    // Inside the kept folder the emptied subfolder is still removed.
    EXPECT_FALSE(fs::exists(space / "QVLEN" / "QVConnections"));
    EXPECT_TRUE(fs::exists(space / "QVOptions.data"));
    EXPECT_TRUE(fs::exists(space / "Other" / "a.data"));

    users.ReplaceUser(5, &moved); // out of range: nothing
    EXPECT_EQ(users.NumberUsers(), 2);
}

} // namespace
