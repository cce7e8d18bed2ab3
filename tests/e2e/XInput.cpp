/*
 * Drives an X display as an operator's hands and eyes would: it fakes pointer and key input
 * through XTEST, lists the windows on screen, captures pixels, and reads selections and the focus.
 * Open must succeed before the other calls, since they use its connection unchecked. Input calls
 * end in a sync, so the server has taken the events on return, though the program under test may
 * not have reacted yet. Watching for popups is a sequence of its own: WatchMaps, then MapEvents as
 * often as wanted, then StopWatchingMaps.
 */
#include "e2e/XInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

namespace e2e {

namespace {

// Windows come and go between a listing and the questions about them: such
// a question fails, and the window is left out.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

struct CXInput::SImpl {
    Display* display = nullptr;
    Atom netWmName = None, utf8 = None;
    // Kept because an unmap event does not carry the override-redirect flag; it is looked up here
    // by the id seen at mapping.
    std::vector<std::pair<unsigned long, bool>> mappedPopups; // id, override-redirect, while watching
};

CXInput::CXInput() : m(new SImpl) {}

CXInput::~CXInput()
{
    // Still null when Open was never called or could not connect.
    if (m->display != nullptr)
        XCloseDisplay(m->display);
    delete m;
}

bool CXInput::Open(std::string* error)
{
    // The virtual server resets when its last client goes, and a connection
    // asked for while it resets is refused: one connection held for the
    // whole process keeps it up between the walks of one run.
    static Display* const held = XOpenDisplay(nullptr);
    (void)held;
    m->display = XOpenDisplay(nullptr);
    if (m->display == nullptr) {
        *error = "cannot open the X display";
        return false;
    }
    // The handler holds for the whole process. Xlib's default one would end the program on the
    // first question about a window that has just gone.
    XSetErrorHandler(&IgnoreErrors);
    int event = 0, err = 0, major = 0, minor = 0;
    // On this failure the connection stays open until the destructor closes it.
    if (!XTestQueryExtension(m->display, &event, &err, &major, &minor)) {
        *error = "the X server has no XTEST extension";
        return false;
    }
    m->netWmName = XInternAtom(m->display, "_NET_WM_NAME", False);
    m->utf8 = XInternAtom(m->display, "UTF8_STRING", False);
    return true;
}

int CXInput::ScreenWidth() const { return DisplayWidth(m->display, DefaultScreen(m->display)); }
int CXInput::ScreenHeight() const { return DisplayHeight(m->display, DefaultScreen(m->display)); }

void CXInput::Sync() { XSync(m->display, False); }

void CXInput::WatchMaps()
{
    m->mappedPopups.clear();
    // On the root window this mask reports its direct children being mapped and unmapped,
    // whichever client owns them. The sync makes sure the server has the selection before the
    // caller triggers anything.
    XSelectInput(m->display, DefaultRootWindow(m->display), SubstructureNotifyMask);
    XSync(m->display, False);
}

// Returns what has arrived since the last call and does not wait for more. The sync first brings
// pending events into the local queue, which is then drained.
std::vector<CXInput::SMapEvent> CXInput::MapEvents()
{
    std::vector<SMapEvent> out;
    XSync(m->display, False);
    XEvent event;
    while (XCheckWindowEvent(m->display, DefaultRootWindow(m->display), SubstructureNotifyMask, &event)) {
        SMapEvent e;
        // This is the time of reading, not of mapping, so times are only as fine as the caller's
        // polling.
        e.at = std::chrono::steady_clock::now();
        if (event.type == MapNotify) {
            e.id = event.xmap.window;
            e.mapped = true;
            e.overrideRedirect = event.xmap.override_redirect;
            m->mappedPopups.emplace_back(e.id, e.overrideRedirect);
        } else if (event.type == UnmapNotify) {
            e.id = event.xunmap.window;
            // The last match wins, so an id mapped more than once takes its latest flag. A window
            // mapped before the watch began is not found and keeps the default.
            for (auto const& [id, popup] : m->mappedPopups)
                if (id == e.id)
                    e.overrideRedirect = popup;
        } else {
            // The same mask also delivers creations, moves, restacking and the like.
            continue;
        }
        out.push_back(e);
    }
    return out;
}

void CXInput::StopWatchingMaps()
{
    // Deselect, sync, then drain: after the sync no new event can come, so none is left over for a
    // later watch.
    XSelectInput(m->display, DefaultRootWindow(m->display), NoEventMask);
    XSync(m->display, False);
    XEvent event;
    while (XCheckWindowEvent(m->display, DefaultRootWindow(m->display), SubstructureNotifyMask, &event)) {
    }
    m->mappedPopups.clear();
}

// Asks the selection's owner to convert it to UTF-8 and polls for the answer until the limit. No
// owner, a refusal and a timeout all give an empty string.
std::string CXInput::SelectionText(std::string const& selection, std::chrono::milliseconds limit)
{
    Display* d = m->display;
    Atom const which = XInternAtom(d, selection.c_str(), False);
    if (XGetSelectionOwner(d, which) == None)
        return {};
    // A window of our own, never mapped, to receive the owner's answer.
    Window const w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom const into = XInternAtom(d, "QV_WALK_SELECTION", False);
    XConvertSelection(d, which, m->utf8, into, w, CurrentTime);
    XFlush(d);
    std::string text;
    auto const end = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < end) {
        XEvent event;
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &event)) {
            answered = true;
            // The owner answered, but could not supply the text in the form asked for.
            if (event.xselection.property == None)
                break;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so up to 4 MiB is read; True deletes the property
            // once it has been read to its end.
            if (XGetWindowProperty(d, w, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                data != nullptr) {
                // Format 8 means plain bytes, where count is the length in bytes; in other formats
                // it would count wider items.
                if (format == 8)
                    text.assign(reinterpret_cast<char const*>(data), count);
                XFree(data);
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    XDestroyWindow(d, w);
    XFlush(d);
    return text;
}

void CXInput::MoveTo(int x, int y)
{
    // XTEST's last argument is a delay in milliseconds, not a time stamp; CurrentTime is 0, so the
    // event goes at once.
    XTestFakeMotionEvent(m->display, DefaultScreen(m->display), x, y, CurrentTime);
    Sync();
}

void CXInput::Click(int x, int y, int button)
{
    MoveTo(x, y);
    XTestFakeButtonEvent(m->display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(m->display, unsigned(button), False, CurrentTime);
    Sync();
}

void CXInput::DoubleClick(int x, int y)
{
    MoveTo(x, y);
    // Both clicks are sent without a delay, to fall within a toolkit's double-click time.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(m->display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m->display, 1, False, CurrentTime);
    }
    Sync();
}

void CXInput::Drag(int x1, int y1, int x2, int y2)
{
    MoveTo(x1, y1);
    XTestFakeButtonEvent(m->display, 1, True, CurrentTime);
    Sync();
    constexpr int kSteps = 8;
    // The pointer moves in steps so that the target sees motion with the button held. From x 100
    // to 110 the stops are 101, 102, 103, 105, 106, 107, 108 and 110; multiplying before dividing
    // makes the last one exact.
    for (int i = 1; i <= kSteps; ++i)
        MoveTo(x1 + (x2 - x1) * i / kSteps, y1 + (y2 - y1) * i / kSteps);
    XTestFakeButtonEvent(m->display, 1, False, CurrentTime);
    Sync();
}

namespace {

// Gives 0 for an unknown name or a key missing from the layout; Key and ClickWith refuse such a
// modifier.
KeyCode ModifierCode(Display* d, std::string const& name)
{
    KeySym sym = NoSymbol;
    if (name == "ctrl")
        sym = XK_Control_L;
    else if (name == "shift")
        sym = XK_Shift_L;
    else if (name == "alt")
        sym = XK_Alt_L;
    return sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
}

} // namespace

bool CXInput::Key(std::string const& keyName, std::vector<std::string> const& modifiers)
{
    KeySym const sym = XStringToKeysym(keyName.c_str());
    KeyCode const code = sym == NoSymbol ? 0 : XKeysymToKeycode(m->display, sym);
    if (code == 0)
        return false;
    // All modifiers are resolved before anything is pressed, so a refused call leaves no key held
    // down.
    std::vector<KeyCode> mods;
    for (std::string const& name : modifiers) {
        KeyCode const c = ModifierCode(m->display, name);
        if (c == 0)
            return false;
        mods.push_back(c);
    }
    // A symbol that lives on the shifted level of its key needs shift.
    if (XkbKeycodeToKeysym(m->display, code, 0, 0) != sym && XkbKeycodeToKeysym(m->display, code, 0, 1) == sym)
        mods.push_back(ModifierCode(m->display, "shift"));
    // Modifiers go down first and come up last, in reverse order. For "A", where the plain level
    // of the key gives "a", shift has been added and encloses the stroke.
    for (KeyCode c : mods)
        XTestFakeKeyEvent(m->display, c, True, CurrentTime);
    XTestFakeKeyEvent(m->display, code, True, CurrentTime);
    XTestFakeKeyEvent(m->display, code, False, CurrentTime);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        XTestFakeKeyEvent(m->display, *it, False, CurrentTime);
    Sync();
    return true;
}

bool CXInput::ClickWith(int x, int y, std::vector<std::string> const& modifiers)
{
    std::vector<KeyCode> mods;
    for (std::string const& name : modifiers) {
        KeyCode const c = ModifierCode(m->display, name);
        if (c == 0)
            return false;
        mods.push_back(c);
    }
    MoveTo(x, y);
    for (KeyCode c : mods)
        XTestFakeKeyEvent(m->display, c, True, CurrentTime);
    XTestFakeButtonEvent(m->display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m->display, 1, False, CurrentTime);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        XTestFakeKeyEvent(m->display, *it, False, CurrentTime);
    Sync();
    return true;
}

bool CXInput::Type(std::string const& text)
{
    // Keysym names for characters that are not their own name; letters and digits are, and pass
    // unchanged.
    static std::pair<char, char const*> const names[] = {
        {' ', "space"},       {'/', "slash"},     {'.', "period"},    {'-', "minus"},      {'_', "underscore"},
        {'*', "asterisk"},    {':', "colon"},     {'?', "question"},  {',', "comma"},      {'+', "plus"},
        {'(', "parenleft"},   {')', "parenright"}, {'=', "equal"},    {'~', "asciitilde"}, {'#', "numbersign"},
        {'[', "bracketleft"}, {']', "bracketright"},
    };
    for (char ch : text) {
        std::string name;
        if (std::isalnum(static_cast<unsigned char>(ch)))
            name = std::string(1, ch);
        for (auto const& [c, n] : names)
            if (c == ch)
                name = n;
        // Stops at the first character it cannot type; those before it have already been sent.
        if (name.empty() || !Key(name))
            return false;
    }
    return true;
}

// Lists the root's viewable direct children in the server's stacking order, bottom first, so a
// later entry lies above an earlier one.
std::vector<SXWindow> CXInput::Windows()
{
    std::vector<SXWindow> out;
    Window root = DefaultRootWindow(m->display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m->display, root, &root, &parent, &children, &count))
        return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        // Also fails for a window destroyed since the listing, which is then skipped.
        if (!XGetWindowAttributes(m->display, children[i], &a) || a.map_state != IsViewable)
            continue;
        SXWindow w;
        w.id = children[i];
        w.x = a.x;
        w.y = a.y;
        w.width = a.width;
        w.height = a.height;
        w.overrideRedirect = a.override_redirect;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m->display, children[i], m->netWmName, 0, 1024, False, m->utf8, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr) {
            w.name.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        // Without a UTF-8 _NET_WM_NAME, the older WM_NAME property is used.
        if (w.name.empty()) {
            char* name = nullptr;
            if (XFetchName(m->display, children[i], &name) && name != nullptr) {
                w.name = name;
                XFree(name);
            }
        }
        out.push_back(w);
    }
    if (children != nullptr)
        XFree(children);
    return out;
}

bool CXInput::Capture(std::vector<uint32_t>* pixels, int* width, int* height)
{
    *width = ScreenWidth();
    *height = ScreenHeight();
    return Capture(pixels, 0, 0, width, height);
}

// Width and height are read as the size wanted and written back as the size captured; on failure
// they stay as given. Pixels are stored row by row, without padding.
bool CXInput::Capture(std::vector<uint32_t>* pixels, int left, int top, int* width, int* height)
{
    // The server refuses a rectangle that leaves the screen.
    int const right = std::clamp(left + *width, 0, ScreenWidth()), bottom = std::clamp(top + *height, 0, ScreenHeight());
    // Right and bottom had to be taken from the unclamped corner first. With left -10 and width
    // 50, right is 40 and left becomes 0, giving 40 columns instead of 50.
    left = std::clamp(left, 0, ScreenWidth());
    top = std::clamp(top, 0, ScreenHeight());
    int const w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return false;
    XImage* image = XGetImage(m->display, DefaultRootWindow(m->display), left, top, unsigned(w), unsigned(h),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    pixels->resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // XGetPixel takes care of the image's byte order and row padding.
            unsigned long const p = XGetPixel(image, x, y);
            // A 24-bit TrueColor visual: red, green, blue in the low three bytes.
            (*pixels)[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(p & 0xFFFFFFu);
        }
    XDestroyImage(image);
    *width = w;
    *height = h;
    return true;
}

unsigned long CXInput::FocusWindow()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m->display, &focus, &revert);
    // PointerRoot means the focus follows the pointer, so no single window has it; this and None
    // both give 0.
    return focus == PointerRoot ? 0 : focus;
}

} // namespace e2e
