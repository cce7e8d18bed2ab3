/*
 * Reads and writes the decimal text numbers of a PDI header. The reader works on a copy of the
 * field and tells a missing terminator, bad syntax and an out-of-range value apart; the two
 * writers fill their fields in place and end them with zero bytes.
 */
#include "inputs/pdi/PDIFormat.h"

#include "foundation/Tokens.h"

#include <cstring>

char const kPDISignature[PDIHeader::kSignatureSize + 1] = "PRESSTEK, INC.                 ";

PDINumber_Type ReadPDINumber(uint8_t const* header, int offset, int width, int* value)
{
    char field[32];
    if (width <= 0 || width >= int(sizeof field))
        return kPDINumberNoEnd;
    std::memcpy(field, header + offset, size_t(width));
    if (std::memchr(field, 0, size_t(width)) == nullptr)
        return kPDINumberNoEnd;
    char* cursor = field;
    int parsed = 0;
    if (!ReadIntegerToken(&cursor, &parsed))
        return kPDINumberSyntax;
    // The token reader wraps at 32 bits: the digits again, in 64 bits.
    char const* p = SkipWhitespace(field);
    bool negative = *p == '-';
    if (negative)
        ++p;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Stopping here keeps v far from 64-bit overflow. 2147483648 still passes, because with a
        // minus sign it fits; without one the check after the loop refuses it.
        if (v > 0x80000000LL)
            return kPDINumberRange;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFLL || v < -0x80000000LL)
        return kPDINumberRange;
    *value = int(v);
    return kPDINumberRead;
}

bool WritePDILineLength(uint8_t* header, int lineLength)
{
    if (lineLength < 0 || lineLength > kPDIMaxLineLength)
        return false;
    int v = lineLength;
    for (int i = 5; i >= 0; --i) {
        // Filled from the last digit back: 1250 becomes "001250".
        header[PDIHeader::kLineLength + i] = uint8_t('0' + v % 10);
        v /= 10;
    }
    header[PDIHeader::kLineLength + 6] = 0;
    return true;
}

bool WritePDILastMark(uint8_t* header, int lines)
{
    if (lines < 0)
        return false;
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + lines % 10);
        lines /= 10;
    } while (lines > 0);
    // Clearing all 13 bytes removes a longer old number and leaves a terminator, since a 32-bit
    // int has at most ten digits.
    std::memset(header + PDIHeader::kLastMark, 0, PDIHeader::kLastMarkSize);
    for (int i = 0; i < n; ++i)
        header[PDIHeader::kLastMark + i] = uint8_t(digits[n - 1 - i]);
    return true;
}
