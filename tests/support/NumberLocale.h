// Number parts for a test: the local number formats use the given decimal
// point and thousands separator while the object lives, and the user's
// locale again afterwards.
//
//     qvtest::CNumberLocale numbers(",", ".");   // 1.234,50
#pragma once

#include "foundation/NumberFormat.h"
#include "platform/Locale.h"

namespace qvtest {

class CNumberLocale {
public:
    CNumberLocale(char const* point, char const* separator)
    {
        SPlatformLocale locale;
        PlatformReadLocale("C", &locale);
        locale.hasNumberParts = true;
        locale.decimalPoint = point;
        locale.thousandsSep = separator;
        PrepareLocalNumberFormats(&locale);
    }
    ~CNumberLocale() { PrepareLocalNumberFormats(nullptr); }
    CNumberLocale(CNumberLocale const&) = delete;
    CNumberLocale& operator=(CNumberLocale const&) = delete;
};

} // namespace qvtest
