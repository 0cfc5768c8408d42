#pragma once
// A data check written without SQL ("in users, email is null or empty"),
// turned into the SELECT that finds the rows breaking it, and the one-off
// probe that runs a draft or a monitor once and answers its rows without
// recording anything.

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class ConnectorRegistry;
struct MonitorDraft;
struct ResultSet;
struct WatchDefinition;

struct ValidationRule {
    enum class Condition { isNull, isNullOrEmpty, greater, less, equal, notEqual, notInSet };

    // How the target reads a backslash inside a quoted text: as itself, or as
    // the start of an escape (MySQL, Snowflake, Databricks, ClickHouse).
    enum class Escapes { standard, backslash };

    QString table;
    QString column;
    Condition condition = Condition::isNull;
    QString value; // for notInSet a comma-separated list

    bool operator==(const ValidationRule &) const = default;

    // Table and column set and, when the condition takes one, a value.
    bool isComplete() const;
    // The statement that finds the breaking rows, for a monitor of that kind
    // (or provider) id; the kind decides how texts are quoted.
    QString sql(const QString &kind) const;
    QString sql(Escapes escapes) const;

    // A plain decimal number stays bare; anything else is quoted.
    static QString literal(const QString &text, Escapes escapes);
    static Escapes escapesFor(const QString &kind);

    static const QList<Condition> &allConditions();
    static QString rawValue(Condition condition);
    static std::optional<Condition> conditionFromRawValue(QStringView text);
    static QString label(Condition condition);
    static bool takesValue(Condition condition);
};

namespace WatchProbe {

// The query tag of every one-off run.
QString queryTag();

// Runs the draft once (its file text read as "test.sql") and answers its
// rows. Blocking; throws the parser's, the provider's or the unknown-kind
// error unchanged. Records nothing.
ResultSet run(const MonitorDraft &draft, const ConnectorRegistry &registry);
ResultSet run(const WatchDefinition &definition, const ConnectorRegistry &registry);

} // namespace WatchProbe
