#pragma once
// The forms of the three status-page kinds: read with the check's own
// parser (the page itself is the check's to judge) and written back with
// no default word.

#include "Connectors/QueryForms.h"

#include <QtCore/QStringList>

struct StatusPageIncidentsForm {
    QString page;
    QString impact;
    bool updates = true;

    static const QStringList &levels();
    static std::optional<StatusPageIncidentsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const StatusPageIncidentsForm &) const = default;
};

struct StatusPageComponentsForm {
    QString page;
    QStringList components;
    bool maintenance = true;

    static std::optional<StatusPageComponentsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const StatusPageComponentsForm &) const = default;
};

struct StatusPageStatusForm {
    QString page;
    QString level;

    static const QStringList &levels();
    static std::optional<StatusPageStatusForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const StatusPageStatusForm &) const = default;
};

static_assert(KeyValueQueryForm<StatusPageIncidentsForm>);
static_assert(KeyValueQueryForm<StatusPageComponentsForm>);
static_assert(KeyValueQueryForm<StatusPageStatusForm>);
