/*
 * Declares what the Shortcut connector needs to reach the service and understand it: fixed hosts,
 * an error type, a REST client built on that error type, and records for stories, workflows,
 * members and iterations. Each record lists in wire() which JSON key fills which member, and
 * nested records do the same for their own part. Records refer to one another by id, so a story
 * names its state and people only through ids that must be looked up among the workflows and
 * members. The functions at the end build a client and use it for the paged search.
 */
#pragma once
// The bottom of the Shortcut connector: Shortcut's fixed hosts, the error
// class with its sentences and categories, the Shortcut flavour of the REST
// client (the "Shortcut-Token" header, Shortcut's mapping of a failed reply),
// the story search with its next links, and the records of its answers.

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace ShortcutNames {
// Constants: no saved setting ever points a client (and its token) elsewhere.
inline QString apiHost() { return QStringLiteral("api.app.shortcut.com"); }
inline QString webHost() { return QStringLiteral("app.shortcut.com"); }
// "https://api.app.shortcut.com/api/v3"
QUrl apiBase();
} // namespace ShortcutNames

// Each kind has its row in ShortcutError::rows(), which gives it a category and a sentence; a kind
// added here needs a row there too.
enum class ShortcutErrorKind { noConnector, invalid, notAllowed, refused, gone, noState, unknownKind, tokenRefused };

// The class hands itself to its base as a template argument, and the static members below supply
// what is particular to Shortcut.
class ShortcutError : public ServiceErrorTable<ShortcutError, ShortcutErrorKind> {
public:
    using Kind = ShortcutErrorKind;

    static ShortcutError notAllowed(std::optional<QString> said);
    // The noun lands in the middle of a sentence, so it is passed bare: "story" reads "This story
    // no longer exists in Shortcut".
    static ShortcutError gone(QString noun) { return of(Kind::gone, std::move(noun)); }
    // The state is shown as given, between "No workflow state" and "in this workspace".
    static ShortcutError noState(QString state) { return of(Kind::noState, std::move(state)); }
    static ShortcutError tokenRefused() { return of(Kind::tokenRefused); }

    static const Rows &rows();
    bool operator==(const ShortcutError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("Shortcut"); }
    // The wire() lists below therefore spell the JSON keys in full, as in "workflow_state_id" for
    // workflowStateId.
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The body's "message", then its "errors" as "key value" sorted by key, joined by ": ".
    static std::optional<QString> message(QByteArrayView body);
    // Here said is the service's own explanation, used for forbidden replies and for status 400
    // and 422, and about is the noun for a reply of not found. Kinds without a Shortcut sentence
    // come back as the classified error, unchanged.
    static RESTError<ShortcutError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

// Most members are optional, so an absent value can be told from an empty or false one. A member
// added here also needs its entry in wire() to be tied to a JSON key.
struct ShortcutStory : Wire::Record<ShortcutStory> {
    struct Label : Wire::Record<Label> {
        QString name;
        std::optional<QString> color;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Label::name), Wire::field(u"color", &Label::color));
        }
    };
    // Deleted comments can be in the list with their flag set; ShortcutItems::story drops them,
    // along with blank ones.
    struct Comment : Wire::Record<Comment> {
        qint64 id = 0;
        std::optional<QString> authorId, text, createdAt;
        std::optional<bool> deleted;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Comment::id), Wire::field(u"author_id", &Comment::authorId),
                                Wire::field(u"text", &Comment::text), Wire::field(u"created_at", &Comment::createdAt),
                                Wire::field(u"deleted", &Comment::deleted));
        }
    };

    // The search uses this id to recognize a story it has already met.
    qint64 id = 0;
    QString name;
    std::optional<QString> appUrl, storyType;
    // Matches ShortcutWorkflow::State::id; the state's name and type are found through it.
    std::optional<qint64> workflowStateId;
    // Member ids, not names. An absent list and an empty one both end up shown as having no owner.
    std::optional<QStringList> ownerIds;
    std::optional<QString> requestedById;
    std::optional<qint64> estimate;
    std::optional<QString> deadline;
    std::optional<qint64> iterationId, epicId;
    std::optional<QList<Label>> labels;
    // Readers compare these with true, so an absent flag counts as not set.
    std::optional<bool> blocked, archived, completed;
    std::optional<QString> createdAt, updatedAt, movedAt, description;
    std::optional<QList<Comment>> comments;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &ShortcutStory::id), Wire::field(u"name", &ShortcutStory::name),
            Wire::field(u"app_url", &ShortcutStory::appUrl), Wire::field(u"story_type", &ShortcutStory::storyType),
            Wire::field(u"workflow_state_id", &ShortcutStory::workflowStateId),
            Wire::field(u"owner_ids", &ShortcutStory::ownerIds),
            Wire::field(u"requested_by_id", &ShortcutStory::requestedById),
            Wire::field(u"estimate", &ShortcutStory::estimate), Wire::field(u"deadline", &ShortcutStory::deadline),
            Wire::field(u"iteration_id", &ShortcutStory::iterationId), Wire::field(u"epic_id", &ShortcutStory::epicId),
            Wire::field(u"labels", &ShortcutStory::labels), Wire::field(u"blocked", &ShortcutStory::blocked),
            Wire::field(u"archived", &ShortcutStory::archived), Wire::field(u"completed", &ShortcutStory::completed),
            Wire::field(u"created_at", &ShortcutStory::createdAt), Wire::field(u"updated_at", &ShortcutStory::updatedAt),
            Wire::field(u"moved_at", &ShortcutStory::movedAt),
            Wire::field(u"description", &ShortcutStory::description),
            Wire::field(u"comments", &ShortcutStory::comments));
    }
};

