/*
 * Connects calendars to the monitors: it checks and stores connectors, runs the meetings and
 * changes queries, and builds the items for their alert rows. A connector is either a feed, whose
 * address is kept as the connector's secret, or a folder on this computer; source() turns both
 * into a CalendarSource, so the code after it seldom needs to know which it has. run() reads
 * events from that source and passes them through CalendarRows, and item() and detail() later take
 * such a row back through CalendarItems. The sources object is shared and holds the snapshots that
 * the changes monitor compares between runs.
 */
#include "Calendar/CalendarProvider.h"

#include <algorithm>

#include "Calendar/CalendarFeed.h"
#include "Calendar/CalendarFolder.h"
#include "Calendar/CalendarItems.h"
#include "Calendar/CalendarText.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

namespace {

// Whatever is not marked "feed", including a connector without a source setting, is treated as a
// folder throughout this code.
bool isFeed(const StoredConnector &connector)
{
    return connector.settings.value(QStringLiteral("source")) == QLatin1String("feed");
}

bool hasText(const FormValues &values, const QString &key)
{
    return !values.value(key).trimmed().isEmpty();
}

// Accepts one optional sign and then ASCII digits, nothing else. The check comes before toLongLong
// because that ignores white space around the number. A lone sign and a value too large for 64
// bits give nothing; negative numbers pass, so range checks are up to the caller.
std::optional<qint64> decimal(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

MonitorKind calendarKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                         QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                         std::optional<QString> countdown)
{
    MonitorKind kind;
    kind.provider = QStringLiteral("calendar");
    kind.id = id;
    kind.title = title;
    kind.subtitle = subtitle;
    kind.symbol = symbol;
    kind.identityColumns = std::move(identity);
    kind.queryPlaceholder = placeholder;
    kind.queryHint = hint;
    kind.noun = std::move(noun);
    kind.alertColumn = QStringLiteral("ALERT");
    kind.countdownColumn = std::move(countdown);
    kind.defaultAlert = AlertRule::newRows();
    kind.rowLine = QStringLiteral("{TITLE} at {START}");
    return kind;
}

// Empty lines are dropped and the others joined with a space, so a query written over several
// lines fits into one fact.
QString bodyOnOneLine(const QString &body)
{
    QStringList lines;
    for (const QString &line : body.split(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\v\\f]")))) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(u' ');
}

QString plural(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace

CalendarProvider::CalendarProvider(LocalConnectorStore store, std::shared_ptr<CalendarSources> sources,
                                   std::shared_ptr<HTTPFetching> http, Clock now, QTimeZone timeZone)
    : m_store(std::move(store)), m_sources(std::move(sources)), m_http(std::move(http)), m_now(std::move(now)),
      m_timeZone(std::move(timeZone))
{
}

// The phase is part of the identity, so the same event in another phase is a different row. The
// START column serves as the countdown, which the changes kind does not have.
MonitorKind CalendarProvider::meetings()
{
    return calendarKind(QStringLiteral("calendar.meetings"), QStringLiteral("Meetings"),
                        QStringLiteral("Your next meeting in the island, and a warning before it starts."), QStringLiteral("calendar"),
                        {QStringLiteral("ID"), QStringLiteral("PHASE")}, QStringLiteral("lead:5m horizon:12h -allday -declined -free"),
                        QStringLiteral("lead: minutes of warning (5 unless given), horizon: how far ahead to list (1 to 24 hours), "
                                       "calendar: an id, one or more (every calendar unless given); -allday, -declined, -free, "
                                       "-tentative, -nolink and -solo leave those out."),
                        {QStringLiteral("meeting"), QStringLiteral("meetings")}, QStringLiteral("START"));
}

// Start, end and status belong to the identity next to the ID, so an event that is moved or
// cancelled makes a row that differs from its earlier one.
MonitorKind CalendarProvider::changes()
{
    return calendarKind(QStringLiteral("calendar.changes"), QStringLiteral("Invitations and changes"),
                        QStringLiteral("Events added, moved or cancelled in the days ahead."),
                        QStringLiteral("calendar.badge.exclamationmark"),
                        {QStringLiteral("ID"), QStringLiteral("START"), QStringLiteral("END"), QStringLiteral("STATUS")},
                        QStringLiteral("horizon:7d -declined"),
                        QStringLiteral("horizon: how far ahead to watch (1 to 14 days, 7 unless given), calendar: an id, one or more; "
                                       "status:pending keeps only invitations not answered yet; -allday, -declined, -free, "
                                       "-tentative, -nolink and -solo leave those out."),
                        {QStringLiteral("event"), QStringLiteral("events")}, std::nullopt);
}

// In hours: 168 is the 7 days the changes hint promises. Other kinds, unknown ones too, get 12.
qint64 CalendarProvider::defaultHorizon(const QString &kind)
{
    return kind == QLatin1String("calendar.changes") ? 168 : 12;
}

// Reads minutes, or hours with an "h": "2h" gives 120, "90m" and "90" give 90. A unit without a
// number gives nothing, as does a space before the unit, since decimal() refuses it. No range is
// applied here; draft() does that for the refresh setting.
std::optional<qint64> CalendarProvider::minutes(const QString &input)
{
    QString text = Text::trimmedSpacesAndTabs(input).toLower();
    if (text.endsWith(u'h')) {
        text.chop(1);
        const std::optional<qint64> hours = text.isEmpty() ? std::nullopt : decimal(text);
        qint64 product = 0;
        // Hours near the 64-bit limit would overflow when multiplied by 60, which is undefined for
        // signed numbers; the checked multiplication turns that into no value.
        if (!hours || __builtin_mul_overflow(*hours, qint64(60), &product))
            return std::nullopt;
        return product;
    }
    if (text.endsWith(u'm'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    return decimal(text);
}

// The keys given here are the ones draft(), test() and suggestedName() look up in the form, so
// they have to change together. Folder and feed are both optional as fields because which one is
// needed depends on the other; draft() decides that.
QList<ConnectorField> CalendarProvider::fields() const
{
    return {
        ConnectorField(QStringLiteral("name"), QStringLiteral("Connector name"), QStringLiteral("calendars"),
                       QStringLiteral("What monitors call it. Without a feed it reads the calendar folder below, on this computer; "
                                      "nothing leaves it."),
                       ConnectorField::Kind::identifier(), true, std::nullopt, QStringLiteral("Calendars")),
        ConnectorField(QStringLiteral("folder"), QStringLiteral("Calendar folder"), QStringLiteral("~/.calendars"),
                       QStringLiteral("The folder your calendar tool keeps in sync: one folder per calendar of .ics files, "
                                      "or a single .ics file. Read only."),
                       ConnectorField::Kind::text(), false, std::nullopt, QStringLiteral("Calendars")),
        ConnectorField(QStringLiteral("feed"), QStringLiteral("Calendar feed"),
                       QStringLiteral("https://calendar.google.com/calendar/ical/…/basic.ics"),
                       QStringLiteral("Optional: a secret ICS address, for a calendar your tools do not sync. Google: Settings › your "
                                      "calendar › Integrate calendar › Secret address in iCal format. Outlook: Settings › Calendar › "
                                      "Shared calendars › Publish a calendar › ICS."),
                       ConnectorField::Kind::secret(), false, std::nullopt, QStringLiteral("Feed")),
        ConnectorField(QStringLiteral("refresh"), QStringLiteral("Refresh every"), QStringLiteral("15m"),
                       QStringLiteral("A feed only: how often it is fetched again, from 5m."), ConnectorField::Kind::text(), false,
                       std::nullopt, QStringLiteral("Feed")),
    };
}

// Text in the feed field makes it a feed connector and the folder field is then ignored. Nothing
// is stored here: the first problem found is thrown as a sentence for the form, and a draft comes
// back when there is none.
ConnectorDraft CalendarProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString connectorName = Text::trimmedSpacesAndTabs(values.value(QStringLiteral("name")));
    if (hasText(values, QStringLiteral("feed"))) {
        if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(connectorName, others))
            throw CalendarError::invalid(*problem);
        const QUrl address = CalendarFeedAddress::url(values.value(QStringLiteral("feed")));
        // Minutes, used when the refresh field is left blank.
        qint64 refresh = 15;
        if (hasText(values, QStringLiteral("refresh"))) {
            const std::optional<qint64> read = minutes(values.value(QStringLiteral("refresh")));
            // Both ends are allowed: "24h" is 1440 minutes and passes, "25h" is 1500 and is
            // refused. This also stops the negative numbers that minutes() lets through.
            if (!read || *read < 5 || *read > 1440)
                throw CalendarError::invalid(QStringLiteral("Refresh every takes minutes or hours from 5m to 24h, like 15m."));
            refresh = *read;
        }
        // The settings hold just the host, which connectors() shows; the full address goes into
        // the draft's secret. The refresh is written back with its unit, so 15 becomes "15m",
        // which minutes() reads again in source().
        StoredConnector connector{id(), connectorName,
                                  {{QStringLiteral("source"), QStringLiteral("feed")},
                                   {QStringLiteral("host"), address.host()},
                                   {QStringLiteral("refresh"), QString::number(refresh) + u'm'}},
                                  false, std::nullopt};
        return ConnectorDraft{connector, address.toString(QUrl::FullyEncoded)};
    }
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(connectorName, {}))
        throw CalendarError::invalid(*problem);
    const QString folder = values.value(QStringLiteral("folder")).trimmed();
    if (folder.isEmpty())
        throw CalendarError::invalid(QStringLiteral("Name the calendar folder your calendar tool keeps in sync, like ~/.calendars."));
    // A path starting with "~/" counts as relative for QDir, so it needs its own exception. A bare
    // "~" or "~name" is still refused.
    if (!folder.startsWith(QLatin1String("~/")) && QDir::isRelativePath(folder))
        throw CalendarError::invalid(QStringLiteral("Write the calendar folder's full path, like ~/.calendars."));
    // One folder connector at most: the first stored connector that is not a feed blocks another
    // one, whatever folder it names.
    for (const StoredConnector &other : others) {
        if (!isFeed(other))
            throw CalendarError::invalid(QStringLiteral("This computer's calendars are already added as ") + other.name + u'.');
    }
    // The folder is stored as typed, with a leading "~/" left in place, and there is no secret to
    // keep.
    return ConnectorDraft{StoredConnector{id(), connectorName,
                                          {{QStringLiteral("source"), QStringLiteral("mac")}, {QStringLiteral("folder"), folder}},
                                          false, std::nullopt},
                          std::nullopt};
}

// Runs draft() for its errors and throws the result away. The stored connectors are looked up just
// for a feed, so a folder connector that already exists is not reported here but when add() checks
// against the full list. A store that cannot be read also comes back as a message, since the
// lookup is inside the try.
std::optional<QString> CalendarProvider::problemAdding(const FormValues &values) const
{
    try {
        draft(values, hasText(values, QStringLiteral("feed")) ? m_store.connectors(id()) : QList<StoredConnector>());
    } catch (const std::exception &error) {
        return errorMessage(error);
    }
    return std::nullopt;
}

// The draft is made before anything is stored, so a form with a problem throws and leaves the
// store as it was.
void CalendarProvider::add(const FormValues &values) const
{
    const ConnectorDraft made = expiringDraft(values, m_store.connectors(id()));
    m_store.add(made.connector, made.secret);
    // A folder needs no prompt: reading it is the access.
}

QString CalendarProvider::suggestedName(const FormValues &values) const
{
    if (hasText(values, QStringLiteral("feed"))) {
        if (const std::optional<QString> suggested = CalendarFeedAddress::suggestedName(values.value(QStringLiteral("feed"))))
            return *suggested;
    }
    return QStringLiteral("calendars");
}

// A feed is listed without being fetched and shows no problem here. A folder is checked on the
// spot, and its trouble is put on its own entry, so one unreadable folder does not keep the others
// from being listed.
QList<Connector> CalendarProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        if (isFeed(stored)) {
            list.append(Connector{id(), stored.name, QStringLiteral("Calendar feed · ") + stored.settings.value(QStringLiteral("host")),
                                  stored.isDefault, std::nullopt});
            continue;
        }
        const QString folder = stored.settings.value(QStringLiteral("folder"));
        std::optional<QString> problem;
        if (folder.isEmpty()) {
            problem = QStringLiteral("Name the calendar folder your calendar tool keeps in sync, like ~/.calendars.");
        } else {
            const std::shared_ptr<CalendarFolderSource> source = m_sources->folder(folder);
            // The missing folder comes first because it has a sentence of its own; access is asked
            // about after that, for a folder that is there but cannot be read.
            problem = source->problem(false);
            if (!problem) {
                try {
                    throwUnlessFull(source->access());
                } catch (const QuenlarkError &error) {
                    problem = error.message();
                }
            }
        }
        list.append(Connector{id(), stored.name, QStringLiteral("This computer's calendars"), stored.isDefault, problem});
    }
    return list;
}

