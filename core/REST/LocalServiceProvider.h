#pragma once
// The template provider (ServiceProvider.h) for a source whose connector is
// kept in the local connector store and read by the source's own form: a
// web address with an optional key for one site, a mailbox and its app
// password, an application on this computer with nothing to keep. The
// source gives its form's reading (the draft, in its own order and
// sentences), how a saved connector is listed, and what sign-in reads of
// it; the kind table, run, queryProblem, context, item, detail and the
// pickers are the template's, as for every hosted service.
//
// What differs from the token shapes (TokenConnectors.h):
// - the draft is the source's own (its fields are not an address and a token);
// - an edit keeps a blank secret while the fields that say where it goes
//   (LocallyStoredProvider::keptSecretDestinations, and the source's own,
//   such as a web connector's site) hold their saved values;
// - sign-in reads the secret only where the source says a connector keeps
//   one (a public web connector asks no keyring), after the source's own
//   check of the saved settings;
// - the sign-in test reads the form as adding would and signs in to what it
//   makes, or, for a source with nothing to sign in to, to nothing saved;
// - pickers may be read without a saved connector (a local application).

#include "REST/ServiceProvider.h"

// A connector kept in the local store, as the source reads and uses it.
struct LocalConnector {
    // The source's form: the connector and the secret the values make,
    // checked among `others` in its order, throwing its own sentences.
    std::function<ConnectorDraft(const FormValues &values, const QList<StoredConnector> &others)> draft;
    // The secret sign-in reads for a saved connector; none unless given.
    std::function<QString(const LocalConnectorStore &store, const StoredConnector &connector)> secret;
    // Why a saved connector cannot sign in, in the sentence sign-in says as
    // it is; checked before its secret is read. None unless given.
    std::function<std::optional<QString>(const StoredConnector &connector)> unusable;
    // The form fields, beyond LocallyStoredProvider's usual ones, that say
    // where the secret goes: an edit that changes one asks for it again.
    QStringList keptFor;
    // The listing's detail and problem of a saved connector.
    std::function<std::optional<QString>(const StoredConnector &connector)> shown;
    std::function<std::optional<QString>(const StoredConnector &connector)> problem;
    // Whether pickers are read with no saved connector (the source is on
    // this computer, not behind one).
    bool picksWithoutConnector = false;
    // The sentence for a list the source does not have; the kit's "<Service>
    // has no list named <list>." unless given.
    std::function<QString(const QString &list)> unknownList;
};

template <typename Session, typename Error>
class LocalServiceProvider : public ServiceProvider<Session, Error> {
public:
    using Declaration = ServiceDeclaration<Session>;
    using SignIn = TokenConnectorProvider::SignIn;

    LocalServiceProvider(LocalConnectorStore store, Declaration declared, LocalConnector local)
        : ServiceProvider<Session, Error>(std::move(store), shaped(std::move(declared), local)),
          m_local(std::move(local))
    {
    }

    // ---- LocallyStoredProvider

    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override
    {
        return m_local.draft(values, others);
    }
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override
    {
        return LocallyStoredProvider::keepingSecrets(values, connectorName);
    }
    QStringList keptSecretDestinations() const override
    {
        return LocallyStoredProvider::keptSecretDestinations() + m_local.keptFor;
    }

    // ---- ConnectorProvider

    // The form read as adding would (when the declaration says the test
    // reads it), then signed in to inside the test's deadline.
    ConnectorIdentity test(const FormValues &values) const override
    {
        SignIn form;
        form.connector.provider = this->id();
        if (this->declared().testReadsForm) {
            const ConnectorDraft checked = draft(values, {});
            form.connector = checked.connector;
            form.token = checked.secret.value_or(QString());
        }
        CheckScope check;
        return this->signInTest(form);
    }

    // ---- TokenConnectorProvider

    QString savedSecret(const StoredConnector &connector) const override
    {
        if (m_local.unusable) {
            if (const std::optional<QString> problem = m_local.unusable(connector))
                this->refuse(*problem);
        }
        return m_local.secret ? m_local.secret(this->store(), connector) : QString();
    }

    const LocalConnector &local() const { return m_local; }

    // The session the pickers read with: the saved connector signed in, or
    // no connector at all for a source on this computer.
    typename ServiceProvider<Session, Error>::Signed pickingSession(const std::optional<QString> &connector) const
    {
        if (m_local.picksWithoutConnector) {
            SignIn none;
            none.connector.provider = this->id();
            return {this->session(none), QString()};
        }
        return this->signedIn(connector);
    }
    // The source's own sentence for a list it does not have, else the kit's.
    QString unknownListSentence(const QString &list) const
    {
        return m_local.unknownList ? m_local.unknownList(list)
                                   : ServiceProvider<Session, Error>::unknownListSentence(list);
    }

private:
    // The listing through the template's connector shape.
    static Declaration shaped(Declaration declared, const LocalConnector &local)
    {
        declared.connector.address = [draft = local.draft](const FormValues &values) {
            return draft(values, {}).connector.settings;
        };
        declared.connector.shown = local.shown;
        declared.connector.unreadable = local.problem;
        declared.connector.secret = bool(local.secret);
        // The source's lists are its own: one it does not have is worded
        // before anything is read.
        declared.listsBeforeSignIn = true;
        return declared;
    }

    LocalConnector m_local;
};

// A locally stored source that also fills pickers from its declaration's
// map, in the pickers' frame of every service (ListingServiceProvider).
template <typename Session, typename Error>
class LocalListingServiceProvider
    : public ListingServiceProvider<Session, Error, LocalServiceProvider<Session, Error>> {
public:
    using ListingServiceProvider<Session, Error, LocalServiceProvider<Session, Error>>::ListingServiceProvider;
};
