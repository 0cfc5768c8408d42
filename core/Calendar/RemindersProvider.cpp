/*
 * Answers monitor queries about reminders, supplies the forms and choices to set them up, and
 * builds the detail shown for one reminder. A query text is parsed first; then the stored
 * connector gives a folder source, access is checked, and the open reminders are read, filtered by
 * priority and turned into rows. Such rows come back later as saved fields: item builds a view
 * from them alone, while detail asks the source for the reminder's current state. Parsing and row
 * building keep no state of their own; the provider holds the store, the sources, a clock and a
 * time zone.
 */
#include "Calendar/RemindersProvider.h"

#include "Calendar/CalendarFolder.h"
#include "Calendar/CalendarText.h"
#include "Connectors/ItemFields.h"
#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace {

// Reads a whole number with an optional sign, and gives nothing for any other text, including a
// lone sign or a number too large for 64 bits.
std::optional<qint64> reminderDecimal(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // The digits are checked by hand because toLongLong also accepts surrounding whitespace, which
    // would let a text like "15 " through.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A number with a one-letter unit ("15m", "2h", "1d"), or a bare number when
// `bare` gives its multiplier.
std::optional<qint64> span(const QString &value, const QHash<QChar, qint64> &units, std::optional<qint64> bare)
{
    // Lowering the text lets "2H" count as "2h". The empty check has to come before back(), which
    // needs at least one character.
    const QString text = value.toLower();
    if (text.isEmpty())
        return std::nullopt;
    qint64 product = 0;
    // With m as 1 and h as 60, "2h" splits into 2 and h and gives 120. A unit without a number,
    // such as "h", falls through and fails below as well, since a letter is not a digit.
    if (units.contains(text.back())) {
        if (const std::optional<qint64> number = reminderDecimal(text.left(text.size() - 1))) {
            // A product beyond 64 bits is refused rather than wrapped, so a huge number cannot
            // come back as a small one that passes the caller's range check.
            if (__builtin_mul_overflow(*number, units.value(text.back()), &product))
                return std::nullopt;
            return product;
        }
    }
    if (bare) {
        if (const std::optional<qint64> number = reminderDecimal(text)) {
            if (__builtin_mul_overflow(*number, *bare, &product))
                return std::nullopt;
            return product;
        }
    }
    return std::nullopt;
}

// Orders the levels by weight for "and above" filters. The enum itself runs from high to low, so
// its own values would compare the wrong way round.
int rank(ReminderPriority priority)
{
    return priority == ReminderPriority::high ? 3 : priority == ReminderPriority::medium ? 2 : 1;
}

QString reminderEpoch(const QDateTime &date)
{
    // Rows carry time as whole seconds since 1970 in UTC; the milliseconds are dropped.
    return QString::number(date.toMSecsSinceEpoch() / 1000);
}

QString reminderFlagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

ResultRow rowOf(const Reminder &reminder, const std::optional<QString> &phase, bool alert)
{
    const std::optional<ReminderPriority> level = reminder.priorityLevel();
    // The cells are matched to ReminderRows::columns() by position alone, so a column added,
    // removed or moved there needs the same change here. An absent value stays an empty cell
    // rather than an empty text.
    return ResultRow{
        reminder.title,
        reminder.due ? ResultCell(reminderEpoch(*reminder.due)) : std::nullopt,
        reminder.listTitle,
        reminder.account,
        level ? ResultCell(ReminderPriorities::name(*level)) : std::nullopt,
        reminderFlagText(reminder.isDateOnly),
        phase,
        reminderFlagText(alert),
        reminder.created ? ResultCell(reminderEpoch(*reminder.created)) : std::nullopt,
        reminderFlagText(reminder.isRecurring),
        reminder.url ? ResultCell(reminder.url->toString(QUrl::FullyEncoded)) : std::nullopt,
        reminder.id,
    };
}

// Wraps rows into an answer and keeps at most 500. The rows must arrive sorted, because whatever
// comes after the 500th is dropped.
ReminderRows::Answer cut(const QList<ResultRow> &rows, std::optional<QDateTime> next)
{
    ReminderRows::Answer answer;
    answer.nextChange = std::move(next);
    if (rows.size() > 500) {
        // With 501 rows, the first 500 are kept, the result is marked as cut, and the warning
        // still names 501. The next change was worked out by the caller from the full list.
        answer.result = ResultSet(ReminderRows::columns(), ResultRows(rows.mid(0, 500)), true);
        answer.warnings.append(QString::number(rows.size()) + QStringLiteral(" reminders match; the first 500 are compared. Pick fewer lists."));
    } else {
        answer.result = ResultSet(ReminderRows::columns(), ResultRows(rows), false);
    }
    return answer;
}

QString reminderBodyOnOneLine(const QString &body)
{
    QStringList lines;
    // Splits at each single break character, so "\r\n" leaves an empty piece between its two
    // halves. Dropping empty pieces keeps double spaces out of the joined line.
    for (const QString &line : body.split(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\v\\f]")))) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(u' ');
}

QString reminderPlural(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// Shared by the form check, the connector list, the test and the opening of a source, so a missing
// folder reads the same everywhere.
const QString folderSentence = QStringLiteral("Name the folder your to-do tool keeps in sync, like ~/.calendars.");

} // namespace

// ---- Query ----

RemindersQuery RemindersQuery::parse(const QString &text)
{
    // Names the four filters this query knows; a problem found there is reported as a
    // RemindersError.
    const KeyValueFilters filters = KeyValueFilters::parse<RemindersError>(
        text, {QStringLiteral("lead"), QStringLiteral("horizon"), QStringLiteral("list"), QStringLiteral("priority")},
        {QStringLiteral("list")}, {}, QStringLiteral("lead:15m"));
    RemindersQuery query;
    if (const std::optional<QString> lead = filters.first(QStringLiteral("lead"))) {
        // The result is in minutes: "2h" gives 120, and the bare "15" gives 15. Days are not a
        // unit here, so a full day is written as 24h or 1440m. 0 is allowed and means no warning
        // ahead.
        const std::optional<qint64> minutes = span(*lead, {{u'm', 1}, {u'h', 60}}, 1);
        if (!minutes || *minutes < 0 || *minutes > 1440)
            throw RemindersError::invalid(QStringLiteral("lead:") + *lead
                                          + QStringLiteral(" is not a warning time: write minutes or hours up to a day, like lead:15m or lead:2h."));
        query.lead = minutes;
    }
    if (const std::optional<QString> horizon = filters.first(QStringLiteral("horizon"))) {
        // The result is in hours: "1d" gives 24 and "14d" gives 336, the upper limit. No
        // multiplier is passed for bare numbers, so "horizon:24" is refused because it could mean
        // hours or days.
        const std::optional<qint64> hours = span(*horizon, {{u'h', 1}, {u'd', 24}}, std::nullopt);
        if (!hours || *hours < 1 || *hours > 336)
            throw RemindersError::invalid(QStringLiteral("horizon:") + *horizon
                                          + QStringLiteral(" is not a span: write hours or days from 1h to 14d, like horizon:1d."));
        query.horizonHours = hours;
    }
    for (const QString &list : filters.values.value(QStringLiteral("list"))) {
        // "all" is left out rather than stored, so an empty list stands for every list. Written
        // next to a named list, it has no effect and only the named one is read.
        if (list.toLower() != QLatin1String("all"))
            query.lists.append(list);
    }
    if (const std::optional<QString> priority = filters.first(QStringLiteral("priority"))) {
        // Level names are lower case and matched exactly, so the typed text is lowered first.
        query.priority = ReminderPriorities::named(priority->toLower());
        if (!query.priority)
            throw RemindersError::invalid(QStringLiteral("priority:") + *priority
                                          + QStringLiteral(" is not known: write priority:high, priority:medium or priority:low."));
    }
    return query;
}

QStringList RemindersQuery::leadWords(const std::optional<qint64> &lead)
{
    if (!lead)
        return {};
    // Whole hours are written as hours and the rest as minutes: 120 gives "lead:2h" and 90 gives
    // "lead:90m". 0 also divides by 60, and the first test keeps it as "lead:0m".
    return {*lead >= 1 && *lead % 60 == 0 ? QStringLiteral("lead:") + QString::number(*lead / 60) + u'h'
                                          : QStringLiteral("lead:") + QString::number(*lead) + u'm'};
}

QStringList RemindersQuery::horizonWords(const std::optional<qint64> &horizonHours)
{
    if (!horizonHours)
        return {};
    // Whole days become days: 48 gives "horizon:2d", while 36 stays "horizon:36h". Parsing either
    // word gives the same number of hours again.
    return {*horizonHours % 24 == 0 ? QStringLiteral("horizon:") + QString::number(*horizonHours / 24) + u'd'
                                    : QStringLiteral("horizon:") + QString::number(*horizonHours) + u'h'};
}

QStringList RemindersQuery::listWords(const QStringList &lists)
{
    // No lists means every list, which is written out as list:all; the parser turns that back into
    // an empty list.
    if (lists.isEmpty())
        return {QStringLiteral("list:all")};
    QStringList words;
    for (const QString &list : lists) {
        QString bare;
        for (QChar c : list) {
            // Whitespace is taken out so that each list stays one word of the query. An entry with
            // nothing else in it gives no word.
            if (!c.isSpace())
                bare.append(c);
        }
        if (!bare.isEmpty())
            words.append(QStringLiteral("list:") + bare);
    }
    return words;
}

QStringList RemindersQuery::priorityWords(const std::optional<ReminderPriority> &priority)
{
    if (!priority)
        return {};
    return {QStringLiteral("priority:") + ReminderPriorities::name(*priority)};
}

QVariant RemindersQuery::priorityName(const std::optional<ReminderPriority> &priority)
{
    // No priority becomes an empty text. priorityNamed turns it back into none, as no level has an
    // empty name.
    return priority ? ReminderPriorities::name(*priority) : QString();
}

std::optional<ReminderPriority> RemindersQuery::priorityNamed(const QVariant &name)
{
    return ReminderPriorities::named(name.toString());
}

// Tells whether a reminder is at or above the level asked for. Under priority:medium, a reminder
// with priority 5 or 3 passes and one with 7 does not.
bool RemindersQuery::passes(const Reminder &reminder) const
{
    if (!priority)
        return true;
    const std::optional<ReminderPriority> level = reminder.priorityLevel();
    // A reminder without a level fails as soon as a filter is set, even priority:low.
    return level && rank(*level) >= rank(*priority);
}

std::optional<RemindersMonitor> RemindersMonitors::fromKind(const QString &kind)
{
    if (kind == QLatin1String("reminders.due"))
        return RemindersMonitor::due;
    if (kind == QLatin1String("reminders.new"))
        return RemindersMonitor::added;
    return std::nullopt;
}

// Parses a query and then applies the rules of the monitor type. run, context and queryProblem all
// come through here, so a query that is refused while editing is refused at run time too.
RemindersQuery RemindersMonitors::query(RemindersMonitor monitor, const QString &text)
{
    const RemindersQuery query = RemindersQuery::parse(text);
    // New reminders are listed whatever their due time, so a warning time or a span would have
    // nothing to act on.
    if (monitor == RemindersMonitor::added && (query.lead || query.horizonHours))
        throw RemindersError::invalid(QStringLiteral("lead: and horizon: are for Due soon and overdue."));
    return query;
}

// ---- Rows ----

const QList<ResultColumn> &ReminderRows::columns()
{
    // Built on the first call and then shared. The order here is the order in which rowOf fills
    // its cells.
    static const QList<ResultColumn> list = [] {
        QList<ResultColumn> made;
        for (const char *name : {"TITLE", "DUE", "LIST", "ACCOUNT", "PRIORITY", "DATE_ONLY", "PHASE", "ALERT", "CREATED",
                                 "RECURRING", "URL", "ID"}) {
            const QString column = QString::fromLatin1(name);
            // The two time columns hold epoch seconds and are typed as timestamps; the others are
            // text, including the flags, which read "true" or "false".
            const bool time = column == QLatin1String("DUE") || column == QLatin1String("CREATED");
            made.append(ResultColumn(column, time ? QStringLiteral("timestamp_ltz") : QStringLiteral("text")));
        }
        return made;
    }();
    return list;
}

// Sorts reminders with a due date into overdue, soon and later as of now, and reports when the
// first of them will change phase. Each reminder gets two moments: when its warning starts and
// when it becomes overdue.
ReminderRows::Answer ReminderRows::due(const QList<Reminder> &reminders, const RemindersQuery &query, const QDateTime &now,
                                       const QTimeZone &timeZone)
{
    const qint64 lead = query.lead.value_or(RemindersQuery::defaultLead);
    // The horizon is counted in elapsed hours from now, not in calendar days, so horizon:1d asked
    // at 09:00 reaches 24 hours ahead.
    const QDateTime horizonEnd = now.addSecs(query.horizonHours.value_or(RemindersQuery::defaultHorizon) * 3600);
    struct Listed {
        const Reminder *reminder;
        QString phase;
        std::optional<QDateTime> next;
    };
    QList<Listed> listed;
    for (const Reminder &reminder : reminders) {
        if (!reminder.due)
            continue;
        QDateTime warning;
        QDateTime overdue;
        if (reminder.isDateOnly) {
            // An all-day reminder is soon for the whole of its day and overdue from the next
            // midnight in the given zone; the lead does not move either moment. Adding a calendar
            // day instead of 24 hours keeps this right on days when the clocks change.
            const QDate day = reminder.due->toTimeZone(timeZone).date();
            warning = day.startOfDay(timeZone);
            overdue = day.addDays(1).startOfDay(timeZone);
            // Without a valid start for the next day, the reminder counts as overdue from the
            // start of its own day, so the comparisons below still have a real time to work with.
            if (!overdue.isValid())
                overdue = warning;
        } else {
            // With a lead of 15, a reminder due at 10:00 is soon from 09:45 and overdue from
            // 10:00. With a lead of 0 both moments are the same, so a timed reminder goes straight
            // from later to overdue.
            warning = reminder.due->addSecs(-lead * 60);
            overdue = *reminder.due;
        }
        // The horizon is measured against the start of the warning, not the due time. At 09:00
        // with horizon:1d and lead:15m, a reminder due at 09:14 tomorrow is listed, as its warning
        // starts at 08:59, and one due at 09:15 is not. Overdue ones stay however old they are.
        if (!(warning < horizonEnd || overdue <= now))
            continue;
        // Overdue is tested first, because an overdue reminder is past its warning too. The third
        // value is when the phase ends: soon ends at overdue, later ends at the warning, and
        // overdue has no end.
        if (now >= overdue)
            listed.append({&reminder, QStringLiteral("overdue"), std::nullopt});
        else if (now >= warning)
            listed.append({&reminder, QStringLiteral("soon"), overdue});
        else
            listed.append({&reminder, QStringLiteral("later"), warning});
    }
    // Overdue ones come first, then the earliest due, then by title. This also decides what
    // survives the limit of 500 rows.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed &a, const Listed &b) {
        const bool aOver = a.phase == QLatin1String("overdue");
        const bool bOver = b.phase == QLatin1String("overdue");
        if (aOver != bOver)
            return aOver;
        if (*a.reminder->due != *b.reminder->due)
            return *a.reminder->due < *b.reminder->due;
        return a.reminder->title < b.reminder->title;
    });
    std::optional<QDateTime> next;
    QList<ResultRow> rows;
    for (const Listed &item : listed) {
        // Keeps the earliest phase change of the listed reminders, so the answer can say when it
        // will next differ without any edit to a reminder.
        if (item.next && (!next || *item.next < *next))
            next = item.next;
        // With lead:0 a soon row does not alert. This matters for all-day reminders, which are
        // still soon on their day and then alert only once they are overdue.
        const bool alert = item.phase == QLatin1String("overdue") || (item.phase == QLatin1String("soon") && lead > 0);
        rows.append(rowOf(*item.reminder, item.phase, alert));
    }
    return cut(rows, next);
}