// The states sit inside their workflow, while a story gives only a state's id, so finding a state
// by id means gathering the states of the workflows first.
struct ShortcutWorkflow : Wire::Record<ShortcutWorkflow> {
    struct State : Wire::Record<State> {
        qint64 id = 0;
        QString name;
        // ShortcutItems knows "unstarted", "started" and "done"; another value, or none, gets the
        // neutral tone.
        std::optional<QString> type;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &State::id), Wire::field(u"name", &State::name),
                                Wire::field(u"type", &State::type));
        }
    };
    qint64 id = 0;
    QString name;
    QList<State> states;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ShortcutWorkflow::id), Wire::field(u"name", &ShortcutWorkflow::name),
                            Wire::field(u"states", &ShortcutWorkflow::states));
    }
};

// Member ids are text, unlike the numeric ids of stories, states and iterations. The owner,
// requester and comment author ids of a story are looked up by the same kind of text id.
struct ShortcutMember : Wire::Record<ShortcutMember> {
    struct Profile : Wire::Record<Profile> {
        std::optional<QString> name, mentionName;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Profile::name),
                                Wire::field(u"mention_name", &Profile::mentionName));
        }
    };
    QString id;
    std::optional<Profile> profile;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ShortcutMember::id), Wire::field(u"profile", &ShortcutMember::profile));
    }
};

// The dates are kept as the text received; they are parsed only when an item is built for display,
// and one that cannot be read then counts as missing.
struct ShortcutIteration : Wire::Record<ShortcutIteration> {
    // Counts delivered with the iteration itself, so they can be used without loading its stories.
    struct Stats : Wire::Record<Stats> {
        std::optional<qint64> numStoriesDone, numStoriesStarted, numStoriesUnstarted, numStoriesBacklog, numPoints,
            numPointsDone;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"num_stories_done", &Stats::numStoriesDone),
                                Wire::field(u"num_stories_started", &Stats::numStoriesStarted),
                                Wire::field(u"num_stories_unstarted", &Stats::numStoriesUnstarted),
                                Wire::field(u"num_stories_backlog", &Stats::numStoriesBacklog),
                                Wire::field(u"num_points", &Stats::numPoints),
                                Wire::field(u"num_points_done", &Stats::numPointsDone));
        }
        // Started, unstarted and backlog stories.
        qint64 open() const
        {
            // An absent count adds nothing: 2 started and 3 unstarted with no backlog value give
            // 5. Done stories are left out.
            return numStoriesStarted.value_or(0) + numStoriesUnstarted.value_or(0) + numStoriesBacklog.value_or(0);
        }
    };
    qint64 id = 0;
    QString name;
    std::optional<QString> status, startDate, endDate, appUrl;
    std::optional<Stats> stats;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ShortcutIteration::id), Wire::field(u"name", &ShortcutIteration::name),
                            Wire::field(u"status", &ShortcutIteration::status),
                            Wire::field(u"start_date", &ShortcutIteration::startDate),
                            Wire::field(u"end_date", &ShortcutIteration::endDate),
                            Wire::field(u"app_url", &ShortcutIteration::appUrl),
                            Wire::field(u"stats", &ShortcutIteration::stats));
    }
};

using ShortcutClient = RESTClient<ShortcutError>;

namespace ShortcutAPI {

// The token is not checked here; one that Shortcut refuses shows up later as tokenRefused, when a
// request is answered as unauthorized. The transport is held by shared pointer, so several clients
// can use the same one.
ShortcutClient client(const QString &token, std::shared_ptr<HTTPFetching> http);

// A search page's "next" as an address on the API host: only a path under
// "/api/v3/" with no empty, "." or ".." step, written relative. Anything else
// throws the transport's unreadable error "Shortcut's next page is not on its API".
QUrl next(const QString &link);

// At most ten pages of 100 stories, each story once where first met; the
// search text goes out percent-encoded as written.
constexpr int searchPages = 10;
// The text becomes the "query" parameter of the first request; later requests use the links the
// pages themselves give.
Paging::Pages<ShortcutStory> search(const ShortcutClient &client, const QString &text);

} // namespace ShortcutAPI
