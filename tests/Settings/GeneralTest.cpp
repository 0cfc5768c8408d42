// The General pane headless: breadcrumbs of the watches folder, the display
// menu keeping an unplugged screen, the update line, the placement written
// where the bar reads it, sharing, and a scroll request taken once.
#include "Settings/Connectors/RecommendedMonitorsOffer.h"
#include "Settings/General/GeneralPaneModel.h"
#include "Settings/Navigation/SettingsNavigation.h"

#include "Connectors/ConnectorUsage.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Registry/BuildProviders.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Empty parts vanish, so leading, doubled and trailing slashes add nothing and "/" gives an empty
// list. Five parts, as in /srv/a/b/c/watches, lose srv and a to a single ellipsis, while the three
// parts of ~/.quenlark/watches stay whole.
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

// Flattens each menu entry to "value=label", so one list comparison covers values, labels and
// order. The main display has an empty value and therefore reads "=Main display".
QStringList generalLabels(const QVariantList &options)
{
    QStringList labels;
    for (const QVariant &option : options)
        labels << option.toMap().value(u"value"_s).toString() + u"="_s + option.toMap().value(u"label"_s).toString();
    return labels;
}

TEST(GeneralRules, TheDisplayMenuKeepsAScreenThatIsNotConnected)
{
    // What is stored and what is shown can differ: the first screen is chosen by DEL/U2720Q/7 but
    // labelled DP-1.
    const QList<GeneralRules::Display> screens{{u"DEL/U2720Q/7"_s, u"DP-1"_s}, {u"HDMI-1"_s, u"HDMI-1"_s}};
    EXPECT_EQ(generalLabels(GeneralRules::displayOptions(screens, QString())),
              (QStringList{u"=Main display"_s, u"DEL/U2720Q/7=DP-1"_s, u"HDMI-1=HDMI-1"_s}));
    // A chosen screen that is connected adds no entry: the main display and two screens make 3.
    EXPECT_EQ(generalLabels(GeneralRules::displayOptions(screens, u"HDMI-1"_s)).size(), 3);
    // A chosen screen that is missing from the list gets its own entry at the end, so the menu can
    // still show the choice.
    EXPECT_EQ(generalLabels(GeneralRules::displayOptions(screens, u"gone"_s)).last(), u"gone=A display not connected"_s);
}

TEST(GeneralRules, TheUpdateLineAndFooterFollowTheBuild)
{
    // With updates off, the time of a check is ignored, even a valid one.
    EXPECT_EQ(GeneralRules::checkedLine(false, QDateTime::currentDateTimeUtc()), u"Updates are off in this build"_s);
    EXPECT_EQ(GeneralRules::checkedLine(true, std::nullopt), u"Not checked yet"_s);
    // Just the start is compared, so the test does not depend on how the date and time are written
    // out.
    EXPECT_TRUE(GeneralRules::checkedLine(true, QDateTime(QDate(2026, 12, 1), QTime(9, 30), QTimeZone::utc()))
                    .startsWith(u"Last checked "_s));
    EXPECT_EQ(GeneralRules::updatesFooter(false, u"example.org"_s),
              u"A development build does not update itself: an update carries Quenlark, not Quenlark Dev."_s);
    EXPECT_EQ(GeneralRules::updatesFooter(true, u"example.org"_s),
              u"Quenlark checks example.org for a new version, and installs only what it signed."_s);
    EXPECT_TRUE(GeneralRules::islandFooter(u"Ctrl+Alt+I"_s).contains(u"Inbox (Ctrl+Alt+I from any app)"_s));
}

