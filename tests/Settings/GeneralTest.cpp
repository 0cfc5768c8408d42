// The General pane headless: breadcrumbs of the watches folder, the display
// menu keeping an unplugged screen, the update line, the placement written
// where the bar reads it, sharing, and a scroll request taken once.
#include "Settings/General/GeneralPaneModel.h"
#include "Settings/Navigation/SettingsNavigation.h"

#include "Connectors/ConnectorUsage.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(GeneralRules, PathsShowTheirLastThreePartsBehindAnEllipsis)
{
    const struct {
        QString path;
        QStringList parts;
    } rows[] = {
        {u"~/.quenlark/watches"_s, {u"~"_s, u".quenlark"_s, u"watches"_s}},
        {u"/srv/a/b/c/watches"_s, {u"…"_s, u"b"_s, u"c"_s, u"watches"_s}},
        {u"/watches"_s, {u"watches"_s}},
        {u"//a//b/"_s, {u"a"_s, u"b"_s}},
        {u"/"_s, {}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(GeneralRules::pathParts(row.path), row.parts) << row.path.toStdString();
}

QStringList generalLabels(const QVariantList &options)
{
    QStringList labels;
    for (const QVariant &option : options)
        labels << option.toMap().value(u"value"_s).toString() + u"="_s + option.toMap().value(u"label"_s).toString();
    return labels;
}

TEST(GeneralRules, TheDisplayMenuKeepsAScreenThatIsNotConnected)
{
    const QList<GeneralRules::Display> screens{{u"DEL/U2720Q/7"_s, u"DP-1"_s}, {u"HDMI-1"_s, u"HDMI-1"_s}};
    EXPECT_EQ(generalLabels(GeneralRules::displayOptions(screens, QString())),
              (QStringList{u"=Main display"_s, u"DEL/U2720Q/7=DP-1"_s, u"HDMI-1=HDMI-1"_s}));
    EXPECT_EQ(generalLabels(GeneralRules::displayOptions(screens, u"HDMI-1"_s)).size(), 3);
    EXPECT_EQ(generalLabels(GeneralRules::displayOptions(screens, u"gone"_s)).last(), u"gone=A display not connected"_s);
}

TEST(GeneralRules, TheUpdateLineAndFooterFollowTheBuild)
{
    EXPECT_EQ(GeneralRules::checkedLine(false, QDateTime::currentDateTimeUtc()), u"Updates are off in this build"_s);
    EXPECT_EQ(GeneralRules::checkedLine(true, std::nullopt), u"Not checked yet"_s);
    EXPECT_TRUE(GeneralRules::checkedLine(true, QDateTime(QDate(2026, 12, 1), QTime(9, 30), QTimeZone::utc()))
                    .startsWith(u"Last checked "_s));
    EXPECT_EQ(GeneralRules::updatesFooter(false, u"example.org"_s),
              u"A development build does not update itself: an update carries Quenlark, not Quenlark Dev."_s);
    EXPECT_EQ(GeneralRules::updatesFooter(true, u"example.org"_s),
              u"Quenlark checks example.org for a new version, and installs only what it signed."_s);
    EXPECT_TRUE(GeneralRules::islandFooter(u"Ctrl+Alt+I"_s).contains(u"Inbox (Ctrl+Alt+I from any app)"_s));
}

struct GeneralHome {
    QTemporaryDir home;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(home.filePath(u"defaults.ini"_s), QSettings::IniFormat);
    std::unique_ptr<WatchCenter> center;
    GeneralHome()
    {
        AppPaths paths;
        paths.watches = home.filePath(u"a/b/c/watches"_s);
        paths.stateFile = home.filePath(u"state/state.json"_s);
        QDir().mkpath(paths.watches);
        QDir().mkpath(home.filePath(u"state"_s));
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = defaults;
        services.registry = [] { return ConnectorRegistry(); };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
    }
};

TEST(GeneralPane, PlacementIsWrittenWhereTheBarReadsItAndSharingThroughTheUsage)
{
    GeneralHome h;
    SettingsNavigation navigation(SettingsSection::general, MonitorsRoute::list(), ConnectorsRoute::list());
    QList<GeneralRules::Display> screens{{u"DP-1"_s, u"DP-1"_s}};
    GeneralPaneModel::Options options;
    options.defaults = h.defaults;
    options.home = h.home.path();
    options.displays = [&screens] { return screens; };
    const auto preferences = std::make_shared<SettingsPreferences>(h.home.filePath(u"usage.ini"_s));
    options.usage = std::make_shared<ConnectorUsage>(AppIdentity::current(), u"1.0"_s, preferences, nullptr);
    int opened = 0;
    options.openFolder = [&opened] { ++opened; };
    GeneralPaneModel pane(*h.center, &navigation, options);

    EXPECT_EQ(pane.watchesPath(), u"~/a/b/c/watches"_s);
    EXPECT_EQ(pane.watchesParts(), (QStringList{u"…"_s, u"b"_s, u"c"_s, u"watches"_s}));
    pane.showFolder();
    EXPECT_EQ(opened, 1);

    // The edge: "right" until one is stored; an unknown value is refused.
    EXPECT_EQ(pane.edge(), u"right"_s);
    pane.setEdge(u"top"_s);
    pane.setEdge(u"middle"_s);
    EXPECT_EQ(pane.edge(), u"top"_s);
    QSettings reread(h.defaults->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value(u"notchEdge"_s).toString(), u"top"_s);

    // A picked screen unplugged stays the selected entry.
    pane.setDisplay(u"DP-1"_s);
    screens.clear();
    pane.refreshDisplays();
    EXPECT_EQ(pane.display(), u"DP-1"_s);
    EXPECT_EQ(generalLabels(pane.displayOptions()), (QStringList{u"=Main display"_s, u"DP-1=A display not connected"_s}));

    // Sharing: off until turned on; answering marks the invitation answered.
    EXPECT_FALSE(pane.sharing());
    pane.setSharing(true);
    EXPECT_TRUE(pane.sharing());
    EXPECT_TRUE(preferences->boolForKey(ConnectorUsage::invitationKey));
    pane.setSharing(false);
    EXPECT_FALSE(pane.sharing());

    // No update controller: updates are off, nothing to check.
    EXPECT_FALSE(pane.canCheckUpdates());
    EXPECT_EQ(pane.checkedLine(), u"Updates are off in this build"_s);
}

TEST(GeneralPane, AScrollRequestIsTakenOnce)
{
    GeneralHome h;
    SettingsNavigation navigation(SettingsSection::monitors, MonitorsRoute::list(), ConnectorsRoute::list());
    GeneralPaneModel pane(*h.center, &navigation, GeneralPaneModel::Options{});
    int requested = 0;
    QObject::connect(&pane, &GeneralPaneModel::anchorRequested, [&requested] { ++requested; });
    navigation.apply(SettingsRequest::General{GeneralAnchor::updates});
    EXPECT_EQ(requested, 1);
    EXPECT_EQ(pane.takeAnchor(), u"updates"_s);
    EXPECT_EQ(pane.takeAnchor(), QString());
    EXPECT_FALSE(navigation.generalAnchor().has_value());
}

} // namespace
