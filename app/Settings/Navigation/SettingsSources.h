#pragma once
// What the settings window reads of the rest of the application: the
// monitors, the alerts, the agent sessions and the connector catalogue. The
// application gives one built over its watch center; tests give their own.

#include "Connectors/Connectors.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <optional>

struct MonitorFact {
    QString id;
    QString name;
    std::optional<MonitorKind> kind; // none when its file does not load
};

struct AlertFact {
    QUuid id;
    QString watchID;
    QString title;
    bool isNew = false; // status new and not snoozed
};

// What the settings window reads of the agent sessions; the agents' area
// gives one over its hub (SettingsSources::setAgentFacts).
class SettingsAgentFacts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Sessions whose agent runs, and whether one of them waits for the user.
    virtual qsizetype live() const = 0;
    virtual bool needsYou() const = 0;
    // A session's title and its page's subtitle; none for an unknown session.
    virtual std::optional<QString> title(const QUuid &session) const = 0;
    virtual QString subtitle(const QUuid &session) const = 0;

Q_SIGNALS:
    void changed();
};

class SettingsSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<MonitorFact> monitors() const = 0;
    virtual QList<AlertFact> alerts() const = 0;
    // How many monitors, and how many alerts are new: what the sidebar shows
    // after every check, so a source that keeps them answers without
    // building the lists.
    virtual qsizetype monitorCount() const { return monitors().size(); }
    virtual qsizetype alertCount() const { return alerts().size(); }
    virtual qsizetype newAlertCount() const;

    // Agent sessions; none until coding agents exist.
    virtual qsizetype liveAgents() const { return 0; }
    virtual bool agentNeedsYou() const { return false; }
    virtual std::optional<QString> agentTitle(const QUuid &) const { return std::nullopt; }

    // The provider's display name, or none when the catalogue lacks it.
    virtual std::optional<QString> providerName(const QString &provider) const = 0;
    // Whether the provider's connector form has a secret field; none for a
    // provider the registry does not know.
    virtual std::optional<bool> providerHasSecret(const QString &provider) const = 0;

    // Page subtitles that the panes of other parts own.
    virtual QString monitorSubtitle(const QString &) const { return {}; }
    virtual QString alertSubtitle(const QUuid &) const { return {}; }
    virtual QString agentSubtitle(const QUuid &) const { return {}; }

    // One monitor or alert by id; a source that can find it directly
    // answers without building the list.
    virtual std::optional<MonitorFact> monitor(const QString &id) const;
    virtual std::optional<AlertFact> alert(const QUuid &id) const;

Q_SIGNALS:
    // Monitors, alerts or sessions changed.
    void changed();
};
