#pragma once
// The one provider a hosted service signed in with a token is. A service
// declares what is its own in a ServiceDeclaration (its id, name and query
// language, its connector's shape and form fields, its kind table) and
// answers three hooks (the session a connector's settings and token make,
// the sign-in test's identity lines, and what a run adds beside its rows);
// pickers are a map from list name to function. Everything the provider
// interfaces ask is answered here, once:
//
// - the connector side (form checks, kept secret, listing, sign-in) by
//   TokenConnectorProvider, with the shape's address, token or keys and the
//   service's error class for its sentences;
// - run, queryProblem, item and detail through the kind table, so a bad
//   query never looks for a connector and a check runs inside its deadline;
// - context: the kind's card facts, else the query as one fact;
// - choices: the check scope opened, the connector signed in and a list the
//   service does not have worded "<Service> has no list named <list>.".

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/TokenConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "REST/ServiceKit.h"
#include "Support/Clock.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QMap>

// Where a service's token or keys go, in one of the three shapes services
// take. Every shape shares TokenConnectorProvider's kept-secret rule, sign-in
// lookup and listing, and the service's no-connector sentence.
struct ServiceConnector {
    // The settings saved for the form's address fields (the token's
    // destination); throws the service's own error with its sentence.
    std::function<QMap<QString, QString>(const FormValues &)> address;
    // The form fields that say where the token goes.
    QStringList destinationFields;
    // The connector listing's detail of a saved connector.
    std::function<std::optional<QString>(const StoredConnector &)> shown;
    // The listing's problem of a saved connector whose settings do not read
    // (its session words the sign-in's own sentence); none unless given.
    std::function<std::optional<QString>(const StoredConnector &)> unreadable;
    // The token's name in sentences ("access token") and its field id.
    QString tokenName;
    QString tokenField = QStringLiteral("token");
    // Why a token is refused beyond the common checks; none unless given.
    std::function<std::optional<QString>(const QString &token)> tokenRefusal;
    // Several keys: the one secret the key fields make, in the service's
    // order and sentences; the fields holding keys. The checked token
    // unless given.
    std::function<QString(const FormValues &)> keys;
    QStringList keyFields;
    // The sentence refusing a kept secret for another address.
    QString retype = TokenConnectorProvider::retypeSentence();
    // Whether a connector keeps a token; false for a public service.
    bool secret = true;
    // The settings saved beside the address that do not say where the
    // token goes (a default warehouse or database), read after the token;
    // none unless given.
    std::function<QMap<QString, QString>(const FormValues &)> beside;

    // A fixed host and one token: the listing shows `shownHost`; the "api"
    // setting saved is `apiBase` (none when empty), never read back: the
    // session always goes to the service's own address.
    static ServiceConnector fixedHost(const QString &apiBase, const QString &shownHost, QString tokenName)
    {
        ServiceConnector shape;
        shape.address = [apiBase](const FormValues &) {
            return apiBase.isEmpty() ? QMap<QString, QString>() : QMap<QString, QString>{{QStringLiteral("api"), apiBase}};
        };
        shape.shown = [shownHost](const StoredConnector &) { return std::optional<QString>(shownHost); };
        shape.tokenName = std::move(tokenName);
        return shape;
    }
    // Address fields and one token: `address` reads the fields into the
    // settings saved; the listing shows the "host" setting.
    static ServiceConnector addressed(std::function<QMap<QString, QString>(const FormValues &)> address,
                                      QStringList destinationFields, QString tokenName)
    {
        ServiceConnector shape;
        shape.address = std::move(address);
        shape.destinationFields = std::move(destinationFields);
        shape.tokenName = std::move(tokenName);
        return shape;
    }
    // Several keys kept as one secret (a pair as one text, or a secret key
    // beside a public one saved in the settings): `address` reads the
    // address fields into the settings, then `keys` the key fields into the
    // secret. A blank key keeps the saved secret while the destination
    // fields hold their saved values, else "Type the secret again: it is
    // only sent to the address it was saved for."
    static ServiceConnector keyed(std::function<QMap<QString, QString>(const FormValues &)> address,
                                  QStringList destinationFields, QStringList keyFields,
                                  std::function<QString(const FormValues &)> keys)
    {
        ServiceConnector shape = addressed(std::move(address), std::move(destinationFields), QString());
        shape.keyFields = std::move(keyFields);
        shape.keys = std::move(keys);
        shape.retype = QStringLiteral("Type the secret again: it is only sent to the address it was saved for.");
        return shape;
    }
    // Public, no secret: a connector is only its name (the service's pages
    // are open to all); the listing shows `shown`, the sign-in reads no token.
    static ServiceConnector named(const QString &shown)
    {
        ServiceConnector shape = fixedHost(QString(), shown, QString());
        shape.secret = false;
        return shape;
    }
};

// A service's picker: the list's choices, read with a signed-in session;
// `connector` is the saved connector's name.
template <typename Session>
using ServicePicker =
    std::function<QList<Choice>(const Session &session, const ChoiceList &list, const QString &connector)>;

