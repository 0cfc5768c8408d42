/*
 * Builds an editable draft from a monitor kind or a parsed definition, and writes it back as
 * monitor file text: one "-- key: value" line per setting, a blank line, then the query. An
 * interval is split into a count and a unit for editing, and seconds() and intervalText() take
 * that pair back to header text. problem() relies on the writer: it renders the whole file and
 * runs the parser over it, so a draft is judged by the text that would be saved. fileName() stands
 * apart and picks a free name for a new monitor.
 */
#include "Watch/MonitorDrafts.h"

#include "Connectors/Connectors.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"
#include "Connectors/WatchDefinition.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The longest interval a schedule accepts; the draft lets one unit more
// through so that the schedule check, not the draft, refuses it.
constexpr qint64 kLongestInterval = 2592000;

bool isBreak(char32_t c)
{
    return Text::isLineBreak(c);
}

// A header value on one line: each line break (CR LF counts once) becomes a
// space, then spaces and tabs go from both ends.
QString headerValue(const QString &value)
{
    QString flat;
    flat.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (isBreak(c.unicode())) {
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            flat += QLatin1Char(' ');
        } else {
            flat += c;
        }
    }
    return Text::trimmedWhitespaces(flat);
}

// Passing the value through headerValue() keeps a setting on its own line: the second line of a
// pasted name cannot spill into the header or the query.
QString headerLine(const QString &key, const QString &value)
{
    return QStringLiteral("-- ") + key + QStringLiteral(": ") + headerValue(value);
}

bool hasText(const QString &value)
{
    return !Text::trimmedWhitespaces(value).isEmpty();
}

// Combining marks count too, so a letter followed by a separate accent stays in one word of a file
// name instead of being split by a hyphen.
bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

} // namespace

const QList<MonitorDraft::IntervalUnit> &MonitorDraft::allUnits()
{
    static const QList<IntervalUnit> all{IntervalUnit::seconds, IntervalUnit::minutes, IntervalUnit::hours,
                                         IntervalUnit::days};
    return all;
}

QString MonitorDraft::rawValue(IntervalUnit unit)
{
    switch (unit) {
    case IntervalUnit::seconds:
        return QStringLiteral("seconds");
    case IntervalUnit::minutes:
        return QStringLiteral("minutes");
    case IntervalUnit::hours:
        return QStringLiteral("hours");
    case IntervalUnit::days:
        return QStringLiteral("days");
    }
    return {};
}

std::optional<MonitorDraft::IntervalUnit> MonitorDraft::unitFromRawValue(QStringView text)
{
    for (IntervalUnit unit : allUnits()) {
        if (rawValue(unit) == text)
            return unit;
    }
    return std::nullopt;
}

qint64 MonitorDraft::unitSeconds(IntervalUnit unit)
{
    switch (unit) {
    case IntervalUnit::seconds:
        return 1;
    case IntervalUnit::minutes:
        return 60;
    case IntervalUnit::hours:
        return 3600;
    case IntervalUnit::days:
        return 86400;
    }
    return 1;
}

MonitorDraft MonitorDraft::fromKind(const MonitorKind &kind, const QString &name, const QString &query,
                                    const std::optional<AlertRule> &alert)
{
    MonitorDraft draft;
    draft.kind = kind.id;
    draft.name = name;
    draft.sql = query;
    draft.alert = alert.value_or(kind.defaultAlert);
    if (kind.defaultInterval)
        std::tie(draft.every, draft.unit) = split(double(*kind.defaultInterval));
    return draft;
}

// Settings the definition lacks become empty strings or lists, which fileText() leaves out, so an
// absent value does not come back as an empty header line.
MonitorDraft MonitorDraft::fromDefinition(const WatchDefinition &definition)
{
    MonitorDraft draft;
    draft.name = definition.name;
    draft.connection = definition.connection;
    draft.alert = definition.alert;
    draft.paused = definition.isPaused;
    draft.sound = definition.sound;
    draft.icon = definition.icon;
    draft.headerExtras = definition.headerExtras;
    draft.kind = definition.kind;
    draft.warehouse = definition.warehouse.value_or(QString());
    draft.database = definition.database.value_or(QString());
    draft.schema = definition.schema.value_or(QString());
    draft.title = definition.title.value_or(QString());
    draft.agentFolder = definition.agentFolder.value_or(QString());
    draft.agents = definition.agents.value_or(QList<AgentKind>());
    draft.sql = Text::trimmedWhitespaceAndNewlines(definition.body);
    // The untrimmed body is kept beside the trimmed sql so that fileText() can tell whether the
    // query was edited and, if not, restore the original spacing.
    draft.originalBody = definition.body;
    draft.keyColumns = definition.keyColumns.join(QStringLiteral(", "));
    if (definition.schedule.kind == Schedule::Kind::interval)
        std::tie(draft.every, draft.unit) = split(definition.schedule.seconds);
    draft.schedule = ScheduleDraft::fromSchedule(definition.schedule);
    if (definition.role)
        draft.preserved.insert(QStringLiteral("role"), *definition.role);
    if (definition.queryTimeZone)
        draft.preserved.insert(QStringLiteral("timezone"), *definition.queryTimeZone);
    return draft;
}

