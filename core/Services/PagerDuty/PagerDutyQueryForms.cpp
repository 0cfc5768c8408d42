/*
 * Turns a monitor's query text into the fields of a form, and a form's statuses back into query
 * words. Each read() first splits the text with pagerDutyFormWords, then passes single words
 * through the small checkers, and fills a form only when all of them succeed. A nullopt anywhere
 * means the text cannot be shown as a form, while an empty string or list means the word was
 * absent. The forms hold plain values, and the only shared data are constant lists built on first
 * use.
 */
#include "Services/PagerDuty/PagerDutyQueryForms.h"

#include "Services/PagerDuty/PagerDutyMonitors.h"

using namespace Qt::StringLiterals;

namespace {

// A QuenlarkError becomes nullopt here, so callers need no exception handling of their own. The
// words in the last list are the ones the readers take as whole lists rather than through first().
std::optional<KeyValueFilters> pagerDutyFormWords(const QString &text, const QStringList &keys)
{
    try {
        return KeyValueFilters::parse<PagerDutyError>(text, keys, {u"service"_s, u"team"_s, u"policy"_s, u"schedule"_s});
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// An absent key gives an empty list, which counts as success. One value that is not an ID rejects
// the whole list, so no filter is dropped silently.
std::optional<QStringList> pagerDutyFormIDs(const KeyValueFilters &words, const QString &key)
{
    const QStringList values = words.values.value(key);
    for (const QString &value : values) {
        if (!PagerDutyQuery::isID(value))
            return std::nullopt;
    }
    return values;
}

// Bounds are in seconds and inclusive: with 300 and 86400, a length of 299 seconds is refused and
// one of 300 passes. The result is the lower-cased word, not the number, so "2H" comes back as
// "2h", spelled as in the PagerDutyLengths lists.
std::optional<QString> pagerDutyFormLength(const KeyValueFilters &words, const QString &key, double least, double most)
{
    const auto value = words.first(key);
    if (!value)
        return QString();
    const QString lower = value->toLower();
    const auto seconds = PagerDutyQuery::duration(lower);
    if (!seconds || *seconds < least || *seconds > most)
        return std::nullopt;
    return lower;
}

std::optional<QString> pagerDutyFormUrgency(const KeyValueFilters &words)
{
    const auto value = words.first(u"urgency"_s);
    if (!value)
        return QString();
    const QString lower = value->toLower();
    if (lower != u"high"_s && lower != u"low"_s)
        return std::nullopt;
    return lower;
}

// The set loses the order in which statuses were typed; statusWords restores a fixed one when
// writing.
std::optional<QSet<QString>> pagerDutyFormStatuses(const KeyValueFilters &words, const QStringList &allowed)
{
    try {
        const QStringList items = words.items(u"status"_s, allowed);
        return QSet<QString>(items.cbegin(), items.cend());
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

} // namespace

const QStringList &PagerDutyAssignedForm::allStatuses()
{
    static const QStringList list{u"triggered"_s, u"acknowledged"_s};
    return list;
}

const QStringList &PagerDutyAssignedForm::urgencies()
{
    static const QStringList list{u"high"_s, u"low"_s};
    return list;
}

std::optional<PagerDutyAssignedForm> PagerDutyAssignedForm::read(const QString &query)
{
    const auto words = pagerDutyFormWords(query, {u"service"_s, u"status"_s, u"urgency"_s});
    if (!words)
        return std::nullopt;
    const auto services = pagerDutyFormIDs(*words, u"service"_s);
    const auto urgency = pagerDutyFormUrgency(*words);
    const auto statuses = pagerDutyFormStatuses(*words, allStatuses());
    if (!services || !urgency || !statuses)
        return std::nullopt;
    PagerDutyAssignedForm form;
    form.services = *services;
    form.urgency = *urgency;
    // Without a status word the form keeps the statuses it was constructed with, whereas
    // PagerDutyIncidentsForm::read stores the empty set.
    if (!statuses->isEmpty())
        form.statuses = *statuses;
    return form;
}

QStringList PagerDutyAssignedForm::statusWords(const QSet<QString> &statuses)
{
    QStringList ordered;
    // A QSet has no stable order, so walking the fixed list keeps the text the same for equal
    // sets: resolved and triggered become "triggered,resolved". A status outside the list is left
    // out.
    for (const QString &status : PagerDutyIncidentsForm::allStatuses()) {
        if (statuses.contains(status))
            ordered.append(status);
    }
    if (ordered.isEmpty())
        return {};
    return {KeyValueQueryForms::word(u"status"_s, ordered.join(u',')).value_or(QString())};
}

const QStringList &PagerDutyIncidentsForm::allStatuses()
{
    static const QStringList list{u"triggered"_s, u"acknowledged"_s, u"resolved"_s};
    return list;
}

QSet<QString> PagerDutyIncidentsForm::defaultStatuses(const MonitorKind &kind)
{
    const auto which = PagerDutyKinds::fromRawValue(kind.id);
    if (!which)
        return {};
    if (*which == PagerDutyKind::status)
        return {u"triggered"_s, u"acknowledged"_s, u"resolved"_s};
    if (*which == PagerDutyKind::staleAcks)
        return {u"acknowledged"_s};
    return {u"triggered"_s, u"acknowledged"_s};
}

// The match is case-sensitive, which works for parsed forms because read() stores the word in
// lower case.
bool PagerDutyIncidentsForm::myTeams() const { return teams.contains(u"mine"_s); }

void PagerDutyIncidentsForm::setMyTeams(bool mine)
{
    // Removing before prepending keeps a single "mine" at the front, however often this is called.
    teams.removeAll(u"mine"_s);
    if (mine)
        teams.prepend(u"mine"_s);
}

QStringList PagerDutyIncidentsForm::pickedTeams() const
{
    QStringList picked = teams;
    picked.removeAll(u"mine"_s);
    return picked;
}

void PagerDutyIncidentsForm::setPickedTeams(const QStringList &picked)
{
    // Must be read before teams is overwritten. The picked list is stored as given, so it should
    // not contain "mine" itself.
    const bool mine = myTeams();
    teams = mine ? QStringList{u"mine"_s} + picked : picked;
}

std::optional<PagerDutyIncidentsForm> PagerDutyIncidentsForm::read(const QString &query)
{
    const auto words = pagerDutyFormWords(
        query, {u"older"_s, u"service"_s, u"team"_s, u"scope"_s, u"status"_s, u"urgency"_s});
    if (!words)
        return std::nullopt;
    const auto services = pagerDutyFormIDs(*words, u"service"_s);
    const auto urgency = pagerDutyFormUrgency(*words);
    const auto older = pagerDutyFormLength(*words, u"older"_s, 300, 86400);
    const auto statuses = pagerDutyFormStatuses(*words, allStatuses());
    if (!services || !urgency || !older || !statuses)
        return std::nullopt;
    PagerDutyIncidentsForm form;
    form.services = *services;
    form.urgency = *urgency;
    form.older = *older;
    form.statuses = *statuses;
    for (const QString &team : words->values.value(u"team"_s)) {
        if (team.compare(u"mine"_s, Qt::CaseInsensitive) == 0)
            form.teams.append(u"mine"_s);
        else if (PagerDutyQuery::isID(team))
            form.teams.append(team);
        else
            return std::nullopt;
    }
    // "all" in any case is the one accepted scope; another value makes the query unreadable as a
    // form.
    if (const auto scope = words->first(u"scope"_s)) {
        if (scope->compare(u"all"_s, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        form.everyIncident = true;
    }
    return form;
}

std::optional<PagerDutyOnCallForm> PagerDutyOnCallForm::read(const QString &query)
{
    const auto words = pagerDutyFormWords(query, {u"within"_s, u"user"_s, u"policy"_s, u"schedule"_s});
    if (!words)
        return std::nullopt;
    // "user:me" is accepted but not stored, so the form is the same with or without it.
    if (const auto user = words->first(u"user"_s); user && user->compare(u"me"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The upper bound is seven days, 7 × 86400 = 604800 seconds, matching the longest choice in
    // PagerDutyLengths::within().
    const auto within = pagerDutyFormLength(*words, u"within"_s, 300, 604800);
    const auto policies = pagerDutyFormIDs(*words, u"policy"_s);
    const auto schedules = pagerDutyFormIDs(*words, u"schedule"_s);
    if (!within || !policies || !schedules)
        return std::nullopt;
    // The values are positional, and policies and schedules have the same type, so swapping them
    // would still compile.
    return PagerDutyOnCallForm{*within, *policies, *schedules};
}

// These choices must stay within the 300 to 86400 seconds that PagerDutyIncidentsForm::read
// accepts, or a picked length could not be read back.
const QStringList &PagerDutyLengths::older()
{
    static const QStringList list{u"5m"_s, u"15m"_s, u"30m"_s, u"1h"_s, u"2h"_s, u"4h"_s, u"12h"_s, u"24h"_s};
    return list;
}

const QStringList &PagerDutyLengths::within()
{
    static const QStringList list{u"15m"_s, u"30m"_s, u"1h"_s, u"2h"_s, u"4h"_s,
                                  u"12h"_s, u"1d"_s,  u"2d"_s, u"7d"_s};
    return list;
}

QString PagerDutyLengths::label(const QString &word)
{
    const auto seconds = PagerDutyQuery::duration(word);
    // A word that does not parse as a duration is shown unchanged.
    return seconds ? PagerDutyQuery::length(*seconds) : word;
}