template <typename Session>
struct ServiceDeclaration {
    QString id;            // "vercel"
    QString name;          // "Vercel"
    QString queryLanguage; // "Vercel filters"
    QString suggestedName; // the connector name offered first
    ServiceConnector connector;
    QList<ConnectorField> fields;
    const KindTable<Session> &(*kinds)() = nullptr;
    // The label of the one fact a monitor shows when its kind has no card
    // or its query does not read as the kind's form.
    QString queryFact = QStringLiteral("Query");
    // What that fact says of a query not written yet; no fact unless given.
    std::optional<QString> unwritten;
    // The pickers, by list name.
    QMap<QString, ServicePicker<Session>> pickers;
    // Whether a list the service does not have is worded before signing in.
    bool listsBeforeSignIn = false;
    // Whether the sign-in test reads the whole form first, as adding would
    // (the name too, in the draft's order), before it signs in.
    bool testReadsForm = false;
    // Whether a query of another provider's kind passes unjudged (it is not
    // this service's to refuse); else it is an unknown kind.
    bool passesOtherKinds = false;
    // The names the service's lists and checks remember for ids (cards read them).
    NameCache *names = nullptr;
    // The facts of the saved connector shown first beside every monitor of
    // it (the account it reads); none unless given.
    std::function<QList<ItemDetailFact>(const StoredConnector &)> connectorFacts;
    // Whether a monitor with no other fact names its connector ("Connector":
    // the name, or "default").
    bool namesConnector = false;
    NowFunction now = systemNow();
    // The zone a saved row's times and due days are read in.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

template <typename Session, typename Error>
class ServiceProvider : public TokenConnectorProvider, public ItemDetailing {
public:
    using Declaration = ServiceDeclaration<Session>;

    ServiceProvider(LocalConnectorStore store, Declaration declared)
        : TokenConnectorProvider(std::move(store)), m_declared(std::move(declared))
    {
    }

    // ---- what a service gives

    // The session of a saved connector and its token; for the test, of the
    // form's name, address settings and token.
    virtual Session session(const SignIn &signIn) const = 0;
    // The sign-in test's lines, from a session of the form's values.
    virtual ConnectorIdentity identity(const Session &session) const = 0;
    // The sign-in test of the form's name, address settings and token
    // (checked, inside the test's deadline): the identity of its session,
    // unless the test also holds the answer to the form (the workspace a key
    // must belong to).
    virtual ConnectorIdentity signInTest(const SignIn &form) const { return identity(session(form)); }
    // What a run adds beside its rows (warnings, names remembered).
    virtual void afterRun(QueryAnswer &, const Session &, const QString & /*connector*/) const {}

    // ---- ConnectorProvider

    QString id() const override { return m_declared.id; }
    QString name() const override { return m_declared.name; }
    QString queryLanguage() const override { return m_declared.queryLanguage; }
    QList<MonitorKind> monitorKinds() const override { return kinds().monitorKinds(); }
    QList<ConnectorField> fields() const override { return m_declared.fields; }
    QString suggestedName(const FormValues &) const override { return m_declared.suggestedName; }

    ConnectorIdentity test(const FormValues &values) const override
    {
        if (m_declared.testReadsForm)
            (void)draft(values, {});
        SignIn form;
        form.connector.provider = id();
        form.connector.name = formName(values);
        form.connector.settings = address(values);
        if (keepsSecret())
            form.token = keptSecret(values);
        form.connector.settings.insert(settingsBeside(values));
        CheckScope check;
        return signInTest(form);
    }

    QueryAnswer run(const WatchDefinition &definition, const QString &) const override
    {
        std::optional<Signed> made;
        QueryAnswer answer = kinds().answer(definition.kind, definition.body, now(), definition.interval,
                                            m_declared.timeZone, [&] {
            made.emplace(signedIn(definition.connection));
            return made->session;
        });
        if (made) {
            const ServiceKind<Session> *entry = kinds().find(definition.kind);
            if (entry && entry->remember && m_declared.names)
                entry->remember(answer, made->session, *m_declared.names, made->connector);
            afterRun(answer, made->session, made->connector);
        }
        return answer;
    }

    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override
    {
        if (m_declared.passesOtherKinds && MonitorKind::providerOfKind(kind) != id())
            return std::nullopt;
        return kinds().problem(kind, query, now());
    }

    QList<ItemDetailFact> context(const WatchDefinition &definition) const override
    {
        const QString line = Text::bodyOnOneLine(definition.body);
        CardContext context{m_declared.names, definition.connection.value_or(QString()), definition.body, {}};
        QList<ItemDetailFact> facts;
        if (m_declared.names || m_declared.connectorFacts) {
            if (const auto stored = store().connector(id(), definition.connection)) {
                context.connector = stored->name;
                context.settings = stored->settings;
                if (m_declared.connectorFacts)
                    facts = m_declared.connectorFacts(*stored);
            }
        }
        if (const auto card = kinds().card(definition.kind, line, context))
            return facts + *card;
        if (!line.isEmpty())
            facts.append({m_declared.queryFact, line});
        else if (m_declared.unwritten)
            facts.append({m_declared.queryFact, *m_declared.unwritten});
        if (facts.isEmpty() && m_declared.namesConnector)
            facts.append({QStringLiteral("Connector"), definition.connection.value_or(QStringLiteral("default"))});
        return facts;
    }

