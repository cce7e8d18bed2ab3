// Rebuild and first paint of the hierarchical page list and of the
// thumbnails for an input of 500 one-page jobs with four separations each
// (2,500 list rows), side by side with a QTreeView over a
// QStandardItemModel filled with the same rows (the floor). Prints min and
// median milliseconds and the ratios.
#include "BenchTiming.h"

#include "support/JobFixtures.h"
#include "support/TestKind.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/SepsView.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kJobs = 500;
constexpr int kRepeats = 15;

// Appends the jobs in order, numbered from 1, each selected before it is handed over. With one
// page of four separations a job gives five rows.
void Fill(CJobManager& jobs)
{
    for (int j = 0; j < kJobs; ++j) {
        CRIPJob job = qvtest::MakeJob(j + 1, ("Job " + std::to_string(j + 1)).c_str(), 0, {qvtest::MakePage(1, 4)});
        job.Select();
        jobs.InsertJob(jobs.GetJobCount(), job);
    }
}

double Ms(double seconds) { return seconds * 1000.0; }

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CTestJobManager jobs;
    Fill(jobs);

    std::vector<double> tree, list, thumbs;
    // Each repeat measures all three views in turn, so a slow spell of the machine touches them
    // alike. Every view is new in each repeat, which keeps the paint a first paint.
    for (int r = 0; r < kRepeats; ++r) {
        {
            // The floor's time includes fetching the names, filling the model and creating the
            // view. For the two lists below the clock starts after construction and resizing.
            double const t0 = qvbench::WallSeconds();
            QStandardItemModel model;
            for (int j = 0; j < kJobs; ++j) {
                CRIPJob* job = jobs.GetJob(j);
                std::string page;
                jobs.GetPageDisplayName(&page, job, job->GetPage(0));
                auto* item = new QStandardItem(QString::fromStdString(page));
                for (int s = 0; s < 4; ++s) {
                    std::string sep;
                    jobs.GetSepDisplayName(&sep, job, job->GetPage(0), job->GetPage(0)->GetSep(s), true);
                    // The parent item takes ownership of the row, and the model that of the
                    // parent, so nothing is deleted here.
                    item->appendRow(new QStandardItem(QString::fromStdString(sep)));
                }
                model.appendRow(item);
            }
            QTreeView view;
            view.resize(300, 600);
            view.setModel(&model);
            // Without this the separations would stay collapsed and the tree would lay out 500
            // rows instead of 2500.
            view.expandAll();
            // Renders the widget into a pixmap, which forces layout and painting without showing a
            // window.
            view.grab();
            tree.push_back(Ms(qvbench::WallSeconds() - t0));
        }
        {
            CListPageListTable table;
            table.resize(300, 600);
            double const t0 = qvbench::WallSeconds();
            table.RebuildList(&jobs, true);
            table.grab();
            // The time is taken inside the block, so destroying the widgets is not counted.
            list.push_back(Ms(qvbench::WallSeconds() - t0));
        }
        {
            CIconPageListTable table;
            CListPageListTable chosen;
            CSepsView seps;
            table.resize(300, 600);
            double const t0 = qvbench::WallSeconds();
            table.RebuildList(&jobs, nullptr, &seps, &chosen);
            table.grab();
            thumbs.push_back(Ms(qvbench::WallSeconds() - t0));
        }
    }
    auto const t = qvbench::Stats(tree), l = qvbench::Stats(list), i = qvbench::Stats(thumbs);
    std::printf("QTreeView floor      min %8.2f ms  median %8.2f ms\n", t.min, t.median);
    // The ratio divides the two medians; above 1 means slower than the tree.
    std::printf("hierarchical list    min %8.2f ms  median %8.2f ms  ratio (median) %.2f\n", l.min, l.median,
                l.median / t.median);
    std::printf("thumbnails           min %8.2f ms  median %8.2f ms  ratio (median) %.2f\n", i.min, i.median,
                i.median / t.median);
    return 0;
}
