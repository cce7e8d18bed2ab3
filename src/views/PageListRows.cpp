/*
 * Turns job records and plain numbers from the tables into decisions: row lists, drop places,
 * icons, colours, text styles and arrow-key steps, with no state kept between calls. Rows hold
 * indexes into the manager's jobs, pages and separations, so a list fits only while those keep
 * their order. A drop goes from a y position to a row or boundary, then through the listed rows to
 * an SSepMove, whose target index is a place counted before the separation is taken out.
 */
#include "views/PageListRows.h"

#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"

#include <algorithm>
#include <cstring>

bool SepIsListed(CRIPSep const* sep)
{
    return std::strcmp(sep->ColorName(), kMissingColorantName) != 0;
}

namespace {

// Calls visit(jobIndex, job) for every selected job of the manager.
template <class Visit>
void ForSelectedJobs(CJobManager const* jobs, Visit visit)
{
    if (jobs == nullptr)
        return;
    // j counts all jobs, selected or not, so the index a visitor stores works with GetJob.
    for (int j = 0; j < jobs->GetJobCount(); ++j) {
        CRIPJob const* job = jobs->GetJob(j);
        if (job->Selected())
            visit(j, job);
    }
}

} // namespace

std::vector<SPageListRow> ListPageRows(CJobManager const* jobs, bool allPages)
{
    std::vector<SPageListRow> rows;
    ForSelectedJobs(jobs, [&](int j, CRIPJob const* job) {
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            if (!allPages && !page->Expanded())
                continue;
            rows.push_back({j, p, -1, 0});
            // s stays the page's own index when a separation is left out: if number 1 of three has
            // no colorant name, the rows carry 0 and 2. Drops rely on this, so do not renumber.
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (SepIsListed(page->GetSep(s)))
                    rows.push_back({j, p, s, 0});
        }
    });
    return rows;
}

std::vector<SPageListRow> ListSepRows(CJobManager const* jobs)
{
    std::vector<SPageListRow> rows;
    ForSelectedJobs(jobs, [&](int j, CRIPJob const* job) {
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            if (!page->Expanded())
                continue;
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (SepIsListed(page->GetSep(s)))
                    rows.push_back({j, p, s, 0});
        }
    });
    return rows;
}

std::vector<SPageListRow> ListThumbnailPages(CJobManager const* jobs)
{
    std::vector<SPageListRow> cells;
    ForSelectedJobs(jobs, [&](int j, CRIPJob const* job) {
        for (int p = 0; p < job->GetPageCount(); ++p)
            cells.push_back({j, p, -1, 0});
    });
    return cells;
}

bool PageIsMismatched(CRIPJob const*, CRIPPage const*)
{
    return false;
}

// ---- Drops -----------------------------------------------------------------

namespace {

// The row (boundary) nearest to y for rows of the given height: the upper
// half of a row goes to the line above it.
int NearestBoundary(int y, int height)
{
    // With height 15, y 20 lies in row 2; 20 is less than 2 * 15 - 8 = 22, so the result is
    // boundary 1, while y 22 gives 2.
    int row = (y - 1) / height + 1;
    if (y < row * height - 8)
        --row;
    return row;
}

} // namespace

int ListDropRow(int y, int rows)
{
    int row = NearestBoundary(y, 15);
    if (row <= 0)
        row = 1;
    // This limit comes after the lower one so that an empty list ends at 0, not 1.
    if (row > rows)
        row = rows;
    return row;
}

int SepsDropBoundary(int y, int rows)
{
    return std::clamp(NearestBoundary(y, 16), 0, std::max(rows, 0));
}

std::optional<SSepMove> ListDropMove(SPageListRow const& dragged, SPageListRow const& target)
{
    // A separation stays put when dropped on itself or on the row just before it. On a page row
    // target.sep is -1, so separation 0 stays and a later one goes to place 0.
    if (dragged.job == target.job && dragged.page == target.page &&
        (dragged.sep == target.sep || dragged.sep == target.sep + 1))
        return std::nullopt;
    return SSepMove{{dragged.job, dragged.page, dragged.sep, 0}, {target.job, target.page, target.sep + 1, 0}};
}

std::optional<SSepMove> SepsDropMove(SPageListRow const& dragged, int boundary, std::vector<SPageListRow> const& rows)
{
    auto samePage = [&](int index) {
        return index >= 0 && index < int(rows.size()) && rows[index].job == dragged.job &&
               rows[index].page == dragged.page;
    };
    int place = -1;
    // Row boundary + 1 (index boundary) lies below the line, row boundary above it.
    if (samePage(boundary))
        place = rows[boundary].sep;
    else if (samePage(boundary - 1))
        place = rows[boundary - 1].sep + 1;
    else
        return std::nullopt;
    if (dragged.sep == place - 1 || dragged.sep == place)
        return std::nullopt;
    return SSepMove{{dragged.job, dragged.page, dragged.sep, 0}, {dragged.job, dragged.page, place, 0}};
}

