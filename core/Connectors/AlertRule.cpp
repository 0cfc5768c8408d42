/*
 * Turns an alert rule into header text, back again, and into words for people, and decides whether
 * a row count meets it. headerValue and fromHeaderValue share the symbols of symbol(), so a rule
 * with a threshold of zero or more reads back equal. holds judges a complete count, while
 * holdsAtLeast judges one that may still grow and answers only when more rows cannot change the
 * result.
 */
#include "Connectors/AlertRule.h"

#include "Support/Text.h"

QString AlertRule::headerValue() const
{
    if (kind == Kind::newRows)
        return QStringLiteral("new-rows");
    return QStringLiteral("count ") + symbol(comparison) + QLatin1Char(' ') + QString::number(threshold);
}

std::optional<AlertRule> AlertRule::fromHeaderValue(QStringView text)
{
    // Lower-casing first lets "Count >= 5" and "NEW-ROWS" be read as well.
    const QString value = Text::trimmedSpacesAndTabs(text).toLower();
    if (value == QLatin1String("new-rows") || value == QLatin1String("new rows"))
        return newRows();
    // Runs of spaces count as one; nothing else separates the words.
    const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The spaces around the symbol are required: "count>=5" is a single word and gives nothing.
    if (words.size() != 3 || words[0] != QLatin1String("count"))
        return std::nullopt;
    // symbol() writes equality only as "=", so "==" is accepted here; such a rule is written back
    // as "count = 5".
    std::optional<Comparison> comparison = words[1] == QLatin1String("==")
        ? std::optional<Comparison>(Comparison::equal)
        : comparisonFromSymbol(words[1]);
    if (!comparison)
        return std::nullopt;
    const std::optional<qint64> threshold = Text::parseInteger(words[2], /*allowPlus=*/true);
    // A row count cannot be below zero, so "count > -1" is refused.
    if (!threshold || *threshold < 0)
        return std::nullopt;
    return rowCount(*comparison, *threshold);
}

QString AlertRule::summary() const
{
    if (kind == Kind::newRows)
        return QStringLiteral("New rows");
    return QStringLiteral("Row count ") + label(comparison) + QLatin1Char(' ') + QString::number(threshold);
}

const QList<AlertRule::Comparison> &AlertRule::allComparisons()
{
    static const QList<Comparison> all{Comparison::greater, Comparison::greaterOrEqual, Comparison::less,
                                       Comparison::lessOrEqual, Comparison::equal, Comparison::notEqual};
    return all;
}

QString AlertRule::symbol(Comparison comparison)
{
    switch (comparison) {
    case Comparison::greater:
        return QStringLiteral(">");
    case Comparison::greaterOrEqual:
        return QStringLiteral(">=");
    case Comparison::less:
        return QStringLiteral("<");
    case Comparison::lessOrEqual:
        return QStringLiteral("<=");
    case Comparison::equal:
        return QStringLiteral("=");
    case Comparison::notEqual:
        return QStringLiteral("!=");
    }
    return {};
}

std::optional<AlertRule::Comparison> AlertRule::comparisonFromSymbol(QStringView text)
{
    for (Comparison comparison : allComparisons()) {
        if (symbol(comparison) == text)
            return comparison;
    }
    return std::nullopt;
}

QString AlertRule::label(Comparison comparison)
{
    switch (comparison) {
    case Comparison::greater:
        return QStringLiteral("greater than");
    case Comparison::greaterOrEqual:
        return QStringLiteral("at least");
    case Comparison::less:
        return QStringLiteral("less than");
    case Comparison::lessOrEqual:
        return QStringLiteral("at most");
    case Comparison::equal:
        return QStringLiteral("equal to");
    case Comparison::notEqual:
        return QStringLiteral("not equal to");
    }
    return {};
}

bool AlertRule::holds(Comparison comparison, qint64 count, qint64 threshold)
{
    switch (comparison) {
    case Comparison::greater:
        return count > threshold;
    case Comparison::greaterOrEqual:
        return count >= threshold;
    case Comparison::less:
        return count < threshold;
    case Comparison::lessOrEqual:
        return count <= threshold;
    case Comparison::equal:
        return count == threshold;
    case Comparison::notEqual:
        return count != threshold;
    }
    return false;
}

std::optional<bool> AlertRule::holdsAtLeast(Comparison comparison, qint64 count, qint64 threshold)
{
    // More rows may follow, so only answers that more rows cannot change.
    switch (comparison) {
    // Rows only add to the count: against a threshold of 5, a count of 6 settles this as true, but
    // 5 leaves it open.
    case Comparison::greater:
        return count > threshold ? std::optional<bool>(true) : std::nullopt;
    case Comparison::greaterOrEqual:
        return count >= threshold ? std::optional<bool>(true) : std::nullopt;
    // Already false at the threshold itself: with 5 rows seen, "less than 5" can no longer come
    // true.
    case Comparison::less:
        return count >= threshold ? std::optional<bool>(false) : std::nullopt;
    // Both stay open at the threshold: the 5 rows seen may be all there are, or a sixth may make
    // the answer false.
    case Comparison::lessOrEqual:
    case Comparison::equal:
        return count > threshold ? std::optional<bool>(false) : std::nullopt;
    // Below the threshold the count may yet land on it, so 3 rows against 5 decide nothing
    // although the two differ now.
    case Comparison::notEqual:
        return count > threshold ? std::optional<bool>(true) : std::nullopt;
    }
    return std::nullopt;
}
