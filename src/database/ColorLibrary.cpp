// The colour library: lookups, the recent list, storage and exchange.
#include "database/ColorLibrary.h"

#include "database/DataBase.h"
#include "database/IDRecordList.h"
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "foundation/XML.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Header layout: tag, UseLibraryColors, AddNewColors, two bytes of padding.
constexpr int kHeaderTag = 0;
constexpr int kHeaderUseLibrary = 4;
constexpr int kHeaderAddNew = 5;

// Largest text colour list read, in bytes.
constexpr long long kMaxColorListSize = 0xFFFFF;
// Lines of a text colour list hold at most 63 characters.
constexpr int kLineSize = 64;

// A component of an imported colour, kept within 0..1 so that the colour
// survives the next load (records outside that range are skipped).
float ClampComponent(double v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(v >= 0.0))
        return 0.0f;
    if (v >= 1.0)
        return 1.0f;
    return static_cast<float>(v);
}

// Equality without regard to case, shared by the name and alias lookups. NameAliasKey has to fold
// case the same way, or ImportXML would pair colours differently from these lookups.
bool SameText(char const* a, char const* b)
{
    return CompareStrings(a, b, true) == 0;
}

struct SDefaultColor {
    char const* name;
    char const* alias;
    float r, g, b;
};

// Names and aliases are message texts that InsertDefaults translates. Cyan, magenta, yellow and
// black are listed twice because a colour holds a single alias: with both entries FindColorName
// answers to "C" as well as "cyn".
constexpr SDefaultColor kDefaultColors[] = {
    {"Cyan", "C", 0, 1, 1},    {"Cyan", "cyn", 0, 1, 1},   {"Magenta", "M", 1, 0, 1},
    {"Magenta", "mag", 1, 0, 1}, {"Yellow", "Y", 1, 1, 0}, {"Yellow", "yel", 1, 1, 0},
    {"Black", "K", 0, 0, 0},   {"Black", "blk", 0, 0, 0},  {"Red", "R", 1, 0, 0},
    {"Green", "G", 0, 1, 0},   {"Blue", "B", 0, 0, 1},     {"White", "W", 1, 1, 1},
    {"Gray", "Grey", 0, 0, 0},
};

} // namespace

CColorManager::CColorManager() = default;

// ---------------------------------------------------------------------------
// The library

CColor* CColorManager::GetColor(int i)
{
    // An index outside the library gives the custom colour, so callers get no null here. This
    // matches SelectColor, where the index one past the last colour stands for the custom colour.
    if (i < 0 || i >= m_Colors.GetCount())
        return &m_Custom;
    return m_Colors[i];
}

// The result points at the library's own object, so it must not be kept across RemoveColor,
// ClearColors or a reload. An unknown ID gives null, unlike GetColor.
CColor* CColorManager::FindColor(int id)
{
    int i = FindColorIndex(id);
    return i >= 0 ? m_Colors[i] : nullptr;
}

int CColorManager::FindColorIndex(int id) const
{
    for (int i = 0; i < m_Colors.GetCount(); ++i) {
        if (m_Colors[i]->ID() == id)
            return i;
    }
    return -1;
}

// Compares the three components exactly, without a tolerance, and ignores ID, name and alias. When
// several colours share the values, the lowest index is returned.
int CColorManager::FindColorValue(CColor const* color) const
{
    if (color == nullptr)
        return -1;
    for (int i = 0; i < m_Colors.GetCount(); ++i) {
        CColor const* c = m_Colors[i];
        if (c->fRed == color->fRed && c->fGreen == color->fGreen && c->fBlue == color->fBlue)
            return i;
    }
    return -1;
}

// The text may be either a name or an alias, and the first colour that matches by one of them
// wins. out receives a copy and is left untouched when nothing matches; it may be null for a plain
// existence test.
bool CColorManager::FindColorName(char const* text, CColor* out) const
{
    if (text == nullptr)
        return false;
    for (int i = 0; i < m_Colors.GetCount(); ++i) {
        CColor const* c = m_Colors[i];
        if (SameText(c->ColorName(), text) || SameText(c->ColorAlias(), text)) {
            if (out != nullptr)
                *out = *c;
            return true;
        }
    }
    return false;
}

