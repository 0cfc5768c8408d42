#pragma once
// The forms of the Datadog kinds the editor shows as pickers: monitor states
// and tags, incident severities and states. The metric kind is edited as text.

#include "Connectors/QueryForms.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

struct DatadogMonitorsForm {
    QSet<QString> states{QStringLiteral("alert"), QStringLiteral("warn")};
    QStringList tags;

    static const QStringList &allStates();
    static std::optional<DatadogMonitorsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const DatadogMonitorsForm &) const = default;
};

struct DatadogIncidentsForm {
    QSet<QString> severities;
    QSet<QString> states{QStringLiteral("active"), QStringLiteral("stable")};

    static const QStringList &allSeverities();
    static const QStringList &allStates();
    static std::optional<DatadogIncidentsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const DatadogIncidentsForm &) const = default;
};

static_assert(KeyValueQueryForm<DatadogMonitorsForm>);
static_assert(KeyValueQueryForm<DatadogIncidentsForm>);