// A started watch center with its files in a temporary folder. The folder is declared first
// because defaults builds its path from it, and so that it is removed after the center has been
// destroyed.
struct GeneralHome {
    QTemporaryDir home;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(home.filePath(u"defaults.ini"_s), QSettings::IniFormat);
    std::unique_ptr<WatchCenter> center;
    GeneralHome()
    {
        AppPaths paths;
        // Nested on purpose: seen from the home folder this is ~, a, b, c, watches, five parts,
        // enough for the breadcrumbs to be shortened.
        paths.watches = home.filePath(u"a/b/c/watches"_s);
        paths.stateFile = home.filePath(u"state/state.json"_s);
        // QTemporaryDir makes just the top folder, so the folders for the watches and the state
        // file are created before the center starts.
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
    // The displays function captures this list by reference, so clearing it later is how the test
    // unplugs the screen.
    QList<GeneralRules::Display> screens{{u"DP-1"_s, u"DP-1"_s}};
    GeneralPaneModel::Options options;
    options.defaults = h.defaults;
    // The temporary folder plays the user's home, which is why the watches path below begins with
    // ~.
    options.home = h.home.path();
    options.displays = [&screens] { return screens; };
    // Kept in a variable as well as handed to the usage, so the test can read back what the usage
    // stored.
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
    // Reads through a second QSettings on the same file, so the check rests on the stored key and
    // not on what the pane remembers. Qt shares unsaved changes between such objects within a
    // process, so no sync() is needed first.
    QSettings reread(h.defaults->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value(u"notchEdge"_s).toString(), u"top"_s);

    // A picked screen unplugged stays the selected entry.
    pane.setDisplay(u"DP-1"_s);
    screens.clear();
    // Clearing a plain list sends no signal, so the pane has to be told to look again.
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
    // Starts in the Monitors section, so the request for General arrives while another section is
    // current.
    SettingsNavigation navigation(SettingsSection::monitors, MonitorsRoute::list(), ConnectorsRoute::list());
    GeneralPaneModel pane(*h.center, &navigation, GeneralPaneModel::Options{});
    int requested = 0;
    QObject::connect(&pane, &GeneralPaneModel::anchorRequested, [&requested] { ++requested; });
    navigation.apply(SettingsRequest::General{GeneralAnchor::updates});
    // Read without running an event loop: apply() has to raise the signal before it returns.
    EXPECT_EQ(requested, 1);
    // Taking the anchor also clears it. The second call gives an empty string, and the navigation
    // holds no anchor afterwards, so the same request cannot scroll the pane twice.
    EXPECT_EQ(pane.takeAnchor(), u"updates"_s);
    EXPECT_EQ(pane.takeAnchor(), QString());
    EXPECT_FALSE(navigation.generalAnchor().has_value());
}

} // namespace

