// The bar driven by its presenter on the test display, as a user meets it:
// an alert peeks the bar with its sound and the inbox beside it; the pointer
// opens the inbox panel, acknowledges the alert from its row, opens the
// settings beside the more part and mutes; away, the bar folds. The agents
// part lists a session and an outside agent by project, previews the outside
// agent's conversation, opens the session's card, and puts the outside one
// away.
#include "Bar/BarPresenter.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentViews.h"
#include "Bar/BarConversationModel.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Secrets.h"
#include "Shell/UpdateController.h"
#include "TestSupport/TestSupport.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuenlarkAgentsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)

namespace {

using TestSupport::spinUntil;

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

void presenterMoveTo(QPointF p)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(qRound(p.x())),
             QString::number(qRound(p.y()))});
}

// Without --sync: the pointer may already be there, and the server handles
// the move before the click anyway.
void clickAt(QPointF p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(qRound(p.x())), QString::number(qRound(p.y())),
             QStringLiteral("click"), QStringLiteral("1")});
}

// Through the item tree: items made by repeaters and loaders are found there.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QQuickItem *findAny(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findAny(child, name))
            return found;
    return nullptr;
}

QQuickItem *find(QQuickView *view, const QString &name)
{
    return view ? findItem(view->contentItem(), name) : nullptr;
}

QPointF centreOf(QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
}

TEST(BarPresenterWindow, PeekAcknowledgeFromTheInboxPanelSettingsAndMute)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test promised a display";
        GTEST_SKIP() << "needs the display that scripts/test starts";
    }
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("100"), QStringLiteral("100")});

    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("orders"), QStringLiteral("Orders"),
                                              QDateTime::currentDateTimeUtc(), AlertRule::newRows(), 1, 1, {},
                                              std::nullopt, std::nullopt, std::nullopt);
    AlertStore(paths.alertsFile()).record(alert);
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    WatchCenter center(std::move(services));
    UpdateController updates(false, false, {defaults, nullptr, QUrl(), QStringLiteral("1.0.0")});
    BarPresenter presenter(center, defaults);
    bool quit = false;
    presenter.attach(NotchHost{nullptr, &updates, [&quit] { quit = true; }});
    QStringList sounds;
    presenter.play = [&sounds](const QString &sound) { sounds << sound; };
    center.start(false, std::nullopt);
    presenter.show();
    BarWindow &bar = presenter.bar();
    ASSERT_TRUE(spinUntil([&] { return bar.view()->isExposed() && bar.viewModel().badge() == 1; }));

    // The monitor fires: the bar peeks with the inbox beside it, and sounds.
    presenter.peek({WatchCenter::Fire{QStringLiteral("orders"), QStringLiteral("Orders"), 1, QStringLiteral("Glass")}});
    EXPECT_TRUE(bar.viewModel().expanded());
    EXPECT_EQ(bar.viewModel().sidePart(), 0);
    EXPECT_EQ(sounds, QStringList{QStringLiteral("Glass")});
    ASSERT_TRUE(spinUntil([&] { return bar.side() && bar.side()->isExposed(); }));
    const QString id = QStringLiteral("alert-") + alert.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(find(bar.side(), QStringLiteral("row-") + id));
    bar.fold();
    EXPECT_FALSE(bar.sideVisible());

    // Near the tab it expands; over the inbox part its panel opens.
    presenterMoveTo(bar.onScreen(bar.viewModel().tabRect()).center());
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().expanded(); }, 3000));
    presenterMoveTo(bar.onScreen(bar.viewModel().inboxRect()).center());
    ASSERT_TRUE(spinUntil([&] { return bar.sideVisible() && bar.viewModel().sidePart() == 0 && bar.side()->isExposed(); }, 3000));
    QQuickItem *row = find(bar.side(), QStringLiteral("row-") + id);
    ASSERT_TRUE(row);
    // Across the gap between the part and the panel, then onto the row:
    // its controls show.
    presenterMoveTo(centreOf(row));
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().hoveredRow() == id; }, 3000));
    QQuickItem *acknowledge = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (acknowledge = findItem(row, QStringLiteral("acknowledge"))) != nullptr; }, 3000));
    clickAt(centreOf(acknowledge));
    ASSERT_TRUE(spinUntil([&] { return center.alerts().first().status == WatchAlert::Status::acknowledged; }));
    EXPECT_TRUE(spinUntil([&] { return AlertStore(paths.alertsFile()).all().first().status == WatchAlert::Status::acknowledged; }));
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().badge() == 0; }));

    // The more button opens the row of actions; its settings action opens the
    // settings panel beside it.
    clickAt(bar.onScreen(bar.viewModel().moreRect()).center());
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().moreOpen(); }, 3000));
    QQuickItem *settings = find(bar.view(), QStringLiteral("more-settings"));
    ASSERT_TRUE(settings);
    clickAt(centreOf(settings));
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().sidePart() == 2 && bar.sideVisible() && bar.side()->isExposed(); }, 3000));
    EXPECT_TRUE(bar.viewModel().showsSettings());
    QQuickItem *mute = find(bar.side(), QStringLiteral("setting-Mute alerts for an hour"));
    ASSERT_TRUE(mute);
    presenterMoveTo(centreOf(mute));
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().hoveredRow() == QStringLiteral("Mute alerts for an hour"); }, 3000));
    clickAt(centreOf(mute));
    ASSERT_TRUE(spinUntil([&] { return center.mute().has_value(); }));
    // A settings row folds the bar after it ran.
    EXPECT_FALSE(bar.viewModel().expanded());
    EXPECT_FALSE(bar.sideVisible());
    EXPECT_FALSE(quit);
    // Folded, the column's controls are hidden, and hidden controls take no clicks.
    QQuickItem *inboxButton = findAny(bar.view()->contentItem(), QStringLiteral("inboxButton"));
    ASSERT_TRUE(inboxButton);
    EXPECT_FALSE(inboxButton->isEnabled());
    // Gone once the column has faded out.
    EXPECT_TRUE(spinUntil([&] { return !inboxButton->isVisible(); }, 1000));
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().muted(); }));

    // Expanded again and left: it folds.
    presenterMoveTo(bar.onScreen(bar.viewModel().tabRect()).center());
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().expanded(); }, 3000));
    presenterMoveTo(QPointF(100, 100));
    EXPECT_TRUE(spinUntil([&] { return !bar.viewModel().expanded(); }, 3000));
}