// Both texts must match the same colour, which tells apart entries that share a name, such as the
// two default cyans with aliases "C" and "cyn".
int CColorManager::FindColorNameAliasIndex(char const* name, char const* alias) const
{
    if (name == nullptr || alias == nullptr)
        return -1;
    for (int i = 0; i < m_Colors.GetCount(); ++i) {
        CColor const* c = m_Colors[i];
        if (SameText(c->ColorName(), name) && SameText(c->ColorAlias(), alias))
            return i;
    }
    return -1;
}

bool CColorManager::FindColorNameAlias(char const* name, char const* alias, CColor* out) const
{
    int i = FindColorNameAliasIndex(name, alias);
    if (i < 0)
        return false;
    if (out != nullptr)
        *out = *m_Colors[i];
    return true;
}

// Stores a copy, so the caller keeps its own object. A position equal to the count appends;
// anything beyond that is refused. Duplicate names, values and IDs are not checked here.
bool CColorManager::InsertColor(int position, CColor const* color)
{
    if (color == nullptr || position < 0 || position > m_Colors.GetCount())
        return false;
    auto* copy = new (std::nothrow) CColor(*color);
    if (copy == nullptr)
        return false;
    // A negative result means the list did not take the copy, so it still has to be freed here.
    if (m_Colors.Insert(copy, position) < 0) {
        delete copy;
        return false;
    }
    // A colour without an ID gets a new one, while a stored ID is kept because the recent list
    // refers to colours by ID. The next ID is moved past any larger one: inserting ID 12 while
    // m_NextID is 5 sets it to 13.
    if (copy->ID() < 0)
        copy->SetID(NewColorID());
    else if (copy->ID() >= m_NextID)
        m_NextID = copy->ID() + 1;
    return true;
}

// Overwrites the whole colour, ID included. The caller must set the ID first, as ImportXML does,
// or recent entries that refer to the old ID no longer find the colour.
void CColorManager::UpdateColor(int i, CColor const* color)
{
    if (color != nullptr && i >= 0 && i < m_Colors.GetCount())
        *m_Colors[i] = *color;
}

// Takes a colour out of the recent list by ID. Stopping at the first match is enough because
// AddRecentColor moves an ID already listed instead of adding it twice.
void CColorManager::RemoveRecentID(int id)
{
    for (int j = 0; j < m_RecentCount; ++j) {
        if (m_Recent[j] == id) {
            RemoveRecentColor(j);
            return;
        }
    }
}

bool CColorManager::RemoveColor(int i)
{
    if (i < 0 || i >= m_Colors.GetCount())
        return false;
    // The ID is read before the deletion because the colour can't be asked for it afterwards. The
    // recent list is touched only once the deletion has succeeded.
    int id = m_Colors[i]->ID();
    if (!m_Colors.Delete(i))
        return false;
    RemoveRecentID(id);
    // Drops a selection that now lies past the last colour. With five colours and index 4
    // selected, removing one leaves four, and 4 is no longer a colour.
    if (m_Selected >= m_Colors.GetCount())
        m_Selected = -1;
    return true;
}

// Reorders the pointers in place, so the colours keep their addresses and IDs but not their
// indexes. An index obtained before the sort may name another colour afterwards.
void CColorManager::SortColors()
{
    CColor** colors = m_Colors.GetArray();
    if (colors == nullptr)
        return;
    // Stable, so equal names keep their order (as neighbour swaps would).
    std::stable_sort(colors, colors + m_Colors.GetCount(), [](CColor const* a, CColor const* b) {
        return CompareStrings(a->ColorName(), b->ColorName()) < 0;
    });
}

void CColorManager::ClearColors()
{
    m_Colors.DeleteAll();
    m_Selected = -1;
}

void CColorManager::SetCustomColor(CColor const* color)
{
    if (color != nullptr)
        m_Custom = *color;
}

void CColorManager::SelectColor(int i)
{
    // One past the last colour is the custom colour: picked, not added.
    m_Selected = i >= 0 && i <= m_Colors.GetCount() ? i : -1;
}

// ---------------------------------------------------------------------------
// Recent colours

