// Job-name patterns and names from outside: a filter string can come from a
// remote-control client and file names from any share. Input: the pattern,
// a line feed, the name. Every result field must stay terminated inside its
// array, a match must come out the same twice, a failed match must leave
// the record as it was, and the search without remembered failures must
// find the same (where it finishes within its budget). The name also goes through the escaped-name and
// script conversions of a RIP's job names.
#include "foundation/ScriptText.h"
#include "inputs/JobNameMatcher.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Terminated(char const* field, size_t size)
{
    return std::memchr(field, 0, size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    size_t const split = input.find('\n');
    if (split == std::string::npos)
        return 0;
    std::string const pattern = input.substr(0, split);
    std::string const name = input.substr(split + 1);
    if (pattern.find('\0') != std::string::npos || name.find('\0') != std::string::npos)
        return 0;

    SJobNameFields first;
    std::memset(&first, 0x5A, sizeof first);
    SJobNameFields const untouched = first;
    CJobNameMatcher matcher;
    bool const matched = matcher.Match(&first, name.c_str(), pattern.c_str());
    if (!matched) {
        if (std::memcmp(&first, &untouched, sizeof first) != 0)
            abort();
    } else {
        if (!Terminated(first.ColorName, sizeof first.ColorName) || !Terminated(first.JobName, sizeof first.JobName) ||
            !Terminated(first.PageSide, sizeof first.PageSide) || !Terminated(first.SpareText, sizeof first.SpareText))
            abort();
        SJobNameFields second;
        CJobNameMatcher again;
        if (!again.Match(&second, name.c_str(), pattern.c_str()) || std::memcmp(&first, &second, sizeof first) != 0)
            abort();
    }

    SJobNameFields plain;
    std::memset(&plain, 0x5A, sizeof plain);
    CJobNameMatcher unremembering;
    unremembering.RememberFailures(false);
    bool const plainMatched = unremembering.Match(&plain, name.c_str(), pattern.c_str());
    if (unremembering.AttemptsLeft() > 0 && (plainMatched != matched || std::memcmp(&plain, &first, sizeof plain) != 0))
        abort();

    std::string out;
    int const script = name.empty() ? 1 : static_cast<unsigned char>(name[0]) % 32;
    if (IsEscapedUnicodeName(name.c_str()))
        EscapedNameToText(name.c_str(), script, &out);
    UTF8ToText(name.c_str(), script, &out);
    ScriptTextToUTF8(name.c_str(), script, &out);
    return 0;
}
