/*
 * Builds the item detail of an Asana task or comment, either from a saved row alone or from a live
 * read of the task. Both task routes fill one AsanaItemFields and hand it to asanaRead, which
 * decides the state, tone, glance texts and facts, so a saved and a live task share their layout.
 * The live route makes its requests first, then adds counts, followers, notes and comments on top.
 * A comment row takes its own route and sends no request.
 */
#include "Services/Asana/AsanaItems.h"

#include "Connectors/TaskDue.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

// The meeting point of the two task sources. A saved row has no cell for `completed`, so the field
// keeps its false there and only the live read can set it.
struct AsanaItemFields {
    std::optional<QString> project, section;
    QString title;
    bool completed = false;
    std::optional<TaskDue> due;
    std::optional<QString> assignee;
    QStringList tags;
    std::optional<QString> parent;
    std::optional<QDateTime> created;
    std::optional<QUrl> url;
};

// An absent and an empty value are treated alike, so callers can pass a raw cell or a joined list
// without checking it first.
void asanaFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

// The state line is chosen in order: "Completed" for a finished task, then the due text for a due
// monitor, then the section for the others. A finished overdue task therefore reads "Completed"
// with the success tone, not as failed.
ItemDetail asanaRead(const AsanaItemFields &fields, const AsanaQuery &query, const QDateTime &now,
                     const QTimeZone &timeZone)
{
    const std::optional<QString> dueText =
        fields.due ? std::optional<QString>(fields.due->text(now, timeZone)) : std::nullopt;
    const bool dueKind = query.dueOnly;
    ItemDetail item;
    item.reference = fields.project.value_or(u"My tasks"_s);
    item.title = fields.title;
    item.tone = ItemDetail::Tone::open;
    if (fields.completed) {
        item.state = u"Completed"_s;
        item.tone = ItemDetail::Tone::success;
    } else if (dueKind) {
        // Without a due date, a due monitor's item has no state text and keeps the open tone set
        // above.
        if (fields.due) {
            item.state = dueText;
            switch (fields.due->standing(now, timeZone)) {
            case TaskDue::Standing::overdue:
                item.tone = ItemDetail::Tone::failed;
                break;
            case TaskDue::Standing::today:
                item.tone = ItemDetail::Tone::warning;
                break;
            default:
                break;
            }
        }
    } else {
        item.state = fields.section;
    }
    const auto glance = [&](const std::optional<QString> &text) {
        if (text && !text->isEmpty())
            item.glance.append(*text);
    };
    // Whichever of section and due text was not used as the state goes here, so neither is lost: a
    // due monitor shows the section, the others show when the task is due.
    if (dueKind) {
        glance(fields.section);
        asanaFact(item.facts, u"Section"_s, fields.section);
    } else {
        glance(dueText);
        // Only a project's list mixes assignees. The other task lists are requested with assignee
        // "me", where the name would tell the reader nothing.
        if (query.oneProject)
            glance(fields.assignee);
        asanaFact(item.facts, u"Due"_s, dueText);
    }
    asanaFact(item.facts, u"Subtask of"_s, fields.parent);
    item.url = fields.url;
    item.date = fields.created;
    if (fields.assignee)
        item.assignees.append({*fields.assignee, std::nullopt});
    for (const QString &tag : fields.tags)
        item.labels.append({tag, std::nullopt});
    item.remoteImages = true;
    return item;
}

} // namespace

std::optional<ItemDetail> AsanaItems::task(const SavedFields &row, const AsanaQuery &query, const QDateTime &now,
                                           const QTimeZone &timeZone)
{
    // The title is the one cell a task row can't do without; the others may be missing and leave
    // their part of the item out.
    const auto title = row[u"TASK"_s];
    if (!title)
        return std::nullopt;
    AsanaItemFields fields;
    fields.project = row[u"PROJECT"_s];
    fields.section = row[u"SECTION"_s];
    fields.title = *title;
    fields.due = TaskDue::from(row, timeZone);
    fields.assignee = row[u"ASSIGNEE"_s];
    fields.tags = row.list(u"TAGS"_s);
    fields.parent = row[u"PARENT"_s];
    fields.created = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    fields.url = WebLink::url(row[u"URL"_s]);
    return asanaRead(fields, query, now, timeZone);
}

std::optional<ItemDetail> AsanaItems::comment(const SavedFields &row)
{
    const auto text = row[u"COMMENT"_s];
    if (!text)
        return std::nullopt;
    ItemDetail item;
    // Falls back from the task's name to the project's, and to the service's name when both cells
    // are missing.
    item.reference = row[u"TASK"_s].value_or(row[u"PROJECT"_s].value_or(u"Asana"_s));
    // The title is the first line that isn't empty: a comment of an empty line, "Hello" and "Bye"
    // is titled "Hello". If every line is empty, the whole text stays as the title.
    QString title = *text;
    for (const QString &line : Text::splitLines(*text)) {
        if (!line.isEmpty()) {
            title = line;
            break;
        }
    }
    item.title = title;
    // The monitor writes "true" or leaves the cell null, so any other value counts as a plain
    // comment.
    if (row[u"MENTION"_s] == u"true"_s) {
        item.state = u"Mentioned you"_s;
        item.tone = ItemDetail::Tone::warning;
    } else {
        item.state = u"Comment"_s;
        item.tone = ItemDetail::Tone::open;
    }
    item.url = WebLink::url(row[u"URL"_s]);
    if (const auto author = row[u"AUTHOR"_s])
        item.author = ItemDetail::Person{*author, std::nullopt};
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    asanaFact(item.facts, u"Project"_s, row[u"PROJECT"_s]);
    item.remoteImages = true;
    return item;
}