CColor* CColorManager::GetRecentColor(int i)
{
    // Both a bad index and a recent ID whose colour is no longer in the library give the fallback
    // colour, so the result is not null.
    if (i < 0 || i >= m_RecentCount)
        return &m_Fallback;
    CColor* c = FindColor(m_Recent[i]);
    return c != nullptr ? c : &m_Fallback;
}

// Moves the colour to the front of the recent list and saves the whole library at once. With IDs
// 4, 7, 9 listed, adding 9 gives 9, 4, 7, and adding 5 gives 5, 4, 7, 9. The result is that of the
// save, so false can also mean the list changed in memory but was not stored.
bool CColorManager::AddRecentColor(CColor const* color)
{
    if (color == nullptr)
        return false;
    int id = color->ID();
    int p = 0;
    // Afterwards p is the slot to overwrite: the old place of the ID, or the end of the list when
    // it is new.
    while (p < m_RecentCount && m_Recent[p] != id)
        ++p;
    if (p == m_RecentCount && m_RecentCount < kMaxRecentColors)
        ++m_RecentCount;
    if (p >= kMaxRecentColors)
        p = kMaxRecentColors - 1; // the oldest drops out
    // Shifts from the back so that each ID is copied before its slot is overwritten; entries
    // behind p stay where they are.
    for (int j = p; j > 0; --j)
        m_Recent[j] = m_Recent[j - 1];
    m_Recent[0] = id;
    return Save();
}

// Closes the gap in memory only. Unlike AddRecentColor it doesn't save.
bool CColorManager::RemoveRecentColor(int i)
{
    if (i < 0 || i >= m_RecentCount)
        return false;
    for (int j = i; j < m_RecentCount - 1; ++j)
        m_Recent[j] = m_Recent[j + 1];
    --m_RecentCount;
    return true;
}

// ---------------------------------------------------------------------------
// Storage

bool CColorManager::SetDataBase(CDataBaseBase* database)
{
    // The database pointer is set before loading because Load and every later save go through it.
    // A false result can still leave a usable library, since Load puts in the defaults before it
    // checks for a database.
    m_DataBase = database;
    return Load();
}

// Appends to whatever is there, so the library has to be empty first. The colours carry ID -1 and
// get their IDs from InsertColor.
bool CColorManager::InsertDefaults()
{
    for (SDefaultColor const& d : kDefaultColors) {
        CColor c;
        c.SetColorName(TranslateMessage(d.name));
        c.SetColorAlias(TranslateMessage(d.alias));
        c.SetRGB(d.r, d.g, d.b);
        if (!InsertColor(m_Colors.GetCount(), &c))
            return false;
    }
    return true;
}

bool CColorManager::Load()
{
    // ReadColors leaves the library empty whenever it returns false, so defaults never mix with
    // stored colours.
    if (!ReadColors() && !InsertDefaults())
        return false;
    if (m_DataBase == nullptr)
        return false;
    uint8_t header[kColorHeaderRecordSize];
    if (!m_DataBase->ReadColorHeader(header))
        return false;
    CRecordReader in(header, kColorHeaderRecordSize);
    // With a missing header or a foreign tag the two options keep their present values, and the
    // colours already loaded stay in place although the result is false.
    if (in.GetI32(kHeaderTag) != kColorHeaderTag)
        return false;
    m_UseLibraryColors = in.GetBool(kHeaderUseLibrary);
    m_AddNewColors = in.GetBool(kHeaderAddNew);
    return true;
}

