/*
 * Turns the text of a ClickUp query into checked filters and editor records. Each kind has one
 * shared ClickUpQuery naming the words it reads, and ClickUpFilters parses a body against it,
 * stopping at the first bad value with ClickUpError::invalid. The editor records read their fields
 * through the same filters, so editor and monitor agree on what a text means.
 */
#include "Services/ClickUp/ClickUpQueryForms.h"

#include "Connectors/TaskDue.h"
#include "REST/KindQueries.h"
#include "Services/ClickUp/ClickUpClient.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Returns the values unchanged or throws at the first that is not an ID. An empty list passes, so
// an absent word needs no test by the caller.
QStringList clickUpIDs(const QString &key, const QString &noun, const QStringList &values)
{
    for (const QString &value : values) {
        if (!ClickUpAPI::isID(value))
            throw ClickUpError::invalid(key + u":"_s + value + u" is not a "_s + noun + u" ID, like "_s + key
                                        + u":"_s + ClickUpNames::exampleID() + u"."_s);
    }
    return values;
}

} // namespace

const ClickUpQuery &ClickUpQueries::assigned()
{
    // Static because monitors keep a reference to it.
    static const ClickUpQuery query{.kind = u"clickup.assigned"_s,
                                    .keys = {u"assignee"_s, u"workspace"_s, u"space"_s, u"list"_s, u"status"_s}};
    return query;
}

const ClickUpQuery &ClickUpQueries::due()
{
    static const ClickUpQuery query{
        .kind = u"clickup.due"_s,
        .keys = {u"assignee"_s, u"workspace"_s, u"space"_s, u"list"_s, u"status"_s, u"within"_s},
        .dueOnly = true};
    return query;
}

const ClickUpQuery &ClickUpQueries::list()
{
    static const ClickUpQuery query{.kind = u"clickup.list"_s, .keys = {u"list"_s}, .oneList = true};
    return query;
}

const ClickUpQuery &ClickUpQuery::of(const QString &kind)
{
    namespace Q = ClickUpQueries;
    return KindQueries::of<ClickUpError>({&Q::assigned(), &Q::due(), &Q::list()}, kind);
}

QStringList ClickUpFilters::keys(const QString &kind)
{
    return ClickUpQuery::of(kind).keys;
}

QString ClickUpFilters::normalStatus(const QString &name)
{
    // "In  Progress" and "in_progress" both end as in_progress, and a name of only spaces or
    // underscores ends empty, which callers drop. The Unicode option lets \s match spaces beyond
    // ASCII.
    static const QRegularExpression cuts(u"[\\s_]+"_s, QRegularExpression::UseUnicodePropertiesOption);
    return name.toLower().split(cuts, Qt::SkipEmptyParts).join(u'_');
}

ClickUpFilters::ClickUpFilters(const QString &kind, const QString &body) : ClickUpFilters(ClickUpQuery::of(kind), body)
{
}

ClickUpFilters::ClickUpFilters(const ClickUpQuery &query, const QString &body)
{
    // A one-list kind may not repeat list:, since its readers take just the first entry.
    const QSet<QString> repeatable = query.oneList ? QSet<QString>{} : QSet<QString>{u"space"_s, u"list"_s};
    const KeyValueFilters filters = KeyValueFilters::parse<ClickUpError>(body, query.keys, repeatable, {},
                                                                         u"list:"_s + ClickUpNames::exampleID());
    // Checked but not stored: "Me" or no assignee at all passes.
    if (const auto assignee = filters.first(u"assignee"_s); assignee && assignee->toLower() != u"me"_s)
        throw ClickUpError::invalid(u"assignee:"_s + *assignee
                                    + u": only assignee:me is known; the monitor watches your own tasks."_s);
    if (const auto given = filters.first(u"workspace"_s))
        workspace = clickUpIDs(u"workspace"_s, u"Workspace"_s, {*given}).first();
    spaces = clickUpIDs(u"space"_s, u"Space"_s, filters.values.value(u"space"_s));
    lists = clickUpIDs(u"list"_s, u"List"_s, filters.values.value(u"list"_s));
    // "Done,,_" yields just done: the split drops the empty piece, the test below the lone
    // underscore.
    for (const QString &piece : filters.first(u"status"_s).value_or(QString()).split(u',', Qt::SkipEmptyParts)) {
        const QString normal = normalStatus(piece);
        if (!normal.isEmpty())
            statuses.append(normal);
    }
    within = DueWindow::days<ClickUpError>(filters.first(u"within"_s));
}

ClickUpTasksForm ClickUpTasksForm::read(const QString &query)
{
    // Reads both task kinds, because the due kind knows all the words of the assigned kind plus
    // within.
    const ClickUpFilters filters(u"clickup.due"_s, query);
    return {filters.workspace.value_or(QString()), filters.spaces, filters.lists, filters.statuses, filters.within};
}

QStringList ClickUpTasksForm::statusWords(const QStringList &statuses)
{
    QStringList normal;
    for (const QString &status : statuses) {
        const QString each = ClickUpFilters::normalStatus(status);
        if (!each.isEmpty())
            normal.append(each);
    }
    // Joined into one word, as the parser reads only the first status: and splits it at commas.
    if (const auto word = KeyValueQueryForms::word(u"status"_s, normal.join(u',')))
        return {*word};
    return {};
}

ClickUpListForm ClickUpListForm::read(const QString &query)
{
    // value(0) gives an empty string when no list is named, where first() would need an entry.
    return ClickUpListForm{ClickUpFilters(ClickUpQueries::list(), query).lists.value(0)};
}
