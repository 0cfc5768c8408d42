// The dashboards' model over fake inputs: a fixed clock, a worker the test
// runs by hand (so results can finish in any order), and QSettings in a
// temporary folder.
#include "Dashboards/DashboardsModel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QDateTime modelNow(QDate(2026, 12, 16), QTime(9, 0), QTimeZone::utc());

WatchAlert alertOf(const QString &watch, const QDateTime &detected)
{
    return WatchAlert::make(QUuid::createUuid(), watch, watch, detected, AlertRule::newRows(), 1, 1, {},
                            std::nullopt, std::nullopt, std::nullopt);
}

class DashboardsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        alerts = {alertOf(QStringLiteral("a.sql"), modelNow.addSecs(-3600))};
        monitors = {{QStringLiteral("a.sql"), QStringLiteral("Alpha"), QStringLiteral("postgres"), std::nullopt},
                    {QStringLiteral("b.sql"), QStringLiteral("beta"), QStringLiteral("postgres"), QStringLiteral("Prod")},
                    {QStringLiteral("c.sql"), QStringLiteral("Gamma"), QStringLiteral("github"), std::nullopt}};
    }

    void attach(DashboardsModel &model)
    {
        DashboardsModel::Source source;
        source.alerts = [this] { return alerts; };
        source.monitors = [this] { return monitors; };
        source.checks = [](const QDateTime &) { return QList<CheckRecord>(); };
        source.defaultConnectors = [] {
            return std::function<QHash<QString, QString>()>(
                [] { return QHash<QString, QString>{{QStringLiteral("postgres"), QStringLiteral("shop")}}; });
        };
        DashboardsModel::Environment environment;
        environment.now = [] { return modelNow; };
        environment.calendar = [] { return DashboardCalendar::make(QTimeZone("Europe/Berlin"), 2); };
        environment.background = [this](std::function<void()> work) { queue.append(std::move(work)); };
        environment.defaults = defaults;
        model.attach(source, environment);
    }

    // Runs the queued worker `index` and delivers what it posted.
    void finish(qsizetype index)
    {
        auto work = queue.takeAt(index);
        work();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults;
    QList<WatchAlert> alerts;
    QList<DashboardsModel::Monitor> monitors;
    QList<std::function<void()>> queue;
};

} // namespace

TEST_F(DashboardsModelTest, StartsOnTheStoredPeriodOrAWeek)
{
    for (const auto &[stored, expected] : QList<std::pair<QString, QString>>{
             {QString(), u"7d"_qs}, {u"30d"_qs, u"30d"_qs}, {u"1w"_qs, u"7d"_qs}, {u"24h"_qs, u"24h"_qs}}) {
        if (stored.isNull())
            defaults->remove(u"dashboardPeriod"_qs);
        else
            defaults->setValue(u"dashboardPeriod"_qs, stored);
        DashboardsModel model;
        attach(model);
        EXPECT_EQ(model.period(), expected) << stored.toStdString();
        EXPECT_EQ(model.started(), 1);
    }
}

TEST_F(DashboardsModelTest, AStaleRefreshNeverReplacesANewerOne)
{
    DashboardsModel model;
    attach(model);
    ASSERT_EQ(queue.size(), 1);
    finish(0);
    ASSERT_TRUE(model.ready());
    EXPECT_FALSE(model.isUpdating());

    // Two refreshes while the first is still running; the workers end in the
    // opposite order.
    model.setPeriod(u"30d"_qs);
    EXPECT_TRUE(model.isUpdating());
    EXPECT_EQ(defaults->value(u"dashboardPeriod"_qs).toString(), u"30d"_qs);
    model.setPeriod(u"24h"_qs);
    ASSERT_EQ(queue.size(), 2);
    // The second one's worker runs first and publishes.
    auto later = queue.takeAt(1);
    later();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.dashboard()->period, DashboardPeriod::day);
    EXPECT_FALSE(model.isUpdating());
    const quint64 shown = model.shownGeneration();
    // The first one's worker ends after it (it would have been cancelled;
    // run it anyway, as a worker that had already computed would).
    auto earlier = queue.takeAt(0);
    earlier();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.dashboard()->period, DashboardPeriod::day) << "the stale month stays unpublished";
    EXPECT_EQ(model.shownGeneration(), shown);
    EXPECT_FALSE(model.isUpdating());
}

