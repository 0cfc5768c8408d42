#pragma once
// Readable failure output for Qt texts and bytes in this test binary.

#include "SQL/SQLServerError.h"
#include "../TestSupport/QtPrinting.h"

inline void PrintTo(const SQLServerError &error, std::ostream *os)
{
    *os << "SQLServerError(" << int(error.errorCase()) << ", \"" << error.message().toStdString() << "\")";
}
