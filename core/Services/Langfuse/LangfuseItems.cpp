// The items of Langfuse rows: an error observation, a cost or latency
// crossing and a low score or negative feedback, light from the saved row
// and live from the project's answers.

#include "Services/Langfuse/LangfuseProvider.h"
#include "Support/JSONValue.h"
#include "Support/LocalTimes.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Shared by the two requests for observations below, the one for a live error and the one for the
// trace behind a score.
const QString langfuseObservationsAbout = u"The Observations API v2 (a self-hosted Langfuse may be too old for it)"_s;
// Holds the same groups that LangfuseErrors::run asks for, because the live error hands its
// observation to LangfuseErrors::row to get the link. A group dropped here would empty facts of
// the live item.
const QString langfuseObservationFields = u"core,basic,model,usage,metrics,trace_context"_s;

// Reads the data list alone. A detail looks for one observation or samples one trace, so it has no
// use for the paging cursor that the monitor's own page type reads.
struct LangfuseItemObservations : Wire::Record<LangfuseItemObservations> {
    QList<LangfuseObservation> data;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"data", &LangfuseItemObservations::data)); }
};

// The counterpart for scores. The request names a single score id, so paging plays no part here
// either.
struct LangfuseItemScores : Wire::Record<LangfuseItemScores> {
    QList<LangfuseScore> data;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"data", &LangfuseItemScores::data)); }
};

// Filled means present and holding more than whitespace. A text of blanks counts as missing, which
// lets callers fall back to another field.
bool langfuseItemFilled(const std::optional<QString> &text)
{
    return text && !Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// Returns the text untouched, not trimmed, when it is filled. Used for facts, since langfuseFact
// by itself drops just missing and zero-length values and would show a blank one.
std::optional<QString> langfuseItemIfFilled(const std::optional<QString> &text)
{
    return langfuseItemFilled(text) ? text : std::nullopt;
}

// Raises the first character and leaves the rest as it is, so "above $50.00" becomes "Above
// $50.00" and a model name inside the text keeps its case.
QString langfuseCapitalised(QString text)
{
    // Writing to text[0] needs at least one character, so an empty text is returned as it came.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Turns an identifier into a label: "user_feedback-score" becomes "User feedback score". Upper
// case inside the text stays, which is why langfuseSource lowers its text first.
QString langfusePrettified(QString text)
{
    text.replace(u'_', u' ').replace(u'-', u' ');
    return langfuseCapitalised(text);
}

// Shows the moment in the user's time zone. Date and time are both taken from the converted value,
// because the calendar day can differ from the one in UTC.
QString langfuseDateText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), u"MMM d, yyyy"_s) + u", "_s + LocalTimes::hoursAndMinutes(locale, local.time());
}

// Appends a fact if there is something to show. Callers rely on this to pass optional values and
// joined lists directly: an absent field or an empty join leaves no row behind.
void langfuseFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

// Every item of this file, light or live, starts here, so a setting common to them all belongs in
// this function.
ItemDetail langfuseItemBase()
{
    ItemDetail item;
    item.remoteImages = true;
    return item;
}

// A JSON value as shown: source text of numbers, compact JSON of the rest.
QString langfuseValueText(const JSONValue &value)
{
    if (value.isBool())
        return value.boolValue() ? u"true"_s : u"false"_s;
    if (value.isNumber())
        return value.numberValue();
    if (value.isString())
        return value.stringValue();
    // A JSON null reads as the word "null" here, whereas the row built by LangfuseScores::row
    // leaves that cell empty.
    if (value.isNull())
        return u"null"_s;
    return value.serialized(JSONFormat::compact);
}

// Saved cells are text, so they pass through the same parser as the query language: "12.5" gives a
// number, while "12.5s" or an empty cell gives none and the caller shows nothing.
std::optional<double> langfuseStrictNumber(const std::optional<QString> &text)
{
    return text ? LangfuseFilters::number(*text) : std::nullopt;
}

// Gives the first line that has any characters, for use as a title or a glance. Text that starts
// with two line breaks still yields its first written line.
std::optional<QString> langfuseFirstLine(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (const QString &line : Text::splitLines(*text)) {
        if (line.isEmpty())
            continue;
        // The search ends at this line whatever it holds: if it is made of blanks alone, the
        // result is no value and the caller uses its fallback title.
        return langfuseItemIfFilled(line);
    }
    return std::nullopt;
}

