#pragma once
// Readable failure output for Qt texts and bytes in this test binary.

#include "SQL/SQLServerError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << "bytes[" << bytes.toHex(' ').toStdString() << ']';
}

inline void PrintTo(const SQLServerError &error, std::ostream *os)
{
    *os << "SQLServerError(" << int(error.errorCase()) << ", \"" << error.message().toStdString() << "\")";
}
