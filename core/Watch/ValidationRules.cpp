/*
 * Builds a SELECT from a table, a column and a condition, and separately runs a monitor once for
 * its rows. For the SQL, the kind is reduced to its provider, the provider decides the escape
 * style, and literal applies that style to the compared values. The probe has two entries: a draft
 * is written out and parsed into a WatchDefinition, which the second overload hands to a provider.
 * Failures on that path leave as exceptions.
 */
#include "Watch/ValidationRules.h"

#include "Connectors/ConnectorProviders.h"
#include "Connectors/Connectors.h"
#include "Support/Whitespaces.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

bool ValidationRule::isComplete() const
{
    if (Text::trimmedWhitespaces(table).isEmpty() || Text::trimmedWhitespaces(column).isEmpty())
        return false;
    return !takesValue(condition) || !Text::trimmedWhitespaces(value).isEmpty();
}

ValidationRule::Escapes ValidationRule::escapesFor(const QString &kind)
{
    static const QStringList backslashDialects{QStringLiteral("mysql"), QStringLiteral("snowflake"),
                                               QStringLiteral("databricks"), QStringLiteral("clickhouse")};
    // The kind is reduced to its provider first, so all kinds of one provider share a quoting
    // style. A provider outside the list gets the standard one.
    return backslashDialects.contains(MonitorKind::providerOfKind(kind)) ? Escapes::backslash : Escapes::standard;
}

QString ValidationRule::literal(const QString &text, Escapes escapes)
{
    // Leading zeros, a plus sign and exponents do not match, so 007 becomes the text '007' and
    // keeps its zeros, while -12.50 stays bare.
    static const QRegularExpression number(QStringLiteral("\\A-?(0|[1-9][0-9]*)(\\.[0-9]+)?\\z"));
    const QString trimmed = Text::trimmedWhitespaces(text);
    if (number.match(trimmed).hasMatch())
        return trimmed;
    QString quoted = trimmed;
    // Where a backslash starts an escape, a value ending in one would leave
    // the text open and swallow the rest of the statement.
    if (escapes == Escapes::backslash)
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A doubled quote stays inside the text instead of ending it: O'Brien becomes 'O''Brien'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ValidationRule::sql(const QString &kind) const
{
    return sql(escapesFor(kind));
}

QString ValidationRule::sql(Escapes escapes) const
{
    // Table and column go in as typed apart from the trimming, so a qualified name such as
    // sales.orders keeps its dot. Only value passes through literal.
    const QString t = Text::trimmedWhitespaces(table);
    const QString c = Text::trimmedWhitespaces(column);
    QString where;
    // In SQL a comparison with null is not true, so rows whose column is null are found by the
    // first two conditions and not by the comparing ones.
    switch (condition) {
    case Condition::isNull:
        where = c + QStringLiteral(" IS NULL");
        break;
    case Condition::isNullOrEmpty:
        where = c + QStringLiteral(" IS NULL OR ") + c + QStringLiteral(" = ''");
        break;
    case Condition::greater:
        where = c + QStringLiteral(" > ") + literal(value, escapes);
        break;
    case Condition::less:
        where = c + QStringLiteral(" < ") + literal(value, escapes);
        break;
    case Condition::equal:
        where = c + QStringLiteral(" = ") + literal(value, escapes);
        break;
    case Condition::notEqual:
        where = c + QStringLiteral(" <> ") + literal(value, escapes);
        break;
    case Condition::notInSet: {
        QStringList pieces;
        // Pieces are trimmed and quoted one by one, and empty ones are dropped: "a, 7,,b" gives
        // NOT IN ('a', 7, 'b').
        for (const QString &piece : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            pieces.append(literal(piece, escapes));
        where = c + QStringLiteral(" NOT IN (") + pieces.join(QStringLiteral(", ")) + QLatin1Char(')');
        break;
    }
    }
    return QStringLiteral("SELECT *\nFROM ") + t + QStringLiteral("\nWHERE ") + where;
}

const QList<ValidationRule::Condition> &ValidationRule::allConditions()
{
    // conditionFromRawValue searches this list, so a new condition left out of it would have a raw
    // value that cannot be read back.
    static const QList<Condition> all{Condition::isNull, Condition::isNullOrEmpty, Condition::greater,
                                      Condition::less,   Condition::equal,         Condition::notEqual,
                                      Condition::notInSet};
    return all;
}

QString ValidationRule::rawValue(Condition condition)
{
    // conditionFromRawValue compares against these texts letter for letter, so changing one makes
    // the former spelling unreadable.
    switch (condition) {
    case Condition::isNull:
        return QStringLiteral("isNull");
    case Condition::isNullOrEmpty:
        return QStringLiteral("isNullOrEmpty");
    case Condition::greater:
        return QStringLiteral("greater");
    case Condition::less:
        return QStringLiteral("less");
    case Condition::equal:
        return QStringLiteral("equal");
    case Condition::notEqual:
        return QStringLiteral("notEqual");
    case Condition::notInSet:
        return QStringLiteral("notInSet");
    }
    return {};
}

std::optional<ValidationRule::Condition> ValidationRule::conditionFromRawValue(QStringView text)
{
    for (Condition condition : allConditions()) {
        if (rawValue(condition) == text)
            return condition;
    }
    return std::nullopt;
}

QString ValidationRule::label(Condition condition)
{
    // The labels are worded to follow a column name, as in "email is null".
    switch (condition) {
    case Condition::isNull:
        return QStringLiteral("is null");
    case Condition::isNullOrEmpty:
        return QStringLiteral("is null or empty");
    case Condition::greater:
        return QStringLiteral("is greater than");
    case Condition::less:
        return QStringLiteral("is less than");
    case Condition::equal:
        return QStringLiteral("is equal to");
    case Condition::notEqual:
        return QStringLiteral("is not equal to");
    case Condition::notInSet:
        return QStringLiteral("is not in set");
    }
    return {};
}

bool ValidationRule::takesValue(Condition condition)
{
    return condition != Condition::isNull && condition != Condition::isNullOrEmpty;
}

namespace WatchProbe {

QString queryTag()
{
    return QueryTags::oneOff();
}

ResultSet run(const MonitorDraft &draft, const ConnectorRegistry &registry)
{
    // The draft goes through the same parser as a file, so a mistake in it surfaces here, before a
    // provider is looked up.
    WatchFileResult parsed =
        WatchFileParser::parse(QStringLiteral("test.sql"), draft.fileText(), QTimeZone::systemTimeZone());
    if (auto *error = std::get_if<WatchFileError>(&parsed))
        throw *error;
    return run(std::get<WatchDefinition>(parsed), registry);
}

ResultSet run(const WatchDefinition &definition, const ConnectorRegistry &registry)
{
    ConnectorRegistry::ProviderPointer provider = registry.provider(MonitorKind::providerOfKind(definition.kind));
    // When the kind leads to no provider, the one owning the named connection is tried.
    // unknownKind is thrown only after both lookups fail.
    if (!provider)
        provider = registry.providerOwning(definition.connection);
    if (!provider)
        throw WatchFileError::unknownKind(definition.kind);
    // This comes before run so that an exception from it keeps the query from being started.
    provider->refuseUnlessOwning(definition);
    // Only the rows are passed on; the rest of the provider's answer is dropped here.
    return provider->run(definition, queryTag()).result;
}

} // namespace WatchProbe
