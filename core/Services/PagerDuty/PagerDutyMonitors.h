/*
 * Holds the data that passes between a monitor's text and its rows. PagerDutyQuery is built from
 * the text, the page records take in the JSON answers, and PagerDutyPaging::pages() joins the
 * pages of either endpoint into one list for run(). Each record has a wire() table that ties JSON
 * keys to members, and values the service may leave out are optionals. Times stay as the text
 * received and are parsed where they are used.
 */
#pragma once
// The six PagerDuty monitor kinds: their query words read and checked, the
// request parameters, the incident and on-call records, the paged reads and
// the rows of each kind.

#include "Services/PagerDuty/PagerDutyClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

// A new kind also needs a place in allCases(), rawValue(), the filter words of the parser and the
// provider's table. The switches have no default branch, so a compiler with that warning on can
// point at a missing case.
enum class PagerDutyKind { assigned, incidents, status, staleAcks, onCallNow, onCallNext };

namespace PagerDutyKinds {
const QList<PagerDutyKind> &allCases();
QString rawValue(PagerDutyKind kind);
std::optional<PagerDutyKind> fromRawValue(QStringView text);
// The dividing line between the two families: it decides the endpoint, the request parameters and
// the columns. A kind that is not on call is handled as an incident kind.
inline bool isOnCall(PagerDutyKind kind) { return kind == PagerDutyKind::onCallNow || kind == PagerDutyKind::onCallNext; }
} // namespace PagerDutyKinds

// The signed-in user: id, team ids, and the account's abilities when read.
struct PagerDutyUser {
    QString id;
    QStringList teams;
    // No value means the abilities could not be read, which differs from an empty set: fields()
    // shows the urgency in the first case and hides it in the second.
    std::optional<QSet<QString>> abilities;
    bool operator==(const PagerDutyUser &) const = default;
};

// A person in an assignment or acknowledgement. It carries a name beside the summary, and rows
// prefer the name.
struct PagerDutyUserReference : Wire::Record<PagerDutyUserReference> {
    std::optional<QString> id, summary, name, avatarUrl;
    // Pairs each JSON key with its member, here and in the records below. A member added to a
    // record needs its own entry in the table.
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PagerDutyUserReference::id),
                            Wire::field(u"summary", &PagerDutyUserReference::summary),
                            Wire::field(u"name", &PagerDutyUserReference::name),
                            Wire::field(u"avatar_url", &PagerDutyUserReference::avatarUrl));
    }
};