// Lists every given reminder, newest first, without a phase and with the alert flag set.
ReminderRows::Answer ReminderRows::added(const QList<Reminder> &reminders)
{
    // Sorting pointers avoids copying the reminders; they stay valid because the caller's list
    // outlives this call.
    QList<const Reminder *> sorted;
    for (const Reminder &reminder : reminders)
        sorted.append(&reminder);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Reminder *a, const Reminder *b) {
        // Reminders without a creation time go last. When neither has one, the comparison below is
        // false both ways, and the stable sort leaves them in the order they were read.
        if (a->created.has_value() != b->created.has_value())
            return a->created.has_value();
        return a->created && *a->created > *b->created;
    });
    QList<ResultRow> rows;
    for (const Reminder *reminder : sorted)
        rows.append(rowOf(*reminder, std::nullopt, true));
    return cut(rows, std::nullopt);
}

// ---- Provider ----

RemindersProvider::RemindersProvider(LocalConnectorStore store, std::shared_ptr<MacSources> sources, Clock now, QTimeZone timeZone)
    : m_store(std::move(store)), m_sources(std::move(sources)), m_now(std::move(now)), m_timeZone(std::move(timeZone))
{
}

namespace {

// Fills in what both monitor types have in common, including the rule that alerts on new rows;
// due() and added() then set the columns that differ.
MonitorKind remindersKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                          QStringList identity, const QString &placeholder, const QString &hint)
{
    MonitorKind kind;
    kind.provider = QStringLiteral("reminders");
    kind.id = id;
    kind.title = title;
    kind.subtitle = subtitle;
    kind.symbol = symbol;
    kind.identityColumns = std::move(identity);
    kind.queryPlaceholder = placeholder;
    kind.queryHint = hint;
    kind.noun = {QStringLiteral("reminder"), QStringLiteral("reminders")};
    kind.defaultAlert = AlertRule::newRows();
    return kind;
}

} // namespace

