#pragma once
// What the agent views read of the watch center: a session's alert, whether
// its monitor still exists and on which provider, and the alert's status
// buttons. Built over the watch center in the application; faked in tests.

#include "Alerts/WatchAlert.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <QtGui/QColor>

class WatchCenter;

struct AgentAlertFact {
    WatchAlert::Status status = WatchAlert::Status::new_;
    bool snoozed = false;
    QString headline;
    QDateTime detectedAt;
    bool operator==(const AgentAlertFact &) const = default;
};

class AgentCenterViewing : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;
    virtual std::optional<AgentAlertFact> alert(const QUuid &id) const = 0;
    // The provider id of the monitor's connector; none when it is gone.
    virtual std::optional<QString> monitorProvider(const QString &monitorID) const = 0;
    virtual void setStatus(const QUuid &alertID, WatchAlert::Status status) = 0;
    // The catalogue's name and colour of a provider; none when unknown.
    virtual std::optional<QString> providerName(const QString &provider) const { Q_UNUSED(provider); return std::nullopt; }
    virtual std::optional<QColor> providerColor(const QString &provider) const { Q_UNUSED(provider); return std::nullopt; }

Q_SIGNALS:
    void changed();
};

// The watch center's alerts and items.
class WatchCenterAgentFacts : public AgentCenterViewing {
    Q_OBJECT
public:
    explicit WatchCenterAgentFacts(WatchCenter *center, QObject *parent = nullptr);
    std::optional<AgentAlertFact> alert(const QUuid &id) const override;
    std::optional<QString> monitorProvider(const QString &monitorID) const override;
    void setStatus(const QUuid &alertID, WatchAlert::Status status) override;

private:
    WatchCenter *m_center;
};