// Makes a new source object on each call and hands it the feeds object of m_sources, so what is
// held there is not tied to one source. The refresh is in seconds, unlike the setting.
std::shared_ptr<CalendarSource> CalendarProvider::feedSource(const QUrl &address, const QString &calendarID, double refresh) const
{
    return std::make_shared<FeedCalendarSource>(address, calendarID, refresh, m_sources->feeds, CalendarFeedFetcher(m_http),
                                                m_timeZone, m_now);
}

// Throws when the connector cannot give a source, such as a folder connector with no folder set.
// Having a source does not yet mean it can be read, so callers check access() before they read
// events.
std::shared_ptr<CalendarSource> CalendarProvider::source(const StoredConnector &connector) const
{
    if (!isFeed(connector)) {
        const QString folder = connector.settings.value(QStringLiteral("folder"));
        if (folder.isEmpty())
            throw CalendarError::invalid(QStringLiteral("Name the calendar folder your calendar tool keeps in sync, like ~/.calendars."));
        return m_sources->folder(folder);
    }
    const QUrl address = CalendarFeedAddress::url(m_store.secret(connector));
    // A missing or unreadable refresh setting counts as 15 minutes, which is passed on as 900
    // seconds.
    const qint64 refresh = minutes(connector.settings.value(QStringLiteral("refresh"))).value_or(15);
    // The connector's name doubles as the id of the feed's calendar. The calendar filter in run()
    // and the names in context() rely on that.
    return feedSource(address, connector.name, double(refresh) * 60);
}