MonitorKind RemindersProvider::due()
{
    // The identity is the reminder together with its phase, so one that goes from soon to overdue
    // counts as a new row and can alert a second time. ALERT holds back the later rows, which are
    // listed but not yet worth an alert.
    MonitorKind kind = remindersKind(
        QStringLiteral("reminders.due"), QStringLiteral("Due soon and overdue"),
        QStringLiteral("A warning before a reminder is due, and when it is overdue."), QStringLiteral("checklist"),
        {QStringLiteral("ID"), QStringLiteral("PHASE")}, QStringLiteral("lead:15m horizon:1d list:all"),
        QStringLiteral("lead: warning before a reminder is due (15m unless given, 0 for overdue only), horizon: how far ahead to "
                       "list (1h to 14d), list: a list id, one or more, or list:all, priority: high, medium or low and above."));
    kind.alertColumn = QStringLiteral("ALERT");
    kind.countdownColumn = QStringLiteral("DUE");
    kind.rowLine = QStringLiteral("{TITLE} due {DUE}");
    return kind;
}

MonitorKind RemindersProvider::added()
{
    // Here the id alone is the identity, so a reminder whose title or due date is edited is still
    // the same row.
    MonitorKind kind = remindersKind(
        QStringLiteral("reminders.new"), QStringLiteral("New reminders"),
        QStringLiteral("A reminder added to a list, such as one shared with you."), QStringLiteral("checklist.unchecked"),
        {QStringLiteral("ID")}, QStringLiteral("list:all priority:medium"),
        QStringLiteral("list: a list id, one or more, or list:all, priority: high, medium or low and above. Completed reminders never count."));
    kind.freshnessColumn = QStringLiteral("CREATED");
    kind.defaultInterval = 60;
    kind.rowLine = QStringLiteral("{TITLE} in {LIST}");
    return kind;
}

