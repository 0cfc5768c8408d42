// The items of PostHog rows: an insight crossing and an error tracking
// issue, light from the saved row and live from one request.

#include "Connectors/KeyValueFilters.h"
#include "Services/PostHog/PostHogProvider.h"
#include "Support/LocalTimes.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The date is shown in the computer's own time zone, with the month name from the default locale
// but a fixed order: "Mar 5, 2024, " and then the time.
QString postHogDateText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), u"MMM d, yyyy"_s) + u", "_s + LocalTimes::hoursAndMinutes(locale, local.time());
}

// A null or empty value adds nothing, so callers can pass what they have without leaving a label
// with no text. Facts keep the order of the calls.
void postHogFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

// The saved and live builders below all start from this item, which keeps the remote image setting
// the same for them.
ItemDetail postHogItemBase()
{
    ItemDetail item;
    item.remoteImages = true;
    return item;
}

// Raises the first letter for display only: "below 50" becomes "Below 50". The live crossing
// parses the untouched text from the row, where the word is still lower case.
std::optional<QString> postHogCondition(const std::optional<QString> &condition)
{
    if (!condition)
        return std::nullopt;
    QString text = *condition;
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

bool postHogNotBlank(const std::optional<QString> &text)
{
    return text && !Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// One exception of "$exception_list": a wrong type anywhere inside fails it.
PostHogItems::Exception postHogException(const JsonReader &reader)
{
    // A wrong type throws with its path instead of being skipped. EventProperties::read catches it
    // and gives up the whole list.
    if (!reader.value().isObject())
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, reader.codingPath(), u"Expected an object."_s);
    PostHogItems::Exception exception;
    exception.type = reader.member(u"type").optionalString();
    exception.value = reader.member(u"value").optionalString();
    const JsonReader stack = reader.member(u"stacktrace");
    // Null is accepted here and for the frames below; only a value of another type is an error.
    if (!stack.isNull()) {
        if (!stack.value().isObject())
            throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, stack.codingPath(), u"Expected an object."_s);
        const JsonReader frames = stack.member(u"frames");
        if (!frames.isNull()) {
            if (!frames.value().isArray())
                throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, frames.codingPath(), u"Expected an array."_s);
            QList<PostHogItems::Frame> list;
            for (qsizetype i = 0; i < frames.size(); ++i) {
                const JsonReader frame = frames.element(i);
                if (!frame.value().isObject())
                    throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, frame.codingPath(),
                                            u"Expected an object."_s);
                list.append(PostHogItems::Frame{frame.member(u"filename").optionalString(),
                                                frame.member(u"function").optionalString(),
                                                frame.member(u"lineno").optionalInteger()});
            }
            // An empty array gives an empty list and a null one leaves frames unset. stack()
            // prints just the heading in both cases.
            exception.frames = list;
        }
    }
    return exception;
}

QString postHogLine(const QString &text) { return PlainText::escaped(text); }

} // namespace

// Gives nullopt only when the text is no JSON object. Past that point the two properties are read
// apart, so a fault in one does not cost the other.
std::optional<PostHogItems::EventProperties> PostHogItems::EventProperties::read(const QString &text)
{
    const auto root = JSONValue::parse(text.toUtf8());
    if (!root || !root->isObject())
        return std::nullopt;
    const JsonReader reader(*root);
    EventProperties properties;
    // A URL of the wrong type is left unset, and the exceptions are still read.
    try {
        properties.currentURL = reader.member(u"$current_url").optionalString();
    } catch (const QuenlarkError &) {
    }
    try {
        const JsonReader list = reader.member(u"$exception_list");
        if (!list.isNull()) {
            if (!list.value().isArray())
                throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, list.codingPath(), u"Expected an array."_s);
            // Collected in a local list and assigned only once each exception has been read, so a
            // throw halfway leaves no partial chain that would look complete in the stack.
            QList<Exception> exceptions;
            for (qsizetype i = 0; i < list.size(); ++i)
                exceptions.append(postHogException(list.element(i)));
            properties.exceptions = exceptions;
        }
    } catch (const QuenlarkError &) {
        properties.exceptions.reset();
    }
    return properties;
}

// Two statuses have their own word and tone. Others are made readable and stay neutral, so a
// status unknown here still shows; null gives no state at all.
std::pair<std::optional<QString>, ItemDetail::Tone> PostHogItems::state(const std::optional<QString> &status)
{
    if (!status)
        return {std::nullopt, ItemDetail::Tone::neutral};
    if (*status == u"active"_s)
        return {u"New"_s, ItemDetail::Tone::failed};
    if (*status == u"resolved"_s)
        return {u"Resolved"_s, ItemDetail::Tone::success};
    QString text = *status;
    // "pending_release" becomes "Pending release".
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return {text, ItemDetail::Tone::neutral};
}