// Joins trace and observation name into a path. Trace "checkout" and name "llm-call" give
// "checkout › llm-call", one of them alone stands by itself, and with neither the text is
// "Observation".
QString langfusePlaceText(const std::optional<QString> &trace, const std::optional<QString> &name)
{
    QStringList parts;
    if (langfuseItemFilled(trace))
        parts.append(*trace);
    // An observation named like its trace would read "chat › chat", so the name is left out when
    // it equals the trace already added.
    if (langfuseItemFilled(name) && !(parts.size() == 1 && parts.first() == *name))
        parts.append(*name);
    return parts.isEmpty() ? u"Observation"_s : parts.join(u" \u203A "_s);
}

// Builds the short line from texts, so that a saved row and a live observation share one path.
// Latency "0.25" and cost "0.0042" give "250ms" and "$0.0042".
QStringList langfuseGlance(const std::optional<QString> &model, const std::optional<QString> &latency,
                           const std::optional<QString> &cost)
{
    QStringList out;
    if (langfuseItemFilled(model))
        out.append(*model);
    if (const auto seconds = langfuseStrictNumber(latency))
        out.append(LangfuseFilters::latency(*seconds));
    // A cost of zero is left out, while a latency of zero is still shown.
    if (const auto dollars = langfuseStrictNumber(cost); dollars && *dollars > 0)
        out.append(LangfuseFilters::dollars(*dollars));
    return out;
}

// Makes a label of the upper-case source: "ANNOTATION" becomes "Annotation". "API" is returned
// early because lowering it would give "Api".
std::optional<QString> langfuseSource(const std::optional<QString> &source)
{
    if (!source)
        return std::nullopt;
    if (*source == u"API"_s)
        return *source;
    return langfusePrettified(source->toLower());
}

// Name and value side by side, as in "helpfulness 0.2". A score without a name reads "Score 0.2",
// and without a value the name stands alone.
QString langfuseScoreTitle(const std::optional<QString> &score, const std::optional<QString> &value)
{
    return score.value_or(u"Score"_s) + (value ? u' ' + *value : QString());
}

// "24h" becomes "last 24h". The word "today" is already a full phrase and stays as it is.
std::optional<QString> langfuseWindow(const std::optional<QString> &window)
{
    if (!window)
        return std::nullopt;
    return *window == u"today"_s ? *window : u"last "_s + *window;
}

// Turns a live number into text so that it can go through langfuseGlance, which was made for the
// text cells of a saved row.
std::optional<QString> langfuseNumberText(const std::optional<double> &value)
{
    return value ? std::optional(JSONValue::numberText(*value)) : std::nullopt;
}

std::optional<QDateTime> langfuseItemDate(const std::optional<QString> &text) { return ISOTime::date(text, false); }

// A missing or unreadable timestamp gives no value, and langfuseFact then drops the whole row
// instead of showing a wrong date.
std::optional<QString> langfuseDateFact(const std::optional<QString> &text)
{
    const auto date = langfuseItemDate(text);
    return date ? std::optional(langfuseDateText(*date)) : std::nullopt;
}

// Expects dollars for cost and seconds for latency. LangfuseMetric::figure has already turned
// milliseconds into seconds, so its result can be passed straight in.
QString langfuseShown(LangfuseMetric::Measure measure, double value)
{
    return measure == LangfuseMetric::Measure::cost ? LangfuseFilters::dollars(value) : LangfuseFilters::latency(value);
}

