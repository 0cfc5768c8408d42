/*
 * Turns a period, a filter and copied inputs into one dashboard, and keeps the view map and menu
 * options that QML reads. Setting a center builds a source and an environment and attaches them,
 * which starts the first refresh; until then change signals and refreshes do nothing. Center
 * signals and the minute tick go through the debounce timer, while a new period or filter
 * refreshes at once. Each refresh copies state here, computes through the background function and
 * returns by a queued call to publish, which replaces the dashboard, names and view together on
 * the main thread.
 */
#include "Dashboards/DashboardsModel.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Connectors.h"
#include "Dashboards/DashboardKit.h"
#include "Settings/Models/SettingsPaneModel.h"
#include "Settings/Navigation/SettingsNavigation.h"
#include "Watch/CheckLog.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QThreadPool>

namespace {

const QString periodKey = QStringLiteral("dashboardPeriod");

// An id missing from the provider order gets the list's size as its rank, one past the last valid
// index, so it sorts after the listed ones.
qsizetype providerRank(const QString &id)
{
    const qsizetype at = Metrics::providerOrder().indexOf(id);
    return at < 0 ? Metrics::providerOrder().size() : at;
}

} // namespace

DashboardsModel::DashboardsModel(QObject *parent) : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    // Passes false so that refreshes from data changes leave isUpdating alone; only a user's
    // choice raises it.
    connect(&m_debounce, &QTimer::timeout, this, [this] { refresh(false); });
    m_tick.setInterval(tickMs);
    // The tick goes through the debounce too, so it merges with a waiting burst instead of
    // starting a second computation. It is needed because the period's windows move with the clock
    // even when no data changes.
    connect(&m_tick, &QTimer::timeout, this, &DashboardsModel::changed);
}

DashboardsModel::~DashboardsModel()
{
    // A computation still running finds the model gone and publishes nothing.
    if (m_cancel)
        m_cancel->store(true);
}

QObject *DashboardsModel::center() const { return m_center; }

// Builds closures that are called on later refreshes, when the center may be gone. Those that
// reach it go through a guarded pointer and give empty results once it has been destroyed.
DashboardsModel::Source DashboardsModel::sourceOf(WatchCenter &center)
{
    Source source;
    QPointer<WatchCenter> guard(&center);
    source.alerts = [guard] { return guard ? guard->alerts() : QList<WatchAlert>(); };
    source.monitors = [guard] {
        QList<Monitor> monitors;
        if (guard)
            for (const WatchCenter::Item &item : guard->items())
                monitors.append({item.id, item.name, item.provider, item.connection});
        return monitors;
    };
    // The path is copied now, so reading the trim mark later doesn't touch the center.
    const QString alertsFile = center.paths().alertsFile();
    source.alertsTrimmedThrough = [alertsFile] { return AlertStore::readTrimmedThrough(alertsFile); };
    // The check log is shared with the center for the application's life and
    // is safe to read from any thread.
    CheckLog *log = &center.checkLog();
    source.checkDays = [log](const QDateTime &since) { return log->digests(since); };
    source.checkLogStart = [log] { return log->earliest(); };
    // Works in two steps because of the threads: the outer call asks the center for a registry on
    // the main thread, and the function it returns owns a copy of that registry, so the worker can
    // run it without the center.
    source.defaultConnectors = [guard]() -> std::function<QHash<QString, QString>()> {
        if (!guard)
            return [] { return QHash<QString, QString>(); };
        const ConnectorRegistry registry = guard->makeRegistry();
        return [registry] {
            QHash<QString, QString> defaults;
            for (const Connector &connector : registry.connectors())
                if (connector.isDefault && !defaults.contains(connector.provider))
                    defaults.insert(connector.provider, connector.name);
            return defaults;
        };
    };
    source.providerNames = [guard] {
        QHash<QString, QString> names;
        if (guard) {
            // The registry lives as long as the loop: its list of providers is its own.
            const auto registry = guard->makeRegistry();
            for (const auto &provider : registry.providers())
                names.insert(provider->id(), provider->name());
        }
        return names;
    };
    return source;
}

