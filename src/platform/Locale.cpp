/*
 * Turns a POSIX locale into number parts and strftime patterns, and formats times in that locale.
 * Both entry points get their locale_t from one mutex-guarded cache keyed by name, so a locale is
 * made once and its handle stays valid until exit. The reader stores the name it settled on, which
 * the formatter later uses to find the same handle.
 */
#include "platform/Locale.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>

namespace {

std::mutex gLocaleLock;
// Locales made once and kept for the run (strftime_l needs them), given back
// at exit.
struct SLocaleCache {
    std::map<std::string, locale_t> byName;
    ~SLocaleCache()
    {
        for (auto& [name, loc] : byName)
            freelocale(loc);
    }
    auto find(const std::string& name) { return byName.find(name); }
    auto end() { return byName.end(); }
    void emplace(const std::string& name, locale_t loc) { byName.emplace(name, loc); }
} gLocales;

locale_t LocaleFor(const std::string& name)
{
    // Held over both lookup and creation, so two threads cannot each make the same locale and lose
    // one handle.
    std::lock_guard<std::mutex> lock(gLocaleLock);
    auto it = gLocales.find(name);
    if (it != gLocales.end())
        return it->second;
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    // Failures are not cached, so a later call with that name tries again.
    if (loc != static_cast<locale_t>(0))
        gLocales.emplace(name, loc);
    return loc;
}

void ReplaceAll(std::string* s, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop forever.
    for (size_t p = s->find(from); p != std::string::npos; p = s->find(from, p + to.size()))
        s->replace(p, from.size(), to);
}

// The time of day without seconds, from the locale's own pattern.
std::string TimeWithoutSeconds(std::string pattern)
{
    ReplaceAll(&pattern, "%T", "%H:%M");
    ReplaceAll(&pattern, "%r", "%I:%M %p");
    // Separators go together with the seconds, before the bare %S: "%H:%M:%S" becomes "%H:%M",
    // where removing %S first would leave "%H:%M:".
    ReplaceAll(&pattern, ":%S", "");
    ReplaceAll(&pattern, ".%S", "");
    ReplaceAll(&pattern, "%S", "");
    return pattern.empty() ? "%H:%M" : pattern;
}

// POSIX locales give no long date pattern; build one in the short date's order.
std::string LongDateLike(const std::string& shortDate)
{
    size_t month = shortDate.find("%m");
    size_t day = shortDate.find("%d");
    if (day == std::string::npos)
        day = shortDate.find("%e");
    // "%m/%d/%y" has the month at 0 and the day at 3, so the month leads; "%d.%m.%Y", or a pattern
    // lacking either, gets day first.
    if (month != std::string::npos && day != std::string::npos && month < day)
        return "%A, %B %-d, %Y";
    return "%A %-d %B %Y";
}

} // namespace

bool PlatformReadLocale(const char* name, SPlatformLocale* out)
{
    *out = SPlatformLocale{};
    out->name = name ? name : "";
    locale_t loc = LocaleFor(out->name);
    bool ok = loc != static_cast<locale_t>(0);
    if (!ok) {
        out->name = "C";
        loc = LocaleFor("C");
    }
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    const char* thousands = nl_langinfo_l(THOUSEP, loc);
    out->decimalPoint = radix ? radix : "";
    out->thousandsSep = thousands ? thousands : "";
    out->hasNumberParts = ok && !out->decimalPoint.empty();
    const char* date = nl_langinfo_l(D_FMT, loc);
    const char* time = nl_langinfo_l(T_FMT, loc);
    out->shortDate = date && *date ? date : "%m/%d/%y";
    out->longDate = LongDateLike(out->shortDate);
    out->timeOfDay = TimeWithoutSeconds(time ? time : "");
    return ok;
}

size_t PlatformFormatTime(char* out, size_t size, const char* pattern, const std::tm* tm,
                          const SPlatformLocale& locale)
{
    locale_t loc = LocaleFor(locale.name);
    if (loc == static_cast<locale_t>(0))
        loc = LocaleFor("C");
    if (size == 0)
        return 0;
    size_t n = strftime_l(out, size, pattern, tm, loc);
    // strftime_l leaves the buffer's contents unspecified when it returns 0, so it is made an
    // empty string here.
    if (n == 0)
        out[0] = '\0';
    return n;
}