// Joins the name with the first line of the description that is not empty: "TypeError" and "x is
// undefined\nmore" give "TypeError: x is undefined". With neither usable the title is "Exception".
QString PostHogItems::title(const std::optional<QString> &name, const std::optional<QString> &description)
{
    QStringList pieces;
    if (postHogNotBlank(name))
        pieces.append(*name);
    if (description) {
        const QStringList lines = Text::splitLines(*description);
        for (const QString &line : lines) {
            // Empty lines are passed over, but the first line with any characters ends the search.
            // If it holds only spaces, the description adds nothing.
            if (line.isEmpty())
                continue;
            if (postHogNotBlank(line))
                pieces.append(line);
            break;
        }
    }
    return pieces.isEmpty() ? u"Exception"_s : pieces.join(u": "_s);
}

// Events come before users. A count that is missing or does not parse as a number is left out, so
// the list may be empty.
QStringList PostHogItems::counts(const std::optional<QString> &occurrences, const std::optional<QString> &users)
{
    QStringList out;
    const auto add = [&](const std::optional<QString> &text, const QString &noun) {
        if (!text)
            return;
        const auto value = PostHogFilters::number(*text, false);
        if (!value)
            return;
        // The number is parsed only to check it and to choose the plural; the text itself is shown
        // as saved. "1" gives "1 event", "0" gives "0 events".
        out.append(*text + u' ' + noun + (*value == 1 ? QString() : u"s"_s));
    };
    add(occurrences, u"event"_s);
    add(users, u"user"_s);
    return out;
}

// Builds one block for each exception, in list order, with its heading followed by frames. Each
// line is escaped as it is made, because the blocks are joined into HTML without further escaping.
std::optional<QString> PostHogItems::stack(const QList<Exception> &exceptions)
{
    if (exceptions.isEmpty())
        return std::nullopt;
    QStringList blocks;
    for (const Exception &exception : exceptions) {
        QStringList heading;
        if (exception.type)
            heading.append(*exception.type);
        if (exception.value)
            heading.append(*exception.value);
        QStringList lines{postHogLine(heading.join(u": "_s))};
        if (exception.frames) {
            const QList<Frame> &frames = *exception.frames;
            // Keeps the last 12 frames and walks them backwards: of 30 frames, indexes 29 down to
            // 18 are printed. With 12 or fewer, the lower bound is 0 and all are shown.
            const qsizetype first = std::max<qsizetype>(0, frames.size() - 12);
            for (qsizetype i = frames.size() - 1; i >= first; --i) {
                const Frame &frame = frames[i];
                QStringList where;
                if (frame.filename)
                    where.append(*frame.filename);
                if (frame.lineno)
                    where.append(QString::number(*frame.lineno));
                // A full frame reads "  at load (app.js:42)". A missing function shows as "?", and
                // a missing file or line drops out together with its colon.
                lines.append(postHogLine(u"  at "_s + frame.function.value_or(u"?"_s) + u" ("_s + where.join(u':') + u')'));
            }
        }
        blocks.append(lines.join(u'\n'));
    }
    return u"<h4>Last exception</h4>\n<pre>"_s + blocks.join(u"\n\n"_s) + u"</pre>"_s;
}

// Null or empty data gives no table, so the item has no body rather than a header row alone.
std::optional<QString> PostHogItems::table(const PostHogInsightThreshold::Series &series)
{
    if (!series.data || series.data->isEmpty())
        return std::nullopt;
    const QList<double> &data = *series.data;
    QStringList lines{u"<h4>Latest points</h4>"_s, u"<table>"_s, u"<tr><th>Period</th><th>Value</th></tr>"_s};
    // The last 12 points in their stored order, unlike the stack, which is reversed: of 30 points,
    // indexes 18 to 29.
    for (qsizetype i = std::max<qsizetype>(0, data.size() - 12); i < data.size(); ++i) {
        // Labels may be absent or fewer than the values. The period cell is then empty and the
        // value still gets its row.
        const QString period = series.labels && i < series.labels->size() ? series.labels->at(i) : QString();
        lines.append(u"<tr><td>"_s + PlainText::escaped(period) + u"</td><td>"_s
                     + PlainText::escaped(JSONValue::numberText(data[i])) + u"</td></tr>"_s);
    }
    lines.append(u"</table>"_s);
    return lines.join(u'\n');
}

