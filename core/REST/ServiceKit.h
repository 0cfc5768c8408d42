#pragma once
// The hosted-service kit: what every service folder under core/Services/
// stands on. Adding a service:
//
// 1. Files, in core/Services/<Service>/ (GitHub is the worked example):
//    - <Service>API.h/.cpp: the error class (ServiceError below, plus the
//      service's own cases and its failure hook for RESTClient), the address
//      parsing, the client (headers, token as secret), the service's paging
//      rule (Paging.h) if it pages.
//    - one .cpp per monitor kind: its wire records declared with
//      Wire::fields (WireRecord.h) by the service's own keys, its query
//      words, its run building rows with the Cells below.
//    - <Service>Provider.h/.cpp: a TokenConnectorProvider
//      (Connectors/TokenConnectors.h) giving the address hook, the
//      destination fields and the sentences; its run, context and query
//      check go through its KindTable.
//    - <Service>Items.cpp when its rows open as items, <Service>QueryForms
//      when kinds have structured forms (they read the kind's word list).
// 2. The kind table: one ServiceKind per monitor kind (the MonitorKind, parse,
//    card facts, item and detail). A new provider answers monitorKinds, run,
//    queryProblem, item and detail from it, and adds no comparison of kind
//    ids of its own. (Not every provider is there yet: some older ones still
//    dispatch by hand in their run, item or context; move them onto the table
//    when touching them, one service at a time, with the provider dump test
//    in tests/Connectors unchanged.)
// 3. The registry line: one line in core/Registry/BuildProviders.cpp that
//    makes the provider with the shared store and HTTP transport.
// 4. The fixture: tests reach the service's real host names on loopback
//    through tests/Web/HostedServiceFixture.h (several hosts per fixture for
//    regions and self-hosted addresses), answering from the documented shapes;
//    the service also runs once through `quenlark --check`.
//
// (GitHubProvider::kinds() in Services/GitHub/GitHubProvider.cpp is a whole
// table; GitHubKeptTokenTest shows a fixture with two hosts.)
//
// The rules every list and every check keeps, built once here and in the
// engine so no service writes them again:
// - Pages go through Paging::collect (or collectByPosition for a cursor sent
//   in the request): a page or cursor already read ends the list incomplete,
//   and a list never holds one item twice.
// - Every request of a check runs inside a CheckScope
//   (Transports/CheckDeadline.h). The engine gives the check its kind's
//   budget (MonitorKind::budgetSeconds, 45 s unless the kind says more);
//   KindTable::run and ::detail join that check, or open one of the default
//   budget when called outside one (a provider's editor test and pickers
//   open their own). A check its budget ends says so ("The check ran out of
//   its 45-second budget after 6 pages."), and a list it cut keeps the pages
//   read, marked incomplete.
// - A kind whose parse takes the empty text gives the empty query a meaning;
//   the file reader and the editor then accept a monitor without one.
// - Everything a service said passes through the client's redaction, which
//   also finds the secret percent-encoded, in Base64, case-changed or
//   reversed; a Retry-After is repeated only as a wait.
// - A saved secret goes only to the address it was saved for
//   (LocalConnectorStore::secret).

#include "Connectors/Connectors.h"
#include "Connectors/ItemFact.h"
#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/Rows.h"
#include "REST/Paging.h"
#include "REST/RESTClient.h"
#include "REST/WireRecord.h"
#include "Support/Times.h"
#include "Transports/CheckDeadline.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <functional>
#include <memory>

// ---------------------------------------------------------------- the error base

// The sentences every service's error shares, headed by its name.
namespace ServiceSentences {
// "No <Service> connector yet. Add one in Settings › Connectors." or
// "No <Service> connector named "<name>". Available: a, b." ("none" when empty).
QString noConnector(const QString &service, const std::optional<QString> &name, const QStringList &available);
// "<context>: <transport sentence>", then " <Service> says: <said>." when it said something.
QString failed(const QString &service, const QString &context, const std::optional<HTTPFetchError> &fetch,
               const std::optional<QString> &said);
// "<kind> is not a <Service> monitor type this version runs."
QString unknownKind(const QString &service, const QString &kind);
// "<Service> refused the <subject>: <detail>"
QString refused(const QString &service, const QString &subject, const QString &detail);
} // namespace ServiceSentences

