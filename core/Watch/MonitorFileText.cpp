/*
 * Saves an edited draft into an existing monitor file by changing just the settings and the query
 * that differ, so the rest of the text survives. Each draft is first reduced by settings() to the
 * known header values it would write. merged() applies the differences to the original, parses the
 * result, and falls back to the draft's full text when it reads differently.
 */
#include "Watch/MonitorFileText.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QSet>
#include <QtCore/QTimeZone>

namespace MonitorFileText {

QMap<QString, QString> settings(const MonitorDraft &draft)
{
    QMap<QString, QString> found;
    const QString text = draft.fileText();
    // Without a body the whole text counts as header.
    const qsizetype end = WatchFileParser::bodyStart(text).value_or(text.size());
    const QStringList lines = text.left(end).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const auto entry = WatchFileParser::headerEntry(Text::trimmedWhitespaceAndNewlines(line));
        if (entry && WatchFileParser::knownKeys().contains(entry->key))
            found.insert(entry->key, entry->value);
    }
    return found;
}

QString merged(const QString &original, const MonitorDraft &start, const MonitorDraft &current)
{
    if (start == current)
        return original;
    QString text = original;
    const QMap<QString, QString> before = settings(start);
    const QMap<QString, QString> after = settings(current);
    QSet<QString> keys;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        keys.insert(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        keys.insert(it.key());
    // In the order the parser lists them, so a file gets its new lines in
    // the same order each time.
    for (const QString &key : WatchFileParser::knownKeys()) {
        if (!keys.contains(key))
            continue;
        const std::optional<QString> was = before.contains(key) ? std::optional<QString>(before.value(key)) : std::nullopt;
        const std::optional<QString> now = after.contains(key) ? std::optional<QString>(after.value(key)) : std::nullopt;
        // Written values are compared, not draft fields: changing 60 minutes to 1 hour gives "1h"
        // both times, so the file's own line stays untouched.
        if (was != now)
            text = WatchFileParser::setting(key, now, text);
    }
    const QString query = Text::trimmedWhitespaceAndNewlines(current.sql);
    if (query != Text::trimmedWhitespaceAndNewlines(start.sql)) {
        const bool crlf = original.contains(QStringLiteral("\r\n"));
        // Looked up in the edited text, because the header changes above may have moved the body.
        const qsizetype body = WatchFileParser::bodyStart(text).value_or(text.size());
        QString head = text.left(body);
        if (!head.isEmpty() && !head.endsWith(QLatin1Char('\n')))
            head += crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        // With no body yet, a blank line must separate header and query: a lone "-- name: A" gets
        // its line end and then an empty line.
        if (body == text.size() && !head.endsWith(crlf ? QStringLiteral("\r\n\r\n") : QStringLiteral("\n\n")))
            head += crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString written = query;
        // Line ends are first reduced to LF; otherwise a CR LF already in the query would become
        // CR CR LF.
        if (crlf)
            written.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        text = head + written + (crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    }
    // What the merge gives must read as the draft does; when it does not
    // (a header the parser reads differently from how it was written), the
    // draft's own text is saved instead.
    const WatchFileResult read = WatchFileParser::parse(QStringLiteral("draft.sql"), text, QTimeZone::systemTimeZone());
    const auto *definition = std::get_if<WatchDefinition>(&read);
    if (!definition)
        return current.fileText();
    MonitorDraft reread = MonitorDraft::fromDefinition(*definition);
    MonitorDraft expected = current;
    // The reread draft holds the merged body and current may hold the old one, so both are cleared
    // to compare the trimmed queries alone. Unrecognised header lines are left out of the
    // comparison too.
    reread.originalBody.reset();
    expected.originalBody.reset();
    reread.headerExtras.clear();
    expected.headerExtras.clear();
    auto lines = [](QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    if (lines(reread.fileText()) != lines(expected.fileText()))
        return current.fileText();
    return text;
}

} // namespace MonitorFileText
