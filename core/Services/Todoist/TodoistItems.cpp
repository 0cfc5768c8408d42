#include "Services/Todoist/TodoistItems.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/MarkdownHTML.h"
#include "Connectors/TaskDue.h"

using namespace Qt::StringLiterals;

namespace {

struct TodoistFile : Wire::Record<TodoistFile> {
    std::optional<QString> fileName, fileUrl;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"file_name", &TodoistFile::fileName),
                            Wire::field(u"file_url", &TodoistFile::fileUrl));
    }
};

// The optional fields let a comment lack a poster, text, date or file; the live read below handles
// each absence on its own.
struct TodoistComment : Wire::Record<TodoistComment> {
    QString id;
    std::optional<QString> postedUid, content, postedAt;
    std::optional<bool> isDeleted;
    std::optional<TodoistFile> fileAttachment;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &TodoistComment::id),
                            Wire::field(u"posted_uid", &TodoistComment::postedUid),
                            Wire::field(u"content", &TodoistComment::content),
                            Wire::field(u"posted_at", &TodoistComment::postedAt),
                            Wire::field(u"is_deleted", &TodoistComment::isDeleted),
                            Wire::field(u"file_attachment", &TodoistComment::fileAttachment));
    }
};

struct TodoistCollaborator : Wire::Record<TodoistCollaborator> {
    QString id, name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &TodoistCollaborator::id),
                            Wire::field(u"name", &TodoistCollaborator::name));
    }
};

// Without a due the item stays open and its state is left as it was. With one, the state is the
// due's text, and the tone turns to failed when overdue and to warning when due today; a later day
// stays open.
void todoistStanding(ItemDetail &item, const std::optional<TaskDue> &due, const QDateTime &now, const QTimeZone &zone)
{
    item.tone = ItemDetail::Tone::open;
    if (!due)
        return;
    item.state = due->text(now, zone);
    const TaskDue::Standing standing = due->standing(now, zone);
    if (standing == TaskDue::Standing::overdue)
        item.tone = ItemDetail::Tone::failed;
    else if (standing == TaskDue::Standing::today)
        item.tone = ItemDetail::Tone::warning;
}

} // namespace

// The caller decides whether a task repeats and passes the due's wording only then; otherwise a
// one-off "tomorrow" would be listed under "Repeats".
QList<ItemDetailFact> TodoistItems::facts(const std::optional<QString> &recurring,
                                          const std::optional<QString> &deadline, const QDateTime &now,
                                          const QTimeZone &timeZone)
{
    QList<ItemDetailFact> list;
    if (recurring && !recurring->isEmpty())
        list.append({u"Repeats"_s, *recurring});
    if (deadline) {
        // The parsed day must equal the whole input: "2025-05-01" passes, while
        // "2025-05-01T10:00:00" has more than a day in it and adds no fact.
        const auto due = TaskDue::from(*deadline, std::nullopt, timeZone);
        // Only a whole day reads as a deadline.
        if (due && due->day == *deadline) {
            const QString text = due->text(now, timeZone);
            if (!text.isEmpty())
                list.append({u"Deadline"_s, text});
        }
    }
    return list;
}

// The comparison is case-sensitive, so the priority must arrive in upper case; "p4" would be
// shown. "P1" with the labels home and errands gives "P1" and "@home", and "P4" without labels
// gives an empty list.
QStringList TodoistItems::glance(const std::optional<QString> &priority, const QStringList &labels)
{
    QStringList words;
    if (priority && *priority != u"P4"_s)
        words.append(*priority);
    if (!labels.isEmpty())
        words.append(u"@"_s + labels.first());
    return words;
}

// An address that WebLink does not accept gives the empty text, which lets the caller append the
// result unconditionally. Without a file name the last part of the address serves, such as
// plan.pdf. Both values are escaped because they are placed inside HTML.
QString TodoistItems::attachment(const std::optional<QString> &fileName, const std::optional<QString> &fileUrl)
{
    const std::optional<QUrl> url = WebLink::url(fileUrl);
    if (!url)
        return QString();
    const QString name = fileName.value_or(url->fileName());
    return u"<p><a href=\""_s + PlainText::escaped(url->toString(QUrl::FullyEncoded)) + u"\">"_s
           + PlainText::escaped(name) + u"</a></p>"_s;
}

