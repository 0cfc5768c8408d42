#pragma once
// Sentry alert rows as items: built from the saved row alone (no request),
// or loaded afresh (an issue with its latest event, a release with its
// deploys), and an event's exception chain, message and tags as HTML.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Sentry/SentryMonitors.h"

namespace SentryItems {

// An issue as the item builders see it, from a row or from Sentry.
struct Issue {
    QString shortID;
    std::optional<QString> title, status, substatus, level, category, type, project, assignee;
    std::optional<qint64> events, users;
    std::optional<QString> culprit;
    std::optional<QDateTime> firstSeen, lastSeen;
    std::optional<QUrl> url;

    // Nothing without "SHORT_ID".
    static std::optional<Issue> fromRow(const SavedFields &row);
    static Issue fromIssue(const SentryIssue &issue, const SentryOrganization &organization);
    bool operator==(const Issue &) const = default;
};

std::pair<std::optional<QString>, ItemDetail::Tone> state(const Issue &issue);
QStringList glance(const Issue &issue, const SentryIssueQuery &query);
// "1 event", "1.5k events", "25M events".
QString count(qint64 count, const QString &noun);
// The date as the item views write it: abbreviated date, short time.
QString dateText(const QDateTime &date);

ItemDetail issue(const Issue &issue, const SentryIssueQuery &query);
ItemDetail issue(const Issue &issue, const QString &kind);
std::optional<ItemDetail> release(const SavedFields &row);

// The live details: two requests each, one after the other.
ItemDetail issue(const QString &id, const SentryIssueQuery &query, const SentryClient &client,
                 const SentryOrganization &organization);
ItemDetail issue(const QString &id, const QString &kind, const SentryClient &client,
                 const SentryOrganization &organization);
ItemDetail release(const QString &version, const SentryClient &client, const SentryOrganization &organization);

// The event's exception chain (newest cause first), else its message, and its
// tags; nothing when there is nothing to show.
std::optional<QString> body(const SentryEvent &event);

} // namespace SentryItems
