#pragma once
// Recording stand-ins for what the start-up wires together, and a watch
// center over a temporary home.

#include "Shell/LaunchServices.h"

#include "WatchCenter/WatchCenter.h"

#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

struct Recording {
    QStringList calls;
};

class RecordingSettings final : public SettingsWindowing {
public:
    explicit RecordingSettings(std::shared_ptr<Recording> log) : log(std::move(log)) {}
    void show(bool activating) override { add(QStringLiteral("show %1").arg(activating)); }
    void toggle() override { add(QStringLiteral("toggle")); }
    void setSection(SettingsSection s) override { add(QStringLiteral("section %1").arg(int(s))); }
    void setGeneralAnchor(GeneralAnchor a) override { add(QStringLiteral("anchor %1").arg(int(a))); }
    void openMonitorsList() override { add(QStringLiteral("monitors")); }
    void openMonitor(const QString &id) override { add(QStringLiteral("monitor ") + id); }
    void openAgentsList() override { add(QStringLiteral("agents")); }
    void openAlertsList() override { add(QStringLiteral("alerts")); }
    void openAlert(const QUuid &id) override { add(QStringLiteral("alert ") + id.toString(QUuid::WithoutBraces)); }
    void openAgent(const QString &id) override { add(QStringLiteral("agent ") + id); }
    void openConnectorsList() override { add(QStringLiteral("connectors")); }
    void editConnector(const QString &p, const QString &n) override { add(QStringLiteral("edit ") + p + u'/' + n); }
    void addConnector(const QString &p) override { add(QStringLiteral("add ") + p); }
    std::shared_ptr<Recording> log;

private:
    void add(const QString &call) { log->calls << call; }
};

class RecordingHub final : public AgentHubbing {
public:
    explicit RecordingHub(std::shared_ptr<Recording> log) : log(std::move(log)) {}
    void start() override { log->calls << QStringLiteral("hub start"); }
    void stopAll() override { log->calls << QStringLiteral("hub stopAll"); }
    bool isMissing(const QString &kind) const override { return !installed.contains(kind); }
    std::optional<QString> session(const QString &kind, const std::optional<QUuid> &alert, const QString &monitor) override
    {
        const QString key = kind + u'|' + (alert ? alert->toString() : monitor);
        if (!sessions.contains(key))
            sessions.insert(key, QStringLiteral("s%1").arg(sessions.size() + 1));
        return sessions.value(key);
    }
    std::optional<Record> record(const QString &id) const override
    {
        const auto it = records.constFind(id);
        return it == records.constEnd() ? std::nullopt : std::optional<Record>(*it);
    }
    void focus(const QString &id) override { log->calls << QStringLiteral("focus ") + id; }
    QStringList available() const override { return shortNames; }

    std::shared_ptr<Recording> log;
    QStringList installed;
    QStringList shortNames;
    QHash<QString, QString> sessions;
    QHash<QString, Record> records;
};

class RecordingNotch final : public NotchPresenting {
public:
    explicit RecordingNotch(std::shared_ptr<Recording> log) : log(std::move(log)) {}
    void show() override { log->calls << QStringLiteral("notch show"); }
    void greet() override { log->calls << QStringLiteral("greet"); }
    void peek(const QList<WatchCenter::Fire> &fires) override { log->calls << QStringLiteral("peek %1").arg(fires.size()); }
    void askFirst(const QString &kind) override { log->calls << QStringLiteral("ask ") + kind; }
    void pinOpen() override { log->calls << QStringLiteral("pin"); }
    void toggleInbox() override { log->calls << QStringLiteral("inbox"); }
    std::shared_ptr<Recording> log;
};

class RecordingOnboarding final : public OnboardingWindowing {
public:
    explicit RecordingOnboarding(std::shared_ptr<Recording> log) : log(std::move(log)) {}
    bool hasWindow() const override { return window; }
    bool hasModel() const override { return model; }
    void showHello() override { log->calls << QStringLiteral("hello"); }
    void showConnectors(const std::optional<QString> &p) override
    {
        log->calls << QStringLiteral("welcome connectors ") + p.value_or(QStringLiteral("-"));
    }
    std::shared_ptr<Recording> log;
    bool window = false;
    bool model = false;
};

class RecordingTour final : public TourControlling {
public:
    explicit RecordingTour(std::shared_ptr<Recording> log) : log(std::move(log)) {}
    void start() override { log->calls << QStringLiteral("tour start"); }
    void handle(TourEvent e) override { log->calls << QStringLiteral("tour event %1").arg(int(e)); }
    std::shared_ptr<Recording> log;
};

// A watch center on a temporary home, with no providers and no timers.
struct CenterHome {
    QTemporaryDir dir;
    AppPaths paths;
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<WatchCenter> center;

    CenterHome();
    // Stores alerts as if an earlier run had raised them, then starts the center.
    void start(const QList<WatchAlert> &alerts = {});
    static WatchAlert newAlert(const QString &watchID);
};
