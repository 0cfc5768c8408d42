#pragma once
// What the agent hub reads of the watch center: alerts, monitors and their
// definitions, and the brief of a subject. An interface, so the hub is
// tested without a running watch center; WatchCenterSubjects reads the real
// one.

#include "Agents/AgentBrief.h"
#include "Agents/AgentRecord.h"
#include "Alerts/WatchAlert.h"
#include "Connectors/Items.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>

class WatchCenter;

struct SubjectMonitor {
    QString id;
    QString name;
    QString provider;
    std::optional<QString> connection;
    std::optional<QString> connectionLabel;
};

class AgentSubjects {
public:
    virtual ~AgentSubjects() = default;
    virtual QList<WatchAlert> alerts() const = 0;
    virtual std::optional<WatchDefinition> definition(const QString &monitorID) const = 0;
    virtual std::optional<SubjectMonitor> monitor(const QString &monitorID) const = 0;
    virtual std::optional<WatchAlert> newestOpenAlert(const QString &monitorID) const = 0;
    virtual std::optional<WatchAlert> demoAlert() const = 0;
    // Calls `changed` (on the main thread, while `context` lives) after each
    // change of the alerts.
    virtual void watchAlerts(QObject *context, std::function<void()> changed) = 0;
    // Builds the brief of a subject and hands it to `then` on the main thread
    // (nothing when the subject is gone). Item details are fetched off the
    // main thread.
    virtual void brief(const AgentRecord::Subject &subject, QObject *context,
                       std::function<void(std::optional<AgentBrief>)> then) = 0;
};

// The full detail of an alert's row that the alert views have already
// loaded, looked up on the main thread, or nothing.
using LoadedItemDetail = std::function<std::optional<ItemDetail>(const QUuid &alert, const QString &row)>;

// The real watch center's alerts, monitors and briefs. An alert's brief takes
// the item details `loaded` gives and fetches only the others.
std::shared_ptr<AgentSubjects> watchCenterSubjects(WatchCenter &center, LoadedItemDetail loaded = {});