// Built from the saved row alone, with no request. A row with neither an insight id nor a name
// cannot be identified and gives no item.
std::optional<ItemDetail> PostHogItems::crossing(const SavedFields &row)
{
    const auto shortID = row[u"INSIGHT"_s];
    const auto name = row[u"NAME"_s];
    if (!shortID && !name)
        return std::nullopt;
    ItemDetail item = postHogItemBase();
    item.reference = row[u"SERIES"_s].value_or(u"Insight"_s);
    item.title = name ? *name : shortID.value_or(u"Insight"_s);
    const auto condition = postHogCondition(row[u"CONDITION"_s]);
    item.state = condition;
    // The saved condition is shown as still holding. Only the live version compares a new value
    // with the limit and can turn the tone to success.
    item.tone = ItemDetail::Tone::warning;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"COMPUTED"_s, QTimeZone::systemTimeZone());
    const auto value = row[u"VALUE"_s];
    postHogFact(item, u"Value"_s, value);
    postHogFact(item, u"Limit"_s, condition);
    postHogFact(item, u"Period"_s, row[u"PERIOD"_s]);
    if (value)
        item.glance.append(u"Now "_s + *value);
    return item;
}

// The saved version of an issue, with no request. An id or a name is enough; dates and counts that
// cannot be read are just left out.
std::optional<ItemDetail> PostHogItems::exception(const SavedFields &row)
{
    if (!row[u"ISSUE_ID"_s] && !row[u"NAME"_s])
        return std::nullopt;
    ItemDetail item = postHogItemBase();
    const auto [state, tone] = PostHogItems::state(row[u"STATUS"_s]);
    item.state = state;
    item.tone = tone;
    item.reference = row[u"LIBRARY"_s].value_or(u"Exception"_s);
    item.title = title(row[u"NAME"_s], row[u"DESCRIPTION"_s]);
    item.url = WebLink::url(row[u"URL"_s]);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    item.date = row.date(u"FIRST_SEEN"_s, zone);
    if (item.date)
        item.facts.append({u"First seen"_s, postHogDateText(*item.date)});
    if (const auto last = row.date(u"LAST_SEEN"_s, zone))
        item.facts.append({u"Last seen"_s, postHogDateText(*last)});
    item.glance = counts(row[u"OCCURRENCES"_s], row[u"USERS"_s]);
    return item;
}

// Fetches the insight again and checks the saved condition against its current reading. A failed
// fetch reaches the caller, while a failed reading still gives an item, only without a value.
ItemDetail PostHogItems::crossing(const QString &shortID, const SavedFields &row, const PostHogClient &client)
{
    const PostHogInsightThreshold::Insight insight = PostHogInsightThreshold::fetch(shortID, client);
    const QStringList words = row[u"CONDITION"_s].value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    // "below 50" splits into "below" and "50". Any other first word is compared as an upper limit.
    const bool below = !words.isEmpty() && words.first() == u"below"_s;
    std::optional<double> limit;
    // Only a condition of exactly two words gives a limit. Without one the crossing cannot be
    // judged, and the saved condition stays as the state.
    if (words.size() == 2)
        limit = PostHogFilters::number(words[1], false);
    // Positions count from 1, as reading() is given them. The series is found again by its saved
    // label, the first match winning; if none matches, the first series is used.
    qint64 position = 1;
    const auto savedSeries = row[u"SERIES"_s];
    for (qsizetype i = 0; i < insight.series.size(); ++i) {
        if (insight.series[i].label == savedSeries) {
            position = i + 1;
            break;
        }
    }
    std::optional<PostHogInsightThreshold::Reading> reading;
    try {
        // An error here leaves the reading empty, so the title, link and limit can still be shown.
        reading = insight.reading(position);
    } catch (const QuenlarkError &) {
    }
    ItemDetail item = postHogItemBase();
    const QString condition = postHogCondition(row[u"CONDITION"_s]).value_or(QString());
    // The comparison is strict, so a value equal to the limit is not a crossing. For "below 50", a
    // reading of 62 is not crossed and gives "Back over", while 41 still is.
    const bool crossed = reading && limit && (below ? reading->value < *limit : reading->value > *limit);
    // Both numbers must be known before the item may say it recovered; otherwise it keeps the
    // warning and the saved condition.
    if (reading && limit && !crossed) {
        item.state = below ? u"Back over"_s : u"Back under"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        item.state = condition;
        item.tone = ItemDetail::Tone::warning;
    }
    const std::optional<QString> value = reading ? std::optional(JSONValue::numberText(reading->value)) : std::nullopt;
    const auto computed = ISOTime::date(insight.lastRefresh, false);
    postHogFact(item, u"Value"_s, value);
    postHogFact(item, u"Limit"_s, condition);
    postHogFact(item, u"Period"_s, reading ? reading->period : std::nullopt);
    postHogFact(item, u"Computed"_s, computed ? std::optional(postHogDateText(*computed)) : std::nullopt);
    postHogFact(item, u"About"_s, insight.description);
    item.reference = reading && reading->label ? *reading->label : savedSeries.value_or(u"Insight"_s);
    item.title = insight.title().value_or(QString());
    item.url = WebLink::url(insight.link(client.place));
    item.date = computed;
    // Position stays 1 for an insight without series, so this check keeps the index inside the
    // list.
    if (position <= insight.series.size())
        item.bodyHTML = table(insight.series[qsizetype(position - 1)]);
    if (value)
        item.glance.append(u"Now "_s + *value);
    item.isLive = true;
    return item;
}