// Tries the form's values without storing anything. For a feed it asks a source with a refresh of
// 0 who it is; for a folder it needs full access and at least one calendar, and answers with
// counts such as "3 calendars in 1 account".
ConnectorIdentity CalendarProvider::test(const FormValues &values) const
{
    if (hasText(values, QStringLiteral("feed"))) {
        const QUrl address = CalendarFeedAddress::url(values.value(QStringLiteral("feed")));
        // The static cast holds because feedSource() makes a FeedCalendarSource and nothing else;
        // if that changes, this has to change too.
        const auto source = std::static_pointer_cast<FeedCalendarSource>(feedSource(address, QStringLiteral("feed"), 0));
        return ConnectorIdentity{source->identity(), std::nullopt};
    }
    const QString folder = values.value(QStringLiteral("folder")).trimmed();
    if (folder.isEmpty())
        throw CalendarError::invalid(QStringLiteral("Name the calendar folder your calendar tool keeps in sync, like ~/.calendars."));
    const std::shared_ptr<CalendarFolderSource> source = m_sources->folder(folder);
    throwUnlessFull(source->requestAccess());
    const QList<CalendarInfo> calendars = source->calendars();
    if (calendars.isEmpty())
        throw CalendarError(CalendarError::Case::noCalendars);
    QStringList accounts;
    // Collects the different accounts in the order they are first met; the count and the list of
    // names both come from it.
    for (const CalendarInfo &calendar : calendars) {
        if (!accounts.contains(calendar.account))
            accounts.append(calendar.account);
    }
    return ConnectorIdentity{{plural(calendars.size(), QStringLiteral("calendar"), QStringLiteral("calendars")) + QStringLiteral(" in ")
                                  + plural(accounts.size(), QStringLiteral("account"), QStringLiteral("accounts")),
                              accounts.join(QStringLiteral(", "))},
                             std::nullopt};
}