QList<ConnectorField> RemindersProvider::fields() const
{
    // The keys "name" and "folder" are the ones that draft and test read from the form, and
    // "folder" is also the key of the stored setting.
    return {
        ConnectorField(QStringLiteral("name"), QStringLiteral("Connector name"), QStringLiteral("reminders"),
                       QStringLiteral("What monitors call it. It reads every list of the folder below, on this computer; nothing leaves it."),
                       ConnectorField::Kind::identifier(), true, std::nullopt, QStringLiteral("Reminders")),
        ConnectorField(QStringLiteral("folder"), QStringLiteral("To-do folder"), QStringLiteral("~/.calendars"),
                       QStringLiteral("The folder your to-do tool keeps in sync: one folder per list of .ics files. Read only."),
                       ConnectorField::Kind::text(), true, std::nullopt, QStringLiteral("Reminders")),
    };
}

// Checks the form and returns the connector to be stored, or throws with the message for the first
// problem found. It does not open the folder; test does that.
ConnectorDraft RemindersProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString connectorName = Text::trimmedSpacesAndTabs(values.value(QStringLiteral("name")));
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(connectorName, {}))
        throw RemindersError::invalid(*problem);
    const QString folder = values.value(QStringLiteral("folder")).trimmed();
    if (folder.isEmpty())
        throw RemindersError::invalid(folderSentence);
    // A path under ~/ is let through first, because QDir would call it relative.
    if (!folder.startsWith(QLatin1String("~/")) && QDir::isRelativePath(folder))
        throw RemindersError::invalid(QStringLiteral("Write the to-do folder's full path, like ~/.calendars."));
    // There can be one reminders connector at most, so any other one is refused whatever its name
    // or folder.
    if (!others.isEmpty())
        throw RemindersError::invalid(QStringLiteral("This computer's reminders are already added as ") + others.first().name + u'.');
    return ConnectorDraft{StoredConnector{id(), connectorName, {{QStringLiteral("folder"), folder}}, false, std::nullopt},
                          std::nullopt};
}

std::optional<QString> RemindersProvider::problemAdding(const FormValues &values) const
{
    try {
        // Runs the same checks as saving and keeps only the message. No other connectors are
        // passed, so an existing reminders connector is not reported here.
        draft(values, {});
    } catch (const std::exception &error) {
        return errorMessage(error);
    }
    return std::nullopt;
}

