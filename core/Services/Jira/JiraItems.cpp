/*
 * Builds the ItemDetail that a Jira row opens as, by two routes. JiraItems::item makes a card from
 * the saved row's columns alone; JiraItems::detail decodes a fetched issue and prefers Jira's
 * rendered HTML to raw text. The second leans on the first: a highlighted comment that the reply
 * lacks is taken from the row's card. The records at the top mirror the reply to the single-issue
 * request, so they and the field list in detailFields have to change together.
 */
#include "Services/Jira/JiraProvider.h"

#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

namespace {

struct JiraDetailUser : Wire::Record<JiraDetailUser> {
    std::optional<QString> displayName;
    std::optional<JSONValue> avatarUrls;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"displayName", &JiraDetailUser::displayName),
                            Wire::field(u"avatarUrls", &JiraDetailUser::avatarUrls));
    }
};

struct JiraDetailComment : Wire::Record<JiraDetailComment> {
    QString id;
    std::optional<JiraDetailUser> author;
    std::optional<QString> body, created;
    static constexpr auto wire()
    {
        using C = JiraDetailComment;
        return Wire::fields(Wire::field(u"id", &C::id), Wire::field(u"author", &C::author),
                            Wire::field(u"body", &C::body), Wire::field(u"created", &C::created));
    }
};

struct JiraRenderedComment : Wire::Record<JiraRenderedComment> {
    QString id;
    std::optional<QString> body;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &JiraRenderedComment::id), Wire::field(u"body", &JiraRenderedComment::body));
    }
};

struct JiraDetailIssue : Wire::Record<JiraDetailIssue> {
    struct Category : Wire::Record<Category> {
        std::optional<QString> key;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"key", &Category::key)); }
    };
    struct Status : Wire::Record<Status> {
        std::optional<QString> name;
        std::optional<Category> statusCategory;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Status::name), Wire::field(u"statusCategory", &Status::statusCategory));
        }
    };
    struct Comments : Wire::Record<Comments> {
        QList<JiraDetailComment> comments;
        std::optional<qint64> total;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"comments", &Comments::comments), Wire::field(u"total", &Comments::total));
        }
    };
    struct Fields : Wire::Record<Fields> {
        std::optional<QString> summary;
        std::optional<Status> status;
        std::optional<JiraNamed> issuetype, priority;
        std::optional<JiraDetailUser> assignee, reporter;
        std::optional<QStringList> labels;
        std::optional<QList<JiraNamed>> components;
        std::optional<QString> created, duedate;
        std::optional<Comments> comment;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"summary", &Fields::summary), Wire::field(u"status", &Fields::status),
                                Wire::field(u"issuetype", &Fields::issuetype), Wire::field(u"priority", &Fields::priority),
                                Wire::field(u"assignee", &Fields::assignee), Wire::field(u"reporter", &Fields::reporter),
                                Wire::field(u"labels", &Fields::labels), Wire::field(u"components", &Fields::components),
                                Wire::field(u"created", &Fields::created), Wire::field(u"duedate", &Fields::duedate),
                                Wire::field(u"comment", &Fields::comment));
        }
    };
    struct RenderedComments : Wire::Record<RenderedComments> {
        QList<JiraRenderedComment> comments;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"comments", &RenderedComments::comments)); }
    };
    struct Rendered : Wire::Record<Rendered> {
        std::optional<QString> description;
        std::optional<RenderedComments> comment;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"description", &Rendered::description),
                                Wire::field(u"comment", &Rendered::comment));
        }
    };
    QString key;
    Fields fields;
    std::optional<Rendered> renderedFields;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"key", &JiraDetailIssue::key), Wire::field(u"fields", &JiraDetailIssue::fields),
                            Wire::field(u"renderedFields", &JiraDetailIssue::renderedFields));
    }
};

// A user without a display name becomes "Unknown", and one without a string under 48x48 has no
// avatar, so a sparse user still gives a person to show.
ItemDetail::Person jiraPerson(const JiraDetailUser &user)
{
    std::optional<QString> avatar;
    if (user.avatarUrls && user.avatarUrls->isObject()) {
        if (const JSONValue *large = user.avatarUrls->member(u"48x48"); large && large->isString())
            avatar = large->stringValue();
    }
    return {user.displayName.value_or(u"Unknown"_s), WebLink::image(avatar)};
}

