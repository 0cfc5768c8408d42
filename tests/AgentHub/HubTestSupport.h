#pragma once
// Helpers for the hub's tests: waiting for real processes without sleeping,
// agent scripts in a temporary PATH, and the watch center's alerts and
// monitors as plain values.

#include "Agents/Hub/AgentSubjects.h"

#include <QtCore/QTemporaryDir>

#include <functional>

namespace HubTest {

// Runs the event loop until `done` holds; false after `ms` (never hangs).
bool spinUntil(const std::function<bool()> &done, int ms = 15000);
// Writes an executable /bin/sh script.
QString script(const QString &path, const QByteArray &body);
QString readText(const QString &path);

class FakeSubjects final : public AgentSubjects {
public:
    QList<WatchAlert> alertList;
    QHash<QString, WatchDefinition> definitions;
    QHash<QString, SubjectMonitor> monitors;
    std::optional<AgentBrief> nextBrief; // nothing: the subject is gone
    std::optional<WatchAlert> demo;      // the tour's demo alert
    std::function<void()> changed;

    QList<WatchAlert> alerts() const override { return alertList; }
    std::optional<WatchDefinition> definition(const QString &id) const override
    {
        return definitions.contains(id) ? std::optional(definitions.value(id)) : std::nullopt;
    }
    std::optional<SubjectMonitor> monitor(const QString &id) const override
    {
        return monitors.contains(id) ? std::optional(monitors.value(id)) : std::nullopt;
    }
    std::optional<WatchAlert> newestOpenAlert(const QString &id) const override;
    std::optional<WatchAlert> demoAlert() const override { return demo; }
    void watchAlerts(QObject *, std::function<void()> callback) override { changed = std::move(callback); }
    void brief(const AgentRecord::Subject &, QObject *, std::function<void(std::optional<AgentBrief>)> then) override
    {
        then(nextBrief);
    }
};

WatchAlert alert(const QString &monitor, WatchAlert::Status status = WatchAlert::Status::new_);

} // namespace HubTest
