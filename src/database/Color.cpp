/*
 * Converts colours between memory and fixed-size stored records, and keeps the name and alias
 * terminated inside their fields. Get fills a colour without judging it and only notes whether
 * both stored texts ended in time; IsValid combines that note with the tag and the component
 * ranges, so a reader calls FromRecord or Get first and IsValid afterwards. ToRecord and
 * FromRecord are Put and Get at offset 0. Older layouts are read into their own classes, which
 * Upgrade turns into a current colour.
 */
#include "database/Color.h"

#include <cstring>

namespace {

// True when the stored text field holds a terminator.
bool Terminated(CRecordReader const& r, int offset, int width)
{
    for (int i = 0; i < width; ++i) {
        if (r.GetU8(offset + i) == 0)
            return true;
    }
    return false;
}

} // namespace

CColor::CColor() : fTag(kColorTag), fID(-1), fRed(1.0f), fGreen(1.0f), fBlue(1.0f)
{
    std::memset(fName, 0, sizeof fName);
    std::memset(fAlias, 0, sizeof fAlias);
}

void CColor::SetColorName(char const* name)
{
    std::memset(fName, 0, sizeof fName);
    // At most 63 bytes are copied over the zeroed field, so the last byte stays the terminator. A
    // null name leaves the field empty.
    if (name != nullptr)
        std::memcpy(fName, name, static_cast<size_t>(RecordTextCut(name, kColorNameSize - 1)));
}

void CColor::SetColorAlias(char const* alias)
{
    std::memset(fAlias, 0, sizeof fAlias);
    if (alias != nullptr)
        std::memcpy(fAlias, alias, static_cast<size_t>(RecordTextCut(alias, kColorAliasSize - 1)));
}

bool CColor::IsValid() const
{
    return fTag == kColorTag && m_TextsFit && RecordInRange(fRed, 0.0f, 1.0f) &&
           RecordInRange(fGreen, 0.0f, 1.0f) && RecordInRange(fBlue, 0.0f, 1.0f);
}

bool CColor::operator==(CColor const& other) const
{
    return fID == other.fID && fRed == other.fRed && fGreen == other.fGreen && fBlue == other.fBlue;
}

void CColor::Put(CRecordWriter& w, int offset) const
{
    w.PutI32(offset + 0, fTag);
    w.PutI32(offset + 4, fID);
    w.PutText(offset + 8, kColorNameSize, fName);
    w.PutText(offset + 72, kColorAliasSize, fAlias);
    w.PutFloat(offset + 88, fRed);
    w.PutFloat(offset + 92, fGreen);
    w.PutFloat(offset + 96, fBlue);
}

void CColor::Get(CRecordReader const& r, int offset)
{
    fTag = r.GetI32(offset + 0);
    fID = r.GetI32(offset + 4);
    // Checked on the raw record, because once the texts are copied a field without a terminator
    // can no longer be told from one that fits.
    m_TextsFit = Terminated(r, offset + 8, kColorNameSize) && Terminated(r, offset + 72, kColorAliasSize);
    std::memset(fName, 0, sizeof fName);
    std::memset(fAlias, 0, sizeof fAlias);
    r.GetText(offset + 8, kColorNameSize, fName, kColorNameSize);
    r.GetText(offset + 72, kColorAliasSize, fAlias, kColorAliasSize);
    fRed = r.GetFloat(offset + 88);
    fGreen = r.GetFloat(offset + 92);
    fBlue = r.GetFloat(offset + 96);
}

void CColor::ToRecord(uint8_t (&rec)[kColorRecordSize]) const
{
    CRecordWriter w(rec, kColorRecordSize);
    Put(w, 0);
}

void CColor::FromRecord(uint8_t const (&rec)[kColorRecordSize])
{
    CRecordReader r(rec, kColorRecordSize);
    Get(r, 0);
}

// Starting from a default colour gives the current tag and ID -1, which makes
// CColorManager::InsertColor assign a fresh ID.
void CColor::Upgrade(CColorV2 const& old)
{
    *this = CColor();
    SetColorName(old.fName);
    SetColorAlias(old.fAlias);
    SetRGB(old.fRed, old.fGreen, old.fBlue);
}

void CColor::Upgrade(CColorV1 const& old)
{
    *this = CColor();
    SetColorName(old.fName);
    // This layout stores no alias, so the alias stays empty from the reset.
    SetRGB(old.fRed, old.fGreen, old.fBlue);
}

void CColorV2::FromRecord(uint8_t const (&rec)[kColorV2RecordSize])
{
    CRecordReader r(rec, kColorV2RecordSize);
    r.GetText(4, kColorNameSize, fName, kColorNameSize);
    r.GetText(68, kColorAliasSize, fAlias, kColorAliasSize);
    fRed = r.GetFloat(84);
    fGreen = r.GetFloat(88);
    fBlue = r.GetFloat(92);
}

void CColorV1::FromRecord(uint8_t const (&rec)[kColorV1RecordSize])
{
    CRecordReader r(rec, kColorV1RecordSize);
    r.GetText(4, 32, fName, sizeof fName);
    fRed = r.GetFloat(36);
    fGreen = r.GetFloat(40);
    fBlue = r.GetFloat(44);
}