void DashboardsModel::setCenter(QObject *object)
{
    if (m_center == object)
        return;
    m_center = object;
    Q_EMIT centerChanged();
    auto *center = qobject_cast<WatchCenter *>(object);
    if (!center)
        return;
    // Drops the connections to the previous center, so its signals no longer trigger refreshes of
    // a model that reads from another one.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections = {connect(center, &WatchCenter::alertsChanged, this, &DashboardsModel::changed),
                     connect(center, &WatchCenter::itemsChanged, this, &DashboardsModel::changed),
                     connect(center, &WatchCenter::checkLogged, this, &DashboardsModel::changed)};
    Environment environment;
    environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    environment.calendar = [] { return DashboardCalendar::current(); };
    environment.background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    environment.defaults = center->defaults();
    attach(sourceOf(*center), std::move(environment));
}

// Takes the inputs, restores the stored period and starts the first refresh. m_attached has to be
// set before that call, since refresh returns at once without it.
void DashboardsModel::attach(Source source, Environment environment)
{
    m_source = std::move(source);
    m_environment = std::move(environment);
    m_attached = true;
    if (m_environment.defaults) {
        const auto stored = DashboardPeriods::fromRawValue(m_environment.defaults->value(periodKey).toString());
        // A stored value that names no period falls back to the week.
        m_period = stored.value_or(DashboardPeriod::week);
        Q_EMIT periodChanged();
    }
    m_tick.start();
    refresh(false);
}

// Starting a running timer restarts it, so the wait counts from the last change: changes at 0 and
// 300 ms give one refresh at 700 ms.
void DashboardsModel::changed()
{
    if (m_attached)
        m_debounce.start();
}

void DashboardsModel::flushChanges()
{
    if (!m_debounce.isActive())
        return;
    // Stopping the timer first keeps the same changes from causing a second refresh when it would
    // have run out.
    m_debounce.stop();
    refresh(false);
}

void DashboardsModel::setPeriod(const QString &raw)
{
    const auto period = DashboardPeriods::fromRawValue(raw);
    // Text that names no period is ignored, and so is the current period, so neither rewrites the
    // setting nor starts a computation.
    if (!period || *period == m_period)
        return;
    m_period = *period;
    if (m_environment.defaults)
        m_environment.defaults->setValue(periodKey, raw);
    Q_EMIT periodChanged();
    refresh(true);
}

void DashboardsModel::setFilter(const DashboardFilter &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    // The connector menu depends on the filter as well as on the dashboard, so its entries and
    // selection change now, before the new figures arrive.
    Q_EMIT optionsChanged();
    refresh(true);
}

void DashboardsModel::chooseProvider(const QString &provider)
{
    // Starts from an empty filter, so changing the provider also clears the connector, which
    // belonged to the earlier choice.
    DashboardFilter filter;
    if (!provider.isEmpty())
        filter.provider = provider;
    setFilter(filter);
}

// Takes the position shown in connectorOptions, where 0 stands for all, so entry 3 is choices[2].
// Both methods read the same connectors() list, and its order has to stay the same for both. An
// index outside the list acts like 0 and keeps the provider.
void DashboardsModel::chooseConnector(int index)
{
    const QList<ConnectorChoice> choices = connectors();
    if (index <= 0 || index > choices.size()) {
        setFilter({m_filter.provider, std::nullopt});
        return;
    }
    const ConnectorChoice &choice = choices[index - 1];
    // Sets the provider along with the name, because connectors of two providers may share a name.
    // If the menu listed all providers before, it then narrows to this one and its positions
    // shift.
    setFilter({choice.provider, choice.name});
}