// Opens the folder of a stored connector. Access is not checked here, so callers that read
// reminders for a result do that next.
std::shared_ptr<ReminderSource> RemindersProvider::source(const StoredConnector &connector) const
{
    const QString folder = connector.settings.value(QStringLiteral("folder"));
    if (folder.isEmpty())
        throw RemindersError::invalid(folderSentence);
    return m_sources->calendars->folder(folder);
}

// Lists the stored connectors, each with the problem that stops it from working, if there is one.
// A broken folder or missing access ends up as text on its own entry, so the other entries still
// appear.
QList<Connector> RemindersProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        std::optional<QString> problem;
        const QString folder = stored.settings.value(QStringLiteral("folder"));
        if (folder.isEmpty()) {
            problem = folderSentence;
        } else {
            const std::shared_ptr<CalendarFolderSource> source = m_sources->calendars->folder(folder);
            problem = source->problem(true);
            // Access is checked only when the folder itself has no problem, so the first cause is
            // the one shown.
            if (!problem) {
                try {
                    throwUnlessRemindersFull(source->reminderAccess());
                } catch (const QuenlarkError &error) {
                    problem = error.message();
                }
            }
        }
        list.append(Connector{id(), stored.name, QStringLiteral("This computer's reminders"), stored.isDefault, problem});
    }
    return list;
}

// Tries the folder from the form before anything is stored, and sums up what it finds.
ConnectorIdentity RemindersProvider::test(const FormValues &values) const
{
    const QString folder = values.value(QStringLiteral("folder")).trimmed();
    if (folder.isEmpty())
        throw RemindersError::invalid(folderSentence);
    const std::shared_ptr<CalendarFolderSource> source = m_sources->calendars->folder(folder);
    // This asks for access, where the other methods only look at the current state. It has to
    // happen before the lists are read.
    throwUnlessRemindersFull(source->requestReminderAccess());
    const QList<CalendarInfo> lists = source->reminderLists();
    if (lists.isEmpty())
        throw RemindersError(RemindersError::Case::noLists);
    QStringList accounts;
    for (const CalendarInfo &list : lists) {
        // Several lists can share an account, so each account is named once, in the order it first
        // appears.
        if (!accounts.contains(list.account))
            accounts.append(list.account);
    }
    // No list selection means every list, so this counts all reminders that are not completed.
    const qsizetype open = source->incompleteReminders(std::nullopt).size();
    // Reads like "3 lists in 1 account", then the account names, then "12 reminders not done".
    return ConnectorIdentity{{reminderPlural(lists.size(), QStringLiteral("list"), QStringLiteral("lists")) + QStringLiteral(" in ")
                                  + reminderPlural(accounts.size(), QStringLiteral("account"), QStringLiteral("accounts")),
                              accounts.join(QStringLiteral(", ")),
                              reminderPlural(open, QStringLiteral("reminder"), QStringLiteral("reminders")) + QStringLiteral(" not done")},
                             std::nullopt};
}

// Runs one monitor check. The type and the query are checked before the store or the folder is
// touched, so a mistake in the monitor is reported even when the connector is missing too.
QueryAnswer RemindersProvider::run(const WatchDefinition &definition, const QString &) const
{
    const std::optional<RemindersMonitor> monitor = RemindersMonitors::fromKind(definition.kind);
    if (!monitor)
        throw RemindersError(RemindersError::Case::unknownKind, definition.kind);
    const RemindersQuery query = RemindersMonitors::query(*monitor, definition.body);
    const std::optional<StoredConnector> connector = m_store.connector(id(), definition.connection);
    if (!connector)
        throw RemindersError(RemindersError::Case::noConnector, definition.connection);
    const std::shared_ptr<ReminderSource> source = this->source(*connector);
    throwUnlessRemindersFull(source->reminderAccess());
    QStringList warnings;
    // Left empty, this asks the source for every list; it is set only when the query names some.
    std::optional<QStringList> lists;
    if (!query.lists.isEmpty()) {
        QStringList ids;
        for (const CalendarInfo &list : source->reminderLists())
            ids.append(list.id);
        QStringList kept;
        for (const QString &wanted : query.lists) {
            // Wanted lists are matched by exact id, not by title, so a renamed list with the same
            // id is still found.
            if (ids.contains(wanted))
                kept.append(wanted);
        }
        // Stops here when none are left. Going on would give an empty result that looks as if
        // nothing were due.
        if (kept.isEmpty())
            throw RemindersError(RemindersError::Case::listsGone);
        // With three lists named and one gone, the other two are read and one warning is added.
        const qsizetype dropped = query.lists.size() - kept.size();
        if (dropped == 1)
            warnings.append(QStringLiteral("One list this monitor names no longer exists; the others are read."));
        else if (dropped > 1)
            warnings.append(QString::number(dropped) + QStringLiteral(" lists this monitor names no longer exist; the others are read."));
        lists = kept;
    }
    QList<Reminder> reminders = source->incompleteReminders(lists);
    // The priority filter runs before the rows are built, so the limit of 500 and the count in its
    // warning cover only the reminders that pass.
    reminders.removeIf([&](const Reminder &reminder) { return !query.passes(reminder); });
    const ReminderRows::Answer rows = *monitor == RemindersMonitor::due ? ReminderRows::due(reminders, query, m_now(), m_timeZone)
                                                                        : ReminderRows::added(reminders);
    QueryAnswer answer;
    answer.result = rows.result;
    // Warnings about missing lists come before the one about too many rows.
    answer.warnings = warnings + rows.warnings;
    answer.nextChange = rows.nextChange;
    answer.isComplete = true;
    return answer;
}

