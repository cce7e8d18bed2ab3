// Users: IDs and the default user, the stored layout, password hashes and
// the conversion of plain-text records, and the folder clean-up.
#include "database/Users.h"
#include "database/DataBase.h"
#include "database/PasswordHash.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class UsersTest : public testing::Test {
protected:
    // Fast hashes; verification reads the limits from each hash.
    void SetUp() override
    {
        SetPasswordHashLimits(1, 8192);
        db.DeleteUsersFile();
    }
    void TearDown() override { ResetPasswordHashLimits(); }

    CUser MakeUser(char const* name, char const* site, int id = -1)
    {
        CUser user;
        user.SetUserName(name);
        user.SetSiteName(site);
        user.SetID(id);
        return user;
    }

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
        out.PutI32(4, 7);
        out.PutText(8, 128, name);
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
    EXPECT_TRUE(admin->CheckPassword(""));
    EXPECT_FALSE(admin->CheckPassword("guess"));
    EXPECT_TRUE(admin->GetCanDelete() && admin->GetCanOutput() && admin->GetAdmin());
    uint8_t rec[kUserRecordSize];
    EXPECT_FALSE(db.ReadUser(rec, 0)) << "the default is not saved";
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
    EXPECT_EQ(GetLE32At(rec, 0), 0x55560002);
    EXPECT_EQ(GetLE32At(rec, 4), 0x1234);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 8), "anna");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 136)).rfind("$argon2id$", 0), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 264), "Press room");
    uint8_t const flags[] = {0, 1, 1, 1, 1, 0, 0, 0};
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
    EXPECT_EQ(std::string(a.GetPassword()).find("Tr1cky"), std::string::npos);
    EXPECT_STRNE(a.GetPassword(), b.GetPassword()) << "each hash has its own salt";
    EXPECT_TRUE(a.CheckPassword("Tr1cky pass"));
    EXPECT_FALSE(a.CheckPassword("tr1cky pass"));
    EXPECT_FALSE(a.CheckPassword(""));
    EXPECT_FALSE(a.CheckPassword("Tr1cky pass "));

    CUserManager users;
    users.Init(&db);
    ASSERT_TRUE(users.InsertUser(0, &a));
    ASSERT_TRUE(users.Save());
    EXPECT_FALSE(FileContains(UserFile(), "Tr1cky"));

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
    ASSERT_TRUE(FileContains(UserFile(), "sesame-99"));

    CUserManager users;
    ASSERT_TRUE(users.Init(&db));
    ASSERT_EQ(users.NumberUsers(), 2);
    CUser* olaf = users.GetUser(0);
    EXPECT_STREQ(olaf->GetUserName(), "olaf");
    EXPECT_STREQ(olaf->GetSiteName(), "Night shift");
    EXPECT_EQ(olaf->GetID(), 7);
    EXPECT_TRUE(olaf->GetCanDelete());
    EXPECT_TRUE(olaf->CheckPassword("sesame-99"));
    EXPECT_STRNE(olaf->GetPassword(), "sesame-99");
    EXPECT_FALSE(users.GetUser(1)->HasPassword());

    EXPECT_FALSE(FileContains(UserFile(), "sesame-99")) << "the plain text left the disk";
    ASSERT_TRUE(db.ReadUser(rec, 0));
    EXPECT_EQ(GetLE32At(rec, 0), kUserTag);
    CUserManager again;
    ASSERT_TRUE(again.Init(&db));
    EXPECT_TRUE(again.GetUser(0)->CheckPassword("sesame-99"));
}

TEST_F(UsersTest, MalformedRecordsAreSkipped)
{
    uint8_t rec[kUserRecordSize];
    CUser good = MakeUser("good", "s", 1);
    good.Store(rec);
    ASSERT_TRUE(db.WriteUser(rec, 0));
    // A version-2 record whose password field holds plain text must never
    // be taken as a hash (nor let anyone in).
    good.Store(rec);
    std::memcpy(rec + 136, "letmein", 8);
    ASSERT_TRUE(db.WriteUser(rec, 1));
    good.Store(rec);
    PutLE32At(rec, 0, RecordTag('U', 'V', 9));
    ASSERT_TRUE(db.WriteUser(rec, 2));
    good.Store(rec);
    std::memset(rec + 8, 'n', 128); // unterminated name
    ASSERT_TRUE(db.WriteUser(rec, 3));
    good.Store(rec);
    ASSERT_TRUE(db.WriteUser(rec, 4));

    CUserManager users;
    ASSERT_TRUE(users.Init(&db));
    ASSERT_EQ(users.NumberUsers(), 2);
    EXPECT_STREQ(users.GetUser(0)->GetUserName(), "good");
    EXPECT_STREQ(users.GetUser(1)->GetUserName(), "good");
}

