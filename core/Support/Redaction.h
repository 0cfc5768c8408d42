#pragma once
// Secrets taken out of text that came from a server: a server may echo the
// password or token it was sent in its error, whole or in part, and that
// error is printed, logged and kept in the check log.

#include <QtCore/QString>

namespace Redaction {

// The shortest run of a secret's characters that is taken out wherever it
// stands; a secret shorter than this is taken out where it stands whole.
inline constexpr qsizetype shortestRun = 12;

inline const QString &mark()
{
    static const QString text = QStringLiteral("<redacted>");
    return text;
}

// `text` with every occurrence of `secret`, and every run of shortestRun or
// more characters that also stands in `secret`, replaced by "<redacted>"
// (touching runs become one mark). The same holds for the forms a server
// may echo it in: with its case changed, reversed, percent-encoded, and in
// Base64 (plain or URL-safe, in any of its three alignments). An empty
// secret changes nothing.
QString redacted(const QString &text, const QString &secret);

} // namespace Redaction