// Replaces the colours in memory with those of the file. Returns true only when at least one valid
// colour came in, which is how Load decides whether defaults are needed.
bool CColorManager::ReadColors()
{
    ClearColors();
    m_Generation = SDataGeneration();
    if (m_DataBase == nullptr || !m_DataBase->OpenColorFile())
        return false;
    // Everything below comes from this state of the file, which the next
    // save checks.
    m_DataBase->Generation(&m_Generation);

    m_RecentCount = 0;
    unsigned id = 0;
    while (m_RecentCount < kMaxRecentColors && m_DataBase->ReadRecentColor(&id, m_RecentCount))
        m_Recent[m_RecentCount++] = static_cast<int>(id);

    // Newest layout first; an older one is tried only when no colour came in.
    bool ok = true;
    // Shared by the three layouts below. An invalid record is skipped and reading goes on, but a
    // failed insertion empties the library and stops everything, so a partly loaded library is
    // never mistaken for the whole one and later saved.
    auto take = [&](CColor const& c) {
        if (ok && c.IsValid() && !InsertColor(m_Colors.GetCount(), &c)) {
            ClearColors();
            ok = false;
        }
    };
    CColor color;
    uint8_t rec[kColorRecordSize];
    for (int i = 0; ok && m_DataBase->ReadColor(rec, i); ++i) {
        color.FromRecord(rec);
        take(color);
    }
    // Upgraded colours have ID -1 and receive new IDs as they are inserted. The fallback also runs
    // when the newest layout had records but none of them was valid.
    if (ok && m_Colors.GetCount() == 0) {
        uint8_t old[kColorV2RecordSize];
        CColorV2 v2;
        for (int i = 0; ok && m_DataBase->ReadColorV2(old, i); ++i) {
            v2.FromRecord(old);
            color.Upgrade(v2);
            take(color);
        }
    }
    if (ok && m_Colors.GetCount() == 0) {
        uint8_t old[kColorV1RecordSize];
        CColorV1 v1;
        for (int i = 0; ok && m_DataBase->ReadColorV1(old, i); ++i) {
            v1.FromRecord(old);
            color.Upgrade(v1);
            take(color);
        }
    }
    // A file that gave no colour stays as it is: it may be a newer layout or
    // a damaged file the user wants back, and the defaults reach the disk
    // only when the library is saved.
    m_DataBase->CloseColorFile(false);
    return ok && m_Colors.GetCount() > 0;
}

bool CColorManager::Save()
{
    // Reset on entry so that, after a failed save, the flag tells whether this save met a
    // conflict. ImportXML relies on it to decide about restoring.
    m_Conflicted = false;
    // Without a database there is nothing to store, and success lets the in-memory library go on
    // working.
    if (m_DataBase == nullptr)
        return true;
    // Everything goes into a new image that replaces the old file only when
    // complete, so a failed save never loses the stored library.
    if (!m_DataBase->RewriteColorFile(&m_Generation))
        return SaveFailed();
    uint8_t header[kColorHeaderRecordSize];
    {
        CRecordWriter out(header, kColorHeaderRecordSize);
        out.PutI32(kHeaderTag, kColorHeaderTag);
        out.PutBool(kHeaderUseLibrary, m_UseLibraryColors);
        out.PutBool(kHeaderAddNew, m_AddNewColors);
    }
    // Each write runs only while the earlier ones succeeded. Colours are written under their
    // library index, so the present order, sorted or not, is the order the next load gives; recent
    // IDs follow, newest first.
    bool ok = m_DataBase->WriteColorHeader(header);
    uint8_t rec[kColorRecordSize];
    for (int i = 0; ok && i < m_Colors.GetCount(); ++i) {
        m_Colors[i]->ToRecord(rec);
        ok = m_DataBase->WriteColor(rec, i);
    }
    for (int j = 0; ok && j < m_RecentCount; ++j)
        ok = m_DataBase->WriteRecentColor(static_cast<unsigned>(m_Recent[j]), j);
    if (!ok) {
        // Closing with true gives up the unfinished image, while the false below completes it.
        // That final close can fail too, hence the conflict check there.
        m_DataBase->CloseColorFile(true);
        return false;
    }
    return m_DataBase->CloseColorFile(false) || SaveFailed();
}

// Returns false in every case, so callers can return it directly. After a change from elsewhere,
// Load has replaced the library in memory: the caller's edit is gone and colour pointers held from
// before are stale.
bool CColorManager::SaveFailed()
{
    if (ChangedElsewhere(m_DataBase)) {
        m_Conflicted = true;
        Load();
        WarnReloaded("The colour library was changed on another workstation; it has been reloaded. "
                     "Make your change again.");
    }
    return false;
}

bool CColorManager::DeleteColorFile()
{
    return m_DataBase == nullptr || m_DataBase->DeleteColorFile();
}

// ---------------------------------------------------------------------------
// Text colour lists

