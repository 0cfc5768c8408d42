#pragma once
// The hosted-service kit: what every service folder under core/Services/
// stands on. Adding a service signed in with a token:
//
// 1. Files, in core/Services/<Service>/ (Vercel is the worked example):
//    - <Service>Client.h/.cpp: the error class (ServiceError below, plus
//      the service's own cases and its failure hook for RESTClient), the
//      client (headers, token as secret), the service's paging rule
//      (Paging.h) if it pages.
//    - <Service>Monitors.h/.cpp: its wire records declared with
//      Wire::fields (WireRecord.h) by the service's own keys, its query
//      words, its runs building rows with the Cells below.
//    - <Service>Provider.h/.cpp: a ServiceProvider (ServiceProvider.h), or a
//      ListingServiceProvider when it fills pickers, made from a
//      ServiceDeclaration: id, name, query language, the connector's shape
//      (ServiceConnector: a fixed host, or address fields; a host the user
//      names, public or self-managed, takes ServiceHosts.h's; a public
//      service with nothing to sign in to is only a name; settings saved
//      beside the address, such as a default warehouse, are its `beside`;
//      a source kept in the local store and read by its own form, such as a
//      web address with an optional key, a mailbox or an application on this
//      computer, is a LocalServiceProvider, LocalServiceProvider.h), the form
//      fields, the kind table and the pickers by list name; and its hooks:
//      the session of a signed-in connector, the sign-in test's identity
//      lines (signInTest when the test also answers the form, such as the
//      workspace a key must belong to; testReadsForm when the test refuses
//      what adding would, in the draft's order), and what a run adds beside its rows
//      (names a kind's rows tell go in its table's `remember`). It answers
//      none of the provider interfaces itself. A service whose monitors are
//      also SQL statements on its warehouse or server is a
//      WarehouseProvider (WarehouseProvider.h): the two SQL kinds
//      (WarehouseKinds) sit in its table beside its own, and it gives its
//      read-only guard and how a checked SQL text runs; the SQL side it
//      answers is the one the database servers share too
//      (Connectors/SQLConnectorFrame.h).
//    - <Service>Items.cpp when its rows open as items, <Service>QueryForms
//      when kinds have structured forms (they read the kind's word list).
// 2. The kind table: one ServiceKind per monitor kind (the MonitorKind
//    written in place, its parse, card facts, saved-row item, live detail
//    and the row columns the detail needs). The template dispatches
//    monitorKinds, run, queryProblem, context, item, hasItems and detail
//    through it, and words "This alert's row does not say which <thing>
//    it is." from its KindErrors: the provider compares no kind ids. (A
//    kind's functions may still be told which kind they serve when kinds
//    share code, and monitors and query forms read their kind's id. The
//    providers not yet on the template still dispatch by hand in places:
//    move them one service at a time, with the provider dump test in
//    tests/Connectors unchanged.) A monitor that cannot run at every check
//    interval (a look-ahead the gap between checks would outrun) refuses
//    it in checkInterval, before the connector is looked up.
// 3. The registry line: one line in core/Registry/BuildProviders.cpp that
//    makes the provider with the shared store and HTTP transport.
// 4. The fixture: tests reach the service's real host names on loopback
//    through tests/Web/HostedServiceFixture.h (several hosts per fixture for
//    regions and self-hosted addresses), answering from the documented shapes;
//    the service also runs once through `quenlark --check`.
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
#include "Connectors/KeyValueFilters.h"
#include "Connectors/NameCache.h"
#include "Connectors/Rows.h"
#include "REST/Paging.h"
#include "REST/RESTClient.h"
#include "REST/WireRecord.h"
#include "Support/Times.h"
#include "Transports/CheckDeadline.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <concepts>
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
    // The run of a check that reads its schedule: the seconds between its
    // checks (a look-back of one interval) and the zone its days are read
    // in; the answer above unless a monitor reads them.
    virtual QueryAnswer answerOnSchedule(const Client &client, double /*interval*/, const QTimeZone & /*zone*/) const
    {
        return answer(client);
    }
    // Refuses, with the service's invalid error, a query its check interval
    // would let miss what it watches (a look-ahead no longer than the gap
    // between checks). Judged after the parse, before the connector is looked
    // up or any request sent; nothing to refuse unless a monitor says.
    virtual void checkInterval(double /*interval*/) const {}
};

// A kind's description as its table holds it: written in place (the
// provider id is read from the kind id, the default alert is new rows) or
// given by a function that makes it.
class KindOf {
public:
    KindOf() = default;
    KindOf(const MonitorKind &(*make)()) : KindOf(make()) {}
    KindOf(MonitorKind kind) : m_kind(std::move(kind))
    {
        if (m_kind.provider.isEmpty())
            m_kind.provider = MonitorKind::providerOfKind(m_kind.id);
    }
    const MonitorKind &operator()() const { return m_kind; }

private:
    MonitorKind m_kind;
};

