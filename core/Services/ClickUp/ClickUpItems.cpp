/*
 * Builds the item shown for a ClickUp task, either from a saved row or from a live read. Both ways
 * fill the same ClickUpItemFields and hand them to clickUpRead, so the heading, tone and facts
 * follow one set of rules. The live way makes two requests, the task and then its comments, and
 * adds the body and the comments to the finished item. `dueFirst` decides whether the due date or
 * the status leads, and the other one moves to the glance and the facts.
 */
#include "Services/ClickUp/ClickUpItems.h"

#include "Connectors/MarkdownHTML.h"
#include "Connectors/TaskDue.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

// The common ground of a saved row and a live task. Status and priority stay in ClickUp's wording
// here and are made readable in clickUpRead; the status type is used just to pick a tone.
struct ClickUpItemFields {
    QString reference;
    std::optional<QString> list, folder;
    QString title;
    std::optional<QString> status, statusType, priority;
    std::optional<TaskDue> due;
    QStringList assignees;
    std::optional<QString> creator;
    QStringList tags;
    std::optional<QDateTime> created;
    std::optional<QUrl> url;
};

void clickUpFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

// Works out the readable texts first, then places them by `dueFirst`. The due text and its
// standing are both measured against the same `now` and zone, so they cannot disagree about which
// day is today.
ItemDetail clickUpRead(const ClickUpItemFields &fields, bool dueFirst, const QDateTime &now, const QTimeZone &zone)
{
    const std::optional<QString> status =
        fields.status ? std::optional<QString>(ClickUpItems::shown(*fields.status)) : std::nullopt;
    const std::optional<QString> dueText =
        fields.due ? std::optional<QString>(fields.due->text(now, zone)) : std::nullopt;
    const std::optional<QString> priority =
        fields.priority ? std::optional<QString>(ClickUpItems::shown(*fields.priority)) : std::nullopt;
    // The comparison uses the raw name, not the capitalised one. A missing priority equals neither
    // word, so nothing is raised.
    const std::optional<QString> raised =
        fields.priority == u"urgent"_s || fields.priority == u"high"_s ? priority : std::nullopt;
    ItemDetail item;
    // A list "Sprint" and a reference "#abc" read "Sprint #abc".
    QString reference = fields.list ? *fields.list + u" "_s + fields.reference : fields.reference;
    item.reference = reference.isEmpty() ? u"ClickUp"_s : reference;
    item.title = fields.title;
    if (dueFirst) {
        item.tone = ItemDetail::Tone::open;
        // Without a due date the item has no state and keeps the open tone. With one, overdue
        // turns it to failed and today to warning; a later day stays open.
        if (fields.due) {
            item.state = dueText;
            const TaskDue::Standing standing = fields.due->standing(now, zone);
            if (standing == TaskDue::Standing::overdue)
                item.tone = ItemDetail::Tone::failed;
            else if (standing == TaskDue::Standing::today)
                item.tone = ItemDetail::Tone::warning;
        }
    } else {
        item.state = status;
        item.tone = ClickUpItems::tone(fields.statusType);
    }
    // Holds what the state does not say, then a high priority. With `dueFirst`, status
    // "in_progress" and priority "high" give "In progress" and "High"; a "low" priority appears in
    // the facts alone.
    for (const std::optional<QString> &glance : {dueFirst ? status : dueText, raised}) {
        if (glance && !glance->isEmpty())
            item.glance.append(*glance);
    }
    // Whichever of the two already serves as the state is left out of the facts.
    if (dueFirst)
        clickUpFact(item.facts, u"Status"_s, status);
    else
        clickUpFact(item.facts, u"Due"_s, dueText);
    clickUpFact(item.facts, u"Priority"_s, priority);
    clickUpFact(item.facts, u"Folder"_s, fields.folder);
    item.url = fields.url;
    if (fields.creator)
        item.author = ItemDetail::Person{*fields.creator, std::nullopt};
    item.date = fields.created;
    for (const QString &name : fields.assignees)
        item.assignees.append({name, std::nullopt});
    for (const QString &tag : fields.tags)
        item.labels.append({tag, std::nullopt});
    item.remoteImages = true;
    return item;
}

struct ClickUpComment : Wire::Record<ClickUpComment> {
    LooseText id;
    std::optional<QString> commentText;
    std::optional<ClickUpUser> user;
    std::optional<LooseText> date;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ClickUpComment::id),
                            Wire::field(u"comment_text", &ClickUpComment::commentText),
                            Wire::field(u"user", &ClickUpComment::user), Wire::field(u"date", &ClickUpComment::date));
    }
};

struct ClickUpComments : Wire::Record<ClickUpComments> {
    QList<ClickUpComment> comments;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"comments", &ClickUpComments::comments)); }
};

} // namespace

