/*
 * Converts between local calendar time and second counts from 1904, formats dates and times, and
 * wraps program starts and text decoding. The date conversions shift by kSecondsFrom1904To1970 so
 * that the C library can apply the time zone rules. Formatting draws on one cached locale, read on
 * first use and replaced by PrepareLocalDateFormats. Display and decoded texts leave through
 * CopyCut, which relies on the caller's buffer holding 256 bytes.
 */
#include "foundation/DateTime.h"

#include "foundation/Strings.h"
#include "foundation/TextEncoding.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/Process.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

SPlatformLocale gDateLocale;
std::once_flag gDateLocaleRead;

const SPlatformLocale& DateLocale()
{
    // Threads that arrive together on first use wait here until one of them has filled the locale.
    std::call_once(gDateLocaleRead, [] { PlatformReadLocale("", &gDateLocale); });
    return gDateLocale;
}

// Local calendar time of UTC seconds since 1904; TZ is read again so that a
// changed zone takes effect.
std::tm LocalTime(long long unixSeconds)
{
    // localtime_r, unlike localtime, is not required to look at TZ itself. The argument counts
    // from 1970, so a caller with 1904-based seconds subtracts the difference first.
    tzset();
    time_t t = static_cast<time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::tm LocalNow()
{
    return LocalTime(static_cast<long long>(std::time(nullptr)));
}

// Copies text into a 256-byte output, cut on a character boundary.
void CopyCut(char* out, const char* text, size_t length)
{
    if (length > 255)
        length = static_cast<size_t>(CharacterBoundaryLength(text, 255));
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

void PrepareLocalDateFormats(const SPlatformLocale* locale)
{
    // Uses up the once flag before the new locale is stored; otherwise the first later call of
    // DateLocale would read the user's locale over it.
    DateLocale();
    if (locale != nullptr)
        gDateLocale = *locale;
    else
        PlatformReadLocale("", &gDateLocale);
}

namespace {
// 0 means that no time is fixed and the system clock answers.
std::atomic<unsigned long long> gUTCNowForTesting{0};
}

void SetUTCNowForTesting(unsigned long long seconds)
{
    gUTCNowForTesting.store(seconds);
}

unsigned long long DateToUTCSeconds(int year, int month, int day, int hour, int minute)
{
    time_t t;
    // Months and days count from 1, so the all-zero form can't clash with a real date.
    if (year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0) {
        // The fixed time is already 1904-based and skips the shift below.
        if (unsigned long long fixed = gUTCNowForTesting.load())
            return fixed;
        t = std::time(nullptr);
    } else {
        tzset();
        std::tm tm{};
        // struct tm counts years from 1900 and months from 0: March 2024 becomes tm_year 124 and
        // tm_mon 2.
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1; // the zone's rules decide whether summer time applies
        t = mktime(&tm);
    }
    long long seconds = static_cast<long long>(t) + kSecondsFrom1904To1970;
    // A time before 1904 gives 0 instead of wrapping to a huge unsigned number.
    return seconds < 0 ? 0 : static_cast<unsigned long long>(seconds);
}

void FormatDateTime(char* out, unsigned long long seconds, int /*unused*/, bool shortDate)
{
    std::tm tm = LocalTime(static_cast<long long>(seconds) - kSecondsFrom1904To1970);
    const SPlatformLocale& locale = DateLocale();
    char time[128], date[128];
    PlatformFormatTime(time, sizeof time, locale.timeOfDay.c_str(), &tm, locale);
    PlatformFormatTime(date, sizeof date, (shortDate ? locale.shortDate : locale.longDate).c_str(), &tm, locale);
    std::string text = std::string(time) + ", " + date;
    CopyCut(out, text.c_str(), text.size());
}

void FormatDateStamp(char* out)
{
    std::tm tm = LocalNow();
    char text[48];
    // The remainders hold the fields to four, two and two digits, so the text is eight characters
    // and its terminator, the nine bytes copied: 5 March 2024 gives 20240305.
    std::snprintf(text, sizeof text, "%04d%02d%02d", (tm.tm_year + 1900) % 10000, (tm.tm_mon + 1) % 100,
                  tm.tm_mday % 100);
    std::memcpy(out, text, 9);
}

void FormatTimeStamp(char* out)
{
    std::tm tm = LocalNow();
    char text[48];
    std::snprintf(text, sizeof text, "%02d%02d%02d", tm.tm_hour % 100, tm.tm_min % 100, tm.tm_sec % 100);
    std::memcpy(out, text, 7);
}

int GetGMTOffsetMinutes()
{
    std::tm tm = LocalNow();
    // tm_gmtoff is in seconds and negative west of Greenwich: 19800 gives 330, -12600 gives -210.
    return static_cast<int>(std::lround(static_cast<double>(tm.tm_gmtoff) / 60.0));
}

bool RunShellCommand(char const* const* argv, char const* folder)
{
    int status = PlatformRunProgram(argv, folder);
    // 127 is the shell convention for a command that was not found. Other exit codes, even nonzero
    // ones, count as success: the result tells whether the program ran, not how it fared.
    return status != -1 && status != 127;
}

bool RunShellCommand(char const* command, char const* folder)
{
    std::vector<std::string> words;
    if (!PlatformSplitCommandLine(command, &words) || words.empty())
        return false;
    std::vector<const char*> argv;
    // argv only points into words, so words must stay alive and unchanged until the program has
    // been run.
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    return RunShellCommand(argv.data(), folder);
}

bool EscapedTextToScript(char const* escaped, char* out, int /*fontFamily*/)
{
    short units[256];
    if (escaped == nullptr || !DecodeEscapedCharacters(escaped, units))
        return false;
    int count = 0;
    // Counts up to the terminating zero; the bound keeps the scan inside the 256 units.
    while (count < 255 && units[count] != 0)
        ++count;
    std::string text;
    if (!UTF16ToUTF8(reinterpret_cast<const uint16_t*>(units), count, &text))
        return false;
    CopyCut(out, text.c_str(), text.size());
    return true;
}

bool UTF8ToScript(char const* text, char* out, int /*fontFamily*/)
{
    if (text == nullptr || !IsValidUTF8(text))
        return false;
    CopyCut(out, text, std::strlen(text));
    return true;
}
