// Fixed text fields of the stored records.
#include "database/TextFields.h"

#include "database/RecordIO.h"
#include "foundation/Strings.h"

#include <cstring>

bool RestoreTextField(CRecordReader const& in, int offset, char* field, int size)
{
    in.GetBytes(offset, field, size);
    // Looked for before the last byte is forced to zero, because afterwards a terminator would be
    // found every time.
    bool terminated = std::memchr(field, 0, static_cast<size_t>(size)) != nullptr;
    field[size - 1] = 0;
    return terminated;
}

bool SetTextField(char* field, int size, char const* text)
{
    if (text == nullptr)
        text = "";
    if (StringLength(text) > size - 1)
        return false;
    // Clears the whole field, so no bytes of a longer earlier text remain behind the new one.
    std::memset(field, 0, static_cast<size_t>(size));
    CopyStringField(field, text, size);
    return true;
}
