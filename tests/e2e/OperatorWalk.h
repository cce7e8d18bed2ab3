// The operator's walk: the real program on a virtual X display, worked by
// mouse and keys alone through its own menu bar, tool bars and dialogs, as a
// print-shop operator works it. Nothing reaches the program but X input
// events (XTEST); what it does is read back from the window system (which
// windows are mapped, under which names, where) and from the screen
// (screen-grab), and, for a job decision, from the files it moves.
//
// The program starts on its sample (tool_sample_data: a TIFF job and a RIP
// page-buffer job), as an operator's first start does. Where a control is
// clicked comes from the program's own layout resources (the pane's frame
// in its window) and from the window's place on screen; menus are opened on
// the bar and their items picked by row.
//
// One table of steps; every step waits for what it expects, each wait under
// a generous limit and never for a fixed time. A failed step keeps the
// screen and the program's standard error in the build folder
// (operator-failed-<walk>-<step>.png, ...-<step>-stderr.txt). The main
// window with a menu open is kept there as operator-menu-<W>x<H>.png.
#pragma once

#include "e2e/Processes.h"
#include "e2e/ScreenMarks.h"
#include "e2e/XInput.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRect>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include "qv_test_paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace qvwalk {

inline std::string const kOut = QV_E2E_OUT;
inline std::string const kPassword = "walk-Adm1n-pw-7d41";
// What the program asks before it outputs a job, before it approves one,
// and at a start that needs a session.
inline std::string const kOutputQuestion = "Are you sure you want to Output this Job?";
inline std::string const kApproveQuestion = "Are you sure you want to Approve this Job?";
inline std::string const kSessionQuestion = "Log on to start a session, or quit.";

// Sanitizer builds run several times slower: every limit stretches.
inline double Slowness()
{
    char const* s = std::getenv("QV_E2E_SLOWNESS");
    if (s && std::atof(s) >= 1.0)
        return std::atof(s);
#if defined(__SANITIZE_ADDRESS__)
    return 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 4.0;
#else
    return 1.0;
#endif
#else
    return 1.0;
#endif
}

inline std::chrono::milliseconds Limit(std::chrono::milliseconds base)
{
    return std::chrono::milliseconds(long(double(base.count()) * Slowness()));
}

// The walk's whole time: CTest's TIMEOUT of the walk's test, handed over as
// QV_WALK_TIME_LIMIT (seconds), counted from the process's start; 600 s
// when the program is run by hand.
inline Clock::time_point const kProcessStarted = Clock::now();
inline std::chrono::seconds TestTimeLimit()
{
    char const* s = std::getenv("QV_WALK_TIME_LIMIT");
    long const seconds = s ? std::atol(s) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 600);
}
// Every wait of a walk gives up by here, however long its own limit: what a
// failed step keeps (the screen, the program's standard error) is written
// before CTest ends the process, and the failure names what was awaited
// instead of a bare timeout.
inline Clock::time_point WalkDeadline()
{
    auto const limit = TestTimeLimit();
    return kProcessStarted + limit - std::min<std::chrono::seconds>(std::chrono::seconds(45), limit / 4);
}
// The end of a wait of `limit` (at the program's pace) begun now.
inline Clock::time_point WaitEnd(std::chrono::milliseconds limit)
{
    return std::min(Clock::now() + Limit(limit), WalkDeadline());
}
inline std::string CutShort(Clock::time_point end)
{
    return end >= WalkDeadline() ? " (cut short: the walk's time limit is near)" : "";
}

// ---- Texts on screen -------------------------------------------------------------------------
//
// A static text or a field of the program is read as the operator reads it,
// off the screen: matched against renderings of candidate texts in the
// program's standard font, one character at a time from the left, the
// candidates compared over the same columns.

// Ink of a picture, 0 (background) to 1 (text), against the background
// taken as its most common grey.
struct SInk {
    int width = 0, height = 0;
    std::vector<float> v;
    float At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? v[size_t(y) * size_t(width) + size_t(x)] : 0.0f;
    }
    int RightEdge() const
    {
        for (int x = width - 1; x >= 0; --x)
            for (int y = 0; y < height; ++y)
                if (At(x, y) > 0.25f)
                    return x;
        return -1;
    }
};

// A picture's most common grey: the paper its text stands on.
inline int BackgroundGrey(QImage const& image)
{
    std::map<int, int> greys;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++greys[qGray(image.pixel(x, y))];
    int background = 255, most = -1;
    for (auto const& [g, n] : greys)
        if (n > most) {
            most = n;
            background = g;
        }
    return background;
}

inline SInk InkOf(QImage const& image)
{
    SInk ink;
    ink.width = image.width();
    ink.height = image.height();
    int const background = BackgroundGrey(image);
    ink.v.resize(size_t(ink.width) * size_t(ink.height));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            float const d = float(background - qGray(image.pixel(x, y))) / float(std::max(background, 1));
            ink.v[size_t(y) * size_t(ink.width) + size_t(x)] = std::clamp(d, 0.0f, 1.0f);
        }
    return ink;
}

inline SInk Rendered(std::string const& text, QSize size)
{
    return InkOf(e2e::LabelPicture(text, size));
}

inline int LeftEdge(SInk const& ink)
{
    for (int x = 0; x < ink.width; ++x)
        for (int y = 0; y < ink.height; ++y)
            if (ink.At(x, y) > 0.25f)
                return x;
    return -1;
}

// How far a rendering lies from the target over the target's columns
// from..to, the rendering moved by (sx, sy) and a pixel either way.
inline float Distance(SInk const& target, SInk const& r, int from, int to, int sx)
{
    float best = 1e30f;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = sx - 1; dx <= sx + 1; ++dx) {
            float d = 0;
            for (int y = 0; y < target.height; ++y)
                for (int x = std::max(from, 0); x <= to && x < target.width; ++x)
                    d += std::fabs(target.At(x, y) - r.At(x - dx, y - dy));
            best = std::min(best, d);
        }
    return best;
}

// The text of a one-line static text, read off the screen. Characters are
// taken from `charset` (in words, a space may stand between two of them).
// Every candidate's ink starts where the target's does; the few best
// beginnings are carried along, so that two narrow letters are not taken
// for one wide one.
inline std::string ReadText(QImage const& shot, QRect box, std::string const& charset)
{
    bool const spaces = charset.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    constexpr size_t kBeam = 8;
    box = box.intersected(shot.rect());
    SInk const target = InkOf(shot.copy(box));
    int const targetLeft = LeftEdge(target), targetRight = target.RightEdge();
    if (targetRight < 0)
        return {};
    auto covers = [&](std::string const& text) {
        SInk const now = Rendered(text, box.size());
        return now.RightEdge() + targetLeft - LeftEdge(now) >= targetRight - 1;
    };
    std::vector<std::string> beam{""};
    for (int round = 0; round < 40; ++round) {
        if (!beam.front().empty() && covers(beam.front()))
            break;
        std::vector<std::string> candidates;
        for (std::string const& text : beam) {
            if (!text.empty() && covers(text))
                continue;
            for (char c : charset) {
                candidates.push_back(text + c);
                if (spaces && !text.empty())
                    candidates.push_back(text + ' ' + c);
            }
        }
        if (candidates.empty())
            break;
        std::vector<SInk> renders;
        std::vector<int> shifts;
        for (std::string const& c : candidates) {
            renders.push_back(Rendered(c, box.size()));
            shifts.push_back(targetLeft - LeftEdge(renders.back()));
        }
        // Each beginning against the target as far as it reaches, per column.
        std::vector<std::pair<float, size_t>> scored;
        for (size_t i = 0; i < candidates.size(); ++i) {
            int const own = renders[i].RightEdge() + shifts[i] + 1;
            float const d = Distance(target, renders[i], targetLeft - 1, own, shifts[i]);
            scored.emplace_back(d / float(std::max(own - targetLeft + 2, 1)), i);
        }
        std::sort(scored.begin(), scored.end());
        beam.clear();
        for (size_t k = 0; k < scored.size() && beam.size() < kBeam; ++k)
            beam.push_back(candidates[scored[k].second]);
    }
    // The whole line decides between the beginnings carried along.
    std::string best = beam.front();
    float bestDistance = 1e30f;
    for (std::string const& text : beam) {
        SInk const r = Rendered(text, box.size());
        float const d = Distance(target, r, 0, target.width - 1, targetLeft - LeftEdge(r));
        if (d < bestDistance) {
            bestDistance = d;
            best = text;
        }
    }
    return best;
}

inline std::string const kNumber = "0123456789.,-";
inline std::string const kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A number as the palette shows it (decimal point or comma); NaN for none.
inline double NumberOf(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    char* end = nullptr;
    double const v = std::strtod(text.c_str(), &end);
    return end != text.c_str() ? v : std::nan("");
}

