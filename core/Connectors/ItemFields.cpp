/*
 * Turns the text of saved columns into trimmed strings, UTC times, lists and positive numbers,
 * filters web addresses and renders plain text as HTML. The typed readers all fetch their column
 * through the subscript operator, so its rule for absent values holds for them too. The address
 * and text helpers keep no state and can be called in any order.
 */
#include "Connectors/ItemFields.h"

#include "Support/DecimalNumber.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"

#include <cmath>

namespace {

// The widest epoch time a QDateTime holds to the millisecond with room to
// spare: about 285 million years either side of 1970.
constexpr double largestEpochSeconds = 9.0e15;

// Accepts ASCII digits only, so a sign or space gives nothing. The caller must keep from + count
// within the text, as no bounds are checked here.
std::optional<int> digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "yyyy-MM-dd HH:mm:ss" with every digit written and nothing around it.
std::optional<QDateTime> readLocalDateTime(QStringView text, const QTimeZone &timeZone)
{
    // The length test comes first: it keeps these indexes, and the digit reads ending at 17 + 2 =
    // 19, inside the text.
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // Digits alone do not make a date: 2023-02-30 or hour 24 is refused by the validity test.
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time, timeZone);
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

// Spaces and tabs are not edges, so a paragraph's indentation survives.
bool isParagraphEdge(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> SavedFields::operator[](const QString &column) const
{
    const auto found = m_values.constFind(column);
    if (found == m_values.cend())
        return std::nullopt;
    // Trimming precedes the comparison, so " NULL " is absent too, while "null" stays as text.
    QString clean = Text::trimmedWhitespaceAndNewlines(*found);
    if (clean.isEmpty() || clean == u"NULL")
        return std::nullopt;
    return clean;
}

std::optional<QDateTime> SavedFields::date(const QString &column, const QTimeZone &timeZone) const
{
    const std::optional<QString> text = (*this)[column];
    if (!text)
        return std::nullopt;
    // Epoch seconds as a C-locale conversion reads them, decimal or
    // hexadecimal. A service may send "inf", "nan" or a number no date can
    // hold: those are no time at all, so only finite numbers within range
    // are epochs.
    std::optional<double> seconds = Text::parseDecimalDouble(*text);
    if (!seconds)
        seconds = Text::parseHexadecimalDouble(*text);
    if (seconds) {
        // Must run before the rounding: at the limit, 9.0e15 * 1000 = 9.0e18 still fits a qint64,
        // whose maximum is about 9.22e18. "1.5" becomes 1500 ms.
        if (!std::isfinite(*seconds) || std::fabs(*seconds) > largestEpochSeconds)
            return std::nullopt;
        const auto milliseconds = static_cast<qint64>(std::llround(*seconds * 1000.0));
        return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
    }
    // Only this form uses the zone; epoch seconds ignore it.
    return readLocalDateTime(*text, timeZone);
}

QStringList SavedFields::list(const QString &column) const
{
    const QString text = (*this)[column].value_or(QString());
    QStringList pieces;
    // Skipping empty parts drops only zero-length pieces; blank ones go after trimming, so "a, ,b"
    // gives "a" and "b".
    for (const QString &piece : text.split(u',', Qt::SkipEmptyParts)) {
        QString trimmed = Text::trimmedWhitespaces(piece);
        if (!trimmed.isEmpty())
            pieces.append(std::move(trimmed));
    }
    return pieces;
}

std::optional<qint64> SavedFields::number(const QString &column) const
{
    const std::optional<QString> text = (*this)[column];
    if (!text)
        return std::nullopt;
    const std::optional<qint64> value = Text::parseInteger(*text, true);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

namespace WebLink {

std::optional<QUrl> url(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl parsed(*text, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    // An address can parse and still lack a host, as "http:path" does.
    if (parsed.host().isEmpty())
        return std::nullopt;
    return parsed;
}

std::optional<QUrl> image(const std::optional<QString> &text)
{
    std::optional<QUrl> address = url(text);
    if (!address || address->scheme().toLower() != u"https")
        return std::nullopt;
    return address;
}

} // namespace WebLink

namespace PlainText {

QString escaped(const QString &text)
{
    QString result = text;
    // The ampersand goes first; otherwise the "&lt;" made from "<" would turn into "&amp;lt;".
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    // Lets html() find blank lines in CR LF text by splitting at two LFs.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QString html(const QString &text)
{
    QStringList paragraphs;
    // Escaping comes before the tags are added, or they would be escaped as well. Three line ends
    // in a row leave one at the start of the next piece, which the trimming below removes.
    for (const QString &piece : escaped(text).split(QStringLiteral("\n\n"))) {
        qsizetype start = 0, end = piece.size();
        while (start < end && isParagraphEdge(piece[start]))
            ++start;
        while (end > start && isParagraphEdge(piece[end - 1]))
            --end;
        if (start == end)
            continue;
        QString paragraph = piece.mid(start, end - start);
        // Done after trimming, so only inner line ends become breaks: "a\nb" gives
        // "<p>a<br>b</p>".
        paragraph.replace(u'\n', QStringLiteral("<br>"));
        paragraphs.append(QStringLiteral("<p>") + paragraph + QStringLiteral("</p>"));
    }
    return paragraphs.join(u'\n');
}

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    // Trimming serves only as the test; " a " comes back with its spaces.
    if (!text || Text::trimmedWhitespaceAndNewlines(*text).isEmpty())
        return std::nullopt;
    return text;
}

} // namespace PlainText