// Builds the breakdown by model as HTML from rows grouped by providedModelName. Rows without a
// readable figure are skipped, and if none is left there is no value, so the item gets no body
// instead of an empty table.
std::optional<QString> langfuseTable(const QList<JSONObject> &rows, const LangfuseMetric &metric)
{
    // The figure stays a number so that the rows can be sorted by it. Formatted text would put
    // "$9.00" above "$10.00".
    struct Entry {
        QString name;
        double value;
        QString calls;
    };
    QList<Entry> entries;
    for (const JSONObject &row : rows) {
        const auto value = metric.figure(row);
        if (!value)
            continue;
        // Stays empty when the count is missing or is not a number. The row is still listed, with
        // an empty last cell.
        QString calls;
        if (const JSONValue *count = row.find(u"count_count"); count && count->isNumber()) {
            if (const auto read = LangfuseFilters::number(count->numberValue()))
                calls = JSONValue::numberText(*read);
        }
        entries.append(Entry{LangfuseMetric::groupText(row, u"providedModelName"_s), *value, calls});
    }
    if (entries.isEmpty())
        return std::nullopt;
    // Largest figure first. The stable sort keeps models with equal figures in the order of the
    // answer, so the table does not shuffle between refreshes of the same data.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.value > b.value; });
    QStringList lines{u"<h4>By model</h4>"_s, u"<table>"_s,
                      u"<tr><th>Model</th><th>"_s
                          + (metric.measure == LangfuseMetric::Measure::cost ? u"Cost"_s : u"p95 latency"_s)
                          + u"</th><th>Calls</th></tr>"_s};
    // Shows at most 12 models, and the sort above decides which: the ones with the highest cost or
    // latency. Names come from the project's data and are escaped, or a "<" in one would be read
    // as markup.
    for (qsizetype i = 0; i < entries.size() && i < 12; ++i)
        lines.append(u"<tr><td>"_s + PlainText::escaped(entries[i].name) + u"</td><td>"_s
                     + PlainText::escaped(langfuseShown(metric.measure, entries[i].value)) + u"</td><td>"_s
                     + PlainText::escaped(entries[i].calls) + u"</td></tr>"_s);
    lines.append(u"</table>"_s);
    return lines.join(u'\n');
}

} // namespace

// ---------------------------------------------------------------- light items

std::optional<ItemDetail> LangfuseItems::error(const SavedFields &row)
{
    // One of the two is enough to describe the row. With neither there would be nothing to tell
    // this item from another, so no item is made.
    if (!row[u"ID"_s] && !row[u"NAME"_s])
        return std::nullopt;
    ItemDetail item = langfuseItemBase();
    // Any other level, and a missing one, counts as an error.
    const bool warning = row[u"LEVEL"_s] == u"WARNING"_s;
    item.state = warning ? u"Warning"_s : u"Error"_s;
    item.tone = warning ? ItemDetail::Tone::warning : ItemDetail::Tone::failed;
    item.reference = langfusePlaceText(row[u"TRACE"_s], row[u"NAME"_s]);
    const auto line = langfuseFirstLine(row[u"MESSAGE"_s]);
    // The first line of the message is the best title. Without one the title is built from the
    // state and the first name at hand, such as "Error in llm-call", then the trace, then "an
    // observation".
    item.title = line ? *line
                      : *item.state + u" in "_s + row[u"NAME"_s].value_or(row[u"TRACE"_s].value_or(u"an observation"_s));
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"STARTED"_s, QTimeZone::systemTimeZone());
    langfuseFact(item, u"Environment"_s, row[u"ENVIRONMENT"_s]);
    langfuseFact(item, u"User"_s, row[u"USER"_s]);
    item.glance = langfuseGlance(row[u"MODEL"_s], row[u"LATENCY"_s], row[u"COST"_s]);
    return item;
}

// Shows the crossing as it was saved, without a request. The cells are those that
// LangfuseMetric::rows writes, so a renamed column there has to be renamed here too.
std::optional<ItemDetail> LangfuseItems::crossing(const SavedFields &row)
{
    // SCOPE is the title of the item, the one cell it cannot do without.
    const auto scope = row[u"SCOPE"_s];
    if (!scope)
        return std::nullopt;
    ItemDetail item = langfuseItemBase();
    const auto group = row[u"GROUP"_s];
    // GROUP is empty when the monitor watches the project as a whole, and then the reference says
    // "Project". Otherwise it holds the value of per, so "model" becomes "Model".
    item.reference = group ? langfusePrettified(*group) : u"Project"_s;
    item.title = *scope;
    const auto condition = row[u"CONDITION"_s];
    if (condition)
        item.state = langfuseCapitalised(*condition);
    item.tone = ItemDetail::Tone::warning;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"TO"_s, QTimeZone::systemTimeZone());
    const auto shown = row[u"SHOWN"_s];
    const auto window = langfuseWindow(row[u"WINDOW"_s]);
    langfuseFact(item, u"Now"_s, shown);
    // The limit is the capitalised condition already placed in the state, such as "Above $50.00".
    langfuseFact(item, u"Limit"_s, item.state);
    langfuseFact(item, u"Window"_s, window);
    langfuseFact(item, u"Calls"_s, row[u"CALLS"_s]);
    if (shown)
        item.glance.append(u"Now "_s + *shown);
    if (window)
        item.glance.append(*window);
    return item;
}

