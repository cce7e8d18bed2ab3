// The operator's hands and eyes on an X display: pointer and key events
// through the XTEST extension (the window system delivers them as it does a
// person's), and what the window system reports of the windows on screen
// (their names, places and sizes). Nothing here talks to the program itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct SXWindow {
    unsigned long id = 0;
    std::string name; // _NET_WM_NAME, else WM_NAME
    int x = 0, y = 0, width = 0, height = 0; // on the root window
    bool overrideRedirect = false;           // menus, pop-ups, tool tips
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

class CXInput {
public:
    CXInput();
    ~CXInput();
    CXInput(CXInput const&) = delete;
    CXInput& operator=(CXInput const&) = delete;

    // False, with the reason, when there is no display or no XTEST.
    bool Open(std::string* error);
    int ScreenWidth() const;
    int ScreenHeight() const;

    void MoveTo(int x, int y);
    // Press and release of a button (1 left, 3 right) at a point.
    void Click(int x, int y, int button = 1);
    void DoubleClick(int x, int y);
    // A left click with modifiers held ("ctrl", "shift", "alt"); false for
    // an unknown one.
    bool ClickWith(int x, int y, std::vector<std::string> const& modifiers);
    // Button 1 pressed at one point, moved in steps to the other, released.
    void Drag(int x1, int y1, int x2, int y2);
    // A key by its X name ("Escape", "Return", "Down", "a", "F10") with
    // modifiers by name ("ctrl", "shift", "alt"), pressed and released.
    bool Key(std::string const& keyName, std::vector<std::string> const& modifiers = {});
    // Types printable ASCII text key by key (shift where the keyboard needs it).
    bool Type(std::string const& text);

    // The mapped top-level windows, bottom to top.
    std::vector<SXWindow> Windows();
    // The pixels of the whole screen as 0xAARRGGBB words, row by row (the
    // server's picture, read without a child process); false on failure.
    bool Capture(std::vector<uint32_t>* pixels, int* width, int* height);
    // The same of a rectangle's part on the screen (its size in width and
    // height); false when none of it is.
    bool Capture(std::vector<uint32_t>* pixels, int left, int top, int* width, int* height);
    // The window that has the keyboard focus (0: none).
    unsigned long FocusWindow();
    // The text held by an X selection ("CLIPBOARD" or "PRIMARY") as UTF-8,
    // asked of its owner as any client asks; empty when there is no owner
    // or no answer within the limit.
    std::string SelectionText(std::string const& selection, std::chrono::milliseconds limit);
    // Waits until the server has handled every request sent.
    void Sync();

    // What the window system tells of top-level windows mapped and unmapped,
    // from WatchMaps() on: each as it comes, not only what a listing
    // happens to catch (a pop-up shown and taken down again between two
    // listings is seen here).
    struct SMapEvent {
        unsigned long id = 0;
        bool mapped = false;           // else unmapped
        bool overrideRedirect = false; // as mapped (an unmapped window's as it was mapped, if seen)
        std::chrono::steady_clock::time_point at; // when the walk read it
    };
    void WatchMaps();
    // The events since WatchMaps() or the last call, oldest first.
    std::vector<SMapEvent> MapEvents();
    // Stops watching (the events not yet read are dropped).
    void StopWatchingMaps();

private:
    struct SImpl;
    SImpl* m = nullptr;
};

} // namespace e2e