TEST_F(DashboardsModelTest, AResultThatLandsAfterANewerRefreshStartedIsDropped)
{
    // The case a single cancellation check after computing misses: the
    // worker passed its check and posted; a refresh starts before the post
    // is delivered.
    DashboardsModel model;
    attach(model);
    finish(0);
    model.setPeriod(u"30d"_qs);
    queue.takeAt(0)(); // computed and posted, not yet delivered
    model.setPeriod(u"24h"_qs);
    QCoreApplication::processEvents(); // the month's result arrives modelNow
    EXPECT_EQ(model.dashboard()->period, DashboardPeriod::week) << "the month was superseded before it arrived";
    EXPECT_TRUE(model.isUpdating());
    finish(0);
    EXPECT_EQ(model.dashboard()->period, DashboardPeriod::day);
    EXPECT_FALSE(model.isUpdating());
}

TEST_F(DashboardsModelTest, SameValuesComputeNothingAndBurstsCoalesce)
{
    DashboardsModel model;
    attach(model);
    finish(0);
    model.setPeriod(u"7d"_qs);
    model.setFilter({});
    EXPECT_EQ(model.started(), 1);
    EXPECT_FALSE(model.isUpdating());
    // Three changes inside the debounce: one undimmed computation when the
    // timer fires (fired by hand here, not waited for).
    alerts.append(alertOf(u"b.sql"_qs, modelNow.addSecs(-60)));
    model.changed();
    model.changed();
    model.changed();
    EXPECT_TRUE(model.debounceTimer().isActive());
    EXPECT_EQ(model.debounceTimer().interval(), 400);
    EXPECT_EQ(model.started(), 1);
    model.flushChanges();
    EXPECT_EQ(model.started(), 2);
    EXPECT_FALSE(model.isUpdating()) << "automatic refreshes do not dim";
    finish(0);
    EXPECT_EQ(model.dashboard()->raised.current, 2);
}

TEST_F(DashboardsModelTest, ProvidersAndConnectorsForTheMenus)
{
    monitors.append({u"x.sql"_qs, u"Unknown one"_qs, u"other"_qs, std::nullopt});
    monitors.append({u"d.sql"_qs, u"Delta"_qs, u"postgres"_qs, u"Alpha"_qs});
    monitors.append({u"e.sql"_qs, u"Echo"_qs, u"postgres"_qs, u"beta"_qs});
    monitors.append({u"f.sql"_qs, u"Fox"_qs, u"postgres"_qs, u"beta"_qs});
    DashboardsModel model;
    EXPECT_TRUE(model.providers().isEmpty());
    EXPECT_TRUE(model.connectors().isEmpty());
    attach(model);
    finish(0);
    EXPECT_EQ(model.providers(), (QStringList{u"github"_qs, u"postgres"_qs}));
    QStringList names;
    for (const auto &c : model.connectors())
        names.append(c.provider + u'/' + c.name);
    EXPECT_EQ(names, (QStringList{u"github/Default"_qs, u"postgres/Alpha"_qs, u"postgres/beta"_qs, u"postgres/Prod"_qs,
                                  u"postgres/shop"_qs}));
    // Picking a connector sets both fields; picking a provider clears it.
    model.chooseConnector(3);
    EXPECT_EQ(model.filter(), (DashboardFilter{u"postgres"_qs, u"beta"_qs}));
    model.chooseProvider(u"github"_qs);
    EXPECT_EQ(model.filter(), (DashboardFilter{u"github"_qs, std::nullopt}));
    EXPECT_EQ(model.connectors().size(), 1);
    model.chooseProvider(QString());
    EXPECT_EQ(model.filter(), DashboardFilter());
}

TEST_F(DashboardsModelTest, ClosingWhileComputingPublishesNothing)
{
    auto model = std::make_unique<DashboardsModel>();
    attach(*model);
    auto work = queue.takeAt(0);
    model.reset();
    work();
    QCoreApplication::processEvents();
    SUCCEED();
}
