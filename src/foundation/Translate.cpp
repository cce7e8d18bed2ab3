/*
 * Keeps the translation pairs in a table of 256 chained buckets, chosen by the low byte of the
 * key's hash. LoadMessageTranslations fills it, TranslateMessage searches one chain, and
 * FreeMessageTranslations empties it again. Before loading, or after freeing, each text translates
 * to itself.
 */
#include "foundation/Translate.h"

#include "foundation/Strings.h"
#include "platform/StringList.h"

#include <new>

namespace {

constexpr int kTranslationListID = 1000;
constexpr int kBucketCount = 256;
constexpr int kItemSize = kTranslationSize;

CTranslationEntry* gBuckets[kBucketCount];

} // namespace

CTranslationEntry::CTranslationEntry(char const* key, char const* translation)
    : fHash(HashString(key)), fKey(DuplicateStringN(key, StringLength(key))),
      fTranslation(DuplicateStringN(translation, StringLength(translation)))
{
}

CTranslationEntry::~CTranslationEntry()
{
    FreeString(fKey);
    FreeString(fTranslation);
}

unsigned HashString(char const* text)
{
    unsigned h = 0;
    for (char const* p = text; *p != 0; ++p) {
        // Each byte enters as a signed value widened with its sign.
        int c = static_cast<signed char>(*p);
        // For "AB" h goes from 0x41 to 0x410 ^ 0x42 = 0x452, which is bucket 0x52. The low byte
        // depends on the last two bytes alone, so texts with the same ending share a chain.
        h = (h << 4) ^ static_cast<unsigned>(c);
    }
    return h;
}

CTranslationEntry* ReadTranslationPair(unsigned short i)
{
    char key[kItemSize];
    char translation[kItemSize];
    // Items count from 1: pair 3 is items 7 and 8.
    int item = 2 * static_cast<int>(i) + 1;
    GetIndString(key, kItemSize, kTranslationListID, item);
    GetIndString(translation, kItemSize, kTranslationListID, item + 1);
    if (key[0] == 0 || translation[0] == 0)
        return nullptr;
    CTranslationEntry* entry = new (std::nothrow) CTranslationEntry(key, translation);
    if (entry != nullptr && !entry->Valid()) {
        delete entry;
        entry = nullptr;
    }
    return entry;
}

void LoadMessageTranslations()
{
    // The pair index is 16 bits wide, as in the stored lists' numbering.
    for (unsigned i = 0; i <= 0xFFFF; ++i) {
        // The loop counter is wider than the index, or it would wrap to 0 after 0xFFFF and never
        // end.
        CTranslationEntry* entry = ReadTranslationPair(static_cast<unsigned short>(i));
        if (entry == nullptr)
            break;
        CTranslationEntry*& head = gBuckets[entry->fHash & 0xFF];
        entry->fNext = head;
        head = entry;
    }
}

char const* TranslateMessage(char const* text)
{
    if (text == nullptr)
        return text;
    unsigned h = HashString(text);
    // Comparing the full hash first spares a text comparison for most of a chain's other keys.
    for (CTranslationEntry* e = gBuckets[h & 0xFF]; e != nullptr; e = e->fNext)
        if (e->fHash == h && CompareStrings(e->fKey, text, false, 0) == 0)
            return e->fTranslation;
    return text;
}

void FreeMessageTranslations()
{
    // Taken by reference, so each bucket ends up null and the table can be loaded again.
    for (CTranslationEntry*& head : gBuckets) {
        while (head != nullptr) {
            CTranslationEntry* next = head->fNext;
            delete head;
            head = next;
        }
    }
}