// Serves both low scores and negative feedback. The flag decides state and tone, and whether the
// environment joins the glance.
std::optional<ItemDetail> LangfuseItems::score(const SavedFields &row, bool feedback)
{
    if (!row[u"ID"_s] && !row[u"SCORE"_s])
        return std::nullopt;
    ItemDetail item = langfuseItemBase();
    item.reference = langfuseSource(row[u"SOURCE"_s]).value_or(u"Score"_s);
    item.title = langfuseScoreTitle(row[u"SCORE"_s], row[u"VALUE"_s]);
    if (feedback) {
        item.state = u"Negative"_s;
        item.tone = ItemDetail::Tone::failed;
    } else {
        const auto condition = row[u"CONDITION"_s];
        // The saved condition, such as "below 0.5", becomes the state "Below 0.5". A row without
        // one still gets a state, "Low".
        item.state = condition ? langfuseCapitalised(*condition) : u"Low"_s;
        item.tone = ItemDetail::Tone::warning;
    }
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"TIMESTAMP"_s, QTimeZone::systemTimeZone());
    const auto environment = row[u"ENVIRONMENT"_s];
    langfuseFact(item, u"Environment"_s, environment);
    if (const auto line = langfuseFirstLine(row[u"COMMENT"_s]))
        item.glance.append(*line);
    if (!feedback && environment)
        item.glance.append(*environment);
    return item;
}

// ---------------------------------------------------------------- full items

