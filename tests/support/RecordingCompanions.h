// Recording companions of the page view core for the view model's and the
// core's tests: the navigator, a ruler, the magnifier, the ruler corner, the
// position read-out and the measurement read-out, each with its callbacks
// drawn on an in-memory canvas (support/TestCanvas.h) where it draws, and a
// log of the calls that are not drawing.
//
//     qvtest::CRecordingNavg navg(120, 100);   // frame 120 x 100
//     navg.Attach(&roam, &view);              // log: "CommenceDownSample 1"
//     navg.Idle(false);
//     navg.log                                 // "ProgressOn", "ProgressUpdate 10 100", ...
//     navg.canvas.At(3, 4)                     // what the frame shows
//
// The navigator and the ruler draw in frame coordinates; the ruler's frame
// lies at (frameLeft, frameTop) of the image it scrolls with. The internal
// steps of the navigator and the magnifier are public here.
#pragma once

#include "raster/BitMap.h"
#include "viewmodel/CornerBase.h"
#include "viewmodel/MagnBase.h"
#include "viewmodel/NavgBase.h"
#include "viewmodel/PositionBase.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/RulerBase.h"
#include "viewmodel/ToolsBase.h"

#include "support/TestCanvas.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace qvtest {

// The navigator's "not available" fill.
constexpr uint32_t kNotAvailable = 0x808080;

// A line as drawn: end points, pen colour, XOR or copy, solid or patterned.
struct SDrawnLine {
    // The start point is where the canvas pen stood before the stroke, and the colour and modes
    // are those in force at that moment, so later pen changes do not alter a stored line.
    int x0, y0, x1, y1;
    uint32_t color;
    bool xorMode;
    bool solid;
};

// Joins the values with single blanks and none at either end: {10, 100} gives "10 100", an empty
// list gives an empty text. Flags are passed as 1 or 0 because the list holds ints.
inline std::string Numbers(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
}