std::optional<ItemDetail> TodoistItems::task(const SavedFields &row, const QDateTime &now, const QTimeZone &timeZone)
{
    const auto title = row[u"TASK"_s];
    if (!title)
        return std::nullopt;
    ItemDetail item;
    item.reference = row[u"PROJECT"_s].value_or(u"Todoist"_s);
    item.title = *title;
    todoistStanding(item, TaskDue::from(row, timeZone), now, timeZone);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"ADDED"_s, QTimeZone::systemTimeZone());
    const QStringList labels = row.list(u"LABELS"_s);
    for (const QString &label : labels)
        item.labels.append({label, std::nullopt});
    item.facts = facts(row[u"RECURRING"_s] == u"true"_s ? row[u"DUE_TEXT"_s] : std::nullopt, row[u"DEADLINE"_s], now,
                       timeZone);
    item.glance = glance(row[u"PRIORITY"_s], labels);
    item.remoteImages = true;
    return item;
}

ItemDetail TodoistItems::task(const QString &id, const std::optional<QString> &project, const TodoistSession &session)
{
    TodoistTask task;
    try {
        task = session.client.get<TodoistTask>(u"tasks/"_s + id, {}, u"task"_s);
    } catch (const TodoistError &error) {
        if (error.kind() == TodoistError::Kind::failed && error.fetch()
            && error.fetch()->kind() == HTTPFetchError::Kind::notFound)
            throw TodoistError::taskGone();
        throw;
    }
    // Paging stops at ten pages of 200, so at most 2,000 comments are considered.
    const auto listed = TodoistAPI::pages<TodoistComment>(session.client, u"comments"_s, {{u"task_id"_s, id}}, u"task"_s);
    QList<TodoistComment> comments;
    bool posters = false;
    for (const TodoistComment &comment : listed.items) {
        // A missing is_deleted does not equal true, so such a comment is kept.
        if (comment.isDeleted == true)
            continue;
        posters = posters || comment.postedUid.has_value();
        comments.append(comment);
    }
    QHash<QString, QString> people;
    // The request is made only when a kept comment has a poster to name. The project id becomes
    // part of a path, so it must first pass isName.
    if (posters && task.projectId && KeyValueFilters::isName(*task.projectId)) {
        try {
            const auto collaborators = TodoistAPI::pages<TodoistCollaborator>(
                session.client, u"projects/"_s + *task.projectId + u"/collaborators"_s, {}, std::nullopt);
            for (const TodoistCollaborator &person : collaborators.items)
                people.insert(person.id, person.name);
        } catch (const QuenlarkError &) {
            // The posters then read "Collaborator".
        }
    }

    ItemDetail item;
    item.reference = project.value_or(u"Todoist"_s);
    item.title = task.content;
    // Completion is tested before the due, so a finished task with a past due day reads
    // "Completed" and not overdue.
    if (task.checked == true) {
        item.state = u"Completed"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        todoistStanding(item, task.taskDue(session.timeZone), session.now, session.timeZone);
    }
    item.url = WebLink::url(TodoistNames::taskPage(task.id));
    item.date = ISOTime::date(task.addedAt);
    const QStringList labels = task.labels.value_or(QStringList());
    for (const QString &label : labels)
        item.labels.append({label, std::nullopt});
    item.facts = facts(task.due && task.due->isRecurring == true ? task.due->string : std::nullopt,
                       task.deadline ? task.deadline->date : std::nullopt, session.now, session.timeZone);
    if (PlainText::nonBlank(task.description))
        item.bodyHTML = MarkdownHTML::html(*task.description);
    const auto priority = task.priorityName();
    item.glance = glance(priority ? std::optional<QString>(priority->toUpper()) : std::nullopt, labels);
    for (const TodoistComment &each : comments) {
        ItemDetail::Comment comment;
        comment.id = each.id;
        // A comment without a poster id gets no author at all; an id that is not among the
        // collaborators gets the general name.
        if (each.postedUid)
            comment.author = ItemDetail::Person{people.value(*each.postedUid, u"Collaborator"_s), std::nullopt};
        comment.date = ISOTime::date(each.postedAt);
        // The file link follows the text, so a comment that consists only of a file still shows
        // something.
        comment.html = MarkdownHTML::html(each.content.value_or(QString()))
                       + (each.fileAttachment ? attachment(each.fileAttachment->fileName, each.fileAttachment->fileUrl)
                                              : QString());
        item.comments.append(comment);
    }
    // Deleted comments are already gone here: five listed with one deleted count as four.
    item.commentCount = item.comments.size();
    item.remoteImages = true;
    item.isLive = true;
    return item;
}