// Starts one computation that replaces any earlier one. Called on the main thread; nothing in the
// worker's closure reads the model's members, so a later change of period or filter can't alter a
// run under way.
void DashboardsModel::refresh(bool dimming)
{
    if (!m_attached)
        return;
    if (m_cancel)
        m_cancel->store(true);
    // Each run gets its own flag; resetting a shared one would revive the run just cancelled. The
    // worker holds a reference, so the flag outlives the model if need be.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // A refresh without dimming leaves a raised flag up. If it overtakes a dimming one, its own
    // publish lowers the flag.
    if (dimming && !m_isUpdating) {
        m_isUpdating = true;
        Q_EMIT isUpdatingChanged();
    }
    const quint64 generation = ++m_generation;
    ++m_started;

    // Copies taken here, on the main thread.
    Metrics::Inputs in;
    in.period = m_period;
    in.filter = m_filter;
    in.alerts = m_source.alerts ? m_source.alerts() : QList<WatchAlert>();
    in.alertLimit = alertLimit;
    in.alertsTrimmedThrough = m_source.alertsTrimmedThrough ? m_source.alertsTrimmedThrough() : std::nullopt;
    const QList<Monitor> monitors = m_source.monitors ? m_source.monitors() : QList<Monitor>();
    // Only makes the lookup here; the worker calls it.
    auto defaults = m_source.defaultConnectors ? m_source.defaultConnectors()
                                               : std::function<QHash<QString, QString>()>();
    const QHash<QString, QString> names = m_source.providerNames ? m_source.providerNames() : QHash<QString, QString>();
    auto checks = m_source.checks;
    auto checkDays = m_source.checkDays;
    auto checkLogStart = m_source.checkLogStart;
    auto now = m_environment.now ? m_environment.now : [] { return QDateTime::currentDateTimeUtc(); };
    auto calendar = m_environment.calendar ? m_environment.calendar : [] { return DashboardCalendar::current(); };
    const auto cancel = m_cancel;
    QPointer<DashboardsModel> self(this);

    auto work = [in = std::move(in), monitors, defaults = std::move(defaults), names, checks, checkDays, checkLogStart, now,
                 calendar, cancel, self, generation]() mutable {
        // Cancelling is checked before the work and after the figures are done, not during it: a
        // run already computing finishes, and its result is then dropped.
        if (cancel->load())
            return;
        in.defaultConnectors = defaults ? defaults() : QHash<QString, QString>();
        // Clock and calendar are read once per run, so the windows and the figures rest on the
        // same moment.
        in.now = now();
        in.calendar = calendar();
        // The log is read from the start of the previous window, not the current one, so the
        // inputs cover both periods.
        const DashboardWindows windows = DashboardWindows::of(in.period, in.now, in.calendar);
        if (checkDays) {
            in.checkDays = checkDays(windows.previous.start);
            in.checkDaysSince = windows.previous.start;
        } else if (checks) {
            in.checks = checks(windows.previous.start);
        }
        in.checkLogStart = checkLogStart ? checkLogStart() : std::nullopt;
        // Has to follow the lookup of the defaults, which are used to name each monitor's
        // connector.
        for (const Monitor &m : monitors)
            in.monitors.append({m.id, m.name, m.provider,
                                MonitorInfo::connectorNamed(m.connection, m.provider, in.defaultConnectors), true});
        Dashboard dashboard = Metrics::dashboard(in);
        if (cancel->load())
            return;
        // Posts to the application object because the model may be destroyed while the worker
        // runs. The guarded pointer is tested on the main thread, where the model lives, so it
        // can't vanish between the test and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, dashboard = std::move(dashboard), names]() mutable {
                if (self)
                    self->publish(generation, std::move(dashboard), std::move(names));
            },
            Qt::QueuedConnection);
    };
    // Without a background function the work runs inside this call, but the result is still queued
    // and arrives only when the event loop next runs.
    if (m_environment.background)
        m_environment.background(std::move(work));
    else
        work();
}

void DashboardsModel::publish(quint64 generation, Dashboard dashboard, QHash<QString, QString> names)
{
    // Only the latest refresh publishes: a result that finishes after a
    // newer refresh began is dropped, whatever order the workers end in.
    if (generation != m_generation)
        return;
    m_shownGeneration = generation;
    m_names = std::move(names);
    // Built before the dashboard is moved into the member, since the moved-from value could no
    // longer be read. The signals follow once names, view and dashboard all belong to the same
    // run.
    m_view = DashboardView::build(dashboard, {m_names, alertLimit});
    m_dashboard = std::move(dashboard);
    Q_EMIT dashboardChanged();
    Q_EMIT optionsChanged();
    if (m_isUpdating) {
        m_isUpdating = false;
        Q_EMIT isUpdatingChanged();
    }
}

// Lists the providers that have monitors, in the fixed provider order. An id outside that order is
// left out here, though connectors() still lists its connectors.
QStringList DashboardsModel::providers() const
{
    if (!m_dashboard)
        return {};
    QSet<QString> present;
    for (const MonitorInfo &m : m_dashboard->monitors)
        present.insert(m.provider);
    QStringList out;
    for (const QString &id : Metrics::providerOrder())
        if (present.contains(id))
            out.append(id);
    return out;
}