ItemDetail AsanaItems::task(const QString &gid, const AsanaQuery &query, const std::optional<QString> &highlighting,
                            const AsanaSession &session)
{
    // The monitor's task fields plus notes, subtask and like counts and followers, which only this
    // view shows. A member of AsanaTask that isn't asked for here stays unset.
    static const QString fieldsAsked =
        u"name,completed,due_on,due_at,assignee.name,created_at,modified_at,permalink_url,memberships.project.name,"_s
        u"memberships.section.name,tags.name,parent.name,workspace.name,notes,num_subtasks,num_likes,followers.name"_s;
    AsanaTask task;
    try {
        task = AsanaAPI::one<AsanaTask>(session.client, u"tasks/"_s + gid, {{u"opt_fields"_s, fieldsAsked}},
                                        u"task"_s);
    } catch (const AsanaError &error) {
        // Only a not-found reply is turned into taskGone. Any other error, such as a refused
        // token, goes on unchanged through the bare rethrow.
        if (error.kind() == AsanaError::Kind::failed && error.fetch()
            && error.fetch()->kind() == HTTPFetchError::Kind::notFound)
            throw AsanaError::taskGone();
        throw;
    }
    // Stories come oldest first and take no documented order: read to the
    // end within the budget, and the newest comments kept.
    const auto stories = AsanaAPI::pages<AsanaStory>(session.client, u"tasks/"_s + gid + u"/stories"_s,
                                                     {{u"opt_fields"_s, AsanaMonitor::storyFields()}}, u"task"_s,
                                                     storyPages);
    QList<AsanaStory> comments;
    for (const AsanaStory &story : stories.items) {
        if (story.resourceSubtype == u"comment_added"_s)
            comments.append(story);
    }
    // The list runs from oldest to newest, so the tail is kept: of 130 comments, mid(30) drops the
    // first 30 and leaves 100 in their order.
    if (comments.size() > shownComments)
        comments = comments.mid(comments.size() - shownComments);

    AsanaItemFields fields;
    // Project and section are taken from the same membership, so the section shown belongs to the
    // project shown.
    const auto place = task.place();
    if (place) {
        fields.project = place->project ? place->project->name : std::nullopt;
        fields.section = place->section ? place->section->name : std::nullopt;
    }
    fields.title = task.name.value_or(u"Task"_s);
    fields.completed = task.completed.value_or(false);
    fields.due = TaskDue::from(task.dueOn, ISOTime::date(task.dueAt), session.timeZone);
    fields.assignee = task.assignee ? task.assignee->name : std::nullopt;
    for (const AsanaNamed &tag : task.tags.value_or(QList<AsanaNamed>())) {
        if (tag.name)
            fields.tags.append(*tag.name);
    }
    fields.parent = task.parent ? task.parent->name : std::nullopt;
    fields.created = ISOTime::date(task.createdAt);
    fields.url = WebLink::url(task.permalinkUrl);

    // A comment monitor's query describes comments, not tasks, so the task behind a comment is
    // laid out as in the assigned monitor.
    ItemDetail item =
        asanaRead(fields, query.comments ? AsanaQueries::assigned() : query, session.now, session.timeZone);
    if (task.numSubtasks.value_or(0) > 0)
        item.facts.append({u"Subtasks"_s, QString::number(*task.numSubtasks)});
    if (task.numLikes.value_or(0) > 0)
        item.facts.append({u"Likes"_s, QString::number(*task.numLikes)});
    QStringList followers;
    for (const AsanaNamed &follower : task.followers.value_or(QList<AsanaNamed>())) {
        if (follower.name)
            followers.append(*follower.name);
    }
    // With no named followers the join gives an empty string, which asanaFact drops.
    asanaFact(item.facts, u"Followers"_s, followers.join(u", "_s));
    if (PlainText::nonBlank(task.notes))
        item.bodyHTML = PlainText::html(*task.notes);
    for (const AsanaStory &story : comments) {
        ItemDetail::Comment comment;
        comment.id = story.gid;
        if (story.createdBy && story.createdBy->name)
            comment.author = ItemDetail::Person{*story.createdBy->name, std::nullopt};
        comment.date = ISOTime::date(story.createdAt);
        comment.html = PlainText::html(story.text.value_or(QString()));
        // The story is marked only if it is among the comments kept above; without a
        // `highlighting` id none is marked.
        comment.isHighlighted = highlighting && *highlighting == story.gid;
        item.comments.append(comment);
    }
    // Counts the comments shown, so it is at most shownComments even when the task has more.
    item.commentCount = item.comments.size();
    item.isLive = true;
    return item;
}