ItemDetail LangfuseItems::error(const QString &id, const QString &trace, const SavedFields &row,
                                const LangfuseClient &client)
{
    // The last member marks a single value, so LangfuseCondition::toJSON writes the id as a plain
    // string and not as a list.
    LangfuseCondition byID{u"string"_s, u"id"_s, u"="_s, {id}, true};
    const auto page = client.get<LangfuseItemObservations>(u"v2/observations"_s,
                                                           {{u"fields"_s, langfuseObservationFields},
                                                            {u"limit"_s, u"1"_s},
                                                            {u"filter"_s, LangfuseCondition::json({byID})},
                                                            {u"traceId"_s, trace}},
                                                           langfuseObservationsAbout);
    // The id is compared again instead of taking the first entry, so an answer that holds some
    // other observation ends as not found and never shows the wrong one.
    const auto found = std::find_if(page.data.cbegin(), page.data.cend(),
                                    [&](const LangfuseObservation &each) { return each.id == id; });
    if (found == page.data.cend())
        throw LangfuseError::notFound(u"Observation "_s + row[u"NAME"_s].value_or(id));
    const LangfuseObservation &o = *found;
    ItemDetail item = langfuseItemBase();
    const bool warning = o.level == u"WARNING"_s;
    item.state = warning ? u"Warning"_s : u"Error"_s;
    item.tone = warning ? ItemDetail::Tone::warning : ItemDetail::Tone::failed;
    // The saved trace name steps in when the fresh one is missing or blank. Reference and Trace
    // fact both use the result, so they agree.
    const auto traceName = langfuseItemFilled(o.traceName) ? o.traceName : row[u"TRACE"_s];
    item.reference = langfusePlaceText(traceName, o.name);
    const auto line = langfuseItemFilled(o.statusMessage) ? langfuseFirstLine(o.statusMessage) : std::nullopt;
    item.title = line ? *line : *item.state + u" in "_s + o.name.value_or(u"an observation"_s);
    const ResultRow cells = LangfuseErrors::row(o, client.place);
    // The link is the last cell of a row from LangfuseErrors::row, which therefore must keep URL
    // as its last column. An observation without a trace has no link there, and the saved one is
    // used.
    item.url = WebLink::url(!cells.isEmpty() && cells.last() ? cells.last() : row[u"URL"_s]);
    item.date = langfuseItemDate(o.startTime);

    QStringList observation;
    if (langfuseItemFilled(o.name))
        observation.append(*o.name);
    if (o.type)
        observation.append(langfusePrettified(*o.type));
    // Collects the counts present among three known keys, in this fixed order. Other entries of
    // usageDetails are passed over, and with none of the three the Tokens fact disappears.
    QStringList usage;
    if (o.usageDetails && o.usageDetails->isObject()) {
        for (const char16_t *key : {u"input", u"output", u"total"}) {
            const JSONValue *value = o.usageDetails->member(QStringView(key));
            if (value && value->isNumber()) {
                if (const auto read = LangfuseFilters::number(value->numberValue()))
                    usage.append(JSONValue::numberText(*read) + u' ' + QString::fromUtf16(key));
            }
        }
    }
    langfuseFact(item, u"Trace"_s, traceName);
    langfuseFact(item, u"Observation"_s, observation.join(u" \u00B7 "_s));
    langfuseFact(item, u"Model"_s, langfuseItemIfFilled(o.model));
    langfuseFact(item, u"Started"_s, langfuseDateFact(o.startTime));
    langfuseFact(item, u"Latency"_s, o.latency ? std::optional(LangfuseFilters::latency(*o.latency)) : std::nullopt);
    langfuseFact(item, u"Time to first token"_s,
                 o.timeToFirstToken ? std::optional(LangfuseFilters::latency(*o.timeToFirstToken)) : std::nullopt);
    langfuseFact(item, u"Cost"_s, o.totalCost ? std::optional(LangfuseFilters::dollars(*o.totalCost)) : std::nullopt);
    langfuseFact(item, u"Tokens"_s, usage.join(u" \u00B7 "_s));
    // The version is added only when it is known: a prompt "greeting" at version 3 reads "greeting
    // v3".
    if (o.promptName)
        langfuseFact(item, u"Prompt"_s,
                     *o.promptName + (o.promptVersion ? u" v"_s + QString::number(*o.promptVersion) : QString()));
    langfuseFact(item, u"Environment"_s, langfuseItemIfFilled(o.environment));
    langfuseFact(item, u"Release"_s, langfuseItemIfFilled(o.release));
    langfuseFact(item, u"User"_s, langfuseItemIfFilled(o.userId));
    langfuseFact(item, u"Session"_s, langfuseItemIfFilled(o.sessionId));
    // The body carries the entire message, since the title shows just its first line. The pre
    // element keeps the line breaks of a stack trace.
    if (langfuseItemFilled(o.statusMessage))
        item.bodyHTML = u"<h4>Status message</h4>\n<pre>"_s + PlainText::escaped(*o.statusMessage) + u"</pre>"_s;
    item.glance = langfuseGlance(o.model, langfuseNumberText(o.latency), langfuseNumberText(o.totalCost));
    item.isLive = true;
    return item;
}