// Gives each provider and connector pair once, however many monitors use it, limited to the
// filtered provider if there is one.
QList<DashboardsModel::ConnectorChoice> DashboardsModel::connectors() const
{
    if (!m_dashboard)
        return {};
    QList<ConnectorChoice> out;
    for (const MonitorInfo &m : m_dashboard->monitors) {
        if (m.provider == MonitorInfo::unknownProvider)
            continue;
        if (m_filter.provider && *m_filter.provider != m.provider)
            continue;
        const ConnectorChoice choice{m.provider, m.connector};
        if (!out.contains(choice))
            out.append(choice);
    }
    // Sorts by provider rank, then by name without regard to case. Being stable, it keeps names
    // that differ only in case in the order of their monitors.
    std::stable_sort(out.begin(), out.end(), [](const ConnectorChoice &a, const ConnectorChoice &b) {
        const qsizetype ra = providerRank(a.provider), rb = providerRank(b.provider);
        if (ra != rb)
            return ra < rb;
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

QVariantList DashboardsModel::providerOptions() const
{
    QVariantList out{QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), QStringLiteral("All providers")}}};
    for (const QString &id : providers())
        out.append(QVariantMap{{QStringLiteral("value"), id},
                               {QStringLiteral("label"), DashboardWords::providerName(id, m_names)}});
    return out;
}

QVariantList DashboardsModel::connectorOptions() const
{
    QVariantList out{QVariantMap{{QStringLiteral("value"), 0}, {QStringLiteral("label"), QStringLiteral("All connectors")},
                                 {QStringLiteral("selected"), !m_filter.connector.has_value()}}};
    int index = 0;
    for (const ConnectorChoice &c : connectors()) {
        ++index;
        // The provider's name is added only while all providers are listed, where the connector's
        // name alone could be ambiguous.
        const QString label = m_filter.provider
            ? c.name
            : DashboardWords::providerName(c.provider, m_names) + QStringLiteral(" \u00b7 ") + c.name;
        // An unset filter part equals no string, so without a chosen connector only the first
        // entry is selected.
        out.append(QVariantMap{{QStringLiteral("value"), index}, {QStringLiteral("label"), label},
                               {QStringLiteral("selected"), m_filter.provider == c.provider && m_filter.connector == c.name}});
    }
    return out;
}

// Does nothing when the object is no settings pane model or has no navigation yet.
void DashboardsModel::openNewMonitor(QObject *paneModel)
{
    auto *pane = qobject_cast<SettingsPaneModel *>(paneModel);
    if (!pane || !pane->navigation())
        return;
    pane->navigation()->setSection(SettingsSection::monitors);
    pane->navigation()->setMonitorsRoute(MonitorsRoute::choosing());
}

// Gives an empty map until the first dashboard is published, as the other readouts do.
QVariantMap DashboardsModel::timelineReadout(int bucket) const
{
    return m_dashboard ? DashboardView::timelineReadout(*m_dashboard, {m_names, alertLimit}, bucket) : QVariantMap();
}

QVariantMap DashboardsModel::backlogReadout(double fraction) const
{
    if (!m_dashboard)
        return {};
    // A negative fraction stands for no position and passes on an invalid date.
    if (fraction < 0)
        return DashboardView::backlogReadout(*m_dashboard, QDateTime());
    const qint64 start = m_dashboard->windows.current.start.toMSecsSinceEpoch();
    const qint64 end = m_dashboard->windows.current.end.toMSecsSinceEpoch();
    // Maps the fraction linearly onto the current window and clamps it to the ends: 0.25 of an
    // eight-day window is two days after its start, and 1.2 gives the end.
    const qint64 at = start + qint64(double(end - start) * std::clamp(fraction, 0.0, 1.0));
    return DashboardView::backlogReadout(*m_dashboard, QDateTime::fromMSecsSinceEpoch(at, QTimeZone::utc()));
}

QVariantMap DashboardsModel::responseReadout(int bin) const
{
    return m_dashboard ? DashboardView::responseReadout(*m_dashboard, bin) : QVariantMap();
}

QVariantMap DashboardsModel::heatmapReadout(int row, int hour) const
{
    return m_dashboard ? DashboardView::heatmapReadout(m_dashboard->heatmap, row, hour) : QVariantMap();
}

#include "moc_DashboardsModel.cpp"