// A service's error: its kind (the service's own enumeration), the text of
// the case, the connector names of a missing connector, and the transport
// error and service's words of a failed request. The service adds its own
// cases' payload, its message() with the sentence table, and its failure hook.
template <typename Kind>
class ServiceError : public ProviderError {
public:
    Kind kind() const { return m_kind; }
    // The name, sentence, reason, context, subject or kind id of the case.
    const QString &text() const { return m_text; }
    const std::optional<QString> &name() const { return m_name; }
    const QStringList &available() const { return m_available; }
    const std::optional<HTTPFetchError> &fetch() const { return m_fetch; }
    const std::optional<QString> &said() const { return m_said; }

protected:
    explicit ServiceError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    // The transport error's category, for a failed request.
    CheckErrorCategory fetchCategory() const { return m_fetch ? m_fetch->checkCategory() : CheckErrorCategory::other; }
    bool sameBase(const ServiceError &o) const
    {
        return m_kind == o.m_kind && m_text == o.m_text && m_name == o.m_name && m_available == o.m_available
               && m_fetch == o.m_fetch && m_said == o.m_said;
    }

    Kind m_kind;
    QString m_text;
    std::optional<QString> m_name;
    QStringList m_available;
    std::optional<HTTPFetchError> m_fetch;
    std::optional<QString> m_said;
};

// ---------------------------------------------------------------- cells

// The cells of result rows, as every monitor writes them.
namespace Cells {
inline ResultCell number(const std::optional<qint64> &value)
{
    return value ? ResultCell(QString::number(*value)) : std::nullopt;
}
// The shortest text that reads back as the same double.
ResultCell decimal(const std::optional<double> &value);
// "true" or "false".
inline ResultCell flag(const std::optional<bool> &value)
{
    return value ? ResultCell(*value ? QStringLiteral("true") : QStringLiteral("false")) : std::nullopt;
}
// A service's date-time as whole epoch seconds (the "timestamp_ltz" cells).
inline ResultCell time(const std::optional<QString> &text) { return ISOTime::epoch(text); }
inline ResultCell time(const std::optional<QDateTime> &date) { return ISOTime::epoch(date); }
// An account's login, or any record's text member, when present.
template <typename Account>
ResultCell login(const std::optional<Account> &account)
{
    return account ? ResultCell(account->login) : std::nullopt;
}
// The non-empty texts joined with ", ".
QString joined(const QStringList &texts);
} // namespace Cells

// ---------------------------------------------------------------- the kind table

// The words a kind's query reads: its keys, those that may come more than
// once, and its bare flags. The monitor and the kind's form read the same list.
struct QueryWords {
    QStringList keys;
    QSet<QString> repeatable;
    QStringList flags;
};

// A built monitor: its query read, ready to run on a client.
template <typename Client>
class ServiceMonitor {
public:
    virtual ~ServiceMonitor() = default;
    // Sends the monitor's requests one after another; the first failure
    // fails the whole run with no rows.
    virtual ResultSet run(const Client &client) const = 0;
    // The run with what it has to say beside its rows (warnings such as a
    // service's rate limit); the rows alone unless a monitor tells more.
    virtual QueryAnswer answer(const Client &client) const
    {
        QueryAnswer answer;
        answer.result = run(client);
        return answer;
    }
};

// Everything a provider dispatches on a kind id, in one entry per kind.
template <typename Client>
struct ServiceKind {
    // The kind's description (id, title, identity columns, ...).
    const MonitorKind &(*kind)() = nullptr;
    // Reads a query text into a monitor, refusing a text it cannot run with
    // the service's invalid error before any request.
    using Parser = std::function<std::unique_ptr<ServiceMonitor<Client>>(const QString &text, const QDateTime &now)>;
    Parser parse;
    // The facts beside a monitor of the kind (the card), from its flattened
    // query text; none when the text does not read as the kind's form.
    std::function<std::optional<QList<ItemDetailFact>>(const QString &text)> card;
    // The item of a saved row without a request, if the kind's rows are items.
    std::function<std::optional<ItemDetail>(const SavedFields &row)> item;
    // The full item of a row: checks the row, then signs in and reads.
    std::function<ItemDetail(const SavedFields &row, const std::function<Client()> &signIn)> detail;
};