// Facts about the alert itself, which a freshly fetched issue can't tell: a row saved as To Do to
// Done reads that way even if the issue has moved on since. Both callers assign this list first
// and append the general facts after it.
QList<ItemDetail::Fact> jiraAlertFacts(const SavedFields &row, JiraMonitor monitor)
{
    if (monitor == JiraMonitor::statusChanges) {
        const auto from = row[u"FROM_STATUS"_s];
        const auto to = row[u"STATUS"_s];
        if (from && to)
            return {{u"Status change"_s, *from + u" \u2192 "_s + *to}};
    }
    if (monitor == JiraMonitor::sprintScope) {
        if (const auto sprint = row[u"SPRINT"_s])
            return {{u"Sprint"_s, *sprint}};
    }
    return {};
}

// Drops absent and empty values alike, so a caller can pass a missing column or a join of no
// components without leaving a bare label.
void jiraAddFact(QList<ItemDetail::Fact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

} // namespace

// Accepts a status category by key or by English name, in any letter case: "indeterminate" and "In
// Progress" both give progress. detail passes the key; item passes whatever the STATUS_CATEGORY
// column holds. An absent or unrecognised category is neutral, not an error.
Tone JiraItems::tone(const std::optional<QString> &category)
{
    if (!category)
        return Tone::neutral;
    const QString lower = category->toLower();
    if (lower == u"new"_s || lower == u"to do"_s)
        return Tone::open;
    if (lower == u"indeterminate"_s || lower == u"in progress"_s)
        return Tone::progress;
    if (lower == u"done"_s)
        return Tone::success;
    return Tone::neutral;
}

// Has to name what JiraDetailIssue::Fields reads, or the field would be shown as missing. The
// description has no member in Fields: detail reads it from renderedFields only.
QString JiraItems::detailFields()
{
    return u"summary,status,issuetype,priority,assignee,reporter,labels,components,created,duedate,description,comment"_s;
}

// Makes the card with no request. KEY is the one column it insists on: without it there is no
// card, while a missing SUMMARY only turns the title into the key.
std::optional<ItemDetail> JiraItems::item(const SavedFields &row, JiraMonitor monitor)
{
    const auto key = row[u"KEY"_s];
    if (!key)
        return std::nullopt;
    ItemDetail item;
    item.reference = *key;
    item.title = row[u"SUMMARY"_s].value_or(*key);
    item.url = WebLink::url(row[u"URL"_s]);
    item.remoteImages = true;
    // A row of the comments monitor is about one comment, so the card ends here and leaves status,
    // people and facts unset. Without a COMMENT_ID it is still returned, with no comments.
    if (monitor == JiraMonitor::comments) {
        if (const auto commentID = row[u"COMMENT_ID"_s]) {
            const auto author = row[u"AUTHOR"_s];
            // The saved body passes through PlainText::html because the comment's body is held as
            // HTML; the closing true marks this comment as the highlighted one.
            item.comments.append({*commentID,
                                  author ? std::optional(ItemDetail::Person{*author, std::nullopt}) : std::nullopt,
                                  row.date(u"CREATED"_s, QTimeZone::systemTimeZone()),
                                  PlainText::html(row[u"BODY"_s].value_or(QString())), true});
        }
        return item;
    }
    item.state = row[u"STATUS"_s];
    item.tone = tone(row[u"STATUS_CATEGORY"_s]);
    if (const auto reporter = row[u"REPORTER"_s])
        item.author = ItemDetail::Person{*reporter, std::nullopt};
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    if (const auto assignee = row[u"ASSIGNEE"_s])
        item.assignees.append({*assignee, std::nullopt});
    item.facts = jiraAlertFacts(row, monitor);
    jiraAddFact(item.facts, u"Type"_s, row[u"TYPE"_s]);
    jiraAddFact(item.facts, u"Priority"_s, row[u"PRIORITY"_s]);
    jiraAddFact(item.facts, u"Due"_s, row[u"DUE"_s]);
    return item;
}