// Describes a monitor in a few facts for display. It works without a valid query or a reachable
// folder, falling back to plainer text in both cases.
QList<ItemDetailFact> RemindersProvider::context(const WatchDefinition &definition) const
{
    const std::optional<RemindersMonitor> monitor = RemindersMonitors::fromKind(definition.kind);
    std::optional<RemindersQuery> query;
    if (monitor) {
        try {
            // A refused query is swallowed and leaves the variable empty, which leads to the raw
            // text below.
            query = RemindersMonitors::query(*monitor, definition.body);
        } catch (const QuenlarkError &) {
        }
    }
    // Covers an unknown monitor type as well as a refused query: the text is shown as written, on
    // one line, or not at all when it is blank.
    if (!query) {
        const QString line = reminderBodyOnOneLine(definition.body);
        if (line.isEmpty())
            return {};
        return {{QStringLiteral("Query"), line}};
    }
    QString lists = QStringLiteral("All");
    if (!query->lists.isEmpty()) {
        QStringList titles;
        try {
            if (const std::optional<StoredConnector> connector = m_store.connector(id(), definition.connection)) {
                // The query holds ids, so the source is asked for the titles. Access is not
                // checked first, as a failure only costs the titles.
                for (const CalendarInfo &list : source(*connector)->reminderLists()) {
                    if (query->lists.contains(list.id))
                        titles.append(list.title);
                }
            }
        } catch (const std::exception &) {
            titles.clear();
        }
        // When the lookup fails or finds none of the ids, two picked lists read as "2 picked"
        // instead of their titles.
        lists = titles.isEmpty() ? QString::number(query->lists.size()) + QStringLiteral(" picked") : titles.join(QStringLiteral(", "));
    }
    QString suffix;
    if (query->priority) {
        switch (*query->priority) {
        case ReminderPriority::high:
            suffix = QStringLiteral(" · high priority");
            break;
        case ReminderPriority::medium:
            suffix = QStringLiteral(" · medium priority and above");
            break;
        case ReminderPriority::low:
            suffix = QStringLiteral(" · low priority and above");
            break;
        }
    }
    QList<ItemDetailFact> facts{{QStringLiteral("Lists"), lists}};
    // New reminders have no warning time or span, so their facts end here, with the priority added
    // to what they alert on.
    if (*monitor == RemindersMonitor::added) {
        facts.append({QStringLiteral("Alerts on"), QStringLiteral("new reminders") + suffix});
        return facts;
    }
    // The same defaults as in ReminderRows::due, so the text matches what a run does when the
    // query leaves them out.
    const qint64 lead = query->lead.value_or(RemindersQuery::defaultLead);
    // The lead is in minutes and the length is given in seconds, so 15 is passed as 900.
    facts.append({QStringLiteral("Warning"), lead == 0 ? QStringLiteral("when overdue")
                                                       : CalendarText::length(double(lead * 60)) + QStringLiteral(" before, and overdue")});
    facts.append({QStringLiteral("Showing"), QStringLiteral("due in the next ")
                                                 + CalendarText::span(query->horizonHours.value_or(RemindersQuery::defaultHorizon))
                                                 + QStringLiteral(", and overdue") + suffix});
    return facts;
}

