// Choosing a folder: the chooser's request, the answer in the model's form,
// refusals of paths the model cannot hold, and the real dialog offscreen with
// the program's view in it.
#include "controls/ChooseFolderDialog.h"
#include "platform/FileSystem.h"
#include "platform/RecordingDialogs.h"
#include "platform/Volumes.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"
#include "support/FilesTestSupport.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>

#include <cstdlib>
#include <cstring>

namespace {

// A scratch folder that is the volume "Jobs" for the test's time, so that
// HFS paths inside it are known: "Jobs:name:".
class ChooseFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Valid());
        setenv("QUARRYVIEW_VOLUMES", ("Jobs=" + scratch.Posix()).c_str(), 1);
        PlatformReloadVolumes();
        std::filesystem::create_directory(scratch.Posix("Hold"));
        std::filesystem::create_directory(scratch.Posix("Output"));
    }
    void TearDown() override
    {
        unsetenv("QUARRYVIEW_VOLUMES");
        PlatformReloadVolumes();
    }

    // The program's view for the dialog: a job-filter popup.
    fw::View* MakeView()
    {
        auto* view = new fw::View(fw::MakePaneInfo(1200));
        view->resize(240, 40);
        popup = new fw::PopupMenu(fw::MakePaneInfo(1), 0, view);
        popup->setGeometry(20, 8, 200, 24);
        for (char const* name : {"All jobs", "Plates", "Proofs"})
            popup->AppendItem(name);
        popup->SetValue(1);
        return view;
    }

    qvtest::CScratchFolder scratch;
    fw::PopupMenu* popup = nullptr;
};

TEST_F(ChooseFolder, AChosenFolderComesBackAsAnHFSPathWithItsFolderID)
{
    ui_test::FakeFolderDialog dialogs;
    ui_test::RecordingCursors cursors;
    std::unique_ptr<fw::View> view(MakeView());
    dialogs.QueueChoice(scratch.Posix("Output"));
    dialogs.WhileRunning([this](fw::FolderDialogRequest const&) { popup->SetValue(3); });

    fw::FileChooser chooser;
    chooser.title = "Open Folder";
    chooser.message = "Choose a folder and a filter";
    chooser.defaultLocation = "Jobs:Hold:";
    chooser.selectDefault = true;
    chooser.customView = view.get();
    char path[kChosenFolderPathSize];
    int id = -1;
    ASSERT_TRUE(ChooseFolderDialog(&chooser, path, &id));
    EXPECT_STREQ(path, "Jobs:Output:");
    EXPECT_EQ(id, PlatformFolderID(scratch.Posix("Output")));
    EXPECT_GT(id, 2);
    EXPECT_TRUE(chooser.replyValid);
    EXPECT_EQ(chooser.replyFolder, scratch.Posix("Output"));
    EXPECT_EQ(popup->GetValue(), 3); // readable after the dialog
    EXPECT_EQ(cursors.ArrowCount(), 1);

    ASSERT_EQ(dialogs.Requests().size(), 1u);
    fw::FolderDialogRequest const& r = dialogs.Requests()[0];
    EXPECT_EQ(r.title, "Open Folder");
    EXPECT_EQ(r.message, "Choose a folder and a filter");
    EXPECT_EQ(r.startFolder, scratch.Posix("Hold") + "/");
    EXPECT_TRUE(r.selectStart);
    EXPECT_EQ(r.extraArea, view.get());
}

TEST_F(ChooseFolder, CancelReturnsFalseAndTouchesNothing)
{
    ui_test::FakeFolderDialog dialogs;
    dialogs.QueueCancel();
    fw::FileChooser chooser;
    chooser.replyValid = true; // left from an earlier run
    chooser.replyFolder = "/old";
    chooser.defaultLocation = "NoSuchVolume:x:"; // unknown: no start folder
    char path[kChosenFolderPathSize] = "unchanged";
    int id = 77;
    EXPECT_FALSE(ChooseFolderDialog(&chooser, path, &id));
    EXPECT_STREQ(path, "unchanged");
    EXPECT_EQ(id, 77);
    EXPECT_FALSE(chooser.replyValid);
    EXPECT_TRUE(chooser.replyFolder.empty());
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_TRUE(dialogs.Requests()[0].startFolder.empty());
    EXPECT_FALSE(dialogs.Requests()[0].selectStart);
}