ItemDetail JiraItems::detail(const JSONValue &root, const SavedFields &row, JiraMonitor monitor, const QUrl &site)
{
    JiraDetailIssue issue;
    try {
        issue = Wire::decode<JiraDetailIssue>(JsonReader(root));
    } catch (const JSONDecodingError &error) {
        throw JSONBody::unreadable(error, JiraError::service());
    }
    const JiraDetailIssue::Fields &f = issue.fields;

    // HTML bodies by comment id. The first body seen for an id wins, and a comment without one is
    // not entered, so that the lookup below falls back to its raw text.
    QHash<QString, QString> rendered;
    if (issue.renderedFields && issue.renderedFields->comment) {
        for (const JiraRenderedComment &each : issue.renderedFields->comment->comments) {
            if (!rendered.contains(each.id) && each.body)
                rendered.insert(each.id, *each.body);
        }
    }
    // Only the comments monitor has a comment to point at; for the others this stays empty and
    // both rescue steps below are skipped.
    const std::optional<QString> highlighted =
        monitor == JiraMonitor::comments ? row[u"COMMENT_ID"_s] : std::nullopt;
    const QList<JiraDetailComment> all = f.comment ? f.comment->comments : QList<JiraDetailComment>();
    // Keeps the last five in the order Jira sent them: of eight comments, mid(3) takes indexes 3
    // to 7.
    QList<JiraDetailComment> kept = all.size() > 5 ? all.mid(all.size() - 5) : all;
    if (highlighted) {
        bool present = false;
        for (const JiraDetailComment &each : kept)
            present = present || each.id == *highlighted;
        // The alert's comment may come before the five kept; it is then put in front, which makes
        // six at most and keeps the order of the list.
        if (!present) {
            for (const JiraDetailComment &each : all) {
                if (each.id == *highlighted) {
                    kept.prepend(each);
                    break;
                }
            }
        }
    }
    ItemDetail item;
    for (const JiraDetailComment &each : kept) {
        item.comments.append({each.id, each.author ? std::optional(jiraPerson(*each.author)) : std::nullopt,
                              JiraTime::date(each.created),
                              rendered.contains(each.id) ? rendered.value(each.id)
                                                         : PlainText::html(each.body.value_or(QString())),
                              highlighted && *highlighted == each.id});
    }
    // Still not there means that the reply itself lacks the comment, for example because it was
    // deleted since the alert. The row's own card then supplies the saved copy, already
    // highlighted; a row without KEY has no card, and the detail opens without it.
    if (highlighted) {
        bool shown = false;
        for (const ItemDetail::Comment &each : item.comments)
            shown = shown || each.id == *highlighted;
        if (!shown) {
            if (const auto card = JiraItems::item(row, JiraMonitor::comments); card && !card->comments.isEmpty())
                item.comments.prepend(card->comments.first());
        }
    }
    item.reference = issue.key;
    item.title = f.summary.value_or(issue.key);
    item.state = f.status ? f.status->name : std::nullopt;
    item.tone = tone(f.status && f.status->statusCategory ? f.status->statusCategory->key : std::nullopt);
    // The link saved with the alert comes first; one is built from the site and key only if the
    // row gives none.
    item.url = WebLink::url(row[u"URL"_s]);
    if (!item.url)
        item.url = QUrl(JiraMonitors::issueURL(site, issue.key));
    if (f.reporter)
        item.author = jiraPerson(*f.reporter);
    item.date = JiraTime::date(f.created);
    if (f.assignee)
        item.assignees.append(jiraPerson(*f.assignee));
    for (const QString &label : f.labels.value_or(QStringList()))
        item.labels.append({label, std::nullopt});
    item.facts = jiraAlertFacts(row, monitor);
    jiraAddFact(item.facts, u"Type"_s, f.issuetype ? f.issuetype->name : std::nullopt);
    jiraAddFact(item.facts, u"Priority"_s, f.priority ? f.priority->name : std::nullopt);
    QStringList components;
    for (const JiraNamed &component : f.components.value_or(QList<JiraNamed>())) {
        if (component.name)
            components.append(*component.name);
    }
    jiraAddFact(item.facts, u"Components"_s, components.join(u", "_s));
    jiraAddFact(item.facts, u"Due"_s, f.duedate);
    item.bodyHTML = PlainText::nonBlank(issue.renderedFields ? issue.renderedFields->description : std::nullopt);
    // Prefers the total Jira states: an issue with 40 comments says 40 though at most six are
    // listed. Without a total it counts the comments in the reply, not the ones kept.
    item.commentCount = f.comment ? f.comment->total.value_or(all.size()) : 0;
    item.remoteImages = true;
    item.isLive = true;
    return item;
}
