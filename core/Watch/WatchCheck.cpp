/*
 * Takes one monitor file through parsing, lookups and a single run, and reports the first obstacle
 * as an Outcome. check works as a series of gates: each failing step fills result.outcome and
 * returns, so later steps can rely on what earlier ones found. The line helpers serve the invalid
 * outcomes by mapping an error back to a header line or to the start of the query. They work on
 * the same text that was parsed, which keeps their line numbers true to the file.
 */
#include "Watch/WatchCheck.h"

#include "Support/Text.h"
#include "Watch/CheckLog.h"
#include "Connectors/WatchDefinition.h"
#include "Connectors/WatchFileError.h"
#include "Watch/WatchFileParser.h"

#include <algorithm>

namespace {

// Line breaks before a position, a CR LF pair counting once.
qint64 breaksBefore(QStringView text, qsizetype end)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (!Text::isLineBreak(text[i].unicode()))
            continue;
        // Stepping over the LF makes the pair count once: in "a\r\nb" with end 3, the CR at 1 is
        // counted and the LF at 2 skipped. The bound on end keeps the look-ahead within the part
        // being counted.
        if (text[i] == u'\r' && i + 1 < end && text[i + 1] == u'\n')
            ++i;
        ++count;
    }
    return count;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Each of these factories sets outcomeCase and the fields belonging to that case. The others keep
// their defaults, so the defaulted comparison is not disturbed by leftovers.
WatchCheckResult::Outcome WatchCheckResult::Outcome::ran(qint64 matching, MonitorKind::Noun noun, QStringList warnings)
{
    Outcome outcome;
    outcome.outcomeCase = Case::ran;
    outcome.matching = matching;
    outcome.noun = std::move(noun);
    outcome.warnings = std::move(warnings);
    return outcome;
}

WatchCheckResult::Outcome WatchCheckResult::Outcome::invalid(QString message, std::optional<qint64> line)
{
    Outcome outcome;
    outcome.outcomeCase = Case::invalid;
    outcome.message = std::move(message);
    outcome.line = line;
    return outcome;
}

WatchCheckResult::Outcome WatchCheckResult::Outcome::connectorMissing(QString message, QString provider)
{
    Outcome outcome;
    outcome.outcomeCase = Case::connectorMissing;
    outcome.message = std::move(message);
    outcome.provider = std::move(provider);
    return outcome;
}

WatchCheckResult::Outcome WatchCheckResult::Outcome::couldNotRun(QString message, CheckErrorCategory category)
{
    Outcome outcome;
    outcome.outcomeCase = Case::couldNotRun;
    outcome.message = std::move(message);
    outcome.category = category;
    return outcome;
}

std::optional<qint64> WatchCheck::queryLine(const QString &text)
{
    const std::optional<qsizetype> start = WatchFileParser::bodyStart(text);
    if (!start)
        return std::nullopt;
    return 1 + breaksBefore(text, *start);
}

std::optional<qint64> WatchCheck::headerLine(const QString &key, const QString &text)
{
    // Cutting the text at the body keeps a query line that looks like a header entry from being
    // blamed. Without a body the whole text is searched.
    const qsizetype end = WatchFileParser::bodyStart(text).value_or(text.size());
    const QStringList lines = Text::splitLines(QStringView(text).left(end));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const auto entry = WatchFileParser::headerEntry(WatchFileParser::trimmedBlanks(lines[i]));
        if (entry && entry->key == key)
            return i + 1;
    }
    return std::nullopt;
}

std::optional<qint64> WatchCheck::line(const WatchFileError &error, const QString &text)
{
    // A bad value is blamed on the header line of its key, and a statement that is not read-only
    // on the query's first line. The last two cases concern no single line and give none.
    switch (error.errorCase()) {
    case WatchFileError::Case::invalidValue:
        return headerLine(error.key(), text);
    case WatchFileError::Case::notReadOnly:
        return queryLine(text);
    case WatchFileError::Case::unknownKind:
        return headerLine(QStringLiteral("kind"), text);
    case WatchFileError::Case::noStatement:
    case WatchFileError::Case::tooLarge:
        return std::nullopt;
    }
    return std::nullopt;
}

