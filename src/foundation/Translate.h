// Message translation. Every user-visible text is written in English in the
// code and passed through TranslateMessage just before it is shown. The pairs
// (English key, translation) come from string list 1000 of the shipped
// resources: item 2i + 1 is the key of pair i and item 2i + 2 its translation.
// Without the list, or without a pair for a text, the text shows in English.
#pragma once

// The longest key or translation in bytes, terminator included: a UTF-8
// text takes up to four bytes a character, so items hold more than the 255
// bytes of the old single-byte lists. Texts built around a translation size
// their buffers from this.
constexpr int kTranslationSize = 1024;

class CTranslationEntry
{
public:
    // Copies both texts; Valid() is false when memory ran out.
    CTranslationEntry(char const* key, char const* translation);
    ~CTranslationEntry();
    CTranslationEntry(CTranslationEntry const&) = delete;
    CTranslationEntry& operator=(CTranslationEntry const&) = delete;

    bool Valid() const { return fKey != nullptr && fTranslation != nullptr; }

    unsigned fHash;
    char* fKey;
    char* fTranslation;
    CTranslationEntry* fNext = nullptr;
};

// Loads every pair up to the first one whose key or translation is empty (or
// missing). Later pairs come first in their bucket, so a key defined twice
// translates to its later pair.
void LoadMessageTranslations();
// Pair i of the list into a new entry; null when its key or translation is
// empty (or memory runs out).
CTranslationEntry* ReadTranslationPair(unsigned short i);
// The table's translation of text, or text itself (the same pointer). The
// result stays valid until FreeMessageTranslations; never free or change it.
char const* TranslateMessage(char const* text);
void FreeMessageTranslations();
// h = (h << 4) XOR c over the bytes of text, each byte taken as a signed 8-bit
// value widened with its sign to 32 bits.
unsigned HashString(char const* text);
