#include "ShellFakes.h"

#include "Shell/BarSettings.h"
#include "Shell/DockPresence.h"
#include "Shell/PreviewFixtures.h"
#include "Shell/PreviewSwitches.h"
#include "Shell/StatusItemController.h"
#include "Shell/UntilText.h"
#include "Shell/UpdateController.h"
#include "platform/Desktop/Tray.h"
#include "Transports/HTTP.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QStringList titles(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(UntilText, MinutesHoursAndDays)
{
    const QDateTime now = at("2026-03-02T14:10:00Z");
    const QList<std::pair<qint64, QString>> cases{
        {0, QStringLiteral("1 min")},         {30, QStringLiteral("1 min")},       {61, QStringLiteral("2 min")},
        {45 * 60, QStringLiteral("45 min")},  {59 * 60, QStringLiteral("59 min")}, {60 * 60, QStringLiteral("1h")},
        {90 * 60, QStringLiteral("1h 30m")},  {1439 * 60, QStringLiteral("23h 59m")},
        {1440 * 60, QStringLiteral("1 days")}, {3 * 1440 * 60 + 5, QStringLiteral("3 days")},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(NotchText::untilText(now.addSecs(seconds), now), text) << seconds;
}

TEST(StatusItem, MenuOrderAndOneSetOfMuteEntries)
{
    CenterHome home;
    home.start();
    StatusItemController::Actions actions;
    int quits = 0;
    actions.quit = [&] { ++quits; };
    {
        // Without a welcome window and a tour their entries are not offered.
        StatusItemController bare(home.center.get(), actions, nullptr);
        EXPECT_EQ(titles(*bare.menu()).mid(0, 2), (QStringList{QStringLiteral("Settings…"), QStringLiteral("-")}));
    }
    actions.welcome = [] {};
    actions.tour = [] {};
    StatusItemController status(home.center.get(), actions, nullptr);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    status.menuNeedsUpdate(now);
    status.menuNeedsUpdate(now);
    const QStringList expected{QStringLiteral("Welcome to Quenlark…"), QStringLiteral("Take the Tour…"), QStringLiteral("-"),
                               QStringLiteral("Settings…"), QStringLiteral("-"), QStringLiteral("Check All Now"),
                               QStringLiteral("Acknowledge All"), QStringLiteral("Mute Alerts"),
                               QStringLiteral("Open Watches Folder"), QStringLiteral("-"), QStringLiteral("Quit Quenlark")};
    EXPECT_EQ(titles(*status.menu()), expected);
    QAction *mute = status.menu()->actions().at(7);
    ASSERT_TRUE(mute->menu());
    EXPECT_EQ(titles(*mute->menu()), (QStringList{QStringLiteral("15 Minutes"), QStringLiteral("30 Minutes"),
                                                  QStringLiteral("1 Hour"), QStringLiteral("2 Hours")}));
    status.menu()->actions().last()->trigger();
    EXPECT_EQ(quits, 1);

    // Muting through the menu, then opening it again: the end entry shows the time left.
    mute->menu()->actions().at(2)->trigger();
    ASSERT_TRUE(spinUntil([&] { return home.center->mute().has_value(); }));
    status.menuNeedsUpdate(home.center->mute()->until.addSecs(-45 * 60));
    status.menuNeedsUpdate(home.center->mute()->until.addSecs(-45 * 60));
    QStringList during = expected;
    during.insert(8, QStringLiteral("End Mute (45 min left)"));
    EXPECT_EQ(titles(*status.menu()), during);
    // A mute that has run out shows no end entry.
    status.menuNeedsUpdate(home.center->mute()->until.addSecs(1));
    EXPECT_EQ(titles(*status.menu()), expected);
}

// A fetcher the test never lets run (the first check waits a minute).
struct UnusedFetcher : HTTPFetching {
    using HTTPFetching::get;
    using HTTPFetching::post;
    HTTPReply get(const QUrl &, const HTTPHeaders &) override { return {}; }
    HTTPReply post(const QUrl &, const HTTPHeaders &, const QByteArray &) override { return {}; }
};

TEST(BarSettings, RowsFollowTheirSources)
{
    CenterHome home;
    home.start();
    auto log = std::make_shared<Recording>();
    RecordingHub hub(log);
    QTemporaryDir dir;
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    UpdateController development(false, false, {defaults, nullptr, QUrl(), QStringLiteral("0.1.0")});
    QStringList opened;
    auto open = [&](SettingsSection s, std::optional<GeneralAnchor> a) {
        opened << QStringLiteral("%1/%2").arg(int(s)).arg(a ? int(*a) : -1);
    };
    int quits = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("sideways"));

    BarSettings bar = BarSettings::make(development, home.center.get(), &hub, *defaults, open, [&] { ++quits; }, now);
    ASSERT_EQ(bar.rows.size(), 4);
    EXPECT_EQ(bar.rows[0].value, std::nullopt);
    EXPECT_EQ(bar.rows[1].value, QStringLiteral("None"));
    EXPECT_EQ(bar.rows[2].value, QStringLiteral("Right"));
    EXPECT_EQ(bar.rows[3].value, QStringLiteral("Off in this build"));
    QStringList actionTitles;
    for (const auto &row : bar.actions)
        actionTitles << row.title;
    EXPECT_EQ(actionTitles, (QStringList{QStringLiteral("Mute alerts for an hour"), QStringLiteral("Quit Quenlark")}));
    for (const auto &row : bar.rows)
        row.action();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("4/-1"), QStringLiteral("5/2"), QStringLiteral("5/0"), QStringLiteral("5/1")}));
    bar.actions.last().action();
    EXPECT_EQ(quits, 1);

    hub.shortNames = QStringList{QStringLiteral("Claude"), QStringLiteral("Codex")};
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("top"));
    bar.actions.first().action(); // mutes for an hour
    ASSERT_TRUE(spinUntil([&] { return home.center->mute().has_value(); }));
    // A checking build without a feed says so, and offers no check.
    UpdateController noFeed(true, false, {defaults, nullptr, QUrl(), QStringLiteral("0.1.0")});
    bar = BarSettings::make(noFeed, home.center.get(), &hub, *defaults, open, [] {}, now);
    EXPECT_EQ(bar.rows[3].value, QStringLiteral("Off in this build"));
    EXPECT_EQ(bar.actions.size(), 2);
    // With a feed: not checked yet, and the check is offered.
    UpdateController fed(true, false, {defaults, std::make_shared<UnusedFetcher>(),
                                       QUrl(QStringLiteral("https://releases.invalid/feed.xml")), QStringLiteral("0.1.0")});
    bar = BarSettings::make(fed, home.center.get(), &hub, *defaults, open, [] {}, now);
    EXPECT_EQ(bar.rows[3].value, QStringLiteral("Not checked yet"));
    ASSERT_EQ(bar.actions.size(), 3);
    EXPECT_EQ(bar.actions[1].title, QStringLiteral("Check for updates"));
    UpdateController &checked = noFeed;
    bar = BarSettings::make(checked, home.center.get(), &hub, *defaults, open, [] {}, now);
    EXPECT_EQ(bar.rows[1].value, QStringLiteral("Claude \u00B7 Codex"));
    EXPECT_EQ(bar.rows[2].value, QStringLiteral("Top"));
    EXPECT_EQ(bar.actions.first().title, QStringLiteral("End the mute"));
    EXPECT_EQ(bar.actions.first().value, NotchText::untilText(home.center->mute()->until, now) + QStringLiteral(" left"));
    EXPECT_EQ(bar.actions.size(), 2); // no feed in this build: no "Check for updates"
    bar = BarSettings::make(checked, nullptr, nullptr, *defaults, open, [] {}, now);
    EXPECT_EQ(bar.rows[1].value, QStringLiteral("None"));
    EXPECT_EQ(bar.actions.first().title, QStringLiteral("Mute alerts for an hour"));
}