namespace {

// A watch center over a real registry with one local-dev connector, whose
// provider has recommended examples.
struct RecommendedHome {
    // Declared before center, so the folder is still there while the center is being destroyed.
    QTemporaryDir home;
    std::unique_ptr<WatchCenter> center;
    // An empty path means a watches folder inside home. The constructor does not create the
    // watches folder itself, so a caller may pass a path where none can be made.
    explicit RecommendedHome(const QString &watches)
    {
        const LocalConnectorStore store(home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
        // Stored before the center starts, so the registry built from this store already has a
        // connector to offer monitors for.
        store.add(StoredConnector{u"localdev"_s, u"laptop"_s, {}, true, std::nullopt}, std::nullopt);
        AppPaths paths;
        paths.watches = watches.isEmpty() ? home.filePath(u"watches"_s) : watches;
        paths.stateFile = home.filePath(u"state/state.json"_s);
        QDir().mkpath(home.filePath(u"state"_s));
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(home.filePath(u"d.ini"_s), QSettings::IniFormat);
        // Captures the store by value: the local one is gone when the constructor returns, while
        // the function lives on in the center's services.
        services.registry = [store] {
            return ConnectorProviders::registry(ProviderServices{store, nullptr, nullptr, nullptr, nullptr, nullptr});
        };
        // With timers off, a test calls tick() at the point where it wants the center to look
        // again.
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
    }
    QList<Connector> connectors() const { return center->makeRegistry().connectors(); }
};

TEST(RecommendedMonitorsOffer, OffersAddsRemembersAndConfirms)
{
    // The message depends on both fields: a count alone, a reason alone when nothing was added, or
    // the count followed by the reason when adding stopped partway. A count of 1 takes the
    // singular.
    EXPECT_EQ((RecommendedMonitors::Outcome{1, std::nullopt}).message(), u"Added 1 monitor"_s);
    EXPECT_EQ((RecommendedMonitors::Outcome{3, std::nullopt}).message(), u"Added 3 monitors"_s);
    EXPECT_EQ((RecommendedMonitors::Outcome{0, u"No room."_s}).message(), u"No room."_s);
    EXPECT_EQ((RecommendedMonitors::Outcome{1, u"No room."_s}).message(), u"Added 1 monitor, then stopped: No room."_s);

    RecommendedHome h{QString()};
    RecommendedMonitorsOffer offer(*h.center);
    offer.setConnectors({});
    EXPECT_EQ(offer.state(), QString()); // no connectors: nothing drawn
    offer.setConnectors(h.connectors());
    ASSERT_EQ(offer.state(), u"offer"_s);
    EXPECT_EQ(offer.providers(), QStringList{u"localdev"_s});
    EXPECT_TRUE(offer.title().startsWith(u"Recommended for "_s));
    EXPECT_TRUE(offer.detail().endsWith(u", ready to run and yours to change."_s));
    const qsizetype offered = RecommendedMonitors::offered(*h.center, h.connectors()).size();
    // The number is asked for instead of written down, so the set of examples may change. At least
    // two are required because the texts expected below use the plural.
    ASSERT_GE(offered, 2);
    EXPECT_EQ(offer.buttonText(), u"Add "_s + QString::number(offered) + u" Recommended Monitors"_s);

    offer.addAll();
    EXPECT_EQ(offer.state(), u"added"_s);
    EXPECT_EQ(offer.title(), u"Added "_s + QString::number(offered) + u" monitors"_s);
    EXPECT_EQ(offer.detail(), u"They check on their own from now on. Change or pause them any time in Monitors."_s);
    // Each added monitor is a .sql file of its own, so the files and the remembered additions must
    // both match the number offered.
    EXPECT_EQ(QDir(h.center->paths().watches).entryList({u"*.sql"_s}, QDir::Files).size(), offered);
    EXPECT_EQ(h.center->addedRecommended().size(), offered);
    // Once added, never offered again, even after the files are deleted.
    for (const QString &file : QDir(h.center->paths().watches).entryList({u"*.sql"_s}, QDir::Files))
        QFile::remove(QDir(h.center->paths().watches).filePath(file));
    // The files were removed directly, so the center gets a pass to notice. The record of
    // additions is what keeps the offer empty now.
    h.center->tick();
    EXPECT_TRUE(RecommendedMonitors::offered(*h.center, h.connectors()).isEmpty());
    // With nothing left to add, the result is nullopt and not an outcome with a count of 0.
    EXPECT_EQ(RecommendedMonitors::add(*h.center, h.connectors()), std::nullopt);
}

TEST(RecommendedMonitorsOffer, IsWorkedOutAgainWhenTheMonitorsChangeNotAtEveryCheck)
{
    RecommendedHome h{QString()};
    RecommendedMonitorsOffer offer(*h.center);
    offer.setConnectors(h.connectors());
    // Taken before the save below, as the starting point for what should remain.
    const QList<RecommendedMonitors::Recommendation> first = RecommendedMonitors::offered(*h.center, h.connectors());
    ASSERT_GE(first.size(), 2);
    // Attached after setConnectors(), so the signals of the first calculation are not counted.
    QSignalSpy spy(&offer, &RecommendedMonitorsOffer::changed);

    // Every check tells the items changed; the monitors did not.
    for (int check = 0; check < 3; ++check)
        Q_EMIT h.center->itemsChanged();
    EXPECT_EQ(spy.count(), 0);

    // One of the offered monitors written by hand is no longer offered.
    const MonitorDraft &draft = first.first().draft;
    h.center->save(draft.fileText(), draft.name, std::nullopt, std::nullopt);
    h.center->tick();
    // At least one signal, since save() and tick() may each lead to one.
    EXPECT_GE(spy.count(), 1);
    // One monitor now exists, so one fewer is offered. If two were offered at first, one is left
    // and the button turns to the singular.
    const qsizetype left = first.size() - 1;
    EXPECT_EQ(offer.buttonText(), left == 1 ? u"Add 1 Recommended Monitor"_s
                                            : u"Add "_s + QString::number(left) + u" Recommended Monitors"_s);
}

TEST(RecommendedMonitorsOffer, AFailedSaveSaysWhyAndKeepsTheOffer)
{
    // Declared before h, so the path the center was given outlives the center.
    QTemporaryDir blocked;
    // The watches folder's place is taken by a file: no monitor can be written.
    const QString watches = blocked.filePath(u"watches"_s);
    // Opening for writing creates the file, and closing it leaves an empty file holding the name,
    // so no folder can be created there.
    QFile file(watches);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    RecommendedHome h(watches);
    RecommendedMonitorsOffer offer(*h.center);
    offer.setConnectors(h.connectors());
    // The offer is made even though the folder cannot be used; the failure shows when adding is
    // tried.
    ASSERT_EQ(offer.state(), u"offer"_s);
    offer.addAll();
    ASSERT_TRUE(offer.outcome().has_value());
    // Nothing was added, so the state goes back to "offer" and not to "added", and the reason
    // takes the place of the usual detail text. The center records no additions either, which
    // would otherwise keep these monitors from being offered again.
    EXPECT_EQ(offer.outcome()->added, 0);
    EXPECT_TRUE(offer.outcome()->problem.has_value());
    EXPECT_EQ(offer.state(), u"offer"_s);
    EXPECT_TRUE(offer.isProblem());
    EXPECT_EQ(offer.detail(), *offer.outcome()->problem);
    EXPECT_TRUE(h.center->addedRecommended().isEmpty());
}

} // namespace
