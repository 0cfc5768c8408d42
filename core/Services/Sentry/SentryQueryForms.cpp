#include "Services/Sentry/SentryQueryForms.h"

using namespace Qt::StringLiterals;

namespace {

// The filters of a query, or nothing when they refuse it.
std::optional<SentryFilters> sentryFormFilters(const QString &query)
{
    try {
        return SentryFilters(query);
    } catch (const SentryError &) {
        return std::nullopt;
    }
}

QStringList sentryScopeWords(const QStringList &projects, const QStringList &environments)
{
    return KeyValueQueryForms::words(u"project"_s, projects) + KeyValueQueryForms::words(u"environment"_s, environments);
}

QStringList sentryLowered(const QStringList &words)
{
    QStringList out;
    for (const QString &word : words)
        out.append(word.toLower());
    return out;
}

} // namespace

const QStringList &SentryRegressionsForm::allStates()
{
    static const QStringList list{u"regressed"_s, u"escalating"_s};
    return list;
}

std::optional<SentryRegressionsForm> SentryRegressionsForm::fromQuery(const QString &query)
{
    const auto filters = sentryFormFilters(query);
    if (!filters)
        return std::nullopt;
    const QStringList words = sentryLowered(filters->words);
    QSet<QString> chosen;
    for (const QString &state : allStates()) {
        if (words.contains(u"is:"_s + state))
            chosen.insert(state);
    }
    if (words.size() != chosen.size())
        return std::nullopt;
    SentryRegressionsForm form;
    form.projects = filters->projects;
    form.environments = filters->environments;
    if (!chosen.isEmpty())
        form.states = chosen;
    return form;
}

QString SentryRegressionsForm::query() const
{
    QStringList words = sentryScopeWords(projects, environments);
    for (const QString &state : allStates()) {
        if (states.contains(state))
            words.append(u"is:"_s + state);
    }
    return words.join(u' ');
}

std::optional<SentryAssignedForm> SentryAssignedForm::fromQuery(const QString &query)
{
    const auto filters = sentryFormFilters(query);
    if (!filters)
        return std::nullopt;
    const QStringList words = sentryLowered(filters->words);
    const QSet<QString> set(words.cbegin(), words.cend());
    if (set.size() != words.size())
        return std::nullopt;
    SentryAssignedForm form;
    form.projects = filters->projects;
    form.environments = filters->environments;
    if (set.isEmpty() || set == QSet<QString>{u"assigned:me"_s, u"is:unresolved"_s})
        return form;
    if (set == QSet<QString>{u"assigned_or_suggested:me"_s, u"is:unresolved"_s}) {
        form.includesSuggested = true;
        return form;
    }
    return std::nullopt;
}

QString SentryAssignedForm::query() const
{
    QStringList words = sentryScopeWords(projects, environments);
    words.append(includesSuggested ? u"assigned_or_suggested:me"_s : u"assigned:me"_s);
    words.append(u"is:unresolved"_s);
    return words.join(u' ');
}

std::optional<SentryOutagesForm> SentryOutagesForm::fromQuery(const QString &query)
{
    const auto filters = sentryFormFilters(query);
    if (!filters)
        return std::nullopt;
    SentryOutagesForm form;
    form.projects = filters->projects;
    form.environments = filters->environments;
    const QStringList words = sentryLowered(filters->words);
    if (words.isEmpty()) {
        form.monitors = {SentryOutage::cron, SentryOutage::uptime, SentryOutage::metric};
        return form;
    }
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
    if (types.startsWith(u'[') && types.endsWith(u']') && types.size() >= 2)
        types = types.mid(1, types.size() - 2);
    QSet<SentryOutage> monitors;
    for (const QString &piece : types.split(u',')) {
        const auto outage = SentryOutages::fromRawValue(piece);
        if (!outage || monitors.contains(*outage))
            return std::nullopt;
        monitors.insert(*outage);
    }
    form.monitors = monitors;
    return form;
}

QString SentryOutagesForm::query() const
{
    QStringList words = sentryScopeWords(projects, environments);
    QList<SentryOutage> chosen;
    for (const SentryOutage outage : SentryOutages::allCases()) {
        if (monitors.contains(outage))
            chosen.append(outage);
    }
    if (!chosen.isEmpty())
        words.append(SentryIssueSearch::outages(chosen));
    return words.join(u' ');
}

std::optional<SentryReleasesForm> SentryReleasesForm::fromQuery(const QString &query)
{
    const auto filters = sentryFormFilters(query);
    if (!filters || !filters->words.isEmpty())
        return std::nullopt;
    return SentryReleasesForm{filters->projects, filters->environments};
}

QString SentryReleasesForm::query() const
{
    return sentryScopeWords(projects, environments).join(u' ');
}
