#pragma once
// A connector provider for engine tests: it answers each run with the next
// prepared answer (or throws the prepared error), and records the query tags
// it was asked with. Form and connector editing are not what these tests
// exercise, so those operations refuse.

#include "Connectors/Connectors.h"
#include "Connectors/WatchDefinition.h"
#include "../TestSupport/QtPrinting.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QTimeZone>

#include <functional>

class PreparedProvider final : public ConnectorProvider {
public:
    using Answer = std::function<QueryAnswer(const WatchDefinition &)>;

    PreparedProvider(QString id, QString name, QList<MonitorKind> kinds, QList<Connector> connectors = {});

    // The answer to the next run; an answer left in place serves every run.
    void answer(const QueryAnswer &prepared);
    void answer(Answer answer);
    void answer(const ResultSet &result) { answer(QueryAnswer{result, {}, std::nullopt, true}); }

    mutable QStringList tags;
    std::optional<QString> problem;

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    QString queryLanguage() const override { return QStringLiteral("SQL"); }
    QList<MonitorKind> monitorKinds() const override { return m_kinds; }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override { return m_connectors; }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override;
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override;
    void remove(const QString &) const override;
    ConnectorIdentity test(const FormValues &) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }
    std::optional<QString> queryProblem(const QString &, const QString &) const override { return problem; }

private:
    QString m_id;
    QString m_name;
    QList<MonitorKind> m_kinds;
    QList<Connector> m_connectors;
    Answer m_answer;
};

// A kind of the provider `provider` named `provider.name`.
MonitorKind testKind(const QString &provider, const QString &name, QStringList identityColumns = {});

// A table of text columns and rows.
ResultSet table(const QStringList &columns, const QList<QStringList> &rows, bool truncated = false);

// A monitor file read as the watches folder would read it; fails the test
// (and returns a blank definition) when it does not parse.
WatchDefinition parsed(const QString &text, const QString &id = QStringLiteral("orders.sql"));
