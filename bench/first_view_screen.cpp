// The screen of an X display watched while the real program draws its first
// view (bench/first_view_screen.sh drives it): the root window is read every
// few milliseconds (MIT-SHM), and every change is logged with its time (the
// epoch's seconds, to set beside the View command's) and two hashes, of the
// whole screen and of a rectangle of it (the page view).
//
//     bench_first_view_screen LOG SECONDS X Y W H
//
// It ends after SECONDS, or when the file LOG.stop appears. Lines of LOG:
// "seconds screen-hash view-hash".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

uint64_t Hash(uint8_t const* p, size_t n, uint64_t h = 1469598103934665603ull)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        h = (h ^ v) * 1099511628211ull;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s LOG SECONDS X Y W H\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr || !XShmQueryExtension(d)) {
        std::fprintf(stderr, "no X display with MIT-SHM (DISPLAY names it)\n");
        return 1;
    }
    Window const root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    int const vx = std::atoi(argv[3]), vy = std::atoi(argv[4]), vw = std::atoi(argv[5]), vh = std::atoi(argv[6]);
    if (vx < 0 || vy < 0 || vw <= 0 || vh <= 0 || vx + vw > a.width || vy + vh > a.height) {
        std::fprintf(stderr, "the rectangle lies outside the screen (%d x %d)\n", a.width, a.height);
        return 2;
    }
    XShmSegmentInfo shm{};
    XImage* img = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(DefaultDepth(d, DefaultScreen(d))),
                                  ZPixmap, nullptr, &shm, unsigned(a.width), unsigned(a.height));
    if (img == nullptr)
        return 1;
    shm.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(img->height), IPC_CREAT | 0600);
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    if (shm.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(d, &shm))
        return 1;
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    std::string const log = argv[1], stop = log + ".stop";
    FILE* out = std::fopen(log.c_str(), "w");
    if (out == nullptr)
        return 1;
    double const end = Now() + std::atof(argv[2]);
    uint64_t last = 0;
    int const bpp = img->bits_per_pixel / 8;
    while (Now() < end && access(stop.c_str(), F_OK) != 0) {
        XShmGetImage(d, root, img, 0, 0, AllPlanes);
        double const t = Now();
        auto const* p = reinterpret_cast<uint8_t const*>(img->data);
        uint64_t const screen = Hash(p, size_t(img->bytes_per_line) * size_t(img->height));
        if (screen != last) {
            uint64_t view = 1469598103934665603ull;
            for (int r = vy; r < vy + vh; ++r)
                view = Hash(p + size_t(r) * size_t(img->bytes_per_line) + size_t(vx) * size_t(bpp), size_t(vw) * size_t(bpp),
                            view);
            std::fprintf(out, "%.6f %016llx %016llx\n", t, static_cast<unsigned long long>(screen),
                         static_cast<unsigned long long>(view));
            std::fflush(out);
            last = screen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fclose(out);
    XShmDetach(d, &shm);
    shmdt(shm.shmaddr);
    XDestroyImage(img);
    XCloseDisplay(d);
    return 0;
}
