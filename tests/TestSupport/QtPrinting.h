#pragma once
// Readable gtest failure output for the Qt values tests compare. One
// definition for every test executable: several areas share an executable,
// and two printers of one type there would be two definitions of one
// function.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Printable bytes as text, anything else (a wire protocol's frames) in hex.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t') || byte == 0x7f) {
            *out << "bytes[" << bytes.toHex(' ').toStdString() << ']';
            return;
        }
    }
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *out << ']';
}

inline void PrintTo(const QDateTime &time, std::ostream *out)
{
    *out << time.toString(Qt::ISODateWithMs).toStdString();
}

inline void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << '<' << url.toEncoded().toStdString() << '>';
}
