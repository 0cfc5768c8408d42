#pragma once
// Reading the text fields saved with an alert row, accepting web addresses
// for links and images, and turning plain text into HTML. Pure functions:
// nothing here fails or reaches the network; unreadable values come back
// absent or empty.

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <optional>

class SavedFields {
public:
    explicit SavedFields(QHash<QString, QString> values) : m_values(std::move(values)) {}

    const QHash<QString, QString> &values() const { return m_values; }

    // The column's text trimmed of white space and line ends; absent when
    // missing, blank or exactly "NULL". Column names are matched exactly.
    std::optional<QString> operator[](const QString &column) const;
    // Epoch seconds (a finite decimal number, fractions kept to the
    // millisecond) or "yyyy-MM-dd HH:mm:ss" read in the zone.
    std::optional<QDateTime> date(const QString &column, const QTimeZone &timeZone) const;
    // The comma-separated pieces, trimmed of spaces and tabs, empty ones dropped.
    QStringList list(const QString &column) const;
    // A whole number above zero, or absent.
    std::optional<qint64> number(const QString &column) const;

private:
    QHash<QString, QString> m_values;
};

namespace WebLink {

// An http or https address with a host.
std::optional<QUrl> url(const std::optional<QString> &text);
// An https address with a host: plain http images are refused.
std::optional<QUrl> image(const std::optional<QString> &text);

} // namespace WebLink

namespace PlainText {

// "&", "<", ">" and '"' escaped; CR LF made LF.
QString escaped(const QString &text);
// Paragraphs ("<p>...</p>" joined by LF) split at blank lines, single line
// ends kept as "<br>".
QString html(const QString &text);
// The text unchanged, or absent when it holds only white space and line ends.
std::optional<QString> nonBlank(const std::optional<QString> &text);

} // namespace PlainText
