// The inbox window as the start-up wires it (its routes into the settings
// window and the agent hub), on the test display, driven with xdotool: O
// opens the selected alert's page, a digit hands the alert to its agent and
// a digit without one beeps; E puts a finished agent turn away.
#include "Inbox/InboxLaunch.h"
#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"
#include "Shell/LaunchRoutes.h"

#include "../Inbox/InboxFakeHub.h"
#include "../Inbox/InboxHome.h"
#include "../Shell/ShellFakes.h"
#include "InboxDriving.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <gtest/gtest.h>

namespace {

class InboxRoutesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display";
            GTEST_SKIP() << "needs the display that scripts/test starts";
        }
    }
};

// A notch presenter that lends the inbox model the test made (over a hub
// whose agents it sets), as the edge bar lends its own.
class LendingNotch final : public NotchPresenting {
public:
    explicit LendingNotch(InboxModel *model) : m_model(model) {}
    void show() override {}
    void greet() override {}
    void peek(const QList<WatchCenter::Fire> &) override {}
    void askFirst(const QString &) override {}
    void pinOpen() override {}
    void toggleInbox() override {}
    InboxModel *inboxModel() override { return m_model; }

private:
    InboxModel *m_model;
};

// A key a window manager still settling may drop: pressed again (at most
// three times) until it has acted.
bool pressUntil(const char *keys, const std::function<bool()> &acted)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        key(keys);
        if (waitFor(acted, 4000))
            return true;
    }
    return false;
}

QQuickView *shownInbox()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->title() == QStringLiteral("Inbox") && window->isVisible())
            return qobject_cast<QQuickView *>(window);
    return nullptr;
}

TEST_F(InboxRoutesWindowTest, OOpensTheAlertPageAndADigitHandsTheAlertToItsAgent)
{
    Home home(2);
    auto hub = std::make_shared<FakeHub>();
    hub->kinds = {AgentKind::claude};
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler, hub);
    auto defaults = std::make_shared<QSettings>(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);

    LaunchServices services = LaunchServices::placeholders();
    services.notch = [&model](WatchCenter &, AgentHubbing &, std::shared_ptr<QSettings>) {
        return std::make_shared<LendingNotch>(&model);
    };
    InboxLaunch::install(services);
    auto log = std::make_shared<Recording>();
    auto settings = std::make_shared<RecordingSettings>(log);
    auto agents = std::make_shared<RecordingHub>(log);
    agents->installed = {QStringLiteral("claude")};
    const std::shared_ptr<NotchPresenting> notch = services.notch(*home.center, *agents, defaults);
    LaunchRoutes routes(LaunchRoutes::Targets{home.center.get(), settings, agents, notch, {}, {}},
                        home.dir.filePath(QStringLiteral("watches")), [](const QString &) { return true; });
    notch->attach(NotchHost{&routes, nullptr, {}});

    notch->toggleInbox();
    ASSERT_TRUE(waitFor([&] { return shownInbox() && shownInbox()->isActive(); }));
    const QUuid alert = home.seeded[0].id;
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == alert)
            model.setSelected(entry.id());
    ASSERT_EQ(model.selection()->alert->agents, QStringList{QStringLiteral("claude")});

    // 1: the first agent offered takes the alert.
    const QString asked = QStringLiteral("claude|") + alert.toString();
    EXPECT_TRUE(pressUntil("1", [&] { return agents->sessions.contains(asked); }))
        << qPrintable(agents->sessions.keys().join(u','));
    // 2: no second agent; nothing is handed over (the window beeps).
    key("2");
    key("Escape");
    EXPECT_EQ(agents->sessions.size(), 1);
    ASSERT_TRUE(waitFor([&] { return !shownInbox(); }));

    // O: the inbox makes way for the alert's page in the settings window.
    notch->toggleInbox();
    ASSERT_TRUE(waitFor([&] { return shownInbox() && shownInbox()->isActive(); }));
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == alert)
            model.setSelected(entry.id());
    log->calls.clear();
    const QString opened = QStringLiteral("alert ") + alert.toString(QUuid::WithoutBraces);
    EXPECT_TRUE(pressUntil("o", [&] { return log->calls.contains(opened); })) << qPrintable(log->calls.join(u','));
    EXPECT_TRUE(log->calls.contains(QStringLiteral("show 1"))) << qPrintable(log->calls.join(u','));
    EXPECT_TRUE(waitFor([&] { return !shownInbox(); }));
}

TEST_F(InboxRoutesWindowTest, EPutsAFinishedTurnAwayAndOOpensItsTerminal)
{
    Home home(0);
    auto hub = std::make_shared<FakeHub>();
    auto scheduler = std::make_shared<ManualScheduler>();
    const AgentRecord record = hub->add(AgentRecord::Subject::forMonitor(QStringLiteral("m")), QStringLiteral("Tidy up"),
                                        std::nullopt, scheduler->now().addSecs(-600));
    hub->states[record.id] = InboxHubbing::State{InboxHubbing::State::Kind::yourTurn, {}, {}};
    hub->finished[record.id] = scheduler->now().addSecs(-60);
    InboxModel model(home.center.get(), scheduler, hub);
    auto defaults = std::make_shared<QSettings>(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    LaunchServices services = LaunchServices::placeholders();
    services.notch = [&model](WatchCenter &, AgentHubbing &, std::shared_ptr<QSettings>) {
        return std::make_shared<LendingNotch>(&model);
    };
    InboxLaunch::install(services);
    auto log = std::make_shared<Recording>();
    auto settings = std::make_shared<RecordingSettings>(log);
    auto agents = std::make_shared<RecordingHub>(log);
    const QString session = record.id.toString(QUuid::WithoutBraces);
    agents->records.insert(session, AgentHubbing::Record{session, QStringLiteral("m"), std::nullopt});
    const std::shared_ptr<NotchPresenting> notch = services.notch(*home.center, *agents, defaults);
    LaunchRoutes routes(LaunchRoutes::Targets{home.center.get(), settings, agents, notch, {}, {}},
                        home.dir.filePath(QStringLiteral("watches")), [](const QString &) { return true; });
    notch->attach(NotchHost{&routes, nullptr, {}});

    notch->toggleInbox();
    ASSERT_TRUE(waitFor([&] { return shownInbox() && shownInbox()->isActive(); }));
    ASSERT_EQ(model.entries().size(), 1);
    ASSERT_EQ(model.entries().first().need, InboxEntry::Need::finished);

    // O on a session: its terminal, in the settings window.
    EXPECT_TRUE(pressUntil("o", [&] { return log->calls.contains(QStringLiteral("agent ") + session); }))
        << qPrintable(log->calls.join(u','));
    EXPECT_TRUE(log->calls.contains(QStringLiteral("focus ") + session));
    ASSERT_TRUE(waitFor([&] { return !shownInbox(); }));

    // E: put away, with its undo window; then gone for good.
    notch->toggleInbox();
    ASSERT_TRUE(waitFor([&] { return shownInbox() && shownInbox()->isActive(); }));
    ASSERT_TRUE(pressUntil("e", [&] { return model.pending().has_value(); }));
    EXPECT_EQ(model.pending()->words, QStringLiteral("Put away"));
    EXPECT_TRUE(model.entries().isEmpty());
    scheduler->advance(3000);
    EXPECT_FALSE(model.pending());
    model.refresh(scheduler->now());
    EXPECT_TRUE(model.entries().isEmpty());
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return !shownInbox(); }));
}

} // namespace