TEST_F(ChooseFolder, APathTheModelCannotHoldIsRefusedWithAWarning)
{
    // "Jobs:" + name + ":" is 255 characters for a name of 249: it fits the
    // 256-byte buffer with its terminator; one more does not.
    std::string fits(249, 'f'), tooLong(250, 'l');
    ui_test::FakeFolderDialog dialogs;
    dialogs.QueueChoice(scratch.Posix(fits));
    dialogs.QueueChoice(scratch.Posix(tooLong));
    CRecordingDialogs alerts;
    fw::FileChooser chooser;

    char path[kChosenFolderPathSize];
    int id = 0;
    ASSERT_TRUE(ChooseFolderDialog(&chooser, path, &id));
    EXPECT_EQ(std::strlen(path), 255u);
    EXPECT_EQ(std::string(path), "Jobs:" + fits + ":");
    EXPECT_TRUE(alerts.Texts().empty());

    std::strcpy(path, "unchanged");
    id = 5;
    EXPECT_FALSE(ChooseFolderDialog(&chooser, path, &id));
    EXPECT_STREQ(path, "unchanged");
    EXPECT_EQ(id, 5);
    ASSERT_EQ(alerts.Texts().size(), 1u);
    // The message, then as much of the folder's path as a dialog shows.
    EXPECT_EQ(alerts.Texts()[0].rfind("The path of the chosen folder is too long:" + scratch.Posix(), 0), 0u)
        << alerts.Texts()[0];
}

TEST_F(ChooseFolder, TheRealDialogHoldsTheViewCentredAndGivesItBack)
{
    std::unique_ptr<fw::View> view(MakeView());
    fw::FileChooser chooser;
    chooser.defaultLocation = "Jobs:Hold:";
    chooser.selectDefault = true;
    chooser.customView = view.get();

    bool inside = false, centred = false, live = false;
    ui_test::WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QWidget* area = view->parentWidget();
        inside = view->window() == dialog &&
                 dialog->rect().contains(QRect(view->mapTo(dialog, QPoint(0, 0)), view->size()));
        centred = area != nullptr && std::abs(view->geometry().center().x() - area->rect().center().x()) <= 1 &&
                  area->height() == view->height() && view->size() == QSize(240, 40);
        live = view->isVisible() && view->isEnabled();
        // The user picks the third filter, then accepts the folder the dialog
        // opened with.
        popup->setFocus();
        ui_test::TypeKey(popup, Qt::Key_Down);
        ui_test::TypeKey(popup, Qt::Key_Down);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    char path[kChosenFolderPathSize];
    int id = 0;
    ASSERT_TRUE(ChooseFolderDialog(&chooser, path, &id));
    EXPECT_TRUE(inside);
    EXPECT_TRUE(centred);
    EXPECT_TRUE(live);
    EXPECT_STREQ(path, "Jobs:Hold:");
    EXPECT_EQ(id, PlatformFolderID(scratch.Posix("Hold")));
    // The view is back with its owner, as it was, and tells the choice.
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(240, 40));
    EXPECT_EQ(popup->GetValue(), 3);
}

TEST_F(ChooseFolder, CancellingTheRealDialogReturnsFalse)
{
    fw::FileChooser chooser;
    ui_test::WhenModalShows(
        [](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
    char path[kChosenFolderPathSize] = "unchanged";
    int id = 9;
    EXPECT_FALSE(ChooseFolderDialog(&chooser, path, &id));
    EXPECT_STREQ(path, "unchanged");
    EXPECT_EQ(id, 9);
}

} // namespace