TEST(DockPresence, CountsHolders)
{
    DockPresence presence;
    EXPECT_TRUE(presence.open(QStringLiteral("settings")));
    EXPECT_FALSE(presence.open(QStringLiteral("welcome")));
    EXPECT_FALSE(presence.open(QStringLiteral("welcome")));
    EXPECT_FALSE(presence.close(QStringLiteral("settings")));
    EXPECT_TRUE(presence.isRegular());
    EXPECT_TRUE(presence.close(QStringLiteral("welcome")));
    EXPECT_FALSE(presence.close(QStringLiteral("never")));
    EXPECT_FALSE(presence.isRegular());
}

TEST(PreviewSwitches, WhatTheStartUpDecides)
{
    auto switches = [](std::initializer_list<std::pair<const char *, const char *>> pairs) {
        PreviewSwitches s;
        for (const auto &[k, v] : pairs)
            s.environment.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return s;
    };
    EXPECT_TRUE(switches({}).takesLock());
    EXPECT_FALSE(switches({{"QUENLARK_PREVIEW_ONBOARDING", "2"}}).takesLock());
    EXPECT_TRUE(switches({{"QUENLARK_PREVIEW_ONBOARDING", "five"}}).takesLock());
    EXPECT_FALSE(switches({{"QUENLARK_SETTINGS_PREVIEW", "monitors"}}).takesLock());
    EXPECT_TRUE(switches({{"QUENLARK_SETTINGS_PREVIEW", "monitors"}, {"QUENLARK_HOME", "/h"}}).takesLock());
    const QList<std::pair<const char *, std::optional<QString>>> steps{
        {"1", QStringLiteral("1")}, {" \t+4 ", QStringLiteral("4")}, {"0", std::nullopt}, {"5", std::nullopt},
        {"-1", std::nullopt},       {"2x", std::nullopt},           {"", std::nullopt}};
    for (const auto &[value, step] : steps)
        EXPECT_EQ(switches({{"QUENLARK_PREVIEW_ONBOARDING", value}}).onboardingStep(), step) << value;
    EXPECT_EQ(switches({{"QUENLARK_PREVIEW_NOTCH_AGENT", "codex"}}).notchAgent(), std::nullopt);
    EXPECT_EQ(switches({{"QUENLARK_PREVIEW_NOTCH_AGENT", "codex"}, {"QUENLARK_HOME", "/h"}}).notchAgent(),
              QStringLiteral("codex"));
    EXPECT_EQ(switches({{"QUENLARK_PREVIEW_NOTCH_AGENT", "emacs"}, {"QUENLARK_HOME", "/h"}}).notchAgent(), std::nullopt);
    EXPECT_FALSE(switches({{"QUENLARK_PREVIEW_NOTCH_OPEN", ""}}).pinsNotchOpen());
    EXPECT_TRUE(switches({{"QUENLARK_PREVIEW_NOTCH_OPEN", ""}, {"QUENLARK_HOME", "/h"}}).pinsNotchOpen());
    using Flags = PreviewSwitches::UpdateFlags;
    EXPECT_EQ(switches({{"QUENLARK_PREVIEW_UPDATES", "shown"}}).previewUpdates(false), (Flags{false, false}));
    EXPECT_EQ(switches({{"QUENLARK_PREVIEW_UPDATES", "shown"}}).previewUpdates(true), (Flags{false, true}));
    EXPECT_EQ(switches({{"QUENLARK_PREVIEW_UPDATES", "x"}}).previewUpdates(true), (Flags{true, false}));
    EXPECT_TRUE(switches({}).showsOnboarding(false));
    EXPECT_FALSE(switches({}).showsOnboarding(true));
    EXPECT_FALSE(switches({{"QUENLARK_SETTINGS_PREVIEW", ""}}).showsOnboarding(false));
}