std::optional<QString> RemindersProvider::queryProblem(const QString &kind, const QString &query) const
{
    const std::optional<RemindersMonitor> monitor = RemindersMonitors::fromKind(kind);
    // An unknown type has no query rules to check against, so no problem is reported here; run is
    // what refuses it.
    if (!monitor)
        return std::nullopt;
    try {
        RemindersMonitors::query(*monitor, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QString RemindersProvider::changeNotification() const
{
    return CalendarFolderSource::changeNotification();
}

QList<Choice> RemindersProvider::choices(const ChoiceList &list, const std::optional<QString> &connectorName) const
{
    // Only the choice of lists exists; any other name is an error rather than an empty menu.
    if (list.name != QLatin1String("lists"))
        throw RemindersError::invalid(QStringLiteral("There is no list of ") + list.name + u'.');
    const std::optional<StoredConnector> connector = m_store.connector(id(), connectorName);
    if (!connector)
        throw RemindersError(RemindersError::Case::noConnector, connectorName);
    const std::shared_ptr<ReminderSource> source = this->source(*connector);
    throwUnlessRemindersFull(source->reminderAccess());
    QList<CalendarInfo> lists = source->reminderLists();
    std::stable_sort(lists.begin(), lists.end(), [](const CalendarInfo &a, const CalendarInfo &b) {
        // Sorted by account and then by title, so lists of the same account stand together.
        return a.account != b.account ? a.account < b.account : a.title < b.title;
    });
    QList<Choice> choices;
    // The first value is the list id, the same one that run compares with the list: words of a
    // query.
    for (const CalendarInfo &info : lists)
        choices.append(Choice{info.id, info.title, info.account});
    return choices;
}

// ---- Items ----

namespace {

// The fields a reminder is displayed from, whether they come from a saved row or from the source.
// The functions below can then treat both alike.
struct Shown {
    QString title;
    std::optional<QDateTime> due;
    bool isDateOnly = false;
    std::optional<QString> list;
    std::optional<QString> account;
    std::optional<ReminderPriority> priority;
    std::optional<QString> phase;
    bool isRecurring = false;
    std::optional<QUrl> url;

    static Shown read(const SavedFields &fields)
    {
        Shown shown;
        shown.title = fields[QStringLiteral("TITLE")].value_or(QString());
        shown.due = fields.date(QStringLiteral("DUE"), QTimeZone::systemTimeZone());
        // Flags were saved as the texts "true" and "false"; a missing field counts as false.
        shown.isDateOnly = fields[QStringLiteral("DATE_ONLY")] == QStringLiteral("true");
        shown.list = fields[QStringLiteral("LIST")];
        shown.account = fields[QStringLiteral("ACCOUNT")];
        // A missing priority becomes an empty text, which matches no level and so stays none.
        shown.priority = ReminderPriorities::named(fields[QStringLiteral("PRIORITY")].value_or(QString()));
        shown.phase = fields[QStringLiteral("PHASE")];
        shown.isRecurring = fields[QStringLiteral("RECURRING")] == QStringLiteral("true");
        shown.url = WebLink::url(fields[QStringLiteral("URL")]);
        return shown;
    }

    // Takes the values from a reminder just read. The phase stays unset, as it belongs to a row
    // and not to a reminder.
    static Shown live(const Reminder &reminder)
    {
        Shown shown;
        shown.title = reminder.title;
        shown.due = reminder.due;
        shown.isDateOnly = reminder.isDateOnly;
        // An empty title becomes absent, so that the heading does not start with a bare separator.
        shown.list = reminder.listTitle.isEmpty() ? std::nullopt : std::optional<QString>(reminder.listTitle);
        shown.account = reminder.account.isEmpty() ? std::nullopt : std::optional<QString>(reminder.account);
        shown.priority = reminder.priorityLevel();
        shown.isRecurring = reminder.isRecurring;
        shown.url = reminder.url;
        return shown;
    }
};

// Gives the short state text and its tone as of now, not as of when the row was saved. The order
// of the tests matters: new comes first, then no date, all-day and timed reminders.
std::pair<QString, ItemDetail::Tone> reminderState(const Shown &s, RemindersMonitor monitor, const QDateTime &now, const CalendarText &text)
{
    using Tone = ItemDetail::Tone;
    // For the new reminders monitor, the state is "new" until the due time is reached; from then
    // on the due date decides, as for the other monitor.
    if (monitor == RemindersMonitor::added && !s.phase && (!s.due || *s.due > now))
        return {QStringLiteral("new"), Tone::open};
    if (!s.due)
        return {QStringLiteral("no date"), Tone::neutral};
    if (s.isDateOnly) {
        const QDate day = s.due->toTimeZone(text.timeZone).date();
        const QDateTime dayStart = day.startOfDay(text.timeZone);
        // The same day limits as in ReminderRows::due, so a detail turns overdue at the same
        // moment as its row when both use the same zone.
        QDateTime nextStart = day.addDays(1).startOfDay(text.timeZone);
        if (!nextStart.isValid())
            nextStart = dayStart;
        if (now >= nextStart)
            return {QStringLiteral("overdue"), Tone::failed};
        if (now >= dayStart)
            return {QStringLiteral("due today"), Tone::warning};
        // Tomorrow is taken as the date 24 hours from now in the display zone. Later days show
        // their weekday.
        if (now.addSecs(86400).toTimeZone(text.timeZone).date() == day)
            return {QStringLiteral("due tomorrow"), Tone::open};
        return {QStringLiteral("due ") + text.format(*s.due, QStringLiteral("EEE")), Tone::open};
    }
    if (now >= *s.due) {
        // Counts at least a minute, so a reminder that is due this second does not read as overdue
        // by nothing.
        const double since = std::max(60.0, double(s.due->msecsTo(now)) / 1000.0);
        return {QStringLiteral("overdue ") + CalendarText::length(since), Tone::failed};
    }
    // Only a row saved as soon gets the warning tone here.
    return {QStringLiteral("due in ") + text.until(*s.due, now), s.phase == QStringLiteral("soon") ? Tone::warning : Tone::open};
}

// Builds the view for both item and detail. The displayed fields come from s; the live reminder
// adds its notes and marks the view as live.
ItemDetail reminderItem(const Shown &s, const std::optional<Reminder> &live, RemindersMonitor monitor, const QDateTime &now,
                        const QTimeZone &timeZone, const std::optional<QUrl> &folder)
{
    const CalendarText text{timeZone};
    ItemDetail detail;
    QStringList reference;
    if (s.list)
        reference.append(*s.list);
    if (s.account)
        reference.append(*s.account);
    detail.reference = reference.isEmpty() ? QStringLiteral("Reminders") : reference.join(QStringLiteral(" · "));
    detail.title = s.title.isEmpty() ? QStringLiteral("(No title)") : s.title;
    const auto [state, tone] = reminderState(s, monitor, now, text);
    detail.state = state;
    detail.tone = tone;
    detail.url = folder;
    // Only web addresses get an Open Link entry; one with another scheme is left out.
    if (s.url && (s.url->scheme().toLower() == QLatin1String("https") || s.url->scheme().toLower() == QLatin1String("http")))
        detail.links.append({QStringLiteral("Open Link"), *s.url, QStringLiteral("link"), false});
    if (s.priority)
        detail.labels.append({ReminderPriorities::label(*s.priority) + QStringLiteral(" priority"), std::nullopt});
    if (s.isRecurring)
        detail.labels.append({QStringLiteral("Repeats"), std::nullopt});
    if (s.isDateOnly)
        detail.labels.append({QStringLiteral("All day"), std::nullopt});
    if (s.due) {
        const QString day = text.format(*s.due, QStringLiteral("EEE MMM d"));
        detail.facts.append({QStringLiteral("Due"), s.isDateOnly ? QString(day + QStringLiteral(", all day"))
                                                                 : QString(day + QStringLiteral(", ") + text.format(*s.due, QStringLiteral("HH:mm")))});
    }
    if (s.priority)
        detail.facts.append({QStringLiteral("Priority"), ReminderPriorities::label(*s.priority)});
    if (s.list && !s.list->isEmpty())
        detail.facts.append({QStringLiteral("List"), s.account ? QString(*s.list + QStringLiteral(" (") + *s.account + u')') : *s.list});
    // Rows have no notes column, so notes appear only when the reminder was read from the source.
    if (live && live->notes && !live->notes->trimmed().isEmpty()) {
        QString escaped = *live->notes;
        // The ampersand has to go first. After the others, it would escape their results again and
        // turn "&lt;" into "&amp;lt;".
        escaped.replace(u'&', QStringLiteral("&amp;"));
        escaped.replace(u'<', QStringLiteral("&lt;"));
        escaped.replace(u'>', QStringLiteral("&gt;"));
        escaped.replace(u'"', QStringLiteral("&quot;"));
        escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Runs on text that is already escaped, so an address has to stop at an escaped bracket or
        // quote as well as at whitespace. "&amp;" does not stop it, which keeps addresses with
        // several parameters whole.
        static const QRegularExpression links(QStringLiteral("(https?://(?:(?!&lt;|&gt;|&quot;)[^\\s])+)"));
        escaped.replace(links, QStringLiteral("<a href=\"\\1\">\\1</a>"));
        // The pre element keeps the line breaks and spacing of the notes.
        detail.bodyHTML = QStringLiteral("<pre class=\"notes\">") + escaped + QStringLiteral("</pre>");
    }
    // The glance is shorter than the Due fact: the weekday, plus the time unless the reminder is
    // all day.
    if (s.due)
        detail.glance.append(s.isDateOnly ? text.format(*s.due, QStringLiteral("EEE"))
                                          : QString(text.format(*s.due, QStringLiteral("EEE")) + u' ' + text.format(*s.due, QStringLiteral("HH:mm"))));
    if (s.priority)
        detail.glance.append(ReminderPriorities::label(*s.priority) + QStringLiteral(" priority"));
    detail.remoteImages = true;
    detail.isLive = live.has_value();
    return detail;
}

} // namespace

// Gives the folder as a file address, or nothing without a connector or a folder. The path is
// taken from the opened source, because the setting may start with ~/.
std::optional<QUrl> RemindersProvider::folderAddress(const std::optional<StoredConnector> &connector) const
{
    if (!connector)
        return std::nullopt;
    const QString folder = connector->settings.value(QStringLiteral("folder"));
    if (folder.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(m_sources->calendars->folder(folder)->path());
}

// Builds a view from the saved row alone, without reading the reminder. Nothing is returned for an
// unknown type or a row without a title.
std::optional<ItemDetail> RemindersProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const std::optional<RemindersMonitor> monitor = RemindersMonitors::fromKind(kind);
    const SavedFields saved(fields);
    if (!monitor || !saved[QStringLiteral("TITLE")])
        return std::nullopt;
    std::optional<StoredConnector> connector;
    try {
        // The connector is only needed for the folder link, so a store that cannot be read costs
        // the link and not the whole view.
        connector = m_store.connector(id(), std::nullopt);
    } catch (const std::exception &) {
    }
    return reminderItem(Shown::read(saved), std::nullopt, *monitor, m_now(), m_timeZone, folderAddress(connector));
}

// Reads the reminder again and shows its current state. Unlike item, it throws when the type, the
// row, the connector or the access is not in order.
ItemDetail RemindersProvider::detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &connectorName) const
{
    const std::optional<RemindersMonitor> monitor = RemindersMonitors::fromKind(kind);
    if (!monitor)
        throw RemindersError(RemindersError::Case::unknownKind, kind);
    const SavedFields saved(fields);
    const std::optional<QString> reminderID = saved[QStringLiteral("ID")];
    // The id is needed to look the reminder up, and the title to show something when it is no
    // longer there.
    if (!reminderID || !saved[QStringLiteral("TITLE")])
        throw RemindersError::invalid(QStringLiteral("This alert's row does not say which reminder it is."));
    const std::optional<StoredConnector> connector = m_store.connector(id(), connectorName);
    if (!connector)
        throw RemindersError(RemindersError::Case::noConnector, connectorName);
    const std::shared_ptr<ReminderSource> source = this->source(*connector);
    throwUnlessRemindersFull(source->reminderAccess());
    const Shown row = Shown::read(saved);
    const std::optional<Reminder> reminder = source->reminder(*reminderID);
    const std::optional<QUrl> folder = folderAddress(connector);
    // An open reminder is shown with its current values, so edits made since the alert appear. A
    // completed one is treated like a deleted one.
    if (reminder && !reminder->isCompleted)
        return reminderItem(Shown::live(*reminder), reminder, *monitor, m_now(), m_timeZone, folder);
    // The saved row still says what the reminder was. Its state and tone were worked out from the
    // due date and are replaced, or a finished reminder could read as overdue.
    ItemDetail detail = reminderItem(row, std::nullopt, *monitor, m_now(), m_timeZone, folder);
    detail.state = QStringLiteral("done or deleted");
    detail.tone = ItemDetail::Tone::neutral;
    detail.facts.prepend({QStringLiteral("Status"), RemindersError(RemindersError::Case::gone).message()});
    // Set again because the view was built without a live reminder; that it is gone was just
    // learned from the source.
    detail.isLive = true;
    return detail;
}
