// Fixed text fields of the stored records.
#pragma once

class CRecordReader;

// Sets a field of size bytes (terminator included) to the text; refuses
// (false, field unchanged) a text that does not fit whole. Null is empty.
bool SetTextField(char* field, int size, char const* text);

// Copies a field of size bytes out of a record; false when it holds no
// terminator (the copy is then cut and terminated).
bool RestoreTextField(CRecordReader const& in, int offset, char* field, int size);
