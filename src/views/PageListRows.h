// What the page lists and the separations table decide, apart from drawing:
// the row records, which rows a job manager lists, where a dragged row
// lands, the row icons, the swatch colours and the arrow-key steps. The
// tables in PageListTables.h and SepsView.h apply these to their cells.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class CJobManager;
class CRIPJob;
class CRIPPage;
class CRIPSep;

// A row of the page lists and the payload of the 'pagl' drag: 16 bytes of
// host-order words; sep is -1 on a page row, the fourth word is written 0.
struct SPageListRow {
    int32_t job = -1;
    int32_t page = -1;
    int32_t sep = -1;
    int32_t reserved = 0;
    friend bool operator==(SPageListRow const&, SPageListRow const&) = default;
};
static_assert(sizeof(SPageListRow) == 16);

// Sent with 32504 and 32518 (valid during the call only).
struct SPageListClick {
    uint8_t fromList = 0;
    uint8_t allPages = 0;
    int32_t job = -1;
    int32_t page = -1;
    int32_t sep = -1;
    void const* event = nullptr; // the click's mouse-down (fw::MouseDown)
};

// A row of the separations table and the payload of the 'sepl' drag.
struct SSepsViewRow {
    int32_t job = -1;
    int32_t page = -1;
    int32_t sep = -1;
    void* checkBox = nullptr; // the row's opaque-ink box, owned by the table
};

// The colorant name of a separation that never had one; such separations
// get no row in any list.
inline constexpr char kMissingColorantName[] = "(missing colorant)";
bool SepIsListed(CRIPSep const* sep);

// Rows of the hierarchical list in table order: for every selected job,
// every page (all pages, or only the expanded ones) followed by its listed
// separations.
std::vector<SPageListRow> ListPageRows(CJobManager const* jobs, bool allPages);
// The separations table's rows: the listed separations of the expanded
// pages of the selected jobs (sep never -1).
std::vector<SPageListRow> ListSepRows(CJobManager const* jobs);
// The thumbnails' cells, two to a row: every page of the selected jobs.
std::vector<SPageListRow> ListThumbnailPages(CJobManager const* jobs);

// A page is mismatched when its job recorded the viewed page format and the
// page differs from it. The job records hold no viewed format yet, so no
// page is mismatched; the lists ask here so that they follow once they do.
bool PageIsMismatched(CRIPJob const* job, CRIPPage const* page);

// ---- Drops -----------------------------------------------------------------
// The row after which the hierarchical list's drop line lies (15-pixel rows,
// 1..rows; 0 when the list is empty).
int ListDropRow(int y, int rows);
// The row boundary of the separations table's drop line (16-pixel rows,
// 0..rows: the line lies below row b).
int SepsDropBoundary(int y, int rows);

// A separation move: MoveSep(from.job, from.page, from.sep, to.job, to.page, to.sep).
struct SSepMove {
    SPageListRow from;
    SPageListRow to;
};
// The hierarchical list's drop of the separation row `dragged` on row
// `target` (a page row: first of that page; a separation row: after it).
// None when the separation would stay where it is.
std::optional<SSepMove> ListDropMove(SPageListRow const& dragged, SPageListRow const& target);
// The separations table's drop of `dragged` on boundary b of `rows` (the
// table's records, row 1 at index 0). The boundary is read through the rows
// around it: the row below the line names the place when it belongs to the
// dragged separation's page, else the row above it does (one place further);
// a line between rows of other pages moves nothing, nor does a place that
// leaves the separation where it is.
std::optional<SSepMove> SepsDropMove(SPageListRow const& dragged, int boundary,
                                     std::vector<SPageListRow> const& rows);

// ---- Look --------------------------------------------------------------------
// The row icon (16 x 12 graphic number) from the job's location and, in the
// input folder, the page's or separation's state.
int PageListIconID(int location, int state);
// The state a row's icon follows. The page and separation records keep no
// state value, so every row shows its location's "other state" icon.
int PageState(CRIPPage const* page);
int SepState(CRIPSep const* sep);

struct SRGB16 {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    friend bool operator==(SRGB16 const&, SRGB16 const&) = default;
};
// Halfway to white.
SRGB16 Lightened(SRGB16 c);
// The swatch's three colours: background (black behind light inks, white
// behind dark ones), fill (the ink) and frame (black); all lightened in an
// inactive table.
struct SSwatchColors {
    SRGB16 background;
    SRGB16 fill;
    SRGB16 frame;
};
SSwatchColors SwatchColors(uint8_t red, uint8_t green, uint8_t blue, bool active);

// ---- Job popup, input title --------------------------------------------------
// The job item's icon number; 0 when the item keeps its icon.
int JobItemIcon(int location, int state);
// Style bits (bold 1, italic 2, underline 4) of a job item.
int JobItemStyle(bool newJob, bool oldJob, bool alertNew, bool alertOld);
// Text traits of the input group box's title: 130 for folder inputs, 131 or
// 132 for held or direct RIP inputs, 133 while the window is inactive.
int InputTitleTraits(int ripMode, bool inactive);

// ---- Arrow keys ----------------------------------------------------------------
// The rows selected after an Up (up true) or Down key on a list whose
// selected rows are `selected` (ascending, 1-based) out of `rows`; extend
// with Shift or Command. Unchanged when the key does nothing.
std::vector<int> StepRowSelection(std::vector<int> const& selected, int rows, bool up, bool extend);

struct SCellPos {
    int row = 0;
    int col = 0;
    friend bool operator==(SCellPos const&, SCellPos const&) = default;
};
enum class ArrowKey { Left, Right, Up, Down };
// The thumbnails' step: the cell the key moves to from first (Up, Left) or
// last (Down, Right) in a table of rows x 2; none when it does nothing.
std::optional<SCellPos> StepThumbnailCell(SCellPos first, SCellPos last, int rows, ArrowKey key);
