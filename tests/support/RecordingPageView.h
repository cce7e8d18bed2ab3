// A page view for the page view core's tests: CRoamBase's callbacks drawn on
// an in-memory canvas (support/TestCanvas.h) in image coordinates, a frame,
// an image size and a scroll position kept like a real scroller, and a log
// of the calls that are not drawing.
//
//     qvtest::CRecordingPageView view(300, 200, 600, 400); // frame 300 x 200, canvas 600 x 400
//     view.Attach(&roam, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
//                 1, 1, 0.0f, 0, 0, 0);
//     view.Update();                         // draws the frame when a refresh is pending
//     view.log                               // "SetImage 16 16 0 0", "RefreshView", ...
//
// Like a real view it calls back FrameResized, ImageResized and
// ImageScrolled for every change of its frame, image size or scroll
// position, those the core asks for included; the scroll position stays
// within 0 .. image - frame. A scroll with redraw draws the new frame at
// once. Drawing is clipped to the frame (the visible part of the image).
#pragma once

#include "raster/BitMap.h"
#include "viewmodel/RoamBase.h"

#include "support/TestCanvas.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qvtest {

class CRecordingPageView : public CRoamBase {
public:
    CRecordingPageView(int frameWidth, int frameHeight, int canvasWidth, int canvasHeight)
        : canvas(canvasWidth, canvasHeight), frameW(frameWidth), frameH(frameHeight)
    {
    }

    CTestCanvas canvas;
    std::vector<std::string> log;
    int frameW, frameH;
    int imageW = 0, imageH = 0;
    int scrollX = 0, scrollY = 0;
    bool visible = true, active = true;
    bool clipToFrame = true;
    int cursor = -1;
    bool antsRunning = false, antsSecond = false;
    int antsShift = 0;
    bool refreshPending = false;
    bool focused = false;
    int tilesDrawn = 0;
    struct SText {
        std::string text;
        int x, y;
    };
    std::vector<SText> texts;