// Asks for the metric again over a window that ends at metric.now and compares the fresh figure
// with the limit, so an item can report that the value has dropped back.
ItemDetail LangfuseItems::crossing(const LangfuseMetric &metric, const SavedFields &row, const LangfuseClient &client)
{
    const QList<JSONObject> rows = LangfuseMetric::fetch(metric.query(), client);
    const auto column = metric.dimension();
    const auto scope = row[u"SCOPE"_s];
    const JSONObject *found = nullptr;
    for (const JSONObject &each : rows) {
        // Without a dimension the answer is one total, so the first row is taken. With one, the
        // group text must equal the saved SCOPE, which LangfuseMetric::rows wrote with the same
        // groupText, so "(none)" and "(null)" match as well.
        if (!column || LangfuseMetric::groupText(each, *column) == scope) {
            found = &each;
            break;
        }
    }
    // Kept apart from the number, because a figure of 0 is a real value under the limit while a
    // missing figure says nothing about it.
    bool hasValue = false;
    double value = 0;
    if (found) {
        if (const auto figure = metric.figure(*found)) {
            hasValue = true;
            value = *figure;
        }
    }
    const std::optional<QString> shown = hasValue ? std::optional(langfuseShown(metric.measure, value)) : std::nullopt;
    const double threshold = metric.filters.threshold.value_or(0);
    // Formatted in the same way as the condition of the saved row, so a limit of 50 dollars reads
    // "Above $50.00" in both.
    const QString limit = langfuseCapitalised(u"above "_s + langfuseShown(metric.measure, threshold));
    ItemDetail item = langfuseItemBase();
    const auto group = row[u"GROUP"_s];
    item.reference = group ? langfusePrettified(*group) : u"Project"_s;
    item.title = scope.value_or(QString());
    // Only a value seen under the limit is "back": no value keeps the warning.
    if (hasValue && !(value > threshold)) {
        item.state = u"Back under"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        item.state = limit;
        item.tone = ItemDetail::Tone::warning;
    }
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = metric.now;
    const auto window = langfuseWindow(metric.filters.window);
    // Separates two cases: no row for this scope gives a sentence, while a row without a readable
    // figure gives no Now fact at all.
    if (!found)
        langfuseFact(item, u"Now"_s, u"Nothing in the window"_s);
    else
        langfuseFact(item, u"Now"_s, shown);
    langfuseFact(item, u"Limit"_s, limit);
    langfuseFact(item, u"Window"_s, window);
    if (found) {
        if (const JSONValue *count = found->find(u"count_count"); count && count->isNumber())
            langfuseFact(item, u"Calls"_s, langfuseNumberText(LangfuseFilters::number(count->numberValue())));
    }
    langfuseFact(item, u"Since"_s, langfuseDateText(metric.windowStart()));
    // A project total does not tell where the cost or latency comes from, so a second request
    // splits it by model. Grouped monitors already name their scope and need no table.
    if (!column) {
        JSONValue query = metric.query();
        // Starts from the same query, so filters, window and measure stay equal and the table
        // explains the very figure above. Just the view and the dimensions are set anew.
        JSONObject object = query.objectValue();
        JSONObject dimension;
        dimension.insert(u"field"_s, JSONValue::fromString(u"providedModelName"_s));
        object.insert(u"view"_s, JSONValue::fromString(u"observations"_s));
        object.insert(u"dimensions"_s, JSONValue::fromArray({JSONValue::fromObject(dimension)}));
        item.bodyHTML = langfuseTable(LangfuseMetric::fetch(JSONValue::fromObject(object), client), metric);
    }
    if (shown)
        item.glance.append(u"Now "_s + *shown);
    if (window)
        item.glance.append(*window);
    item.isLive = true;
    return item;
}

