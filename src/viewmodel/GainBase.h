// The dot-gain plot of the dot-gain window: the tone response that the
// laser-spot model predicts for one dot-gain colour, for an amplitude-
// modulated (AM) and a frequency-modulated (FM) screen cell read from the
// screen files "AM.scn" and "FM.scn" of the resources' data folder.
//
// Screen file: no header; the x order then the y order of the N x N cell's
// pixels as they turn on, each N x N unsigned 16-bit little-endian values
// below N. The file is exactly 4 x N x N bytes; N is at most kMaxScreenCell.
#pragma once

#include "database/DotGain.h"
#include "reduction/Calibrate.h"

constexpr int kMaxScreenCell = 1024;

class CGainBase {
public:
    CGainBase();
    virtual ~CGainBase();
    CGainBase(CGainBase const&) = delete;
    CGainBase& operator=(CGainBase const&) = delete;

    // Reads "AM.scn" into the AM screen and "FM.scn" into the FM screen from
    // the application's data folder; a screen already loaded is kept.
    void LoadScreens();
    // Recomputes the screens' curves for the set's active colour when the
    // colour or the set changed, then asks the view to redraw.
    void SetDotGainSet(CDotGainSet* set);
    void Draw(int left, int top, int right, int bottom);

    int ActiveColor() const { return m_ActiveColor; }
    SCurve const& AMScreen() const { return m_AM; }
    SCurve const& FMScreen() const { return m_FM; }

    virtual void UIRefreshView() = 0;
    virtual void UIFocusDraw(bool focus) = 0;
    virtual void UIPenRed() = 0;
    virtual void UIPenGreen() = 0;
    virtual void UIPenBlue() = 0;
    virtual void UIPenBlack() = 0;
    virtual void UIEraseRect(int left, int top, int right, int bottom) = 0;
    virtual void UIMoveTo(int x, int y) = 0;
    virtual void UILineTo(int x, int y) = 0;

protected:
    // Reads one screen file (a name in the data folder); a screen already
    // loaded is never read again. A missing, wrongly sized, too large or
    // out-of-range file leaves the screen not loaded.
    void LoadScreen(SCurve* screen, char const* name);
    // Reads a screen from a full HFS path (LoadScreen's work).
    void LoadScreenFile(SCurve* screen, char const* path);
    void DrawCalibration(float const* curve, int size);

    int m_ActiveColor = -1;
    CDotGainSet m_Set;
    SCurve m_AM;
    SCurve m_FM;
};
