#pragma once
// When a monitor raises an alert: on rows it has not seen before, or when the
// row count compared with a threshold holds.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

struct AlertRule {
    enum class Kind { newRows, rowCount };
    enum class Comparison { greater, greaterOrEqual, less, lessOrEqual, equal, notEqual };

    Kind kind = Kind::newRows;
    Comparison comparison = Comparison::greater;  // rowCount only
    qint64 threshold = 0;                         // rowCount only

    static AlertRule newRows() { return {}; }
    static AlertRule rowCount(Comparison comparison, qint64 threshold)
    {
        return {Kind::rowCount, comparison, threshold};
    }

    // Equal when the same case with equal contents.
    bool operator==(const AlertRule &other) const
    {
        if (kind != other.kind)
            return false;
        return kind == Kind::newRows || (comparison == other.comparison && threshold == other.threshold);
    }

    // "new-rows", or "count >= 5".
    QString headerValue() const;
    // Reads a header value; nothing when it is not one.
    static std::optional<AlertRule> fromHeaderValue(QStringView text);
    // "New rows", or "Row count at least 5".
    QString summary() const;

    static const QList<Comparison> &allComparisons();
    // ">" ... "!=".
    static QString symbol(Comparison comparison);
    static std::optional<Comparison> comparisonFromSymbol(QStringView symbol);
    // "greater than" ... "not equal to".
    static QString label(Comparison comparison);
    static bool holds(Comparison comparison, qint64 count, qint64 threshold);
    // The answer for a result cut short that has at least `count` rows:
    // true, false, or nothing when it cannot be told.
    static std::optional<bool> holdsAtLeast(Comparison comparison, qint64 count, qint64 threshold);
};
