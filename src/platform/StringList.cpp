/*
 * Loads numbered lists of text lines on first use and hands out item counts and single items by
 * list and 1-based position. Both queries go through one lookup over a process-wide map. On a
 * miss, the file is read whole, split into unescaped items and stored even when the result is
 * empty, so a missing file is not tried again until the map is flushed. The map carries no lock,
 * so callers have to take turns.
 */
#include "platform/StringList.h"

#include "platform/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// A list file larger than this is not a string list; it reads as missing.
constexpr long kMaxListFileSize = 16L * 1024 * 1024;

using StringList = std::vector<std::string>;

std::map<int, StringList>& Cache()
{
    static std::map<int, StringList> cache;
    return cache;
}

std::string Unescape(char const* line, std::size_t len)
{
    std::string item;
    item.reserve(len);
    for (std::size_t i = 0; i < len; ++i) {
        char c = line[i];
        // A backslash at the very end has no partner and is kept. For an unknown pair such as
        // "\q", out stays 0 and both characters are copied. Skipping the second character matters
        // for "\\n": it becomes a backslash followed by "n", not a line feed.
        if (c == '\\' && i + 1 < len) {
            char e = line[i + 1];
            char out = 0;
            switch (e) {
            case 'n': out = '\n'; break;
            case 'r': out = '\r'; break;
            case 't': out = '\t'; break;
            case '\\': out = '\\'; break;
            case '#': out = '#'; break;
            default: break;
            }
            if (out != 0) {
                item.push_back(out);
                ++i;
                continue;
            }
        }
        item.push_back(c);
    }
    return item;
}

void Parse(std::string const& text, StringList& items)
{
    std::size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // For "a\r\nb" the first round has end 2 and next 3, and len drops from 2 to 1 for the
        // carriage return. The last line may lack a line feed. A final line feed adds no empty
        // item, because pos then equals the size.
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        std::size_t len = end - pos;
        if (len > 0 && text[pos + len - 1] == '\r')
            --len;
        // Tested on the raw text before unescaping, so a line starting with "\#" still counts as
        // an item.
        if (!(len > 0 && text[pos] == '#'))
            items.push_back(Unescape(text.data() + pos, len));
        pos = next;
    }
}

// Reads list listID; a missing or unreadable file gives an empty list.
StringList Load(int listID)
{
    StringList items;
    std::string path = std::string(ResourceFolder()) + "/strings/" + std::to_string(listID) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return items;
    std::string text;
    char chunk[8192];
    std::size_t n;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (static_cast<long>(text.size() + n) > kMaxListFileSize) {
            tooLarge = true;
            break;
        }
        text.append(chunk, n);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A partly read file is dropped whole, so a list is never served with its tail missing.
    if (!tooLarge && !failed)
        Parse(text, items);
    return items;
}

StringList const* Find(int listID)
{
    try {
        auto& cache = Cache();
        auto it = cache.find(listID);
        if (it == cache.end())
            it = cache.emplace(listID, Load(listID)).first;
        // Map nodes do not move when other lists are added, so this pointer holds until the cache
        // is cleared.
        return &it->second;
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

// Where to cut item to at most max bytes without splitting a UTF-8 character
// (item is longer than max). Bytes that are not valid UTF-8 are cut bytewise.
std::size_t CutLength(std::string const& item, std::size_t max)
{
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(item[i]) & 0xC0) == 0x80; };
    // item[max] is the first byte to be dropped. If it does not continue a character, the cut
    // already falls between two characters.
    if (!continuation(max))
        return max;
    for (std::size_t back = 1; back <= 3 && back <= max; ++back) {
        std::size_t lead = max - back;
        if (continuation(lead))
            continue;
        unsigned char c = static_cast<unsigned char>(item[lead]);
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // For the bytes 61 C3 A9 and max 2, the lead C3 is found at back 1 and needs 2 bytes, so
        // the cut moves to 1. A lead that needs no more than back bytes is complete, and the cut
        // stays at max.
        return need > back ? lead : max;
    }
    return max;
}

} // namespace

char const* ResourceFolder()
{
    // One rule for every shipped resource, shared with the application folders.
    static thread_local std::string folder;
    // The buffer belongs to the calling thread and is rewritten here, so a returned pointer lasts
    // only until that thread's next call.
    folder = PlatformResourceFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.c_str();
}

int CountIndStrings(int listID)
{
    StringList const* list = Find(listID);
    return list == nullptr ? 0 : static_cast<int>(list->size());
}

bool GetIndString(char* dst, int capacity, int listID, int index)
{
    if (dst == nullptr || capacity < 1)
        return false;
    dst[0] = 0;
    StringList const* list = Find(listID);
    if (list == nullptr || index < 1 || index > static_cast<int>(list->size()))
        return false;
    std::string const& item = (*list)[index - 1];
    std::size_t len = item.size();
    // One byte is reserved for the terminator. With capacity 1 an existing item yields an empty
    // text and still returns true.
    if (len > static_cast<std::size_t>(capacity - 1))
        len = CutLength(item, static_cast<std::size_t>(capacity - 1));
    std::memcpy(dst, item.data(), len);
    dst[len] = 0;
    return true;
}

void FlushStringLists()
{
    Cache().clear();
}
