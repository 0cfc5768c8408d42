#include "Services/Todoist/TodoistQueryForms.h"

#include "Connectors/TaskDue.h"
#include "Services/Todoist/TodoistClient.h"
#include "Support/Text.h"

#include <QtCore/QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// The characters a person sees: a letter with its combining marks, or an
// emoji sequence, counts once.
qsizetype todoistPerceived(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each call moves to the end of the next grapheme and returns -1 past the last, so "e"
    // followed by a combining accent counts 1 and empty text counts 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

QString TodoistFilters::filterQuery(const QString &text)
{
    QStringList lines;
    for (const QString &line : Text::splitLines(text)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    // "today |", a blank line and "overdue" become "today | overdue". Trimming after the join
    // means text of only spaces ends up empty and is refused below.
    const QString filter = Text::trimmedSpacesAndTabs(lines.join(u' '));
    if (filter.isEmpty())
        throw TodoistError::invalid(u"Write a Todoist filter, like today | overdue."_s);
    if (todoistPerceived(filter) > 1024)
        throw TodoistError::invalid(u"A Todoist filter is at most 1,024 characters."_s);
    if (filter.contains(u','))
        throw TodoistError::invalid(u"One filter at a time: Todoist's API does not take several separated by "_s
                                    u"commas. Use | to join them."_s);
    return filter;
}

const KindWords &TodoistQueries::due()
{
    static const KindWords words{.kind = u"todoist.due"_s,
                                 .keys = {u"within"_s, u"project"_s, u"label"_s, u"priority"_s},
                                 .repeatable = {u"project"_s, u"label"_s}};
    return words;
}

const KindWords &TodoistQueries::project()
{
    static const KindWords words{
        .kind = u"todoist.project"_s, .keys = {u"project"_s, u"label"_s}, .repeatable = {u"label"_s}};
    return words;
}

const KindWords &TodoistQueries::of(const QString &kind)
{
    return KindQueries::of<TodoistError>({&due(), &project()}, kind);
}

QStringList TodoistFilters::keys(const QString &kind)
{
    return TodoistQueries::of(kind).keys;
}

TodoistFilters::TodoistFilters(const QString &kind, const QString &body)
    : TodoistFilters(TodoistQueries::of(kind), body)
{
}

TodoistFilters::TodoistFilters(const KindWords &query, const QString &body)
{
    const KeyValueFilters filters = KeyValueFilters::parse<TodoistError>(
        body, query.keys, query.repeatable, {}, u"project:"_s + TodoistNames::exampleProject());
    // The project kind has no "within" key, so nothing is found for it there and days() settles
    // the value.
    within = DueWindow::days<TodoistError>(filters.first(u"within"_s));
    for (const QString &project : filters.values.value(u"project"_s)) {
        if (!KeyValueFilters::isName(project))
            throw TodoistError::invalid(u"project:"_s + project + u" is not a project ID, like project:"_s
                                        + TodoistNames::exampleProject() + u"."_s);
        projects.append(project);
    }
    labels = filters.values.value(u"label"_s);
    static const QStringList allowed{u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s};
    const QStringList given = filters.items(u"priority"_s, allowed);
    // Walking the allowed list, not the given one, fixes the order and drops repeats:
    // priority:p3,p1,p3 is kept as p1, p3. Two queries that differ only in that order therefore
    // compare equal.
    for (const QString &priority : allowed) {
        if (given.contains(priority))
            priorities.append(priority);
    }
}

QString TodoistFilters::query() const
{
    if (within == 0)
        return u"overdue | today"_s;
    // The number sent is one more than the window: 1 gives "next 2 days" and 14 gives "next 15
    // days".
    return u"overdue | today | next "_s + QString::number(within + 1) + u" days"_s;
}

// The conditions are joined by "and", and an empty list sets no condition. Within a list one match
// is enough.
bool TodoistFilters::matches(const TodoistTask &task) const
{
    if (!projects.isEmpty() && !projects.contains(task.projectId.value_or(QString())))
        return false;
    if (!labels.isEmpty()) {
        bool found = false;
        for (const QString &label : task.labels.value_or(QStringList())) {
            // Label case is ignored, so label:home accepts a task labelled "Home". A task without
            // labels fails once any label is asked for.
            if (labels.contains(label, Qt::CaseInsensitive))
                found = true;
        }
        if (!found)
            return false;
    }
    if (!priorities.isEmpty() && !priorities.contains(task.priorityName().value_or(QString())))
        return false;
    return true;
}

const QStringList &TodoistDueForm::allPriorities()
{
    static const QStringList list{u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s};
    return list;
}

TodoistDueForm TodoistDueForm::read(const QString &query)
{
    const TodoistFilters filters(TodoistQueries::due(), query);
    // The set drops the order of the priorities; allPriorities() holds the order for the form.
    return {filters.within, filters.projects, filters.labels,
            QSet<QString>(filters.priorities.begin(), filters.priorities.end())};
}

TodoistProjectForm TodoistProjectForm::read(const QString &query)
{
    const TodoistFilters filters(TodoistQueries::project(), query);
    return TodoistProjectForm{filters.projects.value(0), filters.labels};
}
