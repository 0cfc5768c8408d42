#pragma once
// The items of Linear's rows: the quick card made from a saved row alone, and
// the full detail of one issue, inbox notification or project update read
// afresh. Every clock and day text is written in the user's time zone.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Linear/LinearMonitors.h"

#include <QtCore/QTimeZone>

// The one notification of a detail request.
struct LinearNotificationDetail : Wire::Record<LinearNotificationDetail> {
    QString id;
    std::optional<QString> category, createdAt, url, title, subtitle;
    std::optional<LinearUser> actor;
    std::optional<LinearIssue> issue;
    std::optional<LinearComment> comment, parentComment;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &LinearNotificationDetail::id),
                            Wire::field(u"category", &LinearNotificationDetail::category),
                            Wire::field(u"createdAt", &LinearNotificationDetail::createdAt),
                            Wire::field(u"url", &LinearNotificationDetail::url),
                            Wire::field(u"title", &LinearNotificationDetail::title),
                            Wire::field(u"subtitle", &LinearNotificationDetail::subtitle),
                            Wire::field(u"actor", &LinearNotificationDetail::actor),
                            Wire::field(u"issue", &LinearNotificationDetail::issue),
                            Wire::field(u"comment", &LinearNotificationDetail::comment),
                            Wire::field(u"parentComment", &LinearNotificationDetail::parentComment));
    }
};

// The one project update of a detail request.
struct LinearUpdateDetail : Wire::Record<LinearUpdateDetail> {
    struct Project : Wire::Record<Project> {
        struct Status : Wire::Record<Status> {
            std::optional<QString> name;
            static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Status::name)); }
        };
        std::optional<QString> name, url;
        std::optional<Status> status;
        std::optional<LinearUser> lead;
        std::optional<double> progress;
        std::optional<QString> targetDate;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Project::name), Wire::field(u"url", &Project::url),
                                Wire::field(u"status", &Project::status), Wire::field(u"lead", &Project::lead),
                                Wire::field(u"progress", &Project::progress),
                                Wire::field(u"targetDate", &Project::targetDate));
        }
    };
    QString id;
    std::optional<QString> body, health, url, createdAt;
    std::optional<qint64> commentCount;
    std::optional<LinearUser> user;
    std::optional<LinearNodes<LinearComment>> comments;
    std::optional<Project> project;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &LinearUpdateDetail::id), Wire::field(u"body", &LinearUpdateDetail::body),
                            Wire::field(u"health", &LinearUpdateDetail::health),
                            Wire::field(u"url", &LinearUpdateDetail::url),
                            Wire::field(u"createdAt", &LinearUpdateDetail::createdAt),
                            Wire::field(u"commentCount", &LinearUpdateDetail::commentCount),
                            Wire::field(u"user", &LinearUpdateDetail::user),
                            Wire::field(u"comments", &LinearUpdateDetail::comments),
                            Wire::field(u"project", &LinearUpdateDetail::project));
    }
};

struct LinearIssueAnswer : Wire::Record<LinearIssueAnswer> {
    LinearIssue issue;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"issue", &LinearIssueAnswer::issue)); }
};
struct LinearNotificationAnswer : Wire::Record<LinearNotificationAnswer> {
    LinearNotificationDetail notification;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"notification", &LinearNotificationAnswer::notification));
    }
};
struct LinearUpdateAnswer : Wire::Record<LinearUpdateAnswer> {
    LinearUpdateDetail projectUpdate;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"projectUpdate", &LinearUpdateAnswer::projectUpdate));
    }
};

namespace LinearDocuments {
// The one project update by id (327 characters, no line feed at the end).
const QString &update();
} // namespace LinearDocuments

// The builders, made afresh for each request with the clock reading and the
// user's time zone.
struct LinearItems {
    QDateTime now;
    QTimeZone timeZone;

    struct Move {
        QDateTime at;
        QString from, to;
        std::optional<QString> actor;
    };

    // Quick cards of saved rows.
    std::optional<ItemDetail> issueItem(const SavedFields &row, LinearMonitor monitor) const;
    std::optional<ItemDetail> notificationItem(const SavedFields &row) const;
    std::optional<ItemDetail> updateItem(const SavedFields &row) const;

    // Full details read afresh: the row's id checked first, then one request.
    using SignIn = std::function<LinearClient()>;
    ItemDetail liveIssue(const SavedFields &row, LinearMonitor monitor, const SignIn &signIn) const;
    ItemDetail liveNotification(const SavedFields &row, const SignIn &signIn) const;
    ItemDetail liveUpdate(const SavedFields &row, const SignIn &signIn) const;

    // Full details of answers.
    ItemDetail detail(const LinearIssue &issue, const SavedFields &row, LinearMonitor monitor) const;
    ItemDetail detail(const LinearNotificationDetail &notification, const SavedFields &row) const;
    ItemDetail detail(const LinearUpdateDetail &update, const SavedFields &row) const;
    // "Status change", "Moved by" and "History", each possibly absent.
    QList<std::optional<ItemDetailFact>> statusFacts(const LinearIssue &issue, const SavedFields &row) const;

    // "HH:mm" today, "EEE HH:mm" within a week either way, else "MMM d".
    QString time(const QDateTime &date) const;
    // A "yyyy-MM-dd" text as that day's midnight.
    std::optional<QDateTime> day(const std::optional<QString> &text) const;
    std::optional<QString> deadline(const std::optional<QDateTime> &sla, const std::optional<QString> &due) const;
    std::optional<QString> slaText(const std::optional<QString> &status,
                                   const std::optional<QDateTime> &breachesAt) const;

    static std::optional<ItemDetailFact> notificationFact(const std::optional<QString> &title,
                                                          const std::optional<QString> &subtitle);
    static std::optional<QString> headline(const std::optional<QString> &markdown);
    static ItemDetail::Tone toneOfHealth(const std::optional<QString> &health);
    static ItemDetail::Tone toneOfStateType(const std::optional<QString> &type);
    static ItemDetail::Tone toneOfSLA(const std::optional<QString> &status);
    static QStringList glance(const std::optional<QString> &priority, const QString &owner,
                              const std::optional<QString> &deadline);
    static QString span(double seconds);
    // Earliest first; moves of equal times keep their order.
    static void order(QList<Move> &moves);
};
