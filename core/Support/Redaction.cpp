#include "Support/Redaction.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

#include <algorithm>
#include <vector>

namespace Redaction {

namespace {

// One character to lower case without changing the text's length, so an
// index into the lowered text is an index into the original.
QString lowered(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = text[i].toLower();
    return out;
}

// The forms a server may echo a secret in besides the secret itself: its
// characters reversed, percent-encoded, and Base64 (plain and URL-safe) in
// each of the three alignments it can take inside longer encoded data. The
// Base64 forms leave out the characters that also carry the neighbours'
// bits, which differ from one text to another. Case is ignored when
// comparing, so case-changed forms are covered by every entry.
QStringList forms(const QString &secret)
{
    QStringList out{secret};
    QString reversed = secret;
    std::reverse(reversed.begin(), reversed.end());
    out.append(reversed);
    const QByteArray bytes = secret.toUtf8();
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (percent != secret)
        out.append(percent);
    for (int shift = 0; shift < 3; ++shift) {
        const QByteArray shifted = QByteArray(shift, '\0') + bytes;
        const QByteArray encoded = shifted.toBase64(QByteArray::OmitTrailingEquals);
        // A shift of 1 or 2 bytes mixes them into the first 2 or 3 characters;
        // the last character may hold the bits of what follows.
        const qsizetype head = shift == 0 ? 0 : shift + 1;
        const qsizetype tail = (shift + bytes.size()) % 3 == 0 ? 0 : 1;
        if (encoded.size() <= head + tail)
            continue;
        const QString inner = QString::fromLatin1(encoded.mid(head, encoded.size() - head - tail));
        out.append(inner);
        QString urlSafe = inner;
        urlSafe.replace(u'+', u'-').replace(u'/', u'_');
        if (urlSafe != inner)
            out.append(urlSafe);
    }
    out.removeDuplicates();
    return out;
}

} // namespace

QString redacted(const QString &text, const QString &secret)
{
    if (secret.isEmpty() || text.isEmpty())
        return text;
    const QString folded = lowered(text);
    std::vector<bool> hidden(size_t(text.size()), false);
    bool any = false;
    auto hide = [&](qsizetype from, qsizetype length) {
        std::fill(hidden.begin() + from, hidden.begin() + from + length, true);
        any = true;
    };
    for (const QString &form : forms(secret)) {
        const QString wanted = lowered(form);
        // A derived form shorter than the secret and than 8 characters
        // would stand in ordinary words too.
        if (form != secret && wanted.size() < std::min<qsizetype>(8, secret.size()))
            continue;
        if (wanted.size() < shortestRun) {
            // A short secret (or form) is taken out only where it stands whole.
            for (qsizetype at = folded.indexOf(wanted); at >= 0; at = folded.indexOf(wanted, at + 1))
                hide(at, wanted.size());
            continue;
        }
        // Every window of shortestRun characters the form holds; a run of it
        // in the text is a chain of overlapping such windows, so marking each
        // matching window covers the whole run. One pass over the text.
        QSet<QStringView> windows;
        windows.reserve(wanted.size() - shortestRun + 1);
        for (qsizetype i = 0; i + shortestRun <= wanted.size(); ++i)
            windows.insert(QStringView(wanted).mid(i, shortestRun));
        for (qsizetype i = 0; i + shortestRun <= folded.size(); ++i) {
            if (windows.contains(QStringView(folded).mid(i, shortestRun)))
                hide(i, shortestRun);
        }
    }
    if (!any)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!hidden[size_t(i)]) {
            out += text[i++];
            continue;
        }
        out += mark();
        while (i < text.size() && hidden[size_t(i)])
            ++i;
    }
    return out;
}

} // namespace Redaction
