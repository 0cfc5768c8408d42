#pragma once
// The six health monitors over ClickHouse's system tables: the one
// threshold word each kind reads (with its unit, range and default), the
// optional cluster of the two kinds that read every replica, and the SQL
// each kind runs. Pure values: nothing here sends a request.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace ClickHouseHealth {

struct Threshold {
    enum class Unit { minutes, count, percent };

    QString key;   // "lookback", "over" or "below"
    QString label; // shown in forms and facts
    Unit unit = Unit::minutes;
    qint64 lowest = 0;
    qint64 highest = 0;
    qint64 defaultValue = 0;
    QList<qint64> steps;

    bool operator==(const Threshold &) const = default;

    // "5m", "1h", "1d", "300", "15%".
    QString word(qint64 value) const;
    // "5 min", "1 day", "300 parts", "15%".
    QString spoken(qint64 value) const;
    // The value of a word's text (without the key); ClickHouseError::invalid
    // when it does not read or lies outside the range.
    qint64 value(const QString &text) const;
};

struct Filters {
    qint64 value = 0;
    std::optional<QString> cluster;
    bool operator==(const Filters &) const = default;
};

// The threshold of a health kind; none for every other kind.
std::optional<Threshold> threshold(const QString &kind);
// Whether the kind may read every replica of a cluster.
bool takesCluster(const QString &kind);
// The monitor's words read for its kind; ClickHouseError when they do not read.
Filters filters(const QString &kind, const QString &body);
// The statement a health monitor runs.
QString sql(const QString &kind, const QString &body);

} // namespace ClickHouseHealth

// The editor's form of a health monitor's words: the threshold word as read
// ("lookback", "over" or "below"), its value as typed, and the cluster. One
// form serves the six kinds; the kind's own reading checks the values.
struct ClickHouseHealthForm {
    QString key;
    QString value;
    QString cluster;

    static auto form()
    {
        using F = ClickHouseHealthForm;
        return DeclaredForms::fields(DeclaredForms::shown(u"key", &F::key), DeclaredForms::shown(u"value", &F::value),
                                     DeclaredForms::also(&thresholdWords), DeclaredForms::word(u"cluster", &F::cluster));
    }
    // "<key>:<value>" when the form has a threshold word.
    static QStringList thresholdWords(const ClickHouseHealthForm &form);
    // Nothing when a word has no colon, a name is not one of the form's, or a
    // word comes twice.
    static std::optional<ClickHouseHealthForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(ClickHouseHealthForm);
};
static_assert(KeyValueQueryForm<ClickHouseHealthForm>);
