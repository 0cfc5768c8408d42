/*
 * Turns the text of an Asana query into checked values and describes the four monitor kinds that
 * read such text. Each kind is one constant record whose word list says what it accepts, and a
 * kind id is looked up among those records. The AsanaFilters constructor does the parsing and
 * checking, and the two editor forms read through it, so an editor and a monitor refuse the same
 * bad value with the same sentence. A refusal is thrown as an AsanaError, so no half-read filter
 * reaches a caller.
 */
#include "Services/Asana/AsanaQueryForms.h"

#include "Connectors/TaskDue.h"
#include "REST/KindQueries.h"
#include "Services/Asana/AsanaClient.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

// Marked noreturn because callers go straight on to use the value they just checked, such as
// dereferencing the parsed number.
[[noreturn]] void asanaRefuse(const QString &sentence)
{
    throw AsanaError::invalid(sentence);
}

// Each value an Asana id, else the first that is not refused.
QStringList asanaIDs(const QString &key, const QStringList &values)
{
    for (const QString &value : values) {
        if (!AsanaAPI::isID(value))
            asanaRefuse(key + u":"_s + value + u" is not an Asana ID (digits only), like "_s + key + u":"_s
                        + AsanaNames::exampleID() + u"."_s);
    }
    return values;
}

// The hours of a "since" value: a number of hours or days, 1h to 7d.
int asanaHours(const QString &value)
{
    const QString notATime = u"since:"_s + value + u" is not a time like since:24h or since:2d."_s;
    if (value.size() < 2)
        asanaRefuse(notATime);
    const QChar unit = value.back().toLower();
    if (unit != u'h' && unit != u'd')
        asanaRefuse(notATime);
    const std::optional<qint64> number = Text::parseInteger(QStringView(value).chopped(1), true);
    if (!number)
        asanaRefuse(notATime);
    // Checked before multiplying by 24, since a huge day count would overflow qint64 before the
    // range check could see it.
    const qint64 limit = std::numeric_limits<qint64>::max() / 24;
    if (unit == u'd' && (*number > limit || *number < -limit))
        asanaRefuse(u"since:"_s + value + u" is outside 1h to 7d."_s);
    const qint64 hours = unit == u'd' ? *number * 24 : *number;
    if (hours < 1 || hours > 168)
        asanaRefuse(u"since:"_s + value + u" is outside 1h to 7d."_s);
    return int(hours);
}

} // namespace

const AsanaQuery &AsanaQueries::assigned()
{
    static const AsanaQuery query{.kind = u"asana.assigned"_s,
                                  .keys = {u"assignee"_s, u"workspace"_s, u"project"_s}};
    return query;
}

const AsanaQuery &AsanaQueries::due()
{
    static const AsanaQuery query{.kind = u"asana.due"_s,
                                  .keys = {u"assignee"_s, u"workspace"_s, u"project"_s, u"within"_s},
                                  .dueOnly = true};
    return query;
}

const AsanaQuery &AsanaQueries::project()
{
    static const AsanaQuery query{.kind = u"asana.project"_s, .keys = {u"project"_s}, .oneProject = true};
    return query;
}

const AsanaQuery &AsanaQueries::comments()
{
    static const AsanaQuery query{.kind = u"asana.comments"_s,
                                  .keys = {u"assignee"_s, u"workspace"_s, u"project"_s, u"since"_s, u"only"_s},
                                  .comments = true};
    return query;
}

const AsanaQuery &AsanaQuery::of(const QString &kind)
{
    namespace Q = AsanaQueries;
    // A new kind has to be added to this list as well, or its id is not found.
    return KindQueries::of<AsanaError>({&Q::assigned(), &Q::due(), &Q::project(), &Q::comments()}, kind);
}

QStringList AsanaFilters::keys(const QString &kind)
{
    return AsanaQuery::of(kind).keys;
}

AsanaFilters::AsanaFilters(const QStringList &keys, bool oneProject, const QString &body)
{
    // Project is the one word marked repeatable, and a kind that watches a single project marks
    // none.
    const QSet<QString> repeatable = oneProject ? QSet<QString>{} : QSet<QString>{u"project"_s};
    const KeyValueFilters filters = KeyValueFilters::parse<AsanaError>(body, keys, repeatable, {},
                                                                       u"project:"_s + AsanaNames::exampleID());
    if (const auto assignee = filters.first(u"assignee"_s); assignee && assignee->toLower() != u"me"_s)
        asanaRefuse(u"assignee:"_s + *assignee + u": only assignee:me is known; the monitor watches your own tasks."_s);
    if (const auto given = filters.first(u"workspace"_s))
        workspace = asanaIDs(u"workspace"_s, {*given}).first();
    projects = asanaIDs(u"project"_s, filters.values.value(u"project"_s));
    // Assigned even when the word is absent, so DueWindow::days decides the default here.
    // sinceHours, in contrast, keeps its initial 24.
    within = DueWindow::days<AsanaError>(filters.first(u"within"_s));
    if (const auto since = filters.first(u"since"_s))
        sinceHours = asanaHours(*since);
    if (const auto only = filters.first(u"only"_s)) {
        if (only->toLower() != u"mentions"_s)
            asanaRefuse(u"only:"_s + *only + u": only only:mentions is known."_s);
        mentionsOnly = true;
    }
}

QString AsanaFilters::hoursText(int hours)
{
    // Whole days are written in days, so since:48h comes back from the editor as since:2d.
    if (hours % 24 == 0)
        return QString::number(hours / 24) + u"d"_s;
    return QString::number(hours) + u"h"_s;
}

AsanaTasksForm AsanaTasksForm::read(const QString &query)
{
    // One form serves three kinds, so it accepts the words of all of them, and does not itself
    // refuse a word that a particular kind lacks.
    const AsanaFilters filters({u"assignee"_s, u"workspace"_s, u"project"_s, u"within"_s, u"since"_s, u"only"_s}, false,
                               query);
    return {filters.workspace.value_or(QString()), filters.projects, filters.within, filters.sinceHours,
            filters.mentionsOnly};
}

AsanaProjectForm AsanaProjectForm::read(const QString &query)
{
    // A query without a project gives an empty field instead of a refusal.
    return {AsanaFilters(AsanaQueries::project().keys, true, query).projects.value(0)};
}