// Unknown kinds, bad queries, missing connectors and unreadable sources are thrown, in that order,
// before any event is read. What can be read in part is answered with warnings instead. queryTag
// matters to the changes monitor alone, where it decides whether the stored snapshot is replaced.
QueryAnswer CalendarProvider::run(const WatchDefinition &definition, const QString &queryTag) const
{
    const std::optional<CalendarMonitor> monitor = CalendarMonitors::fromKind(definition.kind);
    if (!monitor)
        throw CalendarError(CalendarError::Case::unknownKind, definition.kind);
    const CalendarMonitors::Settings settings = CalendarMonitors::settings(*monitor, definition.body);
    const std::optional<StoredConnector> connector = m_store.connector(id(), definition.connection);
    if (!connector)
        throw CalendarError(CalendarError::Case::noConnector, definition.connection);
    const std::shared_ptr<CalendarSource> source = this->source(*connector);
    throwUnlessFull(source->access());
    QStringList warnings;
    // No value means no filter, so the source reads its calendars without a restriction; that is
    // different from an empty list.
    std::optional<QStringList> filter;
    if (!settings.query.calendars.isEmpty()) {
        QStringList ids;
        for (const CalendarInfo &calendar : source->calendars())
            ids.append(calendar.id);
        QStringList kept;
        for (const QString &wanted : settings.query.calendars) {
            if (ids.contains(wanted))
                kept.append(wanted);
        }
        // If none of the named calendars is left, the run fails here and does not go on with an
        // empty filter. With some left it goes on: three named and one found give the warning that
        // 2 no longer exist.
        if (kept.isEmpty())
            throw CalendarError(CalendarError::Case::calendarsGone);
        const qsizetype dropped = settings.query.calendars.size() - kept.size();
        if (dropped == 1)
            warnings.append(QStringLiteral("One calendar this monitor names no longer exists; the others are read."));
        else if (dropped > 1)
            warnings.append(QString::number(dropped) + QStringLiteral(" calendars this monitor names no longer exist; the others are read."));
        filter = kept;
    }
    // The clock is read once, so the window, the listing and the rows all judge by the same
    // moment. A horizon of 12 hours ends 43200 seconds later.
    const QDateTime now = m_now();
    const QDateTime until = now.addSecs(settings.horizonHours * 3600);
    const QList<CalendarEvent> events = source->events(now, until, filter);
    // Just the feed source has warnings of its own; for a folder the cast gives null and nothing
    // is added. They are asked for after the events, for the same window.
    if (const auto feed = std::dynamic_pointer_cast<FeedCalendarSource>(source))
        warnings += feed->warnings(now, until);
    // Counted over the events as read, before CalendarRows::listed applies the query.
    const qsizetype shownOnce = std::count_if(events.cbegin(), events.cend(),
                                              [](const CalendarEvent &event) { return event.isShownOnce; });
    if (shownOnce == 1)
        warnings.append(QStringLiteral("1 event repeats hourly or more often; it is shown once, at its first time."));
    else if (shownOnce > 1)
        warnings.append(QString::number(shownOnce)
                        + QStringLiteral(" events repeat hourly or more often; each is shown once, at its first time."));
    const QList<CalendarEvent> listed = CalendarRows::listed(events, *monitor, settings.query, now, until);
    QueryAnswer answer;
    answer.warnings = warnings;
    answer.isComplete = true;
    // Meetings need no memory of earlier runs: their rows follow from the events, the lead and the
    // current time. Returning here keeps them away from the snapshots.
    if (*monitor == CalendarMonitor::meetings) {
        const CalendarRows::Answer rows = CalendarRows::meetings(listed, settings.lead, now);
        answer.result = rows.result;
        answer.nextChange = rows.nextChange;
        return answer;
    }
    // Taken from the filtered list, so an event the query leaves out is not in the snapshot
    // either.
    CalendarChanges::Snapshot snapshot(listed, until);
    // A one-off run just looks at the stored snapshot. If it replaced it, the monitor's next
    // regular run would compare against the newer state and miss the changes in between. Snapshots
    // are kept by definition id, so monitors do not mix.
    const std::optional<CalendarChanges::Snapshot> previous = queryTag == QueryTags::oneOff()
        ? m_sources->changes->snapshot(definition.id)
        : m_sources->changes->replace(std::move(snapshot), definition.id);
    answer.result = CalendarRows::changes(listed, previous, now, until).result;
    return answer;
}