// Loads the score by its id, then looks at the trace it belongs to for a trace name and a model,
// which take a second request.
ItemDetail LangfuseItems::score(const QString &id, const SavedFields &row, bool feedback, const LangfuseClient &client)
{
    const auto page = client.get<LangfuseItemScores>(
        u"v3/scores"_s, {{u"id"_s, id}, {u"fields"_s, u"details,subject,annotation"_s}},
        u"The Scores API v3 (a self-hosted Langfuse may be too old for it)"_s);
    const auto found = std::find_if(page.data.cbegin(), page.data.cend(),
                                    [&](const LangfuseScore &each) { return each.id == id; });
    if (found == page.data.cend())
        throw LangfuseError::notFound(u"Score "_s + row[u"SCORE"_s].value_or(id));
    const LangfuseScore &s = *found;
    // A score on a trace carries the trace id as its subject. For other subjects, such as an
    // observation, the trace id is a separate field.
    const auto traceID = s.subjectKind == u"trace"_s ? s.subjectId : s.subjectTraceId;
    std::optional<QString> traceName;
    std::optional<QString> model;
    if (s.subjectKind && traceID) {
        // Takes one page of up to 50 observations of the trace, with an empty condition list so
        // that no level or type is left out.
        const auto observations = client.get<LangfuseItemObservations>(
            u"v2/observations"_s,
            {{u"fields"_s, langfuseObservationFields}, {u"limit"_s, u"50"_s}, {u"filter"_s, u"[]"_s}, {u"traceId"_s, *traceID}},
            langfuseObservationsAbout);
        const LangfuseObservation *root = nullptr;
        for (const LangfuseObservation &each : observations.data) {
            if (each.isRootObservation == true) {
                root = &each;
                break;
            }
        }
        // Without a flagged root, the first observation that carries a trace name stands in, as
        // the trace name is what the root is needed for.
        if (!root) {
            for (const LangfuseObservation &each : observations.data) {
                if (each.traceName) {
                    root = &each;
                    break;
                }
            }
        }
        // The root's own name is used when the trace name is missing or blank. If both are, the
        // Trace fact is left out.
        if (root)
            traceName = langfuseItemFilled(root->traceName) ? root->traceName : langfuseItemIfFilled(root->name);
        // The first model in the order of the answer. It can come from any observation of the
        // page, not just the root or the one that was scored.
        for (const LangfuseObservation &each : observations.data) {
            if (langfuseItemFilled(each.model)) {
                model = each.model;
                break;
            }
        }
    }
    const auto condition = row[u"CONDITION"_s];
    const std::optional<QString> value = s.value ? std::optional(langfuseValueText(*s.value)) : std::nullopt;
    ItemDetail item = langfuseItemBase();
    item.reference = langfuseSource(s.source).value_or(u"Score"_s);
    item.title = langfuseScoreTitle(s.name, value);
    if (feedback) {
        item.state = u"Negative"_s;
        item.tone = ItemDetail::Tone::failed;
    } else {
        item.state = condition ? langfuseCapitalised(*condition) : u"Low"_s;
        item.tone = ItemDetail::Tone::warning;
    }
    // Built just for its last cell, the link. An empty condition is harmless here because the
    // other cells are not read.
    const ResultRow cells = LangfuseScores::row(s, condition.value_or(QString()), client.place);
    item.url = WebLink::url(!cells.isEmpty() && cells.last() ? cells.last() : row[u"URL"_s]);
    item.date = langfuseItemDate(s.timestamp);
    langfuseFact(item, u"Value"_s, value);
    // Feedback is judged by its listed values and has no numeric limit to show.
    if (!feedback)
        langfuseFact(item, u"Limit"_s, condition);
    langfuseFact(item, u"Source"_s, langfuseSource(s.source));
    langfuseFact(item, u"Trace"_s, traceName);
    langfuseFact(item, u"Model"_s, model);
    langfuseFact(item, u"Given"_s, langfuseDateFact(s.timestamp));
    langfuseFact(item, u"Environment"_s, langfuseItemIfFilled(s.environment));
    langfuseFact(item, u"About"_s, s.subjectKind ? std::optional(langfusePrettified(*s.subjectKind)) : std::nullopt);
    // The body shows the entire comment, while the glance below repeats its first line alone.
    if (langfuseItemFilled(s.comment))
        item.bodyHTML = u"<h4>Comment</h4>\n"_s + PlainText::html(*s.comment);
    if (const auto line = langfuseFirstLine(s.comment))
        item.glance.append(*line);
    if (!feedback && langfuseItemFilled(s.environment))
        item.glance.append(*s.environment);
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- the kind table's live items

ItemDetail LangfuseItems::error(const SavedFields &row, const SignIn &signIn)
{
    const auto id = row[u"ID"_s];
    const auto trace = row[u"TRACE_ID"_s];
    // The request needs both ids. The dereferences below rely on unknownRow() not returning.
    if (!id || !trace)
        LangfuseProvider::kinds().unknownRow();
    return error(*id, *trace, row, signIn());
}

// Rebuilds the monitor from the QUERY text that LangfuseMetric::rows stored in the row, then hands
// over to the overload that sends the requests.
ItemDetail LangfuseItems::crossing(LangfuseMetric::Measure measure, const LangfuseQuery &query,
                                   const SavedFields &row, const SignIn &signIn, const ItemClock &clock)
{
    const auto text = row[u"QUERY"_s];
    if (!row[u"SCOPE"_s] || !text)
        LangfuseProvider::kinds().unknownRow();
    // Parsing throws on text that does not fit the query. required() has to follow as its own
    // step, since parsing accepts a text without a limit and the comparison would then run against
    // 0.
    LangfuseFilters filters(query, *text);
    filters.required(query);
    // Runs of whitespace in the saved text shrink to single spaces. The clock supplies the end of
    // the window, so the item shows the present and not the time of the saved row.
    const LangfuseMetric metric(measure, filters, Text::whiteSpaceWords(*text).join(u' '), clock.now);
    return crossing(metric, row, signIn());
}

ItemDetail LangfuseItems::score(bool feedback, const SavedFields &row, const SignIn &signIn)
{
    const auto id = row[u"ID"_s];
    // The id is all this request needs. The name and condition in the row are optional and have
    // fallbacks further on.
    if (!id)
        LangfuseProvider::kinds().unknownRow();
    return score(*id, row, feedback, signIn());
}