// What a card may read beside the query's flattened text: the monitor's
// whole body, and the names the service's lists and checks remembered for
// ids, kept per connector.
struct CardContext {
    const NameCache *cache = nullptr;
    QString connector;
    QString body;
    // The saved connector's settings; empty without one.
    QMap<QString, QString> settings;

    // The name remembered for the id, if any.
    std::optional<QString> find(const QString &id, const NameCache::Thing &thing) const
    {
        return cache ? cache->name(id, thing, connector) : std::nullopt;
    }
    // The name remembered for the id, else the id itself.
    QString operator()(const QString &id, const NameCache::Thing &thing) const { return find(id, thing).value_or(id); }
};

// The facts beside a monitor of a kind (its card), from its flattened query
// text; none (or a thrown error) when the text does not read as the kind's
// form. Takes the text, or the text and its context.
class CardFacts {
public:
    using Facts = std::optional<QList<ItemDetailFact>>;
    CardFacts() = default;
    template <typename Call>
        requires std::invocable<Call, const QString &, const CardContext &>
    CardFacts(Call call) : m_call(std::move(call))
    {
    }
    template <typename Call>
        requires(std::invocable<Call, const QString &> && !std::invocable<Call, const QString &, const CardContext &>)
    CardFacts(Call call)
        : m_call([call = std::move(call)](const QString &text, const CardContext &) -> Facts { return call(text); })
    {
    }
    explicit operator bool() const { return bool(m_call); }
    Facts operator()(const QString &text, const CardContext &context = {}) const { return m_call(text, context); }

private:
    std::function<Facts(const QString &, const CardContext &)> m_call;
};

// A card showing the query itself, on one line, under `label` ("NRQL",
// "HogQL"); none for an empty query.
inline CardFacts queryCard(const QString &label)
{
    return [label](const QString &text) -> CardFacts::Facts {
        if (text.isEmpty())
            return std::nullopt;
        return QList<ItemDetailFact>{{label, text}};
    };
}

// The clock and zone a saved row's item is read with (a due day is "today"
// or "overdue" against them).
struct ItemClock {
    QDateTime now;
    QTimeZone zone;
};

// The item of a saved row without a request; none when the row does not
// describe one. Takes the row, or the row and the clock.
class SavedItem {
public:
    using Item = std::optional<ItemDetail>;
    SavedItem() = default;
    template <typename Call>
        requires std::invocable<Call, const SavedFields &, const ItemClock &>
    SavedItem(Call call) : m_call(std::move(call))
    {
    }
    template <typename Call>
        requires(std::invocable<Call, const SavedFields &> && !std::invocable<Call, const SavedFields &, const ItemClock &>)
    SavedItem(Call call)
        : m_call([call = std::move(call)](const SavedFields &row, const ItemClock &) -> Item { return call(row); })
    {
    }
    explicit operator bool() const { return bool(m_call); }
    Item operator()(const SavedFields &row, const ItemClock &clock = {QDateTime::currentDateTimeUtc(),
                                                                      QTimeZone::systemTimeZone()}) const
    {
        return m_call(row, clock);
    }

private:
    std::function<Item(const SavedFields &, const ItemClock &)> m_call;
};

// The full item of a row: signs in and reads. Takes the row and the
// sign-in, or those and the clock (a live detail that measures against now).
template <typename Client>
class LiveDetail {
public:
    using SignIn = std::function<Client()>;
    LiveDetail() = default;
    template <typename Call>
        requires std::invocable<Call, const SavedFields &, const SignIn &, const ItemClock &>
    LiveDetail(Call call) : m_call(std::move(call))
    {
    }
    template <typename Call>
        requires(std::invocable<Call, const SavedFields &, const SignIn &>
                 && !std::invocable<Call, const SavedFields &, const SignIn &, const ItemClock &>)
    LiveDetail(Call call)
        : m_call([call = std::move(call)](const SavedFields &row, const SignIn &signIn, const ItemClock &) {
            return call(row, signIn);
        })
    {
    }
    explicit operator bool() const { return bool(m_call); }
    ItemDetail operator()(const SavedFields &row, const SignIn &signIn, const ItemClock &clock) const
    {
        return m_call(row, signIn, clock);
    }

private:
    std::function<ItemDetail(const SavedFields &, const SignIn &, const ItemClock &)> m_call;
};

