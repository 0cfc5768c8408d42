#pragma once
// What the inbox tests share: a scheduler whose time moves only when the
// test says so, and a home with a watch center holding some new alerts.

#include "Inbox/DelayScheduler.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/Secrets.h"
#include "WatchCenter/WatchCenter.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <map>
#include <memory>

#include "../Connectors/FakeProvider.h"

namespace {

// A service whose rows of the kind "tracker.issues" are issues: a row whose
// saved fields hold a "number" is the issue of that number.
class IssueTracker final : public FakeProvider, public ItemDetailing {
public:
    IssueTracker() : FakeProvider(QStringLiteral("tracker"), {}, QStringLiteral("Tracker")) {}
    bool hasItems(const QString &kind) const override { return kind == QStringLiteral("tracker.issues"); }
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &) const override
    {
        if (!fields.contains(QStringLiteral("number")))
            return std::nullopt;
        ItemDetail issue;
        issue.reference = u'#' + fields.value(QStringLiteral("number"));
        issue.title = QStringLiteral("Issue ") + fields.value(QStringLiteral("number"));
        issue.state = QStringLiteral("Open");
        issue.tone = ItemDetail::Tone::open;
        return issue;
    }
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &) const override
    {
        ItemDetail issue = item(fields, kind).value_or(ItemDetail());
        issue.isLive = true;
        return issue;
    }
};

// Rows of the tracker's issues, numbered.
inline QList<NewRow> issueRows(const QList<int> &numbers)
{
    QList<NewRow> rows;
    for (int number : numbers)
        rows.append({QString::number(number), QStringLiteral("Issue %1").arg(number),
                     {{QStringLiteral("number"), QString::number(number)}}});
    return rows;
}

// Time moves only when the test says so.
class ManualScheduler final : public DelayScheduler {
public:
    QDateTime clock = QDateTime::currentDateTimeUtc();
    std::map<Handle, std::pair<QDateTime, std::function<void()>>> work;
    Handle next = 0;
    QDateTime now() const override { return clock; }
    Handle schedule(qint64 ms, std::function<void()> fn) override
    {
        work[++next] = {clock.addMSecs(ms), std::move(fn)};
        return next;
    }
    void cancel(Handle handle) override { work.erase(handle); }
    void advance(qint64 ms)
    {
        clock = clock.addMSecs(ms);
        for (auto it = work.begin(); it != work.end();) {
            if (it->second.first <= clock) {
                auto fn = std::move(it->second.second);
                it = work.erase(it);
                fn();
            } else {
                ++it;
            }
        }
    }
};

// The shared one: a second definition here would meet it in a unity batch.
using TestSupport::spinUntil;

struct Home {
    QTemporaryDir dir;
    std::unique_ptr<WatchCenter> center;
    QList<WatchAlert> seeded;
    // The first alert keeps firstRows (of the monitor kind firstKind); the
    // others keep none. The center looks its providers up in `registry`.
    // The first counts in `firstNoun` when one is given.
    explicit Home(int alerts, const QList<NewRow> &firstRows = {}, std::optional<QString> firstKind = std::nullopt,
                  ConnectorRegistry registry = {}, std::optional<MonitorKind::Noun> firstNoun = std::nullopt)
    {
        AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
        QDir().mkpath(paths.watches);
        for (int i = 0; i < alerts; ++i)
            seeded << WatchAlert::make(QUuid::createUuid(), QStringLiteral("m%1").arg(i), QStringLiteral("Monitor %1").arg(i),
                                       QDateTime::currentDateTimeUtc().addSecs(-100 + i), AlertRule::newRows(), 1, 1,
                                       i == 0 ? firstRows : QList<NewRow>{},
                                       i == 0 ? firstKind : std::nullopt, std::nullopt,
                                       i == 0 ? firstNoun : std::nullopt);
        AlertStore(paths.alertsFile()).record(seeded);
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        services.secrets = std::make_shared<MemorySecretStore>();
        services.registry = [registry] { return registry; };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
        spinUntil([&] { return center->alerts().size() == alerts; });
    }
    WatchAlert::Status statusOf(const QUuid &id) const
    {
        for (const WatchAlert &alert : center->alerts())
            if (alert.id == id)
                return alert.status;
        return WatchAlert::Status::resolved;
    }
    WatchAlert::Status storedStatusOf(const QUuid &id) const
    {
        const auto stored = AlertStore(center->alerts().isEmpty() ? QString() : dir.filePath(QStringLiteral("alerts.json")))
                                .alert(id);
        return stored ? stored->status : WatchAlert::Status::resolved;
    }
};

} // namespace