TEST_F(UsersTest, IDsGrowPastTheHighestLoadedAndOneUserIsALoad)
{
    WriteRecords({MakeUser("solo", "s", 4)});
    CUserManager one;
    EXPECT_TRUE(one.Init(&db));
    EXPECT_TRUE(one.Load()) << "one stored user is a successful load";
    ASSERT_EQ(one.NumberUsers(), 1);
    EXPECT_STREQ(one.GetUser(0)->GetUserName(), "solo");

    WriteRecords({MakeUser("a", "s", 0), MakeUser("b", "s", 5), MakeUser("c", "s", 3)});
    CUserManager users;
    ASSERT_TRUE(users.Init(&db));
    CUser fresh = MakeUser("d", "s");
    ASSERT_TRUE(users.InsertUser(1, &fresh));
    EXPECT_EQ(users.GetUser(1)->GetID(), 6);
    EXPECT_STREQ(users.GetUser(2)->GetUserName(), "b");
    EXPECT_FALSE(users.InsertUser(6, &fresh));
    EXPECT_EQ(users.NewUserID(), 7);
}

TEST_F(UsersTest, TextSettersRefuseWhatDoesNotFit)
{
    CUser user = MakeUser("keep", "site");
    EXPECT_FALSE(user.SetUserName(std::string(128, 'a').c_str()));
    EXPECT_STREQ(user.GetUserName(), "keep");
    EXPECT_TRUE(user.SetUserName(std::string(127, 'a').c_str()));
    // 63 two-byte characters and one more: 128 bytes.
    std::string wide;
    for (int i = 0; i < 64; ++i)
        wide += "\xC3\xA9";
    EXPECT_FALSE(user.SetSiteName(wide.c_str()));
    EXPECT_STREQ(user.GetSiteName(), "site");
}

TEST_F(UsersTest, DeletingAUserRemovesItsSpaceButNeverTheFirst)
{
    CUserManager users;
    users.Init(&db);
    CUser gone = MakeUser("gone", "s", 2);
    ASSERT_TRUE(users.InsertUser(1, &gone));
    fs::path space = SysPosix(db, "QVUsers:00000002:");
    MakeFile(space / "QVOptions.data");
    MakeFile(space / "QVTIFF" / "QVConnections" / "0000000A.data");
    fs::path other = SysPosix(db, "QVUsers:00000000:QVOptions.data");
    MakeFile(other);

    EXPECT_FALSE(users.DeleteUser(0));
    EXPECT_FALSE(users.DeleteUser(2));
    EXPECT_EQ(users.NumberUsers(), 2);
    ASSERT_TRUE(users.DeleteUser(1));
    EXPECT_EQ(users.NumberUsers(), 1);
    EXPECT_FALSE(fs::exists(space));
    EXPECT_TRUE(fs::exists(other));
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
        MakeFile(space / kind / "QVThumbnails" / "x.DATA");
    }
    MakeFile(space / "QVLEN" / "notes.txt");
    MakeFile(space / "QVOptions.data");
    MakeFile(space / "Other" / "a.data");

    CUser same = user;
    same.SetCanDelete(true);
    users.ReplaceUser(1, &same);
    EXPECT_TRUE(fs::exists(space / "QVPGB" / "QVConnections" / "00000001.data"))
        << "same site: nothing goes";
    EXPECT_TRUE(users.GetUser(1)->GetCanDelete());

    CUser moved = user;
    moved.SetSiteName("Night");
    users.ReplaceUser(1, &moved);
    EXPECT_STREQ(users.GetUser(1)->GetSiteName(), "Night");
    for (char const* kind : {"QVPGB", "QVRAS", "QVPDI", "QVTIFF"})
        EXPECT_FALSE(fs::exists(space / kind)) << kind;
    EXPECT_TRUE(fs::exists(space / "QVLEN" / "notes.txt"));
    EXPECT_FALSE(fs::exists(space / "QVLEN" / "QVConnections"));
    EXPECT_TRUE(fs::exists(space / "QVOptions.data"));
    EXPECT_TRUE(fs::exists(space / "Other" / "a.data"));

    users.ReplaceUser(5, &moved); // out of range: nothing
    EXPECT_EQ(users.NumberUsers(), 2);
}

} // namespace
