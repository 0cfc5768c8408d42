#pragma once
// What every harness shares: the input as bytes and as text, and its split
// into parts at line feeds, for parsers that take more than one text.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

namespace FuzzInput {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The first `count` - 1 lines, then everything after them as the last part;
// missing parts are empty.
inline QList<QString> parts(const uint8_t *data, size_t size, int count)
{
    const QString all = text(data, size);
    QList<QString> out;
    qsizetype start = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype end = start <= all.size() ? all.indexOf(u'\n', start) : -1;
        if (end < 0) {
            out.append(all.mid(start));
            start = all.size() + 1;
            continue;
        }
        out.append(all.mid(start, end - start));
        start = end + 1;
    }
    out.append(start <= all.size() ? all.mid(start) : QString());
    return out;
}

} // namespace FuzzInput
