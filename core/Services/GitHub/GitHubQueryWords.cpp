/*
 * Parses query text against a monitor's vocabulary and checks the form of its repo words, throwing
 * GitHubError for one that is not owner/name.
 */
#include "Services/GitHub/GitHubMonitors.h"

KeyValueFilters GitHubQueryWords::parse(const QString &text, const QueryWords &words)
{
    return KeyValueFilters::parse<GitHubError>(text, words.keys, words.repeatable, words.flags,
                                               QStringLiteral("repo:acme/api"));
}

bool GitHubQueryWords::isRepository(const QString &text)
{
    // "acme/api" gives two pieces and can pass; "acme" gives one and "a/b/c" three, so both fail.
    const QStringList pieces = text.split(u'/');
    return pieces.size() == 2 && KeyValueFilters::isName(pieces[0]) && KeyValueFilters::isName(pieces[1]);
}

// The first bad value throws. A query without repo words gives an empty list, which the calling
// monitor has to judge.
QStringList GitHubQueryWords::repositories(const KeyValueFilters &filters)
{
    const QStringList values = filters.values.value(QStringLiteral("repo"));
    for (const QString &value : values) {
        if (!isRepository(value))
            throw GitHubError::invalid(QStringLiteral("repo:") + value
                                       + QStringLiteral(" is not owner/name, like repo:acme/api."));
    }
    return values;
}
