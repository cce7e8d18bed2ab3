// The window gallery writes one picture of every shipped layout, and none is blank.
#include "support/FilesTestSupport.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include "qv_test_paths.h"

namespace {

TEST(WindowGallery, WritesEveryLayoutAndNoneIsBlank)
{
    // Every layout shipped so far, by number and root class; a layout added
    // to the resources is added here.
    QStringList expected{"128-AQVD.png", "1000-MAIN.png", "1002-dlog.png", "1200-view.png", "1300-FSEP.png", "2000-FBAR.png",
                         "2100-FBAR.png", "2200-FBAR.png", "2300-FBAR.png", "2400-FBAR.png",
                         "2500-FBAR.png", "4000-CONF.png", "5000-CNMD.png", "5500-CINP.png",
                         "6000-FDOT.png", "6100-FMAG.png", "6300-FDUP.png", "6400-FSEL.png",
                         "6600-FTON.png", "7000-CINP.png", "7500-CINP.png", "8000-CINP.png",
                         "8500-CINP.png", "9000-FSPE.png", "9400-FLIG.png", "10300-FNAV.png",
                         "12000-COLD.png", "13000-dlog.png", "14000-FLMD.png", "15000-FLCD.png",
                         "16000-dlog.png", "17000-FLWZ.png", "17500-dlog.png", "18000-FTOL.png",
                         "19100-MRGD.png", "19200-MRGD.png", "19300-MRGD.png", "19400-MRGD.png",
                         "28000-MSCD.png", "29000-MRGD.png", "29100-STMD.png", "29200-USMD.png",
                         "29300-SITD.png", "29400-USRD.png", "29500-PSMD.png", "29600-LGVD.png",
                         "32000-dlog.png", "32100-dlog.png", "32200-dlog.png", "32300-dlog.png",
                         "32400-dlog.png", "32500-MRGC.png"};
    // The session dialogs and the data-set name questions.
    expected << "3000-dlog.png" << "6200-dlog.png" << "6500-dlog.png" << "6700-dlog.png" << "6800-dlog.png"
             << "6900-dlog.png" << "9100-dlog.png" << "9200-dlog.png" << "9500-dlog.png" << "19000-dlog.png"
             << "29700-dlog.png" << "29800-dlog.png" << "29900-dlog.png" << "29910-dlog.png";
    // Further pictures of a layout with content or in another state, each
    // listed after its layout's own.
    expected << "1000-MAIN-lists.png" << "1000-MAIN-thumbnails.png" << "1000-MAIN-docked.png"
             << "1000-MAIN-enabled.png" << "1000-MAIN-disabled.png" << "18000-FTOL-measuring.png";
    std::stable_sort(expected.begin(), expected.end(),
                     [](QString const& a, QString const& b) { return a.section('-', 0, 0).toInt() < b.section('-', 0, 0).toInt(); });

    QProcess list;
    list.start(QV_WINDOW_GALLERY, {"--list"});
    ASSERT_TRUE(list.waitForFinished(60000));
    QStringList listed = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(listed, expected); // in the order of the numbers
    expected.sort();

    qvtest::CScratchFolder out;
    ASSERT_TRUE(out.Valid());
    QString folder = QString::fromStdString(out.Posix("gallery"));
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QV_WINDOW_GALLERY, {folder});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    for (QString const& name : expected) {
        QImage image(QDir(folder).filePath(name));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GE(image.width(), 100) << name.toStdString();
        EXPECT_FALSE(ui_test::IsBlank(image)) << name.toStdString();
    }
}

} // namespace
