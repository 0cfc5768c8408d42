#pragma once
// The monitor editor's forms of the three HTTP monitor kinds: a body read
// into a few fields, and the body written back from them.

#include "Connectors/QueryForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

struct HTTPValueForm {
    QString url;
    QString path;
    QString rule;  // "", "above", "below", "equals", "not"
    QString limit; // the rule's number or phrase as typed

    // The empty word (any change), then above, below, equals and not.
    static const QStringList &rules();

    static std::optional<HTTPValueForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const HTTPValueForm &) const = default;
};

struct HTTPItemsForm {
    QString url;
    QString items;
    QString key;
    QString title;

    static std::optional<HTTPItemsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const HTTPItemsForm &) const = default;
};

struct HTTPPageForm {
    QString url;
    QString check = QStringLiteral("status");
    QString value; // the fine statuses, or the phrase, as typed

    static const QStringList &checks();

    static std::optional<HTTPPageForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const HTTPPageForm &) const = default;
};

static_assert(KeyValueQueryForm<HTTPValueForm>);
static_assert(KeyValueQueryForm<HTTPItemsForm>);
static_assert(KeyValueQueryForm<HTTPPageForm>);