WatchCheckResult WatchCheck::check(const QString &fileName, const QString &text, const QDateTime &now) const
{
    WatchCheckResult result;
    result.file = fileName;

    const WatchFileResult parsed = WatchFileParser::parse(fileName, text, systemTimeZone);
    if (const auto *error = std::get_if<WatchFileError>(&parsed)) {
        result.outcome = WatchCheckResult::Outcome::invalid(error->message(), line(*error, text));
        return result;
    }
    const WatchDefinition &definition = std::get<WatchDefinition>(parsed);
    // These are filled as soon as parsing succeeds, so the later failures still say which monitor
    // they concern. After a parse error they stay unset.
    result.name = definition.name;
    result.kind = definition.kind;
    result.connector = definition.connection;

    const QString providerID = MonitorKind::providerOfKind(definition.kind);
    // Found once here because both a query the provider rejects and a run that fails over its text
    // point at this line.
    const std::optional<qint64> query = queryLine(text);

    const ConnectorRegistry::ProviderPointer provider = registry.provider(providerID);
    if (!provider) {
        // The known ids go into the message so that a mistyped kind can be corrected from it.
        QStringList ids;
        for (const auto &each : registry.providers())
            ids.append(each->id());
        result.outcome = WatchCheckResult::Outcome::invalid(
            QStringLiteral("Unknown kind ") + quoted(definition.kind) + QStringLiteral(": no provider ")
                + quoted(providerID) + QStringLiteral(". Providers: ") + ids.join(QStringLiteral(", "))
                + QLatin1Char('.'),
            headerLine(QStringLiteral("kind"), text));
        return result;
    }

    // The matching kind is kept, not just confirmed, because its noun is needed for the result of
    // a successful run.
    std::optional<MonitorKind> kind;
    const QList<MonitorKind> kinds = provider->monitorKinds();
    for (const MonitorKind &each : kinds) {
        if (each.id == definition.kind) {
            kind = each;
            break;
        }
    }
    if (!kind) {
        QStringList ids;
        for (const MonitorKind &each : kinds)
            ids.append(each.id);
        result.outcome = WatchCheckResult::Outcome::invalid(
            provider->name() + QStringLiteral(" has no kind ") + quoted(definition.kind)
                + QStringLiteral(". Kinds: ") + ids.join(QStringLiteral(", ")) + QLatin1Char('.'),
            headerLine(QStringLiteral("kind"), text));
        return result;
    }

    // The query is judged before connectors are looked at, so a problem in it is reported even
    // where no connector is set up.
    if (const std::optional<QString> problem = provider->queryProblem(definition.kind, definition.body)) {
        result.outcome = WatchCheckResult::Outcome::invalid(*problem, query);
        return result;
    }

    const QList<Connector> connectors = provider->connectors();
    if (definition.connection) {
        QStringList names;
        bool found = false;
        // The loop runs to the end even after a match, since it also gathers the names for the
        // message. Names must match exactly, including case.
        for (const Connector &each : connectors) {
            names.append(each.name);
            found = found || each.name == *definition.connection;
        }
        if (!found) {
            result.outcome = WatchCheckResult::Outcome::connectorMissing(
                QStringLiteral("No ") + provider->name() + QStringLiteral(" connector named ")
                    + quoted(*definition.connection) + QStringLiteral(". Available: ")
                    + (names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")))
                    + QLatin1Char('.'),
                provider->id());
            return result;
        }
    } else {
        // A file that names no connector depends on a default one; having connectors without a
        // default is not enough.
        const bool hasDefault =
            std::any_of(connectors.cbegin(), connectors.cend(), [](const Connector &each) { return each.isDefault; });
        if (!hasDefault) {
            result.outcome = WatchCheckResult::Outcome::connectorMissing(
                QStringLiteral("No ") + provider->name()
                    + QStringLiteral(" connector yet, and the monitor names none."),
                provider->id());
            return result;
        }
    }

    try {
        const WatchRunOutcome ran = runner.run(definition, *provider, now);
        // kind is certain to hold a value here, as an unmatched kind has already returned.
        result.outcome = WatchCheckResult::Outcome::ran(ran.matchCount, kind->noun, ran.warnings);
    } catch (const std::exception &error) {
        // Only a failure about the file's text points at a line; a service's
        // refusal of the token or account, or a command that failed, is the
        // check's failure.
        const CheckErrorCategory category = CheckRecord::category(error);
        const auto *own = dynamic_cast<const QuenlarkError *>(&error);
        // Both conditions are needed: the category must be query, and the error must be a
        // QuenlarkError that says it concerns the query text. An error of another type becomes
        // couldNotRun with its category, even when that category is query.
        if (category == CheckErrorCategory::query && own && own->concernsQueryText())
            result.outcome = WatchCheckResult::Outcome::invalid(errorMessage(error), query);
        else
            result.outcome = WatchCheckResult::Outcome::couldNotRun(errorMessage(error), category);
    } catch (...) {
        // Something thrown that is not a std::exception carries no message to read, so a fixed
        // text and the category other stand in for it.
        result.outcome = WatchCheckResult::Outcome::couldNotRun(
            QStringLiteral("The check failed for a reason it could not name."), CheckErrorCategory::other);
    }
    return result;
}