qint64 MonitorDraft::seconds() const
{
    const qint64 unit = unitSeconds(this->unit);
    // Adding one unit keeps the capped result above the limit. With days, 31 and 400 both give
    // 2592000 + 86400 = 2678400 seconds, still too long to be accepted.
    const qint64 cap = kLongestInterval + unit;
    qint64 product = 0;
    // A very large count may not fit in 64 bits once multiplied, and plain signed multiplication
    // would then be undefined behaviour.
    if (__builtin_mul_overflow(every, unit, &product))
        return cap;
    if (product <= 0)
        return 0;
    return std::min(product, cap);
}

QString MonitorDraft::everyText() const
{
    return intervalText(seconds());
}

std::variant<Schedule, ScheduleError> MonitorDraft::parsedSchedule() const
{
    try {
        return schedule.schedule(everyText());
    } catch (const ScheduleError &error) {
        return error;
    }
}

std::pair<qint64, MonitorDraft::IntervalUnit> MonitorDraft::split(double seconds)
{
    // Callers pass intervals of at most 30 days; anything unreadable reads as 0.
    const double rounded = std::round(seconds);
    // Converting a NaN, an infinity or a value outside the qint64 range is undefined, so these
    // become 0; 9.2e18 sits just below the type's maximum of about 9.22e18.
    const qint64 whole = std::isfinite(rounded) && std::abs(rounded) < 9.2e18 ? qint64(rounded) : 0;
    // Units are tried from the largest down, so the first exact divisor wins: 86400 gives 1 day,
    // 5400 gives 90 minutes and 90 gives 90 seconds. Zero divides evenly by all of them and comes
    // out as 0 days.
    if (whole % 86400 == 0)
        return {whole / 86400, IntervalUnit::days};
    if (whole % 3600 == 0)
        return {whole / 3600, IntervalUnit::hours};
    if (whole % 60 == 0)
        return {whole / 60, IntervalUnit::minutes};
    return {whole, IntervalUnit::seconds};
}

// For example, 172800 seconds (2 days) becomes "48h", 5400 becomes "90m" because it is not a whole
// number of hours, and 0 becomes "0h".
QString MonitorDraft::intervalText(qint64 seconds)
{
    if (seconds % 3600 == 0)
        return QString::number(seconds / 3600) + QLatin1Char('h');
    if (seconds % 60 == 0)
        return QString::number(seconds / 60) + QLatin1Char('m');
    return QString::number(seconds) + QLatin1Char('s');
}

// Blank optional settings get no line, while name, alert and sound are written every time. The
// preserved values follow in key order, then the unrecognised lines as they stand.
QString MonitorDraft::fileText() const
{
    QStringList lines;
    lines.append(headerLine(QStringLiteral("name"), name));
    if (kind != WatchFileParser::defaultKind())
        lines.append(headerLine(QStringLiteral("kind"), kind));
    if (connection && !connection->isEmpty())
        lines.append(headerLine(QStringLiteral("connector"), *connection));
    if (hasText(warehouse))
        lines.append(headerLine(QStringLiteral("warehouse"), warehouse));
    if (hasText(database))
        lines.append(headerLine(QStringLiteral("database"), database));
    if (hasText(schema))
        lines.append(headerLine(QStringLiteral("schema"), schema));
    if (schedule.mode == ScheduleDraft::Mode::repeating)
        lines.append(headerLine(QStringLiteral("every"), everyText()));
    const ScheduleDraft::Header times = schedule.header();
    if (times.active)
        lines.append(headerLine(QStringLiteral("active"), *times.active));
    if (times.at)
        lines.append(headerLine(QStringLiteral("at"), *times.at));
    if (times.once)
        lines.append(headerLine(QStringLiteral("once"), *times.once));
    if (paused)
        lines.append(headerLine(QStringLiteral("paused"), QStringLiteral("yes")));
    lines.append(headerLine(QStringLiteral("alert"), alert.headerValue()));
    if (alert.kind == AlertRule::Kind::newRows && hasText(keyColumns))
        lines.append(headerLine(QStringLiteral("key"), keyColumns));
    if (hasText(title))
        lines.append(headerLine(QStringLiteral("title"), title));
    lines.append(headerLine(QStringLiteral("sound"), sound.value_or(QStringLiteral("none"))));
    if (icon)
        lines.append(headerLine(QStringLiteral("icon"), *icon));
    if (hasText(agentFolder))
        lines.append(headerLine(QStringLiteral("folder"), agentFolder));
    if (!agents.isEmpty()) {
        QStringList ids;
        for (AgentKind agent : agents)
            ids.append(AgentKinds::rawValue(agent));
        lines.append(headerLine(QStringLiteral("agents"), ids.join(QStringLiteral(", "))));
    }
    for (auto it = preserved.cbegin(); it != preserved.cend(); ++it)
        lines.append(headerLine(it.key(), it.value()));
    lines += headerExtras;

    const QString query = Text::trimmedWhitespaceAndNewlines(sql);
    QString body;
    // Trimmed texts are compared because sql was trimmed on loading. If they match, the stored
    // body goes back with its blank lines intact; an edited query gets a single line feed at its
    // end.
    if (originalBody && Text::trimmedWhitespaceAndNewlines(*originalBody) == query)
        body = *originalBody;
    else
        body = query + QLatin1Char('\n');
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + body;
}

