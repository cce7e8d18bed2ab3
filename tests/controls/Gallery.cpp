// The control gallery writes one picture of every control, and none is blank.
#include "support/FilesTestSupport.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include "qv_test_paths.h"

namespace {

TEST(Gallery, WritesEveryPictureAndNoneIsBlank)
{
    // Every control built so far; a control added to the gallery is added here.
    QStringList const expected{"choose-folder-dialog.png", "colour-cursors.png", "colour-panes.png",
                               "control-fixes.png",        "help-buttons.png",   "lan-edit-text.png",
                               "open-menus.png",           "popups.png",         "separator-drag.png",
                               "separator-move.png",       "text-fields.png",    "traffic-lights.png"};

    QProcess list;
    list.start(QV_CONTROL_GALLERY, {"--list"});
    ASSERT_TRUE(list.waitForFinished(60000));
    // Skipping empty parts drops the one after the last newline, which would otherwise count as a
    // nameless picture.
    QStringList listed = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The order in which the program lists its pictures is free; the expected list is kept
    // alphabetical to match this sort.
    listed.sort();
    EXPECT_EQ(listed, expected);

    qvtest::CScratchFolder out;
    ASSERT_TRUE(out.Valid());
    QString folder = QString::fromStdString(out.Posix("gallery"));
    QProcess run;
    // The program's error output goes straight to the test's own, so a failed run explains itself
    // in the log.
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QV_CONTROL_GALLERY, {folder});
    ASSERT_TRUE(run.waitForFinished(120000));
    // The exit code has a meaning only after a normal exit, so a crash is checked for separately.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The lists must be equal, so a leftover or unexpected file fails as surely as a missing
    // picture.
    EXPECT_EQ(written, expected);
    for (QString const& name : expected) {
        QImage image(QDir(folder).filePath(name));
        // A file that exists but cannot be decoded ends the test here, before its size and pixels
        // are looked at.
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GE(image.width(), 100) << name.toStdString();
        EXPECT_GE(image.height(), 40) << name.toStdString();
        EXPECT_FALSE(ui_test::IsBlank(image)) << name.toStdString();
    }
}

} // namespace