struct PagerDutyIncident : Wire::Record<PagerDutyIncident> {
    struct Assignment : Wire::Record<Assignment> {
        std::optional<QString> at;
        std::optional<PagerDutyUserReference> assignee;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"at", &Assignment::at), Wire::field(u"assignee", &Assignment::assignee));
        }
    };
    struct Acknowledgement : Wire::Record<Acknowledgement> {
        std::optional<QString> at;
        std::optional<PagerDutyUserReference> acknowledger;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"at", &Acknowledgement::at),
                                Wire::field(u"acknowledger", &Acknowledgement::acknowledger));
        }
    };
    // Read with the incident, but fields() makes no column of it; the same goes for the conference
    // bridge below.
    struct AlertCounts : Wire::Record<AlertCounts> {
        std::optional<qint64> triggered, resolved;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"triggered", &AlertCounts::triggered),
                                Wire::field(u"resolved", &AlertCounts::resolved));
        }
    };
    struct ConferenceBridge : Wire::Record<ConferenceBridge> {
        std::optional<QString> conferenceNumber, conferenceUrl;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"conference_number", &ConferenceBridge::conferenceNumber),
                                Wire::field(u"conference_url", &ConferenceBridge::conferenceUrl));
        }
    };

    QString id;
    std::optional<qint64> incidentNumber;
    // lastStatusChangeAt feeds CHANGED_AT and ACKED_FOR and decides whether an acknowledgement is
    // stale. `summary` stands in when there is no title.
    std::optional<QString> title, summary, status, urgency, htmlUrl, createdAt, lastStatusChangeAt;
    std::optional<PagerDutyReference> lastStatusChangeBy, service, escalationPolicy, priority;
    // An absent list and an empty one lead to the same cells, since fields() reads an absent list
    // as empty.
    std::optional<QList<Assignment>> assignments;
    std::optional<QList<Acknowledgement>> acknowledgements;
    std::optional<QList<PagerDutyReference>> teams;
    std::optional<AlertCounts> alertCounts;
    std::optional<ConferenceBridge> conferenceBridge;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &PagerDutyIncident::id), Wire::field(u"incident_number", &PagerDutyIncident::incidentNumber),
            Wire::field(u"title", &PagerDutyIncident::title), Wire::field(u"summary", &PagerDutyIncident::summary),
            Wire::field(u"status", &PagerDutyIncident::status), Wire::field(u"urgency", &PagerDutyIncident::urgency),
            Wire::field(u"html_url", &PagerDutyIncident::htmlUrl), Wire::field(u"created_at", &PagerDutyIncident::createdAt),
            Wire::field(u"last_status_change_at", &PagerDutyIncident::lastStatusChangeAt),
            Wire::field(u"last_status_change_by", &PagerDutyIncident::lastStatusChangeBy),
            Wire::field(u"service", &PagerDutyIncident::service),
            Wire::field(u"escalation_policy", &PagerDutyIncident::escalationPolicy),
            Wire::field(u"priority", &PagerDutyIncident::priority),
            Wire::field(u"assignments", &PagerDutyIncident::assignments),
            Wire::field(u"acknowledgements", &PagerDutyIncident::acknowledgements),
            Wire::field(u"teams", &PagerDutyIncident::teams), Wire::field(u"alert_counts", &PagerDutyIncident::alertCounts),
            Wire::field(u"conference_bridge", &PagerDutyIncident::conferenceBridge));
    }
};

struct PagerDutyOnCall : Wire::Record<PagerDutyOnCall> {
    // An on-call entry may come without a schedule, in which case the row has no schedule cells
    // and links to the policy.
    std::optional<PagerDutyReference> user, schedule, escalationPolicy;
    std::optional<qint64> escalationLevel;
    std::optional<QString> start, end;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"user", &PagerDutyOnCall::user), Wire::field(u"schedule", &PagerDutyOnCall::schedule),
                            Wire::field(u"escalation_policy", &PagerDutyOnCall::escalationPolicy),
                            Wire::field(u"escalation_level", &PagerDutyOnCall::escalationLevel),
                            Wire::field(u"start", &PagerDutyOnCall::start), Wire::field(u"end", &PagerDutyOnCall::end));
    }
    // One shift: whose, of which schedule and policy level, from when to
    // when; none for an entry that names no one and nothing.
    std::optional<QString> identity() const;
};

struct PagerDutyIncidentPage : Wire::Record<PagerDutyIncidentPage> {
    QList<PagerDutyIncident> incidents;
    std::optional<qint64> total;
    // Paging reads an absent value as false, so a page that does not say whether more follows is
    // the last one.
    std::optional<bool> more;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"incidents", &PagerDutyIncidentPage::incidents),
                            Wire::field(u"total", &PagerDutyIncidentPage::total),
                            Wire::field(u"more", &PagerDutyIncidentPage::more));
    }
    // Gives both page records one name for their list, so pages() works with either. The reference
    // is not const because pages() moves the items out of the page.
    QList<PagerDutyIncident> &items() { return incidents; }
};

struct PagerDutyOnCallPage : Wire::Record<PagerDutyOnCallPage> {
    QList<PagerDutyOnCall> oncalls;
    std::optional<qint64> total;
    std::optional<bool> more;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"oncalls", &PagerDutyOnCallPage::oncalls),
                            Wire::field(u"total", &PagerDutyOnCallPage::total),
                            Wire::field(u"more", &PagerDutyOnCallPage::more));
    }
    QList<PagerDutyOnCall> &items() { return oncalls; }
};