std::optional<QString> MonitorDraft::problem() const
{
    if (!hasText(name))
        return QStringLiteral("Give the monitor a title.");
    const QString query = Text::trimmedWhitespaceAndNewlines(sql);
    if (query.isEmpty() && !EmptyQueries::allowed(kind))
        return QStringLiteral("Write the SQL to run.");
    const auto parsed = parsedSchedule();
    if (const auto *error = std::get_if<ScheduleError>(&parsed))
        return error->message();
    const WatchFileResult read =
        WatchFileParser::parse(QStringLiteral("draft.sql"), fileText(), QTimeZone::systemTimeZone());
    if (const auto *error = std::get_if<WatchFileError>(&read))
        return error->message();
    // A query starting with "-- every: 5m" would be taken into the header, and the body read back
    // would lack that line. Comparing it with the typed query catches this before a setting
    // changes by accident.
    if (Text::trimmedWhitespaceAndNewlines(std::get<WatchDefinition>(read).body) != query)
        return QStringLiteral("Start the SQL with the query itself: comment lines above it are read as settings.");
    return std::nullopt;
}

// For example, "Sales: EU / US" becomes "sales-eu-us.sql", or "sales-eu-us-2.sql" when that is
// taken. The names in existing must carry their extension, as they are compared with whole
// candidates.
QString MonitorDraft::fileName(const QString &name, const QSet<QString> &existing)
{
    const QString lowered = name.toLower();
    QString replaced;
    replaced.reserve(lowered.size());
    for (qsizetype i = 0; i < lowered.size();) {
        const qsizetype from = i;
        const char32_t c = Text::codePointAt(lowered, i);
        if (isAlphanumeric(c))
            replaced += QStringView(lowered).mid(from, i - from);
        else
            replaced += QLatin1Char('-');
    }
    QString base = replaced.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    // A long title still makes a name every file system takes: file systems
    // count a name's bytes (255 at most), so the cap is on the encoded name,
    // cut between two characters, with room left for "-N.sql".
    constexpr qsizetype maximumBytes = 120;
    if (base.toUtf8().size() > maximumBytes) {
        qsizetype bytes = 0;
        qsizetype end = 0;
        for (qsizetype i = 0; i < base.size();) {
            const char32_t c = Text::codePointAt(base, i);
            // The character's width in UTF-8. With three-byte characters, 40 fit in the 120 bytes
            // and the cut falls after the 40th.
            const qsizetype width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            if (bytes + width > maximumBytes)
                break;
            bytes += width;
            end = i;
        }
        base.truncate(end);
        // The cut may fall right after a hyphen, which would otherwise give names such as
        // "sales--2.sql".
        while (base.endsWith(QLatin1Char('-')))
            base.chop(1);
    }
    // A title made only of punctuation, such as "!!!", leaves nothing to build a name from.
    if (base.isEmpty())
        base = QStringLiteral("monitor");

    // Both sides are lower case, so an existing "Sales.sql" blocks "sales.sql"; on a file system
    // that ignores case the two would be the same file.
    QSet<QString> taken;
    for (const QString &each : existing)
        taken.insert(each.toLower());
    QString candidate = base + QStringLiteral(".sql");
    for (qint64 n = 2; taken.contains(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".sql");
    return candidate;
}