// Describes the monitor in words next to its items. A query that cannot be parsed does not throw
// here: its text is shown as it is, and an empty one gives no facts.
QList<ItemDetailFact> CalendarProvider::context(const WatchDefinition &definition) const
{
    const std::optional<CalendarMonitor> monitor = CalendarMonitors::fromKind(definition.kind);
    std::optional<CalendarMonitors::Settings> settings;
    if (monitor) {
        try {
            settings = CalendarMonitors::settings(*monitor, definition.body);
        } catch (const QuenlarkError &) {
        }
    }
    if (!settings) {
        const QString line = bodyOnOneLine(definition.body);
        if (line.isEmpty())
            return {};
        return {{QStringLiteral("Query"), line}};
    }
    QStringList names;
    if (!settings->query.calendars.isEmpty()) {
        const std::optional<StoredConnector> connector = m_store.connector(id(), definition.connection);
        if (connector && isFeed(*connector)) {
            // A feed has one calendar, named like its connector, so the names are compared
            // directly and nothing is fetched.
            for (const QString &wanted : settings->query.calendars) {
                if (wanted == connector->name)
                    names.append(wanted);
            }
        } else if (connector) {
            try {
                for (const CalendarInfo &calendar : source(*connector)->calendars()) {
                    if (settings->query.calendars.contains(calendar.id))
                        names.append(calendar.title);
                }
            } catch (const std::exception &) {
                // Titles are a nicety: if the folder cannot be read, the names stay empty and the
                // line below falls back to a count, such as "2 picked".
                names.clear();
            }
        }
    }
    const QString calendars = settings->query.calendars.isEmpty() ? QStringLiteral("All")
        : !names.isEmpty()                                       ? names.join(QStringLiteral(", "))
                                                                 : QString::number(settings->query.calendars.size()) + QStringLiteral(" picked");
    QStringList leaving;
    // Goes through the full list of choices and not the query, so the order shown does not depend
    // on how the query was written.
    for (CalendarQuery::LeaveOut leaveOut : CalendarQuery::allLeaveOuts()) {
        if (settings->query.leaveOut.contains(leaveOut))
            leaving.append(CalendarQuery::label(leaveOut));
    }
    QList<ItemDetailFact> facts{{QStringLiteral("Calendars"), calendars}};
    if (*monitor == CalendarMonitor::changes)
        facts.append({QStringLiteral("Alerts on"), settings->query.pendingOnly ? QStringLiteral("invitations not answered")
                                                                               : QStringLiteral("new, moved, cancelled, invitations")});
    else
        facts.append({QStringLiteral("Warning"), QString::number(settings->lead) + QStringLiteral(" min before")});
    QString showing = QStringLiteral("next ") + CalendarText::span(settings->horizonHours);
    if (!leaving.isEmpty())
        showing += QStringLiteral(" · leaving out ") + leaving.join(QStringLiteral(", "));
    facts.append({QStringLiteral("Showing"), showing});
    return facts;
}

