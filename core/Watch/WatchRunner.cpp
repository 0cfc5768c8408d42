/*
 * Runs one check of a monitor and turns the provider's answer into a WatchRunOutcome. The run
 * method sets the time budget, runs the query, takes a digest of each row as its identity and then
 * follows one of two rules: new rows, compared by digest with the saved ones, or row count, which
 * fires when a threshold starts to hold. Either rule decides inside WatchStateStore::update, so
 * reading the old state, deciding and saving happen under the store's lock. An answer that is
 * incomplete or cannot be compared leaves the saved state as it was.
 */
#include "Watch/WatchRunner.h"

#include "Connectors/CellDisplay.h"
#include "Connectors/WatchDefinition.h"
#include "Transports/CheckDeadline.h"
#include "Watch/WatchStateStore.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Dates beyond this many seconds from 1970 (about three million years) are
// not times any column means; reading them would overflow the milliseconds.
constexpr double kLargestSeconds = 1e14;

// Rounds to the nearest millisecond. The caller must bound the input first: at kLargestSeconds the
// product is 1e17, well inside a qint64, while an unbounded value could leave its range.
QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

double secondsSince1970(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

// The shortest decimal text that reads back as the same number, always with
// a fraction part ("1700000000.0", "1700000000.25").
QString shortestSeconds(double seconds)
{
    // Fixed notation keeps an exponent out of the text. Should the number not fit the buffer, the
    // fallback writes it with three decimals.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString::number(seconds, 'f', 3);
    // A whole number comes out of to_chars without a point, so 1700000000 gets its ".0" here.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

NewRow makeRow(const QString &id, const QString &title, const QList<ResultColumn> &columns, const ResultRow &row,
               const QTimeZone &timeZone)
{
    NewRow made;
    made.id = id;
    made.title = title;
    made.fields.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // A row with fewer cells than there are columns is padded with absent cells, so the fields
        // line up with the columns in number and order.
        const ResultCell cell = i < row.size() ? row[i] : ResultCell();
        made.fields.append({columns[i].name, CellFormatter::display(cell, columns[i].type, timeZone)});
    }
    return made;
}

// The index must lie within result.rows. The title template and the fields use the same cells and
// the same display time zone.
NewRow outcomeRow(const WatchDefinition &definition, const ResultSet &result, qsizetype index, const QString &id)
{
    const ResultRow row = result.rows[index];
    return makeRow(id, TitleTemplate::render(definition.title, result.columns, row, definition.displayTimeZone),
                   result.columns, row, definition.displayTimeZone);
}

// The cell of a row in a given column; absent without a column.
ResultCell cellAt(const ResultRows &rows, qsizetype row, std::optional<qsizetype> column)
{
    return column ? rows.cell(row, *column) : std::nullopt;
}

} // namespace

WatchRunner::WatchRunner(std::shared_ptr<WatchStateStore> store) : m_store(std::move(store))
{
}

// Returns an index into the given columns, or nothing when no name is given or none matches. In
// run, nothing means that the filter or countdown resting on that column is left out.
std::optional<qsizetype> WatchRunner::column(const std::optional<QString> &name, const QList<ResultColumn> &columns)
{
    if (!name)
        return std::nullopt;
    const QString wanted = name->toUpper();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].name.toUpper() == wanted)
            return i;
    }
    return std::nullopt;
}