// How many characters must change to make one text the other (a reading
// of a text in another font than the program's standard one comes within a
// few of the text).
inline int EditDistance(std::string const& a, std::string const& b)
{
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            int const up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

inline std::string Fixed(double v, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// Where a picture has ink (text), against its most common grey.
inline std::vector<bool> TextInk(QImage const& image)
{
    int const background = BackgroundGrey(image);
    std::vector<bool> ink(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink[size_t(y) * size_t(image.width()) + size_t(x)] = background - qGray(image.pixel(x, y)) > 96;
    return ink;
}

// How far the text on screen lies from a rendering of the same size: the
// share of ink pixels of either that have no ink of the other within a
// pixel (the rendering moved by up to two pixels either way), so that the
// shading of a glyph's edge counts for nothing and a glyph of its own for
// all its pixels.
inline double TextDistance(QImage const& screen, QImage const& rendering)
{
    std::vector<bool> const a = TextInk(screen), b = TextInk(rendering);
    int const w = screen.width(), h = screen.height();
    long const inkA = std::count(a.begin(), a.end(), true), inkB = std::count(b.begin(), b.end(), true);
    if (inkA == 0 || inkB == 0)
        return 1.0;
    auto at = [&](std::vector<bool> const& ink, int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && ink[size_t(y) * size_t(w) + size_t(x)];
    };
    auto near = [&](std::vector<bool> const& ink, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(ink, x + dx, y + dy))
                    return true;
        return false;
    };
    long best = -1;
    for (int sy = -2; sy <= 2; ++sy)
        for (int sx = -2; sx <= 2; ++sx) {
            long lone = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (at(a, x, y) && !near(b, x - sx, y - sy))
                        ++lone;
                    if (at(b, x - sx, y - sy) && !near(a, x, y))
                        ++lone;
                }
            if (best < 0 || lone < best)
                best = lone;
        }
    return double(best) / double(inkA + inkB);
}

// ---- The program's layouts: where a pane lies in its window -----------------------------

struct SLayout {
    QSize size;
    std::map<int, QRect> panes; // the first pane of each ID, in window coordinates
};

inline SLayout ReadLayout(int id)
{
    SLayout layout;
    QFile file(QString::fromStdString(std::string(QV_SOURCE_DIR) + "/resources/layouts/" + std::to_string(id) + ".ui"));
    if (!file.open(QIODevice::ReadOnly))
        return layout;
    QXmlStreamReader xml(&file);
    // The origin of each open widget, the root's at 0, 0.
    std::vector<QPoint> origins;
    std::vector<QRect> frames;
    std::vector<int> ids;
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"widget") {
                frames.push_back({});
                ids.push_back(0);
            } else if (xml.name() == u"property") {
                property = xml.attributes().value(QStringLiteral("name")).toString();
            } else if (xml.name() == u"rect" && property == u"geometry" && !frames.empty()) {
                int v[4] = {};
                for (int& n : v) {
                    while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement)) {
                    }
                    n = xml.readElementText().toInt();
                }
                frames.back() = QRect(v[0], v[1], v[2], v[3]);
                QPoint const parent = origins.empty() ? QPoint() : origins.back();
                // The root's own place on screen is the window's.
                origins.push_back(frames.size() == 1 ? QPoint() : parent + frames.back().topLeft());
                if (frames.size() == 1)
                    layout.size = frames.back().size();
            } else if (xml.name() == u"number" && property == u"paneID" && !ids.empty()) {
                ids.back() = xml.readElementText().toInt();
                if (frames.size() > 1 && !layout.panes.count(ids.back()))
                    layout.panes[ids.back()] = QRect(origins.back(), frames.back().size());
            }
        } else if (xml.isEndElement() && xml.name() == u"widget") {
            frames.pop_back();
            ids.pop_back();
            if (origins.size() > frames.size())
                origins.pop_back();
        }
    }
    return layout;
}

// ---- The menus as the operator reads them --------------------------------------------------

struct SMenu {
    std::string title;
    int items;
};
// The bar, left to right (the tool bars' menu joins at the session's start).
inline std::vector<SMenu> const kMenus = {{"File", 14},   {"Edit", 2},    {"Job", 9},   {"View", 28},     {"Tools", 14},
                                   {"Window", 17}, {"Manage", 7}, {"Help", 1}, {"Tool Bars", 6}};
inline int MenuIndex(std::string const& title)
{
    for (size_t i = 0; i < kMenus.size(); ++i)
        if (kMenus[i].title == title)
            return int(i);
    return -1;
}

// An uncompressed TIFF of one strip, min-is-white (a value is the ink's
// share), at dpi: the smallest file the TIFF input reads as a separation,
// as a walk adds a job of its own to the sample. pixels holds the rows,
// each of whole bytes; an XMP packet, where given, names and colours the ink.
inline std::string UncompressedTiff(uint32_t width, uint32_t height, uint32_t bits, uint32_t dpi,
                                    std::string const& pixels, std::string const& xmp = "")
{
    std::string f;
    auto put16 = [&f](uint32_t v) {
        f.push_back(char(v & 0xFF));
        f.push_back(char((v >> 8) & 0xFF));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    uint32_t const entries = xmp.empty() ? 12 : 13;
    uint32_t const ifd = 8, rationals = ifd + 2 + entries * 12 + 4;
    uint32_t const xmpAt = rationals + 16, data = xmpAt + uint32_t(xmp.size() + 1) / 2 * 2;
    f += "II";
    put16(42);
    put32(ifd);
    put16(entries);
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        if (type == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, bits);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 0);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, height);
    entry(279, 4, 1, uint32_t(pixels.size()));
    entry(282, 5, 1, rationals);
    entry(283, 5, 1, rationals + 8);
    entry(296, 3, 1, 2);
    if (!xmp.empty())
        entry(700, 1, uint32_t(xmp.size()), xmpAt);
    put32(0);
    for (int i = 0; i < 2; ++i) {
        put32(dpi);
        put32(1);
    }
    f += xmp;
    f.resize(data, '\0');
    return f + pixels;
}

class OperatorWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* display = std::getenv("DISPLAY");
        if (!display || !*display)
            FAIL() << "needs an X display: run it through ctest (label operator), which starts one with xvfb-run";
        std::string error;
        ASSERT_TRUE(m_X.Open(&error)) << error;
        m_Root = fs::path(::testing::TempDir()) / ("qv-walk-" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        for (char const* d : {"home", "data", "config", "run", "scratch"})
            fs::create_directories(m_Root / d);
        fs::permissions(m_Root / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_Sample = m_Root / "sample";
        e2e::SRun const made =
            e2e::Run({QV_SAMPLE_TOOL, m_Sample.string()}, {}, (m_Root / "scratch").string(), Limit(120s));
        ASSERT_EQ(made.exitCode, 0) << "the sample could not be made: " << made.output;
        m_Env = {
            {"QUARRYVIEW_HOME", (m_Sample / "home").string()},
            {"QUARRYVIEW_INITIAL_ADMIN_PASSWORD", kPassword},
            {"XDG_RUNTIME_DIR", (m_Root / "run").string()},
            {"HOME", (m_Root / "home").string()},
            {"XDG_DATA_HOME", (m_Root / "data").string()},
            {"XDG_CONFIG_HOME", (m_Root / "config").string()},
            {"XDG_CACHE_HOME", (m_Root / "home/.cache").string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QUARRYVIEW_RESOURCES", std::nullopt},
            {"QUARRYVIEW_ROOT_VOLUME", std::nullopt},
            {"QUARRYVIEW_VOLUMES", std::nullopt},
            {"QUARRYVIEW_SHARED_GROUP", std::nullopt},
        };
        char const* lsan = std::getenv("LSAN_OPTIONS");
        m_Env["LSAN_OPTIONS"] = std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                                "suppressions=" + QV_SOURCE_DIR + "/tests/lsan-qt.supp";
        m_Stderr = (m_Root / "quarryview-stderr.txt").string();
        // Only this walk's pictures of an earlier run go: walks run side by
        // side, and another walk's failure must stay for whoever reads it.
        for (fs::directory_entry const& e : fs::directory_iterator(kOut))
            if (e.path().filename().string().starts_with(FailedPrefix()))
                fs::remove(e.path());
        m_Main = ReadLayout(1000);
        ASSERT_FALSE(m_Main.panes.empty()) << "layout 1000 cannot be read";
    }

    void TearDown() override
    {
        m_Program.KillGroup();
        if (!HasFailure())
            fs::remove_all(m_Root);
    }

    // operator-failed-<suite>.<walk>-: the walk's own name keeps its
    // pictures apart from those of the walks beside it.
    static std::string FailedPrefix()
    {
        ::testing::TestInfo const* t = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("operator-failed-") + t->test_suite_name() + "." + t->name() + "-";
    }

    // A name as part of a file's: letters and digits, '-' for the rest.
    static std::string FileTag(std::string name)
    {
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        return name;
    }

    static int FailedParts()
    {
        ::testing::TestResult const* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i)
            n += r->GetTestPartResult(i).failed() ? 1 : 0;
        return n;
    }

    // One step of the table; on its failure the screen and the program's
    // standard error are kept under the step's name. False when it failed.
    bool Step(std::string const& name, std::function<void()> const& body)
    {
        int const before = FailedParts();
        auto const started = Clock::now();
        {
            ::testing::ScopedTrace trace(__FILE__, __LINE__, "step " + name);
            body();
        }
        std::printf("%-58s %.2f s\n", name.c_str(), std::chrono::duration<double>(Clock::now() - started).count());
        if (FailedParts() == before)
            return true;
        std::string const tag = FileTag(name);
        std::string const png = kOut + "/" + FailedPrefix() + tag + ".png";
        std::string const err = kOut + "/" + FailedPrefix() + tag + "-stderr.txt";
        Grab(png);
        std::error_code ec;
        fs::copy_file(m_Stderr, err, fs::copy_options::overwrite_existing, ec);
        ADD_FAILURE() << "step " << name << " failed; screen: " << png << ", the program's standard error: " << err
                      << "\n--- windows ---\n"
                      << DescribeWindows() << "--- standard error (first 4000 bytes) ---\n"
                      << e2e::ReadFile(m_Stderr).substr(0, 4000);
        return false;
    }

    bool Grab(std::string const& png)
    {
        e2e::SRun const r = e2e::Run({QV_SCREEN_GRAB, png}, {}, (m_Root / "scratch").string(), Limit(20s));
        if (r.exitCode != 0)
            ADD_FAILURE() << "screen-grab " << png << ": " << r.output;
        return r.exitCode == 0;
    }
    // The screen as the server holds it (screen-grab, a process of its own,
    // writes the pictures that are kept).
    // Given a rectangle, its part of the screen alone (a quicker read).
    QImage Screen(QRect part = QRect())
    {
        std::vector<uint32_t> pixels;
        int w = part.width(), h = part.height();
        if (part.isNull() ? !m_X.Capture(&pixels, &w, &h) : !m_X.Capture(&pixels, part.x(), part.y(), &w, &h))
            return {};
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            std::copy_n(pixels.data() + size_t(y) * size_t(w), w, reinterpret_cast<uint32_t*>(image.scanLine(y)));
        return image;
    }

    std::string DescribeWindows()
    {
        std::string text;
        for (e2e::SXWindow const& w : m_X.Windows())
            text += "  '" + w.name + "' at " + std::to_string(w.x) + "," + std::to_string(w.y) + " " +
                    std::to_string(w.width) + "x" + std::to_string(w.height) + (w.overrideRedirect ? " (pop-up)" : "") +
                    "\n";
        return text;
    }

    // Polls `done` until it holds or the limit is up (the program's pace,
    // not a fixed time); a failure names what was awaited.
    bool WaitUntil(std::string const& what, std::function<bool()> const& done, std::chrono::milliseconds limit = 20s)
    {
        auto const end = WaitEnd(limit);
        do {
            NoteSightings();
            if (done())
                return true;
            if (!m_Program.Running()) {
                ADD_FAILURE() << what << ": the program ended, " << m_Program.HowItEnded();
                return false;
            }
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < end);
        ADD_FAILURE() << "waited in vain for " << what << CutShort(end);
        return false;
    }

    std::optional<e2e::SXWindow> FindWindow(std::string const& name, bool popup = false)
    {
        for (e2e::SXWindow const& w : m_X.Windows())
            if (w.overrideRedirect == popup && w.name == name)
                return w;
        return std::nullopt;
    }
    std::optional<e2e::SXWindow> WaitWindow(std::string const& name, bool popup = false)
    {
        std::optional<e2e::SXWindow> found;
        WaitUntil("the window '" + name + "'", [&] { return (found = FindWindow(name, popup)).has_value(); });
        return found;
    }
    bool WaitGone(std::string const& name, bool popup = false)
    {
        return WaitUntil("the window '" + name + "' to go", [&] { return !FindWindow(name, popup).has_value(); });
    }
    // No menu of the bar is open (help tags may come and go).
    bool NoPopups()
    {
        for (SMenu const& m : kMenus)
            if (FindWindow(m.title, true))
                return false;
        return true;
    }

    // ---- The main window and its menu bar ----

    // The program's largest window named as the program (a question is
    // named so too; the main window adds the user's name once logged on).
    std::optional<e2e::SXWindow> FindMainWindow()
    {
        std::optional<e2e::SXWindow> main;
        for (e2e::SXWindow const& w : m_X.Windows())
            if (!w.overrideRedirect && w.name.starts_with("Quarryview") &&
                (!main || w.width * w.height > main->width * main->height))
                main = w;
        return main;
    }
    e2e::SXWindow MainWindow()
    {
        std::optional<e2e::SXWindow> w = FindMainWindow();
        return w ? *w : e2e::SXWindow{};
    }
    // A pane of the main window on screen (below the menu bar).
    QPoint MainPane(int pane, QPoint at = {-1, -1})
    {
        e2e::SXWindow const w = MainWindow();
        QRect const r = m_Main.panes.count(pane) ? m_Main.panes.at(pane) : QRect();
        QPoint const in = at.x() < 0 ? r.center() : r.topLeft() + at;
        return QPoint(w.x + in.x(), w.y + m_BarHeight + in.y());
    }
    void ClickMainPane(int pane, QPoint at = {-1, -1})
    {
        QPoint const p = MainPane(pane, at);
        m_X.Click(p.x(), p.y());
    }
    // A push button of the main window shows enabled (its title drawn
    // black, not greyed): the operator clicks it then, once. Buttons the
    // program enables only once its own work is done (an input scanned
    // again after its dialog) are waited for so, as a greyed menu item is.
    bool WaitButtonEnabled(std::string const& what, int pane)
    {
        return WaitUntil(what + " enabled", [&] {
            QImage const shot = Screen();
            if (shot.isNull())
                return false;
            QRect const r = MainPaneRect(pane).adjusted(3, 3, -3, -3) & shot.rect();
            int dark = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 90 ? 1 : 0;
            return dark >= 12;
        });
    }
    QRect MainPaneRect(int pane)
    {
        e2e::SXWindow const w = MainWindow();
        QRect r = m_Main.panes.count(pane) ? m_Main.panes.at(pane) : QRect();
        return r.translated(w.x, w.y + m_BarHeight);
    }

    // The page list's rows.
    static constexpr int kListRow = 15;
    // The rows of the page list as drawn, top down until the first empty
    // one: 'S' a selected row (drawn in the highlight, dark), 't' a row of
    // text. The list's own state: which rows an opened page shows and which
    // of them are selected.
    static std::string ListRows(QImage const& shot, QRect list)
    {
        std::string rows;
        for (int top = list.top(); top + kListRow <= list.bottom(); top += kListRow) {
            QRect const band = QRect(list.left() + 40, top + 2, list.width() - 50, kListRow - 4).intersected(shot.rect());
            long dark = 0, inked = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x) {
                    QRgb const c = shot.pixel(x, y);
                    dark += qGray(c) < 80 ? 1 : 0;
                    inked += (c & 0xFFFFFFu) != 0xFFFFFFu ? 1 : 0;
                }
            long const all = long(band.width()) * band.height();
            if (inked < 10)
                break;
            rows += dark * 2 > all ? 'S' : 't';
        }
        return rows;
    }
    // Waits until the list's rows read as `accept` says; the rows last read.
    std::string AwaitListRows(std::string const& what, std::function<bool(std::string const&)> const& accept,
                              std::chrono::milliseconds limit = 20s)
    {
        QRect const list = MainPaneRect(321);
        return ReadShown<std::string>(
            what, list, [&](QImage const& shot) { return ListRows(shot, list); }, accept, limit);
    }

    // Keys go where the window system sends them: to the window that has
    // the focus, which a window gets a moment after it asked.
    bool WaitFocus(e2e::SXWindow const& w)
    {
        return WaitUntil("the keyboard focus in '" + w.name + "'", [&] { return m_X.FocusWindow() == w.id; });
    }

    // Keys go to the window with the focus: before typing into the main
    // window the operator clicks it (its status line, where a click does
    // nothing else) when it does not have it (no window manager hands the
    // focus back when a palette closes). Nothing else is clicked to make a
    // window active: a click on a control, the page or the menu bar must
    // work from an inactive window as it is. One click: a window that takes
    // the keyboard as it opens has been waited for by then (WaitFocus), so
    // nothing takes it away afterwards; a click that does not give the main
    // window the keyboard fails the step.
    bool ActivateMain()
    {
        e2e::SXWindow const main = MainWindow();
        if (m_X.FocusWindow() == main.id)
            return true;
        QPoint const status = MainPane(410);
        m_X.Click(status.x(), status.y());
        return WaitUntil("the keyboard focus in '" + main.name + "' after one click on its status line",
                         [&] { return m_X.FocusWindow() == main.id; });
    }

    // A question or message of the program: a window named as the program,
    // smaller than the main window's layout (before the main window is up,
    // the session's question is one too).
    std::optional<e2e::SXWindow> FindQuestion()
    {
        for (e2e::SXWindow const& w : m_X.Windows())
            if (!w.overrideRedirect && w.name.starts_with("Quarryview") && w.width < m_Main.size.width())
                return w;
        return std::nullopt;
    }

    // The text pane of a program's message (warning, question) on screen:
    // its layout's pane 1, grown downwards with the window for a long text.
    // (Every message's layout, 32000 to 32300, has it at the same place.)
    static QRect MessageText(e2e::SXWindow const& w, int layoutID)
    {
        SLayout const layout = ReadLayout(layoutID);
        QRect pane = layout.panes.at(1);
        pane.setHeight(pane.height() + std::max(0, w.height - layout.size.height()));
        return pane.translated(w.x, w.y);
    }

    // A text on screen reads as a rendering when (nearly) every ink pixel of
    // either has ink of the other beside it; one word otherwise lies about
    // 0.02 away.
    static constexpr double kTextRead = 0.005;

    // Which of the texts a message of the program shows (its index), read
    // off its text pane (of the window's layout) against a rendering of
    // each, once one reads so, under the limit. A message that reads as
    // none of them fails the step there, its text pane and the renderings
    // kept as pictures (named after `name`), and -1 comes back. The text
    // pane as read comes back in `read` when asked for.
    int ReadMessage(e2e::SXWindow const& w, std::vector<std::string> const& texts, std::string const& name,
                    int layoutID = 32000, QImage* read = nullptr, std::chrono::milliseconds limit = 10s)
    {
        int found = -1;
        std::vector<double> distances(texts.size(), 1.0);
        QRect box;
        QImage shown;
        std::vector<QImage> renderings; // of each text, at the pane's size
        auto const end = WaitEnd(limit);
        do {
            std::optional<e2e::SXWindow> now;
            for (e2e::SXWindow const& x : m_X.Windows())
                if (x.id == w.id)
                    now = x;
            QRect const pane = now ? MessageText(*now, layoutID) : QRect();
            QImage const shot = now ? Screen(pane) : QImage();
            if (!shot.isNull() && shot.size() == pane.size()) {
                if (pane.size() != box.size())
                    renderings.clear();
                box = pane;
                shown = shot;
                for (size_t i = 0; i < texts.size() && found < 0; ++i) {
                    if (renderings.size() <= i)
                        renderings.push_back(e2e::LabelPicture(texts[i], box.size()));
                    if ((distances[i] = TextDistance(shown, renderings[i])) < kTextRead)
                        found = int(i);
                }
            }
            if (found >= 0 || !now || !m_Program.Running())
                break;
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < end);
        if (read)
            *read = shown;
        if (found >= 0)
            return found;
        std::string said;
        for (size_t i = 0; i < texts.size(); ++i) {
            said += "\n  " + Share(distances[i]) + " from \"" + texts[i] + "\"";
            if (!shown.isNull())
                Keep(e2e::LabelPicture(texts[i], box.size()), "walk-message-" + name + "-expected-" + std::to_string(i) + ".png");
        }
        if (!shown.isNull())
            Keep(shown, "walk-message-" + name + "-screen.png");
        ADD_FAILURE() << "a message of the program reads as none the step expects (walk-message-" << name
                      << "-screen.png):" << said;
        return -1;
    }

    // A message of the program on screen (`what` it is to the step), read
    // and then answered by one key once it has the keyboard: true once it
    // has gone. It must read as one of `expected`, the step's own; one that
    // does not (a warning the step did not ask for) fails the step and is
    // left on screen unanswered.
    bool AnswerMessage(e2e::SXWindow const& ask, std::vector<std::string> const& expected, std::string const& what,
                       std::string const& key = "Return")
    {
        int const read = ReadMessage(ask, expected, FileTag(what));
        if (read < 0)
            return false;
        Reading("message", what, expected[size_t(read)]);
        if (!WaitFocus(ask))
            return false;
        m_X.Key(key);
        return WaitUntil("the message to go", [&] {
            for (e2e::SXWindow const& w : m_X.Windows())
                if (w.id == ask.id)
                    return false;
            return true;
        });
    }

    // The program's question or message the step brings up, awaited, read
    // and answered by one key (AnswerMessage).
    bool AnswerQuestion(std::vector<std::string> const& expected, std::string const& key = "Return",
                        std::string const& what = "the question")
    {
        std::optional<e2e::SXWindow> ask;
        if (!WaitUntil(what, [&] { return (ask = FindQuestion()).has_value(); }))
            return false;
        return AnswerMessage(*ask, expected, what, key);
    }

    // Until `done` holds, each message the program shows on the way (as
    // many as it shows) read and answered by one Return (AnswerMessage):
    // each must read as one of `expected`.
    void AnswerQuestionsUntil(std::string const& what, std::vector<std::string> const& expected,
                              std::function<bool()> const& done, std::chrono::milliseconds limit = 60s)
    {
        for (int asked = 0;; ++asked) {
            std::optional<e2e::SXWindow> ask;
            if (!WaitUntil(what, [&] { return (ask = FindQuestion()).has_value() || done(); }, limit) || !ask)
                return;
            if (!AnswerMessage(*ask, expected, what + " " + std::to_string(asked)))
                return;
        }
    }

    // Click, move, click: the rectangle or line of a measuring tool, the
    // second click later than a double click would be. As the operator does
    // it right after choosing the tool from the menu: the pointer goes to
    // the page and clicks, with no other click before (whichever window the
    // menu left active).
    // Where `firstTaken` is given, the second click waits for the program's
    // sign that it has taken the first (the tool's read-out cleared).
    void ClickMoveClick(QPoint a, QPoint b, std::function<bool()> const& firstTaken = {})
    {
        m_X.MoveTo(a.x(), a.y());
        m_X.Sync();
        m_X.Click(a.x(), a.y());
        auto const apart = Clock::now() + 600ms;
        if (firstTaken)
            WaitUntil("the tool's first click taken (its read-out cleared)", firstTaken);
        std::this_thread::sleep_until(std::max(apart, Clock::now()));
        for (int k = 1; k <= 8; ++k) {
            m_X.MoveTo(a.x() + (b.x() - a.x()) * k / 8, a.y() + (b.y() - a.y()) * k / 8);
            std::this_thread::sleep_for(20ms);
        }
        m_X.Click(b.x(), b.y());
        m_X.Sync();
    }

    // Whether a window in front of the main window covers the point.
    bool Covered(QPoint p)
    {
        std::vector<e2e::SXWindow> const windows = m_X.Windows(); // bottom to top
        bool aboveMain = false;
        e2e::SXWindow const main = MainWindow();
        for (e2e::SXWindow const& w : windows) {
            if (w.id == main.id) {
                aboveMain = true;
                continue;
            }
            if (aboveMain && !w.overrideRedirect && w.Contains(p.x(), p.y()))
                return true;
        }
        return false;
    }

    // Opens a menu of the bar: a click on its title, or, where a palette
    // covers it, on the nearest title in sight and the arrow keys from
    // there (an open menu has the keyboard). The titles' places are learnt
    // from where their menus open, starting from File's.
    std::optional<e2e::SXWindow> OpenMenu(std::string const& title)
    {
        if (!NoPopups()) {
            m_X.Key("Escape");
            m_X.Key("Escape");
            if (!WaitUntil("the open menus to close", [&] { return NoPopups(); }))
                return std::nullopt;
        }
        e2e::SXWindow const main = MainWindow();
        int const target = MenuIndex(title);
        auto titlePoint = [&](int j) {
            return QPoint(main.x + m_TitleX[size_t(j)] + 10, main.y + std::max(6, m_BarHeight / 2));
        };
        int from = -1;
        if (m_TitleX.size() == kMenus.size()) {
            for (int d = 0; from < 0 && d < int(kMenus.size()); ++d)
                for (int j : {target - d, target + d})
                    if (from < 0 && j >= 0 && j < int(kMenus.size()) && !Covered(titlePoint(j)))
                        from = j;
            if (from < 0) {
                ADD_FAILURE() << "every title of the menu bar is covered";
                return std::nullopt;
            }
        } else {
            from = 0;
        }
        QPoint const p = m_TitleX.size() == kMenus.size() ? titlePoint(from)
                                                           : QPoint(main.x + 14, main.y + std::max(6, m_BarHeight / 2));
        // One click on the title, whichever window was active, opens the
        // menu (after a chooser too: its pop-ups are gone by the time it
        // hands the keyboard back).
        std::string const& name = kMenus[size_t(from)].title;
        m_X.Click(p.x(), p.y());
        std::optional<e2e::SXWindow> menu = WaitWindow(name, true);
        if (!menu)
            return std::nullopt;
        if (m_BarHeight == 0)
            m_BarHeight = menu->y - main.y; // menus open right below the bar
        bool const learning = m_TitleX.size() < kMenus.size();
        if (learning)
            m_TitleX = {menu->x - main.x};
        for (int j = from; j != target;) {
            j += target > from ? 1 : -1;
            m_X.Key(target > from ? "Right" : "Left");
            menu = WaitWindow(kMenus[size_t(j)].title, true);
            if (!menu)
                return std::nullopt;
            if (learning && int(m_TitleX.size()) == j)
                m_TitleX.push_back(menu->x - main.x);
        }
        return menu;
    }

    static QRect Frame(e2e::SXWindow const& w) { return QRect(w.x, w.y, w.width, w.height); }

    // The page view's part that no palette covers: right of the palettes,
    // which open at the main window's left.
    QRect OpenPage()
    {
        QRect view = MainPaneRect(241);
        for (e2e::SXWindow const& w : m_X.Windows())
            if (!w.overrideRedirect && w.id != MainWindow().id && Frame(w).intersects(view) && w.width < 600)
                view.setLeft(std::max(view.left(), w.x + w.width + 2));
        return view;
    }

    // A share (0 to 1) as a reading: four decimals.
    static std::string Share(double v)
    {
        std::ostringstream s;
        s.precision(4);
        s << std::fixed << v;
        return s.str();
    }

    // A pop-up list opened by one click at `at` (shown once a pop-up window
    // taller than `tallerThan` is up), an item chosen by keys: `first`
    // ("Home" or "End"), Down `downs` times, Return; true once it closed.
    // The keys go to the list only while it is up, so the list is let
    // settle and is seen up once more before a key is typed. A list gone by
    // then closed on the click that opened it (its release taken as a
    // choice of the item under the pointer): the operator's click was lost,
    // and the walk fails there with the screen kept, rather than clicking
    // again.
    bool ChooseFromList(std::string const& what, QPoint at, char const* first, int downs, int tallerThan = 15)
    {
        // The list: a pop-up mapped after the click, across the click's
        // column (a help tag, mapped where the pointer rests, is none).
        std::set<unsigned long> before;
        for (e2e::SXWindow const& w : m_X.Windows())
            if (w.overrideRedirect)
                before.insert(w.id);
        std::optional<e2e::SXWindow> list;
        auto listUp = [&] {
            for (e2e::SXWindow const& w : m_X.Windows())
                if (w.overrideRedirect && !before.count(w.id) && w.height > tallerThan && w.x <= at.x() &&
                    at.x() < w.x + w.width)
                    return (list = w), true;
            return false;
        };
        m_X.Click(at.x(), at.y());
        if (!WaitUntil("the " + what + " list after one click", listUp))
            return false;
        Settled(Frame(*list));
        if (!listUp()) {
            std::string const png = kOut + "/" + FailedPrefix() + "list-closed-" + FileTag(what) + ".png";
            Grab(png);
            ADD_FAILURE() << "the " << what << " list closed on the one click that opened it (the click's release "
                          << "chose the item under the pointer); screen: " << png;
            return false;
        }
        m_X.Key(first);
        for (int i = 0; i < downs; ++i)
            m_X.Key("Down");
        m_X.Key("Return");
        return WaitUntil("the " + what + " list to close", [&] { return !listUp(); });
    }

    // The TIFF input's dialog from the input manager: its row is the first
    // or the second (the RIP input's is the other).
    std::optional<e2e::SXWindow> OpenTiffInput(e2e::SXWindow const& inputs)
    {
        QRect const table = ReadLayout(5000).panes.at(2).translated(inputs.x, inputs.y);
        std::optional<e2e::SXWindow> tiff;
        for (int row = 0; row < 2 && !tiff; ++row) {
            m_X.Click(table.left() + 60, table.top() + 10 + row * 20);
            ClickPaneOf(inputs, 5000, 4); // Configure...
            if (!WaitUntil("an input's dialog", [&] {
                    for (e2e::SXWindow const& w : m_X.Windows())
                        if (!w.overrideRedirect && w.name.ends_with("Input"))
                            return (tiff = w), true;
                    return false;
                }))
                return std::nullopt;
            if (tiff->name != "TIFF Input") {
                // The key goes where the window system has the keyboard: to
                // the dialog once it has it. (Typed before, under load, it
                // reached the manager, whose Escape closes it with the
                // dialog it opened.)
                if (!WaitFocus(*tiff))
                    return std::nullopt;
                m_X.Key("Escape");
                if (!WaitGone(tiff->name))
                    return std::nullopt;
                tiff.reset();
            }
        }
        if (!tiff)
            ADD_FAILURE() << "no TIFF input in the manager's first two rows";
        return tiff;
    }

    // Whether the shot shows the menu's own drawing: its one-pixel frame, a
    // plain mid grey, down both sides and along the bottom (where a
    // highlighted item, drawn to the edge, stands in for it). A menu window
    // is mapped before the program paints it, and until then the screen
    // keeps what lay under it; a program slowed by load can leave that
    // picture still long enough to look settled.
    static bool MenuDrawn(QImage const& shot, e2e::SXWindow const& menu)
    {
        auto frame = [&](int x, int y) {
            if (!shot.rect().contains(x, y))
                return false;
            QRgb const c = shot.pixel(x, y);
            int const g = qGray(c);
            bool const grey = g >= 110 && g <= 190 && std::abs(qRed(c) - qBlue(c)) < 12 &&
                              std::abs(qGreen(c) - qBlue(c)) < 12;
            bool const highlight = qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 20;
            return grey || highlight;
        };
        long edge = 0, framed = 0;
        int const right = menu.x + menu.width - 1, bottom = menu.y + menu.height - 1;
        for (int y = menu.y; y <= bottom; ++y, edge += 2)
            framed += (frame(menu.x, y) ? 1 : 0) + (frame(right, y) ? 1 : 0);
        for (int x = menu.x; x <= right; ++x, ++edge)
            framed += frame(x, bottom) ? 1 : 0;
        return edge > 0 && framed * 20 >= edge * 19;
    }
    // The menu's picture once it is settled and drawn by the program.
    QImage MenuShot(e2e::SXWindow const& menu)
    {
        QImage shot;
        if (!WaitUntil("the menu '" + menu.name + "' drawn", [&] {
                shot = Settled(Frame(menu));
                return MenuDrawn(shot, menu);
            }) && !shot.isNull())
            Keep(shot.copy(Frame(menu)), "operator-menu-not-drawn-" + menu.name + ".png");
        return shot;
    }

    // Rows of a menu (open on screen) whose text stands out from the row's
    // ground (black on white, or white on the highlight): the enabled
    // items; a greyed item's text lies close to its ground.
    std::vector<bool> EnabledRows(e2e::SXWindow const& menu, int rows)
    {
        QImage const shot = MenuShot(menu);
        std::vector<bool> enabled;
        int const row = menu.height / rows;
        for (int r = 0; r < rows; ++r) {
            QRect const box = QRect(menu.x + 4, menu.y + r * row + 2, menu.width - 8, row - 4).intersected(shot.rect());
            std::map<int, int> greys;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    ++greys[qGray(shot.pixel(x, y))];
            int ground = 255, most = -1;
            for (auto const& [g, n] : greys)
                if (n > most) {
                    most = n;
                    ground = g;
                }
            long standing = 0;
            for (auto const& [g, n] : greys)
                standing += std::abs(g - ground) > 110 ? n : 0;
            enabled.push_back(standing > 15);
        }
        return enabled;
    }
    // Chooses item n (from 1) of a menu by clicking its row.
    // The item is clicked once it shows enabled: a menu opened while the
    // program is still busy (the input's first scan) shows its commands
    // greyed and brings them up as the work ends; the operator waits for
    // the item, as the walk does.
    bool ChooseItem(std::string const& title, int item)
    {
        std::optional<e2e::SXWindow> menu = OpenMenu(title);
        if (!menu)
            return false;
        int const rows = kMenus[size_t(MenuIndex(title))].items;
        if (!WaitUntil("item " + std::to_string(item) + " of the menu '" + title + "' enabled",
                       [&]() -> bool { return EnabledRows(*menu, rows).at(size_t(item - 1)); }))
            return false;
        int const rowHeight = menu->height / rows;
        m_X.Click(menu->x + 30, menu->y + rowHeight * (item - 1) + rowHeight / 2);
        return WaitUntil("the menu '" + title + "' to close", [&] { return !FindWindow(title, true).has_value(); });
    }

    // Whether item n of a menu shows a check mark (dark pixels in the mark's
    // column at the row's left); the menu is closed again.
    std::optional<bool> ItemChecked(std::string const& title, int item)
    {
        std::optional<e2e::SXWindow> menu = OpenMenu(title);
        if (!menu)
            return std::nullopt;
        int const rows = kMenus[size_t(MenuIndex(title))].items;
        int const rowHeight = menu->height / rows;
        QRect const mark(menu->x + 2, menu->y + rowHeight * (item - 1) + 2, 22, rowHeight - 4);
        QImage const shot = MenuShot(*menu);
        long dark = 0;
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
        m_X.Key("Escape");
        WaitUntil("the menu to close", [&] { return NoPopups(); });
        return dark >= 6;
    }

    // The zoom level as the tool strip's zoom pop-up shows it (a percentage;
    // NaN when it shows none).
    double ZoomShown(QImage const& shot)
    {
        QRect const box = MainPaneRect(111).adjusted(2, 2, -18, -2);
        return NumberOf(ReadText(shot, box, "0123456789.,%"));
    }
    // The zoom level once the pop-up shows one that `accept` takes (the
    // program's own record of the view's level), under the limit.
    double AwaitZoom(std::string const& what, std::function<bool(double)> const& accept)
    {
        return ReadShown<double>(
            what, MainPaneRect(100), [&](QImage const& shot) { return ZoomShown(shot); },
            [&](double const& z) { return !std::isnan(z) && accept(z); });
    }

    // A palette's first place (nothing remembered): beside the main window on
    // its right, or, where the screen has no room there, inside it below the
    // menu bar and the tool strip; never over the bar or the strip, never at
    // the screen's corner over the main window. Its place once the window
    // system has settled it.
    void ExpectFirstPlaceBesideMain(e2e::SXWindow const& palette)
    {
        std::optional<e2e::SXWindow> last, now;
        WaitUntil("the place of '" + palette.name + "'", [&] {
            now = FindWindow(palette.name);
            bool const same = now && last && Frame(*now) == Frame(*last);
            last = now;
            return same;
        });
        ASSERT_TRUE(now);
        e2e::SXWindow const main = MainWindow();
        QRect const frame = Frame(*now);
        QRect const top(main.x, main.y, main.width, MainPaneRect(100).bottom() + 1 - main.y);
        bool const beside = frame.left() >= main.x + main.width - 1;
        bool const inside = Frame(main).contains(frame) && frame.top() >= top.bottom();
        Reading("first-place", palette.name, std::to_string(frame.x()) + "," + std::to_string(frame.y()));
        EXPECT_FALSE(frame.intersects(top)) << "'" << palette.name << "' at " << Describe(frame)
                                            << " covers the main window's menu bar or tool strip " << Describe(top);
        EXPECT_TRUE(beside || inside) << "'" << palette.name << "' at " << Describe(frame)
                                      << " is neither beside the main window " << Describe(Frame(main))
                                      << " nor inside it below its tool strip";
        EXPECT_TRUE(frame.topLeft() != QPoint(0, 0)) << "'" << palette.name << "' at the screen's corner";
    }

    // The main window answers: its File menu opens on a click and closes by Escape.
    void MainWindowAnswers()
    {
        if (!OpenMenu("File"))
            return;
        m_X.Key("Escape");
        WaitUntil("the File menu to close by Escape", [&] { return !FindWindow("File", true).has_value(); });
    }

    // ---- Dialogs ----

    void ClickPaneOf(e2e::SXWindow const& w, int layoutID, int pane)
    {
        SLayout const layout = ReadLayout(layoutID);
        ASSERT_TRUE(layout.panes.count(pane)) << "layout " << layoutID << " has no pane " << pane;
        QPoint const c = layout.panes.at(pane).center();
        m_X.Click(w.x + c.x(), w.y + c.y());
    }

    // A dialog of a menu item closed by its button, then by Escape, the
    // main window answering after each.
    void DialogByMenu(std::string const& menu, int item, std::string const& window, int layoutID, int closeButton)
    {
        for (bool byEscape : {false, true}) {
            SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by its button");
            ASSERT_TRUE(ChooseItem(menu, item));
            std::optional<e2e::SXWindow> w = WaitWindow(window);
            ASSERT_TRUE(w);
            // A dialog that opens has the keyboard.
            ASSERT_TRUE(WaitFocus(*w));
            if (byEscape)
                m_X.Key("Escape");
            else
                ClickPaneOf(*w, layoutID, closeButton);
            ASSERT_TRUE(WaitGone(window));
            MainWindowAnswers();
        }
    }

    // Separations, a palette that takes the keyboard as it opens, opened
    // and closed by its key (Ctrl+Shift+S) from the main window.
    void SeparationsByKey()
    {
        ASSERT_TRUE(ActivateMain());
        ASSERT_TRUE(m_X.Key("s", {"ctrl", "shift"}));
        std::optional<e2e::SXWindow> const seps = WaitWindow("Separations");
        ASSERT_TRUE(seps);
        ASSERT_TRUE(WaitFocus(*seps)) << "Separations takes the keyboard as it opens";
        ASSERT_TRUE(m_X.Key("s", {"ctrl", "shift"}));
        ASSERT_TRUE(WaitGone("Separations"));
    }

    // A floating window of a menu item: shown by it, hidden by it again.
    void WindowByMenu(std::string const& menu, int item, std::string const& window)
    {
        ASSERT_TRUE(ChooseItem(menu, item));
        ASSERT_TRUE(WaitWindow(window));
        ASSERT_TRUE(ChooseItem(menu, item));
        ASSERT_TRUE(WaitGone(window));
    }

    // How many pixels of a region differ between two pictures.
    static long Changed(QImage const& a, QImage const& b, QRect r)
    {
        r = r.intersected(a.rect()).intersected(b.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return n;
    }
    // Waits until the region shows something else than `before`.
    bool WaitChanged(std::string const& what, QImage const& before, QRect region, long atLeast = 20)
    {
        return WaitUntil(what, [&] {
            QImage const now = Screen();
            return !now.isNull() && Changed(before, now, region) >= atLeast;
        });
    }
    static long InkPixels(QImage const& shot, QRect r, e2e::Ink ink)
    {
        r = r.intersected(shot.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += e2e::IsInkColour(shot.pixel(x, y), ink) ? 1 : 0;
        return n;
    }

    // Pixels darker than a light grey (text, a check mark) in a region.
    static long DarkPixels(QImage const& shot, QRect r)
    {
        r = r.intersected(shot.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(shot.pixel(x, y)) < 180 ? 1 : 0;
        return n;
    }

    // The middle of a screened cyan tint in the region, out of the way of
    // every other window: the 40-pixel cell whose share of cyan dots is
    // nearest a half.
    QPoint CyanTint(QImage const& shot, QRect region)
    {
        QPoint best(-1, -1);
        double bestDistance = 1.0;
        for (int y = region.top(); y + 40 <= region.bottom(); y += 20)
            for (int x = region.left(); x + 40 <= region.right(); x += 20) {
                QRect const cell(x, y, 40, 40);
                if (Covered(cell.topLeft()) || Covered(cell.bottomRight()))
                    continue;
                double const share = double(InkPixels(shot, cell, e2e::Ink::Cyan)) / (40.0 * 40.0);
                bool const onlyCyanAndWhite =
                    InkPixels(shot, cell, e2e::Ink::Magenta) + InkPixels(shot, cell, e2e::Ink::Yellow) < 40;
                if (onlyCyanAndWhite && std::abs(share - 0.5) < bestDistance) {
                    bestDistance = std::abs(share - 0.5);
                    best = cell.center();
                }
            }
        return best;
    }

    // The screen once the region has stopped changing (two grabs alike).
    QImage Settled(QRect region)
    {
        QImage last = Screen(), now;
        WaitUntil("the screen to settle", [&] {
            now = Screen();
            bool const same = !now.isNull() && !last.isNull() && Changed(last, now, region) == 0;
            last = now;
            return same;
        });
        return now;
    }

    // A reading of a pane (a read-out's row, a table of the main window)
    // taken only once the pane shows what the step produces: the region is
    // let settle, read, and read again after it settles anew until `shows`
    // accepts the reading, under the limit. A pane that still shows what an
    // earlier step left there (another tool's rows, a half-drawn number)
    // settles too, which is why settling alone is not enough. On the
    // limit a failure names the last reading and the picture it was read
    // off (kept in the build folder); the reading is returned all the same
    // (the step's own checks then say what was wrong). Where `shot` is
    // given it receives the picture the reading came from. The region is
    // the screen's: a pane of a window that may move (a palette) is read
    // by ReadWindowShown instead.
    template <class T>
    T ReadShown(std::string const& what, QRect region, std::function<T(QImage const&)> const& read,
                std::function<bool(T const&)> const& shows, std::chrono::milliseconds limit = 20s,
                QImage* shot = nullptr)
    {
        auto const end = WaitEnd(limit);
        QImage last = Screen(), now, readFrom;
        T reading{};
        bool read_once = false;
        for (;;) {
            bool const overdue = Clock::now() >= end;
            now = Screen();
            bool const settled = !now.isNull() && !last.isNull() && Changed(last, now, region) == 0;
            last = now;
            if (settled || (overdue && !now.isNull())) {
                reading = read(now);
                read_once = true;
                readFrom = now;
                if (shot != nullptr)
                    *shot = now;
                if (shows(reading))
                    return reading;
            }
            if (overdue || !m_Program.Running())
                break;
            std::this_thread::sleep_for(20ms);
        }
        std::ostringstream said;
        if (read_once)
            said << " (it showed '" << PrintedReading(reading) << "', read off " << Describe(region) << " of "
                 << KeepReadPicture(what, readFrom) << ")";
        else
            said << " (the screen could not be grabbed)";
        ADD_FAILURE() << (m_Program.Running() ? "waited in vain for " : "the program ended (" + m_Program.HowItEnded() + ") awaiting ")
                      << what << said.str() << CutShort(end);
        return reading;
    }

    // The window as it stands now, found by its id (none once it has gone):
    // a window moves (the program places it anew as it grows, the operator
    // drags it), and what is read of it is read where it stands.
    std::optional<e2e::SXWindow> WindowNow(e2e::SXWindow const& w)
    {
        for (e2e::SXWindow const& x : m_X.Windows())
            if (x.id == w.id)
                return x;
        return std::nullopt;
    }

    // ReadShown of a window's panes (a palette's read-out): each picture is
    // read against the window's frame as the window system gives it around
    // that picture (the same before and after the grab, and the same as at
    // the last grab, or the picture is not taken as settled), so a window
    // that has moved since the step began is read where it now stands.
    // `read` gets the picture and the window's place in it. On the limit a
    // failure names the last reading, the window's frame it was read
    // against and the picture (kept in the build folder). `shot` and
    // `where` receive the picture and the frame of the reading returned.
    template <class T>
    T ReadWindowShown(std::string const& what, e2e::SXWindow const& w,
                      std::function<T(QImage const&, e2e::SXWindow const&)> const& read,
                      std::function<bool(T const&)> const& shows, std::chrono::milliseconds limit = 20s,
                      QImage* shot = nullptr, e2e::SXWindow* where = nullptr)
    {
        auto const end = WaitEnd(limit);
        std::optional<e2e::SXWindow> last;
        QImage lastShot, readFrom;
        e2e::SXWindow readAt;
        T reading{};
        bool read_once = false, seen = false;
        for (;;) {
            bool const overdue = Clock::now() >= end;
            std::optional<e2e::SXWindow> const before = WindowNow(w);
            QImage const now = before ? Screen() : QImage();
            std::optional<e2e::SXWindow> const after = before ? WindowNow(w) : std::nullopt;
            bool const steady = before && after && !now.isNull() && Frame(*before) == Frame(*after);
            seen = seen || steady;
            bool const settled = steady && last && Frame(*last) == Frame(*after) && !lastShot.isNull() &&
                                 Changed(lastShot, now, Frame(*after)) == 0;
            if (settled || (overdue && steady)) {
                reading = read(now, *after);
                read_once = true;
                readFrom = now;
                readAt = *after;
                if (shot != nullptr)
                    *shot = now;
                if (where != nullptr)
                    *where = *after;
                if (shows(reading))
                    return reading;
            }
            last = steady ? after : std::nullopt;
            lastShot = now;
            if (overdue || !m_Program.Running())
                break;
            std::this_thread::sleep_for(20ms);
        }
        std::ostringstream said;
        if (read_once)
            said << " (it showed '" << PrintedReading(reading) << "', read off '" << w.name << "' at "
                 << Describe(Frame(readAt)) << " in " << KeepReadPicture(what, readFrom) << ")";
        else
            said << (seen ? " ('" + w.name + "' never held still on screen)" : " ('" + w.name + "' is not on screen)");
        ADD_FAILURE() << (m_Program.Running() ? "waited in vain for " : "the program ended (" + m_Program.HowItEnded() + ") awaiting ")
                      << what << said.str() << CutShort(end);
        return reading;
    }

    // The picture a failed reading came from, kept under the walk's and
    // the reading's name; its path, to be named in the failure.
    std::string KeepReadPicture(std::string const& what, QImage const& picture)
    {
        std::string const path = kOut + "/" + FailedPrefix() + "read-" + FileTag(what).substr(0, 120) + ".png";
        if (picture.isNull() || !picture.save(QString::fromStdString(path)))
            return "no picture (" + path + " not written)";
        return path;
    }

    // A text of a window (a field, a static text at `box` while the window
    // stands at w's place) once it reads as the step expects: read off the
    // window each time it has settled, where it stands then, until
    // `expected` accepts it, under the limit; the last reading is returned.
    std::string AwaitWindowText(e2e::SXWindow const& w, QRect box, std::string const& charset,
                                std::function<bool(std::string const&)> const& expected, std::string const& what,
                                std::chrono::milliseconds limit = 20s)
    {
        return ReadWindowShown<std::string>(
            what, w,
            [&](QImage const& shot, e2e::SXWindow const& now) {
                return ReadText(shot, box.translated(now.x - w.x, now.y - w.y), charset);
            },
            expected, limit);
    }

    template <class T>
    static std::string PrintedReading(T const& value)
    {
        std::ostringstream s;
        s << value;
        return s.str();
    }

    // What a read-out's text field shows once its step is done.
    static std::function<bool(std::string const&)> OneOf(std::vector<std::string> names)
    {
        return [names = std::move(names)](std::string const& text) {
            return std::find(names.begin(), names.end(), text) != names.end();
        };
    }
    // A number as a palette writes it: a sign, digits, at most one decimal
    // point or comma with digits on both sides.
    static bool NumberForm(std::string const& text)
    {
        size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
        int digits = 0, marks = 0;
        bool digitAfterMark = false;
        for (; i < text.size(); ++i) {
            char const c = text[i];
            if (c >= '0' && c <= '9') {
                ++digits;
                digitAfterMark = true;
            } else if ((c == '.' || c == ',') && digits > 0 && marks == 0) {
                ++marks;
                digitAfterMark = false;
            } else
                return false;
        }
        return digits > 0 && (marks == 0 || digitAfterMark);
    }

    // A file of a walk's own written into its copy of the sample (a job
    // added beside the sample's own).
    void WriteSampleFile(fs::path const& relative, std::string const& bytes)
    {
        std::ofstream out(m_Sample / relative, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(bool(out)) << "cannot write " << (m_Sample / relative);
    }

    // ---- The Measurement Tools palette

    // The palette's window, moved once out of the page's way (beside the
    // main window) by its caption.
    e2e::SXWindow Palette()
    {
        std::optional<e2e::SXWindow> tools = WaitWindow("Measurement Tools");
        if (!tools)
            return {};
        e2e::SXWindow const main = MainWindow();
        int const x = main.x + main.width + 20;
        if (tools->x < x - 10) {
            m_X.Drag(tools->x + 120, tools->y + 6, x + 120, main.y + 100);
            // Both coordinates: the window system may place the new left
            // before the new top, and a pane read against the old top reads
            // the palette's tool row instead.
            int const y = main.y + 100 - 6;
            WaitUntil("the palette beside the main window", [&] {
                std::optional<e2e::SXWindow> t = FindWindow("Measurement Tools");
                return t && t->x >= x - 10 && std::abs(t->y - y) <= 10;
            });
            tools = FindWindow("Measurement Tools");
        }
        return tools ? *tools : e2e::SXWindow{};
    }
    // A pane of the palette on screen.
    QRect PalettePane(e2e::SXWindow const& tools, int pane)
    {
        if (m_Tools.panes.empty())
            m_Tools = ReadLayout(18000);
        QRect const r = m_Tools.panes.count(pane) ? m_Tools.panes.at(pane) : QRect();
        return r.translated(tools.x, tools.y);
    }
    // A name for a kept picture ("%" spelt out).
    static std::string FileName(std::string const& name)
    {
        std::string out;
        for (char c : name)
            out += c == '%' ? std::string("pct") : std::string(1, c);
        return out;
    }
    void KeepPalette(e2e::SXWindow const& tools, std::string const& name)
    {
        e2e::SXWindow const now = WindowNow(tools).value_or(tools);
        QImage const shot = Settled(Frame(now));
        Keep(shot.copy(Frame(now)), FileName(name));
    }
    // A row of the automatic screen read-out: the separation it names, its
    // ruling and angle (NaN where it shows no number).
    struct SScreenRow {
        std::string name;
        double lpi = 0, angle = 0;
        bool Number() const { return !std::isnan(lpi) && lpi > 0.0; }
    };
    std::vector<SScreenRow> ScreenRows(QImage const& shot, e2e::SXWindow const& tools)
    {
        std::vector<SScreenRow> rows;
        for (int k = 0; k < 4; ++k) {
            auto text = [&](int pane, std::string const& charset) {
                return ReadText(shot, PalettePane(tools, pane + k).adjusted(-2, -1, 2, 1), charset);
            };
            rows.push_back({text(401, kLetters), NumberOf(text(411, kNumber)), NumberOf(text(431, kNumber))});
        }
        return rows;
    }

    // The note the automatic screen read-out shows below its rows where the
    // view's level cannot carry the screen (the inks then show no number).
    static constexpr char const* kScreenNote = "Zoom to Actual Pixels to measure the screen.";
    // How far the read-out's note pane lies from the note's text (0: it
    // reads as the note; 1: the pane shows nothing).
    double ScreenNoteDistance(QImage const& shot, e2e::SXWindow const& tools)
    {
        QRect const pane = PalettePane(tools, 445) & shot.rect();
        if (pane.isEmpty())
            return 1.0;
        return TextDistance(shot.copy(pane), e2e::LabelPicture(kScreenNote, pane.size()));
    }

    static void Keep(QImage const& image, std::string const& name)
    {
        std::string const path = kOut + "/" + name;
        if (!image.save(QString::fromStdString(path)))
            ADD_FAILURE() << "cannot write " << path;
    }
    static std::string Describe(QRect r)
    {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
               std::to_string(r.y());
    }
    // The page in the view: what is not white there (the page is edged in
    // black, the view around it white).
    static QRect PageBox(QImage const& shot, QRect view)
    {
        QRect box;
        view = view.intersected(shot.rect());
        for (int y = view.top(); y <= view.bottom(); ++y)
            for (int x = view.left(); x <= view.right(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // The Info panel (its first row to its last) and the docked navigator,
    // their pictures kept at the screen's size.
    void PanelsReadable()
    {
        QRect const dock = MainPaneRect(331);
        QImage shot;
        // The current job's page is described from the first row on
        // ("Device" and its value), the last row ("File Date") whole.
        auto darkIn = [](QImage const& image, QRect r) {
            long n = 0;
            r = r.intersected(image.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
            return n;
        };
        auto dark = [&](QRect r) { return darkIn(shot, r); };
        QPoint const panel = dock.topLeft() + QPoint(0, 24);
        // Read once the panel has described the page: its first row's label and value drawn.
        ReadShown<long>(
            "the Info panel's first row", dock,
            [&](QImage const& s) {
                return std::min(darkIn(s, QRect(panel + QPoint(4, 4), QSize(100, 16))),
                                darkIn(s, QRect(panel + QPoint(108, 4), QSize(176, 16))));
            },
            [](long const& n) { return n > 15; }, 20s, &shot);
        Keep(shot.copy(dock), SizedName("walk-info-panel"));
        EXPECT_GT(dark(QRect(panel + QPoint(4, 4), QSize(100, 16))), 15) << "no label in the Info panel's first row";
        EXPECT_GT(dark(QRect(panel + QPoint(108, 4), QSize(176, 16))), 15) << "no value in its first row";
        EXPECT_EQ(dark(QRect(dock.left(), dock.bottom() - 2, dock.width(), 3)), 0)
            << "text runs into the bottom of the Info panel";
        // The strip's two tabs share its width: Info, Navigator.
        m_X.Click(dock.left() + dock.width() * 3 / 4, dock.top() + 10);
        ASSERT_TRUE(WaitChanged("the docked navigator", shot, dock.adjusted(0, 24, 0, 0), 200));
        shot = Settled(dock);
        Keep(shot.copy(dock), SizedName("walk-navigator"));
        m_X.Click(dock.left() + dock.width() / 4, dock.top() + 10);
        ASSERT_TRUE(WaitChanged("the Info panel again", shot, dock.adjusted(0, 24, 0, 0), 200));
    }

    std::string SizedName(std::string const& stem)
    {
        if (m_X.ScreenWidth() == 1600)
            return stem + ".png";
        return stem + "-" + std::to_string(m_X.ScreenWidth()) + "x" + std::to_string(m_X.ScreenHeight()) + ".png";
    }

    // Whether the program's remote control answers (it answers once its
    // windows and its server are set up, its start in the session). Asked
    // under a short limit: a program busy starting answers late or not yet.
    bool RemoteAnswers()
    {
        return e2e::Run({QV_REMOTE, "aliv"}, m_Env, (m_Root / "scratch").string(), Limit(3s)).exitCode == 0;
    }

    // Waits for `done` for as long as the program's start goes on, not for
    // a fixed time: on a loaded machine a start shows its first sign (its
    // window mapped) a minute or more after it was launched, so the start
    // has the walk's whole time (up to its deadline, WalkDeadline). The
    // signs are the program's own: its remote control answering for the
    // first time (set up, in its session), its windows mapped, gone or
    // changed (the splash, the session's question, the main window's first
    // frame), its standard error growing; a failure says how long ago the
    // last came. A start fails at once when the program ends, or when it
    // stops to wait for the operator (it says so on its standard error),
    // unless `asks`: the awaited window is that question.
    bool AwaitStart(std::string const& what, std::function<bool()> const& done, bool asks = false)
    {
        auto const began = Clock::now();
        auto const end = WalkDeadline();
        auto lastSign = began;
        int signs = 0;
        size_t told = e2e::ReadFile(m_Stderr).size();
        std::string windows = DescribeWindows();
        bool answered = false;
        auto nextAsk = Clock::now();
        for (;;) {
            NoteSightings();
            if (done())
                return true;
            if (!m_Program.Running()) {
                ADD_FAILURE() << what << ": the program ended, " << m_Program.HowItEnded();
                return false;
            }
            auto const now = Clock::now();
            std::string const err = e2e::ReadFile(m_Stderr);
            if (err.size() > told) {
                std::string const said = err.substr(told);
                told = err.size();
                lastSign = now;
                ++signs;
                if (!asks && said.find("waiting for") != std::string::npos) {
                    ADD_FAILURE() << what << ": the program stopped to wait for the operator: " << said;
                    return false;
                }
            }
            if (std::string const shown = DescribeWindows(); shown != windows) {
                windows = shown;
                lastSign = now;
                ++signs;
            }
            if (!answered && now >= nextAsk) {
                answered = RemoteAnswers();
                if (answered) {
                    lastSign = Clock::now();
                    ++signs;
                }
                nextAsk = Clock::now() + 500ms;
            }
            if (Clock::now() >= end) {
                auto const seconds = [](Clock::duration d) {
                    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
                };
                ADD_FAILURE() << "waited in vain for " << what << " for " << seconds(Clock::now() - began)
                              << " s, to the walk's time limit: " << signs << " signs of the start, "
                              << (signs ? "the last " + seconds(Clock::now() - lastSign) + " s ago" : std::string("none"))
                              << (answered ? " (its remote control answers)" : " (its remote control never answered)");
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    // The main window up (the program's largest window, as wide as its
    // layout, no Log On left), awaited as the start goes on.
    bool AwaitMainWindow()
    {
        return AwaitStart("the main window", [&] {
            std::optional<e2e::SXWindow> w = FindMainWindow();
            return w && w->width >= m_Main.size.width() && !FindWindow("Log On");
        });
    }

    void StartProgram()
    {
        std::string error;
        ASSERT_TRUE(m_Program.Start({QV_PROGRAM, "--sample", m_Sample.string()}, m_Env,
                                    (m_Root / "quarryview-stdout.txt").string(), m_Stderr, &error))
            << error;
        ASSERT_TRUE(AwaitMainWindow());
    }

    // The program again after a Quit: the sample's home keeps the
    // administrator's password, so the start asks for a session (Log On)
    // and the logon, each answered by one click on its button.
    void RestartAndLogOn()
    {
        std::string error;
        ASSERT_TRUE(m_Program.Start({QV_PROGRAM, "--sample", m_Sample.string()}, m_Env,
                                    (m_Root / "quarryview-stdout.txt").string(), m_Stderr, &error))
            << error;
        std::optional<e2e::SXWindow> choice;
        ASSERT_TRUE(AwaitStart("the session dialog", [&] {
            choice = FindWindow("Quarryview");
            return choice && choice->width < 600;
        }, true));
        // Its question read before its button is clicked.
        ASSERT_GE(ReadMessage(*choice, {kSessionQuestion}, "session", 29700), 0);
        ASSERT_TRUE(WaitFocus(*choice));
        ClickPaneOf(*choice, 29700, 2); // Log On
        std::optional<e2e::SXWindow> logon = WaitWindow("Log On");
        ASSERT_TRUE(logon);
        ASSERT_TRUE(WaitFocus(*logon));
        SLayout const layout = ReadLayout(29800);
        QRect const name = layout.panes.at(1).translated(logon->x, logon->y);
        m_X.Click(name.center().x(), name.center().y());
        m_X.Key("a", {"ctrl"});
        ASSERT_TRUE(m_X.Type("Administrator"));
        QRect const password = layout.panes.at(2).translated(logon->x, logon->y);
        m_X.Click(password.center().x(), password.center().y());
        ASSERT_TRUE(m_X.Type(kPassword));
        ClickPaneOf(*logon, 29800, 3); // Log On
        ASSERT_TRUE(WaitGone("Log On"));
        ASSERT_TRUE(AwaitMainWindow());
    }

    // Two palettes left open at a Quit, the Measurement Tools palette
    // (Tools > Measurement Tools) and the navigator floated by its menu
    // item: at the next start the session shows the navigator, and the
    // tools palette comes with the page it views. Once the page is on view
    // (the start's own sign that it is done) each stands where a palette
    // first opens, neither covering the other nor under the main window;
    // neither was mapped anywhere else on the way (the window system's
    // list, looked at all through the start, shows each at one place
    // only). Each is closed again, the navigator docked by its menu item.
    void PalettesLeftOpenAtALaterStart()
    {
        std::string const tools = "Measurement Tools", nav = "Navigator";
        ASSERT_TRUE(ChooseItem("Tools", 3));
        ASSERT_TRUE(WaitWindow(tools));
        ASSERT_TRUE(ChooseItem("Window", 4));
        ASSERT_TRUE(WaitWindow(nav));
        QuitByMenu();
        ASSERT_FALSE(HasFatalFailure());
        m_SeenAt.clear();
        m_Watched = {tools, nav};
        RestartAndLogOn();
        ASSERT_FALSE(HasFatalFailure());
        QRect const page = MainPaneRect(241);
        std::optional<e2e::SXWindow> t, n;
        bool const started = WaitUntil("the page on view with both palettes up", [&] {
            t = FindWindow(tools);
            n = FindWindow(nav);
            QImage const shot = t && n ? Screen() : QImage();
            return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                   InkPixels(shot, page, e2e::Ink::Magenta) > 200;
        }, 60s);
        m_Watched.clear();
        ASSERT_TRUE(started);
        ExpectFirstPlaceBesideMain(*t);
        ExpectFirstPlaceBesideMain(*n);
        ASSERT_TRUE((t = FindWindow(tools)) && (n = FindWindow(nav)));
        Keep(Screen(), SizedName("walk-later-start-palettes"));
        QRect const tf = Frame(*t), nf = Frame(*n);
        Reading("later-start", tools, Describe(tf));
        Reading("later-start", nav, Describe(nf));
        EXPECT_FALSE(tf.intersects(nf)) << "'" << tools << "' at " << Describe(tf) << " and '" << nav << "' at "
                                        << Describe(nf) << " cover one another by "
                                        << Describe(tf.intersected(nf));
        for (e2e::SXWindow const& w : {*t, *n}) {
            std::set<std::pair<int, int>> const seen = m_SeenAt[w.name];
            std::string places;
            for (auto const& [x, y] : seen)
                places += " " + std::to_string(x) + "," + std::to_string(y);
            EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{w.x, w.y}}))
                << "'" << w.name << "' was mapped at" << places << " on its way to " << Describe(Frame(w));
        }
        ASSERT_TRUE(WaitUntil("both palettes clear of the main window or in front of it", [&] {
            std::vector<e2e::SXWindow> const windows = m_X.Windows(); // bottom to top
            e2e::SXWindow const main = MainWindow();
            int mainAt = -1;
            for (size_t i = 0; i < windows.size(); ++i)
                mainAt = windows[i].id == main.id ? int(i) : mainAt;
            int good = 0;
            for (size_t i = 0; i < windows.size(); ++i)
                if (!windows[i].overrideRedirect && (windows[i].name == tools || windows[i].name == nav))
                    good += int(i) > mainAt || !Frame(windows[i]).intersects(Frame(main)) ? 1 : 0;
            return good == 2;
        }));
        ASSERT_TRUE(ChooseItem("Window", 4));
        ASSERT_TRUE(WaitGone(nav));
        ASSERT_TRUE(t = FindWindow(tools));
        m_X.Click(t->x + 8, t->y + 8); // its close box, at the left of its title strip
        ASSERT_TRUE(WaitGone(tools));
    }

    void QuitByMenu()
    {
        ASSERT_TRUE(ChooseItem("File", 14));
        std::optional<int> const status = m_Program.Wait(Limit(30s));
        ASSERT_TRUE(status.has_value()) << "the program did not end after Quit";
        EXPECT_EQ(*status, 0) << "the program " << m_Program.HowItEnded();
    }

    void KeepMenuPicture(std::string const& title)
    {
        ASSERT_TRUE(OpenMenu(title));
        std::string const png = kOut + "/operator-menu-" + std::to_string(m_X.ScreenWidth()) + "x" +
                                std::to_string(m_X.ScreenHeight()) + ".png";
        ASSERT_TRUE(Grab(png));
        m_X.Key("Escape");
        WaitUntil("the menu to close", [&] { return NoPopups(); });
    }

    // One reading of the walk, appended to operator-readings.tsv in the
    // build folder as `tool<TAB>what<TAB>value` (the walks of one CTest run
    // append to one file, each line in one write; CTest's set-up test
    // operator_readings_reset empties it first).
    static void Reading(std::string const& tool, std::string const& what, std::string value)
    {
        // A message's lines read as one.
        std::replace(value.begin(), value.end(), '\n', ' ');
        std::string const line = tool + "\t" + what + "\t" + value + "\n";
        int const fd = ::open((kOut + "/operator-readings.tsv").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()))
            ADD_FAILURE() << "cannot append to " << kOut << "/operator-readings.tsv";
        if (fd >= 0)
            ::close(fd);
    }

    // The text the program put on the clipboard (after the operator's
    // select-all and Ctrl+C in a field); empty when it offers none in time.
    std::string ClipboardText() { return m_X.SelectionText("CLIPBOARD", Limit(5s)); }

    // The top-left corners at which the watched windows (by name) were seen
    // mapped, each time a wait looked at the window system's list.
    void NoteSightings()
    {
        if (m_Watched.empty())
            return;
        for (e2e::SXWindow const& w : m_X.Windows())
            if (!w.overrideRedirect && std::find(m_Watched.begin(), m_Watched.end(), w.name) != m_Watched.end())
                m_SeenAt[w.name].insert({w.x, w.y});
    }

    e2e::CXInput m_X;
    std::vector<std::string> m_Watched;
    std::map<std::string, std::set<std::pair<int, int>>> m_SeenAt;
    fs::path m_Root, m_Sample;
    std::string m_Stderr;
    e2e::EnvChanges m_Env;
    e2e::CChild m_Program;
    SLayout m_Main;
    SLayout m_Tools; // the Measurement Tools palette's, read when first asked
    int m_BarHeight = 0;
    std::vector<int> m_TitleX; // each title's left, from the main window's
};

} // namespace qvwalk