bool CColorManager::ParseColorValues(char const* line, double* r, double* g, double* b, double* k)
{
    if (line == nullptr)
        return false;
    // Only three numbers or four are accepted. Three are red, green and blue; four are cyan,
    // magenta, yellow and black and are converted below.
    double v[4] = {0, 0, 0, 0};
    int n = 0;
    // All integers (0..255) or all reals (0..1); three numbers, or a fourth
    // with nothing after it. Anything after the last number, blanks included,
    // makes it no values line.
    auto read = [&](bool integers) {
        char* p = const_cast<char*>(line);
        for (n = 0; n < 4; ++n) {
            // Leaving here keeps n at 3, while running through the loop leaves it at 4; the code
            // after the lambda tells the two forms apart by that.
            if (n == 3 && *p == 0)
                return true;
            if (integers) {
                int x = 0;
                if (!ReadIntegerToken(&p, &x))
                    return false;
                v[n] = x / 255.0;
            } else if (!ReadRealToken(&p, &v[n])) {
                return false;
            }
        }
        return *p == 0;
    };
    // Integers are tried first, and the second attempt starts again from the beginning of the
    // line. A line "1 0 0" therefore counts as integers and gives a red of 1/255, while "1.0 0.0
    // 0.0" is left for the reals.
    if (!read(true) && !read(false))
        return false;
    double black = n == 4 ? v[3] : 0.0;
    double red = v[0], green = v[1], blue = v[2];
    // Each component is what its ink and the black leave of 1, not below 0. "255 0 0 0" reads as
    // 1, 0, 0, 0 and gives 0, 1, 1, which is cyan; with black at 255 all three become 0.
    if (n == 4) {
        red = std::max(0.0, 1.0 - (v[0] + black));
        green = std::max(0.0, 1.0 - (v[1] + black));
        blue = std::max(0.0, 1.0 - (v[2] + black));
    }
    // The outputs are optional: ImportColorText passes four nulls just to ask whether a line holds
    // values.
    if (r != nullptr)
        *r = ClampComponent(red);
    if (g != nullptr)
        *g = ClampComponent(green);
    if (b != nullptr)
        *b = ClampComponent(blue);
    if (k != nullptr)
        *k = black;
    return true;
}