TEST(PreviewFixtures, AnswersFromFilesByPath)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("teams_42_members.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1]");
    file.close();
    QFile(dir.filePath(QStringLiteral("slow.hang"))).open(QIODevice::WriteOnly);
    QList<double> waits;
    PreviewFixtures fixtures(dir.path(), [&](double s) { waits << s; });
    EXPECT_EQ(PreviewFixtures::fixtureName(QUrl(QStringLiteral("https://a/teams/42/members?x=1"))),
              QStringLiteral("teams_42_members"));
    EXPECT_EQ(PreviewFixtures::fixtureName(QUrl(QStringLiteral("http://b//teams/42/"))), QStringLiteral("teams_42"));
    EXPECT_EQ(PreviewFixtures::fixtureName(QUrl(QStringLiteral("http://b/"))), QString());
    const HTTPReply found = fixtures.get(QUrl(QStringLiteral("https://other.host//teams/42/members/")), {});
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.body, QByteArray("[1]"));
    EXPECT_EQ(found.headers.value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    const HTTPReply hung = fixtures.get(QUrl(QStringLiteral("https://x/slow")), {});
    EXPECT_EQ(hung.status, 404);
    EXPECT_EQ(hung.body, QByteArray("{\"message\":\"Not Found\"}"));
    EXPECT_EQ(waits, (QList<double>{0.4, 3600, 0.4}));
    EXPECT_EQ(fixtures.post(QUrl(QStringLiteral("https://x/teams_42_members")), {}, "{}").status, 404);
    EXPECT_EQ(fixtures.secrets()->secret(QString()), QStringLiteral("preview"));

    const QHash<QString, QString> only{{QStringLiteral("QUENLARK_PREVIEW_FIXTURES"), dir.path()}};
    EXPECT_FALSE(PreviewFixtures::fromEnvironment(only));
    QHash<QString, QString> withHome = only;
    withHome.insert(QStringLiteral("QUENLARK_HOME"), QStringLiteral("/h"));
    EXPECT_TRUE(PreviewFixtures::fromEnvironment(withHome));
}

} // namespace