// Log entries that begin with the text.
inline int CountPrefix(std::vector<std::string> const& log, std::string const& prefix)
{
    // compare() cuts the range to the entry's length, so an entry shorter than the prefix simply
    // does not match. A prefix can catch more than one kind of entry: "ProgressO" counts both
    // "ProgressOn" and "ProgressOff", and an empty prefix counts everything.
    return int(std::count_if(log.begin(), log.end(),
                             [&](std::string const& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

// A pen on a canvas that remembers the lines it drew.
class CRecordingPen {
public:
    // Keeps a reference, so the canvas must outlive the pen. The recording classes declare their
    // canvas before their pen for this reason.
    explicit CRecordingPen(CTestCanvas& canvas) : m_Canvas(canvas) {}
    std::vector<SDrawnLine> lines;
    void MoveTo(int x, int y) { m_Canvas.MoveTo(x, y); }
    void LineTo(int x, int y)
    {
        // The record is taken before the canvas draws, while PenX and PenY still give the start of
        // the line. After MoveTo(3, 4), LineTo(10, 4) stores 3, 4, 10, 4.
        lines.push_back({m_Canvas.PenX(), m_Canvas.PenY(), x, y, m_Canvas.PenColor(), m_Canvas.IsXor(),
                         m_Canvas.IsSolid()});
        m_Canvas.LineTo(x, y);
    }

private:
    // A copied pen would go on drawing on the original canvas, so the classes that own a canvas
    // and a pen are to be used in place, not copied.
    CTestCanvas& m_Canvas;
};

// Stands in for the window behind CNavgBase: drawing hooks act on the canvas, the others append to
// the log or answer from public fields that a test sets. The reduction can come either from the
// real roam manager or from a queue of scripted slices.
class CRecordingNavg : public CNavgBase {
public:
    CRecordingNavg(int frameWidth, int frameHeight)
        : canvas(frameWidth, frameHeight), pen(canvas), frameW(frameWidth), frameH(frameHeight)
    {
    }
    ~CRecordingNavg() override = default;

    // Must stay declared before pen, which is constructed with a reference to it.
    CTestCanvas canvas;
    CRecordingPen pen;
    // The size reported to the base class. Changing it later does not resize the canvas, which was
    // built from the constructor's arguments.
    int frameW, frameH;
    bool visible = true, active = true;
    std::vector<std::string> log;
    // Rectangles repainted from the thumbnail, filled "not available" and erased.
    std::vector<SRect> copied, errors, erased;
    // Stays -1 until the first cursor switch, then holds the last NC_Type as an int.
    int cursor = -1;
    // Goes up on each begin and down on each end, so 0 after an operation means its focus calls
    // were balanced.
    int focus = 0;

    // Scripted reduction: while slices are queued (and after), each idle
    // step takes the next slice's code and output level, and the counters
    // (generations started and finished, progress) are the last slice's.
    // Without a script the roam manager runs its own slices.
    struct SSlice {
        int code = 0;
        int level = -1;
        int started = 0, finished = 0;
        int min = 0, cur = 0, max = 100;
    };
    std::deque<SSlice> slices;
    // Outlives the queue: once the last slice is taken, this copy keeps answering.
    SSlice state;
    // Set by the first scripted slice and not reset by this class, so an emptied queue does not
    // fall back to the roam manager.
    bool scripted = false;
    // "timed force" of every slice asked for.
    std::vector<std::string> sliceCalls;

    // With slices A and B queued, the first call answers A, the second B, and the third and later
    // ones B again until more are queued. On the scripted path level is written without a test and
    // must not be null.
    int DownSampleSlice(int* level, bool timed, bool force) override
    {
        // Noted before the path is chosen, so slices run by the roam manager are listed too. A
        // timed slice that is not forced reads "1 0".
        sliceCalls.push_back(Numbers({timed ? 1 : 0, force ? 1 : 0}));
        if (slices.empty() && !scripted)
            return CNavgBase::DownSampleSlice(level, timed, force);
        scripted = true;
        if (!slices.empty()) {
            state = slices.front();
            slices.pop_front();
        }
        *level = state.level;
        return state.code;
    }
    // Follows the same switch as DownSampleSlice. While slices are queued but none has been taken,
    // it reports the default state: all counters 0 and a maximum of 100.
    void GetDownSample(SDownSample* s) override
    {
        if (slices.empty() && !scripted) {
            CNavgBase::GetDownSample(s);
            return;
        }
        s->started = state.started;
        s->finished = state.finished;
        s->min = state.min;
        s->cur = state.cur;
        s->max = state.max;
    }

    int Count(std::string const& prefix) const { return CountPrefix(log, prefix); }
    // Empties what was logged and drawn so that a test can look at one operation alone. The canvas
    // pixels, the slice script, sliceCalls, cursor and focus are left as they are.
    void ClearRecords()
    {
        log.clear();
        copied.clear();
        errors.clear();
        erased.clear();
        pen.lines.clear();
    }

    // The internal steps, for the tests.
    using CNavgBase::BuildThumbnail;
    using CNavgBase::DrawProgressLine;
    using CNavgBase::DrawRubberBand;
    using CNavgBase::DrawVisibleRect;
    using CNavgBase::EraseProgressLine;
    using CNavgBase::EraseVisibleRect;
    using CNavgBase::GetCentreMark;
    using CNavgBase::RedrawArea;
    using CNavgBase::ScrollTo;

    void UIGetFrameSize(int& width, int& height) override
    {
        width = frameW;
        height = frameH;
    }
    // The navigator does not scroll, so its rectangle starts at 0, 0 and the right and bottom
    // edges equal the frame size.
    void UIGetFrameRect(int& left, int& top, int& right, int& bottom) override
    {
        left = 0;
        top = 0;
        right = frameW;
        bottom = frameH;
    }
    void UISetImageSize(int width, int height) override { log.push_back("SetImageSize " + Numbers({width, height})); }
    // Nearest neighbour.
    void UIReduceNavg(CBitMap& overview, CBitMap& thumbnail) override
    {
        // Logged ahead of the check below, so a reduction that copies nothing still leaves an
        // entry.
        log.push_back("ReduceNavg " + Numbers({overview.Width(), overview.Height()}));
        int const w = thumbnail.Width(), h = thumbnail.Height();
        // The copy reads one word per pixel, which fits only a depth of 4. For other depths or an
        // empty overview the thumbnail keeps its contents.
        if (overview.Width() <= 0 || overview.Height() <= 0 || overview.Depth() != 4)
            return;
        // The integer division rounds down and keeps the source index inside the overview: from
        // 100 columns to 40, x = 1 reads column 2 and x = 39 reads column 97. An empty thumbnail
        // never enters the loop, so nothing is divided by zero.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                thumbnail.Words()[size_t(y) * size_t(w) + size_t(x)] =
                    overview.Words()[size_t(y * overview.Height() / h) * size_t(overview.Width())
                                     + size_t(x * overview.Width() / w)];
    }
    void UIRefreshView() override { log.push_back("RefreshView"); }
    void UIDrawNavg(CBitMap& bitmap, SRect& source, SRect& destination) override
    {
        // The rectangle is stored as requested, even if part of the source lies outside the bitmap
        // and is skipped below.
        copied.push_back(destination);
        // Copies pixel for pixel without scaling; only the destination's left and top are used.
        // With source.left 5 and destination.left 20, column 7 lands on 22. The mask drops the top
        // byte, leaving the 24-bit colour.
        for (int y = source.top; y < source.bottom; ++y)
            for (int x = source.left; x < source.right; ++x)
                if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height())
                    canvas.Set(destination.left + x - source.left, destination.top + y - source.top,
                               bitmap.Words()[size_t(y) * size_t(bitmap.Width()) + size_t(x)] & 0xFFFFFF);
    }
    void UIEraseNavg(SRect& area) override
    {
        erased.push_back(area);
        canvas.FillRect(area.left, area.top, area.right, area.bottom, kWhite);
    }
    void UIErrorNavg(SRect& area) override
    {
        errors.push_back(area);
        canvas.FillRect(area.left, area.top, area.right, area.bottom, kNotAvailable);
    }
    bool UIVisible() override { return visible; }
    bool UIActive() override { return active; }
    void UIFocusDraw(bool begin) override { focus += begin ? 1 : -1; }
    void UISrcMode() override { canvas.CopyMode(); }
    void UIXorMode() override { canvas.XorMode(); }
    void UIPenPat(bool solid) override { solid ? canvas.PenSolid() : canvas.PenGrey(); }
    void UIPenRed() override { canvas.SetPenColor(kRed); }
    void UIPenGreen() override { canvas.SetPenColor(kGreen); }
    void UIPenBlue() override { canvas.SetPenColor(kBlue); }
    void UIPenBlack() override { canvas.SetPenColor(kBlack); }
    void UIPenWhite() override { canvas.SetPenColor(kWhite); }
    // Moves and lines go through the recording pen rather than straight to the canvas, so that
    // each stroke reaches pen.lines as well.
    void UIMoveTo(int x, int y) override { pen.MoveTo(x, y); }
    void UILineTo(int x, int y) override { pen.LineTo(x, y); }
    void UISwitchCursor(NC_Type c) override { cursor = int(c); }
    void UICheckTrafficLights() override { log.push_back("CheckTrafficLights"); }
    void UICommenceDownSample(bool v) override { log.push_back("CommenceDownSample " + Numbers({v ? 1 : 0})); }
    // The flag follows the name as 1 or 0, so Count("CompleteDownSample") counts both kinds and
    // Count("CompleteDownSample 1") only the stopped ones.
    void UICompleteDownSample(bool stop) override { log.push_back("CompleteDownSample " + Numbers({stop ? 1 : 0})); }
    void UICompleteZoomLevels() override { log.push_back("CompleteZoomLevels"); }
    void UISwitchZoomLevels(int level) override { log.push_back("SwitchZoomLevels " + Numbers({level})); }
    void UIProgressOn() override { log.push_back("ProgressOn"); }
    void UIProgressUpdate(SProgress& p) override { log.push_back("ProgressUpdate " + Numbers({p.current, p.maximum})); }
    void UIProgressOff() override { log.push_back("ProgressOff"); }
};

// Here the frame can lie anywhere along the image. A test moves it with ScrollFrame, paints with
// DrawFrame, then inspects the canvas, texts and pen.lines.
class CRecordingRuler : public CRulerBase {
public:
    CRecordingRuler(int frameWidth, int frameHeight)
        : canvas(frameWidth, frameHeight), pen(canvas), frameW(frameWidth), frameH(frameHeight)
    {
    }
    ~CRecordingRuler() override = default;

    CTestCanvas canvas;
    CRecordingPen pen;
    int frameW, frameH;
    // Where the frame lies along the image (the ruler scrolls with the page view).
    int frameLeft = 0, frameTop = 0;
    // Written by UISetImageSize and handed back by UIGetImageSize, so the base class reads the
    // size it set itself. Both are 0 before that.
    int imageW = 0, imageH = 0;
    bool visible = true, active = true;
    int cursor = -1;
    std::vector<std::string> log;
    // The position is the pen's at the time of the call, in the coordinates the ruler draws in.
    struct SText {
        std::string text;
        int x, y;
    };
    std::vector<SText> texts;

    int Count(std::string const& prefix) const { return CountPrefix(log, prefix); }
    // Moves the frame along the image; drawing follows.
    void ScrollFrame(int left, int top)
    {
        // The frame position and the canvas origin must change together; otherwise image
        // coordinates would be drawn at the wrong place on the canvas.
        frameLeft = left;
        frameTop = top;
        canvas.SetOrigin(left, top);
    }
    // Repaints the whole frame, given in image coordinates: a frame 200 wide scrolled to 50 asks
    // for 50 to 250.
    void DrawFrame() { Draw(frameLeft, frameTop, frameLeft + frameW, frameTop + frameH); }

    void UIScrollImageTo(int x, int y, bool refresh) override
    {
        // The request is only logged. The frame stays where it is until the test calls
        // ScrollFrame.
        log.push_back("ScrollImageTo " + Numbers({x, y, refresh ? 1 : 0}));
    }
    void UIGetFrameSize(int& width, int& height) override
    {
        width = frameW;
        height = frameH;
    }
    void UIGetFrameRect(int& left, int& top, int& right, int& bottom) override
    {
        left = frameLeft;
        top = frameTop;
        right = frameLeft + frameW;
        bottom = frameTop + frameH;
    }
    void UIGetImageSize(int& width, int& height) override
    {
        width = imageW;
        height = imageH;
    }
    void UISetImageSize(int width, int height) override
    {
        log.push_back("SetImageSize " + Numbers({width, height}));
        imageW = width;
        imageH = height;
    }
    void UIRefreshView() override { log.push_back("RefreshView"); }
    bool UIVisible() override { return visible; }
    bool UIActive() override { return active; }
    void UIEraseRuler(SRect& area) override
    {
        log.push_back("EraseRuler " + Numbers({area.left, area.top, area.right, area.bottom}));
        canvas.FillRect(area.left, area.top, area.right, area.bottom, kWhite);
        // Texts and lines are dropped with the picture, whatever area was erased, so both lists
        // hold what was drawn since the last erase. The log is kept.
        texts.clear();
        pen.lines.clear();
    }
    // The pen is reset at the start of a drawing pass; the end of a pass changes nothing.
    void UIFocusDraw(bool begin) override
    {
        if (begin)
            canvas.PenNormal();
    }
    void UIXorMode() override { canvas.XorMode(); }
    void UIMoveTo(int x, int y) override { pen.MoveTo(x, y); }
    void UILineTo(int x, int y) override { pen.LineTo(x, y); }
    void UISwitchCursor(int c) override { cursor = c; }
    void UIDrawString(char const* text) override
    {
        // The position is read before the text is drawn, so it is the starting point whatever
        // drawing does to the pen.
        texts.push_back({text, canvas.PenX(), canvas.PenY()});
        canvas.DrawString(text);
    }
    // The text measures come from the canvas class that also draws the text, so layout and picture
    // agree and do not depend on installed fonts.
    int UIStringWidth(char const* text) override { return CTestCanvas::StringWidth(text); }
    int UIFontAscent() override { return CTestCanvas::kAscent; }
    int UIFontDescent() override { return CTestCanvas::kDescent; }
};

// Each new picture clears canvas and lines, so pen.lines holds the marks drawn since the last
// UIDrawMagn.
class CRecordingMagn : public CMagnBase {
public:
    CRecordingMagn(int width, int height) : canvas(width, height), pen(canvas) {}
    ~CRecordingMagn() override = default;

    CTestCanvas canvas;
    CRecordingPen pen;
    bool visible = true;
    // The factor of the last picture, 0 before the first one; measureGiven likewise tells whether
    // that picture came with a measure.
    int enlargement = 0;
    bool measureGiven = false;
    int focus = 0;
    std::vector<std::string> log;

    using CMagnBase::CellRect;
    using CMagnBase::FrameCell;
    using CMagnBase::HorizontalMark;
    using CMagnBase::VerticalMark;

    bool UIVisible() override { return visible; }
    // The picture itself is plain white here: the marks are what is checked.
    void UIDrawMagn(CBitMap& source, int n, SMeasure* measure) override
    {
        log.push_back("DrawMagn " + Numbers({source.Width(), source.Height(), n}));
        enlargement = n;
        measureGiven = measure != nullptr;
        canvas.Fill(kWhite);
        pen.lines.clear();
    }
    // Whitens the canvas but leaves pen.lines, enlargement and measureGiven from the last picture.
    void UIEraseMagn() override
    {
        log.push_back("EraseMagn");
        canvas.Fill(kWhite);
    }
    void UIFocusDraw(bool begin) override
    {
        focus += begin ? 1 : -1;
        if (begin)
            canvas.PenNormal();
    }
    // The canvas size serves as the magnifier's limits, so the two cannot differ.
    void UIGetLimits(int& width, int& height) override
    {
        width = canvas.Width();
        height = canvas.Height();
    }
    void UIPenRed() override { canvas.SetPenColor(kRed); }
    void UIPenBlue() override { canvas.SetPenColor(kBlue); }
    void UIPenBlack() override { canvas.SetPenColor(kBlack); }
    void UIXorMode() override { canvas.XorMode(); }
    void UIPenPat(bool solid) override { solid ? canvas.PenSolid() : canvas.PenGrey(); }
    // Ignored, as SDrawnLine has no width to compare.
    void UIPenWidth(int) override {}
    void UIMoveTo(int x, int y) override { pen.MoveTo(x, y); }
    void UILineTo(int x, int y) override { pen.LineTo(x, y); }
};

class CRecordingCorner : public CCornerBase {
public:
    ~CRecordingCorner() override = default;
    bool visible = true, active = true;
    int cursor = -1;
    bool UIVisible() override { return visible; }
    bool UIActive() override { return active; }
    void UISwitchCursor(int c) override { cursor = c; }
};

// Keeps every text set, in order, so a test can check how often the read-out changed as well as
// its final value.
class CRecordingPosition : public CPositionBase {
public:
    ~CRecordingPosition() override = default;
    bool visible = true, active = true;
    std::vector<std::string> texts;
    // The latest text, or an empty one if none was set yet.
    std::string Text() const { return texts.empty() ? std::string() : texts.back(); }
    bool UIVisible() override { return visible; }
    bool UIActive() override { return active; }
    void UISetText(char const* text) override { texts.emplace_back(text); }
};

// Each read-out adds an SShown entry. The arrays and the levels flag hold just the latest values,
// and levels is shared by the colour and density read-outs.
class CRecordingTools : public CToolsBase {
public:
    ~CRecordingTools() override = default;
    bool visible = true, active = true;

    // One read-out as the palette received it.
    struct SShown {
        // Names the hook that made the entry. Fields the hook has no value for stay empty or -1.
        std::string call; // "1D", "2D", "Manual", "Auto", "Color", "Density", "BarCodes", "Pattern"
        std::string first, second, unit;
        int kind = -1;
        int units = -1;
    };
    std::vector<SShown> shown;
    SScreenResult screen[kListSize] = {};
    float color[3] = {};
    unsigned char swatch[3] = {};
    int levels = -1;
    SDensityResult density[kListSize] = {};

    // Matches the whole name, unlike the prefix counts of the other companions.
    int Count(std::string const& call) const
    {
        return int(std::count_if(shown.begin(), shown.end(), [&](SShown const& s) { return s.call == call; }));
    }
    // Needs at least one read-out; back() on an empty vector is undefined.
    SShown const& Last() const { return shown.back(); }

    bool UIVisible() override { return visible; }
    bool UIActive() override { return active; }
    void UIShowObject1D(char* length, char* angle, char* unit, int kind, int units) override
    {
        // The texts are copied into strings, so the caller may reuse its buffers afterwards.
        shown.push_back({"1D", length, angle, unit, kind, units});
    }
    void UIShowObject2D(char* width, char* height, char* unit, int kind, int units) override
    {
        shown.push_back({"2D", width, height, unit, kind, units});
    }
    void UIShowScreenManual(char* ruling, char* angle, char* lineUnit, int kind) override
    {
        shown.push_back({"Manual", ruling, angle, lineUnit, kind, -1});
    }
    void UIShowScreenAuto(void* results, char* lineUnit) override
    {
        // results must point to at least kListSize entries, as that many are copied whatever
        // number is in use. The same holds for UIShowDensity.
        std::copy_n(static_cast<SScreenResult const*>(results), kListSize, screen);
        shown.push_back({"Auto", "", "", lineUnit, -1, -1});
    }
    void UIShowColor(float const* values, char const* levelBytes, char* unit, int isLevels) override
    {
        std::copy_n(values, 3, color);
        // Read as unsigned bytes, so a level of 200 stays 200 where plain char is signed, instead
        // of becoming -56.
        std::copy_n(reinterpret_cast<unsigned char const*>(levelBytes), 3, swatch);
        levels = isLevels;
        shown.push_back({"Color", "", "", unit, -1, -1});
    }
    void UIShowDensity(void* results, char* unit, int isLevels) override
    {
        std::copy_n(static_cast<SDensityResult const*>(results), kListSize, density);
        levels = isLevels;
        shown.push_back({"Density", "", "", unit, -1, -1});
    }
    void UIShowBarCodes() override { shown.push_back({"BarCodes", "", "", "", -1, -1}); }
    // The pattern's text goes into first.
    void UIShowSurfacePattern(char* text) override { shown.push_back({"Pattern", text, "", "", -1, -1}); }
};

} // namespace qvtest