    // ---- TokenConnectorProvider

    QMap<QString, QString> address(const FormValues &values) const override { return m_declared.connector.address(values); }
    QStringList destinationFields() const override { return m_declared.connector.destinationFields; }
    QString tokenName() const override { return m_declared.connector.tokenName; }
    QString tokenField() const override { return m_declared.connector.tokenField; }
    std::optional<QString> tokenRefusal(const QString &token) const override
    {
        return m_declared.connector.tokenRefusal ? m_declared.connector.tokenRefusal(token) : std::nullopt;
    }
    QString keptSecret(const FormValues &values) const override
    {
        return m_declared.connector.keys ? m_declared.connector.keys(values) : checkedToken(values);
    }
    QStringList secretFields() const override
    {
        return m_declared.connector.keys ? m_declared.connector.keyFields : TokenConnectorProvider::secretFields();
    }
    // Keys are read as their services write them: the name trimmed of white
    // space and line breaks.
    QString formName(const FormValues &values) const override
    {
        return m_declared.connector.keys ? Text::trimmedWhitespaceAndNewlines(values.value(QStringLiteral("name")))
                                         : TokenConnectorProvider::formName(values);
    }
    QString retype() const override { return m_declared.connector.retype; }
    std::optional<QString> listedProblem(const StoredConnector &connector) const override
    {
        return m_declared.connector.unreadable ? m_declared.connector.unreadable(connector) : savedProblem(connector);
    }
    bool keepsSecret() const override { return m_declared.connector.secret; }
    QMap<QString, QString> settingsBeside(const FormValues &values) const override
    {
        return m_declared.connector.beside ? m_declared.connector.beside(values) : QMap<QString, QString>();
    }
    [[noreturn]] void refuse(const QString &sentence) const override { throw Error::invalid(sentence); }
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override
    {
        // The sentence in the service's style: with the names available, the
        // service named in it too, or the name alone.
        if constexpr (requires { Error::noConnector(QString(), name, available); })
            throw Error::noConnector(this->name(), name, available);
        else if constexpr (requires { Error::noConnector(name, available); })
            throw Error::noConnector(name, available);
        else
            throw Error::noConnector(name);
    }
    std::optional<QString> detail(const StoredConnector &connector) const override
    {
        return m_declared.connector.shown ? m_declared.connector.shown(connector) : TokenConnectorProvider::detail(connector);
    }

    // ---- ItemDetailing

    // The kinds of the table whose rows are items.
    bool hasItems(const QString &kind) const override
    {
        const ServiceKind<Session> *entry = kinds().find(kind);
        return entry && (entry->item || entry->detail);
    }
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override
    {
        return kinds().item(SavedFields(fields), kind, ItemClock{now(), m_declared.timeZone});
    }
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override
    {
        return kinds().detail(SavedFields(fields), kind, [&] { return signedIn(connector).session; },
                              ItemClock{now(), m_declared.timeZone});
    }

    // ----

    const KindTable<Session> &kinds() const { return m_declared.kinds(); }
    QDateTime now() const { return m_declared.now(); }
    const Declaration &declared() const { return m_declared; }

    // A saved connector signed in: its session and stored name.
    struct Signed {
        Session session;
        QString connector;
    };
    Signed signedIn(const std::optional<QString> &connector) const
    {
        const SignIn saved = signIn(connector);
        return Signed{session(saved), saved.connector.name};
    }
    // What the pickers' frame (ListingServiceProvider) reads with, and how it
    // words a list the service does not have; a shape built on this one may
    // give its own.
    Signed pickingSession(const std::optional<QString> &connector) const { return signedIn(connector); }
    QString unknownListSentence(const QString &list) const
    {
        return m_declared.name + QStringLiteral(" has no list named ") + list + u'.';
    }

protected:
    Declaration m_declared;
};

// A service provider that also fills pickers from its declaration's map;
// `Base` is the shape's template provider (this one, or one built on it).
template <typename Session, typename Error, typename Base = ServiceProvider<Session, Error>>
class ListingServiceProvider : public Base, public ChoiceListing {
public:
    using Base::Base;

    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override
    {
        const auto picker = this->declared().pickers.constFind(list.name);
        const bool known = picker != this->declared().pickers.cend();
        if (!known && this->declared().listsBeforeSignIn)
            unknownList(list);
        // A sign-in that asks the service first (where the account lives)
        // runs inside the picker's deadline too.
        CheckScope check;
        const auto signedIn = this->pickingSession(connector);
        if (!known)
            unknownList(list);
        return (*picker)(signedIn.session, list, signedIn.connector);
    }

private:
    [[noreturn]] void unknownList(const ChoiceList &list) const
    {
        throw Error::invalid(this->unknownListSentence(list.name));
    }
};