// A monitor's text once read and checked. The constructor is the place that validates, and the
// const methods rely on its rules; members changed by hand afterwards skip those checks.
struct PagerDutyQuery {
    PagerDutyKind kind = PagerDutyKind::assigned;
    QStringList services;
    // Upper-cased IDs, plus the lower-case marker "mine" for the user's own teams.
    QStringList teams;
    // True only for scope:all, and then `services` and `teams` are both empty.
    bool everyIncident = false;
    // Never empty after construction, without repeats, in the order triggered, acknowledged,
    // resolved.
    QStringList statuses;
    std::optional<QString> urgency;
    // Seconds, 30 minutes unless the text says otherwise; the constructor accepts 300 to 86400.
    double older = 1800;
    // Seconds, one hour unless the text says otherwise; the constructor accepts 300 to 604800.
    double within = 3600;
    QStringList policies;
    QStringList schedules;

    // Throws PagerDutyError::invalid with the sentence of the first problem.
    PagerDutyQuery(PagerDutyKind kind, const QString &body);

    // "30m", "1h", "7d": seconds; nothing for anything else.
    static std::optional<double> duration(const QString &word);
    // "30 min", "1 hour", "7 days".
    static QString length(double seconds);
    // A non-empty run of ASCII letters and digits.
    static bool isID(QStringView text);

    // Throws when the teams include "mine" but neither the text nor the user supplies a team.
    QList<URLEncoding::QueryItem> parameters(const PagerDutyUser &me, const QDateTime &now) const;

    static const QList<ResultColumn> &onCallColumns();
    static QList<ResultColumn> incidentColumns(PagerDutyKind kind);
    // Cells by column name for one incident, with more of them than any one kind shows.
    static QHash<QString, std::optional<QString>> fields(const PagerDutyIncident &incident, const PagerDutyUser &me,
                                                         const QDateTime &now);

    // Makes the requests and may throw. The result notes when the list could not be read to its
    // end.
    ResultSet run(const PagerDutyClient &client, const PagerDutyUser &me, const QDateTime &now) const;

    bool operator==(const PagerDutyQuery &) const = default;
};

namespace PagerDutyPaging {
// limit 100, offset 100 times the page, total=true; at most 10 pages. A page
// that claims no more (or holds nothing) ends the list, whole only when every
// page stated the same total and the items read reach it.
template <typename Page, typename Item>
Paging::Pages<Item> pages(const PagerDutyClient &client, const QString &path, const QList<URLEncoding::QueryItem> &query)
{
    // Address of one page: index 0 asks from offset 0, index 3 from offset 300. It works on a
    // copy, so the caller's query never gathers the paging items.
    const auto at = [&](int index) {
        QList<URLEncoding::QueryItem> items = query;
        items += {{QStringLiteral("limit"), QStringLiteral("100")},
                  {QStringLiteral("offset"), QString::number(100 * index)},
                  {QStringLiteral("total"), QStringLiteral("true")}};
        return client.url(path, items);
    };
    // Page counting starts at 0, so the next page is pageIndex + 1. The empty-page test stops a
    // service that keeps claiming more while sending nothing.
    const Paging::Rule<Page> byOffset = [&](const Paging::Seen &seen, const Page &page) {
        if (!page.more.value_or(false) || seen.pageItems == 0)
            return Paging::Next::end();
        return Paging::Next::follow(at(seen.pageIndex + 1));
    };
    // Hands over the steps: first address, fetch, decode, take the items, decide what comes next.
    // The lambdas capture by reference, so they must not outlive this call.
    return Paging::collect<Item, Page>(
        at(0), [&](const QUrl &url) { return client.get(url, std::nullopt); },
        [](const HTTPReply &reply) { return PagerDutyClient::decode<Page>(reply); },
        [](Page &page) { return std::move(page.items()); },
        Paging::toTotal<Page>(byOffset, [](const Page &page) { return page.total; }));
}
} // namespace PagerDutyPaging
