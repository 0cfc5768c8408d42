// The island's agent card as the running application installs it: in the
// "rings" style, asking an agent about a monitor opens the session's card
// on the monitor's cell; it shows that session's conversation, and its
// close control (clicked with xdotool, as a user would) closes the card
// while the island stays open.
#include "Agents/AgentPreviewHub.h"
#include "Agents/AgentViews.h"
#include "Bar/BarPresenter.h"
#include "Notch/IslandAgentCards.h"
#include "Notch/IslandPresenter.h"
#include "Notch/IslandSurface.h"
#include "Notch/NotchViewModel.h"

#include "Connectors/Secrets.h"
#include "IslandDriving.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtCore/QDeadlineTimer>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using IslandDriving::findItem;
using IslandDriving::islandView;
using TestSupport::spinUntil;

// The hub as the presenter reaches it: every question gets the preview's
// asking session, whose conversation the views read from the preview hub.
class PreviewHubbing final : public AgentHubbing {
public:
    explicit PreviewHubbing(AgentPreviewHub &preview) : preview(preview) {}
    void start() override {}
    void stopAll() override {}
    bool isMissing(const QString &) const override { return false; }
    std::optional<QString> session(const QString &kind, const std::optional<QUuid> &, const QString &monitor) override
    {
        asked << kind + u'|' + monitor;
        return preview.fixtures().first().id.toString(QUuid::WithoutBraces);
    }
    std::optional<Record> record(const QString &) const override { return std::nullopt; }
    void focus(const QString &) override {}
    QStringList available() const override { return {QStringLiteral("claude")}; }
    AgentHubViewing *viewing() override { return &preview; }
    AgentPreviewHub &preview;
    QStringList asked;
};

// The pointer to the item's centre, placed by the X server relative to the
// island's window: Qt's idea of where a panel sits can lag a move the
// window manager made.
void moveTo(QQuickView *view, QQuickItem *item)
{
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    TestSupport::runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(view->winId()),
                          QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
}

// A user's click on the item: through the X server, the input shape and the
// island window's own pointer handling, which hands presses on a card to the
// card's controls.
void click(QQuickView *view, QQuickItem *item)
{
    moveTo(view, item);
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

TEST(IslandAgentCardWindow, AskingAboutAMonitorOpensItsCardWhichShowsTheSessionAndCloses)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test promised a display";
        GTEST_SKIP() << "needs the display that scripts/test starts";
    }
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                     QStringLiteral("5"), QStringLiteral("5")});
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/watches"));
    {
        QFile file(home + QStringLiteral("/watches/lines.sql"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("-- name: Counted lines\n-- kind: shell.lines\n-- every: 1h\nseq 1 3\n");
    }
    {
        QFile file(home + QStringLiteral("/connectors.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"([{"isDefault": true, "name": "scripts", "provider": "shell", "settings": {"directory": "%1"}}])")
                       .arg(dir.path())
                       .toUtf8());
    }
    auto defaults = std::make_shared<QSettings>(home + QStringLiteral("/d.ini"), QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("top"));
    WatchCenter::Services services;
    services.paths = {home + QStringLiteral("/watches"), home + QStringLiteral("/state.json")};
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    WatchCenter center(std::move(services));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentPreviewHub preview(now, home + QStringLiteral("/agents.ini"));
    AgentPreviewCenter previewCenter(preview, now);
    AgentViews::install(&preview, &previewCenter);
    PreviewHubbing hub(preview);
    const QString session = preview.fixtures().first().id.toString(QUuid::WithoutBraces);

    BarPresenter presenter(center, defaults, &hub);
    IslandSurface::plugInto(presenter, IslandAgentCards::installer(presenter));
    center.start(false, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return center.items().size() == 1; }));
    const QString monitor = center.items().first().id;
    // Checked once, and kept on the island whatever it finds.
    center.checkNow(monitor);
    ASSERT_TRUE(spinUntil([&] {
        const WatchCenter::Item *item = center.item(monitor);
        return item && item->matchCount && !item->isRunning;
    }, 20000)) << center.items().first().runError.value_or(QStringLiteral("no error")).toStdString();
    center.setNotchMode(monitor, WatchCenter::NotchMode::always);
    presenter.show();

    ASSERT_TRUE(spinUntil([&] { return islandView() && islandView()->isExposed(); }, 10000));
    QQuickView *view = islandView();
    auto *model = view->rootObject()->property("island").value<NotchViewModel *>();
    // The monitor has its cell (drawn once the island opens).
    ASSERT_TRUE(spinUntil([&] {
        const QList<NotchCell> &cells = model->state().cells;
        return std::any_of(cells.begin(), cells.end(), [&](const NotchCell &cell) { return cell.id == monitor; });
    }, 10000));

    // The developer's ask: the island opens on the monitor, asks a moment
    // later, and the session's card opens under the monitor's cell.
    presenter.askFirst(QStringLiteral("claude"));
    ASSERT_TRUE(spinUntil([&] { return findItem(view->contentItem(), QStringLiteral("islandAgentCard")) != nullptr; }, 10000));
    EXPECT_EQ(hub.asked, QStringList{QStringLiteral("claude|") + monitor});
    EXPECT_EQ(model->agentCardSession().value(QStringLiteral("cellId")).toString(), monitor);
    QQuickItem *card = findItem(view->contentItem(), QStringLiteral("islandAgentCard"));
    EXPECT_EQ(card->property("sessionId").toString(), session);
    EXPECT_EQ(card->property("openHelp").toString(), QStringLiteral("Open in Quenlark, with its terminal"));
    QQuickItem *name = findItem(card, QStringLiteral("agentName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), AgentViews::name(QStringLiteral("claude")));
    // The card hangs below the cell and grows to its content.
    const QRectF cell = findItem(view->contentItem(), QStringLiteral("cell-") + monitor)
                            ->mapRectToScene(QRectF(0, 0, 1, 1));
    const QRectF frame = model->agentCardRect();
    EXPECT_GT(frame.top(), cell.top());
    EXPECT_TRUE(spinUntil([&] { return model->state().agentCardSize.height() > 96; }, 5000))
        << "the conversation is taller than the smallest card";

    // Over the card its header shows the close control; clicking it closes
    // the card and the session goes on, the island staying open.
    moveTo(view, card);
    ASSERT_TRUE(spinUntil([&] { return findItem(card, QStringLiteral("closeCard")) != nullptr; }, 5000));
    // The card widens to its full width as it opens: the control is clicked
    // where it comes to rest.
    QQuickItem *close = findItem(card, QStringLiteral("closeCard"));
    QPointF resting(-1, -1);
    ASSERT_TRUE(spinUntil([&] {
        const QPointF now = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        if (std::exchange(resting, now) == now)
            return true;
        const QDeadlineTimer frames(150); // several frames of the widening
        while (!frames.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return false;
    }, 5000));
    click(view, close);
    EXPECT_TRUE(spinUntil([&] { return !model->state().agentSession.has_value(); }, 5000));
    EXPECT_TRUE(spinUntil([&] { return findItem(view->contentItem(), QStringLiteral("islandAgentCard")) == nullptr; }, 5000));
    EXPECT_TRUE(model->expanded());
    AgentViews::install(nullptr, nullptr);
}

} // namespace