QString ClickUpItems::shown(const QString &name)
{
    QString text = name;
    // Just the first letter is raised and the rest keep their case, so "to-do" becomes "To do" and
    // "QA_check" becomes "QA check".
    text.replace(u'_', u' ').replace(u'-', u' ');
    // An empty name has no first character to write to.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The match is exact, including case. A missing type equals none of the words and comes out
// neutral.
ItemDetail::Tone ClickUpItems::tone(const std::optional<QString> &statusType)
{
    if (statusType == u"open"_s)
        return ItemDetail::Tone::open;
    if (statusType == u"custom"_s)
        return ItemDetail::Tone::progress;
    if (statusType == u"done"_s)
        return ItemDetail::Tone::success;
    if (statusType == u"closed"_s)
        return ItemDetail::Tone::closed;
    return ItemDetail::Tone::neutral;
}

std::optional<ItemDetail> ClickUpItems::task(const SavedFields &row, bool dueFirst, const QDateTime &now,
                                             const QTimeZone &timeZone)
{
    const auto title = row[u"TASK"_s];
    if (!title)
        return std::nullopt;
    ClickUpItemFields fields;
    // The custom ID wins, then the plain ID with "#" in front, then the bare service name, so the
    // reference has a value even in a row that saved neither ID.
    if (const auto custom = row[u"CUSTOM_ID"_s])
        fields.reference = *custom;
    else if (const auto id = row[u"ID"_s])
        fields.reference = u"#"_s + *id;
    else
        fields.reference = u"ClickUp"_s;
    fields.list = row[u"LIST"_s];
    fields.folder = row[u"FOLDER"_s];
    fields.title = *title;
    fields.status = row[u"STATUS"_s];
    fields.statusType = row[u"STATUS_TYPE"_s];
    fields.priority = row[u"PRIORITY"_s];
    fields.due = TaskDue::from(row, timeZone);
    fields.assignees = row.list(u"ASSIGNEES"_s);
    fields.creator = row[u"CREATOR"_s];
    fields.tags = row.list(u"TAGS"_s);
    fields.created = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    fields.url = WebLink::url(row[u"URL"_s]);
    return clickUpRead(fields, dueFirst, now, timeZone);
}

// Both requests must succeed for an item to be returned; an error from either one leaves this
// method.
ItemDetail ClickUpItems::task(const QString &id, bool dueFirst, const ClickUpSession &session)
{
    ClickUpTask task;
    try {
        // The last argument is the `about` that ClickUpError::failure needs to turn a 404 into a
        // failed error. Without it the 404 would stay a plain HTTP error and the test in the catch
        // below would not recognise it.
        task = session.client.get<ClickUpTask>(u"task/"_s + id, {{u"include_markdown_description"_s, u"true"_s}},
                                               u"task"_s);
    } catch (const ClickUpError &error) {
        // Other failures, such as a refused token or a rate limit, pass through unchanged.
        if (error.kind() == ClickUpError::Kind::failed && error.fetch()
            && error.fetch()->kind() == HTTPFetchError::Kind::notFound)
            throw ClickUpError::taskGone();
        throw;
    }
    const ClickUpComments comments =
        session.client.get<ClickUpComments>(u"task/"_s + id + u"/comment"_s, {}, u"task"_s);

    ClickUpItemFields fields;
    fields.reference = task.customId ? *task.customId : u"#"_s + task.id;
    fields.list = task.list ? task.list->name : std::nullopt;
    // A folder is dropped when ClickUp marks it hidden; a missing flag counts as visible.
    // ClickUpRows::task follows the same rule, so saved and live items agree.
    if (task.folder && task.folder->hidden != true)
        fields.folder = task.folder->name;
    fields.title = task.name;
    fields.status = task.status ? task.status->status : std::nullopt;
    fields.statusType = task.status ? task.status->type : std::nullopt;
    fields.priority = task.priority ? task.priority->name : std::nullopt;
    fields.due = task.taskDue(session.timeZone);
    for (const ClickUpUser &user : task.assignees.value_or(QList<ClickUpUser>()))
        fields.assignees.append(user.shownName());
    if (task.creator)
        fields.creator = task.creator->shownName();
    for (const ClickUpTask::Tag &tag : task.tags.value_or(QList<ClickUpTask::Tag>())) {
        if (tag.name)
            fields.tags.append(*tag.name);
    }
    fields.created = EpochMilliseconds::date(task.dateCreated ? std::optional<QString>(task.dateCreated->value)
                                                              : std::nullopt);
    fields.url = WebLink::url(task.url);

    ItemDetail item = clickUpRead(fields, dueFirst, session.now, session.timeZone);
    // Markdown comes first because it keeps the formatting; the plain text stands in when the
    // markdown is missing or blank. When both are, the item has no body.
    if (PlainText::nonBlank(task.markdownDescription))
        item.bodyHTML = MarkdownHTML::html(*task.markdownDescription);
    else if (PlainText::nonBlank(task.textContent))
        item.bodyHTML = PlainText::html(*task.textContent);
    // Walks from the end, so a reply of A, B, C is stored as C, B, A. The index is signed: an
    // empty list starts at -1 and the loop does not run.
    for (qsizetype i = comments.comments.size() - 1; i >= 0; --i) {
        const ClickUpComment &each = comments.comments[i];
        ItemDetail::Comment comment;
        comment.id = each.id.value;
        if (each.user)
            comment.author = ItemDetail::Person{each.user->shownName(), std::nullopt};
        comment.date = EpochMilliseconds::date(each.date ? std::optional<QString>(each.date->value) : std::nullopt);
        comment.html = PlainText::html(each.commentText.value_or(QString()));
        item.comments.append(comment);
    }
    // Counts the comments in this one reply, since no further page is asked for.
    item.commentCount = comments.comments.size();
    item.isLive = true;
    return item;
}