bool CColorManager::AddTextColor(char const* name, char const* alias, char const* values)
{
    double r, g, b;
    if (!ParseColorValues(values, &r, &g, &b, nullptr))
        return false;
    char generated[kColorAliasSize + 16] = {};
    // A spot-colour book entry named "Pantone <number>..." without an alias
    // gets the short form "P<number>..." with the blanks taken out.
    if (alias == nullptr && std::strlen(name) > 8 && CompareStrings(name, "Pantone ", true, 8) == 0) {
        // The number is read only to check that one follows the prefix. The alias itself is copied
        // from the name, so "Pantone 185 C" becomes "P185C".
        char* rest = const_cast<char*>(name + 8);
        int number;
        if (ReadIntegerToken(&rest, &number)) {
            char* out = generated;
            *out++ = 'P';
            for (char const* p = name + 8; *p != 0 && out < generated + sizeof generated - 1; ++p) {
                if (*p != ' ')
                    *out++ = *p;
            }
            // A short form that would not fit the alias field is dropped rather than cut, since
            // cut forms of different entries could become equal. The colour then has an empty
            // alias.
            if (std::strlen(generated) < static_cast<std::size_t>(kColorAliasSize) && out < generated + sizeof generated - 1)
                alias = generated;
        }
    }
    CColor c;
    c.SetColorName(name);
    c.SetColorAlias(alias);
    c.SetRGB(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    return InsertColor(m_Colors.GetCount(), &c);
}

// Parses the text in place, so the buffer must be writable. Each entry takes one of four shapes:
// name and values, with or without an alias between them, separated by tabs or by line ends.
// Colours are added as they are read, so those before a bad entry remain in the library, and
// nothing is saved here.
bool CColorManager::ImportColorText(char* text)
{
    if (text == nullptr)
        return false;
    char* cursor = text;
    char line[kLineSize];
    char next[kLineSize];
    for (;;) {
        if (!ReadTextLine(&cursor, line, kLineSize))
            return false;
        if (char* tab = std::strchr(line, '\t')) {
            // name TAB values, or name TAB alias TAB values
            *tab = 0;
            char* rest = tab + 1;
            // What follows the first tab decides the shape. In "Red", tab, "255 0 0" it parses as
            // values; in "Red", tab, "R", tab, "255 0 0" it doesn't, so it must begin with an
            // alias.
            if (ParseColorValues(rest, nullptr, nullptr, nullptr, nullptr)) {
                if (!AddTextColor(line, nullptr, rest))
                    return false;
            } else {
                char* second = std::strchr(rest, '\t');
                if (second == nullptr || second - rest >= kColorAliasSize - 1)
                    return false;
                *second = 0;
                if (!AddTextColor(line, rest, second + 1))
                    return false;
            }
        } else {
            // name, then values on the next line, or an alias line first
            if (!ReadTextLine(&cursor, next, kLineSize))
                return false;
            if (ParseColorValues(next, nullptr, nullptr, nullptr, nullptr)) {
                if (!AddTextColor(line, nullptr, next))
                    return false;
            } else {
                // An alias needs room for its terminator, so at most 15 characters are accepted. A
                // longer line rejects the import instead of being cut.
                if (std::strlen(next) >= static_cast<std::size_t>(kColorAliasSize))
                    return false;
                char values[kLineSize];
                if (!ReadTextLine(&cursor, values, kLineSize) || !AddTextColor(line, next, values))
                    return false;
            }
        }
        // Trailing blanks and empty lines after the last entry end the import successfully instead
        // of being read as another name.
        if (*SkipWhitespace(cursor) == 0)
            return true;
    }
}

bool CColorManager::ImportColorFile(char const* path)
{
    if (path == nullptr || !FileExists(path))
        return false;
    CFileIO file;
    if (!file.Open(path, kFileRead))
        return false;
    long long size = file.GetSize();
    if (size < 1 || size > kMaxColorListSize)
        return false;
    // One byte more than the file, for the terminator that ImportColorText needs.
    char* text = static_cast<char*>(BKWAllocateBlock(static_cast<std::size_t>(size) + 1));
    if (text == nullptr)
        return false;
    int got = file.Read(text, static_cast<unsigned>(size));
    file.Close();
    bool ok = false;
    if (got > 0) {
        // Terminated at the count actually read, which may be less than the file size.
        text[got] = 0;
        ok = ImportColorText(text);
    }
    BKWFreeBlock(text);
    return ok;
}

// ---------------------------------------------------------------------------
// XML exchange

bool CColorManager::ExportXML(char const* path)
{
    // Builds the whole tree in memory before writing, so a failure while building leaves the
    // target file untouched. IDs are not exported; ImportXML recognises colours by name and alias.
    CXMLFile file;
    CXMLTag* root = file.AddTag("Root");
    if (root == nullptr)
        return false;
    for (int i = 0; i < m_Colors.GetCount(); ++i) {
        CColor const* c = m_Colors[i];
        CXMLTag* tag = root->AddTag("Color");
        if (tag == nullptr || tag->AddParamValuePair("Name", c->ColorName()) == nullptr ||
            tag->AddParamValuePair("Alias", c->ColorAlias()) == nullptr)
            return false;
        CXMLTag* value = tag->AddTag("Value");
        if (value == nullptr || value->AddParamValuePair("Red", static_cast<double>(c->fRed)) == nullptr ||
            value->AddParamValuePair("Green", static_cast<double>(c->fGreen)) == nullptr ||
            value->AddParamValuePair("Blue", static_cast<double>(c->fBlue)) == nullptr)
            return false;
    }
    return file.WriteFile(path);
}

namespace {

// One Color element as a new colour; false when a part is missing.
bool ReadXMLColor(CXMLTag* tag, CColor& color)
{
    CParamValuePair* name = tag->FindParamValuePair(nullptr, "Name", nullptr);
    CParamValuePair* alias = tag->FindParamValuePair(nullptr, "Alias", nullptr);
    CXMLTag* value = tag->FindTag(nullptr, "Value");
    if (name == nullptr || alias == nullptr || value == nullptr)
        return false;
    CParamValuePair* red = value->FindParamValuePair(nullptr, "Red", nullptr);
    CParamValuePair* green = value->FindParamValuePair(nullptr, "Green", nullptr);
    CParamValuePair* blue = value->FindParamValuePair(nullptr, "Blue", nullptr);
    if (red == nullptr || green == nullptr || blue == nullptr)
        return false;
    // Only assigned once every part has been found, so a faulty element leaves the colour as it
    // was. The new colour has ID -1 until the import gives it one.
    color = CColor();
    color.SetColorName(name->GetValue());
    color.SetColorAlias(alias->GetValue());
    color.SetRGB(ClampComponent(red->GetDoubleValue()), ClampComponent(green->GetDoubleValue()),
                 ClampComponent(blue->GetDoubleValue()));
    return true;
}

} // namespace

namespace {

// The key under which a colour is found by name and alias, ASCII case
// folded as the lookups compare.
std::string NameAliasKey(char const* name, char const* alias)
{
    std::string key = name;
    // The zero between the two texts keeps pairs apart that would otherwise run together, such as
    // "ab" with "c" and "a" with "bc".
    key += '\0';
    key += alias;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

} // namespace

// Merges the file into the library: a colour with a known name and alias is updated in place, any
// other is appended, and colours the file doesn't mention stay. A file without colours succeeds
// without a save.
bool CColorManager::ImportXML(char const* path)
{
    CXMLFile file;
    if (!file.ReadFile(path))
        return false;
    CXMLTag* root = file.FindTag(nullptr, "Root");
    if (root == nullptr)
        return false;
    // What the library was, to go back to when the import fails; and an
    // index by name and alias (the first colour of each, as the lookup finds
    // it), so a large import is not a search of the whole library per colour.
    std::vector<CColor> before;
    std::unordered_map<std::string, int> byKey;
    int recentCount = m_RecentCount, selected = m_Selected;
    int recent[kMaxRecentColors];
    std::memcpy(recent, m_Recent, sizeof recent);
    bool ok = true;
    bool changed = false;
    try {
        before.reserve(static_cast<size_t>(m_Colors.GetCount()));
        for (int i = 0; i < m_Colors.GetCount(); ++i) {
            before.push_back(*m_Colors[i]);
            // emplace keeps an existing entry, so of several colours with the same key the lowest
            // index stays. The indexes remain valid through the loop because it only updates in
            // place or appends.
            byKey.emplace(NameAliasKey(m_Colors[i]->ColorName(), m_Colors[i]->ColorAlias()), i);
        }
        for (CXMLTag* tag = nullptr; ok && (tag = root->FindTag(tag, "Color")) != nullptr;) {
            CColor color;
            if (!ReadXMLColor(tag, color)) {
                ok = false;
                break;
            }
            // Built from the colour rather than the raw XML text, so an overlong name is already
            // cut to what the library would hold and still matches.
            std::string key = NameAliasKey(color.ColorName(), color.ColorAlias());
            auto existing = byKey.find(key);
            if (existing != byKey.end()) {
                // The update copies the ID as well, so the existing one is carried over to keep
                // recent entries pointing at this colour.
                color.SetID(m_Colors[existing->second]->ID());
                UpdateColor(existing->second, &color);
            } else if (InsertColor(m_Colors.GetCount(), &color)) {
                // Registering the new colour makes a later element with the same name and alias
                // update it instead of adding a second one.
                byKey.emplace(key, m_Colors.GetCount() - 1);
            } else {
                ok = false;
            }
            changed = true;
        }
    } catch (std::bad_alloc const&) {
        ok = false;
    }
    // One save for the whole import: the library is rewritten whole.
    if (ok && (!changed || Save()))
        return true;
    if (m_Conflicted)
        return false; // the library is the other instance's now
    // Puts the copies back in their old order. They carry their IDs, which InsertColor keeps, so
    // the saved recent list fits them again.
    ClearColors();
    for (CColor const& color : before) {
        if (!InsertColor(m_Colors.GetCount(), &color)) {
            Load(); // the file still holds the library as it was
            return false;
        }
    }
    m_RecentCount = recentCount;
    std::memcpy(m_Recent, recent, sizeof recent);
    // Restored last because ClearColors has reset the selection to -1.
    m_Selected = selected;
    return false;
}
