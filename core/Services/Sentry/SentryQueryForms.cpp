/*
 * Reads a Sentry search query back into the values of the editor's controls, and writes chosen
 * values out as search words. Each read lets SentryFilters take the projects and environments out
 * of the query and then judges the words left over. It accepts just the word sets it knows, in
 * either case, and returns nothing for the rest, so a query with extra conditions is not shown as
 * a form that would lose them.
 */
#include "Services/Sentry/SentryQueryForms.h"

using namespace Qt::StringLiterals;

namespace {

QStringList sentryLowered(const QStringList &words)
{
    QStringList out;
    for (const QString &word : words)
        out.append(word.toLower());
    return out;
}

} // namespace

// The writing order lives here because a QSet has none; read and stateWords both walk this list.
const QStringList &SentryRegressionsForm::allStates()
{
    static const QStringList list{u"regressed"_s, u"escalating"_s};
    return list;
}

std::optional<SentryRegressionsForm> SentryRegressionsForm::read(const QString &query)
{
    const SentryFilters filters(query);
    const QStringList words = sentryLowered(filters.words);
    QSet<QString> chosen;
    for (const QString &state : allStates()) {
        if (words.contains(u"is:"_s + state))
            chosen.insert(state);
    }
    // Each known state accounts for one word, so a foreign or repeated word makes the counts
    // differ: "is:regressed is:regressed" has two words but one chosen state and is refused.
    if (words.size() != chosen.size())
        return std::nullopt;
    SentryRegressionsForm form;
    form.projects = filters.projects;
    form.environments = filters.environments;
    // Without a state word the form keeps its default of both states.
    if (!chosen.isEmpty())
        form.states = chosen;
    return form;
}

QStringList SentryRegressionsForm::stateWords(const QSet<QString> &states)
{
    QStringList words;
    for (const QString &state : allStates()) {
        if (states.contains(state))
            words.append(u"is:"_s + state);
    }
    return words;
}

std::optional<SentryAssignedForm> SentryAssignedForm::read(const QString &query)
{
    const SentryFilters filters(query);
    const QStringList words = sentryLowered(filters.words);
    const QSet<QString> set(words.cbegin(), words.cend());
    // A repeated word shrinks the set, which refuses the query.
    if (set.size() != words.size())
        return std::nullopt;
    SentryAssignedForm form;
    form.projects = filters.projects;
    form.environments = filters.environments;
    // Sets are compared, so word order does not matter; no words at all read as the plain assigned
    // form.
    if (set.isEmpty() || set == QSet<QString>{u"assigned:me"_s, u"is:unresolved"_s})
        return form;
    if (set == QSet<QString>{u"assigned_or_suggested:me"_s, u"is:unresolved"_s}) {
        form.includesSuggested = true;
        return form;
    }
    return std::nullopt;
}

QStringList SentryAssignedForm::searchWords(const bool &includesSuggested)
{
    return {includesSuggested ? u"assigned_or_suggested:me"_s : u"assigned:me"_s, u"is:unresolved"_s};
}

std::optional<SentryOutagesForm> SentryOutagesForm::read(const QString &query)
{
    const SentryFilters filters(query);
    SentryOutagesForm form;
    form.projects = filters.projects;
    form.environments = filters.environments;
    const QStringList words = sentryLowered(filters.words);
    if (words.isEmpty()) {
        // No words stand for all three monitors here, which differs from the member's default of
        // cron and uptime.
        form.monitors = {SentryOutage::cron, SentryOutage::uptime, SentryOutage::metric};
        return form;
    }
    // Two copies of "is:unresolved" pass this test but fail below, where one word must carry the
    // type prefix.
    if (words.size() != 2 || !words.contains(u"is:unresolved"_s))
        return std::nullopt;
    const QString prefix = u"issue.type:"_s;
    QString types;
    if (words[0].startsWith(prefix))
        types = words[0].mid(prefix.size());
    else if (words[1].startsWith(prefix))
        types = words[1].mid(prefix.size());
    else
        return std::nullopt;
    // A list such as "[a,b]" becomes "a,b"; a single type may stand without brackets.
    if (types.startsWith(u'[') && types.endsWith(u']') && types.size() >= 2)
        types = types.mid(1, types.size() - 2);
    QSet<SentryOutage> monitors;
    for (const QString &piece : types.split(u',')) {
        const auto outage = SentryOutages::fromRawValue(piece);
        // An unknown or repeated type refuses the whole query.
        if (!outage || monitors.contains(*outage))
            return std::nullopt;
        monitors.insert(*outage);
    }
    form.monitors = monitors;
    return form;
}

QStringList SentryOutagesForm::searchWords(const QSet<SentryOutage> &monitors)
{
    // Collected in the order of allCases(), so equal sets give equal words.
    QList<SentryOutage> chosen;
    for (const SentryOutage outage : SentryOutages::allCases()) {
        if (monitors.contains(outage))
            chosen.append(outage);
    }
    if (chosen.isEmpty())
        return {};
    return {SentryIssueSearch::outages(chosen)};
}

QVariant SentryOutagesForm::monitorWords(const QSet<SentryOutage> &monitors)
{
    QStringList words;
    for (const SentryOutage outage : SentryOutages::allCases())
        if (monitors.contains(outage))
            words.append(SentryOutages::rawValue(outage));
    return words;
}

// Unlike read, this skips words it does not know instead of refusing them all.
QSet<SentryOutage> SentryOutagesForm::monitorsOf(const QVariant &words)
{
    QSet<SentryOutage> monitors;
    for (const QString &word : words.toStringList())
        if (const auto outage = SentryOutages::fromRawValue(word))
            monitors.insert(*outage);
    return monitors;
}

std::optional<SentryReleasesForm> SentryReleasesForm::read(const QString &query)
{
    const SentryFilters filters(query);
    // This form has no search words of its own, so one left over refuses the query.
    if (!filters.words.isEmpty())
        return std::nullopt;
    return SentryReleasesForm{filters.projects, filters.environments};
}
