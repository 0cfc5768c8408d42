#pragma once
// The style of a monitor kind's query card: its title, its one-line
// description and the hint shown while the query is empty, and which body
// the editor shows. Derived from the kind and the provider offering it;
// never stored.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class ConnectorProvider;
struct MonitorKind;

class QueryStyle {
public:
    // The style's name: "sql", "validation", "freeText", "githubRuns" ...
    QString name() const { return m_name; }

    static QueryStyle of(const MonitorKind &kind, const ConnectorProvider &provider);
    // By name; an unknown name reads as freeText.
    static QueryStyle named(const QString &name);
    // Every style, in declaration order.
    static const QStringList &allNames();

    bool isSQL() const { return m_name == QLatin1String("sql"); }
    bool isValidation() const { return m_name == QLatin1String("validation"); }
    bool isFreeText() const { return m_name == QLatin1String("freeText"); }
    bool isShellCommand() const { return m_name == QLatin1String("shellCommand"); }

    QString title(const QString &language) const;
    QString emptyQuery(const QString &language) const;
    // Absent for freeText only.
    std::optional<QString> subtitle() const;
    // The kind ids that the table names for the style (empty for sql,
    // validation and freeText, which are decided otherwise).
    QStringList kindIDs() const;

    bool operator==(const QueryStyle &) const = default;

private:
    explicit QueryStyle(QString name) : m_name(std::move(name)) {}
    QString m_name;
};