// Everything a provider dispatches on a kind id, in one entry per kind.
template <typename Client>
struct ServiceKind {
    // The kind's description (id, title, identity columns, ...).
    KindOf kind;
    // Reads a query text into a monitor, refusing a text it cannot run with
    // the service's invalid error before any request.
    using Parser = std::function<std::unique_ptr<ServiceMonitor<Client>>(const QString &text, const QDateTime &now)>;
    Parser parse;
    // The facts beside a monitor of the kind (the card).
    CardFacts card;
    // The item of a saved row without a request, if the kind's rows are items.
    SavedItem item;
    // The full item of a row: signs in and reads. The row's `names` are
    // checked first.
    LiveDetail<Client> detail;
    // The columns a row must hold, each a name (KeyValueFilters::isName),
    // before its detail is read; else "This alert's row does not say which
    // <thing> it is." with the table's thing.
    QStringList names;
    // Whether a parse that takes the empty text lets a monitor of the kind be
    // written without a query; false keeps the query required all the same.
    bool emptyQueryFromParse = true;
    // What a run of the kind remembers of its rows (names for ids) in the
    // service's name cache; nothing unless given.
    std::function<void(const QueryAnswer &answer, const Client &client, NameCache &names, const QString &connector)>
        remember;
};

// The errors a kind table throws, from the service's error class: its
// unknown kind and, for a row that does not say which `thing` it is, its
// invalid error.
template <typename Error>
struct KindErrors {
    QString thing;
};

template <typename Client>
class KindTable {
public:
    // `unknown` throws the service's unknown-kind error.
    KindTable(QList<ServiceKind<Client>> kinds, std::function<void(const QString &kind)> unknown)
        : m_kinds(std::move(kinds)), m_unknown(std::move(unknown))
    {
        noteEmptyQueries();
    }
    template <typename Error>
    KindTable(QList<ServiceKind<Client>> kinds, KindErrors<Error> errors)
        : KindTable(std::move(kinds), [](const QString &kind) { throw Error::unknownKind(kind); })
    {
        m_unknownRow = [sentence = QString(QStringLiteral("This alert's row does not say which ") + errors.thing
                                            + QStringLiteral(" it is."))] {
            throw Error::invalid(sentence);
        };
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

private:
    void noteEmptyQueries()
    {
        // A kind whose parse takes the empty text gives the empty query a
        // meaning (every open item, the default search): the file reader and
        // the editor then accept a monitor without one.
        for (const ServiceKind<Client> &entry : m_kinds) {
            bool allowed = entry.kind().emptyQueryAllowed;
            if (!allowed && entry.parse && entry.emptyQueryFromParse) {
                try {
                    allowed = entry.parse(QString(), QDateTime::currentDateTimeUtc()) != nullptr;
                } catch (...) {
                }
            }
            m_emptyAllowed.append(allowed);
        }
    }

public:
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
    // As answer, for a check of the given interval whose days are read in `zone`.
    QueryAnswer answer(const QString &kind, const QString &text, const QDateTime &now, double interval,
                       const QTimeZone &zone, const std::function<Client()> &signIn) const
    {
        const auto monitor = parse(kind, text, now);
        monitor->checkInterval(interval);
        CheckScope check;
        return monitor->answerOnSchedule(signIn(), interval, zone);
    }

    // The kind's card; none when it has none or the text does not read as its form.
    std::optional<QList<ItemDetailFact>> card(const QString &kind, const QString &text,
                                              const CardContext &context = {}) const
    {
        const ServiceKind<Client> *entry = find(kind);
        if (!entry || !entry->card)
            return std::nullopt;
        try {
            return entry->card(text, context);
        } catch (const QuenlarkError &) {
            return std::nullopt;
        }
    }

    std::optional<ItemDetail> item(const SavedFields &row, const QString &kind) const
    {
        const ServiceKind<Client> *entry = find(kind);
        if (!entry || !entry->item)
            return std::nullopt;
        return entry->item(row);
    }
    std::optional<ItemDetail> item(const SavedFields &row, const QString &kind, const ItemClock &clock) const
    {
        const ServiceKind<Client> *entry = find(kind);
        if (!entry || !entry->item)
            return std::nullopt;
        return entry->item(row, clock);
    }

    ItemDetail detail(const SavedFields &row, const QString &kind, const std::function<Client()> &signIn,
                      const ItemClock &clock = {QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone()}) const
    {
        const ServiceKind<Client> &entry = at(kind);
        if (!entry.detail)
            m_unknown(kind);
        for (const QString &column : entry.names) {
            const std::optional<QString> value = row[column];
            if (!value || !KeyValueFilters::isName(*value))
                unknownRow();
        }
        CheckScope check;
        return entry.detail(row, signIn, clock);
    }

    // Throws "This alert's row does not say which <thing> it is." (a table
    // made with KindErrors).
    [[noreturn]] void unknownRow() const
    {
        m_unknownRow();
        throw std::logic_error("a row the table cannot name");
    }

private:
    QList<ServiceKind<Client>> m_kinds;
    QList<bool> m_emptyAllowed;
    std::function<void(const QString &)> m_unknown;
    std::function<void()> m_unknownRow = [] {};
};