    // ---- What a test does to the view ----
    // The window's frame changes size.
    void SetFrameSize(int width, int height)
    {
        frameW = width;
        frameH = height;
        Clamp();
        FrameResized();
    }
    // The operator scrolls.
    void ScrollTo(int x, int y) { UIScrollImageTo(x, y, true); }
    // The update event: draws the frame when a refresh is pending.
    void Update()
    {
        if (!refreshPending)
            return;
        refreshPending = false;
        DrawFrame();
    }
    // Draws the whole frame as the update event of a fully invalid view does.
    void DrawFrame() { Draw(scrollX, scrollY, scrollX + frameW - 1, scrollY + frameH - 1); }
    // Log entries that begin with the text.
    int Count(std::string const& prefix) const
    {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](std::string const& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
    }
    bool Logged(std::string const& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    // ---- CRoamBase ----
    void UIRefreshView() override
    {
        refreshPending = true;
        log.push_back("RefreshView");
    }
    void UIGetFrameSize(int& width, int& height) override
    {
        width = frameW;
        height = frameH;
    }
    void UIGetFrameRect(int& left, int& top, int& right, int& bottom) override
    {
        left = scrollX;
        top = scrollY;
        right = scrollX + frameW;
        bottom = scrollY + frameH;
    }
    void UIGetImageSize(int& width, int& height) override
    {
        width = imageW;
        height = imageH;
    }
    void UISetImage(int width, int height, int x, int y) override
    {
        log.push_back("SetImage " + Numbers({width, height, x, y}));
        bool const resized = width != imageW || height != imageH;
        imageW = width;
        imageH = height;
        int const oldX = scrollX, oldY = scrollY;
        scrollX = x;
        scrollY = y;
        Clamp();
        if (resized)
            ImageResized();
        if (scrollX != oldX || scrollY != oldY)
            ImageScrolled(false);
    }
    void UIGetScrollPosition(int& x, int& y) override
    {
        x = scrollX;
        y = scrollY;
    }
    void UIScrollImageTo(int x, int y, bool redraw) override
    {
        log.push_back("ScrollImageTo " + Numbers({x, y, redraw ? 1 : 0}));
        int const oldX = scrollX, oldY = scrollY;
        scrollX = x;
        scrollY = y;
        Clamp();
        if (scrollX == oldX && scrollY == oldY)
            return;
        if (redraw)
            DrawFrame();
        ImageScrolled(redraw);
    }
    void UIDrawRoam(CBitMap& tile, int enlargement) override
    {
        ++tilesDrawn;
        int const n = std::max(enlargement, 1);
        for (int y = 0; y < tile.Height(); ++y)
            for (int x = 0; x < tile.Width(); ++x) {
                uint32_t const rgb = tile.Words()[size_t(y) * size_t(tile.Width()) + size_t(x)] & 0xFFFFFFu;
                // Tile origins are image units already; pixels are page pixels.
                int const X = tile.OriginX() + x * n, Y = tile.OriginY() + y * n;
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                        canvas.Set(X + i, Y + j, rgb);
            }
    }
    void UIEraseRoam(SRect& r) override { FillLogged("Erase", r, kWhite); }
    void UIErrorRoam(SRect& r) override { FillLogged("Error", r, kRed); }
    void UIPendingRoam(SRect& r) override { FillLogged("Pending", r, kOrange); }
    void UIMousePosition(int, int) override {}
    bool UIVisible() override { return visible; }
    bool UIActive() override { return active; }
    void UIMarchingAnts(bool run, bool second) override
    {
        log.push_back(std::string("MarchingAnts ") + (run ? "1 " : "0 ") + (second ? "1" : "0"));
        antsRunning = run;
        if (run)
            antsSecond = second;
    }
    void UIShiftPattern() override { antsShift = (antsShift + 1) % 8; }
    void UIFocusDraw(bool begin) override
    {
        focused = begin;
        if (begin) {
            canvas.PenNormal();
            if (clipToFrame)
                canvas.SetClip(scrollX, scrollY, scrollX + frameW, scrollY + frameH);
        } else {
            canvas.ClearClip();
        }
    }
    void UISrcMode() override { canvas.CopyMode(); }
    void UIXorMode() override { canvas.XorMode(); }
    void UIPenPat(bool solid) override
    {
        if (solid)
            canvas.PenSolid();
        else
            canvas.PenGrey();
    }
    void UIPenAnts(int x, int y) override
    {
        uint8_t rows[8];
        for (int r = 0; r < 8; ++r)
            rows[r] = kAntsPatterns[antsSecond ? 1 : 0][(r + antsShift) % 8];
        canvas.PenPattern(rows, x, y);
    }
    void UIPenRed() override { canvas.SetPenColor(kRed); }
    void UIPenBlue() override { canvas.SetPenColor(kBlue); }
    void UIPenGreen() override { canvas.SetPenColor(kGreen); }
    void UIPenBlack() override { canvas.SetPenColor(kBlack); }
    void UIPenWhite() override { canvas.SetPenColor(kWhite); }
    void UIPenGrey() override { canvas.SetPenColor(kGrey); }
    void UIPenLightGrey() override { canvas.SetPenColor(kLightGrey); }
    void UIMoveTo(int x, int y) override { canvas.MoveTo(x, y); }
    void UILineTo(int x, int y) override { canvas.LineTo(x, y); }
    void UIFrameCircle(int x, int y, int radius) override { canvas.FrameCircle(x, y, radius); }
    void UIDrawString(char const* text) override
    {
        texts.push_back(SText{text != nullptr ? text : "", canvas.PenX(), canvas.PenY()});
        canvas.DrawString(text);
    }
    int UIStringWidth(char const* text) override { return CTestCanvas::StringWidth(text); }
    int UIFontAscent() override { return CTestCanvas::kAscent; }
    int UIFontDescent() override { return CTestCanvas::kDescent; }
    void UISwitchCursor(int c) override { cursor = c; }
    void UISwitchZoomLevels(int level) override { log.push_back("SwitchZoomLevels " + std::to_string(level)); }
    void UISelectionChanged() override { log.push_back("SelectionChanged"); }
    void UIZoomIn() override { log.push_back("ZoomIn"); }
    void UIZoomOut() override { log.push_back("ZoomOut"); }

    static std::string Numbers(std::initializer_list<int> values)
    {
        std::string s;
        for (int v : values)
            s += (s.empty() ? "" : " ") + std::to_string(v);
        return s;
    }

private:
    void Clamp()
    {
        scrollX = std::clamp(scrollX, 0, std::max(0, imageW - frameW));
        scrollY = std::clamp(scrollY, 0, std::max(0, imageH - frameH));
    }
    void FillLogged(char const* what, SRect const& r, uint32_t rgb)
    {
        log.push_back(std::string(what) + " " + Numbers({r.left, r.top, r.right, r.bottom}));
        canvas.FillRect(r.left, r.top, r.right, r.bottom, rgb);
    }
};

} // namespace qvtest