// Asks for this one issue again and builds the item from the answer. The saved row only supplies a
// name for the error when the issue is not there.
ItemDetail PostHogItems::exception(const QString &issueID, const SavedFields &row, const PostHogClient &client)
{
    // The fact labels below say "30 days" because of this "-30d"; the two have to change together.
    const PostHogExceptions::Answer answer = PostHogExceptions::ask(
        PostHogExceptions::query(u"-30d"_s, u"all"_s, 1, issueID, true), client);
    // Only the issue asked for: another issue's stack under this row's title
    // would send the reader after the wrong error.
    const PostHogExceptions::Issue *issue = nullptr;
    for (const PostHogExceptions::Issue &each : answer.results) {
        if (each.id == issueID) {
            issue = &each;
            break;
        }
    }
    if (!issue)
        throw PostHogError::notFound(u"Issue "_s + row[u"NAME"_s].value_or(issueID));
    // The live issue is turned into the cells of a result row and read back by column name, so its
    // link and counts come from the same columns as those of a saved row.
    const ResultRow cells = PostHogExceptions::row(*issue, client.place);
    QHash<QString, QString> fresh;
    const QList<ResultColumn> &columns = PostHogExceptions::columns();
    // Cells are paired with columns by position, stopping at the shorter list. A null cell is not
    // inserted, so it does not pass for an empty text.
    for (qsizetype i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (cells[i])
            fresh.insert(columns[i].name, *cells[i]);
    }
    const SavedFields freshRow(fresh);
    std::optional<EventProperties> properties;
    if (issue->eventProperties)
        properties = EventProperties::read(*issue->eventProperties);
    ItemDetail item = postHogItemBase();
    const auto [state, tone] = PostHogItems::state(issue->status);
    item.state = state;
    item.tone = tone;
    const auto first = ISOTime::date(issue->firstSeen, false);
    const auto last = ISOTime::date(issue->lastSeen, false);
    postHogFact(item, u"First seen"_s, first ? std::optional(postHogDateText(*first)) : std::nullopt);
    postHogFact(item, u"Last seen"_s, last ? std::optional(postHogDateText(*last)) : std::nullopt);
    // Keeps a missing figure null, which makes postHogFact drop the line instead of showing a
    // zero.
    const auto figure = [](const std::optional<double> &value) {
        return value ? std::optional(JSONValue::numberText(*value)) : std::nullopt;
    };
    postHogFact(item, u"Events, 30 days"_s, figure(issue->occurrences));
    postHogFact(item, u"Users, 30 days"_s, figure(issue->users));
    postHogFact(item, u"Sessions, 30 days"_s, figure(issue->sessions));
    postHogFact(item, u"Page"_s, properties ? properties->currentURL : std::nullopt);
    postHogFact(item, u"Library"_s, issue->library);
    item.reference = issue->library.value_or(u"Exception"_s);
    item.title = title(issue->name, issue->description);
    item.url = WebLink::url(freshRow[u"URL"_s]);
    // The first sighting, as for the saved row, so opening the live item does not change which
    // date it stands under.
    item.date = first;
    // Properties that could not be parsed, or an exception list that was given up, leave the item
    // without a body; its facts are still shown.
    if (properties && properties->exceptions)
        item.bodyHTML = stack(*properties->exceptions);
    // Read from the fresh row because counts() takes text, not the issue's numbers.
    item.glance = counts(freshRow[u"OCCURRENCES"_s], freshRow[u"USERS"_s]);
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- the kind table's live items

ItemDetail PostHogItems::crossing(const SavedFields &row, const SignIn &signIn)
{
    // The client is obtained by calling signIn() at this point, so whatever it throws reaches the
    // caller in place of an item.
    return crossing(*row[u"INSIGHT"_s], row, signIn());
}

ItemDetail PostHogItems::exception(const SavedFields &row, const SignIn &signIn)
{
    return exception(*row[u"ISSUE_ID"_s], row, signIn());
}