// The text is copied to plain bytes, its sign and "0x" are taken off by hand, and from_chars reads
// the rest. "1.5e3" gives 1500, "-0x10" gives -16, and " 12" or "12 s" gives nothing.
std::optional<double> WatchRunner::secondsValue(const ResultCell &cell)
{
    if (!cell || cell->isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(cell->size());
    for (const QChar c : *cell) {
        // Only ASCII passes, so the narrowing to char below loses nothing.
        if (c.unicode() > 0x7F)
            return std::nullopt;
        bytes.append(char(c.unicode()));
    }
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    bool negative = false;
    // The cell is not empty, so there is a first byte to look at. The sign is remembered and put
    // back at the end.
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    // from_chars takes neither a plus sign nor a second sign, nor the "0x" of
    // a hexadecimal number, all of which the C reading handles.
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    std::chars_format format = std::chars_format::general;
    // Needs a character after the prefix. A bare "0x" stays in the general format, where reading
    // stops at the "x" and the text is refused for not being used up.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        format = std::chars_format::hex;
        // from_chars would take a minus sign here, so "0x-5" has to be refused before the call.
        if (*begin == '+' || *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [stop, ec] = std::from_chars(begin, end, value, format);
    // Three refusals: no number or one out of range, text left over after the number, and the
    // words for infinity or not-a-number, which from_chars accepts.
    if (ec != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

namespace {

// The end-to-end tests shorten every budget by one factor, so a kind's own
// budget can be seen outlasting the default in seconds rather than minutes.
double testBudgetScale()
{
    // Read once, at the first call; later changes of the environment variable have no effect. A
    // value that is not a number, or is outside the range above 0 up to 1, leaves budgets
    // unscaled.
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("QUENLARK_TEST_BUDGET_SCALE").toDouble(&ok);
        return ok && value > 0 && value <= 1 ? value : 1.0;
    }();
    return scale;
}

} // namespace

// A budget of zero or less counts as none, so the default applies. With 120 seconds and a test
// scale of 0.05 the result is 6000 ms.
std::chrono::milliseconds WatchRunner::budget(const std::optional<MonitorKind> &kind)
{
    const std::chrono::milliseconds budget = kind && kind->budgetSeconds && *kind->budgetSeconds > 0
        ? std::chrono::milliseconds(*kind->budgetSeconds * 1000)
        : CheckScope::defaultBudget();
    const double scale = testBudgetScale();
    return scale == 1.0 ? budget : std::chrono::milliseconds(qint64(double(budget.count()) * scale));
}

QString WatchRunner::truncationWarning(qint64 fetched)
{
    return QStringLiteral("More than the ") + QString::number(fetched)
        + QStringLiteral(" rows fetched match, so nothing is compared. Narrow the query.");
}

WatchRunOutcome WatchRunner::run(const WatchDefinition &definition, const ConnectorProvider &provider,
                                 const QDateTime &now, const QUuid &alertID) const
{
    // Comes before the deadline is touched and the query is run, so an error thrown here leaves
    // both the deadline and the saved state alone.
    provider.refuseUnlessOwning(definition);

    // Stays empty when the provider lists no kind with this id. The check then uses the default
    // budget, the row noun and no freshness, alert or countdown column.
    std::optional<MonitorKind> kind;
    for (const MonitorKind &each : provider.monitorKinds()) {
        if (each.id == definition.kind) {
            kind = each;
            break;
        }
    }

    // The check holds to its kind's budget: the caller's scope takes it (the
    // caller may still cancel), or the check opens its own. Lists cut by the
    // budget keep the pages they read.
    std::optional<CheckScope> ownScope;
    const std::chrono::milliseconds budget = WatchRunner::budget(kind);
    // ownScope is declared outside this test so that the scope it opens lasts until run returns.
    // It must exist before innermostDeadline is asked for below.
    if (!CheckScope::current())
        ownScope.emplace(budget);
    const std::shared_ptr<CheckDeadline> deadline = CheckScope::innermostDeadline();
    deadline->setBudget(budget);
    deadline->setKeepsPartialPages(true);
    // The deadline may belong to the caller and may already have counted items and notes, so only
    // the difference belongs to this check: 500 before and 700 after means 200 fetched.
    const qint64 itemsBefore = deadline->itemsRead();
    const QStringList notesBefore = deadline->notes();

    QueryAnswer answer = provider.run(definition, QueryTags::scheduled(definition.id));
    const qint64 itemsFetched = deadline->itemsRead() - itemsBefore;
    // A note that was not there before the query marks the answer incomplete, which rules out a
    // comparison further down, and it is shown once among the warnings.
    for (const QString &note : deadline->notes()) {
        if (notesBefore.contains(note))
            continue;
        answer.isComplete = false;
        if (!answer.warnings.contains(note))
            answer.warnings.append(note);
    }

    // A reference into answer, not a copy. The result is moved out just before each return, so
    // nothing may read it after that move.
    const ResultSet &result = answer.result;
    // The definition's own key columns win over those of the kind; with neither, the list is
    // empty.
    const QStringList keyColumns = !definition.keyColumns.isEmpty() ? definition.keyColumns
        : kind                                                     ? kind->identityColumns
                                                                   : QStringList();
    // One digest per row in row order: identities[i] belongs to result.rows[i], and the indexes
    // used below rely on it.
    const QList<RowDigest> identities = RowIdentity::digests(result, keyColumns);

    WatchRunOutcome outcome;
    outcome.watchID = definition.id;
    outcome.fingerprint = definition.fingerprint;
    outcome.checkedAt = now;
    outcome.matchCount = result.rows.size();
    outcome.noun = kind ? kind->noun : MonitorKind::Noun::row();
    outcome.nextChange = answer.nextChange;

    const qsizetype latestCount = std::min(latestRows, result.rows.size());
    for (qsizetype i = 0; i < latestCount; ++i)
        outcome.latestRows.append(outcomeRow(definition, result, i, identities[i].hex()));

    const auto freshnessColumn = column(kind ? kind->freshnessColumn : std::nullopt, result.columns);
    const auto alertColumn = column(kind ? kind->alertColumn : std::nullopt, result.columns);
    const auto countdownColumn = column(kind ? kind->countdownColumn : std::nullopt, result.columns);

    // Cells that are absent, unreadable or beyond kLargestSeconds are skipped one by one; the
    // remaining times are kept and sorted.
    if (countdownColumn) {
        for (qsizetype row = 0; row < result.rows.size(); ++row) {
            const ResultCell cell = cellAt(result.rows, row, countdownColumn);
            if (!cell)
                continue;
            const auto seconds = secondsValue(cell);
            if (seconds && std::abs(*seconds) <= kLargestSeconds)
                outcome.countdown.append(dateFromSeconds(*seconds));
        }
        std::sort(outcome.countdown.begin(), outcome.countdown.end());
    }

    outcome.warnings = definition.warnings + answer.warnings;

    // Neither an incomplete answer nor a result that cannot be compared is
    // saved, so the next comparable check compares against the last saved one.
    const auto withoutComparison = [&](bool truncationWarning) {
        // The rows fetched, not those the kind kept after its own filter.
        if (truncationWarning)
            outcome.warnings.append(WatchRunner::truncationWarning(std::max(outcome.matchCount, itemsFetched)));
        // The store is only read here. The unseen count carries over if the saved state has the
        // same fingerprint, else it is 0, and stateVersion stays absent because nothing was saved.
        const std::optional<WatchState> saved = m_store->state(definition.id);
        outcome.unacknowledged = saved && saved->fingerprint == definition.fingerprint ? saved->unacknowledged : 0;
        outcome.result = std::move(answer.result);
        return outcome;
    };

    // Tested before either rule, since missing rows would make both the set of keys and the count
    // wrong.
    if (!answer.isComplete)
        return withoutComparison(false);

    // With a truncated result, a row beyond the cut could look new as soon as it moved into the
    // fetched part, so the rule demands the whole result.
    if (definition.alert.kind == AlertRule::Kind::newRows) {
        if (result.isTruncated)
            return withoutComparison(true);

        RowKeySet allKeys;
        allKeys.reserve(identities.size());
        for (const RowDigest &identity : identities)
            allKeys.insert(identity);
        QList<qsizetype> entrants;
        bool baseline = false;
        WatchState saved;
        // The lambda runs between the store's read and its save. It fills entrants, baseline and
        // saved for use after the call. The store asks the Raising predicate only after the lambda
        // has returned, so it sees the entrants left after filtering.
        const auto updated = m_store->update(definition.id, [&](const std::optional<WatchState> &previous) {
            WatchState next;
            next.fingerprint = definition.fingerprint;
            // The keys of all fetched rows are saved, including those of rows the filters below
            // keep from alerting.
            next.keys = allKeys;
            next.checkedAt = now;
            // The first check, or the first after the fingerprint changed, only records the keys:
            // entrants stays empty and nothing fires.
            if (!previous || previous->fingerprint != definition.fingerprint) {
                baseline = true;
                saved = next;
                return next;
            }
            entrants = RowIdentity::entering(identities, previous->keys);
            // Only the word "true" in any case lets a row alert. An absent cell or "1" drops it.
            if (alertColumn) {
                entrants.removeIf([&](qsizetype index) {
                    const ResultCell cell = cellAt(result.rows, index, alertColumn);
                    return !cell || cell->toLower() != QLatin1String("true");
                });
            }
            // With the previous check at 10:00 and a grace of 3600 seconds, a row stamped 08:59:59
            // is dropped and one stamped 09:00:00 stays. A row whose time cannot be read stays
            // too.
            if (freshnessColumn && previous->checkedAt) {
                const double bound = secondsSince1970(*previous->checkedAt) - freshnessGrace;
                entrants.removeIf([&](qsizetype index) {
                    const ResultCell cell = cellAt(result.rows, index, freshnessColumn);
                    const auto seconds = secondsValue(cell);
                    return seconds && *seconds < bound;
                });
            }
            next.unacknowledged = previous->unacknowledged + entrants.size();
            saved = next;
            return next;
        }, WatchStateStore::Raising{alertID, [&] { return !entrants.isEmpty(); }});

        outcome.isBaseline = baseline;
        outcome.enteredCount = entrants.size();
        // Only the row list is capped. With 250 entrants, newRows holds 200 while enteredCount and
        // the unseen count both take 250.
        const qsizetype kept = std::min(keptRows, entrants.size());
        for (qsizetype i = 0; i < kept; ++i)
            outcome.newRows.append(outcomeRow(definition, result, entrants[i], identities[entrants[i]].hex()));
        outcome.unacknowledged = saved.unacknowledged;
        outcome.stateVersion = updated.version;
        outcome.result = std::move(answer.result);
        return outcome;
    }

    // The row-count rule: it fires when it starts to hold and is armed again
    // by the first check at which it does not.
    const qint64 count = result.rows.size();
    const AlertRule &rule = definition.alert;
    // A truncated result proves only that there are at least count + 1 rows. With 1000 fetched,
    // "more than 500" is settled but "more than 5000" is not, and an undecided rule ends without a
    // comparison.
    std::optional<bool> holds;
    if (result.isTruncated)
        holds = AlertRule::holdsAtLeast(rule.comparison, count + 1, rule.threshold);
    else
        holds = AlertRule::holds(rule.comparison, count, rule.threshold);
    if (!holds)
        return withoutComparison(true);

    bool fires = false;
    WatchState saved;
    // Fires on the step from not holding to holding: checks that give no, yes, yes, no, yes fire
    // at the second and the fifth. A changed fingerprint counts as not breached before.
    const auto updated = m_store->update(definition.id, [&](const std::optional<WatchState> &previous) {
        const bool same = previous && previous->fingerprint == definition.fingerprint;
        const bool wasBreached = same && previous->breached.value_or(false);
        fires = *holds && !wasBreached;
        WatchState next;
        next.fingerprint = definition.fingerprint;
        // One firing adds one to the unseen count, however many rows matched.
        next.unacknowledged = (same ? previous->unacknowledged : 0) + (fires ? 1 : 0);
        next.breached = *holds;
        saved = next;
        return next;
    }, WatchStateStore::Raising{alertID, [&] { return fires; }});

    if (fires) {
        const QString countText =
            (result.isTruncated ? QStringLiteral("over ") : QString()) + QString::number(count);
        NewRow breach;
        // The time of the check in the id keeps two breaches of the same monitor at different
        // times apart.
        breach.id = QStringLiteral("breach:") + definition.id + QLatin1Char(':') + shortestSeconds(secondsSince1970(now));
        breach.title = QStringLiteral("Row count is ") + countText + QStringLiteral(", ")
            + AlertRule::label(rule.comparison) + QLatin1Char(' ') + QString::number(rule.threshold);
        // The first row serves as a sample. A rule can also hold at zero rows, and then the breach
        // has no fields.
        if (!result.rows.isEmpty())
            breach.fields = makeRow(QString(), QString(), result.columns, result.rows.first(), definition.displayTimeZone).fields;
        outcome.newRows.append(std::move(breach));
        outcome.enteredCount = 1;
    }
    outcome.unacknowledged = saved.unacknowledged;
    // Set whether or not the rule fired, because the breached mark was saved either way.
    outcome.stateVersion = updated.version;
    outcome.result = std::move(answer.result);
    return outcome;
}
