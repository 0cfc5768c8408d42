/*
 * Parses the query text of the PostHog insight and exceptions kinds into PostHogFilters, refuses
 * values out of range, and converts between that record and the editor's fields. Both forms read a
 * query through the PostHogFilters constructor, so text it refuses throws there too. On the way
 * back, the word functions leave out what equals a default or can't be read, and the constructor
 * fills the gap with that default on the next read.
 */
#include "Services/PostHog/PostHogQueryForms.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/JSONValue.h"
#include "Support/Text.h"
#include "Support/Whitespaces.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString postHogInsightKind = u"posthog.insight"_s;
const QString postHogExceptionsKind = u"posthog.exceptions"_s;

} // namespace

QStringList PostHogFilters::keys(const QString &kind)
{
    if (kind == postHogInsightKind)
        return {u"insight"_s, u"above"_s, u"below"_s, u"series"_s};
    if (kind == postHogExceptionsKind)
        return {u"lookback"_s, u"status"_s};
    throw PostHogError::unknownKind(kind);
}

// These words are both the constructor's check and the choices of the exceptions form, so an entry
// added here reaches both. Entries must be lower case, because the constructor lower-cases the
// value before comparing; the same holds for statuses().
const QStringList &PostHogFilters::lookbacks()
{
    static const QStringList list{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return list;
}

const QStringList &PostHogFilters::statuses()
{
    static const QStringList list{u"active"_s, u"resolved"_s, u"suppressed"_s};
    return list;
}

std::optional<double> PostHogFilters::number(const QString &text, bool finite)
{
    if (text.isEmpty())
        return std::nullopt;
    // strtod skips leading blanks by itself, so they are refused beforehand.
    const char16_t first = text.front().unicode();
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r'
        || first == 0)
        return std::nullopt;
    // strtod in the C locale: the user's own locale never decides the point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // Comparing with the full byte length refuses trailing text and embedded nulls: "12abc" stops
    // after 2 of 5 bytes and gives nothing, "1e3" gives 1000. "1e999" overflows to infinity and
    // passes only when `finite` is false.
    if (end != bytes.constData() + bytes.size() || (finite && !std::isfinite(value)))
        return std::nullopt;
    return value;
}

PostHogFilters::PostHogFilters(const QString &kind, const QString &body)
{
    // Throws for an unknown kind, so below this line whatever isn't the insight kind is the
    // exceptions kind.
    const QStringList accepted = keys(kind);
    const bool insightKind = kind == postHogInsightKind;
    const KeyValueFilters words = KeyValueFilters::parse<PostHogError>(
        body, accepted, {}, {}, insightKind ? u"insight:AaVQ8Ijw"_s : u"lookback:24h"_s);
    if (insightKind) {
        // A missing insight is no error here; the field just stays unset.
        if (const auto value = words.first(u"insight"_s)) {
            if (!KeyValueFilters::isName(*value))
                throw PostHogError::invalid(u"insight:"_s + *value + u" is not an insight's short ID, like insight:AaVQ8Ijw."_s);
            insight = *value;
        }
        const auto above = words.first(u"above"_s);
        const auto below = words.first(u"below"_s);
        if (above && below)
            throw PostHogError::invalid(u"Give one limit: above:1000 or below:10, not both."_s);
        // With neither word, the comparison stays "above" and the threshold unset, which is how a
        // query without a limit is told apart.
        if (above || below) {
            const QString word = above ? u"above"_s : u"below"_s;
            const QString value = above ? *above : *below;
            const auto read = number(value);
            if (!read)
                throw PostHogError::invalid(word + u':' + value + u" is not a number."_s);
            comparison = word;
            threshold = *read;
        }
        if (const auto value = words.first(u"series"_s)) {
            const auto read = Text::parseInteger(*value, true);
            // Series count from 1 to 50, so series:0 and series:51 are both refused.
            if (!read || *read < 1 || *read > 50)
                throw PostHogError::invalid(u"series:"_s + *value + u" is not a series number from 1, like series:2."_s);
            series = *read;
        }
        return;
    }
    const auto oneOf = [&](const QString &key, const QStringList &allowed, QString &into) {
        const auto value = words.first(key);
        if (!value)
            return;
        const QString lower = value->toLower();
        if (!allowed.contains(lower))
            throw PostHogError::invalid(key + u':' + lower + u" is not one of "_s + KeyValueFilters::list(allowed) + u'.');
        into = lower;
    };
    oneOf(u"lookback"_s, lookbacks(), lookback);
    oneOf(u"status"_s, statuses(), status);
}

// ---------------------------------------------------------------- the forms

const QStringList &PostHogInsightForm::comparisons()
{
    // The chosen word becomes the key that thresholdWords writes, so both must stay among the
    // insight keys.
    static const QStringList list{u"above"_s, u"below"_s};
    return list;
}

PostHogInsightForm PostHogInsightForm::read(const QString &query)
{
    const PostHogFilters filters(postHogInsightKind, query);
    return {filters.insight.value_or(QString()), filters.comparison,
            filters.threshold ? JSONValue::numberText(*filters.threshold) : QString(), filters.series};
}

QStringList PostHogInsightForm::thresholdWords(const PostHogInsightForm &form)
{
    // Text that is no number writes no word at all; " 10 " with "below" gives "below:10".
    // Infinities pass this read, though the constructor refuses them.
    if (const auto limit = PostHogFilters::number(Text::trimmedWhitespaces(form.threshold), false))
        return {form.comparison + u':' + JSONValue::numberText(*limit)};
    return {};
}

QStringList PostHogInsightForm::seriesWords(const qint64 &series)
{
    if (series == 1)
        return {};
    return {u"series:"_s + QString::number(series)};
}

QVariant PostHogInsightForm::seriesText(const qint64 &series) { return QString::number(series); }

qint64 PostHogInsightForm::seriesOf(const QVariant &text)
{
    // Only text that fails to parse falls back to 1. "0" or "99" is returned as typed, and the
    // constructor refuses it once the written query is read.
    bool ok = false;
    const qint64 series = text.toString().toLongLong(&ok);
    return ok ? series : 1;
}

PostHogExceptionsForm PostHogExceptionsForm::read(const QString &query)
{
    const PostHogFilters filters(postHogExceptionsKind, query);
    return {filters.lookback, filters.status};
}