// ---- Look --------------------------------------------------------------------

int PageListIconID(int location, int state)
{
    switch (location) {
    case 0:
        // States other than 1 and 2 share one icon here, whereas JobItemIcon gives 0 for a state
        // other than 0, 1 and 2.
        return state == 1 ? 11000 : state == 2 ? 11001 : 11003;
    case 1:
        return 12000;
    case 2:
        return 11004;
    case 3:
        return 11002;
    case 5:
        return 12001;
    case 6:
        return 13000;
    case 7:
        return 13001;
    case 8:
        return 13002;
    default:
        return 11003;
    }
}

int PageState(CRIPPage const*)
{
    return 0;
}

int SepState(CRIPSep const*)
{
    return 0;
}

SRGB16 Lightened(SRGB16 c)
{
    // The sum is formed in unsigned, as it can pass 16 bits; 0 becomes 32767 and 65535 stays.
    auto half = [](uint16_t v) { return uint16_t((unsigned(v) + 65535u) / 2u); };
    return {half(c.red), half(c.green), half(c.blue)};
}

SSwatchColors SwatchColors(uint8_t red, uint8_t green, uint8_t blue, bool active)
{
    // Times 257 spreads a byte over the full 16 bits: 255 * 257 = 65535.
    SRGB16 const ink{uint16_t(red * 257), uint16_t(green * 257), uint16_t(blue * 257)};
    // The weights add up to 100, so the result stays within 0 to 65535. Full yellow gives 58326
    // and gets a black background; full blue gives 7208 and gets a white one.
    long const luminance = (30L * ink.red + 59L * ink.green + 11L * ink.blue) / 100;
    SRGB16 const black{0, 0, 0};
    SRGB16 const white{65535, 65535, 65535};
    SSwatchColors colors{luminance > 32767 ? black : white, ink, black};
    // Lightening comes after the choice of background, so a table turning inactive never swaps
    // black for white.
    if (!active) {
        colors.background = Lightened(colors.background);
        colors.fill = Lightened(colors.fill);
        colors.frame = Lightened(colors.frame);
    }
    return colors;
}

// ---- Job popup, input title --------------------------------------------------

int JobItemIcon(int location, int state)
{
    switch (location) {
    case 0:
        return state == 1 ? 5 : state == 2 ? 6 : state == 0 ? 8 : 0;
    case 1:
        return 10;
    case 2:
        return 9;
    case 3:
        return 7;
    case 5:
        return 11;
    case 6:
        return 12;
    case 7:
        return 13;
    case 8:
        return 14;
    default:
        return 0;
    }
}

int JobItemStyle(bool newJob, bool oldJob, bool alertNew, bool alertOld)
{
    bool const showNew = alertNew && newJob;
    bool const showOld = alertOld && oldJob;
    // Both alerts together give the union of their bits: 5 is bold and underline, 6 italic and
    // underline, 7 all three.
    if (showNew && showOld)
        return 7;
    if (showNew)
        return 5;
    if (showOld)
        return 6;
    return 0;
}

int InputTitleTraits(int ripMode, bool inactive)
{
    // Tested first, so a folder input's title keeps 130 in an inactive window too.
    if (ripMode == 0)
        return 130;
    if (inactive)
        return 133;
    return ripMode == 1 ? 132 : 131;
}

// ---- Arrow keys ----------------------------------------------------------------

std::vector<int> StepRowSelection(std::vector<int> const& selected, int rows, bool up, bool extend)
{
    if (selected.empty())
        return selected;
    std::vector<int> result = selected;
    int const first = selected.front();
    int const last = selected.back();
    if (up ? first <= 1 : last >= rows)
        return result;
    // Without extend the far end is dropped, so a block slides: {2, 3, 4} with Down becomes {3, 4,
    // 5}, with extend {2, 3, 4, 5}. The new row lies outside the old ones, so no duplicate arises;
    // going up it is added at the back, hence the sort.
    int const next = up ? first - 1 : last + 1;
    if (!extend)
        std::erase(result, up ? last : first);
    result.push_back(next);
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<SCellPos> StepThumbnailCell(SCellPos first, SCellPos last, int rows, ArrowKey key)
{
    switch (key) {
    case ArrowKey::Down:
        if (last.row < rows)
            return SCellPos{last.row + 1, last.col};
        break;
    case ArrowKey::Up:
        if (first.row > 1)
            return SCellPos{first.row - 1, first.col};
        break;
    case ArrowKey::Right:
        if (last.col < 2)
            return SCellPos{last.row, last.col + 1};
        if (last.row < rows)
            return SCellPos{last.row + 1, 1};
        break;
    case ArrowKey::Left:
        // With the first cell ruled out, a cell in column 1 has a row above it, so {3, 1} can step
        // back to {2, 2}.
        if (first == SCellPos{1, 1})
            break;
        if (first.col >= 2)
            return SCellPos{first.row, first.col - 1};
        return SCellPos{first.row - 1, 2};
    }
    return std::nullopt;
}
