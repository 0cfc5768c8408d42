#pragma once
// The form of the New Relic issues kind: priorities and states as pickers.

#include "Connectors/QueryForms.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

struct NewRelicIssuesForm {
    QSet<QString> priorities;
    QSet<QString> states{QStringLiteral("activated")};

    static const QStringList &allPriorities();
    static const QStringList &allStates();
    static std::optional<NewRelicIssuesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const NewRelicIssuesForm &) const = default;
};

static_assert(KeyValueQueryForm<NewRelicIssuesForm>);