template <typename Client>
class KindTable {
public:
    // `unknown` throws the service's unknown-kind error.
    KindTable(QList<ServiceKind<Client>> kinds, std::function<void(const QString &kind)> unknown)
        : m_kinds(std::move(kinds)), m_unknown(std::move(unknown))
    {
        // A kind whose parse takes the empty text gives the empty query a
        // meaning (every open item, the default search): the file reader and
        // the editor then accept a monitor without one.
        for (const ServiceKind<Client> &entry : m_kinds) {
            bool allowed = entry.kind().emptyQueryAllowed;
            if (!allowed && entry.parse) {
                try {
                    allowed = entry.parse(QString(), QDateTime::currentDateTimeUtc()) != nullptr;
                } catch (...) {
                }
            }
            m_emptyAllowed.append(allowed);
        }
    }

    QList<MonitorKind> monitorKinds() const
    {
        QList<MonitorKind> list;
        for (qsizetype i = 0; i < m_kinds.size(); ++i) {
            MonitorKind kind = m_kinds[i].kind();
            kind.emptyQueryAllowed = m_emptyAllowed[i];
            list.append(std::move(kind));
        }
        return list;
    }

    // The entry of a kind id; nothing for a kind the service does not have.
    const ServiceKind<Client> *find(const QString &kind) const
    {
        for (const ServiceKind<Client> &entry : m_kinds) {
            if (entry.kind().id == kind)
                return &entry;
        }
        return nullptr;
    }
    // The entry, or the service's unknown-kind error.
    const ServiceKind<Client> &at(const QString &kind) const
    {
        if (const ServiceKind<Client> *entry = find(kind))
            return *entry;
        m_unknown(kind);
        throw std::logic_error("unknown kind"); // the hook throws first
    }

    std::unique_ptr<ServiceMonitor<Client>> parse(const QString &kind, const QString &text, const QDateTime &now) const
    {
        return at(kind).parse(text, now);
    }

    // The query checked without a request: its sentence when it would not run.
    std::optional<QString> problem(const QString &kind, const QString &text, const QDateTime &now) const
    {
        try {
            (void)parse(kind, text, now);
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return std::nullopt;
    }

    // Parses before signing in, so a bad query never looks for a connector,
    // and runs inside the check's deadline.
    ResultSet run(const QString &kind, const QString &text, const QDateTime &now,
                  const std::function<Client()> &signIn) const
    {
        const auto monitor = parse(kind, text, now);
        CheckScope check;
        return monitor->run(signIn());
    }

    // As run, with the monitor's whole answer.
    QueryAnswer answer(const QString &kind, const QString &text, const QDateTime &now,
                       const std::function<Client()> &signIn) const
    {
        const auto monitor = parse(kind, text, now);
        CheckScope check;
        return monitor->answer(signIn());
    }

    std::optional<QList<ItemDetailFact>> card(const QString &kind, const QString &text) const
    {
        const ServiceKind<Client> *entry = find(kind);
        if (!entry || !entry->card)
            return std::nullopt;
        return entry->card(text);
    }

    std::optional<ItemDetail> item(const SavedFields &row, const QString &kind) const
    {
        const ServiceKind<Client> *entry = find(kind);
        if (!entry || !entry->item)
            return std::nullopt;
        return entry->item(row);
    }

    ItemDetail detail(const SavedFields &row, const QString &kind, const std::function<Client()> &signIn) const
    {
        const ServiceKind<Client> &entry = at(kind);
        if (!entry.detail)
            m_unknown(kind);
        CheckScope check;
        return entry.detail(row, signIn);
    }

private:
    QList<ServiceKind<Client>> m_kinds;
    QList<bool> m_emptyAllowed;
    std::function<void(const QString &)> m_unknown;
};
