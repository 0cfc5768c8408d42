#pragma once
// The ready-made monitors the gallery offers: each one a kind of one
// provider with a query that already works, or a table rule for the
// validation kinds. The list is fixed and kept in its own order; only the
// examples whose provider this build carries are ever shown.

#include "Connectors/AlertRule.h"
#include "Connectors/Connectors.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/ValidationRules.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class ConnectorRegistry;


struct MonitorExample {
    QString kind; // the kind's id, "github.review-requests"
    QString title;
    QString query;
    std::optional<QString> summary;
    std::optional<ValidationRule> rule;
    std::optional<AlertRule> alert;
    bool featured = false;
    bool recommended = false;

    bool operator==(const MonitorExample &) const = default;

    // The kind's id, "/" and the title.
    QString id() const { return kind + u'/' + title; }
    QString provider() const { return MonitorKind::providerOfKind(kind); }
    // The draft the example becomes: its title as the name, its query (none
    // with a rule) and its alert rule, else the kind's default.
    MonitorDraft draft(const MonitorKind &kind) const;

    // The whole catalogue, in order.
    static const QList<MonitorExample> &all();
    // The examples whose provider the registry has, each with the
    // registry's kind; in catalogue order.
    static QList<std::pair<MonitorExample, MonitorKind>> available(const ConnectorRegistry &registry);
    // The examples of one kind, in catalogue order.
    static QList<MonitorExample> of(const QString &kindID);
    static std::optional<MonitorExample> withID(const QString &id);
    // The featured examples the registry can run, grouped by provider
    // category, catalogue order within a group.
    static QList<std::pair<MonitorExample, MonitorKind>> templates(const ConnectorRegistry &registry);
    // The drafts of the recommended examples that can be saved as they are
    // and whose provider the registry has and accepts the query of.
    static QList<MonitorDraft> recommendedDrafts(const ConnectorRegistry &registry);
};