// Gives the message that parsing the query throws. An unknown kind has no grammar to check against
// and so no problem is reported; run() is where it fails.
std::optional<QString> CalendarProvider::queryProblem(const QString &kind, const QString &query) const
{
    const std::optional<CalendarMonitor> monitor = CalendarMonitors::fromKind(kind);
    if (!monitor)
        return std::nullopt;
    try {
        CalendarMonitors::settings(*monitor, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QString CalendarProvider::changeNotification() const
{
    return CalendarFolderSource::changeNotification();
}

// Offers the calendars for a query. The id is what run() matches the query's calendars against,
// while title and account are for display. Other list names throw.
QList<Choice> CalendarProvider::choices(const ChoiceList &list, const std::optional<QString> &connectorName) const
{
    if (list.name != QLatin1String("calendars"))
        throw CalendarError::invalid(QStringLiteral("There is no list of ") + list.name + u'.');
    const std::optional<StoredConnector> connector = m_store.connector(id(), connectorName);
    if (!connector)
        throw CalendarError(CalendarError::Case::noConnector, connectorName);
    const std::shared_ptr<CalendarSource> calendarSource = source(*connector);
    throwUnlessFull(calendarSource->access());
    QList<CalendarInfo> calendars = calendarSource->calendars();
    // Groups by account, then sorts by title inside an account; calendars equal in both keep the
    // source's order.
    std::stable_sort(calendars.begin(), calendars.end(), [](const CalendarInfo &a, const CalendarInfo &b) {
        return a.account != b.account ? a.account < b.account : a.title < b.title;
    });
    QList<Choice> choices;
    for (const CalendarInfo &calendar : calendars)
        choices.append(Choice{calendar.id, calendar.title, calendar.account});
    return choices;
}

// ---- Items ----

std::optional<QUrl> CalendarProvider::folderAddress(const std::optional<StoredConnector> &connector) const
{
    if (!connector || isFeed(*connector))
        return std::nullopt;
    const QString folder = connector->settings.value(QStringLiteral("folder"));
    if (folder.isEmpty())
        return std::nullopt;
    // Uses the path the source holds and not the stored setting, which may begin with "~/";
    // QUrl::fromLocalFile does not expand that.
    return QUrl::fromLocalFile(m_sources->folder(folder)->path());
}

// Builds the item from the row alone, without reading a calendar. An unknown kind, or a row
// without start or end, gives nothing.
std::optional<ItemDetail> CalendarProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const std::optional<CalendarMonitor> monitor = CalendarMonitors::fromKind(kind);
    if (!monitor)
        return std::nullopt;
    const std::optional<CalendarItems::Shown> shown = CalendarItems::Shown::read(SavedFields(fields), m_timeZone);
    if (!shown)
        return std::nullopt;
    std::optional<StoredConnector> connector;
    // The connector is needed here just for the folder link, so a failing lookup costs that link
    // and not the item.
    try {
        connector = m_store.connector(id(), std::nullopt);
    } catch (const std::exception &) {
    }
    return CalendarItems::item(*shown, std::nullopt, *monitor, m_now(), m_timeZone, folderAddress(connector));
}

// Reads the event again from its calendar. Unlike item(), it throws when the row, the connector or
// the access does not allow that, and an event that is no longer found becomes a "deleted" item.
ItemDetail CalendarProvider::detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &connectorName) const
{
    const std::optional<CalendarMonitor> monitor = CalendarMonitors::fromKind(kind);
    if (!monitor)
        throw CalendarError(CalendarError::Case::unknownKind, kind);
    const SavedFields saved(fields);
    const std::optional<CalendarItems::Shown> shown = CalendarItems::Shown::read(saved, m_timeZone);
    const QString unsure = QStringLiteral("This alert's row does not say which event it is.");
    const std::optional<QString> rowID = saved[QStringLiteral("ID")];
    // The row's ID is the event's external id, an "@" and the occurrence in seconds since 1970.
    // External ids may contain "@" themselves, so the last one is the divider: "a@b@1700000000"
    // splits into "a@b" and 1700000000.
    const qsizetype at = rowID ? rowID->lastIndexOf(u'@') : -1;
    bool ok = false;
    const qint64 seconds = at >= 0 ? rowID->mid(at + 1).toLongLong(&ok, 10) : 0;
    // Covers a row without times, an ID without "@" and an ID whose end is not a number, where ok
    // stays false. The code below uses shown and at without checking them again.
    if (!shown || at < 0 || !ok)
        throw CalendarError::invalid(unsure);
    const std::optional<StoredConnector> connector = m_store.connector(id(), connectorName);
    if (!connector)
        throw CalendarError(CalendarError::Case::noConnector, connectorName);
    const std::shared_ptr<CalendarSource> source = this->source(*connector);
    throwUnlessFull(source->access());
    // The row's start goes along as the time to look near, beside the two ids and the occurrence.
    const std::optional<CalendarEvent> event = source->event(saved[QStringLiteral("EVENT_ID")].value_or(QString()), rowID->left(at),
                                                             QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()), shown->start);
    const std::optional<QUrl> folder = folderAddress(connector);
    if (event)
        return CalendarItems::item(CalendarItems::Shown::live(*event, *shown), event, *monitor, m_now(), m_timeZone, folder);
    // The event is gone, so the item is built from the row with its join link removed; a deleted
    // meeting should not be offered for joining. Passing the changes monitor puts the weekday in
    // front of the glance time, also for a meetings row.
    CalendarItems::Shown gone = *shown;
    gone.join.reset();
    ItemDetail detail = CalendarItems::item(gone, std::nullopt, CalendarMonitor::changes, m_now(), m_timeZone, folder);
    // Replaces the state that item() worked out from the row, which would still call the event new
    // or moved.
    detail.state = QStringLiteral("deleted");
    detail.tone = ItemDetail::Tone::failed;
    detail.facts.prepend({QStringLiteral("Status"), CalendarError(CalendarError::Case::eventGone).message()});
    // item() got no event and set this to false, yet the calendar was read just now and its answer
    // is that the event is gone.
    detail.isLive = true;
    return detail;
}