TEST(BarPresenterWindow, TheAgentsPartListsTwoProjectsPreviewsAConversationAndOpensACard)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test promised a display";
        GTEST_SKIP() << "needs the display that scripts/test starts";
    }
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("100"), QStringLiteral("100")});
    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    WatchCenter center(std::move(services));
    BarPresenter presenter(center, defaults);

    // A session at work in one folder, an agent in the user's own terminal
    // in another, writing its log now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentRecord session = AgentRecord::make(QUuid::createUuid(), AgentKind::claude,
                                            AgentRecord::Subject::forMonitor(QStringLiteral("orders")),
                                            QStringLiteral("Fix the login redirect"), QStringLiteral("/src/shop"),
                                            now.addSecs(-300));
    const QString logPath = dir.filePath(QStringLiteral("outside.jsonl"));
    {
        QFile log(logPath);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write((AgentAdapters::adapter(AgentKind::claude).replyLine(QStringLiteral("The webhook test passes now."))
                   + u'\n').toUtf8());
    }
    AgentConversationSummary outside(AgentKind::claude, logPath, now);
    outside.workingDirectory = QStringLiteral("/src/payments");
    outside.title = QStringLiteral("Webhook retries");
    outside.processID = 4242;
    presenter.agentFeed.sources = [&] {
        BarAgents::Sources sources;
        sources.atWork = {session};
        sources.records = {session};
        sources.state = [](const QUuid &) { return AgentState::of(AgentState::Kind::working); };
        sources.canQuit = [](qint32) { return false; };
        return sources;
    };
    presenter.agentFeed.recent = [&](const QDateTime &) { return QList<AgentConversationSummary>{outside}; };
    QList<std::pair<qint32, QString>> typed;
    presenter.typeInto = [&typed](qint32 pid, const QString &words, std::function<void(bool)> done) {
        typed.append({pid, words});
        done(true);
    };

    center.start(false, std::nullopt);
    presenter.show();
    BarWindow &bar = presenter.bar();
    ASSERT_TRUE(spinUntil([&] { return bar.view()->isExposed() && bar.model().agents.size() == 2; }));
    EXPECT_EQ(presenter.barProcesses().value(logPath), 4242);

    // Over the agents part: the panel lists both projects.
    presenterMoveTo(bar.onScreen(bar.viewModel().tabRect()).center());
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().expanded(); }, 3000));
    const QRectF agentsPart = *bar.model().layout().frame(BarLayout::Part::agents);
    presenterMoveTo(bar.onScreen(agentsPart).center());
    ASSERT_TRUE(spinUntil([&] { return bar.viewModel().sidePart() == 1 && bar.sideVisible() && bar.side()->isExposed(); }, 3000));
    QStringList headings;
    for (const QVariant &project : presenter.bar().viewModel().agentsModel()->property("projects").toList())
        headings.append(project.toMap().value(QStringLiteral("name")).toString());
    EXPECT_EQ(headings, (QStringList{QStringLiteral("shop"), QStringLiteral("payments")}));

    // Resting on the outside agent's row previews its conversation.
    QQuickItem *outsideRow = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (outsideRow = find(bar.side(), QStringLiteral("barAgent_") + logPath)); }, 3000));
    presenterMoveTo(centreOf(outsideRow));
    ASSERT_TRUE(spinUntil([&] { return bar.cardVisible() && bar.viewModel().cardKind() == QStringLiteral("conversation"); }, 3000));
    auto *conversation = qobject_cast<BarConversationModel *>(bar.viewModel().cardModel());
    ASSERT_TRUE(conversation);
    ASSERT_TRUE(spinUntil([&] { return conversation->rows().size() == 1; }, 3000));
    ASSERT_TRUE(conversation->reply());
    conversation->reply()->setDraft(QStringLiteral("Please open a pull request"));
    EXPECT_TRUE(conversation->reply()->submit());
    EXPECT_EQ(typed, (QList<std::pair<qint32, QString>>{{4242, QStringLiteral("Please open a pull request")}}));

    // A click on the session's row opens its card, which stays.
    const QString sessionRow = QStringLiteral("barAgent_") + BarAgents::idText(session.id);
    QQuickItem *row = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (row = find(bar.side(), sessionRow)); }, 3000));
    clickAt(centreOf(row));
    ASSERT_TRUE(spinUntil([&] { return bar.cardSession() == session.id; }, 3000));
    EXPECT_EQ(bar.viewModel().cardKind(), QStringLiteral("agent"));
    EXPECT_TRUE(bar.cardVisible());
    bar.closeCard();
    EXPECT_FALSE(bar.cardVisible());

    // Ending the outside agent (whose process may not be ended) puts it away.
    presenter.endAgent(bar.model().agents.at(1));
    EXPECT_TRUE(BarAgents::PutAway::read(*defaults).contains(logPath));
    ASSERT_TRUE(spinUntil([&] { return bar.model().agents.size() == 1; }));
}

} // namespace
