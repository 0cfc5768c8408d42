// The brief of an alert takes the item details its page already loaded and
// fetches only the others.

#include "../Connectors/FakeProvider.h"
#include "Agents/Hub/AgentSubjects.h"
#include "Alerts/AlertStore.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/Secrets.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A provider whose details show where they came from. item() builds a bare detail from the ID
// field and is not counted; detail() counts the call and adds a body starting with "fetched",
// which the test can tell from the "loaded" bodies of its own lookup.
class CountingProvider : public FakeProvider, public ItemDetailing {
public:
    using FakeProvider::FakeProvider;

    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &) const override
    {
        if (!fields.contains(QStringLiteral("ID")))
            return std::nullopt;
        ItemDetail detail;
        detail.reference = fields.value(QStringLiteral("ID"));
        detail.title = QStringLiteral("Item ") + detail.reference;
        return detail;
    }
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &) const override
    {
        ++fetches;
        // The fields must hold an ID, as item() answers none without it. Every row in this test
        // has one.
        ItemDetail detail = *item(fields, kind);
        detail.bodyHTML = QStringLiteral("<p>fetched ") + detail.reference + QStringLiteral("</p>");
        detail.isLive = true;
        return detail;
    }

    // Mutable because detail() is const, and atomic so that counting stays correct if fetches run
    // on another thread.
    mutable std::atomic<int> fetches = 0;
};

} // namespace

TEST(AgentBriefContext, AnAlertsBriefUsesTheDetailsItsPageLoaded)
{
    QTemporaryDir dir;
    auto provider = std::make_shared<CountingProvider>(QStringLiteral("tracker"));
    WatchCenter::Services services;
    services.paths = {dir.filePath(QStringLiteral("center/watches")), dir.filePath(QStringLiteral("center/state.json"))};
    QDir().mkpath(services.paths.watches);
    services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("center.ini")), QSettings::IniFormat);
    services.secrets = std::make_shared<MemorySecretStore>();
    // The registry shares the test's own provider object, so the fetches counted there can be read
    // at the end.
    services.registry = [provider] { return ConnectorRegistry({provider}); };
    services.timers = false;

    QList<NewRow> rows;
    for (const char *id : {"T-1", "T-2", "T-3"})
        rows.append(NewRow{QString::fromLatin1(id), QString::fromLatin1(id),
                           {NewRow::Field{QStringLiteral("ID"), QString::fromLatin1(id)}}});
    const WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("issues.sql"), QStringLiteral("Issues"),
                                              QDateTime::currentDateTimeUtc(), AlertRule::newRows(), 3, 3, rows,
                                              QStringLiteral("tracker.issues"), std::nullopt, std::nullopt);
    // Recorded before the center exists, so the center has to find the alert in the file when it
    // starts. The path is also taken here because the services are moved away on the next step.
    AlertStore(services.paths.alertsFile()).record(alert);

    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);
    // One deadline of 20 seconds for both waits in this test; what the first uses up is gone for
    // the second.
    const QDeadlineTimer waiting(20000);
    while (center.alerts().isEmpty() && !waiting.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(center.alerts().size(), 1);

    // The page loaded T-1 and T-3; T-2 is fetched.
    std::atomic<int> lookups = 0;
    // Plays the part of the alert's page. It has details for T-1 and T-3 and answers none for T-2
    // or for another alert, and each question is counted, answered or not.
    auto subjects = watchCenterSubjects(center, [&](const QUuid &forAlert, const QString &row) -> std::optional<ItemDetail> {
        ++lookups;
        if (forAlert != alert.id || row == u"T-2")
            return std::nullopt;
        ItemDetail detail;
        detail.reference = row;
        detail.title = QStringLiteral("Item ") + row;
        detail.bodyHTML = QStringLiteral("<p>loaded ") + row + QStringLiteral("</p>");
        detail.isLive = true;
        return detail;
    });
    QObject context;
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // brief. The loop below waits for the outer; the assertion needs both.
    std::optional<std::optional<AgentBrief>> answer;
    subjects->brief(AgentRecord::Subject::forAlert(alert.id), &context,
                    [&](std::optional<AgentBrief> brief) { answer = std::move(brief); });
    while (!answer && !waiting.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(answer && *answer);
    const QString markdown = (*answer)->markdown();
    EXPECT_TRUE(markdown.contains(u"loaded T-1")) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"fetched T-2")) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"loaded T-3")) << markdown.toStdString();
    // Three rows give three lookups. Two are answered, which leaves 3 - 2 = 1 fetch.
    EXPECT_EQ(provider->fetches, 1);
    EXPECT_EQ(lookups, 3);
}
