#pragma once
// The MIME work of bench/MailWebBench (in process) and bench/MIMERead (a
// process of its own, set beside Python's email in compare-mailweb.sh).
//
// Every message of the file split at the separator line, its header block read
// (encoded words, the sender and the recipients), and each leaf of its
// multipart body decoded from its transfer encoding and its charset. The
// split of a body at its boundary lines is this benchmark's own: the
// application reads parts by their section, split by the mail server.

#include "Services/Mail/MIME.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

struct MIMEBenchCounts {
    qsizetype messages = 0;
    qsizetype parts = 0;
    qsizetype characters = 0;
};

inline void mimeBenchLeaf(const QByteArray &leaf, MIMEBenchCounts &counts)
{
    const qsizetype split = leaf.indexOf("\r\n\r\n");
    if (split < 0)
        return;
    const QHash<QString, QString> headers = MIME::headers(leaf.first(split));
    const QByteArray body = leaf.sliced(split + 4);
    const std::optional<QString> encoding = headers.contains(QStringLiteral("content-transfer-encoding"))
                                                ? std::optional(headers.value(QStringLiteral("content-transfer-encoding")))
                                                : std::nullopt;
    const QByteArray bytes = MIME::decodeTransfer(body, encoding);
    const QString type = headers.value(QStringLiteral("content-type"));
    if (type.startsWith(QStringLiteral("text/"))) {
        std::optional<QString> charset;
        const qsizetype at = type.indexOf(QStringLiteral("charset="));
        if (at >= 0)
            charset = type.sliced(at + 8).section(QLatin1Char(';'), 0, 0).remove(QLatin1Char('"'));
        counts.characters += MIME::decode(bytes, charset).value_or(QString()).size();
    } else {
        counts.characters += bytes.size();
    }
    ++counts.parts;
}

// Every message of `all`, the messages apart at the separator line.
inline MIMEBenchCounts mimeBenchDecode(const QByteArray &all)
{
    const QByteArray separator("\r\nFrom quenlark-bench\r\n");
    MIMEBenchCounts counts;
    qsizetype from = 0;
    while (from < all.size()) {
        qsizetype end = all.indexOf(separator, from);
        if (end < 0)
            end = all.size();
        const QByteArray message = QByteArray::fromRawData(all.constData() + from, end - from);
        from = end + separator.size();
        const qsizetype split = message.indexOf("\r\n\r\n");
        if (split < 0)
            continue;
        const QHash<QString, QString> headers = MIME::headers(message.first(split));
        counts.characters += headers.value(QStringLiteral("subject")).size();
        counts.characters += MIME::addresses(headers.value(QStringLiteral("from"))).size();
        counts.characters += MIME::addresses(headers.value(QStringLiteral("to"))).size();
        const QString type = headers.value(QStringLiteral("content-type"));
        const qsizetype at = type.indexOf(QStringLiteral("boundary="));
        if (at < 0) {
            mimeBenchLeaf(message, counts);
        } else {
            const QByteArray dashes = "\r\n--" + type.sliced(at + 9).section(QLatin1Char(';'), 0, 0)
                                                 .remove(QLatin1Char('"')).toUtf8();
            qsizetype cursor = message.indexOf(dashes, split);
            while (cursor >= 0) {
                const qsizetype start = cursor + dashes.size();
                if (message.sliced(start).startsWith("--"))
                    break;
                const qsizetype next = message.indexOf(dashes, start);
                if (next < 0)
                    break;
                mimeBenchLeaf(message.sliced(start + 2, next - start - 2), counts);
                cursor = next;
            }
        }
        ++counts.messages;
    }
    return counts;
}
