// The clipboard round-trips through the platform's clipboard; the file
// dialogs' answers reach the caller, from the fake and from Qt's own dialog.
#include "platform/ui/Services.h"
#include "uisupport/ServiceFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

namespace {

// Tests the clipboard and the file dialogs through their accessors, both with the platform's own
// and with fakes that take over once constructed. Clipboard data goes in as bytes under a flavour
// and comes out under the same one; SetData starts afresh, while AddData keeps what is already
// there. Dialog requests carry their settings in a struct, and the reply says whether a path was
// chosen.
TEST(Clipboard, RealClipboardKeepsEveryFlavourItWasGiven)
{
    fw::Clipboard& c = fw::TheClipboard();
    // A leading zero and a byte above 0x7F show that the data goes by its length and is not
    // treated as text.
    std::vector<uint8_t> rows = {0, 1, 2, 0xFE};
    c.SetData(fw::FourCharCode("pagl"), rows.data(), int(rows.size()));
    c.AddData(fw::kFlavorText, "Cyan", 4);
    std::vector<uint8_t> got;
    ASSERT_TRUE(c.GetData(fw::FourCharCode("pagl"), &got));
    EXPECT_EQ(got, rows);
    ASSERT_TRUE(c.GetData(fw::kFlavorText, &got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "Cyan");
    c.SetData(fw::kFlavorText, "K", 1); // replaces everything
    EXPECT_FALSE(c.GetData(fw::FourCharCode("pagl"), &got));
    c.Clear();
    EXPECT_FALSE(c.GetData(fw::kFlavorText, &got));
}

TEST(Clipboard, FakeStandsInForTheRealOne)
{
    ui_test::FakeClipboard fake;
    fw::TheClipboard().SetData(fw::kFlavorText, "abc", 3);
    std::vector<uint8_t> got;
    ASSERT_TRUE(fake.GetData(fw::kFlavorText, &got));
    EXPECT_EQ(got.size(), 3u);
}

TEST(FileDialogs, FakeAnswersWithItsPathThenCancels)
{
    ui_test::FakeFileDialog fake;
    // One choice is queued for two requests: the open takes it, and the save finds none and is
    // answered as cancelled.
    fake.QueueChoice("/tmp/colours.xml");
    fw::FileOpenRequest open;
    open.title = "Import";
    open.types = {"Colour lists (*.xml)"};
    fw::FileDialogReply r = fw::FileDialogs().OpenFile(open);
    EXPECT_TRUE(r.chosen);
    EXPECT_EQ(r.path, "/tmp/colours.xml");
    fw::FileSaveRequest save;
    save.proposedName = "log.txt";
    r = fw::FileDialogs().SaveFile(save);
    EXPECT_FALSE(r.chosen);
    EXPECT_TRUE(r.path.empty());
    ASSERT_EQ(fake.OpenRequests().size(), 1u);
    EXPECT_EQ(fake.OpenRequests()[0].types, open.types);
    ASSERT_EQ(fake.SaveRequests().size(), 1u);
    EXPECT_EQ(fake.SaveRequests()[0].proposedName, "log.txt");
}

TEST(FileDialogs, QtSaveDialogProposesTheNameInTheStartFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString seen;
    // The handler is set up before SaveFile, because that call does not return until the dialog
    // closes.
    ui_test::WhenModalShows([&](QWidget* dialog) {
        auto* fd = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(fd, nullptr);
        seen = fd->nameFilters().join(";");
        // accept is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    fw::FileSaveRequest save;
    save.startFolder = dir.path().toStdString();
    save.proposedName = "event log.txt";
    save.type = "Text (*.txt)";
    fw::FileDialogReply r = fw::FileDialogs().SaveFile(save);
    EXPECT_TRUE(r.chosen);
    EXPECT_EQ(r.path, QDir(dir.path()).filePath("event log.txt").toStdString());
    EXPECT_EQ(seen, "Text (*.txt)");

    // The second dialog gets a handler of its own, which rejects it.
    ui_test::WhenModalShows([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    fw::FileOpenRequest open;
    open.startFolder = dir.path().toStdString();
    EXPECT_FALSE(fw::FileDialogs().OpenFile(open).chosen);
}

} // namespace
