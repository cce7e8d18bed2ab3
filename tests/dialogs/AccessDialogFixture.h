// The managers the users and sites dialogs edit, real and over the test data
// root: users, sites, and inputs of the test kind in scratch folders; the
// dialogs' layouts loaded from the shipped resources with their classes
// registered; the application as a recording commander. RIP inputs ask a
// fake RIP on loopback.
#pragma once

#include "dialogs/AccessDialogClasses.h"

#include "database/DataBase.h"
#include "database/PasswordHash.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPConnectionManager.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "support/DatabaseFakes.h"
#include "support/FilesTestSupport.h"
#include "support/TestKind.h"
#include "support/UserFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Gives a dialog test real user, site and input managers over one database, with fakes only at the
// edges: the disk cache, the alerts and the commander above the windows. SetUp empties the stored
// users and sites and starts the managers. A test then adds its data with the Add helpers and
// builds windows with Open, which keeps them until TearDown. The windows are given pointers to the
// managers, so they must go first.
class CAccessDialogFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The limits are global to the process, which is why TearDown resets them.
        SetPasswordHashLimits(1, 8192);
        // Both registrations must come before the first Open, since MakeWindow builds the classes
        // named in a layout.
        fw::RegisterFrameworkClasses();
        RegisterAccessDialogClasses();
        // The files go before Init so that the managers do not start with users or sites saved by
        // an earlier test.
        db.DeleteUsersFile();
        db.DeleteSitesFile();
        ASSERT_TRUE(users.Init(&db));
        ASSERT_TRUE(sites.Init(&db));
        CConnectionManager* kinds[2] = {new CTestConnectionManager, new CRIPConnectionManager};
        inputs.Init(&db, &users, &sites, &cache, 2, kinds, false);
    }
    void TearDown() override
    {
        // Windows are deleted while the managers and the commander still exist. Objects that Qt
        // was asked to delete later are then flushed by hand, as no event loop runs between tests.
        windows.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetPasswordHashLimits();
    }

    // An input of the test kind over a scratch folder holding the sub-folders.
    void AddInput(char const* name, std::vector<std::string> const& subFolders = {})
    {
        auto folder = std::make_unique<qvtest::CScratchFolder>();
        for (auto const& sub : subFolders)
            std::filesystem::create_directories(folder->Posix(sub));
        CTestConnection input;
        // Numbers start at 100 here and at 200 for RIP inputs, so the two kinds keep apart for up
        // to a hundred test inputs.
        input.SetID(100 + inputs.NumberConnections(kTestConnectionType));
        input.SetName(name);
        input.SetImagePath(folder->HFS().c_str());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(inputs.InsertConnection(inputs.NumberConnections(kTestConnectionType), &input, kTestConnectionType));
        // Kept in the fixture because the input refers to the folder by path long after this call
        // returns.
        folders.push_back(std::move(folder));
    }

    // A RIP input that asks the RIP on loopback at that port.
    void AddRIPInput(char const* name, int port)
    {
        auto folder = std::make_unique<qvtest::CScratchFolder>();
        CRIPConnection input;
        input.SetID(200 + inputs.NumberConnections(kConnectionRIP));
        input.SetName(name);
        input.SetMachineName("127.0.0.1");
        input.SetRIPPort(port);
        input.SetImagePath(folder->HFS().c_str());
        ASSERT_TRUE(inputs.InsertConnection(inputs.NumberConnections(kConnectionRIP), &input, kConnectionRIP));
        folders.push_back(std::move(folder));
    }

    // Appends the site and returns the manager's own entry, so that changes made through the
    // pointer reach the manager and not the local. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    CSite* AddSite(char const* name)
    {
        CSite site;
        site.SetSiteName(name);
        EXPECT_TRUE(sites.InsertSite(sites.NumberSites(), &site));
        return sites.GetSite(sites.NumberSites() - 1);
    }

    CUser* AddUser(char const* name, char const* site, char const* password = "pw")
    {
        CUser user;
        user.SetUserName(name);
        user.SetSiteName(site);
        // Passing null leaves the user without a call to SetPassword, which is different from
        // setting an empty one.
        if (password != nullptr) {
            EXPECT_TRUE(user.SetPassword(password));
        }
        EXPECT_TRUE(users.InsertUser(users.NumberUsers(), &user));
        return users.GetUser(users.NumberUsers() - 1);
    }

    // Returns null, with a recorded failure, when the layout does not build a T. The fixture owns
    // the window, so callers must not delete it.
    template <class T>
    T* Open(int layout)
    {
        auto* window = dynamic_cast<T*>(fw::MakeWindow(layout, &app));
        EXPECT_NE(window, nullptr) << fw::LastLayoutError();
        windows.emplace_back(window);
        return window;
    }

    std::filesystem::path SysFile(std::string const& relative)
    {
        return std::filesystem::path(PosixOf((std::string(db.GetSysSpace()) + relative).c_str()));
    }

    // Members are destroyed in reverse order, so the database outlives the managers that hold its
    // address.
    CDataBase db;
    CUserManager users;
    CSiteManager sites;
    CFakeDiskCache cache;
    CMultiConnectionManager inputs;
    std::vector<std::unique_ptr<qvtest::CScratchFolder>> folders;
    CRecordingDialogs alerts;
    ui_test::RecordingCommander app{"app"};
    std::vector<std::unique_ptr<QWidget>> windows;
};
